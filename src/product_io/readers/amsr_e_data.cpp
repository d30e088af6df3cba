#include "product_io/readers/amsr_e_data.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "product_io/allocation.h"
#include "product_io/angles.h"
#include "product_io/coregistration.h"
#include "product_io/trace.h"

// The HDF4 headers define macros with common names; they stay in this file.
#include <mfhdf.h>

namespace kivo::io {
namespace {

constexpr int kFail = -1;
constexpr int kScanCountAttribute = 28;
// Largest data set read: about sixteen times the largest of a product (a global 0.25-degree
// grid, a half orbit's 89 GHz swath); a read of it with its positions stays within a few
// hundred megabytes.
constexpr long long kMaxElements = 16LL * 1024 * 1024;
constexpr int32 kMaxAttributeBytes = 16 * 1024 * 1024;  // largest attribute read
constexpr float kNoPosition = -9999.0f;

// Projection constants of the polar stereographic grids.
constexpr double kEccentricity2 = 0.08182 * 0.08182;

// Level 1A and 1B data sets have fixed pixel counts per scan.
bool isLevel1FixedType(PrdctType t) { return isLevel1A(t) || levelOf(t) == Level::L1B; }
bool is89Code(AccessLabel c) { return c == 31 || c == 33 || c == 35 || c == 37; }

// Pixels per scan of the fixed-size Level 1 types: {low frequency, 89 GHz}.
void fixedPixels(PrdctType type, int& low, int& high) {
  if (type == PrdctType::AmsrEL1A) {
    low = 243;
    high = 486;
  } else if (type == PrdctType::AmsrL1A) {
    low = 290;
    high = 580;
  } else {
    low = 196;
    high = 392;
  }
}

// One data set selected by reference number; ends its access when done.
class Sds {
 public:
  Sds(int32 sd, int32 ref) {
    const int32 index = SDreftoindex(sd, ref);
    if (index >= 0) id_ = SDselect(sd, index);
    if (id_ >= 0) {
      char name[H4_MAX_NC_NAME + 1] = {};
      int32 nattrs = 0;
      if (SDgetinfo(id_, name, &rank_, dims_, &type_, &nattrs) == FAIL) rank_ = 0;
    }
  }
  ~Sds() {
    if (id_ >= 0) SDendaccess(id_);
  }
  Sds(const Sds&) = delete;
  Sds& operator=(const Sds&) = delete;
  bool ok() const { return id_ >= 0 && rank_ >= 1 && rank_ <= 3; }
  int32 rank() const { return rank_; }
  const int32* dims() const { return dims_; }
  long long elements() const {
    long long n = 1;
    for (int i = 0; i < rank_; ++i) n *= dims_[i];
    return n;
  }
  // Reads the whole data set as 16-bit integers; elements that are not read stay -1. The
  // set must be one the file can hold.
  bool readInt16(std::vector<std::int16_t>& out, long long fileSize) const {
    if (!ok() || (type_ != DFNT_INT16 && type_ != DFNT_UINT16)) return false;
    const long long n = elements();
    if (n <= 0 || n > kMaxElements || !storedDataCanHold(2 * n, fileSize)) return false;
    if (!tryAllocate([&] { out.assign(static_cast<std::size_t>(n), -1); })) return false;
    int32 start[3] = {0, 0, 0};
    int32 edges[3] = {dims_[0], rank_ > 1 ? dims_[1] : 1, rank_ > 2 ? dims_[2] : 1};
    return SDreaddata(id_, start, nullptr, edges, out.data()) != FAIL;
  }

