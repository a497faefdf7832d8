// libFuzzer target: the whole machine, from ROM images, registers and a script of key events and
// menu commands in the input (MachineHarness.h).
#include <cstdio>
#include <cstdlib>

#include "MachineHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const auto failure = vorlix::fuzz::runMachineInput({data, size})) {
    std::fprintf(stderr, "machine check failed: %s\n", failure->c_str());
    std::abort();
  }
  return 0;
}
