// How many allocations the whole program has made, for the tests that hold that the machine and
// the window's loop allocate nothing while they run. A program counts by linking one of the two
// counters, each of which replaces the program's allocator (AllocationCounter.cpp):
// vorlix_count_new counts every operator new; vorlix_count_malloc counts every malloc, calloc and
// realloc, which Qt's strings, events and regions come from as well as operator new. Under the
// address sanitizer, which owns malloc, vorlix_count_malloc counts operator new instead.
#pragma once

#include <cstddef>

namespace vorlix::test {

enum class Counted { operatorNew, malloc };

std::size_t allocationCount();  // allocations since the program started
Counted allocationsCounted();   // which allocations this program's counter sees

}  // namespace vorlix::test