 private:
  // Whether what the file stores for the set can give `bytes` bytes of values. The library
  // hands out fill values for whatever a set declares and the file does not hold, so the
  // declared size alone would let a small file ask for any amount of memory: a set with no
  // stored data is refused, an uncompressed one cannot be larger than the file, and a
  // compressed one cannot be larger than its stored bytes expanded by the most its method
  // can achieve.
  bool storedDataCanHold(long long bytes, long long fileSize) const {
    intn empty = 0;
    if (SDcheckempty(id_, &empty) == FAIL || empty) return false;
    comp_coder_t coder = COMP_CODE_NONE;
    if (SDgetcomptype(id_, &coder) == FAIL) return false;
    if (coder == COMP_CODE_NONE) return bytes <= fileSize;
    int32 compressed = 0, full = 0;
    if (SDgetdatasize(id_, &compressed, &full) == FAIL || compressed <= 0) return false;
    const long long expansion = maxExpansion(coder);
    return expansion > 0 && bytes <= std::min<long long>(compressed, fileSize) * expansion;
  }
  // The largest factor by which a method's output expands on decoding; 0 for methods a
  // scientific data set does not use.
  static long long maxExpansion(comp_coder_t coder) {
    switch (coder) {
      case COMP_CODE_RLE: return 65;        // a run of at most 130 bytes in 2
      case COMP_CODE_NBIT: return 64;       // down to 1 bit of a 64-bit value
      case COMP_CODE_SKPHUFF: return 8;     // at least 1 bit a byte
      case COMP_CODE_DEFLATE: return 1032;  // deflate's limit: 258 bytes in 2 bits
      case COMP_CODE_SZIP: return 8192;     // 64 blocks of 32 zero 32-bit samples in 10 bits
      default: return 0;
    }
  }

  int32 id_ = -1;
  int32 rank_ = 0;
  int32 dims_[H4_MAX_VAR_DIMS] = {};
  int32 type_ = 0;
};

// Reads root attribute `index` as text; numeric attributes are written out as numbers.
// Attribute values are stored as they are, so one cannot be larger than the file.
bool readAttributeText(int32 sd, int32 index, long long fileSize, std::string& text, std::string* name, int32* count) {
  char attrName[H4_MAX_NC_NAME + 1] = {};
  int32 type = 0;
  int32 n = 0;
  if (SDattrinfo(sd, index, attrName, &type, &n) == FAIL) return false;
  const int32 size = DFKNTsize(type);
  const long long bytes = static_cast<long long>(n) * size;
  if (size <= 0 || n < 0 || bytes > kMaxAttributeBytes || bytes > fileSize) return false;
  std::vector<char> raw(static_cast<std::size_t>(n) * static_cast<std::size_t>(size) + 1, '\0');
  if (n > 0 && SDreadattr(sd, index, raw.data()) == FAIL) return false;
  if (name != nullptr) *name = attrName;
  if (count != nullptr) *count = n;
  if (type == DFNT_CHAR8 || type == DFNT_UCHAR8) {
    text.assign(raw.data(), strnlen(raw.data(), static_cast<std::size_t>(n)));
    return true;
  }
  text.clear();
  for (int32 i = 0; i < n; ++i) {
    const char* p = raw.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(size);
    char number[64] = {};
    switch (type) {
      case DFNT_INT8: std::snprintf(number, sizeof number, "%d", *reinterpret_cast<const int8*>(p)); break;
      case DFNT_UINT8: std::snprintf(number, sizeof number, "%u", *reinterpret_cast<const uint8*>(p)); break;
      case DFNT_INT16: std::snprintf(number, sizeof number, "%d", *reinterpret_cast<const int16*>(p)); break;
      case DFNT_UINT16: std::snprintf(number, sizeof number, "%u", *reinterpret_cast<const uint16*>(p)); break;
      case DFNT_INT32: std::snprintf(number, sizeof number, "%d", static_cast<int>(*reinterpret_cast<const int32*>(p))); break;
      case DFNT_UINT32: std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(*reinterpret_cast<const uint32*>(p))); break;
      case DFNT_FLOAT32: std::snprintf(number, sizeof number, "%.9g", static_cast<double>(*reinterpret_cast<const float32*>(p))); break;
      case DFNT_FLOAT64: std::snprintf(number, sizeof number, "%.17g", *reinterpret_cast<const float64*>(p)); break;
      default: return false;
    }
    if (i > 0) text += ' ';
    text += number;
  }
  return true;
}

// Positions read from a latitude and a longitude data set stored in hundredths of a degree.
bool readPositionSets(int32 sd, int32 latRef, int32 lonRef, long long fileSize, std::vector<LatLon>& out, int32& scans,
                      int32& pixels) {
  const Sds lat(sd, latRef);
  const Sds lon(sd, lonRef);
  std::vector<std::int16_t> la, lo;
  if (!lat.readInt16(la, fileSize) || !lon.readInt16(lo, fileSize) || la.size() != lo.size()) return false;
  scans = lat.dims()[0];
  pixels = lat.rank() > 1 ? lat.dims()[1] : 1;
  out.resize(la.size());
  for (std::size_t i = 0; i < la.size(); ++i) {
    out[i].lat = static_cast<float>(la[i] * 0.01);
    out[i].lon = static_cast<float>(lo[i] * 0.01);
  }
  return true;
}

int bandOfCode(AccessLabel code) {
  switch (code) {
    case 7: case 9: return 0;
    case 11: case 13: return 1;
    case 15: case 17: return 2;
    case 19: case 21: return 3;
    case 23: case 25: return 4;
    case 27: case 29: return 5;
    default: return -1;
  }
}

// The polar stereographic grids' projection onto the look-up table plane, split into its
// latitude part (the radius) and its longitude part (the rotated angle), so that a table of
// many points costs one evaluation of each part per latitude and per longitude.
constexpr double kPolarGridFactor = 2.0 * 160.0;

// False for a latitude (degrees) outside the grid's hemisphere.
bool polarRadius(bool north, double latMicro, double& r) {
  const double phiDeg = latMicro / 1e6;
  if (north ? (phiDeg < 0.0 || phiDeg > 90.0) : (phiDeg < -90.0 || phiDeg > 0.0)) return false;
  const double psi = std::atan((1.0 - kEccentricity2) * std::tan(latMicro * angles::kMicroToRad14));
  r = north ? kPolarGridFactor * std::cos(psi) / (1.0 + std::sin(psi))
            : kPolarGridFactor * std::cos(-psi) / (1.0 + std::sin(-psi));
  return true;
}

// Sine and cosine of the longitude turned by the grid's rotation (and mirrored for the north
// grid): x = trunc(r * sine), y = trunc(r * cosine).
void polarAngle(bool north, double lonMicro, double& sine, double& cosine) {
  const double rho0 = north ? -135.0 : 0.0;
  double lam = lonMicro / 1e6 + rho0;
  while (lam > 360.0) lam -= 720.0;
  while (lam <= -360.0) lam += 720.0;
  const double lamRad = lam * 1e6 * angles::kMicroToRad14;
  sine = north ? std::sin(-lamRad) : std::sin(lamRad);
  cosine = north ? std::cos(-lamRad) : std::cos(lamRad);
}

// Forward projection onto the look-up table plane; false for the other hemisphere.
bool polarForward(bool north, double lonMicro, double latMicro, int& x, int& y) {
  double r = 0.0, sine = 0.0, cosine = 0.0;
  if (!polarRadius(north, latMicro, r)) return false;
  polarAngle(north, lonMicro, sine, cosine);
  x = static_cast<int>(std::trunc(r * sine));
  y = static_cast<int>(std::trunc(r * cosine));
  return true;
}

// Look-up table of a polar stereographic grid: per cell of the projection plane (x and y
// from -600 to 399) the last point of a 0.1-degree latitude/longitude raster that projects
// into it, in microdegrees; cells no point reaches hold -1.
struct PolarTable {
  static constexpr int kSide = 1000;
  static constexpr int kOffset = 600;
  struct Cell {
    std::int32_t lat = -1, lon = -1;
  };
  std::vector<Cell> cells;

