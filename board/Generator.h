// The board's pseudo-random generator: the 64-bit Mersenne Twister, the same sequence as
// std::mt19937_64 for the same seed, with its state in plain view so that a saved state can hold
// it word for word, copied without allocating.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorlix {

class MersenneTwister64 {
 public:
  static constexpr std::size_t kWords = 312;
  static constexpr std::uint64_t kDefaultSeed = 5489;  // as a default-made std::mt19937_64

  MersenneTwister64() { seed(kDefaultSeed); }

  void seed(std::uint64_t value) {
    words[0] = value;
    for (std::size_t i = 1; i < kWords; ++i) {
      words[i] = 6364136223846793005u * (words[i - 1] ^ (words[i - 1] >> 62)) + i;
    }
    index = kWords;  // the first draw twists
  }

  std::uint64_t operator()() {
    if (index >= kWords) twist();
    std::uint64_t y = words[index++];
    y ^= (y >> 29) & 0x5555555555555555u;
    y ^= (y << 17) & 0x71D67FFFEDA60000u;
    y ^= (y << 37) & 0xFFF7EEE000000000u;
    y ^= y >> 43;
    return y;
  }

  // The whole state: the words and the position of the next one drawn (kWords: a twist is due).
  std::array<std::uint64_t, kWords> words{};
  std::size_t index = kWords;

 private:
  void twist() {
    constexpr std::size_t kShift = 156;
    constexpr std::uint64_t kUpper = ~std::uint64_t{0} << 31;
    for (std::size_t i = 0; i < kWords; ++i) {
      const std::uint64_t y = (words[i] & kUpper) | (words[(i + 1) % kWords] & ~kUpper);
      words[i] = words[(i + kShift) % kWords] ^ (y >> 1) ^ ((y & 1) != 0 ? 0xB5026F5AA96619E9u : 0);
    }
    index = 0;
  }
};

}  // namespace vorlix
