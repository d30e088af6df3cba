#pragma once

// Shared by the colour table and look-up table fuzz targets: values mapped through a loaded
// table, the editor's interpolation on a copy, and a written table that reads back the same.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "colour/colour_table.h"
#include "scratch_folder.h"

namespace kivo::fuzz {

// Every mode and channel over the table's own count values, their neighbours, the midpoints
// between them and the values no table expects. A look-up table colour only ever carries
// its own channel's byte.
inline void mapValues(const colour::ComClrTblMng& table) {
  using Limits = std::numeric_limits<float>;
  float values[3 * colour::kCapacity * 3 + 8];
  int n = 0;
  for (float v : {0.0f, -0.0f, 1.0f, Limits::max(), -Limits::max(), Limits::infinity(), -Limits::infinity(),
                  Limits::quiet_NaN()}) {
    values[n++] = v;
  }
  for (int c = 0; c < colour::kChannels; ++c) {
    for (int k = 0; k < colour::kCapacity; ++k) {
      float v = 0, next = 0;
      table.ComGetCntVal(c, k, &v);
      table.ComGetCntVal(c, k < colour::kCapacity - 1 ? k + 1 : k, &next);
      values[n++] = v;
      values[n++] = std::nextafter(v, Limits::infinity());
      values[n++] = v / 2 + next / 2;
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int mode = 0; mode <= 1; ++mode) {
      for (int c = 0; c < colour::kChannels; ++c) {
        colour::Colour out = 0;
        if (table.ComGetColor(mode, c, values[i], &out) != 0) continue;
        if (out > 0xFFFFFFu) std::abort();
        if (mode == colour::kModeLookupTable && (out & ~(colour::Colour{0xFF} << (8 * c))) != 0) std::abort();
      }
    }
  }
  for (int choice = 0; choice < 4; ++choice) {
    colour::ComClrTblMng copy = table;
    colour::interpolateTable(copy, choice, choice % 2 == 0, choice >= 2);
  }
}

inline std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the table, reads the file into a fresh table and writes that again: both files must
// be the same (the numbers are written to three decimals, so the first write may round what
// was read, but a second round trip changes nothing). `write` writes a table to a path,
// `read` reads a path into a table.
template <typename Write, typename Read>
void roundTrip(const colour::ComClrTblMng& table, Write write, Read read) {
  const std::string first = scratchFolder() + "/first";
  const std::string second = scratchFolder() + "/second";
  if (write(first, table) != 0) std::abort();
  colour::ComClrTblMng back;
  if (read(first, back) != 0) std::abort();
  if (write(second, back) != 0) std::abort();
  if (fileText(first) != fileText(second)) std::abort();
  std::error_code ec;
  std::filesystem::remove(first, ec);
  std::filesystem::remove(second, ec);
}

}  // namespace kivo::fuzz
