/*
 * Turns microdegree positions into screen offsets for six map projections, and turns selection
 * corners and requested centres back the other way. The ComOtptObsImg methods hold the formulas;
 * the file-local functions wrap them for a view, and kProjections binds each projection code to
 * its forward, inverse, centring and outline functions. Callers reach the table through
 * projectionInfo, projectForView, screenToGeo and viewCentredOn. A view's cx and cy are in
 * microdegrees for the equidistant and orthographic maps and in pixel-times-unitsPerPixel units
 * for Mercator and the single-hemisphere polar maps, and each table row pairs functions that use
 * the same convention.
 */
#include "map/projections.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kivo::map {

namespace {

// Longitude difference from the standard longitude, kept within +-360 degrees.
double polarDelta(std::int32_t lon, int stdLon, bool normalise) {
  // stdLon is in whole degrees and lon in microdegrees. For example, lon 350e6 with stdLon -20
  // gives 370e6, which the normalisation below brings to 10e6.
  double d = static_cast<double>(lon) - static_cast<double>(stdLon) * 1000000.0;
  if (normalise) {
    // Only one turn is added or removed, so a difference beyond two turns stays out of range.
    if (d < -360000000.0) d += 360000000.0;
    if (d > 360000000.0) d -= 360000000.0;
  }
  return d;
}

}  // namespace

// Polar stereographic projection about the north pole. The pole maps to the origin, the equator
// lies at radius kPlaneScale * s, and the standard longitude points along +y.
int ComOtptObsImg::ComPrjPolarNx(GeoPoint* p, double s, bool showAll, int stdLon, bool normalise) const {
  if (p == nullptr) return kProjMissing;
  const double dl = polarDelta(p->x, stdLon, normalise);
  if (!showAll && (p->y < 0 || p->y > 90000000)) return kProjHidden;
  // Scales the tangent of the latitude by (1 - kE2) before the radius is taken.
  const double psi = std::atan(std::tan(p->y * kMicroToRad) * (1.0 - kE2));
  // cos ψ / (1 + sin ψ) equals tan(45° - ψ/2). It is 0 at ψ = 90° and 1 at ψ = 0.
  const double rho = std::cos(psi) / (std::sin(psi) + 1.0) * kPlaneScale * s;
  // The angle is negated here but not in the southern version, so the two hemispheres come out
  // mirrored in x.
  const double a = -dl * kMicroToRad;
  p->x = truncInt(std::sin(a) * rho);
  p->y = truncInt(std::cos(a) * rho);
  return kProjOk;
}

int ComOtptObsImg::ComPrjPolarSx(GeoPoint* p, double s, bool showAll, int stdLon, bool normalise) const {
  if (p == nullptr) return kProjMissing;
  const double dl = polarDelta(p->x, stdLon, normalise);
  if (!showAll && (p->y < -90000000 || p->y > 0)) return kProjHidden;
  // The latitude is negated so that the south pole plays the part the north pole plays above.
  const double psi = -std::atan(std::tan(p->y * kMicroToRad) * (1.0 - kE2));
  const double rho = std::cos(psi) / (std::sin(psi) + 1.0) * kPlaneScale * s;
  const double a = dl * kMicroToRad;
  p->x = truncInt(std::sin(a) * rho);
  p->y = truncInt(std::cos(a) * rho);
  return kProjOk;
}

int ComOtptObsImg::ComPrjPolarBoth(GeoPoint* p, int stdLon, bool force, int hemisphere) const {
  if (p == nullptr) return kProjMissing;
  bool south = false;
  if (force) {
    south = hemisphere == 0;
  } else {
    // The division truncates toward zero, so a latitude within one degree of the equator gives 0
    // and is hidden. For example, -0.5e6 gives 0.
    const int d = p->y / 1000000;
    if (d >= -90 && d < 0) {
      south = true;
    } else if (d > 0 && d <= 90) {
      south = false;
    } else {
      return kProjHidden;
    }
  }
  // A latitude just beyond the pole projects far outside the disc, up to the largest offset;
  // the shift to the disc's centre saturates there instead of overflowing.
  if (south) {
    ComPrjPolarS(p, 1.0, true, stdLon);
    // The fixed shifts of ±200 at scale 1.0 put the south disc at x = +200 and the north disc at x
    // = -200. These are the centres of the two ellipses that outlineBoth draws.
    p->x = truncInt(p->x + 200.0);
  } else {
    ComPrjPolarN(p, 1.0, true, stdLon);
    p->x = truncInt(p->x - 200.0);
  }
  return kProjOk;
}

