#pragma once

// A batch command file as the runner reads it: its number of lines, then its lines one after
// another, each ending at LF and cut at its first CR. A line longer than the limit keeps only
// its beginning and is marked too long; the runner fails such a line as a whole.

#include <cstddef>
#include <string>

#include "app/batch/batch_language.h"
#include "app/batch/line_reader.h"

namespace kivo::app {

class CommandFile {
 public:
  explicit CommandFile(std::size_t maxLineBytes = kMaxCommandLine) : lines_(maxLineBytes) {}

  // Opens a regular file and counts its lines; false when it cannot be read.
  bool open(const std::string& path);
  // The number of lines (a last line without LF counts), known once the file is open.
  long total() const { return total_; }
  // The next line; false after the last one.
  bool next(std::string& line, bool& tooLong) { return lines_.next(line, tooLong); }

 private:
  LineReader lines_;
  long total_ = 0;
};

}  // namespace kivo::app
