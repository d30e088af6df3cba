#include "product_io/chunk_read.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#if KIVO_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

#include "product_io/allocation.h"
#include "product_io/io_errors.h"

namespace kivo::io::detail {

#if H5_VERSION_GE(1, 10, 3)

namespace {

// A chunk larger than this is left to HDF5 (the products' chunks are a few hundred KB), and so
// are rows held by more chunks than this (the products' rows lie in a few dozen).
constexpr hsize_t kMaxChunkBytes = hsize_t{64} << 20;
constexpr hsize_t kMaxChunks = hsize_t{1} << 16;
constexpr unsigned kDeflateSkipped = 1u;  // bit of the one filter in a chunk's filter mask

// One stored chunk: its offset in elements (in the reader's three axes, and in the dataset's
// own axes for HDF5) and its bytes as stored.
struct StoredChunk {
  hsize_t offset[3] = {0, 0, 0};
  hsize_t datasetOffset[3] = {0, 0, 0};
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t size = 0;
  std::uint32_t filterMask = 0;
};

// Inflates zlib streams; one per thread.
class Inflater {
 public:
#if KIVO_HAVE_LIBDEFLATE
  Inflater() : d_(libdeflate_alloc_decompressor()) {}
  ~Inflater() {
    if (d_ != nullptr) libdeflate_free_decompressor(d_);
  }
  bool inflate(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t outSize) {
    std::size_t actual = 0;
    return d_ != nullptr && libdeflate_zlib_decompress(d_, in, inSize, out, outSize, &actual) == LIBDEFLATE_SUCCESS &&
           actual == outSize;
  }

