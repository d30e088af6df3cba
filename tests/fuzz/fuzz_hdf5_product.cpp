// AMSR2 products that are valid HDF5 with hostile content. The input does not hold the file:
// it describes a product (its level and variant, its size, which phases run, then a list of
// edits to the product's usual layout), and the target builds that product as an HDF5 file in
// memory, then runs over it what the program does with a product: registration, channel
// loading, the labelled reads of the product I/O library, geolocation, scan times and the
// writer's copy of an area. The HDF5 library's own file parser is left alone: every file built
// here is well-formed HDF5.
//
// Decisions are taken from the end of the input and every one of them reads 0 when the input
// is used up, which always means "as the product generator makes it". A seed is therefore the
// handful of bytes that choose a product type (written in reverse order): the first decision
// is the level, then the level's variant; everything after them is left to the fuzzer. Byte
// payloads (hostile values and texts) come from the front of the input.

#include <fuzzer/FuzzedDataProvider.h>
#include <hdf5.h>
#include <zlib.h>

#include <time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "product_io/amsr2_io.h"
#include "product_io/geolocation.h"
#include "product_io/h5_handle.h"
#include "product_io/label_tables.h"
#include "product_io/product_time.h"
#include "product_model/catalogue.h"
#include "product_model/product_object.h"
#include "product_model/product_output.h"

namespace {

namespace fs = std::filesystem;
using kivo::io::H5Attr;
using kivo::io::H5Dataset;
using kivo::io::H5File;
using kivo::io::H5Plist;
using kivo::io::H5Space;
using kivo::io::H5Type;

// A broken expectation of our own code: reported as a crash so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                           \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (false)

// Sizes the builder keeps to, so a run stays fast: datasets with more elements than this are
// declared without data.
constexpr hsize_t kMaxWrittenElements = hsize_t{1} << 17;
// Caps the edits `describe` applies after the usual layout. The loop also stops as soon as the
// input is used up, so a short seed gets no edits at all.
constexpr int kMaxEdits = 48;
// Upper bound on the element count of an array attribute. `writeAttribute` takes the smaller of
// this and the number of copies of the text that fit in `kMaxAttributeBytes`.
constexpr int kMaxAttributeElements = 5000;
// Byte budget for all copies of one text in an array attribute. Example: a 1 MiB text fits 4 MiB /
// (1 MiB + 1) = 3 times, so a requested count of 4097 becomes 3.
constexpr std::size_t kMaxAttributeBytes = std::size_t{4} << 20;

// --- the private folders of this process ------------------------------------------------------

struct Folders {
  // The folder made by `mkdtemp` in `LLVMFuzzerInitialize`. It holds product.h5 and the two
  // subfolders, and `removeFolders` deletes it at exit.
  std::string root;
  // Ends in '/', so paths are built as `g_folders.data + name` with no separator. This is where
  // the grid position files, the leap-second table and the mapping file live.
  std::string data;  // the installation's support files, with '/' at the end
  // Has no trailing '/'. `runModel` appends "/cut.h5" and expects the folder to be empty again
  // after every run.
  std::string out;   // the writer's output folder
};
// Set once by `LLVMFuzzerInitialize` and only read afterwards, by every run of the target.
Folders g_folders;

// Registered with `atexit`. Errors are kept in `ec` and ignored, and an empty root, where
// initialisation never got that far, deletes nothing.
void removeFolders() {
  std::error_code ec;
  if (!g_folders.root.empty()) fs::remove_all(g_folders.root, ec);
}

// Deletes the folder's entries but keeps the folder itself, so the later `fs::is_empty` check
// finds an existing, empty folder. If the folder cannot be opened, the iterator yields nothing.
void emptyFolder(const std::string& folder) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) fs::remove_all(e.path(), ec);
}

// --- the description --------------------------------------------------------------------------

// Level 1B first: an input that is used up describes a Level 1B product.
enum class ProductLevel { L1B, L1A, L1R, L2, L3 };

// Representations of an attribute value; the first is how the generator writes root
// attributes.
enum class Repr {
  // The representation every field of `AttrValue` starts from. With the rest of the input used up,
  // `chooseValue` yields exactly this.
  VarArray1,      // one-element array of variable-length strings
  VarScalar,      // scalar variable-length string
  FixedScalar,    // scalar fixed-length string, null-terminated
  FixedNullPad,   // fixed-length, null-padded, no terminator
  FixedSpacePad,  // fixed-length, space-padded
  FixedArray,     // array of fixed-length strings
  VarArray,       // array of variable-length strings
  Utf8Var,        // variable-length string flagged UTF-8 (bytes as they come)
  NullSpace,      // variable-length string type with a null dataspace
  EmptyArray,     // variable-length strings, zero elements
  Int32,
  Int64Array,
  Float32,
  Float64,
  Float32Array,
  UInt8,
  Compound,
  Enum,
  Opaque,
  VlenInt,
  // Sentinel, never written. `chooseValue` draws from 0 to Count - 1, and `writeAttribute` returns
  // false for it.
  Count
};

// One attribute value. `text` feeds the string representations, `number` the numeric ones, and
// `count` the array ones; `writeAttribute` clamps `count`.
struct AttrValue {
  // Defaults match the root attributes `rootAttributes` writes: a one-element array of one
  // variable-length string.
  Repr repr = Repr::VarArray1;
  std::string text;
  double number = 0.0;
  // Requested element count for the array representations. `writeAttribute` clamps it to 0..fit,
  // and most array cases then raise 0 to 1.
  int count = 1;
};

// A named root attribute. Its position in `Product::attributes` is the order of writing, which
// matters when creation order is tracked.
struct AttrSpec {
  std::string name;
  AttrValue value;
};

// How the usual values of a dataset are made.
enum class Fill { Zero, ScanTime, Orbit, Lat, Lon, Tb, Count, Geo, Percent, Small };

// Element types a dataset can be given instead of its own.
enum class TypeChoice {
  // Copies `DatasetSpec::ownType`, the predefined file type given by the layout functions.
  Own,
  I8, U8, I16, U16, I32, U32, I64, U64, F32, F64,
  I16BE, U16BE, F32BE, F64BE,
  FixedString, VarString, Compound, Enum, ArrayU16, Bitfield, Opaque, LongDouble, VlenShort,
  // Sentinel. `DsType` draws from 0 to Count - 1, and `makeType` returns -1 for it.
  Count
};

// Storage of a dataset. The generator deflates every dataset; here only the positions and the
// geophysical values are by default, which keeps building a product quick.
enum class Layout { Usual, Chunked, Deflate, Contiguous, ShuffleDeflate, Compact, Fletcher, ChunkOfOne, ChunkBeyond,
                    // `NoPartialFilter` leaves edge chunks unfiltered. `ChunkOfOne` and
                    // `ChunkBeyond` change the chunk shape, and `EarlyAlloc` allocates every chunk
                    // when the dataset is made. `Contiguous` and `Compact` are the two that make a
                    // dataset unchunked.
                    NoPartialFilter, Nbit, ScaleOffset, EarlyAlloc, Count };

// What stands under a dataset's name.
enum class Link { Dataset, Group, Dangling, HardAlias, External, Count };

// Values other than the usual ones.
enum class Values { Usual, Raw, NaN, PlusInf, MinusInf, Huge, Tiny, InvalidCodes, PositionsOff, PositionsEdge,
                    // Each value other than `Usual` and `Raw` is produced per element by
                    // `patternValue`. `Raw` takes the dataset's `raw` bytes instead.
                    Denormal, Alternating, Count };

// A chunk written as stored bytes, bypassing the filters.
struct RawChunk {
  bool last = false;              // the dataset's last chunk, else its first
  std::uint32_t filterMask = 0;   // bit 0 set: stored without deflate
  bool deflate = true;            // the payload deflated, else stored as it is
  // The six sizes apply only to datasets that `readByChunkReaderOnly` accepts. Every other dataset
  // gets a payload that inflates to exactly one chunk, whatever this field says.
  int plainSize = 0;              // what the deflated payload inflates to: 0 a whole chunk, 1 the payload's size,
                                  // 2 one byte, 3 a byte short of a chunk, 4 a byte more, 5 two chunks
  std::vector<unsigned char> payload;
};

// One dataset as `buildDataset` will create it. The layout functions fill in the usual fields and
// `applyEdit` changes them.
struct DatasetSpec {
  std::string name;
  // A predefined HDF5 type, copied by `makeType` when `type` is `Own`. It is shared, not owned by
  // the spec, so copying a spec in `DsForeign` is harmless.
  hid_t ownType = -1;  // a predefined file type
  // The size of this vector is the rank. It is emptied for scalar and null dataspaces, and DsShape
  // may set any axis to 0 or to more than 2^32.
  std::vector<hsize_t> dims;
  // Set by DsShape for rank 0; `buildDataset` then stores one element.
  bool scalarSpace = false;
  // Set by DsShape for its rank value 5; `buildDataset` then makes an H5S_NULL space and writes
  // nothing.
  bool nullSpace = false;
  Fill fill = Fill::Zero;
  // Adds 0.01 to latitudes and 0.005 to longitudes in `usualValue`, so the 89B positions differ
  // from the 89A ones.
  bool hornB = false;
  // Example: Level 2 low-resolution positions use stride 2, so column 5 of 243 gets the values of
  // 89 GHz pixel 10.
  int stride = 1;  // positions of every stride-th 89 GHz pixel
  TypeChoice type = TypeChoice::Own;
  Layout layout = Layout::Usual;
  // Used only for chunked layouts. DsLayout picks from {0, 1, 2, 3, 7, 1000}, so chunks can also
  // span far more rows than the dataset has.
  hsize_t chunkRows = 0;  // 0: the generator's choice
  Link link = Link::Dataset;
  // Index into `Product::datasets`. It is set for every link kind by DsLink but read only for
  // `HardAlias`, and then only when it names a plain dataset other than this one.
  std::size_t aliasOf = 0;
  // DsLarge clears this, so that a dataset declared with huge extents gets no data written.
  bool writeData = true;
  // `Usual` takes `usualValue`. `Raw` and any non-numeric type write the `raw` bytes; the other
  // values come from `patternValue`.
  Values values = Values::Usual;
  // Repeated cyclically over the element bytes. When empty, the bytes stay zero.
  std::vector<unsigned char> raw;
  // Written as the dataset's "SCALE FACTOR" attribute. When reset, the attribute is absent.
  std::optional<AttrValue> scale;
  // Written as "UNIT". When reset, the attribute is absent.
  std::optional<AttrValue> unit;
  // Written after the values, so each one replaces the stored bytes of the first or last chunk.
  std::vector<RawChunk> chunks;
};

// The whole description. `layout` fills `attributes` and `datasets` from the level fields,
// `applyEdit` alters them, and then `buildImage` and `writeGridFile` read it.
struct Product {
  // `ConsumeIntegralInRange` gives its minimum on used-up input, hence Level 1B is the product of
  // an empty input.
  ProductLevel level = ProductLevel::L1B;
  // 'H' gives the Level 2 layout with 89A and 89B datasets. The mark also appears in the Level 2
  // granule ID.
  char mark = 'L';
  // A code looked up by `quantityOf`. It decides the geophysical name, the unit and part of the
  // granule ID.
  std::string quantity = "SST";
  // The last extent of the geophysical datasets of Levels 2 and 3.
  int layers = 3;
  // Level 3 only. Adds the standard deviation and number datasets, drops Time Information and
  // writes "_01M_" into the granule ID.
  bool monthly = false;
  // 10 or 25. Together with `monthly`, it selects the Level 3 label table and the grid position
  // file name.
  int km = 10;
  // Index into `kProjections`. It also picks the grid code and the grid file prefix.
  int projection = 0;  // EQR, PS-N, PS-S
  // Level 3 only: brightness temperature datasets when true, else Geophysical Data of the
  // quantity.
  bool brightness = true;
  // Written as NumberOfScans except for Level 3, and used by `scanRange` as s.
  int scans = 4;
  // Rows added before and after the scans for Levels 1A, 1B and 1R only.
  int overlap = 1;
  // Grid extents of a Level 3 product, and the default cell count of its grid position file.
  int gridRows = 3;
  int gridCols = 5;
  // When true, the file records and indexes attribute creation order. The OrderUntracked edit
  // clears it.
  bool trackOrder = true;
  std::vector<AttrSpec> attributes;
  std::vector<DatasetSpec> datasets;
  // The grid position file of a Level 3 product: cells written and their values.
  long long gridCells = -1;  // -1: one per grid cell
  // How the grid position file's floats are made. It is counted per float, not per cell.
  Values gridValues = Values::Usual;
  // Bytes for a `Raw` grid file, taken 4 per float and repeated cyclically.
  std::vector<unsigned char> gridRaw;

  // Example: Level 1B with 4 scans and overlap 1 has 4 + 2 = 6 rows; Level 2 with 4 scans has 4;
  // Level 3 uses `gridRows`.
  int rows() const {
    if (level == ProductLevel::L3) return gridRows;
    return level == ProductLevel::L2 ? scans : scans + 2 * overlap;
  }
  // The OverlapScans value written. It is 0 for Levels 2 and 3, which matches `rows()` adding no
  // overlap rows for them.
  int storedOverlap() const {
    return level == ProductLevel::L1A || level == ProductLevel::L1B || level == ProductLevel::L1R ? overlap : 0;
  }
};

