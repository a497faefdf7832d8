// The rewind ring's deltas and their store.
#include "Rewind.h"

// zstd's contexts in buffers of the ring's own, which it never resizes nor allocates beside.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace vorlix {

namespace {

// A delta is a sequence of (equal bytes, changed bytes, the changed bytes XOR'ed) until the
// state's end, the two counts as base-128 numbers. The XOR makes one delta serve both ways.
// Runs of fewer than kGap equal bytes stay inside a changed run, where they cost less than a new
// pair of counts; every pair but the first therefore covers at least as many bytes as it takes,
// so a delta is never much longer than a state.
constexpr std::size_t kGap = 8;
constexpr std::size_t kMaxDelta = kRawStateSize + 64;
// Deltas this long or longer are compressed, at zstd's fastest level: shorter ones gain little.
constexpr std::size_t kPackFrom = 256;
constexpr int kLevel = 1;

std::size_t putCount(std::uint8_t* out, std::size_t n) {
  std::size_t used = 0;
  while (n >= 0x80) {
    out[used++] = static_cast<std::uint8_t>(n | 0x80);
    n >>= 7;
  }
  out[used++] = static_cast<std::uint8_t>(n);
  return used;
}

std::size_t getCount(const std::uint8_t* in, std::size_t& pos) {
  std::size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t b = in[pos++];
    n |= static_cast<std::size_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return n;
  }
}

// Equal bytes of a and b from pos on, compared eight at a time where they can be.
std::size_t equalRun(const std::uint8_t* a, const std::uint8_t* b, std::size_t pos,
                     std::size_t size) {
  const std::size_t start = pos;
  while (pos + 8 <= size) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + pos, 8);
    std::memcpy(&y, b + pos, 8);
    if (x != y) break;
    pos += 8;
  }
  while (pos < size && a[pos] == b[pos]) ++pos;
  return pos - start;
}

std::size_t encodeDelta(const std::uint8_t* older, const std::uint8_t* newer, std::size_t size,
                        std::uint8_t* out) {
  std::size_t pos = 0;
  std::size_t used = 0;
  while (pos < size) {
    const std::size_t equal = equalRun(older, newer, pos, size);
    pos += equal;
    std::size_t end = pos;
    while (end < size) {
      const std::size_t gap = equalRun(older, newer, end, std::min(size, end + kGap));
      if (gap == kGap || end + gap == size) break;
      end += gap + 1;
    }
    used += putCount(out + used, equal);
    used += putCount(out + used, end - pos);
    for (; pos < end; ++pos) out[used++] = static_cast<std::uint8_t>(older[pos] ^ newer[pos]);
  }
  return used;
}

void applyDelta(const std::uint8_t* delta, std::size_t length, std::uint8_t* state) {
  std::size_t in = 0;
  std::size_t pos = 0;
  while (in < length) {
    pos += getCount(delta, in);
    const std::size_t changed = getCount(delta, in);
    for (std::size_t i = 0; i < changed; ++i) state[pos++] ^= delta[in++];
  }
}

}  // namespace

RewindRing::Mapping::Mapping(std::size_t bytes) {
  if (bytes == 0) return;
  // Private and anonymous: zero pages that the system maps in only when first written.
  void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  mapped = pages;
  length = bytes;
}

RewindRing::Mapping::~Mapping() {
  if (mapped != nullptr) ::munmap(mapped, length);
}

namespace {
// An entry for every kSmallDelta bytes at most: no more entries than deltas of that size could
// fill.
constexpr std::size_t kSmallDelta = 64;
}  // namespace

std::size_t RewindRing::buffersBytes() {
  return 2 * kRawStateSize + kMaxDelta + ZSTD_compressBound(kMaxDelta) +
         8 * ((ZSTD_estimateCCtxSize(kLevel) + 7) / 8 + (ZSTD_estimateDCtxSize() + 7) / 8);
}

std::size_t RewindRing::entriesFor(std::size_t bytes, std::size_t maxStates) {
  const std::size_t buffers = buffersBytes();
  const std::size_t left = bytes > buffers ? bytes - buffers : 0;
  return std::min(maxStates > 0 ? maxStates - 1 : 0, left / (sizeof(Entry) + kSmallDelta));
}

