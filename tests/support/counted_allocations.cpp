#include "counted_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Every plain and no-throw form of operator new and delete is replaced, so that whatever
// the library pairs (the sanitizers check the pairs) comes from malloc and goes to free.

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> requested{0};

void* counted(std::size_t n) noexcept {
  if (counting.load(std::memory_order_relaxed)) requested.fetch_add(n, std::memory_order_relaxed);
  return std::malloc(n > 0 ? n : 1);
}

}  // namespace

void* operator new(std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace kivo::test {

CountedAllocations::CountedAllocations() {
  requested = 0;
  counting = true;
}
CountedAllocations::~CountedAllocations() { counting = false; }
std::size_t CountedAllocations::bytes() const { return requested.load(); }

}  // namespace kivo::test