  explicit PolarTable(bool north) : cells(static_cast<std::size_t>(kSide) * kSide) {
    constexpr int kLons = 3601;
    std::vector<double> sines(kLons), cosines(kLons);
    for (int j = 0; j < kLons; ++j) {
      polarAngle(north, -180000000 + j * 100000, sines[static_cast<std::size_t>(j)], cosines[static_cast<std::size_t>(j)]);
    }
    for (int i = 0; i <= 900; ++i) {
      const std::int32_t lat = (north ? 1 : -1) * i * 100000;
      double r = 0.0;
      if (!polarRadius(north, lat, r)) continue;
      for (int j = 0; j < kLons; ++j) {
        const int x = static_cast<int>(std::trunc(r * sines[static_cast<std::size_t>(j)]));
        const int y = static_cast<int>(std::trunc(r * cosines[static_cast<std::size_t>(j)]));
        if (const std::ptrdiff_t k = indexOf(x, y); k >= 0) cells[static_cast<std::size_t>(k)] = Cell{lat, -180000000 + j * 100000};
      }
    }
  }
  // Index of plane cell (x, y) in cells; -1 outside the table.
  static std::ptrdiff_t indexOf(int x, int y) {
    const int cx = x + kOffset;
    const int cy = y + kOffset;
    if (cx < 0 || cy < 0 || cx >= kSide || cy >= kSide) return -1;
    return static_cast<std::ptrdiff_t>(cy) * kSide + cx;
  }
};

// A hemisphere's table depends on nothing else, so each is built once, when first needed.
const PolarTable& polarTable(bool north) {
  if (north) {
    static const PolarTable northTable(true);
    return northTable;
  }
  static const PolarTable southTable(false);
  return southTable;
}

// Big-endian fields read one after another out of one record, never past its end.
class RecordFields {
 public:
  explicit RecordFields(const std::vector<unsigned char>& record) : record_(record), end_(record.size()) {}
  bool skip(unsigned long long n) {
    if (n > end_ - at_) return false;
    at_ += static_cast<std::size_t>(n);
    return true;
  }
  bool u16(unsigned& v) {
    if (end_ - at_ < 2) return false;
    v = static_cast<unsigned>(record_[at_]) << 8 | record_[at_ + 1];
    at_ += 2;
    return true;
  }
  bool i16(int& v) {
    unsigned u = 0;
    if (!u16(u)) return false;
    v = static_cast<std::int16_t>(u);
    return true;
  }
  bool u32(unsigned long long& v) {
    unsigned hi = 0, lo = 0;
    if (!u16(hi) || !u16(lo)) return false;
    v = static_cast<unsigned long long>(hi) << 16 | lo;
    return true;
  }
  bool i32(long long& v) {
    unsigned long long u = 0;
    if (!u32(u)) return false;
    v = static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
    return true;
  }

