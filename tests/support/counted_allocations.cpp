#include "counted_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> requested{0};

}  // namespace

void* operator new(std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) requested.fetch_add(n, std::memory_order_relaxed);
  if (void* p = std::malloc(n > 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kivo::test {

CountedAllocations::CountedAllocations() {
  requested = 0;
  counting = true;
}
CountedAllocations::~CountedAllocations() { counting = false; }
std::size_t CountedAllocations::bytes() const { return requested.load(); }

}  // namespace kivo::test
