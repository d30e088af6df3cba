#pragma once

// Opening a product file first in a short-lived child process. The HDF4 and HDF5 libraries
// can crash, allocate without bound or hang on damaged files, and we cannot change them; a
// child that reads the file as a registration and a channel load would (the program
// kivo-probe) takes that risk instead of the program with its open products and views.
//
// A file the child read is safe to open here. A file its reader refused is not opened here
// either: some damaged files make the HDF4 library corrupt its memory while it fails to open
// them, which only a later open notices. A child that crashed, was stopped by its memory or
// processor limit, or ran past the time limit marks the file unsafe. Files found safe are
// remembered by path, size and modification time for the life of the process, so each is
// checked once.

#include <cstdint>
#include <string>

namespace kivo::model {

inline constexpr int kProbeSafe = 0;         // the child read the file
inline constexpr int kProbeUnsafe = 1;       // the child crashed, hit a limit or ran too long
inline constexpr int kProbeUnavailable = 2;  // no probe program could be started; nothing was checked
inline constexpr int kProbeRefused = 3;      // the child's reader refused the file cleanly

// Exit statuses of the probe program.
inline constexpr int kProbeExitRead = 0;
inline constexpr int kProbeExitRefused = 10;  // not a product or not readable: a clean refusal
inline constexpr int kProbeExitUsage = 11;

struct ProbeLimits {
  int wallMs = 10000;                            // the child is killed after this long
  int cpuSeconds = 3;                            // processor time of the child
  std::uint64_t memoryBytes = std::uint64_t{1} << 30;  // address space of the child
};

// Checks `path` with the probe program `program` (a file found safe before, unchanged, is
// not checked again).
int probeProductFile(const std::string& program, const std::string& path, const ProbeLimits& limits = {});

// The probe program installed beside the running executable.
std::string probeProgramBesideExecutable();

// Forgets every file found safe (tests).
void forgetProbedFiles();

}  // namespace kivo::model