// Orthographic projection centred on (lon0, lat0). The result is relative to that centre, so no
// view offset is subtracted afterwards.
int ComOtptObsImg::ComPrjOrtho(GeoPoint* p, bool showAll, std::int32_t lon0, std::int32_t lat0, double s) const {
  if (p == nullptr) return kProjMissing;
  // The difference is formed in microdegrees without normalisation.
  const double dl = (static_cast<double>(p->x) - static_cast<double>(lon0)) * kMicroToRad;
  const double phi = p->y * kMicroToRad;
  const double phi0 = lat0 * kMicroToRad;
  if (!showAll) {
    const double cosC = std::cos(phi) * std::cos(phi0) * std::cos(dl) + std::sin(phi) * std::sin(phi0);
    // A negative cosine of the angular distance from the centre means the point lies on the far
    // side of the globe.
    if (cosC < 0) return kProjHidden;
  }
  // The globe's radius is the polar maps' equator radius.
  const double r = kPlaneScale * s;
  p->x = truncInt(std::sin(dl) * r * std::cos(phi));
  p->y = truncInt((std::cos(phi0) * std::sin(phi) - std::sin(phi0) * std::cos(phi) * std::cos(dl)) * r);
  return kProjOk;
}

int ComOtptObsImg::ComPrjMercator(GeoPoint* p, double s) const {
  if (p == nullptr) return kProjMissing;
  // Only y changes: ln(tan(45° + φ/2)) in pixels. The equator gives 0, and x is left for the
  // caller to compute.
  p->y = truncInt(std::log(std::tan(p->y * kMicroToRad * 0.5 + kQuarterPi)) * s * kMercatorScale);
  return kProjOk;
}

int ComOtptObsImg::ComInvMercator(GeoPoint* p, double s) const {
  if (p == nullptr) return kProjMissing;
  const double K = unitsPerPixel(s);
  // Dividing by K turns map units into pixels, and dividing by s * kMercatorScale gives the
  // Mercator ordinate. The inverse 2·atan(e^y) - π/2 is then converted back to microdegrees.
  p->y = truncInt((std::atan(std::exp(p->y / K / (s * kMercatorScale))) - kQuarterPi) * 2.0 / kMicroToRad);
  return kProjOk;
}

namespace {

int invPolar(GeoPoint* p, bool north) {
  if (p == nullptr) return kProjMissing;
  // Both coordinates are cut to whole units of 1e6 before use, so the distance from the pole is
  // taken in those units and compared with 90.
  const int a = p->x / 1000000;
  const int b = p->y / 1000000;
  const double c = std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b);
  if (c > 90.0) return kProjHidden;
  // At the pole itself the direction is undefined; the pole is the answer.
  const double alpha = c > 0 ? std::asin(a / c) / kDegToRad : 0.0;
  double lon = 0.0;
  double lat = 0.0;
  if (north) {
    // For example, x = 30e6 and y = 40e6 give c = 50 and alpha = asin(0.6) ≈ 36.87. The north
    // branch then yields lon ≈ -36.87 and lat 40.
    lon = b > 0 ? -alpha : alpha - 180.0;
    lat = 90.0 - c;
  } else {
    lon = b > 0 ? alpha : 180.0 - alpha;
    lat = -(90.0 - c);
  }
  // Without this reset the pole itself would come out as lon -180 in the north branch and 180 in
  // the south branch, because b is 0 there.
  if (c == 0) lon = 0.0;
  p->x = truncInt(lon * 1000000.0);
  p->y = truncInt(lat * 1000000.0);
  return kProjOk;
}

}  // namespace

