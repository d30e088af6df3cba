// Look-up table files (.lut): any file is read into a table, values are mapped to colours
// through it, and the table written out reads back the same. Seeds: sample tables of the
// installation (tools/sample_tables) and a few written by hand.

#include <cstddef>
#include <cstdint>
#include <string>

#include "colour/table_files.h"
#include "fuzz_input.h"
#include "table_file_checks.h"

namespace colour = kivo::colour;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kivo::fuzz::MemoryFile file(data, size);
  colour::ComClrTblMng table;
  colour::TableFileExtras extras;
  if (colour::readLookupTableFile(file.path(), table, extras) != colour::kFileOk) std::abort();
  if (extras.pointChoice < -1 || extras.pointChoice > 3) std::abort();
  kivo::fuzz::mapValues(table);
  kivo::fuzz::roundTrip(
      table, [](const std::string& path, const colour::ComClrTblMng& t) { return colour::writeLookupTableFile(path, t); },
      [](const std::string& path, colour::ComClrTblMng& t) {
        colour::TableFileExtras unused;
        return colour::readLookupTableFile(path, t, unused);
      });
  return 0;
}
