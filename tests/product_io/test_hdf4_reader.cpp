// The AMSR/AMSR-E HDF4 reader: dimensions by product type, scaling, positions of swaths and
// grids, attributes, and damaged files.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

#include "product_io/readers/amsr_e_data.h"
#include "hdf4_gen.h"
#include "temp_dir.h"

#include <mfhdf.h>

namespace io = kivo::io;
using P = kivo::io::PrdctType;
namespace gen = kivo::gen;
using gen::Hdf4Level;
using gen::Hdf4Sensor;
using kivo::test::TempDir;

namespace {

class Hdf4Reader : public ::testing::Test {
 protected:
  std::unique_ptr<io::AMSR_E_data> product(Hdf4Sensor sensor, Hdf4Level level, const std::string& code = "SST",
                                           const std::string& projection = "E0", int scans = 8) {
    gen::Hdf4Options o;
    o.sensor = sensor;
    o.level = level;
    o.code = code;
    o.projection = projection;
    o.scans = scans;
    const std::string path = dir.file(gen::hdf4FileName(o));
    EXPECT_EQ(gen::writeHdf4Product(path, o), gen::kHdf4Ok);
    auto reader = std::make_unique<io::AMSR_E_data>(path);
    EXPECT_EQ(reader->open(), 0);
    return reader;
  }
  TempDir dir;
};

TEST_F(Hdf4Reader, DimensionsByProductType) {
  struct Case {
    Hdf4Sensor sensor;
    Hdf4Level level;
    io::PrdctType type;
    int low, high;
  };
  const Case cases[] = {
      {Hdf4Sensor::AmsrE, Hdf4Level::L1A, P::AmsrEL1A, 243, 486},
      {Hdf4Sensor::AmsrE, Hdf4Level::L1B, P::AmsrEL1B, 196, 392},
      {Hdf4Sensor::Amsr, Hdf4Level::L1A, P::AmsrL1A, 290, 580},
      {Hdf4Sensor::Amsr, Hdf4Level::L1B, P::AmsrL1B, 196, 392},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto reader = product(c.sensor, c.level);
    io::DimSize dims;
    ASSERT_EQ(reader->dimensions(31, dims, c.type), 2);
    EXPECT_EQ(dims.dims[0], 8);  // the scan count of attribute 28
    EXPECT_EQ(dims.dims[1], c.high);
    ASSERT_EQ(reader->dimensions(7, dims, c.type), 2);
    EXPECT_EQ(dims.dims[1], c.low);
  }
  // Other types take the shape of the data set.
  auto grid = product(Hdf4Sensor::AmsrE, Hdf4Level::L3);
  io::DimSize dims;
  ASSERT_EQ(grid->dimensions(2, dims, P::AmsrEL3), 2);
  EXPECT_EQ(dims.dims[0], 720);
  EXPECT_EQ(dims.dims[1], 1440);
  EXPECT_EQ(grid->dimensions(99, dims, P::AmsrEL3), 0);  // no such data set
}

TEST_F(Hdf4Reader, SwathValuesAndPositions) {
  auto reader = product(Hdf4Sensor::AmsrE, Hdf4Level::L1B);
  std::vector<float> values, low;
  std::vector<io::LatLon> positions, lowPositions;
  ASSERT_EQ(reader->readFloatWithPositions(31, values, positions, P::AmsrEL1B), 8 * 392);
  ASSERT_EQ(positions.size(), values.size());
  // Scan 3, pixels 0..4 hold the invalid code, delivered unscaled; the rest are tenths of K.
  EXPECT_EQ(values[gen::kHdf4InvalidScan * 392], -9999.0f);
  EXPECT_EQ(values[gen::kHdf4InvalidScan * 392 + 4], -9999.0f);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] == -9999.0f) continue;
    ASSERT_TRUE(values[i] > 50.0f && values[i] < 350.0f) << i << " " << values[i];
  }
  for (const io::LatLon& p : positions) ASSERT_TRUE(std::fabs(p.lat) <= 90 && std::fabs(p.lon) <= 180);

  // Low-frequency footprints lie between the two 89 GHz footprints they are made from.
  ASSERT_EQ(reader->readFloatWithPositions(7, low, lowPositions, P::AmsrEL1B), 8 * 196);
  for (int s = 0; s < 8; ++s) {
    for (int k = 0; k < 196; k += 13) {
      const io::LatLon& a = positions[static_cast<std::size_t>(s * 392 + 2 * k)];
      const io::LatLon& p = lowPositions[static_cast<std::size_t>(s * 196 + k)];
      EXPECT_NEAR(p.lat, a.lat, 0.5) << s << " " << k;
      EXPECT_NEAR(std::fmod(p.lon - a.lon + 540.0f, 360.0f) - 180.0f, 0.0, 0.5) << s << " " << k;
    }
  }
  std::vector<std::int32_t> ints;
  EXPECT_EQ(reader->readIntWithPositions(31, ints, positions, P::AmsrEL1B), 0);  // slot 0 reads nothing
  EXPECT_TRUE(ints.empty());
  EXPECT_EQ(reader->readFloatWithPositions(99, values, positions, P::AmsrEL1B), -1);
  EXPECT_TRUE(values.empty());
}

