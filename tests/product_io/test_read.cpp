// Reads of labelled datasets: scaling, invalid values, scan ranges, derived labels, errors.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <utility>

#include "product_io/amsr2_io.h"
#include "product_io/geolocation.h"
#include "product_io/product_time.h"
#include "temp_dir.h"
#include "tiny_product.h"

namespace io = kivo::io;
using kivo::test::iota;
using kivo::test::Stored;
using kivo::test::TempDir;
using kivo::test::TinyProduct;

namespace {

constexpr const char* kBt6V = "Brightness Temperature (6.9GHz,V)";
constexpr const char* kBt89AV = "Brightness Temperature (89.0GHz-A,V)";
constexpr const char* kBt89AH = "Brightness Temperature (89.0GHz-A,H)";

// Opens a product for one test and closes it afterwards.
class Open {
 public:
  // Opens the product at construction, so each test gets its handle from a single line and cannot
  // forget to close it. Opening may fail and leave a non-positive error code in the handle. Tests
  // pass such codes on unchanged, for example to expect an error from the reads.
  explicit Open(const std::string& path) : handle_(io::openProduct(path.c_str())) {}
  // Only a positive handle is closed; a failed open holds zero or a negative code, and nothing is
  // handed to closeProduct for it.
  ~Open() {
    if (handle_ > 0) io::closeProduct(handle_);
  }
  io::ProductHandle get() const { return handle_; }

