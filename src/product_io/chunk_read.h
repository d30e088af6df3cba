#pragma once

// Whole-row reads of compressed datasets without HDF5's per-chunk pipeline: the stored chunks
// are read as they are and inflated on up to two threads. Internal to the product I/O library.

#include <hdf5.h>

#include "product_io/io_internal.h"

namespace kivo::io::detail {

enum class DirectRead {
  Done,        // the rows are in `out`
  NotHandled,  // a layout this reader leaves to H5Dread, or chunks that are not stored
  Damaged,     // a stored chunk does not hold a whole chunk: the read fails
};

// Reads rows [first, first + count) of axis 0 (all of every other axis) of `ds` into `out`,
// row-major, as H5Dread with `memType` would. Done only for a chunked dataset with the
// deflate filter alone whose stored type is `memType` itself, and only when every chunk of
// the rows is stored. A stored chunk that does not inflate to exactly a whole chunk (or,
// stored unfiltered, is not exactly one) makes the read Damaged: HDF5 would copy a whole
// chunk out of the shorter buffer, so such a chunk is never handed on to H5Dread. Otherwise
// (NotHandled) `out` is left in an unspecified state and the caller reads through H5Dread.
DirectRead readRowsDirect(const CheckedDataset& ds, hsize_t first, hsize_t count, hid_t memType, void* out);

// 0 when every stored chunk that the selection of `ds.space` touches holds a whole chunk once
// its deflate, shuffle and Fletcher-32 filters are undone; kErrRead (-510) when one does not,
// or when the selection touches more chunks than a product has. HDF5 copies a whole chunk out
// of whatever a stored chunk gives, reading past its buffer, so H5Dread is called only after
// this passed. Chunks never written, layouts other than chunked and other filters pass.
int checkChunksWhole(const CheckedDataset& ds);

}  // namespace kivo::io::detail
