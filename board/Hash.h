// The hash that names a ROM set and a machine state: FNV-1a over 64 bits. Identity only, against
// chance rather than intent: short, with a published definition that any tool can repeat.
#pragma once

#include <cstdint>
#include <span>

namespace vorlix {

class Fnv1a64 {
 public:
  void add(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
      h ^= b;
      h *= 0x100000001B3u;
    }
  }
  std::uint64_t value() const { return h; }

 private:
  std::uint64_t h = 0xCBF29CE484222325u;
};

}  // namespace vorlix
