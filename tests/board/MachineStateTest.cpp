// Saved states: the generator as the standard library's, power-on with a seed, the state saved and
// loaded into another machine (which then runs on exactly as the first), and refused states,
// which must leave the machine exactly as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

#include "BusyRom.h"
#include "Files.h"
#include "Hash.h"
#include "StateBytes.h"
#include "TempFolder.h"
#include "Version.h"

namespace vorlix::test {
namespace {

TEST(Generator, GivesTheStandardSequence) {
  // 5489 is the seed std::mt19937_64 takes by default; 0 and the all-ones value are the two ends
  // of the seed's range.
  for (std::uint64_t seed :
       {std::uint64_t{0}, std::uint64_t{5489}, std::uint64_t{0xDEADBEEF}, ~std::uint64_t{0}}) {
    MersenneTwister64 ours;
    ours.seed(seed);
    std::mt19937_64 standard(seed);
    // The generator keeps 312 words of state, so 2000 draws use them up more than six times and
    // the refill is compared as well as the seeding.
    for (int i = 0; i < 2000; ++i)
      ASSERT_EQ(ours(), standard()) << "seed " << seed << ", draw " << i;
  }
  // Neither generator is given a seed here, so this checks that the two start from the same
  // default state.
  MersenneTwister64 unseeded;
  std::mt19937_64 standardUnseeded;
  EXPECT_EQ(unseeded(), standardUnseeded());
}

// A machine of the busy image that has run a while with keys held: RAM, sprites, the playfield,
// the generator and the renderer all moved on from power-on.
std::unique_ptr<Machine> busyMachine(ImageSurface& surface, int frames = 40) {
  auto machine = startedMachine(busyRom());
  // Only frames whose frameCount is even are rendered: with the default 40 frames the last one
  // drawn is frame 38, and frame 39 runs without a render.
  machine->frameSkip = 2;
  for (int i = 0; i < frames; ++i) {
    // Even frames set Left and odd frames set Up, released whenever i is a multiple of 3. Frame 0
    // releases Left, 1 presses Up, 2 presses Left, 3 releases Up. After 40 frames, frame 38 has
    // left Left held and frame 39 has left Up released, so the state carries a held key.
    machine->board.keyState[i % 2 == 0 ? kKeyLeft : kKeyUp] = static_cast<std::uint8_t>(i % 3 != 0);
    machine->runFrame(surface);
  }
  return machine;
}

TEST(PowerOn, IsStartUpAndResetWithTheSameSeed) {
  const RomSet roms = busyRom();
  auto fresh = startedMachine(roms);
  ImageSurface surface;
  auto used = busyMachine(surface);
  used->board.keyState[kKeyEscape] = 1;
  // The seed must be the fresh machine's: both generators then start alike, and the comparison
  // below can ask for equality.
  used->powerOn(fresh->seed(), surface);
  EXPECT_EQ(used->frameSkip, 2);  // the player's choice, kept
  // powerOn keeps the frame skip, so the fresh machine is given the same one and the setting
  // cannot account for a difference.
  fresh->frameSkip = 2;
  EXPECT_EQ(difference(everything(*used), everything(*fresh)), "");
  EXPECT_EQ(used->seed(), fresh->seed());
  // No frame has run since powerOn, so the pixel shows that the picture itself was cleared.
  EXPECT_EQ(surface.pixel(100, 100), 0u);
}

TEST(RomSetHash, IsTheHashOfTheSixImagesInLoadingOrder) {
  const RomSet roms = busyRom();
  Fnv1a64 hash;
  // One running hash takes the images in the order of kRomFiles, so the same images in another
  // order would be another input.
  for (std::size_t i = 0; i < kRomFiles.size(); ++i) hash.add(roms.image(i));
  EXPECT_EQ(startedMachine(roms)->romSetHash(), hash.value());
  RomSet other = roms;
  // A single flipped bit in one graphics image must be enough to make it another ROM set.
  other.gfx[0x0FFF] ^= 1;
  EXPECT_NE(startedMachine(other)->romSetHash(), hash.value());
}

TEST(SavedState, LoadedIntoAnotherMachineRunsOnAsTheFirst) {
  ImageSurface surface;
  auto machine = busyMachine(surface);
  const std::vector<std::uint8_t> file = saveState(*machine);

  auto other = startedMachine(busyRom());  // another seed, nothing run
  ImageSurface otherSurface;
  // An ASSERT, because running on from a state that was not loaded would only produce misleading
  // differences further down.
  ASSERT_EQ(loadState(*other, file), std::nullopt);
  EXPECT_EQ(difference(rawState(*other), rawState(*machine)), "");
  // loadState is given no surface, so otherSurface is still blank. The picture has to be drawn
  // from the loaded board before the two surfaces can be compared.
  other->board.redrawSurface(otherSurface);
  // No key changes during these frames, so both machines run on with the keys that came with the
  // state, and any drift comes from something the state failed to carry.
  for (int frame = 0; frame < 30; ++frame) {
    machine->runFrame(surface);
    other->runFrame(otherSurface);
  }
  EXPECT_EQ(difference(rawState(*other), rawState(*machine)), "");
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(otherSurface.pixel(x, y), surface.pixel(x, y));
  }
}

TEST(SavedState, InfoAndThumbnailAreReadWithoutAMachine) {
  ImageSurface surface;
  auto machine = busyMachine(surface);
  // Only the file's bytes are passed in; the machine is used afterwards just to supply the
  // expected values.
  const StateInfoRead read = readStateInfo(saveState(*machine));
  ASSERT_EQ(read.fault, std::nullopt);
  EXPECT_EQ(read.info.format, kStateFormat);
  EXPECT_EQ(read.info.program, kVersion);
  EXPECT_EQ(read.info.romSetHash, machine->romSetHash());
  EXPECT_EQ(read.info.frameCount, machine->frameCount);
  // The loop below indexes the thumbnail without a bounds check, so a wrong size has to end the
  // test here.
  ASSERT_EQ(read.info.thumbnail.size(), std::size_t{kScreenWidth * kScreenHeight});
  std::size_t coloured = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // The thumbnail is stored row by row: pixel (3, 2) is at 2 * kScreenWidth + 3.
      const std::uint32_t pixel =
          read.info.thumbnail[static_cast<std::size_t>(y * kScreenWidth + x)];
      ASSERT_EQ(pixel, surface.pixel(x, y)) << x << ", " << y;
      coloured += pixel != 0 ? 1 : 0;
    }
  }
  // Two blank pictures would also match pixel by pixel; this makes sure there was something to
  // compare.
  EXPECT_GT(coloured, 1000u);
}

