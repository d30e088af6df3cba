// Shoreline files in any of their three layouts: a file is loaded or refused, a loaded slot
// holds no more than the file can, and its points are drawn as the coastline layer draws
// them, in all six projections, and put through every projection routine.
//
// The view of the second drawing in each projection (centre, magnification, standard
// longitude, pen width) is taken from the last bytes of the input, so that the fuzzer moves
// the view as well as the points.
//
// Seeds: a big-endian file made by kivo-make-coastline --from-text, the same polygons
// written little-endian with version 6 and with 44-byte GSHHG 2.x headers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"
#include "map/coastline_store.h"
#include "map/projections.h"
#include "map/world_map.h"

namespace {

using namespace kivo::map;

std::int32_t int32At(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return static_cast<std::int32_t>(v);
}

// What a loaded slot must hold whatever the file: at most one polygon entry per 32 bytes and
// one point per 8 bytes of the file, polygons in ascending id order within the file's
// points, and latitudes within the poles.
void checkSlot(const CoastlineSlot& slot, std::size_t fileBytes) {
  if (slot.empty()) std::abort();
  if (slot.polygons().size() > fileBytes / 32 || slot.totalPoints() > fileBytes / 8) std::abort();
  int lastId = -1;
  for (const CoastPolygon& p : slot.polygons()) {
    if (p.id <= lastId || p.id > kMaxPolygonId || p.count < 0) std::abort();
    if (static_cast<std::size_t>(p.offset) + static_cast<std::size_t>(p.count) > slot.totalPoints()) std::abort();
    if (slot.pointCount(p.id) != p.count) std::abort();
    lastId = p.id;
  }
  if (slot.polygonCount() != lastId + 1) std::abort();
  for (const CoastPoint& q : slot.allPoints()) {
    if (q.lat < -90000000 || q.lat > 90000000) std::abort();
  }
}

// Every projection routine on one position, shown or not, with the fuzzed view.
void projectEverywhere(const ComOtptObsImg& prj, const ViewParams& v, CoastPoint q) {
  for (const bool flag : {false, true}) {
    GeoPoint p{q.lon, q.lat};
    prj.ComPrjPolarNx(&p, v.s, flag, v.stdLon, !flag);
    p = {q.lon, q.lat};
    prj.ComPrjPolarSx(&p, v.s, flag, v.stdLon, flag);
    p = {q.lon, q.lat};
    prj.ComPrjPolarBoth(&p, v.stdLon, flag, q.lat & 1);
    p = {q.lon, q.lat};
    prj.ComPrjOrtho(&p, flag, v.cx, v.cy, v.s);
    int x = 0, y = 0;
    for (int code = 0; code < kProjectionCount; ++code) {
      ViewParams view = v;
      view.projection = code;
      if (projectForView(view, q.lon, q.lat, x, y, flag, !flag, !flag) == kProjOk) screenToGeo(view, x, y);
    }
  }
  GeoPoint p{q.lon, q.lat};
  prj.ComPrjMercator(&p, v.s);
  prj.ComInvMercator(&p, v.s);
  p = {q.lon, q.lat};
  prj.ComInvPolarN(&p);
  p = {q.lon, q.lat};
  prj.ComInvPolarS(&p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kivo::fuzz::MemoryFile file(data, size);
  ComWorldMap world;
  if (world.ComLoadMapFile(1, file.path()) != kMapLoadOk) {
    if (!world.store().slot(1).empty()) std::abort();
    return 0;
  }
  const CoastlineSlot& slot = world.store().slot(1);
  checkSlot(slot, size);

  // The fuzzed view: any centre, a magnification the view allows (1..256), one of the eight
  // standard longitudes, pen widths 0..3.
  ViewParams fuzzed;
  MapLayerSettings settings;
  if (size >= 12) {
    const std::uint8_t* tail = data + size - 12;
    fuzzed.cx = int32At(tail);
    fuzzed.cy = int32At(tail + 4);
    fuzzed.s = 1.0 + 255.0 * (static_cast<double>(tail[8]) * 256 + tail[9]) / 65535.0;
    fuzzed.stdLon = (tail[10] % 8) * 45 - 135;
    settings.coastPenWidth = tail[11] % 4;
  }

  kivo::draw::Surface surface(64, 48);
  for (int code = 0; code < kProjectionCount; ++code) {
    ViewParams standard;
    standard.projection = code;
    standard.cx = projectionInfo(code).initialCentre.x;
    standard.cy = projectionInfo(code).initialCentre.y;
    world.ComDrawCoast(1, &surface, standard, true, settings);
    fuzzed.projection = code;
    world.ComDrawCoast(1, &surface, fuzzed, true, settings);
  }
  surface.endPainting();

  const ComOtptObsImg prj;
  for (const CoastPoint& q : slot.allPoints()) projectEverywhere(prj, fuzzed, q);
  return 0;
}
