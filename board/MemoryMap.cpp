// The input ports and the pseudo-random blocks behind boardRead, and the board's generator.
#include <cmath>

#include "vorlix.h"

namespace vorlix {

namespace {

// 0 while the key is held, else the bit's mask: the ports are active low.
std::uint8_t released(const std::array<std::uint8_t, 256>& keys, int code, std::uint8_t mask) {
  return keys[static_cast<std::size_t>(code)] != 0 ? 0 : mask;
}

// Round to nearest, a half to the even neighbour, whatever the floating-point rounding mode.
std::int64_t roundHalfEven(double v) {
  const double down = std::floor(v);
  const double fraction = v - down;
  auto n = static_cast<std::int64_t>(down);
  if (fraction > 0.5 || (fraction == 0.5 && (n & 1) != 0)) ++n;
  return n;
}

std::uint8_t lowByte(std::int64_t n) {
  return static_cast<std::uint8_t>(n & 0xFF);
}

}  // namespace

// --- Input ports ---------------------------------------------------------------------------------

std::uint8_t Board::port2000() {
  const auto byte = static_cast<std::uint8_t>(
      (memory[0x2000] & 0x0F) | 0xC0 | released(keyState, 49, 0x20) | released(keyState, 17, 0x10));
  memory[0x2000] = byte;
  return byte;
}

std::uint8_t Board::port2001() const {
  return static_cast<std::uint8_t>(0xCF | released(keyState, 50, 0x20) |
                                   released(keyState, 17, 0x10));
}

std::uint8_t Board::port2011() const {
  return static_cast<std::uint8_t>(0xF0 | released(keyState, 39, 0x01) |
                                   released(keyState, 37, 0x02) | released(keyState, 40, 0x04) |
                                   released(keyState, 38, 0x08));
}

std::uint8_t Board::port2010() const {
  return static_cast<std::uint8_t>((port2011() & ~0x20) | released(keyState, 51, 0x20));
}

// --- Pseudo-random blocks ------------------------------------------------------------------------

std::uint8_t Board::randomBlockA() {
  return lowByte(roundHalfEven(nextRandom() * 256.0 - 1.0));
}

std::uint8_t Board::randomBlockB() {
  return lowByte(roundHalfEven(nextRandom() * 255.0 - 1.0));
}

void Board::seedRandom(std::uint64_t seed) {
  generator.seed(seed);
}

double Board::nextRandom() {
  if (randomSource != nullptr) return randomSource(randomContext);
  // The top 53 bits of one draw, scaled: exactly uniform on [0, 1) and never 1.0.
  return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

void Board::setRandomSource(RandomSource source, void* context) {
  randomSource = source;
  randomContext = context;
}

}  // namespace vorlix