// --- Refused files ---------------------------------------------------------------------------

std::vector<std::uint8_t> withByte(std::vector<std::uint8_t> bytes, std::size_t at,
                                   std::uint8_t value) {
  // The vector comes in by value, so the caller's bytes stay as they were and calls can be nested
  // to change two bytes. at() throws if the position is past the end.
  bytes.at(at) = value;
  return bytes;
}

TEST(SavedState, RefusedFilesChangeNothing) {
  ImageSurface surface;
  auto saved = busyMachine(surface, 25);
  const std::vector<std::uint8_t> good = saveState(*saved);
  RomSet otherRoms = busyRom();
  // One changed program byte gives a file that is well formed in itself and differs in its ROM set
  // hash.
  otherRoms.program[0x3000] = 0x42;
  auto otherSet = startedMachine(otherRoms);
  const std::vector<std::uint8_t> foreign = saveState(*otherSet);

  // The header: magic (8), format (2), oldest reader (2), ROM set hash (8), sections' length (4),
  // compressed length (4), version length (1), the version, the compressed sections.
  const std::size_t packed = 29 + std::string_view(kVersion).size();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    // Text that the refusal must contain; nullptr means that the file must load.
    const char* fault;
  };
  // By the layout above, the format starts at byte 8, the oldest reader at 10, the sections'
  // length at 20 and the version's text at 29. Format 9 with oldest reader 2 is refused by a build
  // that reads format 1, while format 2 with the oldest reader left alone still loads. The cut at
  // 30 bytes leaves one character of the version.
  const Case cases[] = {
      {"empty", {}, "not a Vorlix state file"},
      {"another magic", withByte(good, 0, 'X'), "not a Vorlix state file"},
      {"a newer format", withByte(withByte(good, 8, 9), 10, 2),
       "made by a newer Vorlix: state format 9 (this build reads formats 1 to 1)"},
      {"a newer format still read", withByte(good, 8, 2), nullptr},
      {"format 0", withByte(good, 8, 0), "state format 0 is no longer read"},
      {"another ROM set", foreign, "saved with another ROM set ("},
      {"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 100),
       "the file is truncated"},
      {"cut in the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 30),
       "damaged: "},
      {"bytes after the end",
       [&] {
         auto f = good;
         f.push_back(0);
         return f;
       }(),
       "damaged: "},
      {"a wrong sections' length", withByte(good, 20, static_cast<std::uint8_t>(good[20] + 1)),
       "damaged: the "},
      {"a version that is not text", withByte(good, 29, 0x07), "damaged: the program's version"},
      {"a damaged compressed byte",
       withByte(good, packed + 40, static_cast<std::uint8_t>(good[packed + 40] ^ 0xFF)),
       "damaged: "},
  };
  for (const Case& c : cases) {
    // A new machine for each case keeps one case from hiding another's damage. It has run 10
    // frames against the saved machine's 25, so a partly applied load would show up as a
    // difference.
    auto machine = busyMachine(surface, 10);
    const std::vector<std::uint8_t> before = everything(*machine);
    const auto fault = loadState(*machine, c.file);
    if (c.fault == nullptr) {
      EXPECT_EQ(fault, std::nullopt) << c.what;
      continue;
    }
    // The fault is dereferenced below, so the test must stop here if there is none.
    ASSERT_TRUE(fault) << c.what;
    EXPECT_NE(fault->find(c.fault), std::string::npos) << c.what << ": " << *fault;
    EXPECT_EQ(difference(everything(*machine), before), "") << c.what;
  }

  // The file is a good one, so the refusal can only be about the machine.
  Machine notStarted;
  EXPECT_EQ(loadState(notStarted, good), "the machine has not started");
}

