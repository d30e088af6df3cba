// Batch command lines: every parser of the language over any text, and for a line that
// parses, the history line made from its record reads back as the same request.
//
// What the round trip keeps: every text and flag exactly; channel codes by the channel they
// name (the history writes the table's spelling, and an unknown code as an empty one);
// areas and map centres to the thousandth of a degree the history writes (within the
// rounding of that text and of the single precision areas are read in); and a Level 3
// composite names no channels (the history writes /L before /RGB, and after Level 3 the
// codes are not read). A centre beyond +-2147.483 degrees may round, in the history's three
// decimals, past the largest value a line can give, and is left out of the round trip.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/batch/batch_language.h"

namespace {

namespace app = kivo::app;

void check(bool ok) {
  if (!ok) std::abort();
}

bool sameChannel(const std::string& a, const std::string& b) {
  return app::channelNameOfCode(a) == app::channelNameOfCode(b);
}

void checkChannels(int composite, const std::string& level, const std::string (&was)[3], const std::string (&now)[3]) {
  for (int k = 0; k < 3; ++k) {
    if (composite == 1 && level == "Level 3") check(now[k].empty());
    else check(sameChannel(was[k], now[k]));
  }
}

// A coordinate written with three decimals and read again.
void checkWritten(int was, int now, bool singlePrecision) {
  const double error = std::fabs(static_cast<double>(was) - static_cast<double>(now));
  const double rounding = singlePrecision ? std::fabs(static_cast<double>(was)) / 4.0e6 : 1.0;
  check(error <= 501.0 + rounding);
}

void checkArea(bool given, const app::BtchArea& was, bool givenNow, const app::BtchArea& now) {
  check(given == givenNow);
  if (!given) return;
  checkWritten(was.lon1, now.lon1, true);
  checkWritten(was.lat1, now.lat1, true);
  checkWritten(was.lon2, now.lon2, true);
  checkWritten(was.lat2, now.lat2, true);
}

void checkOpen(const app::BtchOpnRec& was, const app::BtchOpnRec& now) {
  check(now.productWord == was.productWord);
  check(now.levelWord == was.levelWord);
  check(now.composite == was.composite);
  checkChannels(was.composite, was.levelWord, was.channels, now.channels);
  check(now.projectionName == was.projectionName);
  check(now.tableGiven == was.tableGiven);
  check(now.tableName == was.tableName);
  check(now.fileListName == was.fileListName);
  check(now.view == was.view);
}

// The history line of a record, read back as a whole command line.
app::BtchRequest readBack(const std::string& line, int kind) {
  check(!line.empty());
  app::BtchRequest back;
  check(app::parseCommandLine(line, back) == app::kBtchDone);
  check(back.kind == kind);
  return back;
}

// One parser's request, when it parsed, through the history and back.
void roundTrip(int kind, const app::BtchRequest& r) {
  switch (kind) {
    case app::kBtchViewHdf: {
      app::BtchOpnRec record = r.open;
      app::channelsToNames(record.channels);
      checkOpen(r.open, readBack(app::historyLine(record), kind).open);
      break;
    }
    case app::kBtchOutHdf: {
      app::BtchHdfRec record = r.hdf;
      app::channelsToNames(record.open.channels);
      const app::BtchHdfRec now = readBack(app::historyLine(record), kind).hdf;
      checkOpen(r.hdf.open, now.open);
      checkArea(r.hdf.areaGiven, r.hdf.area, now.areaGiven, now.area);
      check(now.path == r.hdf.path);
      break;
    }
    case app::kBtchOutImg: {
      app::BtchImgRec record = r.image;
      check(record.format >= 1 && record.format <= 4);
      record.format -= 1;  // history records count the formats from 0
      const app::BtchImgRec now = readBack(app::historyLine(record), kind).image;
      check(now.format == r.image.format);
      checkArea(r.image.areaGiven, r.image.area, now.areaGiven, now.area);
      check(now.path == r.image.path);
      break;
    }
    case app::kBtchOutCsv: {
      const app::BtchCsvRec now = readBack(app::historyLine(r.csv), kind).csv;
      checkArea(r.csv.areaGiven, r.csv.area, now.areaGiven, now.area);
      check(now.withLatLon == r.csv.withLatLon);
      check(now.path == r.csv.path);
      break;
    }
    case app::kBtchOutBin: {
      const app::BtchBinRec now = readBack(app::historyLine(r.binary), kind).binary;
      checkArea(r.binary.areaGiven, r.binary.area, now.areaGiven, now.area);
      check(now.path == r.binary.path);
      break;
    }
    case app::kBtchChangeMap: {
      constexpr int kLargestCentre = 2147483000;
      if (std::abs(static_cast<long long>(r.map.centreLat)) > kLargestCentre ||
          std::abs(static_cast<long long>(r.map.centreLon)) > kLargestCentre) {
        break;
      }
      const app::BtchMapRec now = readBack(app::historyLine(r.map), kind).map;
      check(now.magnification == r.map.magnification);
      checkWritten(r.map.centreLat, now.centreLat, false);
      checkWritten(r.map.centreLon, now.centreLon, false);
      check(now.windowSizeGiven == r.map.windowSizeGiven);
      check(now.width == r.map.width && now.height == r.map.height);
      check(now.projectionName == r.map.projectionName);
      break;
    }
    case app::kBtchOutMov: {
      app::BtchMovRec record = r.movie;
      app::channelsToNames(record.channels);
      const app::BtchMovRec now = readBack(app::historyLine(record), kind).movie;
      check(now.productWord == r.movie.productWord);
      check(now.levelWord == r.movie.levelWord);
      check(now.format == r.movie.format);
      check(now.composite == 0 && r.movie.composite == 0);
      checkChannels(0, r.movie.levelWord, r.movie.channels, now.channels);
      check(now.tableGiven == r.movie.tableGiven);
      check(now.tableName == r.movie.tableName);
      check(now.fileListName == r.movie.fileListName);
      check(now.path == r.movie.path);
      break;
    }
    default:
      check(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The whole text as a command line, and its split.
  app::BtchRequest whole;
  const int result = app::parseCommandLine(text, whole);
  const app::BtchSplit split = app::splitCommandLine(text);
  check(whole.kind == app::kindOfKeyword(split.keyword));
  check(result == app::kBtchDone || result == app::kBtchSyntax);
  if (result == app::kBtchDone) roundTrip(whole.kind, whole);

  // The whole text as the arguments of every kind of line.
  app::BtchRequest r;
  const struct {
    int kind;
    int result;
  } parsed[] = {
      {app::kBtchViewHdf, app::parseViewHdf(text, r.open)},
      {app::kBtchOutImg, app::parseOutImg(text, r.image)},
      {app::kBtchOutMov, app::parseOutMov(text, r.movie)},
      {app::kBtchOutCsv, app::parseOutCsv(text, r.csv)},
      {app::kBtchOutBin, app::parseOutBin(text, r.binary)},
      {app::kBtchChangeMap, app::parseChangeMap(text, r.map)},
      {app::kBtchOutHdf, app::parseOutHdf(text, r.hdf)},
  };
  for (const auto& p : parsed) {
    check(p.result == app::kBtchDone || p.result == app::kBtchSyntax);
    if (p.result == app::kBtchDone) roundTrip(p.kind, r);
  }
  return 0;
}
