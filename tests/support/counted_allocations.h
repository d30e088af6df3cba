#pragma once

// The bytes requested from operator new while a CountedAllocations object lives, for tests
// that what a reader allocates follows its input rather than numbers inside it. A test
// program that uses it links counted_allocations.cpp, which replaces the global operator new.

#include <cstddef>

namespace kivo::test {

class CountedAllocations {
 public:
  CountedAllocations();
  ~CountedAllocations();
  CountedAllocations(const CountedAllocations&) = delete;
  CountedAllocations& operator=(const CountedAllocations&) = delete;
  // Bytes requested so far, freed or not.
  std::size_t bytes() const;
};

}  // namespace kivo::test