// The sections themselves, as the file's sections and the rewind ring give them.
struct SectionEdit {
  const char* what;
  // Works in place on a copy of the good sections made for that case.
  std::function<void(std::vector<std::uint8_t>&)> edit;
  const char* fault;  // nullptr: still loads
};

// Walks from head to head and returns where the section's head starts, not its contents. A head is
// a four-byte tag and a four-byte length, low byte first, so the 9 bytes of FRAM put the next head
// 17 bytes further on. If the tag is missing the test is marked as failed, but the caller carries
// on with position 0.
std::size_t sectionAt(const std::vector<std::uint8_t>& raw, std::string_view tag) {
  std::size_t pos = 0;
  // A remainder shorter than a head ends the walk, which keeps the reads of the tag and length
  // inside the vector.
  while (pos + kSectionHead <= raw.size()) {
    if (std::string_view(reinterpret_cast<const char*>(raw.data() + pos), 4) == tag) return pos;
    // The top byte is widened before its shift, since 0x80 or more shifted by 24 would not fit in
    // an int.
    pos += kSectionHead + (raw[pos + 4] | raw[pos + 5] << 8 | raw[pos + 6] << 16 |
                           static_cast<std::size_t>(raw[pos + 7]) << 24);
  }
  ADD_FAILURE() << "no section " << tag;
  return 0;
}

// Byte `offset` of the contents of section tag.
std::uint8_t& in(std::vector<std::uint8_t>& raw, std::string_view tag, std::size_t offset) {
  // The reference points into raw, so it must not be kept across an insert or erase. Only the end
  // of raw is checked: an offset too large for the section reaches into the one after it.
  return raw.at(sectionAt(raw, tag) + kSectionHead + offset);
}

