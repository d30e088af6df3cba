/*
 * Writes product files that live in memory until they are closed. createProduct creates or loads
 * the file through HDF5's core driver. setDimSize creates datasets chunked by scan, shuffled and
 * deflated, with fill value, scale factor and unit. setData, setLatLon and setScanQuality write
 * selected scan rows, dividing values by each dataset's scale factor, and setMetaDataName and
 * setMetaData write root string attributes. The writes open existing datasets and never create
 * one, so in a new file setDimSize must come first for each label. closeOutput copies the memory
 * image, closes the file and only then writes the image to the path.
 */
#include "product_io/io_write.h"

#include <fcntl.h>
#include <hdf5.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "product_io/allocation.h"
#include "product_io/grid_position_files.h"
#include "product_io/io_internal.h"
#include "product_io/trace.h"

namespace kivo::io {
namespace {

using detail::CheckedDataset;
using detail::RowRange;

// New datasets are stored in chunks of whole scans, byte-shuffled and deflated: smaller and
// quicker to write than deflate alone.
constexpr unsigned kDeflateLevel = 1;
// Target bytes per chunk; chunkShape turns it into a row count clamped to
// kMinChunkRows..kMaxChunkRows.
constexpr hsize_t kChunkTargetBytes = hsize_t{512} << 10;
constexpr hsize_t kMinChunkRows = 32;
constexpr hsize_t kMaxChunkRows = 256;
// Bytes per scan of a scan-quality record; the dataset's second extent must equal it.
constexpr hsize_t kScanQualityBytes = 512;
// Attributes with more elements than this are not overwritten element by element.
constexpr hssize_t kMaxAttributeElements = 4096;
// Outputs are built in memory, grown by this much at a time.
constexpr std::size_t kImageIncrement = std::size_t{4} << 20;

hid_t fileId(ProductHandle handle) { return static_cast<hid_t>(handle); }

// Accepts 1.8.20 and later: any major above 1, any minor above 8 within major 1, or release 20 or
// more within 1.8. So 1.10.0 passes and 1.8.19 does not, and a failed query counts as too old.
bool libraryRecentEnough() {
  unsigned major = 0, minor = 0, release = 0;
  if (H5get_libversion(&major, &minor, &release) < 0) return false;
  if (major != 1) return major > 1;
  if (minor != 8) return minor > 8;
  return release >= 20;
}

// An empty text is ASCII. Any byte of 0x80 or above makes charsetOf mark the text UTF-8, without
// checking that it is valid UTF-8.
bool isAscii(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

H5T_cset_t charsetOf(const char* text) { return isAscii(text) ? H5T_CSET_ASCII : H5T_CSET_UTF8; }

// --- element types --------------------------------------------------------------------------

enum class Native { F32, F64, I16, U16, I8, U8, I32, U32 };

// Only 4- and 8-byte floats and 1-, 2- and 4-byte integers, split by sign, are accepted; anything
// else gives kErrNativeType.
int classify(hid_t dataset, Native& native) {
  H5Type type(H5Dget_type(dataset));
  if (!type) return kErrDatasetType;
  H5Type nat(H5Tget_native_type(type.get(), H5T_DIR_ASCEND));
  if (!nat) return kErrNativeType;
  const H5T_class_t cls = H5Tget_class(nat.get());
  const std::size_t size = H5Tget_size(nat.get());
  if (cls == H5T_FLOAT) {
    if (size == 4) { native = Native::F32; return 0; }
    if (size == 8) { native = Native::F64; return 0; }
  } else if (cls == H5T_INTEGER) {
    const bool isSigned = H5Tget_sign(nat.get()) == H5T_SGN_2;
    switch (size) {
      case 1: native = isSigned ? Native::I8 : Native::U8; return 0;
      case 2: native = isSigned ? Native::I16 : Native::U16; return 0;
      case 4: native = isSigned ? Native::I32 : Native::U32; return 0;
      default: break;
    }
  }
  return kErrNativeType;
}

hid_t memTypeOf(Native n) {
  switch (n) {
    case Native::F32: return H5T_NATIVE_FLOAT;
    case Native::F64: return H5T_NATIVE_DOUBLE;
    case Native::I16: return H5T_NATIVE_SHORT;
    case Native::U16: return H5T_NATIVE_USHORT;
    case Native::I8: return H5T_NATIVE_SCHAR;
    case Native::U8: return H5T_NATIVE_UCHAR;
    case Native::I32: return H5T_NATIVE_INT;
    case Native::U32: return H5T_NATIVE_UINT;
  }
  return H5T_NATIVE_UCHAR;
}

// The file element type of a stored-type code (little-endian), or -1.
hid_t fileTypeOf(std::int32_t stored) {
  switch (stored) {
    case kStoredI16: return H5T_STD_I16LE;
    case kStoredU16: return H5T_STD_U16LE;
    case kStoredF32: return H5T_IEEE_F32LE;
    case kStoredF64: return H5T_IEEE_F64LE;
    case kStoredI8: return H5T_STD_I8LE;
    case kStoredU8: return H5T_STD_U8LE;
    default: return -1;
  }
}

// Each fill value is passed in a memory type that matches its constant; 64-bit floats reuse the
// float fill widened to double. An unknown code gives -1, which createDataset reports as
// kErrWrite.
herr_t setFillValue(hid_t dcpl, std::int32_t stored) {
  switch (stored) {
    case kStoredI16: return H5Pset_fill_value(dcpl, H5T_NATIVE_SHORT, &kFillI16);
    case kStoredU16: return H5Pset_fill_value(dcpl, H5T_NATIVE_USHORT, &kFillU16);
    case kStoredF32: return H5Pset_fill_value(dcpl, H5T_NATIVE_FLOAT, &kFillFloat);
    case kStoredF64: {
      const double fill = kFillFloat;
      return H5Pset_fill_value(dcpl, H5T_NATIVE_DOUBLE, &fill);
    }
    case kStoredI8: return H5Pset_fill_value(dcpl, H5T_NATIVE_SCHAR, &kFillI8);
    case kStoredU8: return H5Pset_fill_value(dcpl, H5T_NATIVE_UCHAR, &kFillU8);
    default: return -1;
  }
}

template <typename I>
constexpr OutputType outputTypeOf() {
  if constexpr (std::is_same_v<I, std::int32_t>) return kOutInt32;
  else if constexpr (std::is_same_v<I, std::uint8_t>) return kOutUInt8;
  else if constexpr (std::is_same_v<I, float>) return kOutFloat32;
  else return kOutFloat64;
}

bool permitted(const LabelDef& row, OutputType type) {
  switch (type) {
    case kOutInt32: return row.permitInt != 0;
    case kOutUInt8: return row.permitByte != 0;
    case kOutFloat32: return row.permitFloat != 0;
    case kOutFloat64: return row.permitDouble != 0;
  }
  return false;
}

// In setDimSize, labels in these ranges take their scale factor and unit from the geophysical
// mapping when one is found.
bool isGeophysicalLabel(AccessLabel l) {
  return (l >= 21030 && l <= 21060) || (l >= 22030 && l <= 22100) || (l >= 31310 && l <= 31340);
}

// Datasets stored [scan][pixel][layer] (the all-layers label of a layered family).
bool isLayeredDataset(AccessLabel label) {
  // Only all-layers labels (negative layer) qualify. Their third axis is the layer, so their scans
  // stay on axis 0 when chunked.
  LayerInfo info{};
  return layerInfo(label, info) && info.layer < 0;
}

// --- conversion back through the scale factor ----------------------------------------------

// Stored values that reads pass through unscaled; a layer read scales -32766.
template <typename S>
bool invalidStored(double v, bool layer) {
  // Mirrors the readers' thresholds, so a value read unscaled is written back unscaled. With
  // `layer` set, int16 -32766 counts as valid, because layerRead scales it; elsewhere it passes
  // through unchanged.
  if constexpr (std::is_floating_point_v<S>) {
    return v < -9997.0;
  } else if constexpr (std::is_same_v<S, std::int16_t>) {
    return layer ? v < -32766.0 : v <= -32766.0;
  } else if constexpr (std::is_same_v<S, std::uint16_t>) {
    return v >= 65533.0;
  } else if constexpr (std::is_same_v<S, std::uint8_t>) {
    return v >= 253.0;
  } else {
    return false;
  }
}

template <typename S>
constexpr S overflowCode() {
  // Stored when a converted value falls outside the element type. The 32-bit types have no code of
  // their own and take their smallest value, which is 0 for uint32.
  if constexpr (std::is_same_v<S, std::int16_t>) return kOverflowI16;
  else if constexpr (std::is_same_v<S, std::uint16_t>) return kOverflowU16;
  else if constexpr (std::is_same_v<S, std::uint8_t>) return kOverflowU8;
  else if constexpr (std::is_same_v<S, std::int8_t>) return kOverflowI8;
  else return std::numeric_limits<S>::min();
}

template <typename S>
S toStored(double v, double scale, bool layer) {
  // Reverses the reads: valid values are divided by the scale and, for integers, rounded half up.
  // With scale 0.01, 12.34 becomes 1234, while 400 becomes 40000, which exceeds int16 and is
  // stored as kOverflowI16. An invalid value is stored unchanged if the type can hold it,
  // otherwise as the overflow code. Floating types get no range check.
  if constexpr (std::is_floating_point_v<S>) {
    return static_cast<S>(invalidStored<S>(v, layer) ? v : v / scale);
  } else {
    constexpr double lo = static_cast<double>(std::numeric_limits<S>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<S>::max());
    if (invalidStored<S>(v, layer)) return v >= lo && v <= hi ? static_cast<S>(v) : overflowCode<S>();
    const double r = std::floor(v / scale + 0.5);
    return r >= lo && r <= hi ? static_cast<S>(r) : overflowCode<S>();  // NaN fails both tests
  }
}

// Packs entries of one bit each (least significant bit first) back into stored elements.
template <typename S>
void packBits(const std::int32_t* in, std::size_t elements, S* out) {
  // `in` must hold elements times bits entries, and any non-zero entry sets its bit. For int8,
  // entries 1, 0, 1, 0, 0, 0, 0, 0 give 5.
  constexpr int bits = 8 * sizeof(S);
  for (std::size_t e = 0; e < elements; ++e) {
    std::uint64_t v = 0;
    for (int b = 0; b < bits; ++b) {
      if (in[e * bits + static_cast<std::size_t>(b)] != 0) v |= std::uint64_t{1} << b;
    }
    out[e] = static_cast<S>(static_cast<std::make_unsigned_t<S>>(v));
  }
}

template <typename S, typename I>
int convertAndWrite(hid_t dataset, hid_t memType, hid_t memSpace, hid_t fileSpace, const I* in, std::size_t elements,
                    double scale, bool layer, bool bitExpand) {
  // Converts the whole selection into an array of the dataset's own element type; the caller
  // passes the matching memory type and must already have set the file selection on fileSpace. Bit
  // packing applies only to int32 input and integer storage.
  std::vector<S> stored;
  if (!tryAllocate([&] { stored.resize(elements); })) return kErrNoMemory;
  if constexpr (std::is_integral_v<S> && std::is_same_v<I, std::int32_t>) {
    if (bitExpand) {
      packBits(in, elements, stored.data());
      return H5Dwrite(dataset, memType, memSpace, fileSpace, H5P_DEFAULT, stored.data()) < 0 ? kErrWrite : 0;
    }
  }
  for (std::size_t i = 0; i < elements; ++i) stored[i] = toStored<S>(static_cast<double>(in[i]), scale, layer);
  return H5Dwrite(dataset, memType, memSpace, fileSpace, H5P_DEFAULT, stored.data()) < 0 ? kErrWrite : 0;
}

template <typename I>
int dispatchWrite(Native native, hid_t dataset, hid_t memSpace, hid_t fileSpace, const I* in, std::size_t elements,
                  double scale, bool layer, bool bitExpand) {
  // Float storage never packs bits, whatever the flag says.
  const hid_t mem = memTypeOf(native);
  switch (native) {
    case Native::F32:
      return convertAndWrite<float>(dataset, mem, memSpace, fileSpace, in, elements, scale, layer, false);
    case Native::F64:
      return convertAndWrite<double>(dataset, mem, memSpace, fileSpace, in, elements, scale, layer, false);
    case Native::I16:
      return convertAndWrite<std::int16_t>(dataset, mem, memSpace, fileSpace, in, elements, scale, layer, bitExpand);
    case Native::U16:
      return convertAndWrite<std::uint16_t>(dataset, mem, memSpace, fileSpace, in, elements, scale, layer, bitExpand);
    case Native::I8:
      return convertAndWrite<std::int8_t>(dataset, mem, memSpace, fileSpace, in, elements, scale, layer, bitExpand);
    case Native::U8:
      return convertAndWrite<std::uint8_t>(dataset, mem, memSpace, fileSpace, in, elements, scale, layer, bitExpand);
    case Native::I32:
      return convertAndWrite<std::int32_t>(dataset, mem, memSpace, fileSpace, in, elements, scale, layer, bitExpand);
    case Native::U32:
      return convertAndWrite<std::uint32_t>(dataset, mem, memSpace, fileSpace, in, elements, scale, layer, bitExpand);
  }
  return kErrNativeType;
}

// Bits per element of integer storage. Floats give 0, which keeps writeLabel from expanding bits.
int bitsOf(Native n) {
  switch (n) {
    case Native::I16: case Native::U16: return 16;
    case Native::I8: case Native::U8: return 8;
    case Native::I32: case Native::U32: return 32;
    default: return 0;
  }
}

// A scale factor that values can be divided by.
int writableScale(hid_t dataset, double& scale) {
  // Values are divided by this factor, so a zero or non-finite factor is refused with
  // kErrAttrRead. A missing or unreadable factor keeps getScaleFactor's own codes.
  float s = 1.0f;
  const int rc = detail::getScaleFactor(dataset, s);
  if (rc < 0) return rc;
  if (s == 0.0f || !std::isfinite(s)) return kErrAttrRead;
  scale = s;
  return 0;
}

// The rows a write selects; a range that reaches beyond the dataset is refused rather than cut.
int writeRows(hid_t file, int begin, int end, hsize_t rows, bool applyOverlap, RowRange& range) {
  // A write needs exactly end - begin + 1 rows, computed in long long so the sum cannot overflow
  // int. For begin 10 and end 19 on a dataset of 15 scans the selected count is 5, not 10, so the
  // write is refused. kAllScans takes every row without this test.
  const int rc = detail::selectRows(file, begin, end, rows, applyOverlap, range);
  if (rc < 0) return rc;
  if (begin != kAllScans && static_cast<long long>(range.count) != static_cast<long long>(end) - begin + 1) {
    return kErrScanSelection;
  }
  return 0;
}

// --- dataset creation ----------------------------------------------------------------------

// Chunks of whole scans: one element of every axis before the scan axis, whole extents after it.
void chunkShape(int rank, const hsize_t* dims, int scanAxis, std::size_t elementSize, hsize_t* chunk) {
  // For int16 dims {2000, 243} on scan axis 0, a row is 486 bytes and the target allows 1078 rows;
  // the clamp gives 256, so the chunk is {256, 243}. For float dims {4, 2000, 89} on axis 1 the
  // chunk is {1, 256, 89}. A scan extent below 32 becomes the chunk's scan extent.
  hsize_t rowBytes = elementSize;
  for (int i = 0; i < rank; ++i) {
    if (i < scanAxis) chunk[i] = 1;
    if (i > scanAxis) {
      chunk[i] = dims[i];
      rowBytes *= dims[i];
    }
  }
  const hsize_t rows = kChunkTargetBytes / std::max<hsize_t>(rowBytes, 1);
  chunk[scanAxis] = std::clamp(rows, kMinChunkRows, kMaxChunkRows);
  chunk[scanAxis] = std::min(chunk[scanAxis], dims[scanAxis]);
}

int createDataset(hid_t file, const std::string& name, const LabelDef& row, AccessLabel label, int rank,
                  const hsize_t* dims, float scale, const std::string& unit) {
  // An existing link ends the call with 0, without comparing its shape, type, scale factor or unit
  // to the request. Rank-3 datasets other than layered ones are chunked along axis 1, where the
  // reads and writes select scans. Shuffle is added before deflate, so deflate compresses the
  // shuffled bytes. With a fill value set and fill time IFSET, unwritten parts read as the stored
  // type's fill value. The explicit close turns a failed close into kErrDatasetCreate.
  const htri_t exists = H5Lexists(file, name.c_str(), H5P_DEFAULT);
  if (exists > 0) return 0;  // an existing dataset is left as it is
  const hid_t fileType = fileTypeOf(row.storedType);
  if (fileType < 0) return kErrDatasetCreate;
  H5Space space(H5Screate_simple(rank, dims, nullptr));
  if (!space) {
    trace("setDimSize ERROR - 1[%s]\n", name.c_str());
    return kErrMemSpace;
  }
  H5Plist dcpl(H5Pcreate(H5P_DATASET_CREATE));
  if (!dcpl) return kErrDatasetCreate;
  hsize_t chunk[3] = {1, 1, 1};
  const int scanAxis = rank == 3 && !isLayeredDataset(label) ? 1 : 0;
  chunkShape(rank, dims, scanAxis, H5Tget_size(fileType), chunk);
  if (H5Pset_chunk(dcpl.get(), rank, chunk) < 0 || H5Pset_shuffle(dcpl.get()) < 0 ||
      H5Pset_deflate(dcpl.get(), kDeflateLevel) < 0) {
    return kErrDatasetCreate;
  }
  if (setFillValue(dcpl.get(), row.storedType) < 0 || H5Pset_fill_time(dcpl.get(), H5D_FILL_TIME_IFSET) < 0) {
    return kErrWrite;
  }
  H5Dataset dataset(H5Dcreate2(file, name.c_str(), fileType, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT));
  if (!dataset) return kErrDatasetCreate;
  int rc = setScaleFactor(dataset.get(), scale);
  if (rc < 0) return rc;
  rc = setUnit(dataset.get(), unit.c_str());
  if (rc < 0) return rc;
  return dataset.close() ? 0 : kErrDatasetCreate;
}

// --- string attributes -----------------------------------------------------------------------

// Result of overwriteString when a fixed-length attribute cannot hold the text.
constexpr int kTooShort = 1;

// Writes `text` into an existing string attribute, keeping its type: 0, kTooShort, or
// -521 (type unreadable), -526 (not a string), -527/-528 (string type), -525 (write).
int overwriteString(hid_t attr, const char* text) {
  // A variable-length attribute gets `text` as its first element and empty strings in any others.
  // A fixed-length one keeps its size and padding: text longer than the size, or exactly the size
  // under null termination (8 characters in 8 bytes), gives kTooShort, while 8 characters fit 8
  // bytes under null or space padding. Every element is filled with the padding and the text is
  // copied into the first. Attributes with no elements or more than kMaxAttributeElements are
  // refused.
  H5Type fileType(H5Aget_type(attr));
  if (!fileType) return kErrAttrType;
  if (H5Tget_class(fileType.get()) != H5T_STRING) return kErrAttrNotString;
  const htri_t variable = H5Tis_variable_str(fileType.get());
  if (variable < 0) return kErrAttrType;
  H5Space space(H5Aget_space(attr));
  if (!space) return kErrAttrWrite;
  const hssize_t points = H5Sget_simple_extent_npoints(space.get());
  if (points <= 0 || points > kMaxAttributeElements) return kErrAttrWrite;
  const auto count = static_cast<std::size_t>(points);
  H5Type memType(H5Tcopy(H5T_C_S1));
  if (!memType) return kErrStringCopy;
  // The memory type carries the file type's character set: HDF5 does not convert between them.
  H5Tset_cset(memType.get(), H5Tget_cset(fileType.get()));
  if (variable > 0) {
    if (H5Tset_size(memType.get(), H5T_VARIABLE) < 0) return kErrStringType;
    std::vector<const char*> pointers(count, "");
    pointers[0] = text;
    return H5Awrite(attr, memType.get(), pointers.data()) < 0 ? kErrAttrWrite : 0;
  }
  const std::size_t size = H5Tget_size(fileType.get());
  const H5T_str_t pad = H5Tget_strpad(fileType.get());
  const std::size_t length = std::strlen(text);
  if (size == 0 || length > size || (length == size && pad == H5T_STR_NULLTERM)) return kTooShort;
  if (H5Tset_size(memType.get(), size) < 0 || H5Tset_strpad(memType.get(), pad) < 0) return kErrStringType;
  std::string buffer(size * count, pad == H5T_STR_SPACEPAD ? ' ' : '\0');
  std::memcpy(buffer.data(), text, length);
  return H5Awrite(attr, memType.get(), buffer.data()) < 0 ? kErrAttrWrite : 0;
}

// Creates a root attribute as a one-element array of variable-length strings holding `text`.
int createRootString(hid_t file, const char* name, const char* text) {
  // H5Awrite takes the address of the pointer, because each variable-length string element is a
  // char pointer. The explicit close makes a failed close count as a write error.
  H5Type type(H5Tcopy(H5T_C_S1));
  if (!type) {
    trace("setMetaDataName ERROR - 1\n");
    return kErrStringCopy;
  }
  if (H5Tset_size(type.get(), H5T_VARIABLE) < 0) {
    trace("setMetaDataName ERROR - 2\n");
    return kErrStringType;
  }
  H5Tset_cset(type.get(), charsetOf(text));
  const hsize_t one = 1;
  H5Space space(H5Screate_simple(1, &one, nullptr));
  if (!space) return kErrMemSpace;
  H5Attr attr(H5Acreate2(file, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT));
  if (!attr) {
    trace("setMetaDataName ERROR - 3\n");
    return kErrAttrCreate;
  }
  if (H5Awrite(attr.get(), type.get(), &text) < 0 || !attr.close()) {
    trace("setMetaDataName ERROR - 6\n");
    return kErrAttrWrite;
  }
  return 0;
}

// index0 counts from zero. The creation-order index exists only where order was tracked, as
// createProduct sets up for new files; otherwise the name index is used, so the same index can
// name a different attribute in a file opened for update.
hid_t openRootAttributeByIndex(hid_t file, hsize_t index0) {
  hid_t attr = H5Aopen_by_idx(file, ".", H5_INDEX_CRT_ORDER, H5_ITER_INC, index0, H5P_DEFAULT, H5P_DEFAULT);
  if (attr < 0) attr = H5Aopen_by_idx(file, ".", H5_INDEX_NAME, H5_ITER_INC, index0, H5P_DEFAULT, H5P_DEFAULT);
  return attr;
}

// --- typed writes ----------------------------------------------------------------------------

template <typename I>
int writeLayers(ProductHandle handle, const std::vector<I>& buffer, int begin, int end, AccessLabel label,
                const LayerInfo& layer) {
  // Accepts only int32 and float input; the rest give kErrOutputType. As in layerRead, the dataset
  // must be rank 3, a negative layer means the first three present layers in order, and `buffer`
  // is layer-major with perLayer values per layer, any extra values being ignored. Each layer is
  // written as its own hyperslab of the selected rows, every pixel and one layer, converted to
  // int16 with the layer threshold.
  if constexpr (!std::is_same_v<I, std::int32_t> && !std::is_same_v<I, float>) {
    (void)handle; (void)buffer; (void)begin; (void)end; (void)label; (void)layer;
    return kErrOutputType;
  } else {
    const hid_t file = fileId(handle);
    const LabelDef* row = nullptr;
    std::string name;
    int rc = findLabelDef(handle, layer.allLayers, row, name);
    if (rc < 0) return rc;
    CheckedDataset ds;
    if ((rc = detail::openChecked(file, name, *row, ds)) < 0) return rc;
    if (ds.rank != 3) return kErrRank;
    const hsize_t present = std::min<hsize_t>(ds.dims[2], 3);
    std::vector<hsize_t> layers;
    if (layer.layer < 0) {
      for (hsize_t l = 0; l < present; ++l) layers.push_back(l);
    } else if (static_cast<hsize_t>(layer.layer) < present) {
      layers.push_back(static_cast<hsize_t>(layer.layer));
    }
    if (layers.empty()) return kErrEmptySelection;
    RowRange range;
    if ((rc = writeRows(file, begin, end, ds.dims[0], isLevel2GeophysicalLabel(label), range)) < 0) return rc;
    const hsize_t perLayer = range.count * ds.dims[1];
    if (perLayer == 0) return kErrEmptySelection;
    if (buffer.size() < perLayer * layers.size()) return kErrBadDims;
    double scale = 1.0;
    if ((rc = writableScale(ds.dataset.get(), scale)) < 0) return rc;
    H5Space memSpace(H5Screate_simple(1, &perLayer, nullptr));
    if (!memSpace) return kErrMemSpace;
    std::vector<std::int16_t> stored;
    if (!tryAllocate([&] { stored.resize(perLayer); })) return kErrNoMemory;
    // Each pass resets the file selection with H5S_SELECT_SET and reuses the one int16 array, so
    // the layers are written one after another.
    for (std::size_t i = 0; i < layers.size(); ++i) {
      const I* in = buffer.data() + i * perLayer;
      for (hsize_t k = 0; k < perLayer; ++k) {
        stored[k] = toStored<std::int16_t>(static_cast<double>(in[k]), scale, true);
      }
      const hsize_t start[3] = {range.first, 0, layers[i]};
      const hsize_t count[3] = {range.count, ds.dims[1], 1};
      if (H5Sselect_hyperslab(ds.space.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) < 0) {
        return kErrScanSelection;
      }
      if (H5Dwrite(ds.dataset.get(), H5T_NATIVE_SHORT, memSpace.get(), ds.space.get(), H5P_DEFAULT,
                   stored.data()) < 0) {
        return kErrWrite;
      }
    }
    return ds.dataset.close() ? 0 : kErrWrite;
  }
}

template <typename I>
int writeLabel(ProductHandle handle, const std::vector<I>& buffer, int begin, int end, AccessLabel label) {
  // Composite and geolocation labels are refused here; stored positions are written through
  // setLatLon. Layered labels go to writeLayers after the output type check.
  int rc = detail::checkReadArguments(handle, begin, end, label);
  if (rc < 0) return rc;
  if (buffer.empty()) return kErrNullRecords;
  if (isComposite(label) || isGeolocationLabel(label)) return kErrDerivedLabel;
  const LabelDef* row = nullptr;
  std::string name;
  if ((rc = findLabelDef(handle, label, row, name)) < 0) return rc;
  if (!permitted(*row, outputTypeOf<I>())) return kErrOutputType;
  LayerInfo layer{};
  if (layerInfo(label, layer)) return writeLayers(handle, buffer, begin, end, label, layer);

  const hid_t file = fileId(handle);
  CheckedDataset ds;
  if ((rc = detail::openChecked(file, name, *row, ds)) < 0) return rc;
  // Scans lie on axis 1 of rank-3 datasets and on axis 0 otherwise, as in the reads; this write
  // always applies the row overlap.
  const int axis = ds.rank == 3 ? 1 : 0;
  RowRange range;
  if ((rc = writeRows(file, begin, end, ds.dims[axis], true, range)) < 0) return rc;
  hsize_t start[3] = {0, 0, 0};
  hsize_t count[3] = {ds.dims[0], ds.dims[1], ds.dims[2]};
  start[axis] = range.first;
  count[axis] = range.count;
  hsize_t elements = 1;
  for (int i = 0; i < ds.rank; ++i) elements *= count[i];
  if (elements == 0) return kErrEmptySelection;
  // Here the element count, not its byte size, is held to kMaxRequestBytes.
  if (elements > detail::kMaxRequestBytes) return kErrNoMemory;

  Native native{};
  if ((rc = classify(ds.dataset.get(), native)) < 0) return rc;
  // Bit expansion needs int32 input, a bit-expanded label and integer storage. For int16 storage
  // and 10 scans of 243 pixels, 2430 elements need 38880 entries; a longer buffer is accepted and
  // its tail ignored.
  const bool bitExpand = std::is_same_v<I, std::int32_t> && isBitExpandedLabel(label) && bitsOf(native) > 0;
  const hsize_t needed = elements * (bitExpand ? static_cast<hsize_t>(bitsOf(native)) : 1);
  if (buffer.size() < needed) return kErrBadDims;
  double scale = 1.0;
  if ((rc = writableScale(ds.dataset.get(), scale)) < 0) return rc;
  // The selection is set on ds.space before dispatchWrite uses it as the file space, and the
  // memory space takes the selection's shape.
  if (H5Sselect_hyperslab(ds.space.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) < 0) return kErrScanSelection;
  H5Space memSpace(H5Screate_simple(ds.rank, count, nullptr));
  if (!memSpace) return kErrMemSpace;
  rc = dispatchWrite(native, ds.dataset.get(), memSpace.get(), ds.space.get(), buffer.data(),
                     static_cast<std::size_t>(elements), scale, false, bitExpand);
  if (rc < 0) return rc;
  return ds.dataset.close() ? 0 : kErrWrite;
}

// --- files -----------------------------------------------------------------------------------

// Writes the whole file image to `path` (which exists): true when every byte reached the disk.
bool writeImage(const std::string& path, const std::vector<unsigned char>& image) {
  // Opens without O_CREAT, so the path must already exist, as createProduct ensures. Partial
  // writes continue where they stopped, EINTR retries, and a write of 0 bytes ends the loop as a
  // failure. fsync runs only once every byte is written, and the close result counts too. An empty
  // image only truncates the file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < image.size()) {
    const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace

// Turns off HDF5's automatic error printing for the default stack. The access list asks for a
// strong close and the core driver growing by kImageIncrement with no backing store, so nothing
// reaches the disk until closeOutput. In create mode the path is created or emptied on disk before
// H5Fcreate. In update mode the file must be readable and writable, and H5Fopen loads it into
// memory. Returns the file id as the handle, or kErrBadMode or kErrOpen.
ProductHandle createProduct(const char* path, int mode) {
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  refreshTraceSwitch();
  if (mode != kOutputCreate && mode != kOutputUpdate) return kErrBadMode;
  if (!libraryRecentEnough() || path == nullptr || *path == '\0') return kErrOpen;
  // Closing the file closes whatever is still open in it, so that a close really ends it. The
  // product is built in memory (HDF5's core driver, which writes nothing back itself) and
  // written to its file by closeOutput: a write that fails inside the library's own close (a
  // full disk) would leave it a half-closed file on which it crashes when the program ends.
  H5Plist fapl(H5Pcreate(H5P_FILE_ACCESS));
  if (!fapl || H5Pset_fclose_degree(fapl.get(), H5F_CLOSE_STRONG) < 0 ||
      H5Pset_fapl_core(fapl.get(), kImageIncrement, 0) < 0) {
    return kErrOpen;
  }
  hid_t file = -1;
  if (mode == kOutputCreate) {
    // The file is made (or emptied) now, so that a path that cannot be written is refused here.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::close(fd) != 0) {
      trace("File open error@H5Fcreate\n");
      return kErrOpen;
    }
    // Root attributes keep the order in which they are written, as the readers index them.
    H5Plist fcpl(H5Pcreate(H5P_FILE_CREATE));
    if (!fcpl || H5Pset_attr_creation_order(fcpl.get(), H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED) < 0) {
      return kErrOpen;
    }
    file = H5Fcreate(path, H5F_ACC_TRUNC, fcpl.get(), fapl.get());
  } else if (::access(path, R_OK | W_OK) == 0) {
    file = H5Fopen(path, H5F_ACC_RDWR, fapl.get());
  }
  if (file < 0) {
    trace("File open error@H5Fcreate\n");
    return kErrOpen;
  }
  return file;
}

// Handles at or below zero are refused. The path comes from the file itself: the first H5Fget_name
// call gives its length, and the buffer holds one extra byte for the terminator, which is cut off
// afterwards. The close is attempted even when an earlier step failed. The image is written only
// if the name, flush, image copy and close all succeeded; otherwise the result is kErrClose, and
// the disk file is touched only by writeImage.
int closeOutput(ProductHandle handle) {
  if (handle <= 0) return kErrClose;
  const hid_t file = fileId(handle);
  std::string path;
  const ssize_t nameLength = H5Fget_name(file, nullptr, 0);
  bool ok = nameLength > 0 && tryAllocate([&] { path.resize(static_cast<std::size_t>(nameLength) + 1); }) &&
            H5Fget_name(file, path.data(), path.size()) == nameLength;
  path.resize(nameLength > 0 ? static_cast<std::size_t>(nameLength) : 0);
  ok = ok && H5Fflush(file, H5F_SCOPE_LOCAL) >= 0;
  std::vector<unsigned char> image;
  const ssize_t size = ok ? H5Fget_file_image(file, nullptr, 0) : -1;
  ok = size > 0 && tryAllocate([&] { image.resize(static_cast<std::size_t>(size)); }) &&
       H5Fget_file_image(file, image.data(), image.size()) == size;
  // In memory the close itself cannot fail on the disk; the file is written afterwards.
  const bool closed = H5Fclose(file) >= 0;
  return ok && closed && writeImage(path, image) ? 0 : kErrClose;
}

// --- datasets --------------------------------------------------------------------------------

int setDimSize(ProductHandle handle, AccessLabel label, const DimSize& in) {
  // Rank comes from the pattern of zero extents: {2000, 243, 0} gives 2, while {2000, 0, 5} or any
  // negative extent gives kErrBadDims. Geolocation labels with derived positions, composite labels
  // and single-layer labels are refused, so layered datasets are created only through their
  // all-layers label.
  if (handle == 0) return kErrNullHandle;
  const std::int32_t* d = in.dims;
  int rank = 0;
  if (d[0] > 0 && d[1] == 0 && d[2] == 0) rank = 1;
  else if (d[0] > 0 && d[1] > 0 && d[2] == 0) rank = 2;
  else if (d[0] > 0 && d[1] > 0 && d[2] > 0) rank = 3;
  else return kErrBadDims;

  const GeolocationRule* geo = geolocationRule(label);
  if (geo != nullptr && geo->source != PositionSource::Stored) return kErrDerivedLabel;
  LayerInfo layer{};
  if (isComposite(label) || (layerInfo(label, layer) && layer.layer >= 0)) return kErrDerivedLabel;

  const LabelDef* row = nullptr;
  std::string name;
  int rc = findLabelDef(handle, label, row, name);
  if (rc < 0) return rc;
  if (rank != row->rank) return kErrBadDims;
  // Extents the readers would refuse are refused here already.
  const std::int32_t nominal[3] = {row->dim0, row->dim1, row->dim2};
  hsize_t dims[3] = {0, 0, 0};
  for (int i = 0; i < rank; ++i) {
    dims[i] = static_cast<hsize_t>(d[i]);
    // Each extent may reach kExtentFactor times its nominal size, with a nominal of 0 or less
    // counting as 1; a nominal of 243 allows up to 972.
    if (dims[i] > static_cast<hsize_t>(nominal[i] > 0 ? nominal[i] : 1) * detail::kExtentFactor) return kErrBadDims;
  }

  float scale = row->scaleFactor;
  std::string unit = row->unit != nullptr ? row->unit : "";
  // The quantity is read from the root attribute "GeophysicalName", so that attribute must be
  // written before this call for the mapping to apply. A factor that becomes zero as float32, such
  // as 1e-50, is not used.
  if (isGeophysicalLabel(label)) {
    // The quantity's own factor and unit; a quantity the mapping file does not list, or
    // lists with a factor that is no finite non-zero float32, keeps the label's.
    std::string quantity;
    GeophysicalMapping mapping;
    if (detail::readRootAttribute(fileId(handle), "GeophysicalName", quantity, kErrGeophysicalName) >= 0 &&
        findGeophysicalMapping(quantity, mapping) >= 0 && std::isfinite(mapping.scale) &&
        std::fabs(mapping.scale) <= std::numeric_limits<float>::max() && static_cast<float>(mapping.scale) != 0.0f) {
      scale = static_cast<float>(mapping.scale);
      unit = mapping.unit;
    }
  }
  const hid_t file = fileId(handle);
  // A stored geolocation label creates latitude and longitude datasets with the same extents,
  // factor and unit. If the first fails, the second is not attempted.
  if (geo != nullptr) {
    rc = createDataset(file, geo->latitudeDataset, *row, label, rank, dims, scale, unit);
    if (rc < 0) return rc;
    return createDataset(file, geo->longitudeDataset, *row, label, rank, dims, scale, unit);
  }
  return createDataset(file, name, *row, label, rank, dims, scale, unit);
}

// --- attributes ------------------------------------------------------------------------------

int setMetaDataName(ProductHandle handle, const char* name, const char* text) {
  // An existing attribute is overwritten in place when it can hold the text. A fixed-length one
  // that is too short is deleted and recreated as variable-length, which puts it last in creation
  // order and so changes the index setMetaData finds it by. The attribute is closed by leaving its
  // scope before the delete. A missing attribute is created at the end of the order.
  if (handle == 0) return kErrNullHandle;
  if (name == nullptr || text == nullptr) return kErrNullArgument;
  const hid_t file = fileId(handle);
  if (H5Aexists(file, name) > 0) {
    int rc = kErrAttrWrite;
    {
      H5Attr attr(H5Aopen(file, name, H5P_DEFAULT));
      if (attr) rc = overwriteString(attr.get(), text);
    }
    if (rc == 0) return 0;
    if (rc != kTooShort) {
      if (rc == kErrAttrWrite) trace("setMetaDataName ERROR - 6\n");
      return rc;
    }
    // A fixed-length text too short for the new one is replaced by a variable-length text.
    if (H5Adelete(file, name) < 0) return kErrAttrWrite;
  }
  return createRootString(file, name, text);
}

// `index` counts from 1 and reaches openRootAttributeByIndex as index - 1. Unlike in
// setMetaDataName, a fixed-length attribute too short for the text is not replaced but refused
// with kErrAttrWrite.
int setMetaData(ProductHandle handle, int index, const char* text) {
  if (handle == 0) return kErrNullHandle;
  if (index <= 0) return kErrBadIndex;
  if (text == nullptr) return kErrNullArgument;
  H5Attr attr(openRootAttributeByIndex(fileId(handle), static_cast<hsize_t>(index - 1)));
  if (!attr) {
    trace("setMetaData Open ERROR \n");
    return kErrAttrIndex;
  }
  int rc = overwriteString(attr.get(), text);
  if (rc == kTooShort) rc = kErrAttrWrite;
  if (rc == kErrAttrType) trace("setMetaData ERROR - 1\n");
  if (rc == kErrAttrNotString) trace("setMetaData ERROR - 4\n");
  if (rc == kErrAttrWrite) trace("setMetaData ERROR - 3\n");
  if (rc < 0) return rc;
  return attr.close() ? 0 : kErrAttrWrite;
}

// Any existing UNIT is deleted and recreated as a scalar null-terminated string exactly one byte
// longer than the text, e.g. 2 bytes for "K", with its charset chosen by charsetOf.
int setUnit(std::int64_t dataset, const char* text) {
  if (text == nullptr) return kErrNullArgument;
  const hid_t ds = static_cast<hid_t>(dataset);
  const htri_t exists = H5Aexists(ds, "UNIT");
  if (exists < 0) return kErrAttrType;
  if (exists > 0 && H5Adelete(ds, "UNIT") < 0) return kErrAttrWrite;
  H5Type type(H5Tcopy(H5T_C_S1));
  if (!type) {
    trace("setUnit ERROR - 1\n");
    return kErrStringCopy;
  }
  if (H5Tset_size(type.get(), std::strlen(text) + 1) < 0 || H5Tset_strpad(type.get(), H5T_STR_NULLTERM) < 0) {
    trace("setUnit ERROR - 2\n");
    return kErrStringType;
  }
  H5Tset_cset(type.get(), charsetOf(text));
  H5Space space(H5Screate(H5S_SCALAR));
  if (!space) return kErrMemSpace;
  H5Attr attr(H5Acreate2(ds, "UNIT", type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT));
  if (!attr) return kErrAttrCreate;
  if (H5Awrite(attr.get(), type.get(), text) < 0 || !attr.close()) return kErrAttrWrite;
  return 0;
}

// Replaces any existing factor with a scalar little-endian float32. Any value is stored, zero
// included; the writes later refuse a zero or non-finite factor in writableScale.
int setScaleFactor(std::int64_t dataset, float value) {
  const hid_t ds = static_cast<hid_t>(dataset);
  const htri_t exists = H5Aexists(ds, "SCALE FACTOR");
  if (exists < 0) return kErrAttrType;
  if (exists > 0 && H5Adelete(ds, "SCALE FACTOR") < 0) return kErrAttrWrite;
  H5Space space(H5Screate(H5S_SCALAR));
  if (!space) return kErrMemSpace;
  H5Attr attr(H5Acreate2(ds, "SCALE FACTOR", H5T_IEEE_F32LE, space.get(), H5P_DEFAULT, H5P_DEFAULT));
  if (!attr) return kErrAttrCreate;
  if (H5Awrite(attr.get(), H5T_NATIVE_FLOAT, &value) < 0 || !attr.close()) return kErrAttrWrite;
  return 0;
}

// --- values ----------------------------------------------------------------------------------

int setData(ProductHandle handle, const std::vector<std::int32_t>& buffer, int begin, int end, AccessLabel label) {
  // The four overloads differ only in input type; which types are permitted comes from the label's
  // definition row.
  return writeLabel(handle, buffer, begin, end, label);
}
int setData(ProductHandle handle, const std::vector<std::uint8_t>& buffer, int begin, int end, AccessLabel label) {
  return writeLabel(handle, buffer, begin, end, label);
}
int setData(ProductHandle handle, const std::vector<float>& buffer, int begin, int end, AccessLabel label) {
  return writeLabel(handle, buffer, begin, end, label);
}
int setData(ProductHandle handle, const std::vector<double>& buffer, int begin, int end, AccessLabel label) {
  return writeLabel(handle, buffer, begin, end, label);
}

// Only geolocation labels whose positions are stored can be written, and their definition row
// comes from the geolocation table. Latitudes and longitudes go to separate datasets, each with
// its own scale factor and row check. Both take positions from the start of the vector: rows times
// the second extent in a rank-2 dataset, else one per scan. Values are divided by the factor
// without rounding and passed to HDF5 as float. Latitude is written and closed before longitude is
// opened, so a longitude failure leaves the latitudes written.
int setLatLon(ProductHandle handle, const std::vector<LatLon>& positions, int begin, int end, AccessLabel label) {
  int rc = detail::checkReadArguments(handle, begin, end, label);
  if (rc < 0) return rc;
  if (positions.empty()) return kErrNullRecords;
  const GeolocationRule* rule = geolocationRule(label);
  if (rule == nullptr || rule->source != PositionSource::Stored) return kErrDerivedLabel;
  const LabelDef* row = findInTable(labelTable(TableId::Geolocation), label);
  if (row == nullptr) return kErrUndefinedLabel;
  const hid_t file = fileId(handle);
  const char* names[2] = {rule->latitudeDataset, rule->longitudeDataset};
  std::vector<float> values;
  for (int which = 0; which < 2; ++which) {
    CheckedDataset ds;
    if ((rc = detail::openChecked(file, names[which], *row, ds)) < 0) return rc;
    double scale = 1.0;
    if ((rc = writableScale(ds.dataset.get(), scale)) < 0) return rc;
    RowRange rows;
    if ((rc = writeRows(file, begin, end, ds.dims[0], true, rows)) < 0) return rc;
    const hsize_t start[2] = {rows.first, 0};
    const hsize_t extent[2] = {rows.count, ds.rank == 2 ? ds.dims[1] : 1};
    const hsize_t n = extent[0] * extent[1];
    if (n * sizeof(float) > detail::kMaxRequestBytes) return kErrNoMemory;
    if (positions.size() < n) return kErrBadDims;
    if (!tryAllocate([&] { values.resize(static_cast<std::size_t>(n)); })) return kErrNoMemory;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const float v = which == 0 ? positions[i].lat : positions[i].lon;
      values[i] = static_cast<float>(v / scale);
    }
    if (H5Sselect_hyperslab(ds.space.get(), H5S_SELECT_SET, start, nullptr, extent, nullptr) < 0) {
      return kErrScanSelection;
    }
    H5Space mem(H5Screate_simple(ds.rank, extent, nullptr));
    if (!mem) return kErrMemSpace;
    if (H5Dwrite(ds.dataset.get(), H5T_NATIVE_FLOAT, mem.get(), ds.space.get(), H5P_DEFAULT, values.data()) < 0 ||
        !ds.dataset.close()) {
      return kErrWrite;
    }
  }
  return 0;
}

// Copies raw bytes with no scale factor. The dataset must be rank 2 with 512 bytes per scan, and
// `bytes` must hold 512 per selected scan, e.g. 2048 for four scans; a longer vector's tail is
// ignored.
int setScanQuality(ProductHandle handle, const std::vector<std::uint8_t>& bytes, int begin, int end,
                   AccessLabel label) {
  int rc = detail::checkReadArguments(handle, begin, end, label);
  if (rc < 0) return rc;
  if (bytes.empty()) return kErrNullRecords;
  const LabelDef* row = nullptr;
  std::string name;
  if ((rc = findLabelDef(handle, label, row, name)) < 0) return rc;
  const hid_t file = fileId(handle);
  CheckedDataset ds;
  if ((rc = detail::openChecked(file, name, *row, ds)) < 0) return rc;
  if (ds.rank != 2 || ds.dims[1] != kScanQualityBytes) return kErrExtents;
  RowRange range;
  if ((rc = writeRows(file, begin, end, ds.dims[0], true, range)) < 0) return rc;
  const hsize_t start[2] = {range.first, 0};
  const hsize_t count[2] = {range.count, kScanQualityBytes};
  if (bytes.size() < range.count * kScanQualityBytes) return kErrBadDims;
  if (H5Sselect_hyperslab(ds.space.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) < 0) return kErrScanSelection;
  H5Space mem(H5Screate_simple(2, count, nullptr));
  if (!mem) return kErrMemSpace;
  if (H5Dwrite(ds.dataset.get(), H5T_NATIVE_UCHAR, mem.get(), ds.space.get(), H5P_DEFAULT, bytes.data()) < 0 ||
      !ds.dataset.close()) {
    return kErrWrite;
  }
  return 0;
}

}  // namespace kivo::io