// What runs over the product.
struct Ops {
  int focus = 0;          // 0 everything; 1 registration and loading; 2 labelled reads; 3 positions and times; 4 the writer
  int channel = 0;        // 0 every channel the catalogue offers, else that channel + 1
  // `scanRange` maps 0 to 10 to its cases, and 11 falls to its default, {INT_MIN, 1}.
  int range = 0;          // index into the scan ranges
  // `outputArea` maps 0 to 5 to its cases, and 6 falls to its default, one meridian.
  int area = 0;           // index into the output areas
  bool everyLabel = true; // every label of the level's tables, else the chosen ones
  // The label index points into `allLabels()`, so it can name labels of other tables and the six
  // added values. The output type picks one branch of `readLabel`.
  std::vector<std::pair<int, int>> reads;  // (label index, output type 0..3)
};

// --- the usual layout of each level, after the product generator ------------------------------

const char* const kLevel1Channels[16] = {"6.9GHz,V",  "6.9GHz,H",  "7.3GHz,V",    "7.3GHz,H",    "10.7GHz,V",
                                         "10.7GHz,H", "18.7GHz,V", "18.7GHz,H",   "23.8GHz,V",   "23.8GHz,H",
                                         "36.5GHz,V", "36.5GHz,H", "89.0GHz-A,V", "89.0GHz-A,H", "89.0GHz-B,V",
                                         "89.0GHz-B,H"};
// Frequency names in ascending order. `level1RDatasets` starts each resolution at its own index
// into this list.
const char* const kFrequencies[7] = {"6.9GHz", "7.3GHz", "10.7GHz", "18.7GHz", "23.8GHz", "36.5GHz", "89.0GHz"};

// `code` is the short form used in granule IDs, `name` is written as GeophysicalName, and `unit`
// goes into the UNIT attribute of the geophysical datasets.
struct Quantity {
  const char* code;
  const char* name;
  const char* unit;
};
// The codes `describe` can choose for Level 2. The first entry is also the fallback of
// `quantityOf`.
const Quantity kQuantities[] = {
    {"SST", "Sea Surface Temperature", "degC"}, {"TPW", "Total Precipitable Water", "kg/(m^2)"},
    {"CLW", "Cloud Liquid Water", "kg/(m^2)"},  {"PRC", "Precipitation", "mm/h"},
    {"SSW", "Sea Surface Wind speed", "m/s"},   {"SIC", "Sea Ice Concentration", "%"},
    {"SND", "Snow Depth", "cm"},                {"SMC", "Soil Moisture Content", "%"},
};
// A linear search by code. An unknown code returns the first entry, so the name and unit always
// come from this table.
const Quantity& quantityOf(const std::string& code) {
  for (const Quantity& q : kQuantities) {
    if (code == q.code) return q;
  }
  return kQuantities[0];
}

// Every usual dataset gets a scalar float SCALE FACTOR and a null-terminated fixed-length UNIT.
// Type, layout and values stay at their defaults until edits change them.
void addDataset(Product& p, std::string name, hid_t type, std::vector<hsize_t> dims, float scale, const char* unit,
                Fill fill, bool hornB = false, int stride = 1) {
  DatasetSpec d;
  d.name = std::move(name);
  d.ownType = type;
  d.dims = std::move(dims);
  d.fill = fill;
  d.hornB = hornB;
  d.stride = stride;
  d.scale = AttrValue{Repr::Float32, "", scale, 1};
  d.unit = AttrValue{Repr::FixedScalar, unit, 0.0, 1};
  p.datasets.push_back(std::move(d));
}

// Four rows × 486 position datasets, A latitude and longitude first, then the B ones with `hornB`
// set.
void addGeolocation(Product& p, hsize_t rows, const std::string& a, const std::string& b) {
  addDataset(p, "Latitude of Observation Point" + a, H5T_IEEE_F32LE, {rows, 486}, 1.0f, "deg", Fill::Lat);
  addDataset(p, "Longitude of Observation Point" + a, H5T_IEEE_F32LE, {rows, 486}, 1.0f, "deg", Fill::Lon);
  addDataset(p, "Latitude of Observation Point" + b, H5T_IEEE_F32LE, {rows, 486}, 1.0f, "deg", Fill::Lat, true);
  addDataset(p, "Longitude of Observation Point" + b, H5T_IEEE_F32LE, {rows, 486}, 1.0f, "deg", Fill::Lon, true);
}

// One value per row. With the usual values, scan times start at 6.0e8 and rise by 1.5 per row.
void addScanDatasets(Product& p, hsize_t rows) {
  addDataset(p, "Scan Time", H5T_IEEE_F64LE, {rows}, 1.0f, "sec", Fill::ScanTime);
  addDataset(p, "Position in Orbit", H5T_IEEE_F64LE, {rows}, 1.0f, "", Fill::Orbit);
}

// Per-row navigation and attitude vectors of 6 and 3 floats.
void addNavigation(Product& p, hsize_t rows) {
  addDataset(p, "Navigation Data", H5T_IEEE_F32LE, {rows, 6}, 1.0f, "m,m/s", Fill::Small);
  addDataset(p, "Attitude Data", H5T_IEEE_F32LE, {rows, 3}, 1.0f, "deg", Fill::Small);
}

// Four angle datasets as int16 with scale factor 0.01, one value per low-resolution pixel (243).
void addAngles(Product& p, hsize_t rows) {
  for (const char* name : {"Sun Azimuth", "Sun Elevation", "Earth Incidence", "Earth Azimuth"}) {
    addDataset(p, name, H5T_STD_I16LE, {rows, 243}, 0.01f, "deg", Fill::Geo);
  }
}

// Scan Data Quality has 512 bytes per row, which is what `runLibrary` expects from
// `getScanQuality`: 512 bytes for each scan it counts.
void addLevel1Quality(Product& p, hsize_t rows) {
  addDataset(p, "Scan Data Quality", H5T_STD_U8LE, {rows, 512}, 1.0f, "", Fill::Zero);
  addDataset(p, "Pixel Data Quality 6 to 36", H5T_STD_U8LE, {rows, 486}, 1.0f, "", Fill::Zero);
  addDataset(p, "Pixel Data Quality 89", H5T_STD_U8LE, {rows, 486}, 1.0f, "", Fill::Zero);
}

// The 3-D datasets put the band first (12 or 4, below 16) and the rows second. `buildDataset` and
// DsLarge both take axis 1 as the scan axis for that shape.
void addEngineering(Product& p, hsize_t rows) {
  addDataset(p, "Hot Load Count 6 to 36", H5T_STD_I16LE, {12, rows, 16}, 1.0f, "Count", Fill::Count);
  addDataset(p, "Hot Load Count 89", H5T_STD_I16LE, {4, rows, 32}, 1.0f, "Count", Fill::Count);
  addDataset(p, "Cold Sky Mirror Count 6 to 36", H5T_STD_I16LE, {12, rows, 16}, 1.0f, "Count", Fill::Count);
  addDataset(p, "Cold Sky Mirror Count 89", H5T_STD_I16LE, {4, rows, 32}, 1.0f, "Count", Fill::Count);
  addDataset(p, "Rx Offset_Gain Count", H5T_STD_U16LE, {rows, 32}, 1.0f, "Count", Fill::Small);
  addDataset(p, "Observation Supplement", H5T_STD_U8LE, {rows, 54}, 1.0f, "", Fill::Small);
  addDataset(p, "SPC Temperature Count", H5T_STD_U16LE, {rows, 20}, 1.0f, "Count", Fill::Small);
  addDataset(p, "SPS Temperature Count", H5T_STD_U16LE, {rows, 32}, 1.0f, "Count", Fill::Small);
  addDataset(p, "PCD Data", H5T_STD_U8LE, {rows, 64}, 1.0f, "", Fill::Small);
  addDataset(p, "Interpolation Flag 6 to 36", H5T_STD_U8LE, {12, rows, 16}, 1.0f, "", Fill::Zero);
  addDataset(p, "Interpolation Flag 89", H5T_STD_U8LE, {4, rows, 32}, 1.0f, "", Fill::Zero);
  // The spill-over table has rows of its own, fewer here than in a real product.
  addDataset(p, "Spill Over", H5T_IEEE_F32LE, {2, 7, 243}, 1.0f, "mV", Fill::Small);
}

// `counts` selects the Level 1A layout: int16 observation counts. Otherwise it is the Level 1B
// layout: uint16 brightness temperatures with scale 0.01.
void level1Datasets(Product& p, bool counts) {
  const auto rows = static_cast<hsize_t>(p.rows());
  addScanDatasets(p, rows);
  addNavigation(p, rows);
  for (int k = 0; k < 16; ++k) {
    // Channels 12 to 15 are the 89 GHz A and B channels, sampled at 486 pixels per row; the others
    // at 243.
    const hsize_t width = k >= 12 ? 486 : 243;
    if (counts) {
      addDataset(p, std::string("Observation Count (") + kLevel1Channels[k] + ")", H5T_STD_I16LE, {rows, width}, 1.0f,
                 "Count", Fill::Count);
    } else {
      addDataset(p, std::string("Brightness Temperature (") + kLevel1Channels[k] + ")", H5T_STD_U16LE, {rows, width},
                 0.01f, "K", Fill::Tb);
    }
  }
  // Land and ocean percentages, with the band count as the first axis, as in the engineering
  // datasets.
  addDataset(p, "Land_Ocean Flag 6 to 36", H5T_STD_U8LE, {6, rows, 243}, 1.0f, "%", Fill::Percent);
  addDataset(p, "Land_Ocean Flag 89", H5T_STD_U8LE, {2, rows, 486}, 1.0f, "%", Fill::Percent);
  addEngineering(p, rows);
  addGeolocation(p, rows, " for 89A", " for 89B");
  addAngles(p, rows);
  addLevel1Quality(p, rows);
}

// Each resolution covers the frequencies from its first one up. res06 gives 7 × 2 = 14 datasets,
// res10 10, res23 8 and res36 4, so 36 in all before the originals.
void level1RDatasets(Product& p) {
  const auto rows = static_cast<hsize_t>(p.rows());
  addScanDatasets(p, rows);
  addNavigation(p, rows);
  const struct {
    const char* name;
    int first;
  } resolutions[4] = {{"res06", 0}, {"res10", 2}, {"res23", 3}, {"res36", 5}};
  for (const auto& res : resolutions) {
    for (int f = res.first; f < 7; ++f) {
      for (const char* pol : {"V", "H"}) {
        addDataset(p, std::string("Brightness Temperature (") + res.name + "," + kFrequencies[f] + "," + pol + ")",
                   H5T_STD_U16LE, {rows, 243}, 0.01f, "K", Fill::Tb);
      }
    }
  }
  // The original 89 GHz channels keep their full 486-pixel width.
  for (const char* original : {"89GHz-A,V", "89GHz-A,H", "89GHz-B,V", "89GHz-B,H"}) {
    addDataset(p, std::string("Brightness Temperature (original,") + original + ")", H5T_STD_U16LE, {rows, 486},
               0.01f, "K", Fill::Tb);
  }
  addDataset(p, "Area Mean Height", H5T_STD_I16LE, {rows, 243}, 1.0f, "m", Fill::Small);
  addDataset(p, "Land_Ocean Flag 6 to 36", H5T_STD_U8LE, {4, rows, 243}, 1.0f, "%", Fill::Percent);
  addDataset(p, "Land_Ocean Flag 89", H5T_STD_U8LE, {2, rows, 486}, 1.0f, "%", Fill::Percent);
  addGeolocation(p, rows, " for 89A", " for 89B");
  addAngles(p, rows);
  addLevel1Quality(p, rows);
}

// The 'H' variant gets 89A and 89B geophysical datasets (scale 0.1) with full geolocation. The
// other variant gets one 243-wide geophysical dataset (scale 0.01) with stride-2 positions and
// returns through the last lines.
void level2Datasets(Product& p) {
  const auto rows = static_cast<hsize_t>(p.rows());
  // The depth of the geophysical arrays, 1 to 3 as `describe` picks it.
  const auto layers = static_cast<hsize_t>(p.layers);
  const Quantity& q = quantityOf(p.quantity);
  addScanDatasets(p, rows);
  if (p.mark == 'H') {
    addDataset(p, "Geophysical Data for 89A", H5T_STD_I16LE, {rows, 486, layers}, 0.1f, q.unit, Fill::Geo);
    addDataset(p, "Pixel Data Quality for 89A", H5T_STD_U8LE, {rows, 486}, 1.0f, "", Fill::Zero);
    addDataset(p, "Geophysical Data for 89B", H5T_STD_I16LE, {rows, 486, layers}, 0.1f, q.unit, Fill::Geo);
    addDataset(p, "Pixel Data Quality for 89B", H5T_STD_U8LE, {rows, 486}, 1.0f, "", Fill::Zero);
    addGeolocation(p, rows, " for 89A", " for 89B");
    return;
  }
  addDataset(p, "Geophysical Data", H5T_STD_I16LE, {rows, 243, layers}, 0.01f, q.unit, Fill::Geo);
  addDataset(p, "Pixel Data Quality", H5T_STD_U8LE, {rows, 243}, 1.0f, "", Fill::Zero);
  addDataset(p, "Latitude of Observation Point", H5T_IEEE_F32LE, {rows, 243}, 1.0f, "deg", Fill::Lat, false, 2);
  addDataset(p, "Longitude of Observation Point", H5T_IEEE_F32LE, {rows, 243}, 1.0f, "deg", Fill::Lon, false, 2);
}

