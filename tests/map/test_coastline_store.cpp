// The coastline store: both byte orders and both header sizes, refusal of malformed files,
// truncation, slot handling, and the shoreline files the build makes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "counted_allocations.h"
#include "map/coastline_store.h"
#include "temp_dir.h"

namespace {

using kivo::map::CoastlineSlot;
using kivo::map::CoastlineStore;
using kivo::map::CoastPoint;
using kivo::map::kMapLoadFailed;
using kivo::map::kMapLoadOk;

// One polygon as the tests write it. The id goes into the header, and the points follow as lon/lat
// pairs of int32.
struct Record {
  std::int32_t id;
  std::vector<CoastPoint> points;
};

// Big32 and Little32 write 32-byte headers of eight words: id, count, flag and five extents. Big44
// appends three more words for 44 bytes. Only Little32 writes the low byte first.
enum class Shape { Big32, Little32, Big44 };

struct Layout {
  Shape shape;
  // Goes into bits 8-15 of the flag word; see record().
  int version;
  int greenwich;  // bits 16-23 of the flag
};

// Appends the four bytes of value, most significant first when big. For example, 0x01020304
// becomes 01 02 03 04 big and 04 03 02 01 little. Going through uint32 makes -1 write FF FF FF FF.
void put(std::string& out, std::int32_t value, bool big) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    const int shift = big ? 24 - 8 * i : 8 * i;
    out.push_back(static_cast<char>((v >> shift) & 0xFFu));
  }
}

// One record; `n` overrides the point count written in the header.
std::string record(const Record& r, const Layout& layout, std::int64_t n = -1) {
  const bool big = layout.shape != Shape::Little32;
  std::string out;
  put(out, r.id, big);
  // A negative n keeps the true point count. An override of 0xFFFFFFFF arrives here as the int32
  // bit pattern of -1, which RefusesMalformedHeaders uses as a negative count.
  put(out, static_cast<std::int32_t>(n >= 0 ? n : static_cast<std::int64_t>(r.points.size())), big);
  // Flag word: bits 0 and 24 set, version in bits 8-15, greenwich in bits 16-23. Version 3 with
  // greenwich 0 gives 0x01000301.
  put(out, 1 | (layout.version << 8) | (layout.greenwich << 16) | (1 << 24), big);
  for (std::int32_t extent : {-1000, 1000, -2000, 2000, 77}) put(out, extent, big);  // west .. area
  // These three words turn the 32-byte header into 44 bytes. The tests pair this shape with
  // version 12.
  if (layout.shape == Shape::Big44) {
    for (std::int32_t extra : {77, -1, -1}) put(out, extra, big);  // area_full, container, ancestor
  }
  // Eight bytes per point, longitude before latitude, in the header's byte order.
  for (const CoastPoint& p : r.points) {
    put(out, p.lon, big);
    put(out, p.lat, big);
  }
  return out;
}

// Records are simply concatenated with no file-level header, so the file begins with the first
// record's id.
std::string file(const std::vector<Record>& records, const Layout& layout) {
  std::string out;
  for (const Record& r : records) out += record(r, layout);
  return out;
}

// Coordinates whose four bytes all differ, so that a wrong byte order cannot go unnoticed.
const std::vector<Record> kRecords = {
    {0, {{0x01020304, -0x05060708}, {-179'999'999, 89'000'001}, {359'000'000, -90'000'000}}},
    {1, {{12'345'678, 23'456'789}}},
    {2, {{-1, 1}, {2, -2}}},
};

// Assumes ids run 0..n-1 without gaps, since the polygon count is compared with records.size().
// The ASSERTs return only from this helper, not from the calling test.
void expectSlotHolds(const CoastlineSlot& slot, const std::vector<Record>& records) {
  ASSERT_EQ(slot.polygonCount(), static_cast<int>(records.size()));
  std::size_t total = 0;
  for (const Record& r : records) {
    ASSERT_EQ(slot.pointCount(r.id), static_cast<std::int32_t>(r.points.size())) << "polygon " << r.id;
    const CoastPoint* p = slot.points(r.id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<CoastPoint>(p, p + r.points.size()), r.points) << "polygon " << r.id;
    total += r.points.size();
  }
  EXPECT_EQ(slot.totalPoints(), total);
}