 private:
  io::ProductHandle handle_;
};

// Fixture whose temporary directory holds every file a test writes; dir.file joins a name onto it.
class ProductRead : public ::testing::Test {
 protected:
  TempDir dir;
};

// Each case writes one scan row of the given stored type and scale. The read then checks the
// results element by element. Worked for u16 at scale 0.01: 65535, 65534 and 65533 come back
// unchanged as invalid codes, 65532 gives 655.32 and 1000 gives 10. For i8 at scale 2, every value
// is scaled: -128 gives -256 and -1 gives -2. So no stored value of that type is passed through as
// a code.
TEST_F(ProductRead, FloatReadScalesValidValuesAndPassesInvalidCodes) {
  struct Case {
    const char* what;
    Stored type;
    std::vector<double> stored;
    float scale;
    std::vector<float> expected;
  };
  // The last values of each row are scaled and the earlier ones pass through. The i16 row passes
  // -32768 and -32766 but scales -32765 to -327.65. The f32 row passes -9999 and -9998 but turns
  // -9997 into -19994 at scale 2. The u8 row passes 255 and 253 but turns 252 into 126 at scale
  // 0.5.
  const std::vector<Case> cases = {
      {"u16", Stored::U16, {65535, 65534, 65533, 65532, 1000}, 0.01f, {65535, 65534, 65533, 655.32f, 10}},
      {"i16", Stored::I16, {-32768, -32766, -32765, 150}, 0.01f, {-32768, -32766, -327.65f, 1.5f}},
      {"f32", Stored::F32, {-9999, -9998, -9997, 12.5}, 2.0f, {-9999, -9998, -19994, 25}},
      {"u8", Stored::U8, {255, 253, 252, 7}, 0.5f, {255, 253, 126, 3.5f}},
      {"i8", Stored::I8, {-128, -1, 5}, 2.0f, {-256, -2, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TinyProduct p(dir.file(std::string(c.what) + ".h5"));
    // The second argument of head is the overlap scan count that partial scan ranges are offset
    // by; zero means scan 1 is stored row 0.
    p.head("AMSR2-L1B", 0);
    // One row holding all of the case's values, so a whole-dataset read returns exactly as many
    // elements as the case lists.
    const std::vector<unsigned long long> dims = {1, c.stored.size()};
    // The stored doubles are narrowed into a vector of the case's element type, because data
    // writes whatever element type it is handed; F64 has no branch here and would fail the case.
    switch (c.type) {
      case Stored::U16: p.data(kBt6V, c.type, dims, std::vector<std::uint16_t>(c.stored.begin(), c.stored.end()), c.scale); break;
      case Stored::I16: p.data(kBt6V, c.type, dims, std::vector<std::int16_t>(c.stored.begin(), c.stored.end()), c.scale); break;
      case Stored::F32: p.data(kBt6V, c.type, dims, std::vector<float>(c.stored.begin(), c.stored.end()), c.scale); break;
      case Stored::U8: p.data(kBt6V, c.type, dims, std::vector<std::uint8_t>(c.stored.begin(), c.stored.end()), c.scale); break;
      case Stored::I8: p.data(kBt6V, c.type, dims, std::vector<std::int8_t>(c.stored.begin(), c.stored.end()), c.scale); break;
      default: FAIL();
    }
    Open product(p.close());
    std::vector<float> out;
    // kAllScans at both ends asks for every stored row. The return value is the number of elements
    // delivered, checked before the elements so that a short read stops the case.
    ASSERT_EQ(io::getData(product.get(), out, io::kAllScans, io::kAllScans, 11050), static_cast<int>(c.expected.size()));
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << "element " << i;
  }
}

TEST_F(ProductRead, IntegerAndByteReadsRoundAndKeepLowBytes) {
  TinyProduct p(dir.file("int.h5"));
  p.head("AMSR2-L1B", 0)
      .data("Rx Offset_Gain Count", Stored::U16, {1, 4}, std::vector<std::uint16_t>{12345, 12351, 65535, 0}, 0.01f)
      .data("Observation Supplement", Stored::U16, {1, 4}, std::vector<std::uint16_t>{25549, 25650, 65534, 100}, 0.01f)
      .data("Scan Time", Stored::F64, {3}, std::vector<double>{1.5, -9999.0, 6.25e8}, 1.0f);
  Open product(p.close());

  std::vector<std::int32_t> ints;
  ASSERT_EQ(io::getData(product.get(), ints, io::kAllScans, io::kAllScans, 10290), 4);
  EXPECT_EQ(ints, (std::vector<std::int32_t>{123, 124, 65535, 0}));

  // 255.49 rounds to 255; 256.5 is not below 256, so the stored value's low byte is kept.
  std::vector<std::uint8_t> bytes;
  // The last two bytes follow the same rule: 65534 is an invalid code and keeps only its low byte,
  // while 100 at scale 0.01 gives 1.
  ASSERT_EQ(io::getData(product.get(), bytes, io::kAllScans, io::kAllScans, 10420), 4);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{255, 25650 & 0xFF, 65534 & 0xFF, 1}));

  std::vector<double> times;
  ASSERT_EQ(io::getData(product.get(), times, io::kAllScans, io::kAllScans, 10010), 3);
  EXPECT_EQ(times, (std::vector<double>{1.5, -9999.0, 6.25e8}));
}

// Scan numbers are counted from 1 after the overlap rows, so scan s maps to stored row overlap + s
// - 1. With overlap 20, scan 5 is row 24 and scan 0 is row 19, inside the overlap. Each result
// counts elements, two per row.
TEST_F(ProductRead, ScanRangesCountAfterTheOverlapScans) {
  // 45 stored rows of 2 pixels; row r holds r (pixel 0) and r + 1000 (pixel 1).
  std::vector<std::uint16_t> rows;
  for (std::uint16_t r = 0; r < 45; ++r) {
    rows.push_back(r);
    rows.push_back(static_cast<std::uint16_t>(r + 1000));
  }
  TinyProduct p(dir.file("scans.h5"));
  // Twenty overlap scans in front of the selectable rows, stored as 45 rows of 2 pixels.
  p.head("AMSR2-L1B", 20).data(kBt89AH, Stored::U16, {45, 2}, rows, 1.0f);
  Open product(p.close());

  struct Case {
    int begin, end;
    int result;
    int firstRow;
  };
  // 20..100 asks for rows 39..119, but only rows 39..44 exist, so 6 rows and 12 values come back.
  // -25 would start at row -6 and 30 at row 49, past the end, so both are refused rather than
  // clipped.
  const Case cases[] = {
      {5, 5, 2, 24},          // exactly one row
      {1, 3, 6, 20},
      {-9999, -9999, 90, 0},  // everything, overlap included
      {20, 100, 12, 39},      // clipped at the last stored row
      {0, 1, 4, 19},
      {-25, 1, io::kErrScanSelection, 0},
      {30, 30, io::kErrScanSelection, 0},
      {5, 4, io::kErrEndBeforeBegin, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.begin << ".." << c.end);
    std::vector<float> out;
    ASSERT_EQ(io::getData(product.get(), out, c.begin, c.end, 11180), c.result);
    if (c.result > 0) {
      EXPECT_EQ(out.front(), static_cast<float>(c.firstRow));
      // The last element is pixel 1 of the last row delivered. For 1..3 that is row 22 plus 1000,
      // which is 1022.
      EXPECT_EQ(out.back(), static_cast<float>(c.firstRow + c.result / 2 - 1 + 1000));
    } else {
      // Failed reads must leave the output empty, not partly filled.
      EXPECT_TRUE(out.empty());
    }
  }
}

// For a rank three dataset stored as bands by rows by pixels, the scan range picks rows on the
// middle axis in every band. With overlap 1, scans 2..3 are rows 2 and 3. The output is band 0's
// two rows followed by band 1's, which is 12 values.
TEST_F(ProductRead, RankThreeDatasetsSelectScansOnTheMiddleAxis) {
  // 2 bands x 4 rows x 3 pixels, value = band * 100 + row * 10 + pixel.
  std::vector<std::uint8_t> v;
  for (int b = 0; b < 2; ++b)
    for (int r = 0; r < 4; ++r)
      for (int px = 0; px < 3; ++px) v.push_back(static_cast<std::uint8_t>(b * 100 + r * 10 + px));
  TinyProduct p(dir.file("rank3.h5"));
  p.head("AMSR2-L1B", 1).data("Land_Ocean Flag 6 to 36", Stored::U8, {2, 4, 3}, v);
  Open product(p.close());
  std::vector<std::int32_t> out;
  ASSERT_EQ(io::getData(product.get(), out, 2, 3, 10340), 12);
  EXPECT_EQ(out, (std::vector<std::int32_t>{20, 21, 22, 30, 31, 32, 120, 121, 122, 130, 131, 132}));
}

// The overlap count is found under a differently cased attribute name too. For a Level 3 product a
// missing count is taken as zero. For Level 1B, a partial range with no count fails with -552.
TEST_F(ProductRead, OverlapScansAttributeVariants) {
  const std::vector<std::uint16_t> rows = iota<std::uint16_t>(10);
  {
    TinyProduct p(dir.file("alias.h5"));
    // With an overlap of 3 written as a string attribute, scan 1 is row 3, whose stored value
    // equals its row index.
    p.attr("ProductName", "AMSR2-L1B").attr("OverLapScans", "3").data(kBt89AH, Stored::U16, {10, 1}, rows);
    Open product(p.close());
    std::vector<float> out;
    ASSERT_EQ(io::getData(product.get(), out, 1, 1, 11180), 1);
    EXPECT_EQ(out[0], 3.0f);
  }
  {
    TinyProduct p(dir.file("l3.h5"));
    p.head("AMSR2-L3", -1, "GW1AM2_20120703_01D_EQMA_L3SGT36HA2220220")
        .data("Brightness Temperature (V)", Stored::U16, {10, 1}, rows);
    Open product(p.close());
    std::vector<float> out;
    // No overlap is written here, so scan 2 is row 1 and reads back 1.
    ASSERT_EQ(io::getData(product.get(), out, 2, 2, 31010), 1);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(io::getOverlapScans(product.get()), 0);
  }
  {
    TinyProduct p(dir.file("none.h5"));
    p.head("AMSR2-L1B", -1).data(kBt89AH, Stored::U16, {10, 1}, rows);
    Open product(p.close());
    std::vector<float> out;
    EXPECT_EQ(io::getData(product.get(), out, 1, 1, 11180), -552);
    // The whole dataset needs no overlap count.
    EXPECT_EQ(io::getData(product.get(), out, io::kAllScans, io::kAllScans, 11180), 10);
  }
}

// A label made of two datasets returns the selected rows of each member in turn. With overlap 1,
// scans 1..2 are rows 1 and 2, giving 3..6 from the V dataset and then 13..16 from the H dataset.
// getDimSize reports rank 3 as rows, pixels and then a member count of 2.
TEST_F(ProductRead, CompositeLabelsConcatenateTheirMembers) {
  TinyProduct p(dir.file("composite.h5"));
  p.head("AMSR2-L1B", 1)
      .data(kBt89AV, Stored::U16, {3, 2}, std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6})
      .data(kBt89AH, Stored::U16, {3, 2}, std::vector<std::uint16_t>{11, 12, 13, 14, 15, 16});
  Open product(p.close());
  std::vector<float> out;
  ASSERT_EQ(io::getData(product.get(), out, 1, 2, 11220), 8);
  EXPECT_EQ(out, (std::vector<float>{3, 4, 5, 6, 13, 14, 15, 16}));
  io::DimSize dims;
  EXPECT_EQ(io::getDimSize(product.get(), 11220, dims), 3);
  EXPECT_EQ(dims.dims[0], 3);
  EXPECT_EQ(dims.dims[1], 2);
  EXPECT_EQ(dims.dims[2], 2);
  // A member that is missing fails the whole read.
  EXPECT_EQ(io::getData(product.get(), out, 1, 2, 11230), io::kErrDatasetOpen);
  // The failed composite read empties the vector that the successful read above filled, so a stale
  // result cannot be mistaken for data.
  EXPECT_TRUE(out.empty());
}