 private:
  const std::vector<unsigned char>& record_;
  std::size_t end_;
  std::size_t at_ = 0;
};

// The record version, which the library reads five bytes before the end of a vgroup or
// vdata record (two 16-bit fields and a pad byte); -1 for a record too short to hold it.
int recordVersion(const std::vector<unsigned char>& record) {
  if (record.size() < 5) return -1;
  return static_cast<std::int16_t>(record[record.size() - 5] << 8 | record[record.size() - 4]);
}

// Versions 2 and 3 of the vgroup and vdata records, and 4, which adds flags and attributes;
// the library writes no other.
constexpr int kRecordVersionWithFlags = 4;
constexpr int kOldTypesVersion = 2;

constexpr unsigned kTagVdataHeader = DFTAG_VH;
constexpr unsigned kTagVgroup = DFTAG_VG;

// A vgroup record (DFTAG_VG), which the library unpacks when it opens the file trusting every
// count and length in it: entry count, entry tags and refs, name, class, extension tag/ref
// and, from version 4, flags and attribute tags/refs. Every vgroup and vdata has a reference
// number of its own, so one listed twice in a vgroup is a damage; the library's walk from
// one member to the next would go round in circles over it.
bool vgroupRecordIsSound(const std::vector<unsigned char>& record) {
  const int version = recordVersion(record);
  if (version < 0 || version > kRecordVersionWithFlags) return false;
  RecordFields in(record);
  unsigned entries = 0, nameLength = 0, classLength = 0;
  if (!in.u16(entries)) return false;
  std::vector<unsigned> tags(entries), refs(entries);
  for (unsigned& tag : tags) {
    if (!in.u16(tag)) return false;
  }
  for (unsigned& ref : refs) {
    if (!in.u16(ref)) return false;
  }
  std::vector<unsigned> members;
  for (unsigned i = 0; i < entries; ++i) {
    if (tags[i] == kTagVgroup || tags[i] == kTagVdataHeader) members.push_back(refs[i]);
  }
  std::sort(members.begin(), members.end());
  if (std::adjacent_find(members.begin(), members.end()) != members.end()) return false;
  if (!in.u16(nameLength) || !in.skip(nameLength) || !in.u16(classLength) || !in.skip(classLength) || !in.skip(4)) {
    return false;
  }
  if (version == kRecordVersionWithFlags) {
    unsigned long long flags = 0;
    long long attributes = 0;
    if (!in.u32(flags)) return false;
    if ((flags & 1) != 0 && (!in.i32(attributes) || attributes < 0 || !in.skip(4ULL * static_cast<unsigned long long>(attributes)))) {
      return false;
    }
  }
  return true;
}

// A vdata header (DFTAG_VH), unpacked by the library at open in the same way: interlace,
// record count, record size, field count, per field its type, size, offset and order, the
// field names, the vdata's name and class (at most 64 characters each, copied into fixed
// buffers), extension tag/ref, version and "more", and from version 4 flags and attribute
// entries. The records themselves are stored in the file, so together they cannot be larger
// than the file (the library allocates room for all of them when it reads an attribute).
bool vdataHeaderIsSound(const std::vector<unsigned char>& record, long long fileSize) {
  constexpr int kMaxNameLength = 64;
  const int version = recordVersion(record);
  if (version < 0 || version > kRecordVersionWithFlags) return false;
  RecordFields in(record);
  long long records = 0;
  unsigned recordSize = 0;
  int fields = 0;
  if (!in.skip(2) || !in.i32(records) || records < 0 || !in.u16(recordSize) || !in.i16(fields) || fields < 0) {
    return false;
  }
  // Per field: type, size and offset in the stored record, and order (values a record).
  const auto n = static_cast<std::size_t>(fields);
  std::vector<unsigned> types(n), sizes(n), offsets(n), orders(n);
  for (std::vector<unsigned>* column : {&types, &sizes, &offsets, &orders}) {
    for (unsigned& value : *column) {
      if (!in.u16(value)) return false;
    }
  }
  long long unpackedSize = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Each field lies inside the record and holds its values at the width of its type: the
    // library copies values by type and order out of a buffer of whole stored records.
    // (Records before version 3 number their types differently.)
    const int32 type = static_cast<std::int16_t>(types[i]);
    const int32 width = DFKNTsize(type);
    if (offsets[i] + sizes[i] > recordSize) return false;
    if (version > kOldTypesVersion && width > 0 && sizes[i] != orders[i] * static_cast<unsigned>(width)) return false;
    const int32 unpackedWidth = DFKNTsize(type | DFNT_NATIVE);
    if (unpackedWidth > 0) unpackedSize += static_cast<long long>(orders[i]) * unpackedWidth;
  }
  if (records > 0 && std::max<long long>(recordSize, unpackedSize) > fileSize / records) return false;
  for (int i = 0; i < fields; ++i) {
    int length = 0;
    if (!in.i16(length) || length < 0 || !in.skip(static_cast<unsigned>(length))) return false;
  }
  for (int i = 0; i < 2; ++i) {  // name, class
    int length = 0;
    if (!in.i16(length) || length < 0 || length > kMaxNameLength || !in.skip(static_cast<unsigned>(length))) return false;
  }
  if (!in.skip(8)) return false;  // extension tag/ref, version, more
  if (version == kRecordVersionWithFlags) {
    unsigned long long flags = 0;
    long long attributes = 0;
    if (!in.u32(flags)) return false;
    if ((flags & 1) != 0 && (!in.i32(attributes) || attributes < 0 || !in.skip(8ULL * static_cast<unsigned long long>(attributes)))) {
      return false;
    }
  }
  return true;
}