TEST_F(Hdf4Reader, ScaleFactorsByLevelAndProductCode) {
  struct Case {
    Hdf4Level level;
    const char* code;
    io::PrdctType type;
    int dataCode;
    double scale;
  };
  // The reader's factor against the generator's stored integers.
  const Case cases[] = {
      {Hdf4Level::L1A, "SST", P::AmsrEL1A, 31, 1.0},   {Hdf4Level::L2, "SST", P::AmsrEL2, 3, 0.1},
      {Hdf4Level::L2, "CLW", P::AmsrEL2, 3, 0.001},   {Hdf4Level::L3, "IC0", P::AmsrEL3, 2, 1.0},
      {Hdf4Level::L3, "SM0", P::AmsrEL3, 2, 0.001},   {Hdf4Level::L3, "SST", P::AmsrEL3, 2, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Enough scans to leave the Antarctic start of the half orbit for open ocean.
    auto reader = product(Hdf4Sensor::AmsrE, c.level, c.code, "E0", 600);
    std::vector<float> values;
    std::vector<io::LatLon> positions;
    ASSERT_GT(reader->readFloatWithPositions(c.dataCode, values, positions, c.type), 0);
    // Every valid value is a whole multiple of the factor.
    int valid = 0;
    for (float v : values) {
      if (v < 0) continue;
      ++valid;
      const double units = v / c.scale;
      ASSERT_NEAR(units, std::round(units), 0.01 + std::fabs(units) * 1e-6) << v;
    }
    EXPECT_GT(valid, 0);
  }
}

TEST_F(Hdf4Reader, GridPositions) {
  auto eqr = product(Hdf4Sensor::AmsrE, Hdf4Level::L3);
  std::vector<float> values;
  std::vector<io::LatLon> positions;
  ASSERT_EQ(eqr->readFloatWithPositions(2, values, positions, P::AmsrEL3), 720 * 1440);
  EXPECT_EQ(positions[0].lat, -90.0f);
  EXPECT_EQ(positions[0].lon, 0.0f);
  EXPECT_EQ(positions[720].lon, 180.0f);
  EXPECT_EQ(positions[721].lon, -179.75f);
  EXPECT_EQ(positions[1439].lon, -0.25f);
  EXPECT_EQ(positions[1440].lat, -89.75f);

  for (const char* projection : {"PN", "PS"}) {
    SCOPED_TRACE(projection);
    auto polar = product(Hdf4Sensor::AmsrE, Hdf4Level::L3, "IC0", projection);
    ASSERT_GT(polar->readFloatWithPositions(2, values, positions, P::AmsrEL3), 0);
    const bool north = projection[1] == 'N';
    int placed = 0;
    for (const io::LatLon& p : positions) {
      if (p.lat == -9999.0f) continue;
      ++placed;
      ASSERT_TRUE(north ? p.lat >= 0 : p.lat <= 0) << p.lat;
      ASSERT_LE(std::fabs(p.lon), 180.0f);
    }
    EXPECT_GT(placed, static_cast<int>(positions.size() * 9 / 10));
  }
}

TEST_F(Hdf4Reader, AttributesAndWritingSlots) {
  auto reader = product(Hdf4Sensor::AmsrE, Hdf4Level::L2);
  const int count = reader->attributeCount();
  ASSERT_GE(count, 29);
  std::string name, value;
  int size = 0;
  bool sawGranule = false;
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(reader->attributeName(i, name, size), 0);
    EXPECT_EQ(name.find(' '), std::string::npos);  // spaces removed
    ASSERT_GE(reader->attributeByIndex(i, value), 0);
    if (name == "LocalGranuleID") sawGranule = true;
  }
  EXPECT_TRUE(sawGranule);
  EXPECT_EQ(reader->attributeName(count, name, size), -1);
  EXPECT_EQ(reader->attributeByIndex(-1, value), -1);
  EXPECT_EQ(reader->attributeByName("ShortName", value), 1);
  EXPECT_EQ(reader->findAttribute("Local Granule ID", value), 0);
  EXPECT_EQ(value.substr(18, 3), "SST");
  EXPECT_EQ(reader->findAttribute("No Such Attribute", value), -1);
  EXPECT_EQ(reader->path(), "");
  std::vector<float> buffer;
  EXPECT_EQ(reader->readFloat(3, 1, 1, buffer), -1);
  EXPECT_EQ(reader->writeFloat(3, 1, 1, buffer), -1);
  EXPECT_EQ(reader->openForWriting(), -1);
  EXPECT_EQ(reader->close(), 0);
  EXPECT_EQ(reader->attributeCount(), 0);
}

