#pragma once

// A text file read one line at a time in bounded memory, for the batch command files and the
// file lists that their lines name. A line ends at LF (or at the end of the file); only its
// first bytes up to a limit are kept and the line is marked too long when it holds more, so a
// file that is no text at all (one long line of a gigabyte) costs no more memory than a short
// one. The line handed out is then cut at its first CR, which makes CR LF and LF files, and
// the lists written with CR CR LF, read alike.

#include <cstddef>
#include <string>
#include <vector>

namespace kivo::app {

class LineReader {
 public:
  // `maxLineBytes`: the most a line keeps (0 keeps nothing, for counting lines).
  // `bufferBytes`: the size of each read from the file.
  explicit LineReader(std::size_t maxLineBytes, std::size_t bufferBytes = 64 * 1024);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens a regular file for reading (a folder, a FIFO or a device is refused); false when it
  // cannot be opened.
  bool open(const std::string& path);

  // The next line, without its LF, kept to the limit and cut at its first CR; `tooLong` when
  // the line held more than the limit (its CR, if any, counted). False at the end of the file
  // (and after a read error), or when no file is open.
  bool next(std::string& line, bool& tooLong);

 private:
  bool fill();

  std::size_t maxLine_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  int fd_ = -1;
};

}  // namespace kivo::app