int ComOtptObsImg::ComInvPolarN(GeoPoint* p) const { return invPolar(p, true); }
int ComOtptObsImg::ComInvPolarS(GeoPoint* p) const { return invPolar(p, false); }

// Shifts a pixel x by one full turn when it lies beyond the ±180° edge. With K = 1e6 the edges are
// ±180, and x = -200 becomes 160.
int wrapX(int x, double K) {
  if (x < truncInt(-180000000.0 / K)) return truncInt(x + 360000000.0 / K);
  if (x > truncInt(180000000.0 / K)) return truncInt(x - 360000000.0 / K);
  return x;
}

namespace {

// The projection methods above are const, so one shared instance serves every table function.
const ComOtptObsImg kPrj;

// --- forward: position to screen offset ------------------------------------------------

int projectEqr(const ViewParams& v, std::int32_t lon, std::int32_t lat, int& x, int& y, const ProjectOptions&) {
  const double K = unitsPerPixel(v.s);
  // cx is in microdegrees here. A longitude one turn away from the centre is brought back into the
  // ±180° band by wrapX.
  x = wrapX(truncInt((static_cast<double>(lon) - v.cx) / K), K);
  y = truncInt((static_cast<double>(lat) - v.cy) / K);
  return kProjOk;
}

int projectMercator(const ViewParams& v, std::int32_t lon, std::int32_t lat, int& x, int& y, const ProjectOptions& o) {
  if (o.mercatorLimit && (lat <= -85000000 || lat >= 85000000)) return kProjHidden;
  const double K = unitsPerPixel(v.s);
  GeoPoint p{lon, lat};
  kPrj.ComPrjMercator(&p, v.s);
  x = wrapX(truncInt((static_cast<double>(lon) - v.cx) / K), K);
  // The Mercator y is already in pixels, and cy is in map units, so only cy is divided by K.
  y = truncInt(p.y - v.cy / K);
  return kProjOk;
}

int projectPolar(const ViewParams& v, std::int32_t lon, std::int32_t lat, int& x, int& y, const ProjectOptions& o) {
  GeoPoint p{lon, lat};
  const int rc = v.projection == kProjPolarNorth ? kPrj.ComPrjPolarNx(&p, v.s, o.showAll, v.stdLon, o.normalise)
                                                 : kPrj.ComPrjPolarSx(&p, v.s, o.showAll, v.stdLon, o.normalise);
  if (rc != kProjOk) return rc;
  const double K = unitsPerPixel(v.s);
  // cx and cy are the centre's projected position times K, as centrePolar produces them.
  x = truncInt(p.x - v.cx / K);
  y = truncInt(p.y - v.cy / K);
  return kProjOk;
}

int projectBoth(const ViewParams& v, std::int32_t lon, std::int32_t lat, int& x, int& y, const ProjectOptions&) {
  GeoPoint p{lon, lat};
  // The view's scale, centre and options are not used. Both discs are drawn at scale 1.0 at fixed
  // positions, and each point picks its disc by its own latitude.
  const int rc = kPrj.ComPrjPolarBoth(&p, v.stdLon, false, 0);
  if (rc != kProjOk) return rc;
  x = p.x;
  y = p.y;
  return kProjOk;
}

int projectOrtho(const ViewParams& v, std::int32_t lon, std::int32_t lat, int& x, int& y, const ProjectOptions& o) {
  GeoPoint p{lon, lat};
  // The view centre serves as the projection centre in microdegrees rather than as a screen
  // offset.
  const int rc = kPrj.ComPrjOrtho(&p, o.showAll, v.cx, v.cy, v.s);
  if (rc != kProjOk) return rc;
  x = p.x;
  y = p.y;
  return kProjOk;
}

// --- inverse: map units of a selection corner to a position ------------------------------

GeoPoint inverseUnchanged(const ViewParams&, GeoPoint p) { return p; }

GeoPoint inverseMercator(const ViewParams& v, GeoPoint p) {
  kPrj.ComInvMercator(&p, v.s);
  return p;
}

GeoPoint inversePolar(const ViewParams& v, GeoPoint p) {
  if (v.projection == kProjPolarNorth) {
    kPrj.ComInvPolarN(&p);
  } else {
    kPrj.ComInvPolarS(&p);
  }
  return p;
}

// --- the centre that shows a position in the middle --------------------------------------

GeoPoint centreGeographic(const ViewParams&, std::int32_t lon, std::int32_t lat) { return {lon, lat}; }

GeoPoint centreMercator(const ViewParams& v, std::int32_t lon, std::int32_t lat) {
  GeoPoint p{0, lat};
  kPrj.ComPrjMercator(&p, v.s);
  // Multiplying by K gives the map units that projectMercator divides back, so the requested
  // latitude lands on row 0.
  return {lon, truncInt(p.y * unitsPerPixel(v.s))};
}

GeoPoint centrePolar(const ViewParams& v, std::int32_t lon, std::int32_t lat) {
  if (lon == 0 && lat == 0) return {0, 0};  // the pole in the middle
  GeoPoint p{lon, lat};
  if (v.projection == kProjPolarNorth) {
    kPrj.ComPrjPolarN(&p, v.s, true, v.stdLon);
  } else {
    kPrj.ComPrjPolarS(&p, v.s, true, v.stdLon);
  }
  const double K = unitsPerPixel(v.s);
  // Pixel coordinates times K, which projectPolar divides by K and subtracts. The centred position
  // therefore projects to (0, 0).
  return {truncInt(p.x * K), truncInt(p.y * K)};
}

GeoPoint centreNone(const ViewParams&, std::int32_t, std::int32_t) { return {0, 0}; }

// --- outlines: the background shape of the map -------------------------------------------

void outlineEqr(QPainter& p, const ViewParams& v) {
  const double K = unitsPerPixel(v.s);
  // The row of latitude 0, since projectEqr places a latitude at (lat - cy) / K.
  const int cyPx = truncInt(-static_cast<double>(v.cy) / K);
  const int lat = truncInt(90000000.0 / K);
  // The horizontal edges stay at ±180° around x = 0 whatever cx is. After wrapX every projected
  // point falls in that band.
  p.drawRect(QRect(QPoint(truncInt(-180000000.0 / K), truncInt(static_cast<double>(cyPx) - lat)),
                   QPoint(truncInt(180000000.0 / K), truncInt(static_cast<double>(cyPx) + lat))));
}

void outlineMercator(QPainter& p, const ViewParams& v) {
  const double K = unitsPerPixel(v.s);
  GeoPoint top{0, 85000000}, bottom{0, -85000000};
  kPrj.ComPrjMercator(&top, v.s);
  kPrj.ComPrjMercator(&bottom, v.s);
  // The band runs between ±85°, which is the cut made by projectMercator's limit.
  p.drawRect(QRect(QPoint(truncInt(-180000000.0 / K), truncInt(bottom.y - v.cy / K)),
                   QPoint(truncInt(180000000.0 / K), truncInt(top.y - v.cy / K))));
}

void outlinePolar(QPainter& p, const ViewParams& v) {
  const double K = unitsPerPixel(v.s);
  const double r = kPlaneScale * v.s;
  // The disc is centred on the pole's screen position. Its radius is that of the equator.
  p.drawEllipse(QPointF(-static_cast<double>(v.cx) / K, -static_cast<double>(v.cy) / K), r, r);
}

void outlineBoth(QPainter& p, const ViewParams&) {
  // Two discs of radius 160 at x = ∓200, matching the shifts made in ComPrjPolarBoth.
  p.drawEllipse(QRect(QPoint(-360, -160), QPoint(-40, 160)));
  p.drawEllipse(QRect(QPoint(40, -160), QPoint(360, 160)));
}

void outlineOrtho(QPainter& p, const ViewParams& v) {
  const double r = kPlaneScale * v.s;
  p.drawEllipse(QPointF(0, 0), r, r);
}

constexpr GeoPoint kCentre180{180000000, 0};
constexpr GeoPoint kCentrePole{0, 0};

// projectionInfo indexes this array by code and returns the entry's code, so each entry must sit
// at the index equal to its code.
const std::array<ProjectionInfo, kProjectionCount> kProjections = {{
    {kProjEqr, "EQR", "Equidistant Geographic", true, false, true, kCentre180, 740, 420, projectEqr, inverseUnchanged,
     centreGeographic, outlineEqr},
    {kProjPolarNorth, "PN", "Northern Hemisphere", false, true, false, kCentrePole, 340, 360, projectPolar, inversePolar,
     centrePolar, outlinePolar},
    {kProjPolarSouth, "PS", "Southern Hemisphere", false, true, false, kCentrePole, 340, 360, projectPolar, inversePolar,
     centrePolar, outlinePolar},
    {kProjPolarBoth, "PNS", "Both", false, false, false, kCentrePole, 740, 360, projectBoth, inverseUnchanged, centreNone,
     outlineBoth},
    {kProjOrtho, "ORTHO", "Orthographic", false, false, true, kCentre180, 340, 360, projectOrtho, inverseUnchanged,
     centreGeographic, outlineOrtho},
    {kProjMercator, "MER", "Mercator Geographic", true, false, true, kCentre180, 720, 720, projectMercator,
     inverseMercator, centreMercator, outlineMercator},
}};

}  // namespace

