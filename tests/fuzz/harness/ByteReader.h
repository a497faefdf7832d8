// Turns a fuzz input into numbers and byte runs. Reading past the end gives zeros, so every input,
// however short, decodes into a complete run and a shorter input is simply a run with more zeros.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vorlix::fuzz {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> input) : data(input) {}

  std::uint8_t u8() { return pos < data.size() ? data[pos++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
  std::uint32_t u24() { return static_cast<std::uint32_t>(u16() | u8() << 16); }
  std::uint64_t u64() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= std::uint64_t{u8()} << (8 * i);
    return value;
  }
  // Copies the next out.size() bytes into out, zero-filling what the input no longer holds.
  void fill(std::span<std::uint8_t> out) {
    const std::size_t n = std::min(out.size(), remaining());
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(pos), n, out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::uint8_t{0});
    pos += n;
  }
  std::size_t remaining() const { return data.size() - pos; }

 private:
  std::span<const std::uint8_t> data;
  std::size_t pos = 0;
};

}  // namespace vorlix::fuzz