// Checks the file before the HDF4 library sees it, and gives its size: every data-descriptor
// block must lie in the file and every element it describes too, and the vgroup and vdata
// records that the library unpacks when it opens the file must be consistent. The library
// trusts all of these; a truncated or garbled file would make it read past its buffers or
// keep memory it allocated. Special elements (linked blocks, compressed, chunked) are headers
// in the file like any element; an external element, whose data lies in another file named
// by this one, is refused: products do not use them.
bool recordsFitTheFile(const std::string& path, long long& size) {
  constexpr unsigned kTagNull = DFTAG_NULL;
  constexpr unsigned kSpecialTag = 0x4000;  // the bit that marks a special element's tag
  constexpr unsigned kSpecialExternal = SPECIAL_EXT;
  constexpr unsigned long long kNoOffset = 0xFFFFFFFFULL;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  size = static_cast<long long>(in.tellg());
  if (size < 16) return false;
  const auto u16 = [](const unsigned char* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; };
  const auto u32 = [](const unsigned char* p) {
    return static_cast<unsigned long long>(p[0]) << 24 | static_cast<unsigned long long>(p[1]) << 16 |
           static_cast<unsigned long long>(p[2]) << 8 | p[3];
  };
  const auto readAt = [&](unsigned long long at, std::vector<unsigned char>& bytes) {
    in.seekg(static_cast<std::streamoff>(at));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())));
  };
  unsigned char magic[4];
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(magic), 4) || magic[0] != 0x0E || magic[1] != 0x03 || magic[2] != 0x13 ||
      magic[3] != 0x01) {
    return false;
  }
  struct Element {
    unsigned tag;
    unsigned long long at, length;
  };
  std::vector<Element> records;  // vgroups, vdata headers and special headers, checked below
  unsigned long long offset = 4;
  while (offset != 0) {
    if (static_cast<long long>(offset) + 6 > size) return false;
    std::vector<unsigned char> header(6);
    if (!readAt(offset, header)) return false;
    const unsigned count = u16(header.data());
    const unsigned long long next = u32(header.data() + 2);
    if (count == 0 || static_cast<long long>(offset + 6 + 12ULL * count) > size) return false;
    std::vector<unsigned char> dds(12 * static_cast<std::size_t>(count));
    if (!readAt(offset + 6, dds)) return false;
    for (unsigned i = 0; i < count; ++i) {
      const unsigned char* dd = &dds[12 * static_cast<std::size_t>(i)];
      const unsigned tag = u16(dd);
      const unsigned long long at = u32(dd + 4);
      const unsigned long long length = u32(dd + 8);
      if (tag == kTagNull) continue;
      // An element reserved but never written has neither offset nor length; the library would
      // take the length of one with no offset for the size of a buffer.
      if (at == kNoOffset) {
        if (length != kNoOffset) return false;
        continue;
      }
      if (static_cast<long long>(at + length) > size) return false;
      const unsigned base = tag & ~kSpecialTag;
      if (base == kTagVgroup || base == kTagVdataHeader) {
        // The library reads these records as whole elements; it writes them plain, never special.
        if (tag != base) return false;
        records.push_back({tag, at, length});
      } else if (tag != base) {
        records.push_back({tag, at, std::min(length, 2ULL)});  // the special code is enough
      }
    }
    // The library appends each further block after the ones before it, so a block that points
    // back or into itself is a damage (and would make this walk go round in circles).
    if (next != 0 && next < offset + 6 + 12ULL * count) return false;
    offset = next;
  }
  for (const Element& e : records) {
    std::vector<unsigned char> record;
    if (!tryAllocate([&] { record.resize(static_cast<std::size_t>(e.length)); }) || !readAt(e.at, record)) return false;
    if (e.tag == kTagVgroup) {
      if (!vgroupRecordIsSound(record)) return false;
    } else if (e.tag == kTagVdataHeader) {
      if (!vdataHeaderIsSound(record, size)) return false;
    } else if (record.size() < 2 || u16(record.data()) == kSpecialExternal) {
      return false;
    }
  }
  return true;
}

}  // namespace

