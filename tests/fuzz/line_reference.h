#pragma once

// The lines of some bytes worked out in memory, as a reference for the bounded line reader of
// command files and file lists: split at LF (a last line without LF counts), each line cut at
// its first CR.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::fuzz {

struct ReferenceLine {
  std::string text;        // the whole line cut at its first CR
  std::size_t length = 0;  // the whole line's length, its CRs counted, without the LF
};

inline std::vector<ReferenceLine> referenceLines(std::string_view bytes) {
  std::vector<ReferenceLine> lines;
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    const std::string_view line = bytes.substr(0, nl);
    lines.push_back({std::string(line.substr(0, line.find('\r'))), line.size()});
    if (nl == std::string_view::npos) break;
    bytes.remove_prefix(nl + 1);
  }
  return lines;
}

// What a reader that keeps `limit` bytes of each line must give for it.
inline std::string keptText(const ReferenceLine& line, std::size_t limit) {
  return line.text.size() <= limit ? line.text : line.text.substr(0, limit);
}

}  // namespace kivo::fuzz