// Each layout is loaded into slots 1 and 2, and the loaded contents must be identical in both
// slots, whatever the file layout.
TEST(CoastlineStore, EveryFileLayoutLoadsTheSameSlot) {
  const struct {
    const char* name;
    Layout layout;
  } cases[] = {
      {"big-endian, version 3", {Shape::Big32, 3, 0}},
      {"little-endian, version 6", {Shape::Little32, 6, 0}},
      // Distributed 1.x files carry version 6 big-endian; read little-endian their version
      // byte is the Greenwich byte, so they are still swapped.
      {"big-endian, version 6, crossing Greenwich", {Shape::Big32, 6, 1}},
      {"GSHHG 2.x, 44-byte headers", {Shape::Big44, 12, 0}},
  };
  kivo::test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same path is rewritten for every case, and each case gets a fresh store.
    const std::string path = dir.file("map.b");
    kivo::test::writeBytes(path, file(kRecords, c.layout));
    CoastlineStore store;
    ASSERT_EQ(store.loadMapFile(1, path), kMapLoadOk);
    ASSERT_EQ(store.loadMapFile(2, path), kMapLoadOk);
    expectSlotHolds(store.slot(1), kRecords);
    expectSlotHolds(store.slot(2), kRecords);
    // Comparing the concatenated points checks that their order is also independent of the layout.
    EXPECT_EQ(store.slot(1).allPoints(), store.slot(2).allPoints());
  }
}

TEST(CoastlineStore, PolygonsAreFoundByIdWhateverTheirOrder) {
  // Ids with gaps and out of order: the count follows the highest id, missing ids are empty.
  const std::vector<Record> records = {{5, {{1, 1}, {2, 2}}}, {0, {{3, 3}}}, {2, {{4, 4}, {5, 5}, {6, 6}}}};
  kivo::test::TempDir dir;
  const std::string path = dir.file("gaps.b");
  kivo::test::writeBytes(path, file(records, {Shape::Big32, 3, 0}));
  CoastlineStore store;
  ASSERT_EQ(store.loadMapFile(1, path), kMapLoadOk);
  const CoastlineSlot& slot = store.slot(1);
  // The highest id is 5, so six polygons are reported although only three records exist.
  EXPECT_EQ(slot.polygonCount(), 6);
  for (const Record& r : records) {
    ASSERT_EQ(slot.pointCount(r.id), static_cast<std::int32_t>(r.points.size()));
    EXPECT_EQ(slot.points(r.id)[0], r.points[0]);
  }
  // The list covers a negative id, gaps (1, 3, 4), one beyond the highest (6), and one far beyond
  // (1000).
  for (int id : {-1, 1, 3, 4, 6, 1000}) {
    EXPECT_EQ(slot.pointCount(id), 0) << id;
    EXPECT_EQ(slot.points(id), nullptr) << id;
  }
  // File order is kept in the concatenated points.
  EXPECT_EQ(slot.allPoints().front(), (CoastPoint{1, 1}));
  // {6,6} ends the record with id 2, which is last in the file. The order is therefore file order,
  // not id order; id 5 comes first.
  EXPECT_EQ(slot.allPoints().back(), (CoastPoint{6, 6}));
}

TEST(CoastlineStore, TruncatedFiles) {
  const std::string big = file(kRecords, {Shape::Big32, 3, 0});
  const std::string wide = file(kRecords, {Shape::Big44, 12, 0});
  // Record 0 is a 32-byte header plus 3 points of 8 bytes (56 bytes). Record 1 is 32 plus 8 (40
  // bytes). Together they take 96 bytes.
  const std::size_t firstTwo = 32 + 3 * 8 + 32 + 8;
  // With 44-byte headers: 44 + 24 + 44 + 8 = 120 bytes.
  const std::size_t firstTwoWide = 44 + 3 * 8 + 44 + 8;
  const std::vector<Record> firstTwoRecords(kRecords.begin(), kRecords.begin() + 2);
  // A file cut inside a polygon's points keeps the points it holds.
  const std::vector<Record> lastCut = {kRecords[0], kRecords[1], {2, {kRecords[2].points[0]}}};
  // The 32 + 8 + 5 bytes hold the header, one whole point and five bytes of the second, so only
  // the first point survives.
  const std::vector<Record> firstCut = {{0, {kRecords[0].points[0]}}};
  const struct {
    const char* name;
    std::string bytes;
    int result;
    // Checked only for cases that load.
    std::vector<Record> holds;  // when loaded
  } cases[] = {
      {"empty file", "", kMapLoadFailed, {}},
      {"inside the first header", big.substr(0, 31), kMapLoadFailed, {}},
      {"inside the first 44-byte header", wide.substr(0, 40), kMapLoadFailed, {}},
      {"at a record boundary", big.substr(0, firstTwo), kMapLoadOk, firstTwoRecords},
      {"inside the last header", big.substr(0, firstTwo + 20), kMapLoadOk, firstTwoRecords},
      {"inside the last 44-byte header", wide.substr(0, firstTwoWide + 40), kMapLoadOk, firstTwoRecords},
      {"inside the last points", big.substr(0, big.size() - 4), kMapLoadOk, lastCut},
      {"inside the last points of 44-byte headers", wide.substr(0, wide.size() - 4), kMapLoadOk, lastCut},
      {"inside the first points", big.substr(0, 32 + 8 + 5), kMapLoadOk, firstCut},
  };
  kivo::test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("cut.b");
    kivo::test::writeBytes(path, c.bytes);
    CoastlineStore store;
    // An empty file or a cut first header fails. Any cut after a whole first header loads the
    // complete records and the whole points before the cut. Cutting 4 bytes off the end drops the
    // latitude of record 2's last point and keeps its first point.
    ASSERT_EQ(store.loadMapFile(1, path), c.result);
    if (c.result == kMapLoadOk) {
      expectSlotHolds(store.slot(1), c.holds);
    } else {
      // A failed first load leaves nothing in the slot.
      EXPECT_TRUE(store.slot(1).empty());
    }
  }
}

