/*
 * Implements LineReader over a POSIX file descriptor. open accepts only a regular file, fill
 * refills the buffer with one read, and next gathers bytes up to the LF across refills while
 * keeping at most maxLine_ of them.
 */
#include "app/batch/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kivo::app {

// The buffer has at least one byte, because a read of size 0 would look like the end of the file.
LineReader::LineReader(std::size_t maxLineBytes, std::size_t bufferBytes)
    : maxLine_(maxLineBytes), buffer_(std::max<std::size_t>(bufferBytes, 1)) {}

LineReader::~LineReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineReader::open(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Leftover buffered bytes from an earlier file are dropped so they are never returned as this
  // file's lines.
  begin_ = end_ = 0;
  // O_NONBLOCK keeps a FIFO at the path from blocking the open; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool LineReader::fill() {
  if (fd_ < 0) return false;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes is the end of the file and any error other than EINTR ends the reading; next
    // treats both alike.
    if (n <= 0) return false;
    begin_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
  }
}

bool LineReader::next(std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  bool any = false;
  for (;;) {
    if (begin_ == end_ && !fill()) {
      // A final line without LF still returns true; only a read that yields no bytes at all
      // reports the end.
      if (!any) return false;
      break;
    }
    any = true;
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t length = nl != nullptr ? static_cast<std::size_t>(nl - start) : available;
    // The min below keeps line.size() at or under maxLine_, so room never wraps; with a limit of 0
    // it is always 0.
    const std::size_t room = maxLine_ - line.size();
    if (length > room) tooLong = true;
    line.append(start, std::min(length, room));
    // For example, with limit 4 and "abcdef\n" buffered, line keeps "abcd", tooLong is set, and
    // begin_ skips all six bytes and the LF.
    begin_ += length;
    if (nl != nullptr) {
      ++begin_;
      break;
    }
  }
  const std::size_t cr = line.find('\r');
  if (cr != std::string::npos) line.resize(cr);
  return true;
}

}  // namespace kivo::app