// What the buffers and the entries leave goes to the deltas.
RewindRing::RewindRing(std::size_t bytes, std::size_t maxStates)
    : newest(kRawStateSize),
      incoming(kRawStateSize),
      encoded(kMaxDelta),
      packed(ZSTD_compressBound(kMaxDelta)),
      compressorSpace((ZSTD_estimateCCtxSize(kLevel) + 7) / 8),
      decompressorSpace((ZSTD_estimateDCtxSize() + 7) / 8),
      store(bytes > buffersBytes()
                ? bytes - buffersBytes() - entriesFor(bytes, maxStates) * sizeof(Entry)
                : 0),
      entries(entriesFor(bytes, maxStates)) {
  compressor = ZSTD_initStaticCCtx(compressorSpace.data(), compressorSpace.size() * 8);
  decompressor = ZSTD_initStaticDCtx(decompressorSpace.data(), decompressorSpace.size() * 8);
}

void RewindRing::clear() {
  first = 0;
  count = 0;
  hasNewest = false;
}

std::size_t RewindRing::deltaBytes() const {
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += entry(i).length;
  return total;
}

std::size_t RewindRing::memoryBytes() const {
  return newest.capacity() + incoming.capacity() + encoded.capacity() + packed.capacity() +
         8 * (compressorSpace.capacity() + decompressorSpace.capacity()) + store.size() +
         entries.size() * sizeof(Entry);
}

void RewindRing::dropOldest() {
  first = (first + 1) % entries.size();
  --count;
}

// Finds room for a delta after the newest one, wrapping to the store's start where the end has
// too little, and drops the oldest until it is free. False when the store cannot hold it at all.
bool RewindRing::place(std::size_t length, std::size_t& offset) {
  if (length > store.size()) return false;
  while (count > 0) {
    const std::size_t head = entry(0).offset;
    const std::size_t tail = entry(count - 1).offset + entry(count - 1).length;
    if (tail > head) {  // the deltas lie in one piece, [head, tail)
      if (tail + length <= store.size()) {
        offset = tail;
        return true;
      }
      if (length <= head) {
        offset = 0;
        return true;
      }
    } else if (tail + length <= head) {  // wrapped: the free room is [tail, head)
      offset = tail;
      return true;
    }
    dropOldest();
  }
  offset = 0;
  return true;
}

void RewindRing::push(const Machine& machine) {
  if (!hasNewest) {
    writeRawState(machine, std::span(newest).first<kRawStateSize>());
    hasNewest = true;
    return;
  }
  writeRawState(machine, std::span(incoming).first<kRawStateSize>());
  if (entries.empty()) {  // room for the newest state only
    std::swap(newest, incoming);
    return;
  }
  const std::size_t unpacked =
      encodeDelta(incoming.data(), newest.data(), kRawStateSize, encoded.data());
  const std::uint8_t* delta = encoded.data();
  std::size_t length = unpacked;
  if (unpacked >= kPackFrom && compressor != nullptr) {
    const std::size_t n = ZSTD_compressCCtx(compressor, packed.data(), packed.size(),
                                            encoded.data(), unpacked, kLevel);
    if (ZSTD_isError(n) == 0 && n < unpacked) {
      delta = packed.data();
      length = n;
    }
  }
  std::size_t offset = 0;
  if (count == entries.size()) dropOldest();
  if (place(length, offset)) {
    std::memcpy(store.data() + offset, delta, length);
    entries[(first + count) % entries.size()] = {offset, length,
                                                 delta == encoded.data() ? 0 : unpacked};
    ++count;
  } else {
    count = 0;  // a delta larger than the store: the new state starts a new chain
  }
  std::swap(newest, incoming);
}

bool RewindRing::stepBack(Machine& machine, PictureSurface& surface) {
  if (count == 0) return false;
  const Entry& last = entry(count - 1);
  const std::uint8_t* delta = store.data() + last.offset;
  std::size_t length = last.length;
  if (last.unpacked != 0) {
    length = ZSTD_decompressDCtx(decompressor, encoded.data(), encoded.size(), delta, last.length);
    if (ZSTD_isError(length) != 0 || length != last.unpacked) return false;  // never: its own
    delta = encoded.data();
  }
  std::memcpy(incoming.data(), newest.data(), kRawStateSize);
  applyDelta(delta, length, incoming.data());
  if (readRawState(machine, incoming)) return false;  // a state the ring made itself: never
  --count;
  std::swap(newest, incoming);
  machine.board.redrawSurface(surface);
  return true;
}

}  // namespace vorlix
