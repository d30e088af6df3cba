#include "product_model/file_probe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace kivo::model {
namespace {

// What identifies a file version: a file replaced or rewritten since it was checked is
// checked again.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modifiedNs = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

bool stampOf(const std::string& path, FileStamp& stamp) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return true;
}

std::mutex cacheMutex;
std::map<std::string, FileStamp>& safeFiles() {
  static std::map<std::string, FileStamp> files;
  return files;
}

// The child's environment: ours, with leak reports of a sanitizer build switched off (the
// libraries keep memory on some error paths, and a report would change the exit status).
std::vector<std::string> childEnvironment() {
  std::vector<std::string> env;
  bool asan = false;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry(*e);
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
      entry += ":detect_leaks=0";
      asan = true;
    }
    env.push_back(std::move(entry));
  }
  if (!asan) env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  return env;
}

// Runs the probe program and waits for it within the time limit; false when it could not be
// started. `status` receives the wait status, `killed` whether the time limit ended it.
bool runChild(const std::string& program, const std::string& path, const ProbeLimits& limits, int& status,
              bool& killed) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  const std::string cpu = std::to_string(limits.cpuSeconds);
  const std::string memory = std::to_string(limits.memoryBytes);
  std::vector<std::string> args = {program, "--cpu", cpu, "--memory", memory, "--", path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = childEnvironment();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;

  const auto start = std::chrono::steady_clock::now();
  auto pause = std::chrono::microseconds(100);
  killed = false;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(limits.wallMs)) {
      // A child process (never a thread of ours) is stopped by force; it holds nothing of ours.
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      killed = true;
      return true;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(2000));
  }
}

}  // namespace

int probeProductFile(const std::string& program, const std::string& path, const ProbeLimits& limits) {
  FileStamp before;
  const bool stamped = stampOf(path, before);
  if (stamped) {
    const std::lock_guard<std::mutex> lock(cacheMutex);
    const auto found = safeFiles().find(path);
    if (found != safeFiles().end() && found->second == before) return kProbeSafe;
  }
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) return kProbeUnavailable;
  int status = 0;
  bool killed = false;
  if (!runChild(program, path, limits, status, killed)) return kProbeUnavailable;
  if (killed || !WIFEXITED(status)) return kProbeUnsafe;
  if (WEXITSTATUS(status) == kProbeExitRefused) return kProbeRefused;
  if (WEXITSTATUS(status) != kProbeExitRead) return kProbeUnsafe;
  // Only a file that the child read is remembered.
  FileStamp after;
  if (stamped && stampOf(path, after) && after == before) {
    const std::lock_guard<std::mutex> lock(cacheMutex);
    safeFiles()[path] = after;
  }
  return kProbeSafe;
}

std::string probeProgramBesideExecutable() {
  std::string self(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) return {};
  self.resize(static_cast<std::size_t>(n));
  const std::size_t slash = self.rfind('/');
  if (slash == std::string::npos) return {};
  return self.substr(0, slash + 1) + "kivo-probe";
}

void forgetProbedFiles() {
  const std::lock_guard<std::mutex> lock(cacheMutex);
  safeFiles().clear();
}

}  // namespace kivo::model
