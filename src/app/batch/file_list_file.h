#pragma once

// The file lists that VIEWHDF and OUTMOV lines name: one product path per line, read line by
// line in bounded memory. Each line ends at LF and is cut at its first CR (so the lists the
// history writes with CR CR LF read like LF ones); a line longer than kFileListLineBytes keeps
// only its beginning and is marked too long, and each caller decides what such a line means.

#include <cstddef>
#include <string>
#include <vector>

namespace kivo::app {

// No path is longer; a longer line is no path.
inline constexpr std::size_t kFileListLineBytes = 4096;

struct FileListLine {
  std::string path;  // the line cut at its first CR (empty lines are kept)
  bool tooLong = false;
};

// Reads at most `maxLines` lines of the file at `path` into `lines`. False (and no lines)
// when the file cannot be opened or is not a regular file.
bool readFileList(const std::string& path, int maxLines, std::vector<FileListLine>& lines,
                  std::size_t maxLineBytes = kFileListLineBytes);

}  // namespace kivo::app
