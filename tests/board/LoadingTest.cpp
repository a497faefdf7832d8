// Start-up from ROM files: where every byte lands, long and short files, and every kind of
// faulty file, reported together.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "RomSet.h"
#include "TempFolder.h"

namespace vorlix::test {
namespace {

// Every byte depends on its position, so a file loaded at the wrong place or in the wrong order
// shows up.
RomSet patterned() {
  RomSet roms;
  // Seven is odd, so the 256 bytes of a page all differ, and the page term shifts each page by 3
  // from the one before. Byte 0 is 1, byte 0x100 is 4 and byte 0x1000 is 49, so two 4 KiB files
  // that changed places do not match.
  for (std::size_t k = 0; k < roms.program.size(); ++k) {
    roms.program[k] = static_cast<std::uint8_t>(k * 7 + (k >> 8) * 3 + 1);
  }
  // The two halves of the graphics image differ as well: byte 0 is 2 and byte 0x800 is 8 * 5 + 2 =
  // 42, so swapped bit planes give other colour indices.
  for (std::size_t k = 0; k < roms.gfx.size(); ++k) {
    roms.gfx[k] = static_cast<std::uint8_t>(k * 11 + (k >> 8) * 5 + 2);
  }
  return roms;
}

// The index is a place in kRomFiles, which is the loading order, and not the number in the file's
// name: index 3 is zarnoket.101.
std::filesystem::path fileOf(const TempFolder& folder, std::size_t index) {
  return folder.path / kRomFiles[index].name;
}

void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The colour index that tile decoding gives pixel (r, c) of tile t of a graphics image.
std::uint8_t decodedPixel(const RomSet& roms, std::size_t t, std::size_t r, std::size_t c) {
  // A graphics byte holds one column of a tile, with bit r for row r. The low bits come from the
  // first 2 KiB and the high bits from the second. With the patterned bytes 2 and 42, tile 0 has
  // index 3 at row 1, column 0 (both bits set) and index 2 at row 3, column 0 (the high bit
  // alone).
  const int low = (roms.gfx[8 * t + c] >> r) & 1;
  const int high = (roms.gfx[0x800 + 8 * t + c] >> r) & 1;
  return static_cast<std::uint8_t>(low + 2 * high);
}

// A failed ASSERT leaves this function but not the test that called it, so the first wrong byte is
// named and the caller goes on with its own checks.
void expectLoaded(const Machine& machine, const RomSet& roms) {
  for (std::size_t k = 0; k < roms.program.size(); ++k) {
    ASSERT_EQ(machine.board.memory[0x4000 + k], roms.program[k])
        << "address 0x" << std::hex << 0x4000 + k;
  }
  for (std::size_t t = 0; t < 256; ++t) {
    for (std::size_t r = 0; r < 8; ++r) {
      for (std::size_t c = 0; c < 8; ++c) {
        // Decoded tiles are stored row by row, 64 positions a tile, while the image holds them
        // column by column; the check therefore also covers the turn from one to the other.
        ASSERT_EQ(machine.board.tilePixels[64 * t + 8 * r + c], decodedPixel(roms, t, r, c))
            << "tile " << t << " row " << r << " column " << c;
      }
    }
  }
}

TEST(Startup, LoadsEveryImageAtItsPositionsAndPreparesTheBoard) {
  TempFolder folder;
  const RomSet roms = patterned();
  roms.writeFiles(folder.path);
  auto machine = std::make_unique<Machine>();
  std::vector<bool> cursor;
  // The callback receives true when the work starts and false when it ends. Recording the calls
  // shows both their order and that neither is repeated.
  const StartupReport report =
      machine->initMachine(folder.path, [&](bool busy) { cursor.push_back(busy); });
  ASSERT_TRUE(report.ok()) << report.message();
  EXPECT_TRUE(report.message().empty());
  EXPECT_TRUE(machine->ready());
  EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
  expectLoaded(*machine, roms);

  const Board& board = machine->board;
  // The positions just before and just after the program's range 0x4000 to 0x7FFF must still be 0,
  // so nothing was written one byte too far on either side.
  EXPECT_EQ(board.memory[0x3FFF], 0);
  EXPECT_EQ(board.memory[0x8000], 0);
  for (std::uint8_t byte : board.gfxRom) ASSERT_EQ(byte, 0);  // cleared once decoded
  // 256 tiles of 64 pixels fill positions 0 to 16383, so this is the first one that decoding must
  // leave alone.
  EXPECT_EQ(board.tilePixels[16384], 0);
  EXPECT_EQ(board.memory[kPortIn0], 0x80);
  EXPECT_EQ(board.memory[kRandomAFixed], 0x20);
  EXPECT_EQ(board.memory[kRandomBFixed], 0x02);
  EXPECT_EQ(machine->cpu.cycleTable[0xEA], 2);  // init6502 ran
  EXPECT_EQ(machine->cpu.cycleTable[0xA9], 3);

  // The whole table is compared, so the six entries after the twelve listed colours must be 0 too.
  const std::array<std::uint32_t, 18> palette = {
      0x000000, 0xD80094, 0x0000D8, 0xD864F8, 0x00D800, 0xD8F800, 0x94D8D8, 0xD8F8D8, 0x4494F8,
      0xD80000, 0x0000F8, 0xFF00FF, 0,        0,        0,        0,        0,        0};
  EXPECT_EQ(board.palette, palette);

  // The reset vector is the last but three and last but two bytes of the program image, low byte
  // first. For the patterned image these are 0xA2 and 0xA9, so the processor starts at 0xA9A2.
  machine->reset6502();
  EXPECT_EQ(machine->cpu.pc, roms.program[0x3FFC] | (roms.program[0x3FFD] << 8));
}

// Start-up seeds the pseudo-random generator from the clock: two start-ups from the same images
// draw different bytes.
TEST(Startup, SeedsTheGeneratorAfreshEveryTime) {
  const RomSet roms = patterned();
  std::vector<std::vector<std::uint8_t>> drawn;
  for (int run = 0; run < 2; ++run) {
    auto machine = std::make_unique<Machine>();
    ASSERT_TRUE(machine->initMachine(roms.images()).ok());
    std::vector<std::uint8_t> bytes;
    // Sixteen draws are compared instead of one, because different seeds can easily agree on a
    // single byte.
    for (int i = 0; i < 16; ++i) bytes.push_back(machine->board.boardRead(kRandomA, machine->cpu));
    drawn.push_back(bytes);
  }
  EXPECT_NE(drawn[0], drawn[1]);
}

TEST(Startup, LongFilesContributeOnlyTheirFirstBytes) {
  TempFolder folder;
  const RomSet roms = patterned();
  for (std::size_t i = 0; i < kRomFiles.size(); ++i) {
    const auto image = roms.image(i);
    std::vector<std::uint8_t> bytes(image.begin(), image.end());
    // The 300 extra bytes are 0xEE, which would show up in a place that is expected to be 0.
    bytes.resize(bytes.size() + 300, 0xEE);
    writeBytes(fileOf(folder, i), bytes);
  }
  auto machine = std::make_unique<Machine>();
  ASSERT_TRUE(machine->initMachine(folder.path).ok());
  expectLoaded(*machine, roms);
  // Had the file that ends at 0x7FFF been copied whole, its first extra byte would be here. Extra
  // bytes of an earlier file could be hidden by the file loaded after it, so the end of the range
  // is the place to look.
  EXPECT_EQ(machine->board.memory[0x8000], 0);

  // Start-up clears gfxRom after decoding, so extra graphics bytes could not be seen there. A
  // board of its own, loaded by a direct call, keeps them visible.
  auto board = std::make_unique<Board>();
  // The loaders return an optional fault, so false means that the file was loaded.
  EXPECT_FALSE(board->loadGfxRom(fileOf(folder, 5), 0x800, 0x1000));
  EXPECT_EQ(board->gfxRom[0x800], roms.gfx[0x800]);
  EXPECT_EQ(board->gfxRom[0xFFF], roms.gfx[0xFFF]);
  EXPECT_EQ(board->gfxRom[0x1000], 0);
}

TEST(Startup, AHugeFileIsReadOnlyAsFarAsItsRange) {
  TempFolder folder;
  const RomSet roms = patterned();
  // Extending a file keeps the bytes it already has, so the normal files are written first and the
  // enlarged one still begins with its proper 4096 bytes. Start-up must therefore succeed with the
  // usual contents.
  roms.writeFiles(folder.path);
  // A sparse file of 64 GiB: reading it whole would not end in any reasonable time.
  if (::truncate(fileOf(folder, 3).c_str(), std::int64_t{1} << 36) != 0) {
    GTEST_SKIP() << "cannot make a sparse file here";
  }
  auto machine = std::make_unique<Machine>();
  ASSERT_TRUE(machine->initMachine(folder.path).ok());
  expectLoaded(*machine, roms);
}

// The ways to spoil one ROM file. The last two are symbolic links that lead nowhere: one names a
// target that does not exist, the other names itself.
enum class Break { missing, shorter, empty, directory, fifo, device, dangling, loop };

void breakFile(const std::filesystem::path& file, Break how) {
  // The good file has to go first, because mkfifo and create_symlink fail when the name is already
  // taken. For a missing file this is all there is to do.
  std::filesystem::remove(file);
  switch (how) {
    case Break::missing:
      break;
    case Break::shorter:
      // 1000 bytes are too few for a program file (4096) and for a graphics file (2048), so the
      // same break suits both kinds.
      writeBytes(file, std::vector<std::uint8_t>(1000, 0x42));
      break;
    case Break::empty:
      writeBytes(file, {});
      break;
    case Break::directory:
      std::filesystem::create_directory(file);
      break;
    case Break::fifo:
      // On failure this ASSERT returns from breakFile only; the calling test still goes on and
      // then fails on the report it gets.
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
      break;
    case Break::device:
      std::filesystem::create_symlink("/dev/zero", file);
      break;
    case Break::dangling:
      std::filesystem::create_symlink(file.string() + ".gone", file);
      break;
    case Break::loop:
      // A relative target is looked up from the folder that holds the link, so the bare file name
      // makes the link point at itself and the system gives up with the error for too many links.
      std::filesystem::create_symlink(file.filename(), file);
      break;
  }
}

// One spoiled file and the exact text of the one fault expected for it; the other five files stay
// good.
struct FaultCase {
  std::size_t file;
  Break how;
  const char* fault;
};

const FaultCase kFaultCases[] = {
    {3, Break::missing, "zarnoket.101: not found"},
    {1, Break::shorter, "zarnoket.103: 1000 bytes, 4096 expected"},
    {4, Break::shorter, "zarnoket.106: 1000 bytes, 2048 expected"},
    {5, Break::empty, "zarnoket.107: 0 bytes, 2048 expected"},
    {4, Break::directory, "zarnoket.106: not a regular file"},
    {0, Break::fifo, "zarnoket.104: not a regular file"},    // would block if opened
    {2, Break::device, "zarnoket.102: not a regular file"},  // would never end if read
    {3, Break::dangling, "zarnoket.101: not found"},
    {5, Break::loop, "zarnoket.107: cannot be read: Too many levels of symbolic links"},
};

TEST(Startup, EachKindOfFaultyFileIsReportedAndStopsTheMachine) {
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(c.fault);
    // A new folder for each case keeps the damage of one case out of the next.
    TempFolder folder;
    patterned().writeFiles(folder.path);
    breakFile(fileOf(folder, c.file), c.how);
    auto machine = std::make_unique<Machine>();
    std::vector<bool> cursor;
    const StartupReport report =
        machine->initMachine(folder.path, [&](bool busy) { cursor.push_back(busy); });
    // Comparing the whole list also proves that the five good files cause no fault of their own.
    EXPECT_EQ(report.faults, (std::vector<std::string>{c.fault}));
    EXPECT_FALSE(report.ok());
    EXPECT_FALSE(machine->ready());
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));

