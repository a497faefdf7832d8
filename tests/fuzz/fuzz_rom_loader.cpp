// libFuzzer target: start-up from a ROM folder with random lengths, contents and faults for each
// of the six files (RomLoaderHarness.h).
#include <cstdio>
#include <cstdlib>

#include "RomLoaderHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const auto failure = vorlix::fuzz::runRomLoaderInput({data, size})) {
    std::fprintf(stderr, "rom loader check failed: %s\n", failure->c_str());
    std::abort();
  }
  return 0;
}