// Every Level 3 dataset is rows × columns of the grid, plus a layer axis for geophysical
// quantities.
void level3Datasets(Product& p) {
  const auto r = static_cast<hsize_t>(p.gridRows);
  const auto c = static_cast<hsize_t>(p.gridCols);
  if (p.brightness) {
    addDataset(p, "Brightness Temperature (V)", H5T_STD_U16LE, {r, c}, 0.01f, "K", Fill::Tb);
    addDataset(p, "Brightness Temperature (H)", H5T_STD_U16LE, {r, c}, 0.01f, "K", Fill::Tb);
    if (p.monthly) {
      for (const char* pol : {"(V)", "(H)"}) {
        addDataset(p, std::string("Standard Deviation ") + pol, H5T_STD_I16LE, {r, c}, 0.01f, "K", Fill::Small);
        addDataset(p, std::string("Average Number ") + pol, H5T_STD_I16LE, {r, c}, 1.0f, "", Fill::Small);
        addDataset(p, std::string("Total Number ") + pol, H5T_STD_I16LE, {r, c}, 1.0f, "", Fill::Small);
      }
    }
  } else {
    const auto layers = static_cast<hsize_t>(p.layers);
    const Quantity& q = quantityOf(p.quantity);
    addDataset(p, "Geophysical Data", H5T_STD_I16LE, {r, c, layers}, 0.1f, q.unit, Fill::Geo);
    if (p.monthly) {
      addDataset(p, "Standard Deviation", H5T_STD_I16LE, {r, c, layers}, 0.01f, q.unit, Fill::Small);
      addDataset(p, "Average Number", H5T_STD_I16LE, {r, c, layers}, 1.0f, "", Fill::Small);
      addDataset(p, "Total Number", H5T_STD_I16LE, {r, c, layers}, 1.0f, "", Fill::Small);
    }
  }
  // Daily products carry a Time Information grid, and monthly ones have none.
  if (!p.monthly) addDataset(p, "Time Information", H5T_STD_I16LE, {r, c}, 1.0f, "min", Fill::Small);
}

// The ProductName root attribute for each level.
const char* productNameOf(ProductLevel level) {
  switch (level) {
    case ProductLevel::L1A: return "AMSR2-L1A";
    case ProductLevel::L1B: return "AMSR2-L1B";
    case ProductLevel::L1R: return "AMSR2-L1R";
    case ProductLevel::L2: return "AMSR2-L2";
    case ProductLevel::L3: return "AMSR2-L3";
  }
  // Reached only by a level value outside the enumerators.
  return "";
}

// Indexed by `Product::projection`, which `describe` keeps to 0..2.
const char* const kProjections[3] = {"EQR", "PS-N", "PS-S"};

// Level 3 IDs combine period, grid, quantity and resolution. Example: daily, EQR, brightness, 10
// km gives "..._01D_EQMA_L3SGT36HA2220220", whose character 32 is the resolution letter 'H'.
std::string granuleIdOf(const Product& p) {
  if (p.level == ProductLevel::L3) {
    const char* grid = p.projection == 0 ? "EQ" : (p.projection == 1 ? "PN" : "PS");
    const std::string code = p.brightness ? "T36" : p.quantity;
    return std::string("GW1AM2_20120703") + (p.monthly ? "_01M_" : "_01D_") + grid + "MA_L3SG" + code +
           (p.km == 10 ? "H" : "L") + "A2220220";
  }
  std::string product;
  switch (p.level) {
    case ProductLevel::L1A: product = "L1SGCNAR_"; break;
    case ProductLevel::L1B: product = "L1SGBTBR_"; break;
    case ProductLevel::L1R: product = "L1SGRTBR_"; break;
    // Level 2 embeds quantity and mark. Example: SST with mark 'H' gives "L2SGSSTHA".
    default: product = "L2SG" + p.quantity + p.mark + "A"; break;
  }
  return "GW1AM2_201207031905_234A_" + product + "2220220";
}

// The GeophysicalName attribute: a fixed name for Level 1, the quantity's full name for Level 2
// and Level 3 geophysical products.
std::string geophysicalNameOf(const Product& p) {
  switch (p.level) {
    case ProductLevel::L1A: return "Observation Count";
    case ProductLevel::L1B:
    case ProductLevel::L1R: return "Brightness Temperature";
    case ProductLevel::L2: return quantityOf(p.quantity).name;
    case ProductLevel::L3: return p.brightness ? "Brightness Temperature" : quantityOf(p.quantity).name;
  }
  return "";
}

// Writes every root attribute as a one-element variable-length string array, in this order. Edits
// later drop, replace, add or move them.
void rootAttributes(Product& p) {
  const bool level3 = p.level == ProductLevel::L3;
  // Captures the product by reference, so every call appends to `p.attributes` in call order.
  const auto attr = [&p](const char* name, std::string value) {
    p.attributes.push_back(AttrSpec{name, AttrValue{Repr::VarArray1, std::move(value), 0.0, 1}});
  };
  attr("ProductName", productNameOf(p.level));
  attr("GeophysicalName", geophysicalNameOf(p));
  attr("GranuleID", granuleIdOf(p));
  // Taken from `storedOverlap`, so Levels 2 and 3 always say 0 here unless an edit replaces it.
  attr("OverlapScans", std::to_string(p.storedOverlap()));
  // Level 3 products have no scans, so they write 0.
  attr("NumberOfScans", std::to_string(level3 ? 0 : p.scans));
  attr("PlatformShortName", "GCOM-W1");
  attr("SensorShortName", "AMSR2");
  attr("StartOrbitNumber", "1234");
  attr("StopOrbitNumber", "1234");
  if (level3) {
    attr("OrbitDirection", "Ascending");
    // Level 3 alone carries a Projection attribute, which the readers need to find the grid
    // position file.
    attr("Projection", kProjections[p.projection]);
    attr("ProductionDateTime", "2012-07-05T00:00:00.000Z");
    attr("ObservationStartDateTime", "2012-07-03T00:00:00.000Z");
    attr("ObservationEndDateTime", "2012-07-03T23:59:59.999Z");
  } else {
    attr("ObservationStartDateTime", "2012-07-03T19:05:00.000Z");
    attr("ObservationEndDateTime", "2012-07-03T19:55:00.000Z");
    attr("OrbitDirection", "Ascending");
    attr("CoRegistrationParameterA1", "6G-0.61250,7G-0.60940,10G-0.57810,18G-0.48440,23G-0.51560,36G-0.40630");
    attr("CoRegistrationParameterA2", "6G--0.90630,7G--0.89060,10G--0.64060,18G--0.33590,23G--0.42190,36G--0.16410");
    attr("ProductionDateTime", "2012-07-03T22:55:00.000Z");
  }
}

// Attributes go first, then the level's datasets. Used by `describe` and by DsForeign to build
// another level's layout.
void layout(Product& p) {
  rootAttributes(p);
  switch (p.level) {
    case ProductLevel::L1A: level1Datasets(p, true); break;
    case ProductLevel::L1B: level1Datasets(p, false); break;
    case ProductLevel::L1R: level1RDatasets(p); break;
    case ProductLevel::L2: level2Datasets(p); break;
    case ProductLevel::L3: level3Datasets(p); break;
  }
}

// Nominal extents of every dataset name the label tables know.
const std::map<std::string, kivo::io::LabelDef>& nominalRows() {
  // Built once, on first use, from every row of every label table, keyed by dataset name.
  // `emplace` keeps the first row found for a name.
  static const std::map<std::string, kivo::io::LabelDef> rows = [] {
    std::map<std::string, kivo::io::LabelDef> m;
    for (int t = 0; t < kivo::io::kTableCount; ++t) {
      const auto& table = kivo::io::labelTable(static_cast<kivo::io::TableId>(t));
      for (const auto& row : table.rows) {
        const std::string name = kivo::io::datasetName(table, row);
        if (!name.empty()) m.emplace(name, row);
      }
    }
    // The six position dataset names all get the extents of the 89A geolocation row. Names already
    // in the map are left as they are.
    const kivo::io::LabelDef* geo =
        kivo::io::findInTable(kivo::io::labelTable(kivo::io::TableId::Geolocation), kivo::io::kLabelLatLon89A);
    for (const char* name : {"Latitude of Observation Point for 89A", "Longitude of Observation Point for 89A",
                             "Latitude of Observation Point for 89B", "Longitude of Observation Point for 89B",
                             "Latitude of Observation Point", "Longitude of Observation Point"}) {
      m.emplace(name, *geo);
    }
    return m;
  }();
  return rows;
}

// Every label of every table, once each, in table order; and labels no table has.
const std::vector<kivo::io::AccessLabel>& allLabels() {
  // Built once. Each label appears once, in table order, found by a linear search.
  static const std::vector<kivo::io::AccessLabel> labels = [] {
    std::vector<kivo::io::AccessLabel> v;
    for (int t = 0; t < kivo::io::kTableCount; ++t) {
      for (const auto& row : kivo::io::labelTable(static_cast<kivo::io::TableId>(t)).rows) {
        if (std::find(v.begin(), v.end(), row.label) == v.end()) v.push_back(row.label);
      }
    }
    // Six fixed values are appended after the tables' labels, so that `ops.reads` can also ask for
    // them.
    for (kivo::io::AccessLabel extra : {0, -1, 99999, 40170, 10215, 21061}) v.push_back(extra);
    return v;
  }();
  return labels;
}

// The label table `runLibrary` walks when `everyLabel` is set. Level 3 picks one of four tables by
// period and resolution.
kivo::io::TableId tableOf(const Product& p) {
  using kivo::io::TableId;
  switch (p.level) {
    case ProductLevel::L1A: return TableId::L1A;
    case ProductLevel::L1B: return TableId::L1B;
    case ProductLevel::L1R: return TableId::L1R;
    case ProductLevel::L2: return TableId::L2;
    case ProductLevel::L3:
      if (p.monthly) return p.km == 10 ? TableId::L3Monthly10 : TableId::L3Monthly25;
      return p.km == 10 ? TableId::L3Daily10 : TableId::L3Daily25;
  }
  // Reached only by a level value outside the enumerators.
  return TableId::L1B;
}

// --- texts and numbers the edits choose from ---------------------------------------------------

const char* const kAlternativeTexts[] = {
    "AMSR2-L1A", "AMSR2-L1B", "AMSR2-L1R", "AMSR2-L2", "AMSR2-L3", "AMSR2-L1BX", "AMSR2-", "AMSR2-L3 ",
    "AMSREL1A", "AMSR-E-L2Map", "AMSR_L3", "EQR", "PS-N", "PS-S", "ps-s", "eqr", "0", "-1", "20", "-20",
    "2147483647", "2147483648", "-2147483649", "99999999999999999999", "1e9", " 3", "nan", "0x10",
    "Brightness Temperature", "Sea Surface Temperature", "Sea Ice Concentration", "Unknown quantity",
    "Brightness Temperature (",
    "6G-0.5,7G-1e308,10G-nan,18G-,23G-inf,36G--1e-300", "6G-", ",,,,,,", "36G-1,6G-2", "6G-1e400,7G--1e400",
    "6G-40,7G--40,10G-1000000,18G-0.5,23G-0.5,36G-0.5",
    "GW1AM2_201207031905_234A_L2SGSSTHA2220220", "GW1AM2_201207031905_234A_L2SGSSTLA2220220",
    "GW1AM2_20120703_01M_EQMA_L3SGT36LA2220220", "GW1AM2_20120703_01D_PNMA_L3SGSICHA2220220",
    "GW1AM2_", "GW1AM2_20120703_01D_EQMA_L3SGT3", "GW1AM2_20120703_01D_EQMA_L3SGT36", "123456789",
    "2012-07-03T19:05:00.000Z", "2012-07-03", "T", "Z", "TZ", "9999-99-99T99:99:99.999Z",
};

// AttrAdd takes a name from here half the time. The list holds near misses of the root attribute
// names, exact names (which collide with existing attributes) and one very long name.
const char* const kAttributeNames[] = {
    "OverLapScans", "CoRegistration ParameterA1", "CoRegistration ParameterA2", "ShortName", "Short Name",
    "projection", "PROJECTION", " ProductName ", "ProductName\n", "GranuleId", "Granule ID", "LocalGranuleID",
    "ProductName", "GranuleID", "OverlapScans", "Projection", "GeophysicalName", "x", "A very long attribute name "
    "that goes on and on well beyond what the readers keep of a name, two hundred and fifty five characters, and "
    "then some more characters so that it is cut when it is read back by the program, really a long long name",
};

// Becomes `AttrValue::number`. `writeAttribute` turns non-finite or oversized values into a
// representable substitute where the representation is an integer or a float.
const double kNumbers[] = {0.0, 1.0, -1.0, NAN, INFINITY, -INFINITY, 1e300, 3.4e38, -3.4e38, 1e-45, 0.01, 20.0,
                           65535.0, -9999.0, -32768.0, 2147483648.0, 1e-310};

// --- building the file --------------------------------------------------------------------------