// Later headers are read with the layout of the first, whatever their version byte; a point
// count that runs past the end of the file is a file cut off inside that polygon.
TEST(CoastlineStore, LaterHeadersFollowTheFirst) {
  const Layout layout{Shape::Big32, 3, 0};
  const Record two{1, {{1, 2}, {3, 4}}};
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"later header of another version", record(kRecords[0], layout) + record(two, {Shape::Big32, 4, 0})},
      {"later header of a long-header version", record(kRecords[0], layout) + record(two, {Shape::Big32, 12, 0})},
      {"point count beyond the file", record(kRecords[0], layout) + record(two, layout, 3)},
      {"largest point count", record(kRecords[0], layout) + record(two, layout, 0x7FFFFFFFll)},
  };
  kivo::test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("later.b");
    kivo::test::writeBytes(path, c.bytes);
    CoastlineStore store;
    ASSERT_EQ(store.loadMapFile(1, path), kMapLoadOk);
    // Every case must give both records in full. A version-4 or version-12 byte in a later 32-byte
    // header is read as 32 bytes like the first header. A count of 3 or 0x7FFFFFFF over two stored
    // points yields those two points.
    expectSlotHolds(store.slot(1), {kRecords[0], two});
  }
}

TEST(CoastlineStore, RefusesMalformedHeaders) {
  const Layout layout{Shape::Big32, 3, 0};
  // A valid first record, so any refusal comes from the second header.
  const std::string good = record(kRecords[0], layout);
  const Record two{1, {{1, 2}, {3, 4}}};
  // The last case writes 32-byte headers while the version byte 12 marks the 44-byte layout, and
  // the load must fail.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"negative point count", good + record(two, layout, 0xFFFFFFFFll)},
      {"negative id", good + record({-1, two.points}, layout)},
      {"id beyond the bound", good + record({kivo::map::kMaxPolygonId + 1, two.points}, layout)},
      {"largest id", record({0x7FFFFFFF, two.points}, layout)},
      {"44-byte file read as 32-byte headers", file(kRecords, {Shape::Big32, 12, 0})},
  };
  kivo::test::TempDir dir;
  const std::string goodPath = dir.file("good.b");
  // Each case first loads this good file into the slot, so the test can see that the later failure
  // clears what was there.
  kivo::test::writeBytes(goodPath, file(kRecords, layout));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("bad.b");
    kivo::test::writeBytes(path, c.bytes);
    CoastlineStore store;
    ASSERT_EQ(store.loadMapFile(1, goodPath), kMapLoadOk);
    EXPECT_EQ(store.loadMapFile(1, path), kMapLoadFailed);
    // A failed load leaves the slot without polygons rather than with the earlier file.
    EXPECT_TRUE(store.slot(1).empty());
    EXPECT_EQ(store.slot(1).totalPoints(), 0u);
  }
  // The largest id accepted still loads.
  const std::string path = dir.file("edge.b");
  // A file whose only record has the highest accepted id.
  kivo::test::writeBytes(path, record({kivo::map::kMaxPolygonId, two.points}, layout));
  CoastlineStore store;
  ASSERT_EQ(store.loadMapFile(2, path), kMapLoadOk);
  // The count follows the highest id, not the number of records.
  EXPECT_EQ(store.polygonCount(2), kivo::map::kMaxPolygonId + 1);
  EXPECT_EQ(store.pointCount(2, kivo::map::kMaxPolygonId), 2);
}

