/*
 * Opens a command file with two readers: one counts the lines up front, the other stays at the
 * start to hand them out.
 */
#include "app/batch/command_file.h"

namespace kivo::app {

bool CommandFile::open(const std::string& path) {
  total_ = 0;
  LineReader counter(0);
  if (!counter.open(path) || !lines_.open(path)) return false;
  std::string nothing;
  bool tooLong = false;
  while (counter.next(nothing, tooLong)) ++total_;
  return true;
}

}  // namespace kivo::app