// getDimSize returns the rank and fills dims with the extents, leaving unused slots at zero. Here
// one label reports the 4 x 10 dataset, several report the 4 x 5 latitude shape, and 21060 reports
// the three-dimensional layer data.
TEST_F(ProductRead, DimSizeOfGeolocationAndLayerLabels) {
  TinyProduct p(dir.file("dims.h5"));
  p.head("AMSR2-L2", 0, "GW1AM2_201207031905_234A_L2SGSSTLA2220220")
      .data("Latitude of Observation Point for 89A", Stored::F32, {4, 10}, std::vector<float>(40, 1.0f))
      .data("Latitude of Observation Point", Stored::F32, {4, 5}, std::vector<float>(20, 1.0f))
      .data("Geophysical Data", Stored::I16, {4, 5, 3}, std::vector<std::int16_t>(60, 1));
  Open product(p.close());
  struct Case {
    io::AccessLabel label;
    int rank;
    std::int32_t d0, d1, d2;
  };
  const Case cases[] = {
      {40070, 2, 4, 10, 0}, {40010, 2, 4, 5, 0}, {40090, 2, 4, 5, 0}, {40120, 2, 4, 5, 0},
      {40130, 2, 4, 5, 0},  {21040, 2, 4, 5, 0}, {21060, 3, 4, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    io::DimSize dims;
    EXPECT_EQ(io::getDimSize(product.get(), c.label, dims), c.rank);
    EXPECT_EQ(dims.dims[0], c.d0);
    EXPECT_EQ(dims.dims[1], c.d1);
    EXPECT_EQ(dims.dims[2], c.d2);
  }
}

// The Level 2 layer data is stored as rows by pixels by layers, so the layer is the fastest axis
// and each layer read strides through it. With overlap 1 and scale 0.5, scans 1..2 of layer 0 give
// -32766 * 0.5 = -16383, the passed-through -32767, 20 * 0.5 = 10 and 21 * 0.5 = 10.5.
TEST_F(ProductRead, LayerReadsPickLayersOfTheGeophysicalData) {
  // 3 rows x 2 pixels x 3 layers, value = layer * 100 + row * 10 + pixel; row 1 pixel 0 of
  // layer 0 holds -32766 (scaled in a layer read) and pixel 1 holds -32767 (passed through).
  std::vector<std::int16_t> v;
  for (int r = 0; r < 3; ++r)
    for (int px = 0; px < 2; ++px)
      for (int l = 0; l < 3; ++l) v.push_back(static_cast<std::int16_t>(l * 100 + r * 10 + px));
  // Index (row * 2 + pixel) * 3 + layer locates a value in the row, pixel, layer layout.
  v[(1 * 2 + 0) * 3 + 0] = -32766;
  v[(1 * 2 + 1) * 3 + 0] = -32767;
  TinyProduct p(dir.file("l2.h5"));
  p.head("AMSR2-L2", 1, "GW1AM2_201207031905_234A_L2SGSSTLA2220220")
      .data("Geophysical Data", Stored::I16, {3, 2, 3}, v, 0.5f);
  Open product(p.close());

  std::vector<float> out;
  ASSERT_EQ(io::getData(product.get(), out, 1, 2, 21030), 4);
  EXPECT_EQ(out, (std::vector<float>{-16383.0f, -32767.0f, 10.0f, 10.5f}));
  // Row 1, pixel 0 of layer 2 stores 210, and 210 * 0.5 = 105.
  ASSERT_EQ(io::getData(product.get(), out, 1, 1, 21050), 2);
  EXPECT_EQ(out, (std::vector<float>{105.0f, 105.5f}));
  // The all-layers read returns all 18 values ordered layer by layer. Each layer fills 3 rows x 2
  // pixels = 6 slots, so index 6 is layer 1's first value, 100 * 0.5.
  ASSERT_EQ(io::getData(product.get(), out, io::kAllScans, io::kAllScans, 21060), 18);
  EXPECT_EQ(out[6], 50.0f);  // layer 1, row 0, pixel 0
  std::vector<double> doubles;
  // Layer reads give float output; a double vector is refused with no data read.
  EXPECT_EQ(io::getData(product.get(), doubles, 1, 1, 21030), io::kErrOutputType);
}

// getGridData reads whole Level 3 grids with no scan range. It accepts grid labels only, and a
// Level 1B label is refused. The three datasets let each label's values show which dataset and
// layer it read.
TEST_F(ProductRead, LevelThreeGridReads) {
  // Two layers of 2 x 3 cells.
  std::vector<std::int16_t> geo;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      for (int l = 0; l < 2; ++l) geo.push_back(static_cast<std::int16_t>(l * 1000 + r * 10 + c));
  TinyProduct p(dir.file("l3m.h5"));
  p.head("AMSR2-L3", -1, "GW1AM2_20120700_01M_EQMA_L3SGSSTHA2220220")
      .data("Geophysical Data", Stored::I16, {2, 3, 2}, geo, 0.1f)
      .data("Average Number", Stored::I16, {2, 3, 2}, geo, 1.0f)
      .data("Brightness Temperature (H)", Stored::U16, {2, 3}, std::vector<std::uint16_t>{100, 200, 300, 400, 500, 65535}, 0.01f);
  Open product(p.close());

  std::vector<float> out;
  ASSERT_EQ(io::getGridData(product.get(), out, 31020), 6);
  // 500 at scale 0.01 gives 5, and the 65535 in the last cell comes back unscaled as an invalid
  // code.
  EXPECT_FLOAT_EQ(out[4], 5.0f);
  EXPECT_EQ(out[5], 65535.0f);
  ASSERT_EQ(io::getGridData(product.get(), out, 31320), 6);
  // 100 is layer 1's first stored value, 1000, at scale 0.1, so this label reads the second layer.
  EXPECT_FLOAT_EQ(out[0], 100.0f);
  // The all-layers label delivers the layers the file holds.
  ASSERT_EQ(io::getGridData(product.get(), out, 31340), 12);
  EXPECT_EQ(io::getGridData(product.get(), out, 31330), io::kErrEmptySelection);
  EXPECT_EQ(io::getGridData(product.get(), out, 11050), io::kErrNotGridLabel);
  std::vector<std::int32_t> counts;
  // The counts are read through getData with an integer output. The last cell of layer 1 is 1000 +
  // 1 * 10 + 2 = 1012, unscaled at factor 1.
  ASSERT_EQ(io::getData(product.get(), counts, io::kAllScans, io::kAllScans, 34560), 6);
  EXPECT_EQ(counts[5], 1012);
}

// An integer read of the quality bytes gives eight values per byte, least significant bit first.
// 0x01 comes out as 1 followed by seven zeros, and 0xA5 gives 1,0,1,0,0,1,0,1. A byte read of the
// same label returns the two bytes unexpanded.
TEST_F(ProductRead, QualityFlagsExpandIntoBitsForIntegerReads) {
  TinyProduct p(dir.file("quality.h5"));
  p.head("AMSR2-L1B", 0).data("Pixel Data Quality 89", Stored::U8, {1, 2}, std::vector<std::uint8_t>{0xA5, 0x01});
  Open product(p.close());
  std::vector<std::int32_t> bits;
  ASSERT_EQ(io::getData(product.get(), bits, io::kAllScans, io::kAllScans, 10480), 16);
  EXPECT_EQ(bits, (std::vector<std::int32_t>{1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
  std::vector<std::uint8_t> raw;
  ASSERT_EQ(io::getData(product.get(), raw, io::kAllScans, io::kAllScans, 10480), 2);
  EXPECT_EQ(raw, (std::vector<std::uint8_t>{0xA5, 0x01}));
}

// Each scan has a 512-byte quality record. With overlap 1, scans 2..3 are rows 2 and 3, so 1024
// bytes from offset 2 * 512 come back. The return value counts scans, not bytes.
TEST_F(ProductRead, ScanQualityDeliversRawRecords) {
  std::vector<std::uint8_t> records(4 * 512);
  // i * 7 truncated to a byte makes neighbouring records differ, so a read from the wrong offset
  // would not match.
  for (std::size_t i = 0; i < records.size(); ++i) records[i] = static_cast<std::uint8_t>(i * 7);
  TinyProduct p(dir.file("sq.h5"));
  p.head("AMSR2-L1B", 1).data("Scan Data Quality", Stored::U8, {4, 512}, records);
  Open product(p.close());
  std::vector<std::uint8_t> out;
  ASSERT_EQ(io::getScanQuality(product.get(), out, 2, 3, 10460), 2);
  ASSERT_EQ(out.size(), 1024u);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), records.begin() + 2 * 512));
  // No output type is permitted for the quality records through the general read.
  std::vector<std::int32_t> ints;
  EXPECT_EQ(io::getData(product.get(), ints, 1, 1, 10460), io::kErrOutputType);
}

// Each dataset written here breaks one check, and each case reads a label and expects that check's
// error code. The broken datasets are a rank three temperature, a dataset declared with over
// 100,000 scans, one written without its scale attribute, one with no rows, a string dataset and
// one never written. Labels 99999 and 0 are not defined at all.
TEST_F(ProductRead, MalformedDatasetsGetTheirErrorCodes) {
  TinyProduct p(dir.file("bad.h5"));
  p.head("AMSR2-L1B", 0)
      .data(kBt6V, Stored::U16, {1, 2, 2}, std::vector<std::uint16_t>{1, 2, 3, 4})                 // rank 3
      .empty("Brightness Temperature (6.9GHz,H)", Stored::U16, {2018 * 50, 243})                   // far too many scans
      .data("Brightness Temperature (7.3GHz,V)", Stored::U16, {1, 2}, std::vector<std::uint16_t>{1, 2}, 1.0f, false)
      .empty("Brightness Temperature (7.3GHz,H)", Stored::U16, {0, 243})
      .data("Scan Data Quality", Stored::U8, {2, 100}, std::vector<std::uint8_t>(200, 0));
  {
    // A dataset of strings where a temperature belongs.
    const hid_t file = static_cast<hid_t>(p.fileId());
    // A fixed-length string type of 8 bytes holds the seven characters written below plus their
    // terminating null.
    hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, 8);
    const hsize_t dims[2] = {1, 1};
    hid_t space = H5Screate_simple(2, dims, nullptr);
    hid_t ds = H5Dcreate2(file, "Brightness Temperature (10.7GHz,V)", type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(ds, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, "abcdefg");
    float one = 1.0f;
    hid_t aspace = H5Screate(H5S_SCALAR);
    // The string dataset gets a scale factor like the numeric ones, so its element type is what
    // sets it apart.
    hid_t attr = H5Acreate2(ds, "SCALE FACTOR", H5T_IEEE_F32LE, aspace, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(attr, H5T_NATIVE_FLOAT, &one);
    H5Aclose(attr);
    H5Sclose(aspace);
    H5Dclose(ds);
    H5Sclose(space);
    H5Tclose(type);
  }
  Open product(p.close());
  struct Case {
    io::AccessLabel label;
    int expected;
  };
  const Case cases[] = {
      {11050, io::kErrRank},          {11060, io::kErrExtents},      {11070, io::kErrAttrNotFound},
      {11080, io::kErrEmptySelection}, {11090, io::kErrNativeType},   {11100, io::kErrDatasetOpen},
      {99999, io::kErrUndefinedLabel}, {0, io::kErrUndefinedLabel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<float> out;
    EXPECT_EQ(io::getData(product.get(), out, io::kAllScans, io::kAllScans, c.label), c.expected);
    EXPECT_TRUE(out.empty());
  }
  io::DimSize dims;
  // getDimSize applies the same extent check as the read, so the oversized dataset is refused here
  // too.
  EXPECT_EQ(io::getDimSize(product.get(), 11060, dims), io::kErrExtents);
  std::vector<std::uint8_t> quality;
  // Quality records here are 100 bytes wide instead of 512, which the scan quality read reports as
  // an extent error.
  EXPECT_EQ(io::getScanQuality(product.get(), quality, 1, 1, 10460), io::kErrExtents);
  std::vector<float> out;
  // Handle 0 is refused as a null handle before any label or range is looked at.
  EXPECT_EQ(io::getData(0, out, 1, 1, 11050), io::kErrNullHandle);
}

// A sound product is written first so its bytes can be damaged. The cases are keeping only the
// first half, an HDF5 signature followed by filler bytes, an empty file and a path that does not
// exist. Every one must give kErrOpen, and so must a null path and an empty path.
TEST_F(ProductRead, DamagedFilesFailToOpen) {
  TinyProduct p(dir.file("whole.h5"));
  p.head("AMSR2-L1B", 0).data(kBt6V, Stored::U16, {200, 243}, std::vector<std::uint16_t>(200 * 243, 20000), 0.01f);
  const std::string whole = kivo::test::readBytes(p.close());

  kivo::test::writeBytes(dir.file("truncated.h5"), whole.substr(0, whole.size() / 2));
  kivo::test::writeBytes(dir.file("garbage.h5"), std::string("\x89HDF\r\n\x1a\n", 8) + std::string(4000, '\x5a'));
  kivo::test::writeBytes(dir.file("empty.h5"), "");
  for (const char* name : {"truncated.h5", "garbage.h5", "empty.h5", "missing.h5"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(io::openProduct(dir.file(name).c_str()), io::kErrOpen);
  }
  EXPECT_EQ(io::openProduct(nullptr), io::kErrOpen);
  EXPECT_EQ(io::openProduct(""), io::kErrOpen);
}

// Compressed datasets are read from their stored chunks. Whatever the chunk shape (partial
// chunks at both edges, one chunk, one row per chunk, chunks without compression), every read
// delivers what the same data stored contiguously gives.
TEST_F(ProductRead, ChunkedDatasetsReadAsContiguousOnes) {
  // 45 rows by 7 pixels by 3 layers. 45 is not a multiple of 8 and 7 is not a multiple of 3, so
  // the {8, 3} layout leaves partial chunks at the end of both axes.
  constexpr unsigned long long kRows = 45, kPixels = 7, kLayers = 3;
  std::vector<std::uint16_t> bt;
  std::vector<float> lat, lon;
  std::vector<std::uint8_t> flags;
  std::vector<std::int16_t> geo;
  for (unsigned long long r = 0; r < kRows; ++r) {
    for (unsigned long long px = 0; px < kPixels; ++px) {
      // Where (r * 7 + px) is a multiple of 11 the invalid code 65535 is stored, so the reads also
      // meet pass-through values. Row 0 pixel 0 is one of them.
      bt.push_back(static_cast<std::uint16_t>((r * 7 + px) % 11 == 0 ? 65535 : 20000 + r * 37 + px * 5));
      lat.push_back(static_cast<float>(r) * 0.25f - 5.0f + static_cast<float>(px) * 0.01f);
      lon.push_back(static_cast<float>(px) * 1.5f - 170.0f + static_cast<float>(r) * 0.003f);
      for (unsigned long long l = 0; l < kLayers; ++l) geo.push_back(static_cast<std::int16_t>(l * 1000 + r * 10 + px));
    }
  }
  for (int band = 0; band < 2; ++band) {
    // Two bands of flags, offset by 7 between bands and taken modulo 251, so they stay below 256
    // and the two bands differ.
    for (unsigned long long i = 0; i < kRows * kPixels; ++i) flags.push_back(static_cast<std::uint8_t>((band * 7 + i) % 251));
  }
  struct Layout {
    const char* name;
    std::vector<unsigned long long> chunk;  // of the rank 2 datasets; rank 3 ones add kLayers or lead with 1
    int gzip;
  };
  // The contiguous layout is the reference, and each other layout's read text must match it
  // exactly.
  const Layout layouts[] = {
      {"contiguous", {}, 0}, {"partial edge chunks", {8, 3}, 4}, {"one chunk", {kRows, kPixels}, 1},
      {"a row per chunk", {1, kPixels}, 6}, {"chunks without compression", {8, 3}, 0}};

  // Every read of both products as text, per scan range.
  const auto readAll = [&](const Layout& layout) {
    const std::string name = dir.file(std::string(layout.name) + ".h5");
    const std::string name2 = dir.file(std::string(layout.name) + "_l2.h5");
    TinyProduct l1(name);
    TinyProduct l2(name2);
    l1.head("AMSR2-L1B", 5);
    l2.head("AMSR2-L2", 5, "GW1AM2_201207031905_234A_L2SGSSTLA2220220");
    if (layout.chunk.empty()) {
      l1.data(kBt89AH, Stored::U16, {kRows, kPixels}, bt, 0.01f)
          .data("Latitude of Observation Point for 89A", Stored::F32, {kRows, kPixels}, lat, 2.0f)
          .data("Longitude of Observation Point for 89A", Stored::F32, {kRows, kPixels}, lon)
          .data("Land_Ocean Flag 6 to 36", Stored::U8, {2, kRows, kPixels}, flags);
      l2.data("Geophysical Data", Stored::I16, {kRows, kPixels, kLayers}, geo, 0.5f);
    } else {
      const auto& c = layout.chunk;
      l1.chunkedData(kBt89AH, Stored::U16, {kRows, kPixels}, bt, c, layout.gzip, 0.01f)
          .chunkedData("Latitude of Observation Point for 89A", Stored::F32, {kRows, kPixels}, lat, c, layout.gzip, 2.0f)
          .chunkedData("Longitude of Observation Point for 89A", Stored::F32, {kRows, kPixels}, lon, c, layout.gzip)
          .chunkedData("Land_Ocean Flag 6 to 36", Stored::U8, {2, kRows, kPixels}, flags, {1, c[0], c[1]}, layout.gzip);
      // The layer axis gets a chunk of 2 out of 3, so the layer data also has a partial chunk
      // along the axis the layer reads stride through.
      l2.chunkedData("Geophysical Data", Stored::I16, {kRows, kPixels, kLayers}, geo, {c[0], c[1], 2}, layout.gzip, 0.5f);
    }
    Open product(l1.close());
    Open level2(l2.close());
    std::ostringstream text;
    const std::pair<int, int> ranges[] = {{io::kAllScans, io::kAllScans}, {1, 40}, {3, 3}, {2, 13}, {30, 100}};
    for (const auto& [begin, end] : ranges) {
      std::vector<float> f;
      std::vector<std::int32_t> i;
      std::vector<io::LatLon> pos;
      text << "\n" << begin << ".." << end << " bt " << io::getData(product.get(), f, begin, end, 11180) << ":";
      for (float v : f) text << " " << v;
      // The same label read as integers checks the rounding path against the float one, on the
      // same chunks.
      text << " ints " << io::getData(product.get(), i, begin, end, 11180) << ":";
      for (std::int32_t v : i) text << " " << v;
      text << " positions " << io::getLatLon(product.get(), pos, begin, end, 40070) << ":";
      for (const io::LatLon& p : pos) text << " " << p.lat << "/" << p.lon;
      // The integer vector from the temperature read is reused here; the read must replace its
      // contents rather than append to them.
      text << " flags " << io::getData(product.get(), i, begin, end, 10340) << ":";
      for (std::int32_t v : i) text << " " << v;
      for (const io::AccessLabel label : {21030, 21050, 21060}) {
        text << " layer " << label << " " << io::getData(level2.get(), f, begin, end, label) << ":";
        for (float v : f) text << " " << v;
      }
    }
    return text.str();
  };
  const std::string expected = readAll(layouts[0]);
  // Guards the reference itself. All 315 values are read, the first is the code 65535, and 20005
  // and 20010 at scale 0.01 give 200.05 and 200.1.
  ASSERT_NE(expected.find(" bt 315: 65535 200.05 200.1"), std::string::npos) << expected.substr(0, 200);
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    EXPECT_EQ(readAll(layout), expected);
  }
}

// A compressed chunk whose bytes were damaged on disk fails the read instead of delivering
// whatever its inflation gives.
TEST_F(ProductRead, DamagedChunksFailTheRead) {
  // 64 rows in chunks of 16 rows give four chunks, so the second one starts at row 16.
  constexpr unsigned long long kRows = 64, kPixels = 50;
  std::vector<std::uint16_t> bt;
  std::vector<float> lat;
  std::uint32_t x = 12345;
  for (unsigned long long k = 0; k < kRows * kPixels; ++k) {
    // A linear congruential sequence makes the values vary, so the compressed chunks are not
    // trivially short and damage in their middle lands inside the deflate stream.
    x = x * 1103515245u + 12345u;
    bt.push_back(static_cast<std::uint16_t>(x >> 16));
    lat.push_back(static_cast<float>(x >> 8) * 1e-5f);
  }
  TinyProduct p(dir.file("damaged.h5"));
  p.head("AMSR2-L1B", 0)
      .chunkedData(kBt89AH, Stored::U16, {kRows, kPixels}, bt, {16, kPixels}, 4, 0.01f)
      .chunkedData("Latitude of Observation Point for 89A", Stored::F32, {kRows, kPixels}, lat, {16, kPixels}, 4)
      .chunkedData("Longitude of Observation Point for 89A", Stored::F32, {kRows, kPixels}, lat, {16, kPixels}, 4);
  const std::string path = p.close();
  {
    Open intact(path);
    std::vector<float> f;
    std::vector<io::LatLon> pos;
    // Both full reads succeed before any damage, so the later failures come from the altered bytes
    // alone.
    ASSERT_EQ(io::getData(intact.get(), f, io::kAllScans, io::kAllScans, 11180), static_cast<int>(kRows * kPixels));
    ASSERT_EQ(io::getLatLon(intact.get(), pos, io::kAllScans, io::kAllScans, 40070), static_cast<int>(kRows * kPixels));
  }
  // The middle of the second chunk of both datasets, overwritten.
  std::string bytes = kivo::test::readBytes(path);
  {
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    for (const char* name : {kBt89AH, "Latitude of Observation Point for 89A"}) {
      const hid_t ds = H5Dopen2(file, name, H5P_DEFAULT);
      const hid_t space = H5Dget_space(ds);
      hsize_t offset[2] = {0, 0};
      unsigned mask = 0;
      haddr_t address = 0;
      hsize_t size = 0;
      // Chunk index 1 is the second chunk in storage order, and the check on its offset confirms
      // it begins at row 16. Its file address and stored size mark the bytes to alter.
      ASSERT_GE(H5Dget_chunk_info(ds, space, 1, offset, &mask, &address, &size), 0) << name;
      ASSERT_EQ(offset[0], 16u);
      ASSERT_LE(address + size, bytes.size());
      // XOR with 0x5A changes 40 bytes starting a third of the way into the stored chunk, leaving
      // its start and end intact.
      for (hsize_t k = size / 3; k < size / 3 + 40; ++k) bytes[address + k] = static_cast<char>(bytes[address + k] ^ 0x5A);
      H5Sclose(space);
      H5Dclose(ds);
    }
    H5Fclose(file);
  }
  kivo::test::writeBytes(path, bytes);
  Open damaged(path);
  std::vector<float> f;
  std::vector<io::LatLon> pos;
  EXPECT_EQ(io::getData(damaged.get(), f, io::kAllScans, io::kAllScans, 11180), io::kErrRead);
  EXPECT_TRUE(f.empty());
  EXPECT_EQ(io::getLatLon(damaged.get(), pos, io::kAllScans, io::kAllScans, 40070), io::kErrRead);
  EXPECT_TRUE(pos.empty());
  // Rows of the intact first chunk still read.
  EXPECT_EQ(io::getData(damaged.get(), f, 1, 16, 11180), static_cast<int>(16 * kPixels));
}

// A dataset declared far larger than the data its file holds for it (chunks never written) is
// refused before anything is allocated for it, by every kind of read; declared as large with
// its data stored, it reads.
TEST_F(ProductRead, ExtentsBeyondTheStoredDataAreRefused) {
  // Each case declares its datasets at several times the usual extents but writes no data into
  // them. Every read path, both the data read and the position read, must refuse them with
  // kErrNoMemory before allocating, and leave its output empty.
  struct Case {
    const char* what;
    const char* product;
    const char* granule;
    std::vector<std::pair<const char*, Stored>> datasets;
    std::vector<unsigned long long> dims;
    io::AccessLabel label;
  };
  const Case cases[] = {
      {"temperatures", "AMSR2-L1B", "", {{kBt6V, Stored::U16}}, {4 * 2018, 4 * 243}, 11050},
      {"a geophysical layer", "AMSR2-L2", "GW1AM2_201207031905_234A_L2SGSSTLA2220220",
       {{"Geophysical Data", Stored::I16}}, {4 * 1978, 243, 3}, 21030},
      {"positions", "AMSR2-L1B", "",
       {{"Latitude of Observation Point for 89A", Stored::F32}, {"Longitude of Observation Point for 89A", Stored::F32}},
       {4 * 2018, 486}, 40070},
      {"a Level 3 grid", "AMSR2-L3", "GW1AM2_20120703_01D_EQMA_L3SGT36HA2220220",
       {{"Brightness Temperature (V)", Stored::U16}}, {2 * 1800, 2 * 3600}, 31010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TinyProduct p(dir.file("declared.h5"));
    p.head(c.product, 0, c.granule);
    for (const auto& [name, type] : c.datasets) p.empty(name, type, c.dims);
    Open product(p.close());
    std::vector<float> values;
    std::vector<io::LatLon> positions;
    // Geolocation labels go through getLatLon and all others through getData, so each case uses
    // the read its label belongs to.
    const int rc = io::isGeolocationLabel(c.label) ? io::getLatLon(product.get(), positions, io::kAllScans, io::kAllScans, c.label)
                                                   : io::getData(product.get(), values, io::kAllScans, io::kAllScans, c.label);
    EXPECT_EQ(rc, io::kErrNoMemory);
    EXPECT_TRUE(values.empty() && positions.empty());
  }
  // The same extents with their (well compressible) data stored.
  const std::vector<unsigned long long> dims = {4 * 2018, 4 * 243};
  TinyProduct p(dir.file("stored.h5"));
  // The same 8072 x 972 extents, stored in compressed chunks of 256 rows. Every value is 20000, so
  // the file stays small and the full read returns 20000 * 0.01 = 200 for each value.
  p.head("AMSR2-L1B", 0).chunkedData(kBt6V, Stored::U16, dims, std::vector<std::uint16_t>(dims[0] * dims[1], 20000),
                                     {256, dims[1]}, 9, 0.01f);
  Open product(p.close());
  std::vector<float> values;
  ASSERT_EQ(io::getData(product.get(), values, io::kAllScans, io::kAllScans, 11050), static_cast<int>(dims[0] * dims[1]));
  EXPECT_FLOAT_EQ(values.back(), 200.0f);
}

// A stored chunk that is a sound stream but not a whole chunk (a deflate stream of another
// length, or a chunk stored without deflate of another size) fails the read too, also among
// chunks never written: HDF5 would copy a whole chunk out of the shorter buffer. A chunk stored
// without deflate at its full size is sound and reads as stored.
TEST_F(ProductRead, ChunksOfTheWrongSizeFailTheRead) {
  // Chunks of the temperatures hold 4 rows of 50 two-byte values, which is 400 bytes. Latitude
  // chunks of 2 rows of four-byte floats are also 400 bytes, so one replacement buffer fits the
  // last chunk of both.
  constexpr unsigned long long kRows = 8, kPixels = 50, kChunkRows = 4;
  constexpr std::size_t kChunkBytes = kChunkRows * kPixels * 2;  // also the byte size of a float chunk of half the rows
  struct Case {
    const char* what;
    unsigned mask;      // bit 0: stored without deflate
    std::size_t bytes;  // stored bytes, or the length the deflate stream inflates to
    bool alone;         // the only chunk written, the others never were
    int expected;
  };
  const Case cases[] = {
      {"a deflate stream of ten bytes", 0, 10, false, io::kErrRead},
      {"a deflate stream a byte short", 0, kChunkBytes - 1, false, io::kErrRead},
      {"a deflate stream a byte too long", 0, kChunkBytes + 1, false, io::kErrRead},
      {"ten bytes stored without deflate", 1, 10, false, io::kErrRead},
      {"a deflate stream of ten bytes among chunks never written", 0, 10, true, io::kErrRead},
      {"a whole chunk stored without deflate", 1, kChunkBytes, false, static_cast<int>(kRows * kPixels)},
  };
  const std::vector<std::uint16_t> bt(kRows * kPixels, 20000);
  const std::vector<float> lat(kRows * kPixels, 10.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TinyProduct p(dir.file("wrong_size.h5"));
    p.head("AMSR2-L1B", 0)
        .chunkedData("Longitude of Observation Point for 89A", Stored::F32, {kRows, kPixels}, lat, {kChunkRows / 2, kPixels}, 4);
    if (c.alone) {
      // Deflated datasets whose chunks are never written.
      const auto unwritten = [&](const char* name, hid_t type, hsize_t chunkRows) {
        const hsize_t dims[2] = {kRows, kPixels};
        const hsize_t chunk[2] = {chunkRows, kPixels};
        const hid_t space = H5Screate_simple(2, dims, nullptr);
        const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(dcpl, 2, chunk);
        H5Pset_deflate(dcpl, 4);
        const hid_t ds = H5Dcreate2(static_cast<hid_t>(p.fileId()), name, type, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
        ASSERT_GE(ds, 0);
        const float one = 1.0f;
        const hid_t scalar = H5Screate(H5S_SCALAR);
        const hid_t attr = H5Acreate2(ds, "SCALE FACTOR", H5T_IEEE_F32LE, scalar, H5P_DEFAULT, H5P_DEFAULT);
        H5Awrite(attr, H5T_NATIVE_FLOAT, &one);
        H5Aclose(attr);
        H5Sclose(scalar);
        H5Dclose(ds);
        H5Pclose(dcpl);
        H5Sclose(space);
      };
      unwritten(kBt89AH, H5T_STD_U16LE, kChunkRows);
      unwritten("Latitude of Observation Point for 89A", H5T_IEEE_F32LE, kChunkRows / 2);
    } else {
      p.chunkedData(kBt89AH, Stored::U16, {kRows, kPixels}, bt, {kChunkRows, kPixels}, 4, 0.01f)
          .chunkedData("Latitude of Observation Point for 89A", Stored::F32, {kRows, kPixels}, lat, {kChunkRows / 2, kPixels}, 4);
    }
    // The last chunk of the temperatures and of the latitudes (both kChunkBytes long) replaced.
    std::vector<unsigned char> plain(c.bytes);
    // Alternating 0x10 and 0x27 bytes read as the little-endian value 0x2710, so a whole chunk
    // that is accepted shows a known value.
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<unsigned char>(i % 2 == 0 ? 0x10 : 0x27);
    std::vector<unsigned char> stored = plain;
    // Mask bit 0 clear means the stored bytes must pass through deflate, so they are compressed at
    // level 1. With the bit set, H5Dwrite_chunk records that deflate was skipped and the bytes are
    // stored raw.
    if ((c.mask & 1u) == 0) {
      uLongf packed = compressBound(static_cast<uLong>(plain.size()));
      stored.resize(packed);
      ASSERT_EQ(compress2(stored.data(), &packed, plain.data(), static_cast<uLong>(plain.size()), 1), Z_OK);
      stored.resize(packed);
    }
    const struct {
      const char* name;
      hsize_t firstRow;
    } targets[] = {{kBt89AH, kRows - kChunkRows}, {"Latitude of Observation Point for 89A", kRows - kChunkRows / 2}};
    for (const auto& t : targets) {
      const hid_t ds = H5Dopen2(static_cast<hid_t>(p.fileId()), t.name, H5P_DEFAULT);
      const hsize_t offset[2] = {t.firstRow, 0};
      ASSERT_GE(H5Dwrite_chunk(ds, H5P_DEFAULT, c.mask, offset, stored.size(), stored.data()), 0);
      H5Dclose(ds);
    }
    Open product(p.close());
    std::vector<float> f;
    std::vector<io::LatLon> pos;
    EXPECT_EQ(io::getData(product.get(), f, io::kAllScans, io::kAllScans, 11180), c.expected);
    EXPECT_EQ(io::getLatLon(product.get(), pos, io::kAllScans, io::kAllScans, 40070), c.expected);
    if (c.expected > 0) {
      // 0x2710 is 10000, and scaled by 0.01 it gives 100.
      EXPECT_FLOAT_EQ(f.back(), 0x2710 * 0.01f);  // the bytes 10 27, little-endian
    }
    // Rows of the intact first chunk still read.
    EXPECT_EQ(io::getData(product.get(), f, 1, kChunkRows, 11180), static_cast<int>(kChunkRows * kPixels));
  }
}

// Reads that go through HDF5's own pipeline (datasets stored unfiltered or shuffled before
// deflate, the scan times, the scan quality records) refuse a stored chunk that does not give
// a whole chunk before HDF5 copies a whole chunk out of it; whole chunks read as stored.
TEST_F(ProductRead, ChunksHandedToHdf5AreWholeOrTheReadFails) {
  // Scan time, scan quality and temperature datasets of 8 rows in chunks of 4. In each, the first
  // chunk is stored whole and only the last chunk's size varies from case to case.
  constexpr hsize_t kRows = 8, kChunkRows = 4;
  struct Dataset {
    const char* name;
    hid_t type;
    hsize_t columns;  // 0: rank 1
  };
  const Dataset datasets[] = {{"Scan Time", H5T_IEEE_F64LE, 0},
                              {"Scan Data Quality", H5T_STD_U8LE, 512},
                              {kBt89AH, H5T_STD_U16LE, 50}};
  struct Case {
    const char* what;
    bool shuffleDeflate;  // else stored without filters
    int sizeChange;       // bytes the last chunk's plain contents differ from a whole chunk
    bool tiny;            // ten bytes instead
  };
  const Case cases[] = {
      {"ten bytes without filters", false, 0, true},
      {"a byte short without filters", false, -1, false},
      {"a byte too long without filters", false, 1, false},
      {"a whole chunk without filters", false, 0, false},
      {"ten bytes shuffled and deflated", true, 0, true},
      {"a byte short shuffled and deflated", true, -1, false},
      {"a whole chunk shuffled and deflated", true, 0, false},
  };
  const std::string leapFile = std::string(KIVO_DATA_DIR) + "/leapsec.dat";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TinyProduct p(dir.file("pipeline.h5"));
    p.head("AMSR2-L1B", 0);
    for (const Dataset& d : datasets) {
      const int rank = d.columns == 0 ? 1 : 2;
      const hsize_t dims[2] = {kRows, d.columns};
      const hsize_t chunk[2] = {kChunkRows, d.columns};
      const hid_t space = H5Screate_simple(rank, dims, nullptr);
      const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
      H5Pset_chunk(dcpl, rank, chunk);
      if (c.shuffleDeflate) {
        H5Pset_shuffle(dcpl);
        H5Pset_deflate(dcpl, 4);
      }
      const hid_t ds = H5Dcreate2(static_cast<hid_t>(p.fileId()), d.name, d.type, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
      ASSERT_GE(ds, 0);
      const std::size_t chunkBytes = kChunkRows * (d.columns == 0 ? 1 : d.columns) * H5Tget_size(d.type);
      // Every plain byte is 0x10, so the byte shuffle leaves the contents unchanged. Deflating
      // them directly therefore stores what shuffle and deflate together would give. The size is
      // 10 bytes, or the whole chunk changed by sizeChange.
      std::vector<unsigned char> plain(c.tiny ? 10 : chunkBytes + c.sizeChange, 0x10);
      for (const hsize_t row : {hsize_t{0}, kRows - kChunkRows}) {
        std::vector<unsigned char> stored = row == 0 ? std::vector<unsigned char>(chunkBytes, 0x10) : plain;
        if (c.shuffleDeflate) {
          uLongf packed = compressBound(static_cast<uLong>(stored.size()));
          std::vector<unsigned char> z(packed);
          ASSERT_EQ(compress2(z.data(), &packed, stored.data(), static_cast<uLong>(stored.size()), 1), Z_OK);
          z.resize(packed);
          stored = std::move(z);
        }
        const hsize_t offset[2] = {row, 0};
        // Filter mask 0 records that every filter of the pipeline was applied, so HDF5 reverses
        // deflate and shuffle when it reads the chunk.
        ASSERT_GE(H5Dwrite_chunk(ds, H5P_DEFAULT, 0, offset, stored.size(), stored.data()), 0);
      }
      // The 512-wide quality records get no scale attribute. Scan time gets scale 1 and the
      // temperatures 0.01.
      if (d.columns != 512) {
        const float scale = d.columns == 0 ? 1.0f : 0.01f;
        const hid_t scalar = H5Screate(H5S_SCALAR);
        const hid_t attr = H5Acreate2(ds, "SCALE FACTOR", H5T_IEEE_F32LE, scalar, H5P_DEFAULT, H5P_DEFAULT);
        H5Awrite(attr, H5T_NATIVE_FLOAT, &scale);
        H5Aclose(attr);
        H5Sclose(scalar);
      }
      H5Dclose(ds);
      H5Pclose(dcpl);
      H5Sclose(space);
    }
    Open product(p.close());
    // Only a last chunk of exactly whole size reads. Every other case must give kErrRead from all
    // three read paths.
    const bool whole = !c.tiny && c.sizeChange == 0;
    const auto expected = [&](int rows) { return whole ? rows : io::kErrRead; };
    std::vector<io::ScanTimeRecord> times;
    std::vector<std::uint8_t> quality;
    std::vector<float> values;
    // getScanTime takes the leap second file from the test data directory and returns the number
    // of scans it reads.
    EXPECT_EQ(io::getScanTime(product.get(), io::kAllScans, io::kAllScans, times, leapFile), expected(kRows));
    EXPECT_EQ(io::getScanQuality(product.get(), quality, io::kAllScans, io::kAllScans, 10460), expected(kRows));
    EXPECT_EQ(io::getData(product.get(), values, io::kAllScans, io::kAllScans, 11180), expected(kRows * 50));
    // The rows of the sound first chunk still read.
    EXPECT_EQ(io::getScanTime(product.get(), 1, kChunkRows, times, leapFile), static_cast<int>(kChunkRows));
    EXPECT_EQ(io::getData(product.get(), values, 1, kChunkRows, 11180), static_cast<int>(kChunkRows * 50));
  }
}

}  // namespace