void hdf4PolarGridPositions(bool north, int rows, int cols, std::vector<LatLon>& positions) {
  const PolarTable& table = polarTable(north);
  int x0 = 0, y0 = 0;
  if (north) {
    polarForward(true, 168.35e6, 30.98e6, x0, y0);
  } else {
    polarForward(false, -42.24e6, -39.23e6, x0, y0);
  }
  positions.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), LatLon{kNoPosition, kNoPosition});
  int dy = 0;
  for (int l = 0; l < rows; ++l) {
    int dx = 0;
    for (int m = 0; m < cols; ++m) {
      if (const std::ptrdiff_t k = PolarTable::indexOf(x0 + m + dx, y0 - l + dy); k >= 0) {
        const PolarTable::Cell& c = table.cells[static_cast<std::size_t>(k)];
        LatLon& p = positions[static_cast<std::size_t>(l) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(m)];
        p.lat = static_cast<float>(c.lat / 1e6);
        p.lon = static_cast<float>(c.lon / 1e6);
      }
      if ((x0 + m + 1) % 3 == 0) --dx;
      if ((x0 + m + 1) % 50 == 0) --dx;
    }
    if ((y0 - l - 1) % 3 == 0) ++dy;
    if ((y0 - l - 1) % 50 == 0) ++dy;
  }
}

