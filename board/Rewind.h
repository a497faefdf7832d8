// The rewind ring (Rewind.cpp): the machine's recent states, one per frame, to run it backwards
// frame by frame. The newest state is kept whole; each older one as the bytes in which it differs
// from the one after it (runs of changed bytes between runs of equal ones), compressed with zstd
// where that makes it smaller, so a step back applies one delta. When the ring is full the oldest
// states go. Every buffer, zstd's too, is allocated when the ring is made: pushing and stepping
// back allocate nothing. The deltas' store is address space only until deltas reach it (pages
// mapped untouched), so the ring's resident memory grows with what it holds, up to its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "MachineState.h"

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

namespace vorlix {

class RewindRing {
 public:
  static constexpr std::size_t kDefaultBytes = std::size_t{64} << 20;
  static constexpr std::size_t kDefaultStates = 5 * 60 * 60;  // five minutes at 60 frames a second

  // Uses at most `bytes` in all (but never less than its three state buffers), and keeps at most
  // maxStates states.
  explicit RewindRing(std::size_t bytes = kDefaultBytes, std::size_t maxStates = kDefaultStates);
  RewindRing(const RewindRing&) = delete;  // zstd's contexts live in its own buffers
  RewindRing& operator=(const RewindRing&) = delete;

  // Records the machine's state as the newest: call it after every frame the machine runs, so
  // that the newest state is the machine's own.
  void push(const Machine& machine);
  // Loads the state before the newest into the machine, drops the newest and redraws the
  // surface; false, with nothing changed, when the ring holds no earlier state.
  bool stepBack(Machine& machine, PictureSurface& surface);
  void clear();

  std::size_t states() const { return count + (hasNewest ? 1 : 0); }  // the newest included
  std::size_t deltaBytes() const;   // what the deltas of the older states take
  std::size_t memoryBytes() const;  // the most the ring takes, zstd's workspaces included

 private:
  struct Entry {
    std::size_t offset;    // in store
    std::size_t length;    // there
    std::size_t unpacked;  // the delta's length before compression; 0: stored as it is
  };
  std::vector<std::uint8_t> newest;            // the newest state's sections, whole
  std::vector<std::uint8_t> incoming;          // the state being pushed, or the one stepped back to
  std::vector<std::uint8_t> encoded;           // the delta being made, or unpacked
  std::vector<std::uint8_t> packed;            // the delta compressed
  std::vector<std::uint64_t> compressorSpace;  // zstd's contexts live in these
  std::vector<std::uint64_t> decompressorSpace;
  ZSTD_CCtx_s* compressor = nullptr;
  ZSTD_DCtx_s* decompressor = nullptr;
  // Address space mapped without touching it: the system gives it pages as they are first
  // written, so that a large ring costs only what it holds. Zero bytes are valid of either type.
  class Mapping {
   public:
    explicit Mapping(std::size_t bytes);
    ~Mapping();
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    void* address() const { return mapped; }
    std::size_t size() const { return length; }

   private:
    void* mapped = nullptr;
    std::size_t length = 0;
  };
  template <class T>
  class Pages {
   public:
    explicit Pages(std::size_t count) : mapping(count * sizeof(T)), items(count) {}
    T* data() const { return static_cast<T*>(mapping.address()); }
    T& operator[](std::size_t i) const { return data()[i]; }
    std::size_t size() const { return items; }
    bool empty() const { return items == 0; }

   private:
    Mapping mapping;
    std::size_t items;
  };
  Pages<std::uint8_t> store;  // the deltas, oldest first, wrapping round
  Pages<Entry> entries;       // a ring: first is the oldest
  static std::size_t entriesFor(std::size_t bytes, std::size_t maxStates);
  static std::size_t buffersBytes();
  std::size_t first = 0;
  std::size_t count = 0;  // deltas held
  bool hasNewest = false;

  Entry& entry(std::size_t i) { return entries[(first + i) % entries.size()]; }
  const Entry& entry(std::size_t i) const { return entries[(first + i) % entries.size()]; }
  void dropOldest();
  bool place(std::size_t length, std::size_t& offset);
};

}  // namespace vorlix