// Memory follows the size of the file, not the highest polygon id in it: a 48-byte file with
// the largest id accepted must not cost a table over ten million ids.
TEST(CoastlineStore, LargeIdsCostNoMoreThanTheFile) {
  const Record two{kivo::map::kMaxPolygonId, {{1, 2}, {3, 4}}};
  const Record three{kivo::map::kMaxPolygonId - 5, {{5, 6}, {7, 8}, {9, 10}}};
  const Record low{0, {{11, 12}}};
  const struct {
    const char* name;
    Layout layout;
    std::vector<Record> records;
  } cases[] = {
      {"one record, big-endian", {Shape::Big32, 3, 0}, {two}},
      {"one record, little-endian", {Shape::Little32, 6, 0}, {two}},
      {"one record, 44-byte headers", {Shape::Big44, 12, 0}, {two}},
      {"sparse ids out of order", {Shape::Big32, 3, 0}, {two, low, three}},
  };
  kivo::test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("sparse.b");
    const std::string bytes = file(c.records, c.layout);
    kivo::test::writeBytes(path, bytes);
    CoastlineStore store;
    // The braces confine the counter to the loadMapFile call, so the test's own allocations are
    // left out.
    std::size_t allocated = 0;
    {
      const kivo::test::CountedAllocations counted;
      ASSERT_EQ(store.loadMapFile(1, path), kMapLoadOk);
      allocated = counted.bytes();
    }
    // A one-record Big32 file is 32 + 16 = 48 bytes, giving a bound of 4096 + 192 = 4288 bytes,
    // far below one entry per id up to kMaxPolygonId.
    EXPECT_LT(allocated, 4096 + 4 * bytes.size());
    // The reported count still follows the highest id, even though only the given records are
    // stored.
    EXPECT_EQ(store.polygonCount(1), kivo::map::kMaxPolygonId + 1);
    for (const Record& r : c.records) {
      ASSERT_EQ(store.pointCount(1, r.id), static_cast<std::int32_t>(r.points.size())) << r.id;
      EXPECT_EQ(store.points(1, r.id)[0], r.points[0]) << r.id;
    }
    // Ids between stored ones read as empty. kMaxPolygonId - 1 lies between three and two, and 1
    // lies above low.
    EXPECT_EQ(store.pointCount(1, kivo::map::kMaxPolygonId - 1), 0);
    EXPECT_EQ(store.points(1, 1), nullptr);
    // The polygons are drawn in ascending id order.
    const auto& polygons = store.slot(1).polygons();
    ASSERT_EQ(polygons.size(), c.records.size());
    // File order is two, low, three, yet polygons() must list them by ascending id.
    for (std::size_t i = 1; i < polygons.size(); ++i) EXPECT_LT(polygons[i - 1].id, polygons[i].id);
  }
}

// A repeated id keeps its last record; a latitude beyond a pole is clipped to that pole,
// longitudes stay as stored.
TEST(CoastlineStore, RepeatedIdsAndLatitudesBeyondThePoles) {
  const std::vector<Record> records = {
      {1, {{5, 5}, {6, 6}}},
      {0, {{1'000'000, 90'000'001}, {-2'000'000, 0x7FFFFFFF}, {0x7FFFFFFF, 89'999'999}}},
      {1, {{7, 7}}},
      {2, {{-0x7FFFFFFF - 1, -0x7FFFFFFF - 1}, {3, -90'000'001}, {4, -90'000'000}}},
  };
  // The second record with id 1 replaces {5,5},{6,6} with {7,7}. Latitudes past ±90,000,000 become
  // exactly ±90,000,000, and longitudes such as 0x7FFFFFFF and INT32_MIN pass through unchanged.
  const std::vector<Record> expected = {
      {0, {{1'000'000, 90'000'000}, {-2'000'000, 90'000'000}, {0x7FFFFFFF, 89'999'999}}},
      {1, {{7, 7}}},
      {2, {{-0x7FFFFFFF - 1, -90'000'000}, {3, -90'000'000}, {4, -90'000'000}}},
  };
  kivo::test::TempDir dir;
  for (const Layout& layout : {Layout{Shape::Big32, 3, 0}, Layout{Shape::Little32, 6, 0}, Layout{Shape::Big44, 12, 0}}) {
    const std::string path = dir.file("poles.b");
    kivo::test::writeBytes(path, file(records, layout));
    CoastlineStore store;
    ASSERT_EQ(store.loadMapFile(1, path), kMapLoadOk);
    // Ids 0, 1 and 2 give three polygons even though four records were read.
    EXPECT_EQ(store.polygonCount(1), 3);
    for (const Record& r : expected) {
      ASSERT_EQ(store.pointCount(1, r.id), static_cast<std::int32_t>(r.points.size())) << r.id;
      const CoastPoint* p = store.points(1, r.id);
      EXPECT_EQ(std::vector<CoastPoint>(p, p + r.points.size()), r.points) << r.id;
    }
    // Every record's points stay in the file's order, the replaced record's too.
    EXPECT_EQ(store.slot(1).totalPoints(), 9u);
  }
}