const ProjectionInfo& projectionInfo(int code) {
  // A code out of range falls back to the equidistant entry. projectForView hides such a view
  // instead.
  return kProjections[static_cast<std::size_t>(code >= 0 && code < kProjectionCount ? code : kProjEqr)];
}

int projectionByName(std::string_view shortName) {
  for (const ProjectionInfo& p : kProjections) {
    if (shortName == p.shortName) return p.code;
  }
  // -1 means no entry has that short name. The comparison is exact and case-sensitive.
  return -1;
}

int projectForView(const ViewParams& v, std::int32_t lon, std::int32_t lat, int& x, int& y, bool showAll, bool normalise,
                   bool mercatorLimit) {
  if (v.projection < 0 || v.projection >= kProjectionCount) return kProjHidden;
  return kProjections[static_cast<std::size_t>(v.projection)].project(v, lon, lat, x, y,
                                                                      ProjectOptions{showAll, normalise, mercatorLimit});
}

ViewProjector::ViewProjector(const ViewParams& view, ProjectOptions options)
    : view_(view), options_(options), fastEqr_(view.projection == kProjEqr), K_(unitsPerPixel(view.s)) {
  // The same band edges and turn width that wrapX computes per call are computed here once for the
  // view.
  left_ = truncInt(-180000000.0 / K_);
  right_ = truncInt(180000000.0 / K_);
  span_ = 360000000.0 / K_;
}

