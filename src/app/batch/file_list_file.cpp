/*
 * Reads up to maxLines lines of a list file through one LineReader with the caller's line limit.
 */
#include "app/batch/file_list_file.h"

#include "app/batch/line_reader.h"

namespace kivo::app {

bool readFileList(const std::string& path, int maxLines, std::vector<FileListLine>& lines, std::size_t maxLineBytes) {
  lines.clear();
  LineReader reader(maxLineBytes);
  if (!reader.open(path)) return false;
  FileListLine line;
  while (static_cast<int>(lines.size()) < maxLines && reader.next(line.path, line.tooLong)) lines.push_back(line);
  return true;
}

}  // namespace kivo::app