int AMSR_E_data::open() {
  close();
  if (!recordsFitTheFile(path_, fileSize_)) {
    trace("File open error@openV\n");
    trace("SDstart error @openSD\n");
    return 3;
  }
  int flags = 0;
  fileId_ = Hopen(path_.c_str(), DFACC_READ, 0);
  if (fileId_ == FAIL || Vstart(fileId_) == FAIL) {
    trace("File open error@openV\n");
    if (fileId_ != FAIL) Hclose(fileId_);
    fileId_ = -1;
    flags |= 1;
  }
  sdId_ = SDstart(path_.c_str(), DFACC_READ);
  if (sdId_ == FAIL) {
    trace("SDstart error @openSD\n");
    sdId_ = -1;
    flags |= 2;
  }
  if (flags != 0) close();
  return flags;
}

int AMSR_E_data::close() {
  if (sdId_ >= 0) SDend(sdId_);
  sdId_ = -1;
  if (fileId_ >= 0) {
    Vend(fileId_);
    Hclose(fileId_);
  }
  fileId_ = -1;
  return 0;
}

int AMSR_E_data::attributeCount() {
  if (sdId_ < 0) return 0;
  int32 datasets = 0, attributes = 0;
  if (SDfileinfo(sdId_, &datasets, &attributes) == FAIL) return 0;
  return attributes;
}

int AMSR_E_data::attributeByIndex(int index, std::string& value) {
  value.clear();
  if (sdId_ < 0 || index < 0 || index >= attributeCount()) return kFail;
  return readAttributeText(sdId_, index, fileSize_, value, nullptr, nullptr) ? static_cast<int>(value.size()) : kFail;
}

int AMSR_E_data::attributeName(int index, std::string& name, int& valueSize) {
  name.clear();
  valueSize = 0;
  if (sdId_ < 0 || index < 0 || index >= attributeCount()) return kFail;
  char attrName[H4_MAX_NC_NAME + 1] = {};
  int32 type = 0, count = 0;
  if (SDattrinfo(sdId_, index, attrName, &type, &count) == FAIL) return kFail;
  std::string n = attrName;
  if (!n.empty() && n.back() == '\n') n.pop_back();
  n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
  name = n;
  valueSize = count;
  return 0;
}

int AMSR_E_data::findAttribute(const std::string& name, std::string& value) {
  value.clear();
  const int32 index = sdId_ >= 0 ? SDfindattr(sdId_, name.c_str()) : FAIL;
  if (index == FAIL) {
    trace("SDfindattr error@getATTRIBUTE_NAME_AMSR\n");
    return kFail;
  }
  return readAttributeText(sdId_, index, fileSize_, value, nullptr, nullptr) ? 0 : kFail;
}

int AMSR_E_data::dimensions(AccessLabel code, DimSize& dims, PrdctType prdctType) {
  dims = DimSize{};
  if (sdId_ < 0) return 0;
  if (isLevel1FixedType(prdctType)) {
    int low = 0, high = 0;
    fixedPixels(prdctType, low, high);
    std::string scans;
    if (attributeByIndex(kScanCountAttribute, scans) < 0) return 0;
    char* end = nullptr;
    const long n = std::strtol(scans.c_str(), &end, 10);
    // Only a plain scan count is accepted, not a longer text that merely begins with digits.
    while (end != nullptr && (*end == ' ' || *end == '\r' || *end == '\n')) ++end;
    if (end == scans.c_str() || (end != nullptr && *end != '\0') || n <= 0 || n > 1000000) return 0;
    dims.dims[0] = static_cast<std::int32_t>(n);
    dims.dims[1] = is89Code(code) ? high : low;
    return 2;
  }
  const Sds sds(sdId_, code);
  if (!sds.ok()) return 0;
  bool any = false;
  for (int i = 0; i < sds.rank(); ++i) any |= sds.dims()[i] != 0;
  for (int i = 0; i < sds.rank(); ++i) {
    dims.dims[i] = (any && sds.dims()[i] == 0) ? 1 : sds.dims()[i];
  }
  return 2;
}