hid_t stringType(std::size_t size, H5T_str_t pad, H5T_cset_t cset) {
  // The caller owns the returned id. A failure in any setter closes the copy and returns -1.
  hid_t t = H5Tcopy(H5T_C_S1);
  if (t < 0) return t;
  if (H5Tset_size(t, size) < 0 || H5Tset_strpad(t, pad) < 0 || H5Tset_cset(t, cset) < 0) {
    H5Tclose(t);
    return -1;
  }
  return t;
}

// Writes one attribute in its representation; false when HDF5 refuses it.
bool writeAttribute(hid_t location, const std::string& name, const AttrValue& v) {
  // Arrays of long texts are cut to a few megabytes in all.
  const int fit = static_cast<int>(std::min<std::size_t>(kMaxAttributeBytes / (v.text.size() + 1), kMaxAttributeElements));
  // Example: with an empty text the fit is min(4 MiB, 5000) = 5000, so a count of 4097 stays. A
  // count of 0 stays 0, and most array cases below raise it to 1.
  const hsize_t count = static_cast<hsize_t>(std::clamp(v.count, 0, std::max(fit, 1)));
  const hsize_t one = 1;
  // Every element of a variable-length array points at this one buffer, which lives as long as
  // `v`.
  const char* text = v.text.c_str();
  H5Type type;
  H5Space space;
  std::vector<unsigned char> bytes;
  // Points at one of the locals declared here. They sit at function scope so that they outlive
  // `H5Awrite` at the end.
  const void* data = nullptr;
  std::vector<const char*> pointers;
  std::vector<std::int64_t> ints;
  std::vector<double> doubles;
  std::int32_t int32 = 0;
  float f32 = 0.0f;
  std::uint8_t u8 = 0;
  // The in-memory type of `data`. For numbers it is the native type, and HDF5 converts to the file
  // type on write.
  hid_t memType = -1;
  switch (v.repr) {
    case Repr::VarArray1:
    case Repr::VarScalar:
    case Repr::Utf8Var:
    case Repr::NullSpace:
    case Repr::VarArray:
    case Repr::EmptyArray: {
      type.reset(stringType(H5T_VARIABLE, H5T_STR_NULLTERM, v.repr == Repr::Utf8Var ? H5T_CSET_UTF8 : H5T_CSET_ASCII));
      // `VarArray` has at least one element and `EmptyArray` has none. The scalar, null and
      // one-element cases all count as 1.
      hsize_t n = v.repr == Repr::VarArray ? std::max<hsize_t>(count, 1) : (v.repr == Repr::EmptyArray ? 0 : 1);
      if (v.repr == Repr::VarScalar || v.repr == Repr::Utf8Var) {
        space.reset(H5Screate(H5S_SCALAR));
      } else if (v.repr == Repr::NullSpace) {
        space.reset(H5Screate(H5S_NULL));
      } else {
        space.reset(H5Screate_simple(1, &n, nullptr));
      }
      // At least one pointer even when n is 0, so `data` always points at a live array.
      pointers.assign(std::max<hsize_t>(n, 1), text);
      data = pointers.data();
      memType = type.get();
      break;
    }
    case Repr::FixedScalar:
    case Repr::FixedNullPad:
    case Repr::FixedSpacePad:
    case Repr::FixedArray: {
      // Terminated strings reserve a byte for the NUL. Example: "EQR" as `FixedScalar` has size 4
      // and is null-terminated; as `FixedNullPad` it has size 3 and is null-padded. An empty text
      // has size 1.
      const bool terminated = v.repr == Repr::FixedScalar || v.repr == Repr::FixedArray;
      const std::size_t size = std::max<std::size_t>(v.text.size() + (terminated ? 1 : 0), 1);
      const H5T_str_t pad = v.repr == Repr::FixedSpacePad ? H5T_STR_SPACEPAD
                                                          : (terminated ? H5T_STR_NULLTERM : H5T_STR_NULLPAD);
      type.reset(stringType(size, pad, H5T_CSET_ASCII));
      const hsize_t n = v.repr == Repr::FixedArray ? std::max<hsize_t>(count, 1) : 1;
      if (v.repr == Repr::FixedArray) {
        space.reset(H5Screate_simple(1, &n, nullptr));
      } else {
        space.reset(H5Screate(H5S_SCALAR));
      }
      bytes.assign(size * n, 0);
      // Copies up to `size` bytes into each slot. The rest stays zero, even for the space-padded
      // type.
      for (hsize_t i = 0; i < n; ++i) std::memcpy(bytes.data() + i * size, v.text.data(), std::min(size, v.text.size()));
      data = bytes.data();
      memType = type.get();
      break;
    }
    case Repr::Int32:
      type.reset(H5Tcopy(H5T_STD_I32LE));
      space.reset(H5Screate(H5S_SCALAR));
      // Values that are non-finite or of magnitude 2e9 and above become 7, so the cast to int32
      // always stays in range.
      int32 = std::isfinite(v.number) && std::fabs(v.number) < 2e9 ? static_cast<std::int32_t>(v.number) : 7;
      data = &int32;
      memType = H5T_NATIVE_INT32;
      break;
    case Repr::Int64Array: {
      type.reset(H5Tcopy(H5T_STD_I64BE));
      const hsize_t n = std::max<hsize_t>(count, 1);
      space.reset(H5Screate_simple(1, &n, nullptr));
      // Non-finite or out-of-range values become INT64_MIN, which keeps the cast to int64 defined.
      ints.assign(n, std::isfinite(v.number) && std::fabs(v.number) < 9e18 ? static_cast<std::int64_t>(v.number)
                                                                           : INT64_MIN);
      data = ints.data();
      memType = H5T_NATIVE_INT64;
      break;
    }
    case Repr::Float32:
      type.reset(H5Tcopy(H5T_IEEE_F32LE));
      space.reset(H5Screate(H5S_SCALAR));
      // Finite values beyond the float range become infinity first, since narrowing an
      // out-of-range double to float is undefined. Example: 1e300 is stored as +inf; NaN and
      // infinities pass through as they are.
      f32 = static_cast<float>(std::isfinite(v.number) && std::fabs(v.number) > 3.4e38 ? INFINITY : v.number);
      data = &f32;
      memType = H5T_NATIVE_FLOAT;
      break;
    case Repr::Float64:
      type.reset(H5Tcopy(H5T_IEEE_F64BE));
      space.reset(H5Screate(H5S_SCALAR));
      // The file type is big-endian while the memory type is native, so HDF5 converts the bytes on
      // write.
      doubles.assign(1, v.number);
      data = doubles.data();
      memType = H5T_NATIVE_DOUBLE;
      break;
    case Repr::Float32Array: {
      type.reset(H5Tcopy(H5T_IEEE_F32LE));
      const hsize_t n = std::max<hsize_t>(count, 1);
      space.reset(H5Screate_simple(1, &n, nullptr));
      // Kept as doubles in memory and narrowed by HDF5 to the little-endian float file type.
      doubles.assign(n, v.number);
      data = doubles.data();
      memType = H5T_NATIVE_DOUBLE;
      break;
    }
    case Repr::UInt8:
      type.reset(H5Tcopy(H5T_STD_U8LE));
      space.reset(H5Screate_simple(1, &one, nullptr));
      // Reduced modulo 256 and then wrapped. Example: 65535 becomes 255, and -1 becomes 255
      // through the unsigned cast; non-finite values become 0.
      u8 = static_cast<std::uint8_t>(std::isfinite(v.number) ? static_cast<long long>(std::fmod(v.number, 256.0)) : 0);
      data = &u8;
      memType = H5T_NATIVE_UINT8;
      break;
    case Repr::Compound: {
      // 12 bytes packed: an int32 at offset 0 and a double at offset 4, all bytes written as 0x41.
      type.reset(H5Tcreate(H5T_COMPOUND, 12));
      // If creation failed, `type` is empty and the `!type` test after the switch returns false
      // instead.
      if (type && (H5Tinsert(type.get(), "a", 0, H5T_STD_I32LE) < 0 || H5Tinsert(type.get(), "b", 4, H5T_IEEE_F64LE) < 0)) {
        return false;
      }
      space.reset(H5Screate(H5S_SCALAR));
      bytes.assign(12, 0x41);
      data = bytes.data();
      memType = type.get();
      break;
    }
    case Repr::Enum: {
      // Two members on an int16 base. The bytes {1, 0} read as little-endian value 1, the "PS-N"
      // member.
      type.reset(H5Tenum_create(H5T_STD_I16LE));
      const std::int16_t a = 0, b = 1;
      if (type && (H5Tenum_insert(type.get(), "EQR", &a) < 0 || H5Tenum_insert(type.get(), "PS-N", &b) < 0)) return false;
      space.reset(H5Screate(H5S_SCALAR));
      bytes.assign(2, 1);
      bytes[1] = 0;
      data = bytes.data();
      memType = type.get();
      break;
    }
    case Repr::Opaque:
      // A 4-byte opaque type holding 0xFF bytes.
      type.reset(H5Tcreate(H5T_OPAQUE, 4));
      space.reset(H5Screate(H5S_SCALAR));
      bytes.assign(4, 0xFF);
      data = bytes.data();
      memType = type.get();
      break;
    case Repr::VlenInt: {
      type.reset(H5Tvlen_create(H5T_STD_I32LE));
      space.reset(H5Screate(H5S_SCALAR));
      // Static, so the hvl_t's pointer stays valid through `H5Awrite`. It describes three int32
      // values.
      static std::int32_t values[3] = {1, 2, 3};
      static hvl_t vl{3, values};
      data = &vl;
      memType = type.get();
      break;
    }
    case Repr::Count:
      return false;
  }
  // Any representation whose type or space could not be made writes no attribute.
  if (!type || !space) return false;
  H5Attr attr(H5Acreate2(location, name.c_str(), type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT));
  if (!attr) return false;
  // Null and zero-element attributes have no data to write; creating them is the whole edit.
  if (v.repr == Repr::NullSpace || v.repr == Repr::EmptyArray) return true;
  return H5Awrite(attr.get(), memType, data) >= 0;
}

// Returns a new type id for the caller to own, or -1 when HDF5 refuses. Every case builds from
// fixed types, so only the choice varies.
hid_t makeType(const DatasetSpec& d) {
  switch (d.type) {
    case TypeChoice::Own: return H5Tcopy(d.ownType);
    case TypeChoice::I8: return H5Tcopy(H5T_STD_I8LE);
    case TypeChoice::U8: return H5Tcopy(H5T_STD_U8LE);
    case TypeChoice::I16: return H5Tcopy(H5T_STD_I16LE);
    case TypeChoice::U16: return H5Tcopy(H5T_STD_U16LE);
    case TypeChoice::I32: return H5Tcopy(H5T_STD_I32LE);
    case TypeChoice::U32: return H5Tcopy(H5T_STD_U32LE);
    case TypeChoice::I64: return H5Tcopy(H5T_STD_I64LE);
    case TypeChoice::U64: return H5Tcopy(H5T_STD_U64LE);
    case TypeChoice::F32: return H5Tcopy(H5T_IEEE_F32LE);
    case TypeChoice::F64: return H5Tcopy(H5T_IEEE_F64LE);
    case TypeChoice::I16BE: return H5Tcopy(H5T_STD_I16BE);
    case TypeChoice::U16BE: return H5Tcopy(H5T_STD_U16BE);
    case TypeChoice::F32BE: return H5Tcopy(H5T_IEEE_F32BE);
    case TypeChoice::F64BE: return H5Tcopy(H5T_IEEE_F64BE);
    case TypeChoice::FixedString: return stringType(8, H5T_STR_NULLTERM, H5T_CSET_ASCII);
    case TypeChoice::VarString: return stringType(H5T_VARIABLE, H5T_STR_NULLTERM, H5T_CSET_ASCII);
    case TypeChoice::Compound: {
      // A 6-byte packed compound: an int16 at offset 0 and a float at offset 2.
      hid_t t = H5Tcreate(H5T_COMPOUND, 6);
      if (t >= 0 && (H5Tinsert(t, "v", 0, H5T_STD_I16LE) < 0 || H5Tinsert(t, "w", 2, H5T_IEEE_F32LE) < 0)) {
        H5Tclose(t);
        return -1;
      }
      return t;
    }
    case TypeChoice::Enum: {
      hid_t t = H5Tenum_create(H5T_STD_U16LE);
      const std::uint16_t a = 0, b = 65535;
      if (t >= 0 && (H5Tenum_insert(t, "zero", &a) < 0 || H5Tenum_insert(t, "missing", &b) < 0)) {
        H5Tclose(t);
        return -1;
      }
      return t;
    }
    case TypeChoice::ArrayU16: {
      const hsize_t two = 2;
      // Each element becomes a pair of uint16, which doubles the bytes per element.
      return H5Tarray_create2(H5T_STD_U16LE, 1, &two);
    }
    case TypeChoice::Bitfield: return H5Tcopy(H5T_STD_B16LE);
    case TypeChoice::Opaque: return H5Tcreate(H5T_OPAQUE, 4);
    case TypeChoice::LongDouble: return H5Tcopy(H5T_NATIVE_LDOUBLE);
    case TypeChoice::VlenShort: return H5Tvlen_create(H5T_STD_I16LE);
    case TypeChoice::Count: break;
  }
  return -1;
}

