/*
 * Maps the six ROM files onto the two arrays of a set, in both directions. fileBytes() finds a
 * file's place in the set; image(), images() and writeFiles() read through it, and read() fills a
 * new set through it. put() and vectors() change the program array alone, and startedMachine()
 * hands the images to a machine.
 */
#include "RomSet.h"

#include <fstream>
#include <stdexcept>

namespace vorlix::test {

namespace {

// The bytes of one file within the set, for a const set and for one being filled.
template <class Set>
auto fileBytes(Set& set, const RomFile& file) {
  const auto size = static_cast<std::size_t>(file.size());
  // A program file's start is a processor address, a graphics file's an offset into gfx: 0x5000
  // becomes program offset 0x1000.
  if (file.target == RomTarget::memory) {
    return std::span(set.program).subspan(static_cast<std::size_t>(file.start - kProgramRom), size);
  }
  return std::span(set.gfx).subspan(static_cast<std::size_t>(file.start), size);
}

}  // namespace

RomSet& RomSet::put(std::int32_t address, std::initializer_list<std::uint8_t> bytes) {
  return put(address, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

RomSet& RomSet::put(std::int32_t address, std::span<const std::uint8_t> bytes) {
  // The end may equal kProgramRomEnd: two bytes at 0x7FFE just fit.
  if (address < kProgramRom || address + static_cast<std::int32_t>(bytes.size()) > kProgramRomEnd) {
    throw std::out_of_range("RomSet::put outside the program ROM");
  }
  std::size_t i = static_cast<std::size_t>(address - kProgramRom);
  for (std::uint8_t b : bytes) program[i++] = b;
  return *this;
}

RomSet& RomSet::vectors(std::int32_t reset, std::int32_t interrupt) {
  static_assert(kInterruptVector == kResetVector + 2);
  // Low byte first, as the processor reads them: 0x4000 and 0x4100 become 00 40 00 41.
  return put(kResetVector, {lo(reset), hi(reset), lo(interrupt), hi(interrupt)});
}

// A view into this set, valid only while the set lives.
std::span<const std::uint8_t> RomSet::image(std::size_t file) const {
  return fileBytes(*this, kRomFiles.at(file));
}

RomImages RomSet::images() const {
  RomImages all;
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = image(i);
  return all;
}

void RomSet::writeFiles(const std::filesystem::path& folder) const {
  for (std::size_t i = 0; i < kRomFiles.size(); ++i) {
    const auto bytes = image(i);
    std::ofstream out(folder / kRomFiles[i].name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out errors that the destructor would swallow; a failed open shows here
    // too.
    if (!out.flush())
      throw std::runtime_error("cannot write " + (folder / kRomFiles[i].name).string());
  }
}

std::optional<RomSet> RomSet::read(const std::filesystem::path& folder) {
  RomSet set;
  for (const RomFile& file : kRomFiles) {
    const auto bytes = fileBytes(set, file);
    const RomRead read = readRomFile(folder / file.name, bytes);
    if (read.fault || read.size < bytes.size()) return std::nullopt;
  }
  return set;
}

std::unique_ptr<Machine> startedMachine(const RomSet& roms) {
  auto machine = std::make_unique<Machine>();
  const StartupReport report = machine->initMachine(roms.images());
  if (!report.ok()) throw std::runtime_error("start-up failed: " + report.message());
  // Reset comes after the images, since the processor takes its start address from the vector in
  // ROM.
  machine->reset6502();
  return machine;
}

}  // namespace vorlix::test