    // A machine that failed to start must ignore runFrame. The reset comes before pc is noted, so
    // a change in pc afterwards could only come from the frame; the frame count and the surface
    // must stay untouched as well.
    ImageSurface surface;
    machine->reset6502();
    const auto pc = machine->cpu.pc;
    machine->runFrame(surface);
    EXPECT_EQ(machine->cpu.pc, pc);
    EXPECT_EQ(machine->frameCount, 0);
    EXPECT_EQ(surface.refreshCount(), 0);
  }
}

// 0 when start-up reports exactly the permission fault of zarnoket.102.
int permissionFaultCheck(const std::filesystem::path& folder) {
  // The result is a number and not an EXPECT because this may run in a forked child, where a
  // recorded failure would never reach the parent's test report. The exit status is what the
  // parent can see.
  auto machine = std::make_unique<Machine>();
  const StartupReport report = machine->initMachine(folder);
  const std::vector<std::string> expected = {"zarnoket.102: cannot be read: Permission denied"};
  return report.faults == expected && !machine->ready() ? 0 : 1;
}

TEST(Startup, AFileWithoutReadPermissionIsAFault) {
  TempFolder folder;
  patterned().writeFiles(folder.path);
  std::filesystem::permissions(fileOf(folder, 2), std::filesystem::perms::none);
  if (::geteuid() != 0) {
    EXPECT_EQ(permissionFaultCheck(folder.path), 0);
    return;
  }
  // Permissions do not stop root: check as an unprivileged user in a child process, which must be
  // able to read the folder's other files for the fault to be the one file's.
  const ::pid_t child = ::fork();
  // Both processes continue from the fork: the child sees 0 and the parent the child's id. The
  // child's exit status is 0 for the expected report, 1 for another one, 2 when it could not
  // change user and 3 when it could not reach the files.
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed before the user, since a process that has given up root may no longer
    // change its group. _exit ends the child at once, so it neither destroys the parent's objects
    // a second time nor runs the remaining tests.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    // access checks with the real user id, which setuid has also changed when called by root. File
    // 0 is readable by its permissions, so a refusal here comes from a folder on the way.
    if (::access(fileOf(folder, 0).c_str(), R_OK) != 0) ::_exit(3);
    ::_exit(permissionFaultCheck(folder.path));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has a meaning only when the child ended normally and was not killed by a
  // signal.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot drop privileges here";
  if (WEXITSTATUS(status) == 3) {
    GTEST_SKIP() << "an unprivileged user cannot reach " << folder.path
                 << " (a folder above it is closed to others, as /root is)";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child saw another report";
}

TEST(Startup, SeveralFaultsAreReportedTogetherInLoadingOrder) {
  TempFolder folder;
  patterned().writeFiles(folder.path);
  // The files are broken in the order 4, 1, 3 and must be reported as 1, 3, 4, so the order comes
  // from loading and not from when the damage was done.
  breakFile(fileOf(folder, 4), Break::directory);
  breakFile(fileOf(folder, 1), Break::shorter);
  breakFile(fileOf(folder, 3), Break::missing);
  auto machine = std::make_unique<Machine>();
  const StartupReport report = machine->initMachine(folder.path);
  const std::vector<std::string> expected = {"zarnoket.103: 1000 bytes, 4096 expected",
                                             "zarnoket.101: not found",
                                             "zarnoket.106: not a regular file"};
  EXPECT_EQ(report.faults, expected);
  EXPECT_EQ(report.folder, folder.path);
  // The message is one heading line and then one fault a line, with no line break after the last.
  EXPECT_EQ(report.message(), "The ROM files could not be loaded from " + folder.path.string() +
                                  ":\n" + expected[0] + "\n" + expected[1] + "\n" + expected[2]);
  EXPECT_FALSE(machine->ready());
}

// A folder that cannot hold the files is one fault, the folder's, not six "not found".
TEST(Startup, AFolderThatCannotHoldTheFilesIsNamedAsSuch) {
  TempFolder folder;
  patterned().writeFiles(folder.path);
  const std::filesystem::path file = fileOf(folder, 0);
  std::filesystem::create_symlink(folder.path / "gone", folder.path / "dangling");
  // A path that goes through a file and a link without a target both count as no folder, whereas a
  // path that ends at a file exists but is of the wrong kind.
  const struct {
    std::filesystem::path given;
    const char* fault;
  } cases[] = {
      {folder.path / "nowhere", "no such folder"},
      {file / "below-a-file", "no such folder"},
      {folder.path / "dangling", "no such folder"},
      {file, "not a folder"},
      {"", "no such folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.string());
    auto machine = std::make_unique<Machine>();
    std::vector<bool> cursor;
    const StartupReport report =
        machine->initMachine(c.given, [&](bool busy) { cursor.push_back(busy); });
    EXPECT_EQ(report.faults, (std::vector<std::string>{c.fault}));
    // The heading is built from report.folder and not from the path given, because the report may
    // show the folder in another form, such as absolute.
    EXPECT_EQ(report.message(),
              "The ROM files could not be loaded from " + report.folder.string() + ":\n" + c.fault);
    // The busy cursor must be taken back even when start-up stops at the folder itself.
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
    EXPECT_FALSE(machine->ready());
  }
}

// 0 when start-up reports the folder as not readable.
int unreadableFolderCheck(const std::filesystem::path& folder) {
  auto machine = std::make_unique<Machine>();
  const StartupReport report = machine->initMachine(folder);
  return report.faults == std::vector<std::string>{"not readable"} && !machine->ready() ? 0 : 1;
}

TEST(Startup, AFolderWithoutSearchPermissionIsNotReadable) {
  TempFolder folder;
  const std::filesystem::path roms = folder.path / "roms";
  std::filesystem::create_directory(roms);
  // The files are written while the folder still has its full permissions; after the next step
  // they could not be created.
  patterned().writeFiles(roms);
  // Read permission without search permission lets a user list the names but not open the files
  // behind them. The fault is then the folder's, although the folder exists and holds six good
  // files.
  std::filesystem::permissions(roms, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  if (::geteuid() != 0) {
    EXPECT_EQ(unreadableFolderCheck(roms), 0);
  } else {
    const ::pid_t child = ::fork();  // permissions do not stop root
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      ::_exit(unreadableFolderCheck(roms));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child saw another report";
  }
  // Removing files needs write and search permission on the folder that holds them, so these are
  // given back before the temporary folder goes out of scope.
  std::filesystem::permissions(roms, std::filesystem::perms::owner_all);
}

// Another set taken over between frames: its ROM, processor and start-up, with the keys held, the
// frame skip and the frame count of the machine it replaces.
TEST(Startup, AMachineTakesOverAnotherSetKeepingKeysFrameSkipAndCount) {
  TempFolder first, second;
  patterned().writeFiles(first.path);
  RomSet other = patterned();
  // XOR with 0x5A changes every program byte, the reset vector included: 0xA9A2 becomes 0xF3F8.
  // The graphics stay the same, so the two sets are told apart by their program alone.
  for (auto& byte : other.program) byte = static_cast<std::uint8_t>(byte ^ 0x5A);
  other.writeFiles(second.path);

  auto machine = std::make_unique<Machine>();
  ASSERT_TRUE(machine->initMachine(first.path).ok());
  machine->reset6502();
  ImageSurface surface;
  // Five frames, a frame skip of 2 and a held key give the old machine values that differ from
  // those of the fresh one, so the checks below can tell whose were kept.
  for (int i = 0; i < 5; ++i) machine->runFrame(surface);
  machine->frameSkip = 2;
  machine->board.keyState[kKeyLeft] = 1;

  auto fresh = std::make_unique<Machine>();
  ASSERT_TRUE(fresh->initMachine(second.path).ok());
  fresh->board.keyState[kKeyRight] = 1;  // not the keyboard's: dropped
  machine->takeOver(*fresh);
  EXPECT_TRUE(machine->ready());
  EXPECT_EQ(machine->romSetHash(), fresh->romSetHash());
  EXPECT_EQ(machine->seed(), fresh->seed());
  expectLoaded(*machine, other);
  EXPECT_EQ(machine->board.keyState[kKeyLeft], 1);
  EXPECT_EQ(machine->board.keyState[kKeyRight], 0);
  EXPECT_EQ(machine->frameSkip, 2);
  EXPECT_EQ(machine->frameCount, 5);
  machine->reset6502();
  EXPECT_EQ(machine->cpu.pc, other.program[0x3FFC] | (other.program[0x3FFD] << 8));
  machine->powerOn(7, surface);  // the new set's ROM, as start-up loaded it
  expectLoaded(*machine, other);
}

TEST(Startup, TheWorkingFolderIsSearchedForDot) {
  TempFolder folder;
  const RomSet roms = patterned();
  roms.writeFiles(folder.path);
  const auto previous = std::filesystem::current_path();
  // The working folder belongs to the whole process. It is restored before the first ASSERT, which
  // could leave the test early and have later tests run in the wrong folder.
  std::filesystem::current_path(folder.path);
  auto machine = std::make_unique<Machine>();
  const StartupReport report = machine->initMachine(".");
  std::filesystem::current_path(previous);
  ASSERT_TRUE(report.ok()) << report.message();
  EXPECT_EQ(report.folder, folder.path);  // shown absolute
  expectLoaded(*machine, roms);
}

TEST(Startup, ImagesInMemoryAreCheckedLikeFiles) {
  const RomSet roms = patterned();
  RomImages images = roms.images();
  // One image is a single byte short and another is an empty span. Both faults must come out in
  // one report, worded as for files.
  images[2] = images[2].first(4095);
  images[5] = {};
  auto machine = std::make_unique<Machine>();
  const StartupReport report = machine->initMachine(images);
  EXPECT_EQ(report.faults, (std::vector<std::string>{"zarnoket.102: 4095 bytes, 4096 expected",
                                                     "zarnoket.107: 0 bytes, 2048 expected"}));
  EXPECT_FALSE(machine->ready());

  auto good = std::make_unique<Machine>();
  ASSERT_TRUE(good->initMachine(roms.images()).ok());
  EXPECT_TRUE(good->ready());
  expectLoaded(*good, roms);
}

TEST(Loaders, CopyTheFirstBytesOfASpanIntoTheirRange) {
  auto board = std::make_unique<Board>();
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6};
  // The end is exclusive: 0x4FFE to 0x5002 takes four of the six bytes, here across a page
  // boundary. The neighbours at 0x4FFD and 0x5002 stay 0.
  EXPECT_EQ(board->loadProgramRom(bytes, 0x4FFE, 0x5002), std::nullopt);
  EXPECT_EQ(board->memory[0x4FFD], 0);
  EXPECT_EQ(board->memory[0x4FFE], 1);
  EXPECT_EQ(board->memory[0x5001], 4);
  EXPECT_EQ(board->memory[0x5002], 0);
  EXPECT_EQ(board->loadGfxRom(bytes, 0x7FE, 0x800), std::nullopt);
  EXPECT_EQ(board->gfxRom[0x7FD], 0);
  EXPECT_EQ(board->gfxRom[0x7FE], 1);
  EXPECT_EQ(board->gfxRom[0x7FF], 2);
  EXPECT_EQ(board->gfxRom[0x800], 0);
}

// A range to load, with an exclusive end, and the number of bytes offered for it. The loader needs
// end - start bytes, so 0x5000 to 0x6000 asks for 4096.
struct RangeCase {
  RomTarget target;
  std::size_t imageSize;
  std::int32_t start;
  std::int32_t end;
  const char* fault;  // nullptr: loaded
};

// The loaders take any range inside their array, however long, and refuse one that is not inside
// it or longer than the image, loading nothing then. The same from a file.
TEST(Loaders, RefuseRangesOutsideTheArrayOrLongerThanTheImage) {
  using enum RomTarget;
  // Laid out by hand: one case a line.
  // clang-format off
  const RangeCase cases[] = {
      {memory, 0x2000, 0x4000,  0x6000,  nullptr},  // 8 KiB at once
      {memory, 0x2A1,  0x20000, 0x202A1, nullptr},  // up to the last position of the array
      {memory, 0x2A2,  0x20000, 0x202A2, "range 0x20000 to 0x202A2 is not inside memory"},
      {memory, 0x10,   -1,      0xF,     "range 0xFFFFFFFF to 0xF is not inside memory"},
      {memory, 0x10,   0x5000,  0x5000,  "range 0x5000 to 0x5000 is not inside memory"},
      {memory, 0x10,   0x5000,  0x4FF0,  "range 0x5000 to 0x4FF0 is not inside memory"},
      {memory, 1000,   0x5000,  0x6000,  "1000 bytes, 4096 expected"},
      {gfxRom, 0x2000, 0x4000,  0x6000,  "range 0x4000 to 0x6000 is not inside gfxRom"},
      {gfxRom, 0x2000, 0x0,     0x2000,  "range 0x0 to 0x2000 is not inside gfxRom"},
      {gfxRom, 0x1000, 0x0,     0x1000,  nullptr},
      {gfxRom, 2,      0x1000,  0x1002,  "range 0x1000 to 0x1002 is not inside gfxRom"},
      {gfxRom, 0x7FF,  0x800,   0x1000,  "2047 bytes, 2048 expected"},
  };
  // clang-format on
  TempFolder folder;
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << c.start << " to 0x" << c.end << ", 0x"
                                    << c.imageSize << " bytes");
    std::vector<std::uint8_t> image(c.imageSize);
    for (std::size_t k = 0; k < image.size(); ++k) image[k] = static_cast<std::uint8_t>(k * 7 + 3);
    const auto file = folder.path / "image";
    writeBytes(file, image);
    // Each case runs twice with the same bytes, once through each overload, and must give the same
    // fault text and the same contents.
    for (bool fromFile : {false, true}) {
      SCOPED_TRACE(fromFile ? "from a file" : "from a span");
      auto board = std::make_unique<Board>();
      // A filler other than 0 reveals stray zeros too, such as a range cleared before the load was
      // refused.
      board->memory.fill(0xEE);
      board->gfxRom.fill(0xEE);
      // The bare name memory is the enumerator that using enum brings in, not the board's array.
      const bool toMemory = c.target == memory;
      const std::optional<std::string> fault =
          toMemory ? (fromFile ? board->loadProgramRom(file, c.start, c.end)
                               : board->loadProgramRom(image, c.start, c.end))
                   : (fromFile ? board->loadGfxRom(file, c.start, c.end)
                               : board->loadGfxRom(image, c.start, c.end));
      EXPECT_EQ(fault, c.fault ? std::optional<std::string>(c.fault) : std::nullopt);
      auto expectedMemory = std::make_unique<m6502::Memory>();
      expectedMemory->fill(0xEE);
      // The array has one position more than the 0x1000 that a range may cover; the cases above
      // show that this last one is refused as a target.
      std::array<std::uint8_t, 4097> expectedGfx{};
      expectedGfx.fill(0xEE);
      // Refused cases never get here, so a negative start or a reversed range is not used in the
      // arithmetic. For them the expected arrays remain pure filler, which means that nothing was
      // loaded.
      if (!c.fault) {
        std::uint8_t* to = toMemory ? expectedMemory->data() : expectedGfx.data();
        std::copy_n(image.begin(), c.end - c.start, to + c.start);
      }
      // Whole arrays are compared, so a byte changed far away from the range also counts.
      EXPECT_TRUE(board->memory == *expectedMemory);
      EXPECT_TRUE(board->gfxRom == expectedGfx);
    }
  }
}

}  // namespace
}  // namespace vorlix::test