// The usual value of element i of a dataset with these extents.
double usualValue(const DatasetSpec& d, hsize_t i) {
  // The last extent is the pixel axis. Zero or no extents count as 1, so the divisions below never
  // divide by zero.
  const hsize_t width = d.dims.empty() || d.dims.back() == 0 ? 1 : d.dims.back();
  // `p` is the pixel column scaled by `stride`, and `r` is the index over all leading axes.
  const double p = static_cast<double>((i % width) * static_cast<hsize_t>(d.stride));
  const double r = static_cast<double>(i / width);
  switch (d.fill) {
    case Fill::Zero: return 0.0;
    case Fill::ScanTime: return 6.0e8 + 1.5 * static_cast<double>(i);
    case Fill::Orbit: return 0.1 * static_cast<double>(i);
    // Example: i = 487 in a 486-wide dataset gives r = 1 and p = 1, so -20 + 0.25 + 0.002 =
    // -19.748. A B-horn dataset adds 0.01.
    case Fill::Lat: return -20.0 + 0.25 * r + 0.002 * p + (d.hornB ? 0.01 : 0.0);
    case Fill::Lon: return 100.0 + 0.02 * p - 0.01 * r + (d.hornB ? 0.005 : 0.0);
    // Counts from 25000 to 26999, which with the 0.01 scale factor are 250.00 to 269.99 K.
    case Fill::Tb: return 25000.0 + static_cast<double>((i * 37) % 2000);
    // A cycle from -500 to 499.
    case Fill::Count: return -500.0 + static_cast<double>(i % 1000);
    case Fill::Geo: return static_cast<double>((i * 13) % 3000);
    case Fill::Percent: return static_cast<double>(i % 101);
    case Fill::Small: return static_cast<double>(i % 50);
  }
  return 0.0;
}

// Called for patterns only. `Usual` and `Raw` fall to 0 here because `buildDataset` handles them
// itself.
double patternValue(Values v, hsize_t i) {
  switch (v) {
    case Values::NaN: return NAN;
    case Values::PlusInf: return INFINITY;
    case Values::MinusInf: return -INFINITY;
    case Values::Huge: return i % 2 == 0 ? 1e300 : 3.5e38;
    case Values::Tiny: return -1e300;
    case Values::InvalidCodes: {
      // The eight codes repeat every eight elements.
      const double codes[] = {-9999.0, 65535.0, -32768.0, -32766.0, 65533.0, 253.0, -9997.0, -9998.0};
      return codes[i % 8];
    }
    case Values::PositionsOff: return i % 2 == 0 ? 95.0 : 200.0;
    case Values::PositionsEdge: {
      // The eight edge values repeat every eight elements, whether the dataset holds latitudes or
      // longitudes.
      const double edges[] = {90.0, -90.0, 180.0, -180.0, -90.05, 89.99999, -9991.0, 179.9999};
      return edges[i % 8];
    }
    case Values::Denormal: return 1e-310;
    case Values::Alternating: return i % 2 == 0 ? 1e9 : -1e9;
    default: return 0.0;
  }
}

// Only integer and float classes get doubles converted by HDF5. Every other type is written from
// the raw bytes.
bool isNumeric(hid_t type) {
  const H5T_class_t cls = H5Tget_class(type);
  return cls == H5T_INTEGER || cls == H5T_FLOAT;
}

// Whether every read of a dataset goes through the product library's own chunk reader (whole
// rows of axis 0 of a deflated dataset of little-endian numbers in the type read), which
// refuses a stored chunk that does not hold a whole chunk. Reads through H5Dread hand such a
// chunk to HDF5, which copies a whole chunk out of the shorter buffer: a fault of HDF5's own,
// so the chunks written into every other dataset (and into one also reached by another name)
// hold a whole chunk.
bool readByChunkReaderOnly(const std::vector<DatasetSpec>& all, const DatasetSpec& d, hid_t type) {
  // Only plain datasets of rank 1 or 2 with a simple dataspace qualify.
  if (d.link != Link::Dataset || d.scalarSpace || d.nullSpace || d.dims.empty() || d.dims.size() > 2) return false;
  if (d.name == "Scan Time" || d.name == "Scan Data Quality") return false;  // read through H5Dread too
  // `d` must be an element of `all`: the pointer difference gives its index for the alias check.
  const auto index = static_cast<std::size_t>(&d - all.data());
  for (const DatasetSpec& e : all) {
    // A hard alias makes the dataset reachable under another name too.
    if (e.link == Link::HardAlias && e.aliasOf == index) return false;
  }
  const H5T_class_t cls = H5Tget_class(type);
  const std::size_t size = H5Tget_size(type);
  // Only integers and floats qualify. Anything wider than one byte must also be little-endian.
  if ((cls != H5T_INTEGER && cls != H5T_FLOAT) || (size > 1 && H5Tget_order(type) != H5T_ORDER_LE)) return false;
  // Position datasets qualify only as 4-byte floats; other types would be converted by a different
  // read path.
  if (d.name.find("Observation Point") != std::string::npos) return cls == H5T_FLOAT && size == 4;  // read as float
  return true;
}

// Writes one chunk's stored bytes as the edit describes them.
void writeRawChunk(hid_t ds, hid_t type, const std::vector<DatasetSpec>& all, const DatasetSpec& d, const RawChunk& c) {
  // The creation property list tells whether the dataset is chunked and what its chunk is.
  H5Plist created(H5Dget_create_plist(ds));
  const int rank = static_cast<int>(d.dims.size());
  // A chunk outside the extents (of an empty dataset) is not written: HDF5 itself does not
  // check where a chunk written as stored bytes lies.
  if (!created || rank == 0 || std::find(d.dims.begin(), d.dims.end(), hsize_t{0}) != d.dims.end()) return;
  std::vector<hsize_t> chunk(static_cast<std::size_t>(rank), 1);
  // Datasets stored plainly, or whose chunk rank differs, get no raw chunk.
  if (H5Pget_layout(created.get()) != H5D_CHUNKED || H5Pget_chunk(created.get(), rank, chunk.data()) != rank) return;
  std::size_t chunkBytes = H5Tget_size(type);
  std::vector<hsize_t> offset(static_cast<std::size_t>(rank), 0);
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    chunkBytes *= static_cast<std::size_t>(chunk[i]);
    // The number of chunks along the axis. Example: extent 6 with chunk 4 gives 2, so the last
    // chunk starts at offset 4.
    const hsize_t along = d.dims[i] == 0 ? 1 : (d.dims[i] + chunk[i] - 1) / chunk[i];
    if (c.last) offset[i] = (along - 1) * chunk[i];
  }
  // A chunk of no bytes or of more than 16 MiB is skipped.
  if (chunkBytes == 0 || chunkBytes > (std::size_t{1} << 24)) return;
  const bool free = readByChunkReaderOnly(all, d, type);
  // For datasets that HDF5 itself may read, only bit 0 of the mask survives, so no filter is
  // skipped other than deflate.
  const std::uint32_t mask = free ? c.filterMask : (c.filterMask & 1u);
  std::vector<unsigned char> bytes;
  // Repeats the payload cyclically to length n. `applyEdit` never leaves the payload empty.
  const auto repeat = [&c](std::size_t n) {
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = c.payload[i % c.payload.size()];
    return v;
  };
  if ((mask & 1u) != 0) {
    // Stored as it is: a whole chunk, unless any length is safe.
    bytes = repeat(free && !c.deflate ? c.payload.size() : chunkBytes);
  } else if (c.deflate || !free) {
    // Indexed by `plainSize` 0 to 5. Since `chunkBytes` is at least 1, `chunkBytes - 1` cannot
    // wrap.
    const std::size_t sizes[] = {chunkBytes, c.payload.size(), 1, chunkBytes - 1, chunkBytes + 1, 2 * chunkBytes};
    const std::vector<unsigned char> plain = repeat(free ? sizes[c.plainSize] : chunkBytes);
    // `compressBound` gives room for the worst case, so `compress2` only fails on an allocation or
    // parameter error.
    uLongf packed = compressBound(static_cast<uLong>(plain.size()));
    bytes.resize(packed);
    if (compress2(bytes.data(), &packed, plain.data(), static_cast<uLong>(plain.size()), 1) != Z_OK) return;
    bytes.resize(packed);
  } else {
    // Reached only for datasets read only by the chunk reader, with deflate off and bit 0 clear.
    bytes = c.payload;  // not a deflate stream at all
  }
  // The result is not checked: a chunk HDF5 refuses simply leaves the values written earlier.
  if (!bytes.empty()) H5Dwrite_chunk(ds, H5P_DEFAULT, mask, offset.data(), bytes.size(), bytes.data());
}

