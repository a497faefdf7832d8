// The allocation counter, built twice: as vorlix_count_new, and with VORLIX_COUNT_MALLOC as
// vorlix_count_malloc. Each replaces the program's allocator, so a program links one at most.
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// GCC says so with __SANITIZE_ADDRESS__, clang (the sanitizer build's compiler) only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VORLIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLIX_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(VORLIX_COUNT_MALLOC) && !defined(VORLIX_ADDRESS_SANITIZER)
#define VORLIX_REPLACE_MALLOC 1
#endif

namespace {
std::size_t allocations = 0;
}  // namespace

namespace vorlix::test {

std::size_t allocationCount() {
  return allocations;
}

Counted allocationsCounted() {
#if defined(VORLIX_REPLACE_MALLOC)
  return Counted::malloc;
#else
  return Counted::operatorNew;
#endif
}

}  // namespace vorlix::test

#if defined(VORLIX_REPLACE_MALLOC)
// malloc itself is counted, in front of the C library's own; operator new ends in it too.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) {
  ++allocations;
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  ++allocations;
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  ++allocations;
  return __libc_realloc(p, size);
}
void free(void* p) {
  __libc_free(p);
}
}
#else
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#endif