TEST(SavedState, SectionsAreCheckedBeforeAnythingChanges) {
  ImageSurface surface;
  auto saved = busyMachine(surface, 31);  // frame 30 rendered: the renderer's record is current
  const std::vector<std::uint8_t> good = rawState(*saved);
  // A plane is stored column by column, 257 bytes each, so (x, y) is at x * 257 + y. Offset 5 *
  // 257 + 9 = 1294 is therefore (5, 9) of plane 0, and plane 1 begins at 257 * 257 = 66049.
  constexpr std::size_t kSide = 257;
  // FRAM is eight bytes of frame count, low byte first, then the frame skip; 0x80 in byte 7 sets
  // the count's sign. KEYS is pairs of a key code and 0 or 1.
  const SectionEdit cases[] = {
      {"as written", [](auto&) {}, nullptr},
      {"an unknown section",
       [](auto& r) {
         // A head with length 2 and its two bytes of contents, so a reader can step over the
         // section.
         r.insert(r.begin(), {'N', 'E', 'W', '!', 2, 0, 0, 0, 7, 7});
       },
       nullptr},
      {"sections in another order",
       [](auto& r) {
         const std::size_t at = sectionAt(r, "KEYS");
         std::vector<std::uint8_t> keys(
             r.begin() + static_cast<std::ptrdiff_t>(at),
             r.begin() + static_cast<std::ptrdiff_t>(at + kSectionHead + kKeysSection));
         r.erase(r.begin() + static_cast<std::ptrdiff_t>(at),
                 r.begin() + static_cast<std::ptrdiff_t>(at + keys.size()));
         r.insert(r.begin(), keys.begin(), keys.end());
       },
       nullptr},
      {"a section missing", [](auto& r) { r.resize(sectionAt(r, "REND")); }, "no REND section"},
      {"a section twice",
       [](auto& r) { r.insert(r.end(), r.begin(), r.begin() + kSectionHead + kCpuSection); },
       "two CPU sections"},
      {"a section's length wrong", [](auto& r) { r.at(sectionAt(r, "FRAM") + 4) = 10; },
       "section FRAM is 10 bytes, 9 expected"},
      {"a section running past the end", [](auto& r) { r.resize(r.size() - 1); },
       "section REND runs past the end"},
      {"a head cut short",
       [](auto& r) {
         // Two bytes cannot hold a head of eight.
         r.insert(r.end(), {'A', 'B'});
       },
       "head is cut short"},
      {"the cycle count at the threshold",
       [](auto& r) {
         // The count is stored low byte first: 0x40 + 0x1F * 256 = 64 + 7936 = 8000, the first
         // value that is refused.
         in(r, "CPU ", 21) = 0x40;
         in(r, "CPU ", 22) = 0x1F;
       },
       "cycle count 8000 is not below 8000"},
      {"a negative cycle count", [](auto& r) { in(r, "CPU ", 24) = 0x80; }, "cycle count -"},
      {"the generator past its words",
       [](auto& r) {
         // The position follows the 312 words of eight bytes each: 57 + 1 * 256 = 313, past the
         // last word.
         in(r, "RAND", 8 * 312) = 57;
         in(r, "RAND", 8 * 312 + 1) = 1;
       },
       "generator position 313"},
      {"frame skip 0", [](auto& r) { in(r, "FRAM", 8) = 0; }, "frame skip 0 (1, 2 or 3)"},
      {"frame skip 4", [](auto& r) { in(r, "FRAM", 8) = 4; }, "frame skip 4 (1, 2 or 3)"},
      {"a negative frame count", [](auto& r) { in(r, "FRAM", 7) = 0x80; }, "negative frame count"},
      {"a key held as 2", [](auto& r) { in(r, "KEYS", 1) = 2; }, "is 2, not 0 or 1"},
      {"a key no cabinet control", [](auto& r) { in(r, "KEYS", 0) = kKeyEscape; },
       "key 27 is no cabinet control"},
      {"a key given twice", [](auto& r) { in(r, "KEYS", 2) = in(r, "KEYS", 0); }, "given twice"},
      {"a key section of odd length",
       [](auto& r) {
         const std::size_t at = sectionAt(r, "KEYS");
         // The length and the contents shrink together, so the sections after KEYS still line up
         // and the odd length is the only thing wrong.
         r.at(at + 4) = static_cast<std::uint8_t>(kKeysSection - 1);
         r.erase(r.begin() + static_cast<std::ptrdiff_t>(at + kSectionHead + kKeysSection - 1));
       },
       "section KEYS is 15 bytes, an even number up to 16 expected"},
      {"more keys than controls",
       [](auto& r) {
         const std::size_t at = sectionAt(r, "KEYS");
         r.at(at + 4) = static_cast<std::uint8_t>(kKeysSection + 2);
         // The extra pair goes in at the end of KEYS, matching the raised length, so the walk
         // still finds the next head.
         r.insert(r.begin() + static_cast<std::ptrdiff_t>(at + kSectionHead + kKeysSection),
                  {kKeyEscape, 0});
       },
       "section KEYS is 18 bytes, an even number up to 16 expected"},
      {"a colour index of 4", [](auto& r) { in(r, "VIDE", 5 * kSide + 9) = 4; },
       "plane 0 holds 4 at (5, 9)"},
      {"a pixel beyond the screen", [](auto& r) { in(r, "VIDE", kSide * kSide + 240 * kSide) = 1; },
       "plane 1 holds 1 at (240, 0)"},
      {"the renderer's mark 2", [](auto& r) { in(r, "REND", 0) = 2; }, "the renderer's mark is 2"},
      {"current, but the planes differ",
       [](auto& r) { in(r, "VIDE", 3) = static_cast<std::uint8_t>((in(r, "VIDE", 3) + 1) % 4); },
       "marked current"},
  };
  for (const SectionEdit& c : cases) {
    std::vector<std::uint8_t> raw = good;
    c.edit(raw);
    auto machine = busyMachine(surface, 7);
    const std::vector<std::uint8_t> before = everything(*machine);
    // readRawState takes the bare sections, so each edit reaches their own checks without a header
    // or compression in between.
    const auto fault = readRawState(*machine, raw);
    if (c.fault == nullptr) {
      EXPECT_EQ(fault, std::nullopt) << c.what;
      // The comparison is with good, not with the edited bytes: an unknown section or another
      // order is accepted, but is not kept when the state is written again.
      EXPECT_EQ(difference(rawState(*machine), good), "") << c.what;
      continue;
    }
    ASSERT_TRUE(fault) << c.what;
    EXPECT_NE(fault->find(c.fault), std::string::npos) << c.what << ": " << *fault;
    EXPECT_EQ(difference(everything(*machine), before), "") << c.what;
  }
}

