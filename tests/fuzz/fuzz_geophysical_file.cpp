// The geophysical mapping file ("geophysical_file" in the data directory): any file is read,
// the quantities its lines name are looked up, and what a found line gives is used as the
// library uses it: the scale factor and unit of a new geophysical dataset, and the name of
// the grid position file of a Level 3 product in each projection.
//
// Seeds: the installation's data/geophysical_file and a few lines written by hand.

#include <hdf5.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "product_io/amsr2_io.h"
#include "product_io/grid_position_files.h"
#include "product_io/io_write.h"
#include "scratch_folder.h"

namespace io = kivo::io;

namespace {

// The first field of the first few lines that are not comments, as the lookup compares them.
std::vector<std::string> namesIn(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> names = {"Brightness Temperature", ""};
  std::size_t start = 0;
  while (start < size && names.size() < 6) {
    std::size_t end = start;
    while (end < size && data[end] != '\n') ++end;
    const std::string line(reinterpret_cast<const char*>(data) + start, std::min<std::size_t>(end - start, 255));
    if (!line.empty() && line[0] != '#') names.push_back(line.substr(0, line.find_first_of(",\r")));
    start = end + 1;
  }
  return names;
}

float scaleFactorOf(hid_t file, const char* dataset) {
  float value = 0.0f;
  const hid_t ds = H5Dopen2(file, dataset, H5P_DEFAULT);
  if (ds < 0) std::abort();
  const hid_t attr = H5Aopen(ds, "SCALE FACTOR", H5P_DEFAULT);
  if (attr < 0 || H5Aread(attr, H5T_NATIVE_FLOAT, &value) < 0) std::abort();
  H5Aclose(attr);
  H5Dclose(ds);
  return value;
}

// A Level 2 output with the quantity: its geophysical dataset gets a usable scale factor
// whatever the line says, and the grid file names stay inside the data directory.
void useMapping(const std::string& folder, const std::string& quantity) {
  const std::string path = folder + "/out.h5";
  const io::ProductHandle h = io::createProduct(path.c_str(), io::kOutputCreate);
  if (h <= 0) std::abort();
  io::setMetaDataName(h, "ProductName", "AMSR2-L2");
  io::setMetaDataName(h, "OverlapScans", "0");
  io::setMetaDataName(h, "GeophysicalName", quantity.c_str());
  io::DimSize dims;
  dims.dims[0] = 3;
  dims.dims[1] = 4;
  dims.dims[2] = 3;
  if (io::setDimSize(h, 21060, dims) == 0) {
    const float scale = scaleFactorOf(static_cast<hid_t>(h), "Geophysical Data");
    if (!std::isfinite(scale) || scale == 0.0f) std::abort();
  }
  io::setMetaDataName(h, "GranuleID", "GW1AM2_20120703_01D_EQMA_L3SGT36HA2220220");
  const std::string inside = std::filesystem::path(folder).lexically_normal().string() + "/";
  for (const char* projection : {"EQR", "PS-N", "PS-S", "PS"}) {
    io::setMetaDataName(h, "Projection", projection);
    std::string grid;
    if (io::gridFilePath(h, grid) != 0) continue;
    const std::string normal = std::filesystem::path(grid).lexically_normal().string();
    if (normal.compare(0, inside.size(), inside) != 0) std::abort();
    io::DimSize cells;
    io::getDimSize(h, io::kLabelLatLonGrid, cells);
  }
  io::closeOutput(h);
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = kivo::fuzz::scratchFolder();
  {
    std::ofstream out(folder + "/geophysical_file", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  io::setDataDirectory(folder);
  bool used = false;
  for (const std::string& name : namesIn(data, size)) {
    io::GeophysicalMapping mapping;
    const int rc = io::findGeophysicalMapping(name, mapping);
    if (rc == io::kErrMappingFile) continue;
    if (rc != 0 || mapping.name != name) std::abort();
    for (const std::string& token : mapping.gridToken) {
      if (token.size() > 4) std::abort();
    }
    if (!used && name.find('\0') == std::string::npos) {
      useMapping(folder, name);
      used = true;
    }
  }
  return 0;
}
