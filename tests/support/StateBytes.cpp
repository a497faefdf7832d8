/*
 * Flattens a machine into bytes and describes the first mismatch between two such vectors.
 * everything() begins with rawState(), so difference() can walk the same section heads in either
 * and name the section; bytes past the raw state get only their position.
 */
#include "StateBytes.h"

#include <algorithm>
#include <cstring>

namespace vorlix::test {

namespace {

// Copies the value's own memory, so T must hold its data inline: a vector would give its pointers,
// not its elements.
template <class T>
void append(std::vector<std::uint8_t>& out, const T& value) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof(value));
}

}  // namespace

std::vector<std::uint8_t> rawState(const Machine& machine) {
  std::vector<std::uint8_t> bytes(kRawStateSize);
  writeRawState(machine, std::span(bytes).first<kRawStateSize>());
  return bytes;
}

std::vector<std::uint8_t> everything(const Machine& machine) {
  std::vector<std::uint8_t> bytes = rawState(machine);
  append(bytes, machine.board.keyState);
  append(bytes, machine.board.tilePixels);
  append(bytes, machine.board.palette);
  append(bytes, machine.board.gfxRom);
  append(bytes, machine.cpu.cycleTable);
  append(bytes, machine.seed());
  append(bytes, machine.romSetHash());
  append(bytes, machine.ready());
  return bytes;
}

std::string difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  if (at == a.size() && at == b.size()) return {};
  std::string text = "byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " and " +
                     std::to_string(b.size());
  // Name the section when the byte lies in the sections that both begin with.
  std::size_t pos = 0;
  while (pos + kSectionHead <= std::min({a.size(), b.size(), kRawStateSize})) {
    // A head holds a four-byte name, then the length, low byte first: 00 01 00 00 is 256. Sections
    // wholly before the difference are equal in both, so a alone serves.
    const std::size_t length = a[pos + 4] | a[pos + 5] << 8 | a[pos + 6] << 16 |
                               static_cast<std::size_t>(a[pos + 7]) << 24;
    if (at < pos + kSectionHead + length) {
      text += ", in section " + std::string(reinterpret_cast<const char*>(a.data() + pos), 4) +
              " at " + std::to_string(at - pos - kSectionHead);
      break;
    }
    pos += kSectionHead + length;
  }
  // When one vector is just the start of the other, there is no pair of values to show.
  if (at < a.size() && at < b.size()) {
    text += ": " + std::to_string(a[at]) + " against " + std::to_string(b[at]);
  }
  return text;
}

}  // namespace vorlix::test
