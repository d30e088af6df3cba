/*
 * Converts the product's "Scan Time" values, scaled second counts measured from 1993-01-01 on a
 * leap-second-counting scale, to and from calendar records, using a leap-second table read from a
 * text file. getScanTime reads the selected rows as doubles and passes each scaled count through
 * countToScanTime, which removes the leap seconds added since 1993 and splits the result with
 * SecToDate. setScanTime runs the inverse: it validates every record, converts it with DateToSec,
 * adds the month's leap offset, divides by the scale factor and writes the rows. Both paths open
 * the dataset through selectScanTime and reload the table from leapFilePath on every call.
 */
#include "product_io/product_time.h"

#include <hdf5.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "product_io/allocation.h"
#include "product_io/chunk_read.h"
#include "product_io/io_internal.h"
#include "product_io/trace.h"

namespace kivo::io {
namespace {

constexpr long long kDay1993 = 727564;  // day number of 1993-01-01, with 0001-01-01 = 1
// Used to test a count against an entry's start minus one; for counts of 2 or more it only matches
// exactly equal values.
constexpr double kLeapEpsilon = 2.220446049250313e-16;
constexpr std::size_t kMaxLineLength = 255;
// Largest product-scale count converted: about 31 million years, far beyond any calendar
// year a record holds, and small enough that whole seconds convert to integers exactly.
constexpr double kMaxCount = 1e15;
// TAI - UTC is a count of leap seconds (10 s in 1972, 37 s since 2017, growing by a second
// or two a year at most): an offset of a day or more is not one, and would shift every time
// by days. Bounding it also keeps the shifted counts convertible to integers.
constexpr double kMaxLeapOffset = 86400.0;
// A start count names a month of the years 1..9999 the table accepts, all within about 2.6e11
// seconds of 1993; a count beyond 1e12 seconds cannot.
constexpr double kMaxStartCount = 1e12;

bool isLeapYear(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthLength(long long year, int month) {
  static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && isLeapYear(year)) return 29;
  // month must be 1..12, since it indexes the table directly.
  return kLengths[month - 1];
}

// Strict decimal parsing of one token.
bool parseLong(const std::string& token, long& value) {
  if (token.empty()) return false;
  char* end = nullptr;
  value = std::strtol(token.c_str(), &end, 10);
  // The whole token must be consumed, so "12x" fails; strtol clamps an overflowing value, which
  // the year and month range checks then reject.
  return *end == '\0';
}
bool parseDouble(const std::string& token, double& value) {
  if (token.empty()) return false;
  char* end = nullptr;
  value = std::strtod(token.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

}  // namespace

// The environment variable wins over the argument, and an empty argument falls back to a name
// resolved against the working directory.
std::string leapFilePath(const std::string& leapFile) {
  const char* env = std::getenv("AMSR2_LEAP_DATA");
  if (env != nullptr && *env != '\0') return env;
  if (!leapFile.empty()) return leapFile;
  return "leapsec.dat";
}

// Returns the number of entries kept, or kErrLeapFile if the file cannot be opened; an empty or
// header-only file yields 0 entries and zero offsets everywhere.
int loadLeapTable(const std::string& path, std::vector<LeapEntry>& table) {
  table.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return kErrLeapFile;
  std::string line;
  bool header = true;
  while (detail::readLine(in, line, kMaxLineLength)) {
    // The first line is always dropped as a header, whatever it holds.
    if (header) {
      header = false;
      continue;
    }
    std::istringstream fields(line);
    std::string tokens[6];
    int n = 0;
    while (n < 6 && fields >> tokens[n]) ++n;
    LeapEntry e;
    long year = 0;
    long month = 0;
    // Lines that do not hold six numbers (blank lines, notes) are skipped, and so are lines
    // whose numbers cannot be a leap-second entry. The two unused numbers only need to be
    // finite.
    if (n < 6 || !parseLong(tokens[0], year) || !parseLong(tokens[1], month) || !parseDouble(tokens[2], e.offset) ||
        !parseDouble(tokens[3], e.aux1) || !parseDouble(tokens[4], e.aux2) || !parseDouble(tokens[5], e.startCount) ||
        year < 1 || year > 9999 || month < 1 || month > 12 || std::fabs(e.offset) >= kMaxLeapOffset ||
        std::fabs(e.startCount) > kMaxStartCount) {
      continue;
    }
    // Valid lines past kMaxLeapEntries are ignored.
    if (static_cast<int>(table.size()) >= kMaxLeapEntries) break;
    e.year = static_cast<std::int32_t>(year);
    e.month = static_cast<std::int32_t>(month);
    e.day = 1;
    trace("%d/%d/%d\n", e.year, e.month, e.day);
    trace("%lf %lf %lf\n", e.offset, e.aux1, e.aux2);
    trace("%lf\n", e.startCount);
    table.push_back(e);
  }
  return static_cast<int>(table.size());
}

// Keeps the offset of the last entry, in file order, whose month is not after the wanted one, so
// the table must list entries in ascending order; for 1993-01 with entries for 1992-07 and
// 1993-07, the 1992-07 offset is returned.
double offsetByMonth(const std::vector<LeapEntry>& table, int year, int month) {
  const long long wanted = static_cast<long long>(year) * 12 + month;
  double offset = 0.0;
  for (const LeapEntry& e : table) {
    if (static_cast<long long>(e.year) * 12 + e.month <= wanted) offset = e.offset;
  }
  return offset;
}

// Same rule by start count: the last entry whose startCount is at or below count supplies the
// offset, and 0 is returned when none is.
double offsetByCount(const std::vector<LeapEntry>& table, double count) {
  double offset = 0.0;
  for (const LeapEntry& e : table) {
    if (count >= e.startCount) offset = e.offset;
  }
  return offset;
}

// Checks run in a fixed order, so a record with several faults reports the first one: negatives,
// year before 1993, month, day, hour, minute, second.
int validateDate(const ScanTimeRecord& r) {
  if (r.month < 1 || r.day < 1 || r.hour < 0 || r.minute < 0 || r.second < 0) {
    trace("SecToDate Error : Result[MinusValue]\n");
    return kErrDateNegative;
  }
  if (r.year < 1993) {
    trace("SecToDate Error : Result[date->year]\n");
    return kErrDateYear;
  }
  if (r.month > 12) {
    trace("SecToDate Error : Result[date->month]\n");
    return kErrDateMonth;
  }
  if (r.day > monthLength(r.year, r.month)) {
    if (!isLeapYear(r.year)) {
      trace("SecToDate Error : Result[date->day]\n");
    } else if (r.month == 2) {
      trace("SecToDate Error : Result[date->day(LeapYear : Feb)]\n");
    } else {
      trace("SecToDate Error : Result[date->day(LeapYear : other)]\n");
    }
    return kErrDateDay;
  }
  if (r.hour > 23) {
    trace("SecToDate Error : Result[date->hour]\n");
    return kErrDateHour;
  }
  if (r.minute > 59) {
    trace("SecToDate Error : Result[date->minute]\n");
    return kErrDateMinute;
  }
  // Only 23:59 may carry second 60, the leap second.
  if (r.hour == 23 && r.minute == 59) {
    if (r.second > 60) {
      trace("SecToDate Error : Result[date->minute(LeapSecond)]\n");
      return kErrDateSecond;
    }
  } else if (r.second > 59) {
    trace("SecToDate Error : Result[date->minute]\n");
    return kErrDateSecond;
  }
  return 0;
}

// n counts seconds from 1993-01-01 00:00:00. For n = 0, q = 727564; four 400-year cycles leave q =
// 143176 in year 1601, and the 392 years to 1992 remove 143175 days, leaving day 1 of January
// 1993.
int SecToDate(long long n, ScanTimeRecord& r) {
  if (n < 0) {
    trace("SecToDate Error : Argument[MinusValue(total_sec)]\n");
    return kErrNegativeSeconds;
  }
  r.second = static_cast<std::int16_t>(n % 60);
  r.minute = static_cast<std::int16_t>((n / 60) % 60);
  r.hour = static_cast<std::int16_t>((n / 3600) % 24);
  long long q = n / 86400 + kDay1993;
  long long year = 1;
  // Whole 400-year cycles first (146097 days each), so far dates cost no long walk.
  if (q > 146097) {
    // Subtracting from q - 1 keeps q at 1 or more, so the last day of a cycle stays in that cycle.
    const long long cycles = (q - 1) / 146097;
    q -= cycles * 146097;
    year += cycles * 400;
  }
  while (q > 365) {
    q -= isLeapYear(year) ? 366 : 365;
    ++year;
  }
  int r0 = 0;
  while (r0 < 12 && q > monthLength(year, r0 + 1)) {
    q -= monthLength(year, r0 + 1);
    ++r0;
  }
  long long month = 0;
  long long day = 0;
  // A leap year's 366th day drives q to 0, which is 31 December of the year before.
  if (r0 == 0 && q == 0) {
    year -= 1;
    month = 12;
    day = 31;
  } else if (r0 == 12) {
    year += 1;
    month = 1;
    day = q - 31;
  } else {
    month = r0 + 1;
    day = q;
  }
  // The year must fit the 16-bit field.
  if (year > 32767) {
    trace("SecToDate Error : Result[date->year]\n");
    return kErrDateYear;
  }
  r.year = static_cast<std::int16_t>(year);
  r.month = static_cast<std::int16_t>(month);
  r.day = static_cast<std::int16_t>(day);
  return validateDate(r);
}

// Uses a March-based year, so the leap day falls at the end. For 1993-01-01 (m = 13, y = 1992) the
// terms sum to 727929, giving days = 0.
int DateToSec(const ScanTimeRecord& r, long long& seconds) {
  const int rc = validateDate(r);
  if (rc < 0) return rc;
  long long m = r.month;
  long long y = r.year;
  if (r.month <= 2) {
    m += 12;
    y -= 1;
  }
  // (979 * m - 1033) / 32 counts the days before month m, taken from March.
  const long long days = 365 * y + y / 4 + y / 400 + (979 * m - 1033) / 32 + r.day - y / 100 - 727929;
  seconds = days * 86400 + 3600LL * r.hour + 60LL * r.minute + r.second;
  return 0;
}

int countToScanTime(const std::vector<LeapEntry>& table, double e0, double m, ScanTimeRecord& r) {
  // The bound keeps the value convertible to long long; non-finite or oversized counts report
  // kErrNegativeSeconds.
  if (!std::isfinite(m) || std::fabs(m) > kMaxCount) return kErrNegativeSeconds;
  const double w = std::trunc(m);
  // Subtracts the offset in force at this count and adds back e0, the offset at 1993-01-01, so
  // only leap seconds added since 1993 are removed.
  const double shifted = m - offsetByCount(table, w) + e0;
  const double u = std::floor(shifted);
  const double f = shifted - u;
  const int rc = SecToDate(static_cast<long long>(u), r);
  if (rc < 0) return rc;
  // Rounds the fractional second to the nearest millisecond.
  r.millisecond = static_cast<std::int32_t>(std::floor(f * 1000.0 + 0.5));
  r.seconds = m;
  // The second before an entry's start is the leap second 23:59:60 of the month before.
  for (const LeapEntry& e : table) {
    // With the older offset, the count one before an entry's start lands on 00:00:00 of its first
    // day, which the entry's own start also reaches when its offset is one second larger; the
    // earlier count is relabelled so that the two stay distinct.
    if (std::fabs(e.startCount - 1.0 - m) < kLeapEpsilon && r.year == e.year && r.month == e.month && r.day == 1 &&
        r.hour == 0 && r.minute == 0 && r.second == 0) {
      if (r.month == 1) {
        r.year = static_cast<std::int16_t>(r.year - 1);
        r.month = 12;
        r.day = 31;
      } else {
        // Entries for any month other than January become 30 June.
        r.month = 6;
        r.day = 30;
      }
      r.hour = 23;
      r.minute = 59;
      r.second = 60;
      trace("Change year=%d   %d  %d %d %d %d\n", r.year, r.month, r.day, r.hour, r.minute, r.second);
      break;
    }
  }
  return 0;
}

namespace {

// Opens "Scan Time" for the scan range: the dataset, its scale factor and the rows.
struct ScanTimeSelection {
  detail::CheckedDataset ds;
  float scale = 1.0f;
  detail::RowRange rows;
};

// Leaves the file dataspace of sel.ds restricted to rows begin..end, chosen through selectRows, so
// later reads and writes touch only those rows.
int selectScanTime(ProductHandle handle, int begin, int end, ScanTimeSelection& sel) {
  const hid_t file = static_cast<hid_t>(handle);
  const LabelDef* row = nullptr;
  std::string name;
  int rc = findLabelDef(handle, kLabelScanTime, row, name);
  if (rc < 0) return rc;
  DimSize dims;
  rc = getDimSize(handle, kLabelScanTime, dims);
  if (rc < 0) {
    trace("getScanTime ERROR - 2[%s]\n", name.c_str());
    return rc;
  }
  rc = detail::openChecked(file, name, *row, sel.ds);
  if (rc < 0) {
    trace("getScanTime ERROR - 1[%s]\n", name.c_str());
    return rc;
  }
  rc = detail::getScaleFactor(sel.ds.dataset.get(), sel.scale);
  if (rc < 0) return rc;
  rc = detail::selectRows(file, begin, end, sel.ds.dims[0], true, sel.rows);
  if (rc < 0) return rc;
  const hsize_t start[1] = {sel.rows.first};
  const hsize_t count[1] = {sel.rows.count};
  if (H5Sselect_hyperslab(sel.ds.space.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) < 0) {
    return kErrScanSelection;
  }
  return 0;
}

}  // namespace

// On success records holds one entry per selected row and the count is returned; on any failure
// records is left empty and a negative code is returned.
int getScanTime(ProductHandle handle, int begin, int end, std::vector<ScanTimeRecord>& records,
                const std::string& leapFile) {
  records.clear();
  int rc = detail::checkReadArguments(handle, begin, end, kLabelScanTime);
  if (rc < 0) return rc;
  ScanTimeSelection sel;
  rc = selectScanTime(handle, begin, end, sel);
  if (rc < 0) return rc;
  const hsize_t count[1] = {sel.rows.count};
  H5Space memSpace(H5Screate_simple(1, count, nullptr));
  if (!memSpace) return kErrMemSpace;
  std::vector<double> counts;
  std::vector<ScanTimeRecord> out;
  // Both buffers are sized before reading, and kErrNoMemory is returned when the allocation
  // reports failure.
  if (!tryAllocate([&] {
        counts.resize(sel.rows.count);
        out.resize(sel.rows.count);
      })) {
    return kErrNoMemory;
  }
  if ((rc = detail::checkChunksWhole(sel.ds)) < 0) return rc;
  if (H5Dread(sel.ds.dataset.get(), H5T_NATIVE_DOUBLE, memSpace.get(), sel.ds.space.get(), H5P_DEFAULT,
              counts.data()) < 0) {
    return kErrRead;
  }
  std::vector<LeapEntry> table;
  rc = loadLeapTable(leapFilePath(leapFile), table);
  if (rc < 0) return rc;
  // e0 is the offset in effect at the 1993 epoch, taken from the table by month.
  const double e0 = offsetByMonth(table, 1993, 1);
  const double s = sel.scale;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    rc = countToScanTime(table, e0, s * counts[i], out[i]);
    if (rc < 0) return rc;
  }
  records = std::move(out);
  return static_cast<int>(records.size());
}

// Writes the first sel.rows.count records; extra records are ignored, and too few give
// kErrBadDims.
int setScanTime(ProductHandle handle, const std::vector<ScanTimeRecord>& records, int begin, int end,
                const std::string& leapFile) {
  if (records.empty()) return kErrNullRecords;
  int rc = detail::checkReadArguments(handle, begin, end, kLabelScanTime);
  if (rc < 0) return rc;
  ScanTimeSelection sel;
  rc = selectScanTime(handle, begin, end, sel);
  if (rc < 0) return rc;
  if (records.size() < sel.rows.count) return kErrBadDims;
  // All records are validated before anything is converted or written, so a bad record leaves the
  // dataset unchanged.
  for (std::size_t i = 0; i < sel.rows.count; ++i) {
    rc = validateDate(records[i]);
    if (rc < 0) return rc;
  }
  // The scale is a divisor below, so zero or non-finite is refused.
  if (sel.scale == 0.0f || !std::isfinite(sel.scale)) return kErrAttrRead;
  std::vector<LeapEntry> table;
  rc = loadLeapTable(leapFilePath(leapFile), table);
  if (rc < 0) return rc;
  const double e0 = offsetByMonth(table, 1993, 1);
  std::vector<double> values;
  if (!tryAllocate([&] { values.resize(sel.rows.count); })) return kErrNoMemory;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const ScanTimeRecord& r = records[i];
    long long utc = 0;
    rc = DateToSec(r, utc);
    if (rc < 0) return rc;
    const double e = offsetByMonth(table, r.year, r.month);
    // For 1993-01-01 00:00:00.500 with scale 0.5 and no leap change since 1993: (0 + 0 + 0.5) /
    // 0.5 = 1.0 is stored.
    values[i] = (static_cast<double>(utc) + e - e0 + r.millisecond / 1000.0) / static_cast<double>(sel.scale);
  }
  const hsize_t count[1] = {sel.rows.count};
  H5Space memSpace(H5Screate_simple(1, count, nullptr));
  if (!memSpace) return kErrMemSpace;
  const herr_t written = H5Dwrite(sel.ds.dataset.get(), H5T_NATIVE_DOUBLE, memSpace.get(), sel.ds.space.get(),
                                  H5P_DEFAULT, values.data());
  return written < 0 ? kErrWrite : 0;
}

// Produces text like "1993-01-01T00:00:00.500Z"; snprintf bounds the result to the buffer.
std::string formatObservationTime(const ScanTimeRecord& r) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", r.year, r.month, r.day, r.hour, r.minute,
                r.second, r.millisecond);
  return text;
}

}  // namespace kivo::io
