// Level 3 grid position files: any file is read as the grid of a Level 3 product, and every
// whole 8-byte record becomes one cell's position exactly as stored (a longitude beyond 180
// moved into the western half); a partial record at the end is ignored.
//
// The lowest two bits of the first byte choose one of four products (equirectangular 25 and
// 10 km, north polar with its own grid token, south polar 10 km), so that every way of
// naming the file is taken. Seeds: small grids in the shape kivo-make-grid-files writes
// (cell centres as little-endian float32 latitude/longitude pairs, row by row).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "product_io/amsr2_io.h"
#include "product_io/geolocation.h"
#include "product_io/grid_position_files.h"
#include "product_io/io_write.h"
#include "scratch_folder.h"

namespace io = kivo::io;

namespace {

struct GridProduct {
  const char* projection;
  const char* quantity;
  char resolution;  // character 32 of the GranuleID: 'L' 25 km, else 10 km
  const char* file;
};
constexpr GridProduct kProducts[4] = {
    {"EQR", "Brightness Temperature", 'L', "EQR_25km.dat"},
    {"EQR", "Brightness Temperature", 'H', "EQR_10km.dat"},
    {"PS-N", "Sea Ice Concentration", 'L', "POLARSTEREO_NORTH_SIC_25km.dat"},
    {"PS-S", "Brightness Temperature", 'H', "POLARSTEREO_SOUTH_10km.dat"},
};

void writeFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

// The four products, opened for reading once, with the mapping file beside them.
struct Products {
  io::ProductHandle handles[4] = {0, 0, 0, 0};
  Products() {
    const std::string& folder = kivo::fuzz::scratchFolder();
    const std::string mapping =
        "Brightness Temperature,0.01,K,EQR,EQR,EQR\nSea Ice Concentration,0.1,%,-,SIC,SIC\n";
    writeFile(folder + "/geophysical_file", mapping.data(), mapping.size());
    for (int i = 0; i < 4; ++i) {
      const GridProduct& p = kProducts[i];
      const std::string path = folder + "/l3_" + std::to_string(i) + ".h5";
      const io::ProductHandle out = io::createProduct(path.c_str(), io::kOutputCreate);
      if (out <= 0) std::abort();
      std::string granule = "GW1AM2_20120703_01D_EQMA_L3SGT36HA2220220";
      granule[32] = p.resolution;
      io::setMetaDataName(out, "ProductName", "AMSR2-L3");
      io::setMetaDataName(out, "GeophysicalName", p.quantity);
      io::setMetaDataName(out, "GranuleID", granule.c_str());
      io::setMetaDataName(out, "Projection", p.projection);
      io::closeOutput(out);
      handles[i] = io::openProduct(path.c_str());
      if (handles[i] <= 0) std::abort();
    }
  }
  ~Products() {
    for (io::ProductHandle h : handles) io::closeProduct(h);
  }
};

float floatAt(const std::uint8_t* p) {
  float v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Products products;
  const std::string& folder = kivo::fuzz::scratchFolder();
  io::setDataDirectory(folder);
  const int which = size > 0 ? data[0] & 3 : 0;
  const std::string grid = folder + "/" + kProducts[which].file;
  writeFile(grid, data, size);
  const io::ProductHandle h = products.handles[which];

  const long long cells = static_cast<long long>(size / 8);
  io::DimSize dims;
  std::vector<io::LatLon> positions;
  const int rank = io::getDimSize(h, io::kLabelLatLonGrid, dims);
  const int got = io::getLatLon(h, positions, 1, 1, io::kLabelLatLonGrid);
  if (cells == 0) {
    if (rank != io::kErrGridFile || got != io::kErrGridFile || !positions.empty()) std::abort();
  } else {
    if (rank != 2 || dims.dims[0] != cells || dims.dims[1] != 2) std::abort();
    if (got != cells || static_cast<long long>(positions.size()) != cells) std::abort();
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const float lat = floatAt(data + 8 * i);
      const float lon = floatAt(data + 8 * i + 4);
      if (!same(positions[i].lat, lat) || !same(positions[i].lon, lon <= 180.0f ? lon : lon - 360.0f)) std::abort();
    }
  }
  std::error_code ec;
  std::filesystem::remove(grid, ec);
  return 0;
}
