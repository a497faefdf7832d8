// The hash that names a ROM set and a machine state: FNV-1a over 64 bits. Identity only, against
// chance rather than intent: short, with a published definition that any tool can repeat.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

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

// A hash as files and messages write it: 16 lowercase hexadecimal digits.
inline std::string hashText(std::uint64_t hash) {
  std::array<char, 17> text{};
  std::snprintf(text.data(), text.size(), "%016llx", static_cast<unsigned long long>(hash));
  return text.data();
}

}  // namespace vorlix