// A state written before a control was added names no pair for it: it loads, and the control is
// released, whatever was held before the load. The others come from the state as ever.
TEST(SavedState, AStateFromBeforeAControlReleasesIt) {
  ImageSurface surface;
  auto saved = busyMachine(surface, 9);
  // Both keys are held in the saved machine, so dropping one pair leaves Left as the control that
  // must still come from the state.
  for (const std::uint8_t code : {kKeyCtrl, kKeyLeft}) saved->board.keyState[code] = 1;
  std::vector<std::uint8_t> raw = rawState(*saved);
  // Drops the pair of Fire from KEYS.
  const std::size_t at = sectionAt(raw, "KEYS");
  // Searches the pairs for the one whose code is Ctrl, since its place in the section is not
  // assumed.
  std::size_t pair = 0;
  while (in(raw, "KEYS", 2 * pair) != kKeyCtrl) ++pair;
  const auto first = raw.begin() + static_cast<std::ptrdiff_t>(at + kSectionHead + 2 * pair);
  raw.erase(first, first + 2);
  // The length must drop by the two erased bytes, or the section would take in the start of
  // whatever follows it.
  raw.at(at + 4) = static_cast<std::uint8_t>(kKeysSection - 2);

  auto machine = busyMachine(surface, 3);
  // Both keys are set to the opposite of what is expected after the load, so neither result can be
  // a leftover.
  machine->board.keyState[kKeyCtrl] = 1;
  machine->board.keyState[kKeyLeft] = 0;
  ASSERT_EQ(readRawState(*machine, raw), std::nullopt);
  EXPECT_EQ(machine->board.keyState[kKeyCtrl], 0);
  EXPECT_EQ(machine->board.keyState[kKeyLeft], 1);
  EXPECT_EQ(machine->frameCount, saved->frameCount);
}