TEST_F(Hdf4Reader, DamagedFilesAreRefused) {
  auto good = product(Hdf4Sensor::AmsrE, Hdf4Level::L1B);
  const std::string bytes = kivo::test::readBytes(dir.file("AMSR-E_L1B.00"));
  good.reset();
  const std::string cases[] = {
      bytes.substr(0, 4) + std::string(2000, 'x'),  // the signature, then garbage
      bytes.substr(0, 600),                          // truncated in the descriptors
      bytes.substr(0, bytes.size() * 9 / 10),        // truncated in the data
      std::string(),
  };
  int n = 0;
  for (const std::string& content : cases) {
    const std::string path = dir.file("damaged" + std::to_string(n++) + ".00");
    kivo::test::writeBytes(path, content);
    io::AMSR_E_data reader(path);
    EXPECT_EQ(reader.open(), 3) << n;
    std::vector<float> values;
    std::vector<io::LatLon> positions;
    EXPECT_EQ(reader.readFloatWithPositions(31, values, positions, P::AmsrEL1B), -1);
    io::DimSize dims;
    EXPECT_EQ(reader.dimensions(31, dims, P::AmsrEL1B), 0);
    EXPECT_EQ(reader.attributeCount(), 0);
  }
  io::AMSR_E_data missing(dir.file("missing.00"));
  EXPECT_EQ(missing.open(), 3);
}

// The data descriptors of an HDF4 file: each one's tag, the position of its 12-byte entry,
// and the offset and length of the element it describes.
struct Descriptor {
  unsigned tag;
  std::size_t entry, at, length;
};

unsigned long be(const std::string& b, std::size_t at, int bytes) {
  unsigned long v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

void setBe(std::string& b, std::size_t at, int bytes, unsigned long v) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
}

std::vector<Descriptor> descriptors(const std::string& b) {
  std::vector<Descriptor> out;
  for (std::size_t block = 4; block != 0; block = be(b, block + 2, 4)) {
    const unsigned long count = be(b, block, 2);
    for (unsigned long i = 0; i < count; ++i) {
      const std::size_t entry = block + 6 + 12 * i;
      out.push_back({static_cast<unsigned>(be(b, entry, 2)), entry, be(b, entry + 4, 4), be(b, entry + 8, 4)});
    }
  }
  return out;
}

const Descriptor& firstOf(const std::vector<Descriptor>& all, unsigned tag) {
  for (const Descriptor& d : all) {
    if (d.tag == tag) return d;
  }
  throw std::runtime_error("no such tag");
}

// Gives an element new contents, appended to the file.
void replaceElement(std::string& b, const Descriptor& d, const std::string& contents) {
  setBe(b, d.entry + 4, 4, b.size());
  setBe(b, d.entry + 8, 4, contents.size());
  b += contents;
}

