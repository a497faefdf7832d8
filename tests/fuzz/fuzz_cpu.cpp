// libFuzzer target: the processor alone over flat memory (CpuHarness.h).
#include <cstdio>
#include <cstdlib>

#include "CpuHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const auto failure = vorlix::fuzz::runCpuInput({data, size})) {
    std::fprintf(stderr, "cpu check failed: %s\n", failure->c_str());
    std::abort();
  }
  return 0;
}