TEST(SavedState, KeysTheBoardDoesNotReadAreNeitherSavedNorChanged) {
  ImageSurface surface;
  auto machine = busyMachine(surface);
  // Escape is held here and released in the other machine, while Ctrl is a control the state does
  // carry.
  machine->board.keyState[kKeyEscape] = 1;
  machine->board.keyState[kKeyCtrl] = 1;
  const std::vector<std::uint8_t> file = saveState(*machine);
  auto other = startedMachine(busyRom());
  other->board.keyState[kKeyEscape] = 0;
  // Code 200 is held only in the machine that loads, so it shows that the load does not clear keys
  // outside the state.
  other->board.keyState[200] = 1;
  ASSERT_EQ(loadState(*other, file), std::nullopt);
  EXPECT_EQ(other->board.keyState[kKeyCtrl], 1);
  EXPECT_EQ(other->board.keyState[kKeyEscape], 0);
  EXPECT_EQ(other->board.keyState[200], 1);
  // Nor does the hash a movie checks see the keys, which the movie's lines give.
  const std::uint64_t hash = stateHash(*other);
  other->board.keyState[kKeyCtrl] = 0;
  EXPECT_EQ(stateHash(*other), hash);
  // One flipped bit of RAM must change the hash, which shows that the equality above is not that
  // of a constant.
  other->board.memory[0x300] ^= 1;
  EXPECT_NE(stateHash(*other), hash);
}

TEST(StateFile, SavedAndLoadedThroughTheFileSystem) {
  ImageSurface surface;
  auto machine = busyMachine(surface);
  TempFolder folder("state");
  const auto file = folder.path / "slot.vstate";
  ASSERT_EQ(saveStateFile(*machine, file), std::nullopt);
  auto other = startedMachine(busyRom());
  ASSERT_EQ(loadStateFile(*other, file), std::nullopt);
  EXPECT_EQ(difference(rawState(*other), rawState(*machine)), "");
  // The folder must hold the state file and nothing else, so saving leaves no temporary file
  // behind.
  EXPECT_EQ(
      std::vector<std::filesystem::path>(std::filesystem::directory_iterator(folder.path), {}),
      std::vector{file});

  EXPECT_EQ(loadStateFile(*other, folder.path / "none.vstate"), "not found");
  EXPECT_EQ(loadStateFile(*other, folder.path), "not a regular file");
  // A write that fails leaves what was there, and no part-written file.
  std::filesystem::create_directory(folder.path / "taken");
  const auto fault = saveStateFile(*machine, folder.path / "taken");
  ASSERT_TRUE(fault);
  // rfind with position 0 can match only at the start, so this is a test for the prefix.
  EXPECT_EQ(fault->rfind("cannot be written: ", 0), 0u) << *fault;
  EXPECT_TRUE(std::filesystem::is_directory(folder.path / "taken"));
  // The two entries are the slot file from before and the folder just created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 2);
  // Saving does not create missing parent folders; it reports a fault.
  EXPECT_TRUE(saveStateFile(*machine, folder.path / "no" / "such" / "folder.vstate"));
}

// Whole files up to a limit: one at the limit is read whole, one a byte larger is refused, and a
// missing one or a folder says so, whatever the limit.
TEST(StateFile, FilesAreReadWholeUpToTheirLimit) {
  TempFolder folder("limit");
  const auto file = folder.path / "bytes";
  // The stream is a temporary, destroyed at the end of this statement, so the bytes are written
  // and the file closed before it is read.
  std::ofstream(file, std::ios::binary) << std::string(100, 'x');
  // The first limit is exactly the file's size; the second, 33554432 bytes, is far above it.
  for (const std::size_t limit : {std::size_t{100}, std::size_t{1} << 25}) {
    const FileRead whole = readFileBytes(file, limit);
    EXPECT_EQ(whole.fault, std::nullopt);
    EXPECT_EQ(whole.bytes, std::vector<std::uint8_t>(100, 'x'));
    EXPECT_EQ(readFileBytes(folder.path / "none", limit).fault, "not found");
    EXPECT_EQ(readFileBytes(folder.path, limit).fault, "not a regular file");
  }
  const FileRead larger = readFileBytes(file, 99);
  EXPECT_EQ(larger.fault, "larger than 99 bytes");
  // A refused file gives no bytes at all, not its first 99.
  EXPECT_TRUE(larger.bytes.empty());
}

}  // namespace
}  // namespace vorlix::test
