// File lists of VIEWHDF and OUTMOV lines: any file read by the bounded list reader gives the
// decisions the open panel and the animation panel made when they read whole lines: the open
// panel takes every non-empty line of at most kFileListLineBytes bytes (CRs counted), cut at
// its first CR; the animation panel skips empty lines and refuses the list at the first path
// longer than 260 bytes. Both read at most 120 lines.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch/file_list_file.h"
#include "fuzz_input.h"
#include "line_reference.h"

namespace {

constexpr int kListLines = 120;
constexpr std::size_t kMoviePathBytes = 260;

void check(bool ok) {
  if (!ok) std::abort();
}

// The animation panel's reading: the paths taken, then "!" when the list was refused.
std::vector<std::string> moviePaths(const std::vector<std::string>& cutLines) {
  std::vector<std::string> taken;
  for (const std::string& path : cutLines) {
    if (path.empty()) continue;
    if (path.size() > kMoviePathBytes) {
      taken.push_back("!");
      break;
    }
    taken.push_back(path);
  }
  return taken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kivo::fuzz::MemoryFile file(data, size);
  std::vector<kivo::fuzz::ReferenceLine> whole = kivo::fuzz::referenceLines(bytes);
  if (whole.size() > static_cast<std::size_t>(kListLines)) whole.resize(kListLines);

  std::vector<kivo::app::FileListLine> lines;
  check(kivo::app::readFileList(file.path(), kListLines, lines));
  check(lines.size() == whole.size());

  std::vector<std::string> openBefore, openNow, cutBefore, cutNow;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const kivo::fuzz::ReferenceLine& w = whole[i];
    check(lines[i].path == kivo::fuzz::keptText(w, kivo::app::kFileListLineBytes));
    check(lines[i].tooLong == (w.length > kivo::app::kFileListLineBytes));
    if (w.length <= kivo::app::kFileListLineBytes && !w.text.empty()) openBefore.push_back(w.text);
    if (!lines[i].tooLong && !lines[i].path.empty()) openNow.push_back(lines[i].path);
    cutBefore.push_back(w.text);
    cutNow.push_back(lines[i].path);
  }
  check(openNow == openBefore);
  check(moviePaths(cutNow) == moviePaths(cutBefore));
  return 0;
}
