// A tiny ROM set for the window's tests and its speed check, written into a folder: a 65C02
// program that keeps rewriting the playfield and the sprite table with a changing pattern, and a
// graphics ROM of mixed bits, so that every frame plots pixels all over the screen.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vorlix::test {

// 4000  SEI
// 4001  LDA #$00 / STA $10 / LDA #$10 / STA $11   ; ($10) points at $1000
// 4009  LDY #$00
// 400B  INC $20 / LDA $20                         ; each pass starts one value further on
// 400F  STA ($10),Y / CLC / ADC #$07 / INY / BNE $400F
// 4017  INC $11 / LDX $11 / CPX #$14 / BNE $400F  ; pages $10 to $13: playfield and sprites
// 401F  LDA #$10 / STA $11 / JMP $400B
// 7000  RTI                                       ; the interrupt handler
inline constexpr std::uint8_t kPatternProgram[] = {
    0x78, 0xA9, 0x00, 0x85, 0x10, 0xA9, 0x10, 0x85, 0x11, 0xA0, 0x00, 0xE6, 0x20,
    0xA5, 0x20, 0x91, 0x10, 0x18, 0x69, 0x07, 0xC8, 0xD0, 0xF8, 0xE6, 0x11, 0xA6,
    0x11, 0xE0, 0x14, 0xD0, 0xF0, 0xA9, 0x10, 0x85, 0x11, 0x4C, 0x0B, 0x40};

struct RomSet {
  std::array<std::vector<std::uint8_t>, 6> files;  // zarnoket.104, .103, .102, .101, .106, .107
};

inline RomSet patternRomSet() {
  RomSet set;
  for (int i = 0; i < 4; ++i) set.files[i].assign(4096, 0xEA);  // NOP
  set.files[0].assign(std::begin(kPatternProgram), std::end(kPatternProgram));
  set.files[0].resize(4096, 0xEA);
  auto& top = set.files[3];              // 0x7000-0x7FFF
  top[0x000] = 0x40;                     // RTI
  top[0xFFC] = 0x00, top[0xFFD] = 0x40;  // reset vector 0x4000
  top[0xFFE] = 0x00, top[0xFFF] = 0x70;  // interrupt vector 0x7000
  for (int half = 0; half < 2; ++half) {
    auto& gfx = set.files[4 + half];
    gfx.resize(2048);
    for (std::size_t i = 0; i < gfx.size(); ++i) {
      gfx[i] = static_cast<std::uint8_t>((i * 73 + 11 + half * 29) ^ (i >> 3));
    }
  }
  return set;
}

inline constexpr const char* kRomNames[6] = {"zarnoket.104", "zarnoket.103", "zarnoket.102",
                                             "zarnoket.101", "zarnoket.106", "zarnoket.107"};

inline void writeRomSet(const RomSet& set, const std::filesystem::path& folder) {
  for (int i = 0; i < 6; ++i) {
    std::ofstream out(folder / kRomNames[i], std::ios::binary);
    out.write(reinterpret_cast<const char*>(set.files[i].data()),
              static_cast<std::streamsize>(set.files[i].size()));
  }
}

}  // namespace vorlix::test
