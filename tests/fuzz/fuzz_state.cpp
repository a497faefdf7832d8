// libFuzzer target: the state reader, from a file in the input or one made by editing a real
// state (StateHarness.h).
#include <cstdio>
#include <cstdlib>

#include "StateHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const auto failure = vorlix::fuzz::runStateInput({data, size})) {
    std::fprintf(stderr, "state check failed: %s\n", failure->c_str());
    std::abort();
  }
  return 0;
}