 private:
  libdeflate_decompressor* d_;
#else
  bool inflate(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t outSize) {
    uLongf actual = static_cast<uLongf>(outSize);
    return ::uncompress(out, &actual, in, static_cast<uLong>(inSize)) == Z_OK && actual == outSize;
  }
#endif
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

// The dataset seen as three axes: rows, middle, innermost. A dataset of rank 2 has its
// columns on the innermost axis and a middle axis of 1, so that a chunk's part of a row is
// copied in one piece.
struct Geometry {
  int rank = 0;
  hsize_t dims[3] = {1, 1, 1};
  hsize_t chunk[3] = {1, 1, 1};
  std::size_t element = 0;
  hsize_t first = 0;
  hsize_t after = 0;  // rows [first, after)
  std::size_t chunkBytes = 0;
};

// Copies the part of a decompressed chunk that lies in the selected rows into the output.
void scatter(const Geometry& g, const hsize_t* offset, const unsigned char* chunk, unsigned char* out) {
  const hsize_t r0 = std::max(g.first, offset[0]);
  const hsize_t r1 = std::min(g.after, offset[0] + g.chunk[0]);
  const hsize_t j1 = std::min(g.dims[1], offset[1] + g.chunk[1]);
  const hsize_t k1 = std::min(g.dims[2], offset[2] + g.chunk[2]);
  const std::size_t run = static_cast<std::size_t>(k1 - offset[2]) * g.element;
  for (hsize_t r = r0; r < r1; ++r) {
    for (hsize_t j = offset[1]; j < j1; ++j) {
      const hsize_t from = ((r - offset[0]) * g.chunk[1] + (j - offset[1])) * g.chunk[2];
      const hsize_t to = ((r - g.first) * g.dims[1] + j) * g.dims[2] + offset[2];
      std::memcpy(out + to * g.element, chunk + from * g.element, run);
    }
  }
}

// Decompresses and places chunks taken from a shared counter until none is left or one fails;
// `damaged` tells a chunk that is not a whole chunk from running out of memory.
void work(const Geometry& g, std::vector<StoredChunk>& chunks, std::atomic<std::size_t>& next,
          std::atomic<bool>& failed, std::atomic<bool>& damaged, unsigned char* out) {
  Inflater inflater;
  std::unique_ptr<unsigned char[]> plain;
  if (!tryAllocate([&] { plain = std::make_unique_for_overwrite<unsigned char[]>(g.chunkBytes); })) {
    failed.store(true);
    return;
  }
  for (std::size_t i = next.fetch_add(1); i < chunks.size() && !failed.load(std::memory_order_relaxed);
       i = next.fetch_add(1)) {
    StoredChunk& c = chunks[i];
    if (!c.bytes) continue;  // not stored
    const unsigned char* data = c.bytes.get();
    if ((c.filterMask & kDeflateSkipped) != 0) {
      if (c.size != g.chunkBytes) damaged.store(true);
    } else if (inflater.inflate(c.bytes.get(), c.size, plain.get(), g.chunkBytes)) {
      data = plain.get();
    } else {
      damaged.store(true);
    }
    if (damaged.load()) {
      failed.store(true);
      return;
    }
    scatter(g, c.offset, data, out);
    c.bytes.reset();
  }
}

// The stored size of the chunk at `offset`, 0 for a chunk never written; false when HDF5
// cannot tell. (H5Dget_chunk_storage_size fails for a chunk never written.)
bool storedChunkSize(hid_t dataset, const hsize_t* offset, hsize_t& size) {
#if H5_VERSION_GE(1, 10, 5)
  unsigned mask = 0;
  haddr_t address = HADDR_UNDEF;
  if (H5Dget_chunk_info_by_coord(dataset, offset, &mask, &address, &size) < 0) return false;
  if (address == HADDR_UNDEF) size = 0;
  return true;
#else
  return H5Dget_chunk_storage_size(dataset, offset, &size) >= 0;
#endif
}

// The reader's axis of dataset axis i.
int axisOf(int rank, int i) { return rank == 2 && i == 1 ? 2 : i; }

// The dataset's chunk layout when it is one this reader handles.
bool geometryOf(const CheckedDataset& ds, hid_t memType, hsize_t first, hsize_t count, Geometry& g) {
  H5Plist dcpl(H5Dget_create_plist(ds.dataset.get()));
  if (!dcpl || H5Pget_layout(dcpl.get()) != H5D_CHUNKED || H5Pget_nfilters(dcpl.get()) != 1) return false;
  unsigned flags = 0, config = 0;
  std::size_t values = 0;
  if (H5Pget_filter2(dcpl.get(), 0, &flags, &values, nullptr, 0, nullptr, &config) != H5Z_FILTER_DEFLATE) return false;
  unsigned options = 0;
  if (H5Pget_chunk_opts(dcpl.get(), &options) < 0 || (options & H5D_CHUNK_DONT_FILTER_PARTIAL_CHUNKS) != 0) return false;
  H5Type stored(H5Dget_type(ds.dataset.get()));
  if (!stored || H5Tequal(stored.get(), memType) <= 0) return false;
  g.element = H5Tget_size(memType);
  g.rank = ds.rank;
  if (g.element == 0 || g.element > 8 || g.rank < 1 || g.rank > 3) return false;
  hsize_t chunk[3] = {0, 0, 0};
  if (H5Pget_chunk(dcpl.get(), 3, chunk) != g.rank) return false;
  hsize_t chunkElements = 1;
  for (int i = 0; i < g.rank; ++i) {
    if (chunk[i] == 0 || ds.dims[i] == 0) return false;
    const int axis = axisOf(g.rank, i);
    g.chunk[axis] = chunk[i];
    g.dims[axis] = ds.dims[i];
    chunkElements *= chunk[i];
    if (chunkElements * g.element > kMaxChunkBytes) return false;
  }
  if (count == 0 || first >= g.dims[0] || count > g.dims[0] - first) return false;
  g.first = first;
  g.after = first + count;
  g.chunkBytes = static_cast<std::size_t>(chunkElements * g.element);
  return true;
}

}  // namespace

DirectRead readRowsDirect(const CheckedDataset& ds, hsize_t first, hsize_t count, hid_t memType, void* out) {
  Geometry g;
  if (out == nullptr || !geometryOf(ds, memType, first, count, g)) return DirectRead::NotHandled;
  // Every chunk that holds a selected row, read as stored.
  std::vector<StoredChunk> chunks;
  const hsize_t along1 = (g.dims[1] + g.chunk[1] - 1) / g.chunk[1];
  const hsize_t along2 = (g.dims[2] + g.chunk[2] - 1) / g.chunk[2];
  const hsize_t along0 = (g.after - 1) / g.chunk[0] - g.first / g.chunk[0] + 1;
  if (along0 > kMaxChunks / along1 / along2) return DirectRead::NotHandled;
  const bool listed = tryAllocate([&] {
    for (hsize_t c0 = g.first / g.chunk[0]; c0 * g.chunk[0] < g.after; ++c0) {
      for (hsize_t c1 = 0; c1 < along1; ++c1) {
        for (hsize_t c2 = 0; c2 < along2; ++c2) {
          StoredChunk& c = chunks.emplace_back();
          c.offset[0] = c0 * g.chunk[0];
          c.offset[1] = c1 * g.chunk[1];
          c.offset[2] = c2 * g.chunk[2];
          for (int i = 0; i < g.rank; ++i) c.datasetOffset[i] = c.offset[axisOf(g.rank, i)];
        }
      }
    }
  });
  if (!listed) return DirectRead::NotHandled;
  const hid_t dataset = ds.dataset.get();
  // Chunks never written read as fill values, which H5Dread supplies; the stored ones are
  // still inflated here first, so that a damaged one is refused rather than handed on.
  bool missing = false;
  for (StoredChunk& c : chunks) {
    hsize_t size = 0;
    if (!storedChunkSize(dataset, c.datasetOffset, size) || size > kMaxChunkBytes) {
      return DirectRead::NotHandled;
    }
    if (size == 0) {
      missing = true;
      continue;
    }
    c.size = static_cast<std::size_t>(size);
    if (!tryAllocate([&] { c.bytes = std::make_unique_for_overwrite<unsigned char[]>(c.size); })) {
      return DirectRead::NotHandled;
    }
    if (H5Dread_chunk(dataset, H5P_DEFAULT, c.datasetOffset, &c.filterMask, c.bytes.get()) < 0) {
      return DirectRead::NotHandled;
    }
  }

  // Decompression on this thread and, with more than one chunk and processor, one more.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> damaged{false};
  auto* target = static_cast<unsigned char*>(out);
  std::thread helper;
  if (chunks.size() > 1 && std::thread::hardware_concurrency() > 1) {
    try {
      helper = std::thread([&] { work(g, chunks, next, failed, damaged, target); });
    } catch (const std::system_error&) {
      // No second thread: this one does all the work.
    }
  }
  work(g, chunks, next, failed, damaged, target);
  if (helper.joinable()) helper.join();
  if (damaged.load()) return DirectRead::Damaged;
  return failed.load() || missing ? DirectRead::NotHandled : DirectRead::Done;
}

#if H5_VERSION_GE(1, 10, 5)

int checkChunksWhole(const CheckedDataset& ds) {
  const hid_t dataset = ds.dataset.get();
  H5Plist dcpl(H5Dget_create_plist(dataset));
  if (!dcpl) return kErrRead;
  if (H5Pget_layout(dcpl.get()) != H5D_CHUNKED) return 0;
  const int rank = ds.rank;
  if (rank < 1 || rank > 3 || H5Sget_simple_extent_ndims(ds.space.get()) != rank) return kErrRead;
  if (H5Sget_select_npoints(ds.space.get()) <= 0) return 0;
  hsize_t chunk[3] = {0, 0, 0};
  if (H5Pget_chunk(dcpl.get(), rank, chunk) != rank) return kErrRead;
  H5Type stored(H5Dget_type(dataset));
  const std::size_t element = stored ? H5Tget_size(stored.get()) : 0;
  if (element == 0) return kErrRead;
  hsize_t chunkBytes = element;
  for (int i = 0; i < rank; ++i) {
    if (chunk[i] == 0) return kErrRead;
    chunkBytes *= chunk[i];
    if (chunkBytes > kMaxChunkBytes) return kErrRead;
  }

  // The pipeline in the order of writing; what each filter does to a chunk's size.
  const int nfilters = H5Pget_nfilters(dcpl.get());
  if (nfilters < 0 || nfilters > 32) return kErrRead;
  std::vector<H5Z_filter_t> filters;
  for (int i = 0; i < nfilters; ++i) {
    unsigned flags = 0, config = 0;
    std::size_t values = 0;
    filters.push_back(H5Pget_filter2(dcpl.get(), static_cast<unsigned>(i), &flags, &values, nullptr, 0, nullptr,
                                     &config));
  }

  hsize_t start[3] = {0, 0, 0}, end[3] = {0, 0, 0};
  if (H5Sget_select_bounds(ds.space.get(), start, end) < 0) return kErrRead;
  hsize_t first[3] = {0, 0, 0}, last[3] = {0, 0, 0};
  hsize_t total = 1;
  for (int i = 0; i < rank; ++i) {
    first[i] = start[i] / chunk[i];
    last[i] = end[i] / chunk[i];
    total *= last[i] - first[i] + 1;
    if (total > kMaxChunks) return kErrRead;
  }

  Inflater inflater;
  std::vector<unsigned char> bytes, plain;
  hsize_t index[3] = {first[0], first[1], first[2]};
  for (hsize_t n = 0; n < total; ++n) {
    hsize_t offset[3] = {0, 0, 0};
    for (int i = 0; i < rank; ++i) offset[i] = index[i] * chunk[i];
    unsigned mask = 0;
    haddr_t address = HADDR_UNDEF;
    hsize_t size = 0;
    if (H5Dget_chunk_info_by_coord(dataset, offset, &mask, &address, &size) < 0) return kErrRead;
    if (address != HADDR_UNDEF) {
      // Fletcher-32 appends four bytes; shuffling keeps the size; deflate is checked by
      // inflating. Other filters are left to HDF5.
      int deflates = 0, checksumsBefore = 0, checksumsAfter = 0;
      bool other = false;
      for (int i = 0; i < nfilters; ++i) {
        if ((mask & (1u << i)) != 0) continue;
        switch (filters[static_cast<std::size_t>(i)]) {
          case H5Z_FILTER_DEFLATE: ++deflates; break;
          case H5Z_FILTER_SHUFFLE: break;
          case H5Z_FILTER_FLETCHER32: ++(deflates == 0 ? checksumsBefore : checksumsAfter); break;
          default: other = true; break;
        }
      }
      if (!other) {
        if (deflates == 0) {
          if (size != chunkBytes + 4u * static_cast<hsize_t>(checksumsBefore)) return kErrRead;
        } else {
          const hsize_t trailer = 4u * static_cast<hsize_t>(checksumsAfter);
          const hsize_t plainSize = chunkBytes + 4u * static_cast<hsize_t>(checksumsBefore);
          if (deflates > 1 || size <= trailer || size > kMaxChunkBytes) return kErrRead;
          if (!tryAllocate([&] {
                bytes.resize(static_cast<std::size_t>(size));
                plain.resize(static_cast<std::size_t>(plainSize));
              })) {
            return kErrNoMemory;
          }
          std::uint32_t readMask = 0;
          if (H5Dread_chunk(dataset, H5P_DEFAULT, offset, &readMask, bytes.data()) < 0 ||
              !inflater.inflate(bytes.data(), static_cast<std::size_t>(size - trailer), plain.data(), plain.size())) {
            return kErrRead;
          }
        }
      }
    }
    for (int i = rank - 1; i >= 0; --i) {  // the next chunk of the box, last axis fastest
      if (++index[i] <= last[i]) break;
      index[i] = first[i];
    }
  }
  return 0;
}

#else

int checkChunksWhole(const CheckedDataset&) { return 0; }

#endif

#else

DirectRead readRowsDirect(const CheckedDataset&, hsize_t, hsize_t, hid_t, void*) { return DirectRead::NotHandled; }
int checkChunksWhole(const CheckedDataset&) { return 0; }

#endif

}  // namespace kivo::io::detail
