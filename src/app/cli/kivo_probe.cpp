// kivo-probe: reads a product file the way a registration and a channel load do, in a process
// of its own, so that a file which crashes the HDF libraries takes down only this process.
//
//   kivo-probe [--cpu SECONDS] [--memory BYTES] -- FILE
//
// Exit status 0: the file was read; 10: it is no product or the reader refused it cleanly;
// 11: bad usage. Any other status, or a signal, means the file must not be opened.

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/program_folder.h"
#include "product_io/readers/amsr_e_data.h"
#include "product_io/readers/reader_factory.h"
#include "product_model/catalogue.h"
#include "product_model/file_probe.h"

namespace {

namespace io = kivo::io;
namespace cat = kivo::catalogue;
using kivo::model::kProbeExitRead;
using kivo::model::kProbeExitRefused;
using kivo::model::kProbeExitUsage;

// Scans read at each end of a swath product: enough for the libraries to open the datasets,
// run their filters on real chunks and convert values, at a small part of a whole read.
constexpr int kEdgeScans = 2;

bool parseNumber(const char* text, unsigned long long& value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return *end == '\0' && errno == 0;
}

void limit(int resource, unsigned long long value) {
  const rlimit r{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  setrlimit(resource, &r);
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// The root attributes, as a registration reads them.
cat::RootAttributes readAttributes(io::AMSR_data& reader) {
  cat::RootAttributes attributes;
  const int count = reader.attributeCount();
  for (int i = 0; i < count; ++i) {
    cat::RootAttribute a;
    int size = 0;
    if (reader.attributeName(i, a.name, size) != 0) a.name.clear();
    if (reader.attributeByIndex(i, a.value) < 0) a.value.clear();
    attributes.push_back(std::move(a));
  }
  return attributes;
}

// Dimensions, values and positions of the first channel the product offers.
void readFirstChannel(io::AMSR_data& reader, io::FileFormat format, const cat::RootAttributes& attributes) {
  const io::PrdctType type = cat::identifyProduct(attributes).type();
  if (type == io::PrdctType::None) return;
  const cat::ChannelMask mask = cat::channelMask(type, attributes);
  const auto first = std::find_if(mask.begin(), mask.end(), [](std::uint8_t m) { return m != 0; });
  if (first == mask.end()) return;
  const int chnl = static_cast<int>(first - mask.begin());
  const cat::AccessLabel label = cat::channelLabel(type, attributes, chnl);
  if (label == 0) return;
  io::DimSize dims;
  const int rank = reader.dimensions(label, dims, type);
  if (format == io::kFormatHdf4) {
    // The HDF4 reader reads whole data sets; the products are small. Positions the reader
    // computes (co-registration, polar grids) are our own arithmetic and left out.
    if (auto* hdf4 = dynamic_cast<io::AMSR_E_data*>(&reader)) hdf4->readStored(label);
    return;
  }
  if (rank <= 0 || dims.dims[0] <= 0) return;
  const int scans = dims.dims[0];
  const int ranges[2][2] = {{1, std::min(kEdgeScans, scans)}, {std::max(1, scans - kEdgeScans + 1), scans}};
  // Level 3 positions come from the installation's grid files, not from the product.
  const cat::AccessLabel geo = cat::isLevel3(cat::prdctDisplayName(type)) ? 0 : cat::geolocationLabel(label, type);
  for (const auto& range : ranges) {
    std::vector<float> values;
    reader.readFloat(label, range[0], range[1], values);
    if (geo != 0) {
      std::vector<io::LatLon> positions;
      reader.readPositions(geo, range[0], range[1], positions);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long cpu = 3;
  unsigned long long memory = 1ULL << 30;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cpu" && i + 1 < argc) {
      if (!parseNumber(argv[++i], cpu)) return kProbeExitUsage;
    } else if (arg == "--memory" && i + 1 < argc) {
      if (!parseNumber(argv[++i], memory)) return kProbeExitUsage;
    } else if (arg == "--" && i + 1 == argc - 1) {
      path = argv[++i];
    } else {
      return kProbeExitUsage;
    }
  }
  if (path == nullptr) return kProbeExitUsage;

  // No core files; processor time and, where no sanitizer reserves its shadow memory, the
  // address space are bounded.
  limit(RLIMIT_CORE, 0);
  limit(RLIMIT_CPU, cpu);
  if (!sanitized()) limit(RLIMIT_AS, memory);

  const auto format = static_cast<io::FileFormat>(cat::ComGetFileFormat(path));
  std::unique_ptr<io::AMSR_data> reader = io::makeReader(format, path);
  if (format == io::kFormatNone || !reader) return kProbeExitRefused;
  io::AMSR_data::setDataDirectory(kivo::app::dataFolder());
  if (reader->open() != 0) return kProbeExitRefused;
  const cat::RootAttributes attributes = readAttributes(*reader);
  reader->close();
  if (reader->open() != 0) return kProbeExitRefused;
  readFirstChannel(*reader, format, attributes);
  reader->close();
  return kProbeExitRead;
}
