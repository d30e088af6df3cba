#pragma once

// A folder for the files a fuzz target writes itself (tables written back, the support files
// of the product I/O library beside the input).

#include <unistd.h>

#include <filesystem>
#include <string>

namespace kivo::fuzz {

// A folder of its own for the files a target writes, on a memory file system where there is
// one; it is removed when the program ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::filesystem::path base = "/dev/shm";
    std::error_code ec;
    if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path(ec);
    path_ = (base / ("kivo-fuzz-files-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(path_, ec);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline const std::string& scratchFolder() {
  static const ScratchFolder folder;
  return folder.path();
}

}  // namespace kivo::fuzz
