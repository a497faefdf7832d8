// memcmp for the WebAssembly build. Emscripten's C library compares a byte at a time, and the
// renderer compares every column of the picture with the one on show each rendered frame: that
// byte loop took a quarter of the page's frame time. This one compares eight bytes at a time and
// looks at single bytes only where two words differ. Defined here, it takes the library's place.
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int memcmp(const void* first, const void* second, std::size_t n) {
  const auto* a = static_cast<const unsigned char*>(first);
  const auto* b = static_cast<const unsigned char*>(second);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    __builtin_memcpy(&x, a + i, 8);
    __builtin_memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}