GeoPoint screenToGeo(const ViewParams& v, int x, int y) {
  const double K = unitsPerPixel(v.s);
  // The pixel is first turned into map units around the view centre, in the convention the
  // projection's inverse expects.
  GeoPoint p = projectionInfo(v.projection).inverse(v, GeoPoint{truncInt(x * K + v.cx), truncInt(y * K + v.cy)});
  // A single turn is removed or added. For example, with cx = 180e6 and K = 1e6, pixel x = 100
  // gives 280e6, which becomes -80e6.
  if (p.x > 180000000) p.x -= 360000000;
  if (p.x < -180000000) p.x += 360000000;
  return p;
}

ViewParams viewCentredOn(int projection, double lonDegrees, double latDegrees, double s, int stdLon) {
  ViewParams v;
  // Passing the code through projectionInfo turns an unknown code into the equidistant one.
  v.projection = projectionInfo(projection).code;
  v.s = s;
  v.stdLon = stdLon;
  // Degrees are rounded to the nearest microdegree rather than truncated.
  const auto micro = [](double d) { return truncInt(std::round(d * 1e6)); };
  const GeoPoint c = projectionInfo(projection).centreOn(v, micro(lonDegrees), micro(latDegrees));
  v.cx = c.x;
  v.cy = c.y;
  return v;
}

}  // namespace kivo::map
