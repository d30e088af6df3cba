// AMSR and AMSR-E products (HDF4) as the program opens them: the file is registered with a
// product object, which checks its data descriptors, opens it through the HDF4 library and
// reads its root attributes; then every channel the catalogue offers for the recognised
// product type is loaded (values with their positions, filtered into observation points),
// and the catalogue's questions on the attributes are asked. Inputs without the HDF4
// signature are left out: they would go to the HDF5 reader.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "product_model/product_object.h"

namespace {

std::string dataDirectory() {
  const char* dir = std::getenv("KIVO_DATA_DIR");
  return dir != nullptr ? std::string(dir) + "/" : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const unsigned char kSignature[4] = {0x0E, 0x03, 0x13, 0x01};
  if (size < 4 || std::memcmp(data, kSignature, 4) != 0) return -1;
  const kivo::fuzz::MemoryFile file(data, size);
  kivo::model::ProductObjectSettings settings;
  settings.dataDirectory = dataDirectory();
  kivo::model::ComPrdctMngmnt products(settings);

  int slot = -1, projection = -1;
  bool projectionKnown = false;
  std::string name;
  if (products.ComOpenPrdctFile(file.path(), slot, name, projection, projectionKnown) != 0) return 0;

  std::string text, date, time;
  kivo::catalogue::ValueRange range;
  products.ComGetValueRange(slot, range);
  products.ComGetObsDateTime(slot, date, time);
  products.ComGetObsEndDateTime(slot, date, time);
  products.ComGetGranuleID(slot, text);

  // Channel 0 is what the program loads for products that offer no channel list (Level 2,
  // 2 Map and 3); the others are the channels offered to the user.
  kivo::catalogue::ChannelMask mask{};
  products.ComGetChnlMask(slot, mask);
  mask[0] = 1;
  for (int chnl = 0; chnl < kivo::catalogue::kChnlCount; ++chnl) {
    if (mask[static_cast<std::size_t>(chnl)] == 0) continue;
    if (products.ComLoadChnl(slot, chnl) != 0) continue;
    products.ComGetTitle(slot, chnl, text, true);
    const kivo::model::ObsPoint* points = nullptr;
    int count = 0;
    if (products.ComGetPointArray(slot, points, count, chnl) == 0 && count > 0) {
      volatile float sink = points[count - 1].value;
      (void)sink;
    }
    products.ComResetGrid(slot, chnl);
  }
  products.ComClosePrdct(slot, true);
  return 0;
}
