#pragma once

// Shared helpers of the product I/O library's source files.

#include <hdf5.h>

#include <istream>
#include <string>

#include "product_io/amsr2_io.h"
#include "product_io/h5_handle.h"

namespace kivo::io::detail {

// Extent limit: a dataset axis may hold at most this many times its nominal size.
inline constexpr hsize_t kExtentFactor = 4;
// Largest buffer the library fills for one request.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{1} << 30;
// A read takes up to this much of a dataset that its file does not hold (chunks never written,
// storage never allocated: fill values, which cost memory and time like stored values); beyond
// it the dataset's stored bytes must account for what is read, each filtered byte inflating to
// at most kMaxInflation bytes (the limit of deflate).
inline constexpr hsize_t kUnstoredReadBytes = hsize_t{4} << 20;
inline constexpr hsize_t kMaxInflation = 1032;

// An opened dataset whose rank and extents were checked against its definition row.
struct CheckedDataset {
  H5Dataset dataset;
  H5Space space;
  int rank = 0;
  hsize_t dims[3] = {0, 0, 0};
};

// Opens a dataset by name and checks it against `row`: -504 open, -505 dataspace,
// -506 rank outside 1..3 or unlike the row's, -507 extents unreadable or far beyond nominal.
int openChecked(hid_t file, const std::string& name, const LabelDef& row, CheckedDataset& out);

// -101 when reading `elements` elements of the dataset asks for more bytes (of its stored
// type) than its file holds for it, so that a small file declaring huge extents is refused
// before anything is allocated for it.
int checkStored(const CheckedDataset& ds, hsize_t elements);

// Reads a root attribute by name into text, with the attribute error pair applied.
int readRootAttribute(hid_t file, const char* name, std::string& text, AttrErrorPair pair);

// "SCALE FACTOR" of a dataset (-520 missing, -522 unreadable).
int getScaleFactor(hid_t dataset, float& scale);

// The selected rows [first, after) on the scan axis for a scan range.
struct RowRange {
  hsize_t first = 0;
  hsize_t count = 0;
};
int selectRows(hid_t file, int begin, int end, hsize_t rows, bool applyOverlap, RowRange& range);

// Argument checks common to the typed reads.
int checkReadArguments(ProductHandle handle, int begin, int end, AccessLabel label);

// Reads the next line of a text file without its "\n", keeping at most `limit` characters of
// it and skipping the rest, so that a file without line ends costs no more than one line;
// false at the end of the file.
inline bool readLine(std::istream& in, std::string& line, std::size_t limit) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr) return false;
  bool any = false;
  for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
    any = true;
    if (c == '\n') return true;
    if (line.size() < limit) line.push_back(static_cast<char>(c));
  }
  return any;
}

}  // namespace kivo::io::detail
