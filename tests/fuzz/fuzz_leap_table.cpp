// The leap-second table: any file is loaded or refused, and the loaded entries convert times.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "product_io/product_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kivo::fuzz::MemoryFile file(data, size);
  std::vector<kivo::io::LeapEntry> table;
  if (kivo::io::loadLeapTable(file.path(), table) <= 0) return 0;
  volatile double sink = kivo::io::offsetByMonth(table, 2012, 7) + kivo::io::offsetByCount(table, 6.0e8);
  (void)sink;
  return 0;
}
