// libFuzzer target: the movie reader and the input-script reader, from the input's text
// (MovieHarness.h).
#include <cstdio>
#include <cstdlib>

#include "MovieHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const auto failure = vorlix::fuzz::runMovieInput({data, size})) {
    std::fprintf(stderr, "movie check failed: %s\n", failure->c_str());
    std::abort();
  }
  return 0;
}