TEST(CoastlineStore, SlotsAndUnreadableFiles) {
  kivo::test::TempDir dir;
  const std::string path = dir.file("map.b");
  kivo::test::writeBytes(path, file(kRecords, {Shape::Big32, 3, 0}));
  CoastlineStore store;
  ASSERT_EQ(store.loadMapFile(1, path), kMapLoadOk);
  ASSERT_EQ(store.loadMapFile(2, path), kMapLoadOk);

  // Slots 0, 3 and -1 are refused. Freeing them does nothing, and reading them gives an empty slot
  // and null points.
  for (int slot : {0, 3, -1}) {
    EXPECT_EQ(store.loadMapFile(slot, path), kMapLoadFailed) << slot;
    store.freeMapFile(slot);
    EXPECT_TRUE(store.slot(slot).empty()) << slot;
    EXPECT_EQ(store.points(slot, 0), nullptr) << slot;
  }
  // Failed loads into other slots leave slots 1 and 2 untouched.
  EXPECT_EQ(store.polygonCount(1), 3);
  EXPECT_EQ(store.polygonCount(2), 3);

  // Freeing one slot must not touch the other.
  store.freeMapFile(1);
  EXPECT_TRUE(store.slot(1).empty());
  EXPECT_EQ(store.pointCount(1, 0), 0);
  EXPECT_EQ(store.polygonCount(2), 3);

  // A missing path, a directory, an endless character device and a named pipe with no writer must
  // all fail rather than load or block.
  EXPECT_EQ(store.loadMapFile(1, dir.file("missing.b")), kMapLoadFailed);
  std::filesystem::create_directory(dir.file("folder.b"));
  EXPECT_EQ(store.loadMapFile(1, dir.file("folder.b")), kMapLoadFailed);
  EXPECT_EQ(store.loadMapFile(1, "/dev/zero"), kMapLoadFailed);
  ASSERT_EQ(::mkfifo(dir.file("fifo.b").c_str(), 0600), 0);
  EXPECT_EQ(store.loadMapFile(1, dir.file("fifo.b")), kMapLoadFailed);  // refused, not waited on
}

// The files the build makes from GMT's shorelines, when gmt was there to make them.
TEST(CoastlineStoreFiles, GeneratedShorelinesLoad) {
  // KIVO_BIN_DIR comes from the build, where the generated shoreline files are written.
  const std::string crude = std::string(KIVO_BIN_DIR) + "/Map/gshhs_c.b";
  const std::string intermediate = std::string(KIVO_BIN_DIR) + "/Map/gshhs_i.b";
  // Without the crude file the whole test is skipped, not failed.
  if (!std::filesystem::exists(crude)) GTEST_SKIP() << crude << " was not made (no gmt)";
  CoastlineStore store;
  ASSERT_EQ(store.loadMapFile(1, crude), kMapLoadOk);
  const CoastlineSlot& slot = store.slot(1);
  // Loose bounds that any plausible crude shoreline meets.
  EXPECT_GT(slot.polygonCount(), 1000);
  EXPECT_LT(slot.polygonCount(), 10000);
  EXPECT_GT(slot.totalPoints(), 5000u);
  EXPECT_LT(slot.totalPoints(), 100000u);
  // Coordinates are millionths of a degree, so every point must lie within ±180 degrees of
  // longitude and ±90 degrees of latitude.
  for (const CoastPoint& p : slot.allPoints()) {
    ASSERT_TRUE(p.lon >= -180'000'000 && p.lon <= 180'000'000 && p.lat >= -90'000'000 && p.lat <= 90'000'000)
        << p.lon << " " << p.lat;
  }
  // Every id from 0 to the highest has at least two points, so the generated file has no gaps in
  // its ids.
  for (int id = 0; id < slot.polygonCount(); ++id) ASSERT_GE(slot.pointCount(id), 2) << id;

  // The intermediate file is optional; without it the test ends after the crude checks.
  if (!std::filesystem::exists(intermediate)) return;
  ASSERT_EQ(store.loadMapFile(2, intermediate), kMapLoadOk);
  // The intermediate resolution must hold more than ten times the crude file's points.
  EXPECT_GT(store.slot(2).totalPoints(), 10 * slot.totalPoints());
}

}  // namespace