int AMSR_E_data::readStored(AccessLabel code) {
  if (sdId_ < 0) return kFail;
  std::vector<std::int16_t> values, lat, lon;
  const Sds data(sdId_, code);
  if (!data.readInt16(values, fileSize_)) return kFail;
  if (code != 2) {
    const bool level2 = code == 3;
    const Sds latSet(sdId_, level2 ? 7 : 55);
    const Sds lonSet(sdId_, level2 ? 9 : 57);
    if (!latSet.readInt16(lat, fileSize_) || !lonSet.readInt16(lon, fileSize_)) return kFail;
  }
  return static_cast<int>(values.size());
}

int AMSR_E_data::readFloatWithPositions(AccessLabel code, std::vector<float>& values, std::vector<LatLon>& positions,
                                        PrdctType prdctType) {
  values.clear();
  positions.clear();
  if (sdId_ < 0) return kFail;
  const bool level3 = code == 2;
  const bool level2 = code == 3;
  std::string granule;
  double scale = isLevel1A(prdctType) ? 1.0 : 0.1;
  if (level3 || level2) {
    if (findAttribute("Local Granule ID", granule) < 0) return kFail;
    const std::size_t at = level3 ? 15 : 18;
    const std::string product = granule.size() >= at + 3 ? granule.substr(at, 3) : std::string();
    if (product == "CLW" || product == "SM0") scale = 0.001;
    if (product == "IC0" || product == "SWE") scale = 1.0;
  }
  const Sds data(sdId_, code);
  std::vector<std::int16_t> stored;
  if (!data.readInt16(stored, fileSize_)) return kFail;
  std::vector<float> out(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const std::int16_t v = stored[i];
    out[i] = v < 0 ? static_cast<float>(v) : static_cast<float>(v * scale);
  }
  const int32 rows = data.dims()[0];
  const int32 cols = data.rank() > 1 ? data.dims()[1] : 1;

  std::vector<LatLon> pos;
  if (level3) {
    const std::string projection = granule.size() >= 26 ? granule.substr(24, 2) : std::string();
    if (projection == "E0") {
      pos.resize(out.size());
      for (int32 r = 0; r < rows; ++r) {
        for (int32 c = 0; c < cols; ++c) {
          float lon = 0.25f * static_cast<float>(c);
          if (lon >= 180.01f) lon = -179.75f + 0.25f * static_cast<float>(c - 721);
          pos[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)] =
              LatLon{-90.0f + 0.25f * static_cast<float>(r), lon};
        }
      }
    } else if (projection == "PN" || projection == "PS") {
      hdf4PolarGridPositions(projection == "PN", rows, cols, pos);
    } else {
      return kFail;
    }
  } else {
    const bool ownIndex = level2 || is89Code(code);
    int32 scans = 0, pixels = 0;
    if (!readPositionSets(sdId_, level2 ? 7 : 55, level2 ? 9 : 57, fileSize_, pos, scans, pixels)) return kFail;
    if (ownIndex) {
      if (pos.size() != out.size()) return kFail;
    } else {
      const int band = bandOfCode(code);
      if (band < 0 || scans != rows || 2 * static_cast<long long>(cols) > pixels) return kFail;
      double a1[kCoRegBands] = {}, a2[kCoRegBands] = {};
      const char* names[2][2] = {{"CoRegistration ParameterA1", "CoRegistrationParameterA1"},
                                 {"CoRegistration ParameterA2", "CoRegistrationParameterA2"}};
      double* params[2] = {a1, a2};
      for (int p = 0; p < 2; ++p) {
        std::string text;
        if (findAttribute(names[p][0], text) < 0 && findAttribute(names[p][1], text) < 0) return kFail;
        if ((parseCoRegParameter(text, kHdf4BandTokens, params[p]) & (1u << band)) == 0) return kFail;
      }
      std::vector<LatLon> low(out.size());
      for (int32 s = 0; s < rows; ++s) {
        const LatLon* in = &pos[static_cast<std::size_t>(s) * static_cast<std::size_t>(pixels)];
        for (int32 k = 0; k < cols; ++k) {
          LatLon& o = low[static_cast<std::size_t>(s) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(k)];
          if (coregisterHdf4(in[2 * k], in[2 * k + 1], static_cast<float>(a1[band]), static_cast<float>(a2[band]), o) < 0) {
            o = LatLon{kNoPosition, kNoPosition};
          }
        }
      }
      pos = std::move(low);
    }
  }
  values = std::move(out);
  positions = std::move(pos);
  return static_cast<int>(values.size());
}

}  // namespace kivo::io