// The vgroup and vdata records that the HDF4 library unpacks when it opens a file, trusting
// every count and length in them, are checked first: a file whose records do not add up is
// refused before the library reads past them.
TEST_F(Hdf4Reader, InconsistentRecordsAreRefusedBeforeTheLibraryReadsThem) {
  constexpr unsigned kVdataHeader = 1962, kVgroup = 1965;
  gen::Hdf4Options o;
  o.level = Hdf4Level::L2;
  o.scans = 4;
  const std::string good = dir.file("good.00");
  ASSERT_EQ(gen::writeHdf4Product(good, o), gen::kHdf4Ok);
  const std::string bytes = kivo::test::readBytes(good);
  const std::vector<Descriptor> all = descriptors(bytes);
  const Descriptor vg = firstOf(all, kVgroup);
  const Descriptor vh = firstOf(all, kVdataHeader);
  // A vgroup with two members that are vgroups or vdata, and the positions of their refs.
  std::size_t firstRef = 0, secondRef = 0;
  for (const Descriptor& d : all) {
    if (d.tag != kVgroup || secondRef != 0) continue;
    const std::size_t entries = be(bytes, d.at, 2);
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < entries; ++i) {
      const unsigned long tag = be(bytes, d.at + 2 + 2 * i, 2);
      if (tag == kVgroup || tag == kVdataHeader) members.push_back(d.at + 2 + 2 * entries + 2 * i);
    }
    if (members.size() >= 2) {
      firstRef = members[0];
      secondRef = members[1];
    }
  }
  ASSERT_NE(secondRef, 0u);
  // A root attribute: a vdata of class "Attr0.0" with one field of a few characters.
  Descriptor attribute{};
  for (const Descriptor& d : all) {
    if (d.tag == kVdataHeader && attribute.tag == 0 && bytes.substr(d.at, d.length).find("Attr0.0") != std::string::npos &&
        be(bytes, d.at + 8, 2) == 1 && be(bytes, d.at + 16, 2) < 200) {
      attribute = d;
    }
  }
  ASSERT_NE(attribute.tag, 0u);

  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"vgroup entries past the record", [&](std::string& b) { setBe(b, vg.at, 2, 0xFFFF); }},
      {"vgroup record too short for its version", [&](std::string& b) { setBe(b, vg.entry + 8, 4, 3); }},
      {"vgroup of an unknown version", [&](std::string& b) { setBe(b, vg.at + vg.length - 5, 2, 5); }},
      {"vgroup listing a member twice", [&](std::string& b) { setBe(b, secondRef, 2, be(b, firstRef, 2)); }},
      {"vgroup stored as a special element", [&](std::string& b) { setBe(b, vg.entry, 2, kVgroup | 0x4000); }},
      {"vdata with a negative field count", [&](std::string& b) { setBe(b, vh.at + 8, 2, 0xFFFF); }},
      {"attribute with more values than its record holds",
       [&](std::string& b) { setBe(b, attribute.at + 10 + 6 * be(b, attribute.at + 8, 2), 2, 200); }},
      {"vdata records beyond the file", [&](std::string& b) { setBe(b, vh.at + 2, 4, 0x7FFFFFFF); }},
      {"vdata name longer than the library's buffer",
       [&](std::string& b) {
         // Interlace, records, record size, field count, four values a field, the field names;
         // then the name, which is made 65 characters long.
         const std::string record = b.substr(vh.at, vh.length);
         const std::size_t fields = be(record, 8, 2);
         std::size_t name = 10 + 8 * fields;
         for (std::size_t i = 0; i < fields; ++i) name += 2 + be(record, name, 2);
         std::string longer = record.substr(0, name) + std::string(2, '\0') + std::string(65, 'x') +
                              record.substr(name + 2 + be(record, name, 2));
         setBe(longer, name, 2, 65);
         replaceElement(b, vh, longer);
       }},
  };
  {
    io::AMSR_E_data reader(good);
    EXPECT_EQ(reader.open(), 0);
  }
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = bytes;
    c.damage(damaged);
    const std::string path = dir.file("damaged" + std::to_string(n++) + ".00");
    kivo::test::writeBytes(path, damaged);
    io::AMSR_E_data reader(path);
    EXPECT_EQ(reader.open(), 3);
  }
}

// A data set whose values lie in another file, named by this one, is not read.
TEST_F(Hdf4Reader, ExternalElementsAreRefused) {
  const std::string path = dir.file("external.00");
  const int32 sd = SDstart(path.c_str(), DFACC_CREATE);
  ASSERT_NE(sd, FAIL);
  int32 dims[2] = {10, 10}, start[2] = {0, 0};
  const int32 set = SDcreate(sd, "Geophysical Data (SST)", DFNT_INT16, 2, dims);
  ASSERT_NE(SDsetexternalfile(set, dir.file("values.dat").c_str(), 0), FAIL);
  std::vector<int16> values(100, 1);
  ASSERT_NE(SDwritedata(set, start, nullptr, dims, values.data()), FAIL);
  SDendaccess(set);
  ASSERT_NE(SDend(sd), FAIL);
  io::AMSR_E_data reader(path);
  EXPECT_EQ(reader.open(), 3);
}