// Creates one dataset (or what stands under its name instead); failures leave it out.
void buildDataset(hid_t file, const std::vector<DatasetSpec>& all, const DatasetSpec& d) {
  // Each link kind other than Dataset puts something else under the name and returns. A failed
  // link call leaves the name absent.
  switch (d.link) {
    case Link::Dataset: break;
    case Link::Group: {
      // An empty group stands where a dataset is expected.
      const kivo::io::H5Group group(H5Gcreate2(file, d.name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
      return;
    }
    case Link::Dangling:
      H5Lcreate_soft("/no such dataset", file, d.name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
      return;
    case Link::HardAlias:
      // Datasets are built in order, so an alias to a later index finds no target, and the name
      // stays absent.
      if (d.aliasOf < all.size() && all[d.aliasOf].link == Link::Dataset && &all[d.aliasOf] != &d) {
        H5Lcreate_hard(file, all[d.aliasOf].name.c_str(), file, d.name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
      }
      return;
    case Link::External:
      // A link into a file that the private folders never hold.
      H5Lcreate_external("kivo-fuzz-missing.h5", "/x", file, d.name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
      return;
    case Link::Count: return;
  }
  H5Type type(makeType(d));
  if (!type) return;
  const int rank = static_cast<int>(d.dims.size());
  hsize_t elements = 1;
  bool overflow = false;
  // Example: two axes of 2^32 + 5 overflow 64 bits. `overflow` then blocks writing and the early
  // choices below.
  for (hsize_t e : d.dims) {
    if (e != 0 && elements > std::numeric_limits<hsize_t>::max() / e) overflow = true;
    elements *= e;
  }
  // The element count follows the dataspace, not `dims`, for null and scalar spaces.
  if (d.nullSpace || d.scalarSpace) elements = d.nullSpace ? 0 : 1;
  H5Space space;
  std::vector<hsize_t> maxDims(d.dims);
  // Contiguous and compact layouts, rank 0, and scalar or null spaces are stored unchunked.
  const bool chunked = d.layout != Layout::Contiguous && d.layout != Layout::Compact && rank > 0 && !d.scalarSpace &&
                       !d.nullSpace;
  // Chunked datasets may grow; axes of extent 0 must, to hold a chunk at all.
  for (hsize_t& m : maxDims) m = H5S_UNLIMITED;
  if (d.nullSpace) {
    space.reset(H5Screate(H5S_NULL));
  } else if (d.scalarSpace || rank == 0) {
    space.reset(H5Screate(H5S_SCALAR));
  } else {
    // Only chunked datasets get unlimited maximum extents. Unchunked ones are fixed at `dims`.
    space.reset(H5Screate_simple(rank, d.dims.data(), chunked ? maxDims.data() : nullptr));
  }
  if (!space) return;
  H5Plist dcpl(H5Pcreate(H5P_DATASET_CREATE));
  if (!dcpl) return;
  // Leaves modification times out of the object headers, so the image depends only on the
  // description.
  H5Pset_obj_track_times(dcpl.get(), 0);
  const std::size_t typeSize = H5Tget_size(type.get());
  if (chunked) {
    std::vector<hsize_t> chunk(static_cast<std::size_t>(rank), 1);
    // Chunks of whole rows after the scan axis, as the generator stores them.
    const std::size_t rowAxis = rank == 3 && d.dims[0] < 16 && d.fill != Fill::Geo ? 1 : 0;
    hsize_t rowBytes = typeSize;
    for (std::size_t i = rowAxis + 1; i < chunk.size(); ++i) {
      // Each axis after the row axis is taken whole, up to 4096, and at least 1.
      chunk[i] = std::max<hsize_t>(std::min<hsize_t>(d.dims[i], 4096), 1);
      rowBytes *= chunk[i];
    }
    // Example: a uint16 {6, 243} dataset has 486-byte rows; 524288 / 486 = 1078, clamped to 256,
    // then limited to the 6 rows. Axes before the row axis keep chunk 1.
    chunk[rowAxis] = d.chunkRows > 0 ? d.chunkRows
                                     : std::min(std::clamp<hsize_t>((512u << 10) / std::max<hsize_t>(rowBytes, 1), 32, 256),
                                                std::max<hsize_t>(d.dims[rowAxis], 1));
    // Chunks of one element, for datasets small enough that writing them stays quick.
    if (d.layout == Layout::ChunkOfOne && !overflow && elements <= 4096) std::fill(chunk.begin(), chunk.end(), 1);
    if (d.layout == Layout::ChunkBeyond) {
      // Each chunk extent is 3 beyond the dataset's, so one chunk covers more than the whole
      // dataset.
      for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = std::max<hsize_t>(d.dims[i] + 3, 1);
    }
    hsize_t chunkBytes = typeSize;
    // Each axis is halved until the chunk fits in 16 MiB. Example: a uint16 axis of 2^31 + 3 comes
    // down to at most 2^23 elements.
    for (hsize_t& c : chunk) {
      c = std::max<hsize_t>(c, 1);
      while (chunkBytes * c > (hsize_t{1} << 24) && c > 1) c /= 2;
      chunkBytes *= c;
    }
    // A chunk shape that HDF5 refuses leaves the dataset out entirely.
    if (H5Pset_chunk(dcpl.get(), rank, chunk.data()) < 0) return;
    const bool usuallyDeflated = d.fill == Fill::Lat || d.fill == Fill::Lon || d.fill == Fill::Geo;
    // `Usual` deflates only the position and geophysical datasets; every other usual dataset is
    // chunked without filters.
    switch (d.layout == Layout::Usual && usuallyDeflated ? Layout::Deflate : d.layout) {
      case Layout::Deflate:
      case Layout::ChunkOfOne:
      case Layout::ChunkBeyond:
        H5Pset_deflate(dcpl.get(), 4);
        break;
      case Layout::ShuffleDeflate:
        H5Pset_shuffle(dcpl.get());
        H5Pset_deflate(dcpl.get(), 1);
        break;
      case Layout::Fletcher:
        H5Pset_fletcher32(dcpl.get());
        H5Pset_deflate(dcpl.get(), 1);
        break;
      case Layout::NoPartialFilter:
        H5Pset_deflate(dcpl.get(), 1);
        H5Pset_chunk_opts(dcpl.get(), H5D_CHUNK_DONT_FILTER_PARTIAL_CHUNKS);
        break;
      case Layout::Nbit:
        H5Pset_nbit(dcpl.get());
        break;
      case Layout::ScaleOffset:
        // Floats keep 2 decimal digits, and integers use the default minimum bits.
        H5Pset_scaleoffset(dcpl.get(), H5Tget_class(type.get()) == H5T_FLOAT ? H5Z_SO_FLOAT_DSCALE : H5Z_SO_INT,
                           H5Tget_class(type.get()) == H5T_FLOAT ? 2 : H5Z_SO_INT_MINBITS_DEFAULT);
        break;
      case Layout::EarlyAlloc:
        // Every chunk allocated (and filled) when the dataset is made: for small datasets only.
        if (!overflow && elements <= kMaxWrittenElements) H5Pset_alloc_time(dcpl.get(), H5D_ALLOC_TIME_EARLY);
        break;
      default:
        break;
    }
  } else if (d.layout == Layout::Compact && !overflow && elements * typeSize < 60000) {
    H5Pset_layout(dcpl.get(), H5D_COMPACT);
  }
  H5Dataset ds(H5Dcreate2(file, d.name.c_str(), type.get(), space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT));
  if (!ds) {
    // A filter or layout that does not suit the type: the dataset is stored plainly instead.
    H5Space plain(H5Scopy(space.get()));
    // A contiguous dataset cannot have unlimited maximum extents, so the retry needs a fixed-size
    // space.
    if (chunked) plain.reset(H5Screate_simple(rank, d.dims.data(), nullptr));
    ds.reset(H5Dcreate2(file, d.name.c_str(), type.get(), plain.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    if (!ds) return;
  }
  // Example: a Level 1B 89 GHz dataset of 6 × 486 = 2916 elements is written, while anything above
  // 2^17 elements or made by DsLarge is only declared.
  if (d.writeData && !overflow && elements > 0 && elements <= kMaxWrittenElements && !d.nullSpace) {
    const auto n = static_cast<std::size_t>(elements);
    if (d.values == Values::Raw || !isNumeric(type.get())) {
      // Variable-length types hold pointers in memory, so raw bytes are written only for
      // fixed-size types.
      if (H5Tis_variable_str(type.get()) <= 0 && H5Tget_class(type.get()) != H5T_VLEN && typeSize > 0) {
        std::vector<unsigned char> bytes(n * typeSize, 0);
        for (std::size_t i = 0; i < bytes.size() && !d.raw.empty(); ++i) bytes[i] = d.raw[i % d.raw.size()];
        // The file type serves as the memory type, so the bytes are stored as given, without
        // conversion.
        H5Dwrite(ds.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data());
      }
    } else {
      std::vector<double> values(n);
      for (std::size_t i = 0; i < n; ++i) {
        values[i] = d.values == Values::Usual ? usualValue(d, i) : patternValue(d.values, i);
      }
      // HDF5 converts the doubles into the dataset's numeric file type.
      H5Dwrite(ds.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    }
  }
  // Raw chunks come after the values, so they replace the stored first or last chunk.
  for (const RawChunk& c : d.chunks) writeRawChunk(ds.get(), type.get(), all, d, c);
  // Attributes are written last; a failed attribute leaves the dataset without it.
  if (d.scale) writeAttribute(ds.get(), "SCALE FACTOR", *d.scale);
  if (d.unit) writeAttribute(ds.get(), "UNIT", *d.unit);
}

// The product as an HDF5 file image, built in memory by the core driver.
std::vector<unsigned char> buildImage(const Product& p) {
  // The core driver keeps the file in memory. A backing store of 0 means nothing reaches the disk,
  // and the name only labels the file.
  H5Plist fapl(H5Pcreate(H5P_FILE_ACCESS));
  H5Plist fcpl(H5Pcreate(H5P_FILE_CREATE));
  if (!fapl || !fcpl || H5Pset_fapl_core(fapl.get(), 1 << 16, 0) < 0) return {};
  // Creation order of attributes is recorded and indexed unless OrderUntracked was applied.
  if (p.trackOrder) H5Pset_attr_creation_order(fcpl.get(), H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
  H5Pset_obj_track_times(fcpl.get(), 0);
  H5File file(H5Fcreate("kivo-fuzz-product.h5", H5F_ACC_TRUNC, fcpl.get(), fapl.get()));
  if (!file) return {};
  // Attributes and datasets are written in description order; each one that fails is skipped.
  for (const AttrSpec& a : p.attributes) writeAttribute(file.get(), a.name, a.value);
  for (const DatasetSpec& d : p.datasets) buildDataset(file.get(), p.datasets, d);
  // Flushed first, so that the image holds every object written.
  if (H5Fflush(file.get(), H5F_SCOPE_GLOBAL) < 0) return {};
  // A null buffer asks only for the size of the image.
  const ssize_t size = H5Fget_file_image(file.get(), nullptr, 0);
  if (size <= 0) return {};
  std::vector<unsigned char> image(static_cast<std::size_t>(size));
  // Any short copy gives no image, and the run is skipped.
  if (H5Fget_file_image(file.get(), image.data(), image.size()) != size) return {};
  return image;
}

// The grid position file a Level 3 product of this description reads (its name as the readers
// build it, since every quantity of the mapping file uses the plain grid of its projection).
void writeGridFile(const Product& p) {
  // Only Level 3 products read a grid position file.
  if (p.level != ProductLevel::L3) return;
  const char* prefix = p.projection == 0 ? "EQR_" : (p.projection == 1 ? "POLARSTEREO_NORTH_" : "POLARSTEREO_SOUTH_");
  // Example: EQR at 25 km gives data/EQR_25km.dat.
  const std::string path = g_folders.data + prefix + (p.km == 25 ? "25km.dat" : "10km.dat");
  // Example: the default 3 × 5 grid gives 15 cells, so 30 floats, 120 bytes. A count of 0 writes
  // an empty file.
  const long long cells = p.gridCells >= 0 ? p.gridCells : static_cast<long long>(p.gridRows) * p.gridCols;
  std::vector<float> records(static_cast<std::size_t>(cells) * 2);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (p.gridValues == Values::Raw && !p.gridRaw.empty()) {
      unsigned char b[4];
      // Each float takes the next 4 bytes of `gridRaw`, wrapping around.
      for (std::size_t k = 0; k < 4; ++k) b[k] = p.gridRaw[(4 * i + k) % p.gridRaw.size()];
      std::memcpy(&records[i], b, 4);
    } else if (p.gridValues != Values::Usual) {
      // Pattern values are counted per float, so latitudes and longitudes interleave through the
      // same sequence.
      records[i] = static_cast<float>(patternValue(p.gridValues, i));
    } else {
      const std::size_t cell = i / 2;
      const auto row = static_cast<double>(cell / static_cast<std::size_t>(std::max(p.gridCols, 1)));
      const auto col = static_cast<double>(cell % static_cast<std::size_t>(std::max(p.gridCols, 1)));
      // Example: cell 7 of a 5-column grid is row 1, column 2, giving latitude 70 and longitude
      // -40.
      records[i] = static_cast<float>(i % 2 == 0 ? 80.0 - 10.0 * row : -170.0 + 65.0 * col);
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(records.size() * sizeof(float)));
}

// Removes all six grid files, so no file from an earlier run is found by a product of another
// projection or resolution.
void removeGridFiles() {
  for (const char* name : {"EQR_10km.dat", "EQR_25km.dat", "POLARSTEREO_NORTH_10km.dat", "POLARSTEREO_NORTH_25km.dat",
                           "POLARSTEREO_SOUTH_10km.dat", "POLARSTEREO_SOUTH_25km.dat"}) {
    std::error_code ec;
    fs::remove(g_folders.data + name, ec);
  }
}

// --- reading the description from the input ----------------------------------------------------

template <typename T, std::size_t N>
const T& pick(FuzzedDataProvider& in, const T (&values)[N]) {
  // On used-up input the index is 0, so every table lists its usual choice first.
  return values[in.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
}

// Case 0, the used-up-input choice, keeps the usual text.
std::string chooseText(FuzzedDataProvider& in, const std::string& usual) {
  switch (in.ConsumeIntegralInRange(0, 8)) {
    case 0: return usual;
    case 1: return "";
    case 2: {
      const std::size_t sizes[] = {60001, 70000, 255, 256, 300000, 1u << 20};
      std::string s(pick(in, sizes), 'A');
      // Example: usual "AMSR2-L1B" with size 255 gives that text followed by 246 'A's.
      if (!usual.empty()) s.replace(0, std::min(usual.size(), s.size()), usual.substr(0, s.size()));
      return s;
    }
    case 3: return in.ConsumeRandomLengthString(512);
    case 4: return pick(in, kAlternativeTexts);
    // Bytes that are not valid UTF-8 on both sides of the usual text.
    case 5: return "\xff\xfe\x80" + usual + "\xc3";
    case 6: return usual + in.ConsumeRandomLengthString(16);
    // A prefix of the usual text, possibly empty.
    case 7: return usual.substr(0, in.ConsumeIntegralInRange<std::size_t>(0, usual.size()));
    // An embedded NUL, after which C-string readers stop.
    default: return usual + std::string(1, '\0') + "junk";
  }
}

// On used-up input this yields VarArray1, the usual text, number 0 and count 1, exactly what
// `rootAttributes` writes.
AttrValue chooseValue(FuzzedDataProvider& in, const std::string& usual) {
  AttrValue v;
  v.repr = static_cast<Repr>(in.ConsumeIntegralInRange(0, static_cast<int>(Repr::Count) - 1));
  v.text = chooseText(in, usual);
  v.number = pick(in, kNumbers);
  const int counts[] = {1, 2, 3, 0, 4097, kMaxAttributeElements};
  v.count = pick(in, counts);
  return v;
}

// Asks for 1 to `most` bytes, but `ConsumeBytes` returns fewer when the input runs short, and
// possibly none.
std::vector<unsigned char> chooseBytes(FuzzedDataProvider& in, std::size_t most) {
  return in.ConsumeBytes<unsigned char>(in.ConsumeIntegralInRange<std::size_t>(1, most));
}

// Attribute edits, dataset edits, and the grid file edit, drawn uniformly from 0 to Count - 1.
enum class Edit {
  AttrDrop, AttrReplace, AttrAdd, AttrMove, OrderUntracked,
  DsDrop, DsType, DsShape, DsLarge, DsScale, DsUnit, DsValues, DsLayout, DsLink, DsRawChunk, DsForeign, GridFile,
  Count
};

// The first switch handles the edits that need no dataset. Dataset edits choose their dataset
// afterwards.
void applyEdit(FuzzedDataProvider& in, Product& p) {
  const auto edit = static_cast<Edit>(in.ConsumeIntegralInRange(0, static_cast<int>(Edit::Count) - 1));
  // Called only after the emptiness checks, since `size() - 1` would wrap for an empty list.
  const auto attrIndex = [&] { return in.ConsumeIntegralInRange<std::size_t>(0, p.attributes.size() - 1); };
  const auto dsIndex = [&] { return in.ConsumeIntegralInRange<std::size_t>(0, p.datasets.size() - 1); };
  switch (edit) {
    case Edit::AttrDrop:
      if (!p.attributes.empty()) p.attributes.erase(p.attributes.begin() + static_cast<std::ptrdiff_t>(attrIndex()));
      return;
    case Edit::AttrReplace:
      if (!p.attributes.empty()) {
        AttrSpec& a = p.attributes[attrIndex()];
        // The new value is derived from the attribute's own current text.
        a.value = chooseValue(in, a.value.text);
      }
      return;
    case Edit::AttrAdd: {
      AttrSpec a;
      a.name = in.ConsumeBool() ? in.ConsumeRandomLengthString(64) : pick(in, kAttributeNames);
      a.value = chooseValue(in, pick(in, kAlternativeTexts));
      // The insert position may also be the end of the list.
      p.attributes.insert(p.attributes.begin() + static_cast<std::ptrdiff_t>(in.ConsumeIntegralInRange<std::size_t>(
                                                     0, p.attributes.size())),
                          std::move(a));
      return;
    }
    case Edit::AttrMove:
      if (p.attributes.size() > 1) {
        const std::size_t from = attrIndex();
        AttrSpec a = std::move(p.attributes[from]);
        p.attributes.erase(p.attributes.begin() + static_cast<std::ptrdiff_t>(from));
        // After the erase, the modulo allows any position from 0 up to the end.
        p.attributes.insert(p.attributes.begin() + static_cast<std::ptrdiff_t>(attrIndex() % (p.attributes.size() + 1)),
                            std::move(a));
      }
      return;
    case Edit::OrderUntracked:
      p.trackOrder = false;
      return;
    case Edit::GridFile: {
      // Example: a 3 × 5 grid offers -1 (one per cell), 0, 1, 14, 16 and 1000 cells.
      const long long cells[] = {-1, 0, 1, static_cast<long long>(p.gridRows) * p.gridCols - 1,
                                 static_cast<long long>(p.gridRows) * p.gridCols + 1, 1000};
      p.gridCells = pick(in, cells);
      p.gridValues = static_cast<Values>(in.ConsumeIntegralInRange(0, static_cast<int>(Values::Count) - 1));
      // Up to 64 bytes. `writeGridFile` falls back to zeros when this comes back empty.
      if (p.gridValues == Values::Raw) p.gridRaw = chooseBytes(in, 64);
      return;
    }
    default:
      break;
  }
  // Every remaining edit changes one dataset, so a product whose datasets are all dropped takes no
  // more of them.
  if (p.datasets.empty()) return;
  DatasetSpec& d = p.datasets[dsIndex()];
  switch (edit) {
    case Edit::DsDrop:
      // Erases by index, derived from the pointer.
      p.datasets.erase(p.datasets.begin() + (&d - p.datasets.data()));
      return;
    case Edit::DsType:
      d.type = static_cast<TypeChoice>(in.ConsumeIntegralInRange(0, static_cast<int>(TypeChoice::Count) - 1));
      return;
    case Edit::DsShape: {
      // Rank 0 makes a scalar dataspace.
      const int rank = in.ConsumeIntegralInRange(0, 5);  // 5: a null dataspace
      const std::vector<hsize_t> old = d.dims;
      d.scalarSpace = rank == 0;
      d.nullSpace = rank == 5;
      // New axes start at 1 and are then set below.
      d.dims.resize(rank == 5 ? 0 : static_cast<std::size_t>(rank), 1);
      for (std::size_t i = 0; i < d.dims.size(); ++i) {
        const hsize_t usual = i < old.size() ? old[i] : 1;
        // Each axis takes its old extent, a neighbour of it, a fixed width, or an extent that
        // needs more than 31 or 32 bits.
        const hsize_t extents[] = {usual, 0, 1, 2, usual + 1, usual > 0 ? usual - 1 : 0, 243, 486, 512, 3, 100000,
                                   hsize_t{1} << 31, (hsize_t{1} << 32) + 5};
        d.dims[i] = pick(in, extents);
      }
      return;
    }
    case Edit::DsLarge: {
      // Declared up to the largest extents the readers take, or just beyond, without data.
      const auto found = nominalRows().find(d.name);
      const hsize_t factors[] = {4, 1, 2, 5};
      const hsize_t factor = pick(in, factors);
      const bool scanAxisOnly = in.ConsumeBool();
      if (found != nominalRows().end()) {
        const std::int32_t nominal[3] = {found->second.dim0, found->second.dim1, found->second.dim2};
        d.dims.resize(static_cast<std::size_t>(found->second.rank));
        for (std::size_t i = 0; i < d.dims.size(); ++i) {
          // Matches `buildDataset`'s row axis: axis 1 for rank-3 datasets whose first nominal
          // extent is below 16.
          const bool scanAxis = d.dims.size() == 3 && found->second.dim0 < 16 ? i == 1 : i == 0;
          if (scanAxisOnly && !scanAxis) continue;
          d.dims[i] = static_cast<hsize_t>(std::max(nominal[i], 1)) * factor;
        }
      } else {
        // Names no table knows get every extent times 1000, with a zero extent counted as 1.
        for (hsize_t& e : d.dims) e = std::max<hsize_t>(e, 1) * 1000;
      }
      d.writeData = false;
      // Unchunked layouts move to `Usual`, so the dataset is chunked.
      if (d.layout == Layout::Contiguous || d.layout == Layout::Compact) d.layout = Layout::Usual;
      d.scalarSpace = d.nullSpace = false;
      return;
    }
    case Edit::DsScale:
      // One draw in four removes the scale factor.
      if (in.ConsumeIntegralInRange(0, 3) == 0) {
        d.scale.reset();
      } else {
        AttrValue v = chooseValue(in, "0.01");
        // Half the time the value stays a scalar float32 whatever its text.
        if (in.ConsumeBool()) v.repr = Repr::Float32;
        d.scale = v;
      }
      return;
    case Edit::DsUnit:
      if (in.ConsumeIntegralInRange(0, 3) == 0) {
        d.unit.reset();
      } else {
        // The base text is the current unit, or "K" when the unit was removed.
        d.unit = chooseValue(in, d.unit ? d.unit->text : "K");
      }
      return;
    case Edit::DsValues:
      d.values = static_cast<Values>(in.ConsumeIntegralInRange(0, static_cast<int>(Values::Count) - 1));
      // Up to 256 bytes, repeated over every element.
      if (d.values == Values::Raw) d.raw = chooseBytes(in, 256);
      return;
    case Edit::DsLayout: {
      d.layout = static_cast<Layout>(in.ConsumeIntegralInRange(0, static_cast<int>(Layout::Count) - 1));
      // 0 keeps the generator's choice of rows per chunk.
      const hsize_t rows[] = {0, 1, 2, 3, 7, 1000};
      d.chunkRows = pick(in, rows);
      return;
    }
    case Edit::DsLink:
      d.link = static_cast<Link>(in.ConsumeIntegralInRange(0, static_cast<int>(Link::Count) - 1));
      // Drawn for every link kind, but read only for `HardAlias`.
      d.aliasOf = dsIndex();
      return;
    case Edit::DsRawChunk: {
      RawChunk c;
      c.last = in.ConsumeBool();
      // No bits, the deflate bit, another bit, or every bit.
      const std::uint32_t masks[] = {0, 1, 2, 0xFFFFFFFFu};
      c.filterMask = pick(in, masks);
      c.deflate = !in.ConsumeBool();
      c.plainSize = in.ConsumeIntegralInRange(0, 5);
      c.payload = chooseBytes(in, 4096);
      // Guarantees one byte, since `writeRawChunk` repeats the payload by modulo its size.
      if (c.payload.empty()) c.payload.push_back(0);
      d.chunks.push_back(std::move(c));
      // Forces a chunked, deflated dataset, without which `writeRawChunk` writes nothing.
      d.layout = Layout::Deflate;
      return;
    }
    case Edit::DsForeign: {
      // A dataset of another level, so that labels of other tables find something.
      Product other;
      other.level = static_cast<ProductLevel>(in.ConsumeIntegralInRange(0, 4));
      other.mark = in.ConsumeBool() ? 'H' : 'L';
      other.brightness = in.ConsumeBool();
      other.scans = p.scans;
      other.overlap = p.overlap;
      layout(other);
      // A copy of one of the other layout's datasets, with its usual type, values and attributes.
      DatasetSpec foreign = other.datasets[in.ConsumeIntegralInRange<std::size_t>(0, other.datasets.size() - 1)];
      const bool present = std::any_of(p.datasets.begin(), p.datasets.end(),
                                       [&](const DatasetSpec& e) { return e.name == foreign.name; });
      // A name already present is skipped: two datasets under one name would collide in the file.
      if (!present) p.datasets.push_back(std::move(foreign));
      return;
    }
    default:
      return;
  }
}

// Consumes the level and its variant first, then the sizes, the operations and finally the edits.
// Used-up input gives Level 1B with 4 scans, overlap 1, every phase and every label.
Product describe(FuzzedDataProvider& in, Ops& ops) {
  Product p;
  p.level = static_cast<ProductLevel>(in.ConsumeIntegralInRange(0, 4));
  if (p.level == ProductLevel::L2) {
    p.mark = in.ConsumeBool() ? 'H' : 'L';
    const char* const codes[] = {"SST", "TPW", "CLW", "PRC", "SSW", "SIC", "SND", "SMC"};
    p.quantity = pick(in, codes);
  } else if (p.level == ProductLevel::L3) {
    p.monthly = in.ConsumeBool();
    p.km = in.ConsumeBool() ? 25 : 10;
    p.projection = in.ConsumeIntegralInRange(0, 2);
    // Negated, so used-up input gives a brightness temperature product.
    p.brightness = !in.ConsumeBool();
    // The generator's quantities: sea surface temperature on the global grid, sea ice on the
    // polar ones.
    const char* const codes[] = {p.projection == 0 ? "SST" : "SIC", "TPW", "SST", "SND"};
    // The first code depends on the projection: SST on the global grid, SIC on the polar ones.
    p.quantity = pick(in, codes);
  }
  const int layers[] = {3, 1, 2};
  p.layers = pick(in, layers);
  const int scans[] = {4, 1, 2, 3, 6, 9};
  p.scans = pick(in, scans);
  const int overlaps[] = {1, 0, 2};
  p.overlap = pick(in, overlaps);
  // Grid shapes for Level 3, starting with the default 3 × 5.
  const int grids[][2] = {{3, 5}, {1, 1}, {2, 7}, {6, 4}};
  const auto& grid = grids[in.ConsumeIntegralInRange(0, 3)];
  p.gridRows = grid[0];
  p.gridCols = grid[1];
  // The layout uses the sizes chosen above, so it must come after them and before any edit.
  layout(p);

  // Focus 0 runs every phase; values 1 to 4 each keep one phase of `runModel` and `runLibrary`.
  ops.focus = in.ConsumeIntegralInRange(0, 4);
  ops.channel = in.ConsumeIntegralInRange(0, 100);
  ops.range = in.ConsumeIntegralInRange(0, 11);
  ops.area = in.ConsumeIntegralInRange(0, 6);
  // Negated, so used-up input reads every label of the level's table.
  ops.everyLabel = !in.ConsumeBool();
  if (!ops.everyLabel) {
    const int reads = in.ConsumeIntegralInRange(1, 6);
    for (int i = 0; i < reads; ++i) {
      ops.reads.emplace_back(in.ConsumeIntegralInRange<int>(0, static_cast<int>(allLabels().size()) - 1),
                             in.ConsumeIntegralInRange(0, 3));
    }
  }
  // Edits come last and stop at 48 or when the input runs out.
  for (int e = 0; e < kMaxEdits && in.remaining_bytes() > 0; ++e) applyEdit(in, p);
  return p;
}

// --- running the program over the product -----------------------------------------------------

// Every reader call is bounded by the processor time it takes (all threads), which a loaded
// machine does not stretch; libFuzzer's own timeout only catches a run that hangs.
constexpr double kCallSeconds = 1.0;

// CPU time of the whole process, summed over its threads.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Returns the call's own result, unchanged. A call that uses more than one second of CPU time
// aborts with its name and the time spent.
template <typename Call>
auto bounded(const char* what, Call&& call) {
  const double start = cpuSeconds();
  auto result = call();
  const double spent = cpuSeconds() - start;
  if (spent > kCallSeconds) {
    std::fprintf(stderr, "%s took %.2f s of processor time\n", what, spent);
    std::abort();
  }
  return result;
}

// Scan ranges (begin, end) of the reads, by index; s stands for the scan count.
std::pair<int, int> scanRange(int index, int s) {
  // Example with s = 4: index 4 gives {2, 3}, 6 gives the reversed {3, 2}, 8 gives {1, 9} past the
  // end and 9 gives {5, 6} beyond every scan. With s = 1, index 4 gives {2, 0}.
  switch (index) {
    case 0: return {kivo::io::kAllScans, kivo::io::kAllScans};
    case 1: return {1, s};
    case 2: return {1, 1};
    case 3: return {s, s};
    case 4: return {2, s - 1};
    case 5: return {0, 1};
    case 6: return {3, 2};
    case 7: return {-5, -1};
    case 8: return {1, s + 5};
    case 9: return {s + 1, s + 2};
    case 10: return {1, INT_MAX};
    default: return {INT_MIN, 1};
  }
}

// Coordinates are degrees times 10^6, as the whole-globe box shows with 180000000.
kivo::model::HdfOutputArea box(std::int32_t lon1, std::int32_t lat1, std::int32_t lon2, std::int32_t lat2) {
  kivo::model::HdfOutputArea a;
  a.lon1 = lon1;
  a.lat1 = lat1;
  a.lon2 = lon2;
  a.lat2 = lat2;
  return a;
}

// Areas by index: whole globe, a corner of the usual swath, across the date line, empty,
// projected, a failing projection, and one meridian.
kivo::model::HdfOutputArea outputArea(int index) {
  switch (index) {
    case 0: return box(-180000000, -90000000, 180000000, 90000000);   // the whole globe
    case 1: return box(100000000, -20000000, 101000000, -19000000);  // a corner of the usual swath
    case 2: return box(170000000, -30000000, -170000000, 30000000);  // across the date line
    case 3: return box(0, 0, 1000, 1000);                             // nothing in it
    case 4: {
      kivo::model::HdfOutputArea a = box(-180000000, -90000000, 180000000, 90000000);
      // An identity projection, with map bounds equal to the geographic box.
      a.project = [](std::int32_t lon, std::int32_t lat, std::int64_t& x, std::int64_t& y) {
        x = lon;
        y = lat;
        return true;
      };
      a.mapX1 = a.lon1;
      a.mapY1 = a.lat1;
      a.mapX2 = a.lon2;
      a.mapY2 = a.lat2;
      return a;
    }
    case 5: {
      kivo::model::HdfOutputArea a;
      // A projection that refuses every point, with the other fields left at their defaults.
      a.project = [](std::int32_t, std::int32_t, std::int64_t&, std::int64_t&) { return false; };
      return a;
    }
    default: return box(100000000, -90000000, 100000000, 90000000);  // one meridian
  }
}

// Runs a bounded read; it delivers exactly what its result counts, and nothing when it fails.
template <typename Call, typename Output>
void checkCount(const char* what, Call&& call, const Output& output) {
  // Example: a result of 3 must leave exactly 3 elements, and any negative result an empty output.
  const int rc = bounded(what, std::forward<Call>(call));
  FUZZ_CHECK(rc < 0 ? output.empty() : static_cast<std::size_t>(rc) == output.size());
}

// Reads a label as every output type (or the one chosen); the types it does not permit are
// refused by the library.
void readLabel(kivo::io::ProductHandle h, kivo::io::AccessLabel label, int begin, int end, int onlyType) {
  using namespace kivo::io;
  DimSize dims;
  // A rank outside 1 to 3 is accepted only as a failure code.
  const int rank = bounded("getDimSize", [&] { return getDimSize(h, label, dims); });
  FUZZ_CHECK(rank < 0 || (rank >= 1 && rank <= 3));
  // -1 reads all four output types; 0 to 3 reads only the chosen one.
  if (onlyType < 0 || onlyType == 0) {
    std::vector<std::int32_t> v;
    checkCount("getData (int)", [&] { return getData(h, v, begin, end, label); }, v);
  }
  if (onlyType < 0 || onlyType == 1) {
    std::vector<std::uint8_t> v;
    checkCount("getData (byte)", [&] { return getData(h, v, begin, end, label); }, v);
  }
  if (onlyType < 0 || onlyType == 2) {
    std::vector<float> v;
    checkCount("getData (float)", [&] { return getData(h, v, begin, end, label); }, v);
    // The grid read uses the same vector as the float read before it and is checked against its
    // own result.
    checkCount("getGridData", [&] { return getGridData(h, v, label); }, v);
  }
  if (onlyType < 0 || onlyType == 3) {
    std::vector<double> v;
    checkCount("getData (double)", [&] { return getData(h, v, begin, end, label); }, v);
  }
}

// The product I/O library's own operations, as the reader classes and tools call them.
void runLibrary(const std::string& path, const Product& p, const Ops& ops) {
  using namespace kivo::io;
  // A handle of 0 or below means the library refused the file, and this phase ends.
  const ProductHandle h = openProduct(path.c_str());
  if (h <= 0) return;
  // Computed once per run from `ops.range`, so every read of this phase shares one scan range.
  const int begin = scanRange(ops.range, p.scans).first;
  const int end = scanRange(ops.range, p.scans).second;
  std::string text;
  const int count = getMetaDataCount(h);
  // Metadata indexes start at 1, and at most 64 entries are read.
  for (int i = 1; i <= std::min(count, 64); ++i) {
    bounded("getMetaData", [&] { return getMetaData(h, i, text); });
    bounded("getMetaDataName", [&] { return getMetaDataName(h, i, text); });
  }
  for (const char* name : {"ProductName", "GranuleID", "Projection", "GeophysicalName", "CoRegistrationParameterA1"}) {
    bounded("getMetaDataByName", [&] { return getMetaDataByName(h, name, text); });
  }
  bounded("getOverlapScans", [&] { return getOverlapScans(h); });
  if (ops.focus == 0 || ops.focus == 2) {
    if (ops.everyLabel) {
      // Consecutive rows of the same label are read once.
      AccessLabel previous = 0;
      for (const LabelDef& row : labelTable(tableOf(p)).rows) {
        if (row.label == previous) continue;
        previous = row.label;
        readLabel(h, row.label, begin, end, -1);
      }
    } else {
      for (const auto& [index, type] : ops.reads) {
        readLabel(h, allLabels()[static_cast<std::size_t>(index)], begin, end, type);
      }
    }
    std::vector<std::uint8_t> quality;
    const int rc = bounded("getScanQuality", [&] { return getScanQuality(h, quality, begin, end, kLabelScanDataQuality); });
    // Example: a result of 6 scans must come with 6 × 512 = 3072 quality bytes.
    FUZZ_CHECK(rc < 0 ? quality.empty() : quality.size() == static_cast<std::size_t>(rc) * 512);
  }
  if (ops.focus == 0 || ops.focus == 3) {
    // Every geolocation label is read over the same scan range, whatever the level.
    for (const LabelDef& row : labelTable(TableId::Geolocation).rows) {
      std::vector<LatLon> positions;
      checkCount("getLatLon", [&] { return getLatLon(h, positions, begin, end, row.label); }, positions);
    }
    std::vector<ScanTimeRecord> records;
    // The leap-second table comes from the copy `LLVMFuzzerInitialize` placed in the data folder.
    checkCount("getScanTime", [&] { return getScanTime(h, begin, end, records, g_folders.data + "leapsec.dat"); }, records);
  }
  closeProduct(h);
}

// What the program does with a product: registration, the catalogue's questions, channel
// loading, scan times and the writer's copy of an area, which the program opens again.
void runModel(const std::string& path, const Product& p, const Ops& ops) {
  using namespace kivo::model;
  // Points the product model at the private data folder, with grid files and mapping file.
  ProductObjectSettings settings;
  settings.dataDirectory = g_folders.data;
  settings.meshDelayMs = 0;
  ComPrdctMngmnt products(settings);
  int slot = -1, projection = -1;
  bool known = false;
  std::string name;
  // A product the manager refuses ends this phase; the library phase still runs afterwards.
  if (bounded("ComOpenPrdctFile", [&] { return products.ComOpenPrdctFile(path, slot, name, projection, known); }) != 0) {
    return;
  }
  std::string text;
  // Every attribute the manager reports is read by index, name and value.
  for (int i = 0; i < products.ComGetAttrCount(slot); ++i) {
    products.ComGetAttrName(slot, i, text);
    products.ComGetAttrValue(slot, i, text);
  }
  kivo::catalogue::ChannelMask mask{};
  products.ComGetChnlMask(slot, mask);
  kivo::catalogue::ValueRange range;
  products.ComGetValueRange(slot, range);
  std::string date, time;
  products.ComGetObsDateTime(slot, date, time);
  products.ComGetObsEndDateTime(slot, date, time);
  products.ComGetResMark(slot);

  if (ops.focus == 0 || ops.focus == 1) {
    // The first, the middle and the last channel offered (each kind of position they take),
    // or the one channel chosen, offered or not.
    std::vector<int> channels;
    if (ops.channel == 0) {
      std::vector<int> offered;
      for (int chnl = 0; chnl < kivo::catalogue::kChnlCount; ++chnl) {
        if (mask[static_cast<std::size_t>(chnl)] != 0) offered.push_back(chnl);
      }
      // Example: 5 offered channels give 0, 2 and 4; one gives channel 0 once. With none offered,
      // the wrapped `size() - 1` fails the `i < size()` test.
      for (std::size_t i : {std::size_t{0}, offered.size() / 2, offered.size() - 1}) {
        if (i < offered.size() && std::find(channels.begin(), channels.end(), offered[i]) == channels.end()) {
          channels.push_back(offered[i]);
        }
      }
    } else {
      // Any channel from 0 to 99, whether offered or not.
      channels.push_back(ops.channel - 1);
    }
    for (int chnl : channels) {
      products.ComGetTitle(slot, chnl, text, true);
      if (bounded("ComLoadChnl", [&] { return products.ComLoadChnl(slot, chnl); }) != 0) continue;
      const ObsPoint* points = nullptr;
      int n = 0;
      // A loaded channel must yield its point array, with the same count the manager reports.
      FUZZ_CHECK(products.ComGetPointArray(slot, points, n, chnl) == 0);
      FUZZ_CHECK(n == products.ComGetPointCount(slot, chnl));
      std::int32_t lonLat[2];
      float value = 0.0f;
      // Reads the last point, index n - 1, to reach the end of the array.
      if (n > 0) FUZZ_CHECK(products.ComGetPoint(slot, n - 1, 0, lonLat, value, chnl) == 0);
    }
  }
  if (ops.focus == 0 || ops.focus == 3) {
    const int begin = scanRange(ops.range, p.scans).first;
    const int end = scanRange(ops.range, p.scans).second;
    std::vector<kivo::io::ScanTimeRecord> records;
    const int rc = bounded("ComGetScanTimes", [&] { return products.ComGetScanTimes(slot, begin, end, records); });
    // A result of 1 is accepted with any number of records. Any other non-negative result must
    // match the record count.
    FUZZ_CHECK(rc < 0 ? records.empty() : rc == 1 || records.size() == static_cast<std::size_t>(rc));
  }
  if (ops.focus == 0 || ops.focus == 4) {
    const PrdctType type = products.ComGetPrdctType(slot);
    const std::string out = g_folders.out + "/cut.h5";
    const kivo::model::HdfOutputArea area = outputArea(ops.area);
    // Only a finished cut is opened again; every other result must leave the folder empty.
    if (bounded("ComOutputHdf", [&] { return products.ComOutputHdf(slot, out, area); }) == kHdfOutputDone) {
      // The cut is a product of the same type that the program opens again.
      int cutSlot = -1;
      // The cut opens in the same manager, beside the original's slot.
      FUZZ_CHECK(products.ComOpenPrdctFile(out, cutSlot, name, projection, known) == 0);
      FUZZ_CHECK(products.ComGetPrdctType(cutSlot) == type);
      kivo::catalogue::ChannelMask cutMask{};
      products.ComGetChnlMask(cutSlot, cutMask);
      // Loads the first channel the cut offers.
      for (int chnl = 0; chnl < kivo::catalogue::kChnlCount; ++chnl) {
        if (cutMask[static_cast<std::size_t>(chnl)] != 0) {
          bounded("ComLoadChnl", [&] { return products.ComLoadChnl(cutSlot, chnl); });
          break;
        }
      }
      products.ComClosePrdct(cutSlot, true);
    } else {
      // A failed cut leaves nothing behind.
      std::error_code ec;
      // `fs::is_empty` gives false on an error, so a missing folder also fails the check.
      FUZZ_CHECK(fs::is_empty(g_folders.out, ec));
    }
    // Emptied either way, so the next run starts with an empty folder.
    emptyFolder(g_folders.out);
  }
  products.ComClosePrdct(slot, true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Turns off HDF5's automatic printing of error stacks, which every refused call would trigger.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  ::unsetenv("AMSR2_LEAP_DATA");
  ::unsetenv("IOTOOLKIT_DEBUG");
  std::error_code ec;
  // /dev/shm when it exists, so the files stay in memory; otherwise the system's temporary folder.
  const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path(ec);
  std::string pattern = (base / "kivo-fuzz-hdf5-XXXXXX").string();
  // `mkdtemp` replaces the XXXXXX in place; failing to make the folder ends the process.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  g_folders.root = pattern;
  g_folders.data = pattern + "/data/";
  g_folders.out = pattern + "/out";
  fs::create_directories(g_folders.data, ec);
  fs::create_directories(g_folders.out, ec);
  // Registered after the folders exist, so exit removes everything under root.
  std::atexit(removeFolders);
  // The installation's leap-second table and quantity mapping.
  const char* installed = std::getenv("KIVO_DATA_DIR");
  if (installed == nullptr) {
    std::fprintf(stderr, "fuzz_hdf5_product: KIVO_DATA_DIR is not set; scan times and Level 3 positions fail\n");
  } else {
    for (const char* name : {"leapsec.dat", "geophysical_file"}) {
      // Copy errors are kept in `ec` and ignored. A missing table only makes scan times and Level
      // 3 positions fail.
      fs::copy_file(fs::path(installed) / name, g_folders.data + name, fs::copy_options::overwrite_existing, ec);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Integers are consumed from the end of the input, byte payloads from the front.
  FuzzedDataProvider in(data, size);
  Ops ops;
  // The description is fixed for the rest of the run.
  const Product product = describe(in, ops);
  const std::vector<unsigned char> image = buildImage(product);
  // Building the image must leave no HDF5 object open, the in-memory file included.
  FUZZ_CHECK(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL) == 0);
  // A description HDF5 could not build into a file is skipped.
  if (image.empty()) return 0;
  // Old grid files go first, so only this product's file exists.
  removeGridFiles();
  writeGridFile(product);
  // The readers open products by path and HDF5 resolves the links of a path (a memfd's
  // /proc/self/fd entry leads nowhere), so the image goes to a file of the private folder, in
  // memory where /dev/shm is.
  const std::string path = g_folders.root + "/product.h5";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) std::abort();
  }
  // The model phase runs before the library phase; both open the same file by path.
  runModel(path, product, ops);
  runLibrary(path, product, ops);
  // Every file, dataset and attribute our code opened is closed again.
  FUZZ_CHECK(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL) == 0);
  // Every input that reaches here returns 0, so every input is kept in the corpus on its merits.
  return 0;
}
