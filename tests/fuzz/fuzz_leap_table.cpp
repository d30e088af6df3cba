// The leap-second table: any file is loaded or refused, every entry loaded is one a table can
// hold, and counts around every entry's start convert to calendar times the way getScanTime
// converts them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "product_io/product_time.h"

namespace {

namespace io = kivo::io;

// A converted count is a valid date, or the leap second 23:59:60 at the end of June or
// December (of 1992 too, for an entry at the start of 1993), with milliseconds 0..1000 and
// the count kept as given.
void convert(const std::vector<io::LeapEntry>& table, double e0, double count) {
  io::ScanTimeRecord r;
  if (io::countToScanTime(table, e0, count, r) != 0) return;
  if (r.seconds != count || r.millisecond < 0 || r.millisecond > 1000) std::abort();
  if (r.second == 60) {
    if (r.hour != 23 || r.minute != 59 || r.year < 1992 ||
        !((r.month == 6 && r.day == 30) || (r.month == 12 && r.day == 31))) {
      std::abort();
    }
  } else if (io::validateDate(r) != 0) {
    std::abort();
  }
  (void)io::formatObservationTime(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kivo::fuzz::MemoryFile file(data, size);
  std::vector<io::LeapEntry> table;
  const int n = io::loadLeapTable(file.path(), table);
  if (n < 0 || n != static_cast<int>(table.size()) || n > io::kMaxLeapEntries) std::abort();
  for (const io::LeapEntry& e : table) {
    if (e.year < 1 || e.year > 9999 || e.month < 1 || e.month > 12 || e.day != 1) std::abort();
    if (!std::isfinite(e.offset) || !std::isfinite(e.startCount)) std::abort();
  }
  volatile double sink = io::offsetByMonth(table, 2012, 7) + io::offsetByCount(table, 6.0e8);
  (void)sink;

  const double e0 = io::offsetByMonth(table, 1993, 1);
  for (double count : {0.0, 0.9996, 615254407.0, 615254408.0, 1e15, -1.0}) convert(table, e0, count);
  // Only the first entries: a table of a thousand lines would cost a million lookups.
  for (std::size_t i = 0; i < table.size() && i < 64; ++i) {
    const double start = table[i].startCount;
    for (double count : {start - 1.0, start, start + 0.9996, -start, start * 1e3}) convert(table, e0, count);
  }
  return 0;
}