// How the grid of a hand-made Level 3 file is stored.
enum class GridStorage { Nothing, OneChunk, OneDeflatedChunk, DeflatedZeros };

// A Level 3 file with an equirectangular grid of rows x cols 16-bit values at reference 2,
// stored as asked, optionally after 1 MB of other data.
void writeLevel3Grid(const std::string& path, int rows, int cols, GridStorage storage, bool padding) {
  const int32 sd = SDstart(path.c_str(), DFACC_CREATE);
  ASSERT_NE(sd, FAIL);
  // Product code at character 15, projection at 24.
  const std::string granule = "AMSRE000000D_L3SST_25KM_E000";
  ASSERT_NE(SDsetattr(sd, "Local Granule ID", DFNT_CHAR8, static_cast<int32>(granule.size()), granule.data()), FAIL);
  int32 dims[2] = {rows, cols};
  const int32 grid = SDcreate(sd, "Geophysical Data (SST)", DFNT_INT16, 2, dims);
  ASSERT_EQ(SDidtoref(grid), 2);
  int32 start[2] = {0, 0};
  if (storage == GridStorage::OneChunk || storage == GridStorage::OneDeflatedChunk) {
    HDF_CHUNK_DEF chunk{};
    chunk.comp.chunk_lengths[0] = 10;
    chunk.comp.chunk_lengths[1] = 10;
    chunk.comp.comp_type = COMP_CODE_DEFLATE;
    chunk.comp.cinfo.deflate.level = 9;
    ASSERT_NE(SDsetchunk(grid, chunk, storage == GridStorage::OneChunk ? HDF_CHUNK : HDF_CHUNK | HDF_COMP), FAIL);
    std::vector<int16> values(100, 0);
    int32 edges[2] = {10, 10};
    ASSERT_NE(SDwritedata(grid, start, nullptr, edges, values.data()), FAIL);
  } else if (storage == GridStorage::DeflatedZeros) {
    comp_info deflate{};
    deflate.deflate.level = 9;
    ASSERT_NE(SDsetcompress(grid, COMP_CODE_DEFLATE, &deflate), FAIL);
    std::vector<int16> values(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0);
    ASSERT_NE(SDwritedata(grid, start, nullptr, dims, values.data()), FAIL);
  }
  SDendaccess(grid);
  if (padding) {
    int32 padDims[2] = {512, 1024};
    const int32 pad = SDcreate(sd, "Padding", DFNT_INT16, 2, padDims);
    std::vector<int16> values(512 * 1024);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int16>(i * 2654435761u >> 16);
    ASSERT_NE(SDwritedata(pad, start, nullptr, padDims, values.data()), FAIL);
    SDendaccess(pad);
  }
  ASSERT_NE(SDend(sd), FAIL);
}

// A data set is read only when the file holds what it declares: the library would hand out
// fill values for any declared extent, so a few kilobytes could make the reader allocate
// hundreds of megabytes.
TEST_F(Hdf4Reader, DataSetsLargerThanTheFileCanHoldAreRefused) {
  struct Case {
    const char* what;
    int rows, cols;
    GridStorage storage;
    bool padding;
    int expected;
  };
  const Case cases[] = {
      {"no stored data", 2000, 4000, GridStorage::Nothing, false, -1},
      {"uncompressed, larger than the file", 2000, 4000, GridStorage::OneChunk, true, -1},
      // Within the file's size times deflate's limit, but not within the set's own bytes.
      {"deflated, more than its bytes can give", 2000, 4000, GridStorage::OneDeflatedChunk, true, -1},
      // Zeros deflate the most: nearly deflate's limit, and still read.
      {"deflated zeros", 1000, 1000, GridStorage::DeflatedZeros, false, 1000 * 1000},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("grid" + std::to_string(n++) + ".00");
    writeLevel3Grid(path, c.rows, c.cols, c.storage, c.padding);
    io::AMSR_E_data reader(path);
    ASSERT_EQ(reader.open(), 0);
    io::DimSize dims;
    ASSERT_EQ(reader.dimensions(2, dims, P::AmsrEL3), 2);
    EXPECT_EQ(dims.dims[0], c.rows);
    std::vector<float> values;
    std::vector<io::LatLon> positions;
    EXPECT_EQ(reader.readFloatWithPositions(2, values, positions, P::AmsrEL3), c.expected);
    EXPECT_EQ(values.size(), static_cast<std::size_t>(std::max(c.expected, 0)));
  }
}

}  // namespace
