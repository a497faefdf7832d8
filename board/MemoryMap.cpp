// The input ports and the pseudo-random blocks behind boardRead, and the board's generator.
#include <cmath>

#include "vorlix.h"

namespace vorlix {

namespace {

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

namespace {

// The place of a port's key byte among the latched ones.
constexpr std::size_t latchSlot(std::int32_t port) {
  return port == kPortIn0 ? 0 : port == kPortIn1 ? 1 : port == kPortStick ? 2 : 3;
}

}  // namespace

// Active low: a key's bit is 0 while the key is held; the bits no key claims read 1.
std::uint8_t Board::keyPort(std::int32_t port) const {
  if (portsLatched) return latchedPorts[latchSlot(port)];
  auto byte = static_cast<std::uint8_t>(~keyBits(port));
  for (const CabinetKey& key : kCabinetKeys) {
    if (key.port == port && keyState[key.code] == 0)
      byte = static_cast<std::uint8_t>(byte | key.bit);
  }
  return byte;
}

void Board::latchPorts() {
  portsLatched = false;
  for (const std::int32_t port : {kPortIn0, kPortIn1, kPortStick, kPortStick2})
    latchedPorts[latchSlot(port)] = keyPort(port);
  portsLatched = true;
}

// The frame signal comes from the stored byte; the composed byte replaces it.
std::uint8_t Board::port2000() {
  const auto byte = static_cast<std::uint8_t>((memory[kPortIn0] & kFrameSignalBits) |
                                              (keyPort(kPortIn0) & ~kFrameSignalBits));
  memory[kPortIn0] = byte;
  return byte;
}

std::uint8_t Board::port2001() const {
  return keyPort(kPortIn1);
}

std::uint8_t Board::port2010() const {
  return keyPort(kPortStick);
}

std::uint8_t Board::port2011() const {
  return keyPort(kPortStick2);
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
