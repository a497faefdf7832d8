// libFuzzer target: the debugger's readers of ld65's debug info and of conditions
// (DebugInfoHarness.h).
#include <cstdio>
#include <cstdlib>

#include "DebugInfoHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const auto failure = vorlix::fuzz::runDebugInput({data, size})) {
    std::fprintf(stderr, "debug info check failed: %s\n", failure->c_str());
    std::abort();
  }
  return 0;
}
