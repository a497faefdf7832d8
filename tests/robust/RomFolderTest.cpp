// Start-up from faulty ROM folders: every kind of fault in the place of every one of the six
// files, several at once, and what start-up opens. The checks of each folder are the ones the ROM
// loader's fuzz target applies (RomLoaderHarness.h); the tests add the literal texts.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>

#include "RomLoaderHarness.h"

namespace vorlix::fuzz {
namespace {

// Bytes that differ per file and per position, so that a file loaded in the wrong place shows.
std::vector<std::uint8_t> patterned(std::size_t file, std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t k = 0; k < length; ++k) {
    bytes[k] = static_cast<std::uint8_t>(k * 13 + (k >> 8) * 7 + file * 41 + 3);
  }
  return bytes;
}

std::size_t sizeOf(std::size_t file) {
  return static_cast<std::size_t>(kRomFiles[file].size());
}

// All six present with exactly their range's bytes.
FolderCase goodFolder() {
  FolderCase folderCase;
  for (std::size_t i = 0; i < 6; ++i) {
    folderCase.kinds[i] = Entry::file;
    folderCase.contents[i] = patterned(i, sizeOf(i));
  }
  return folderCase;
}

struct Fault {
  const char* name;
  Entry kind;
  int extraBytes;        // length relative to the range, for the kinds that hold bytes
                         // (kNone: no bytes at all)
  const char* program;   // the expected fault of a program file (4096 bytes), "" if it loads
  const char* graphics;  // the same for a graphics file (2048 bytes)
};

constexpr int kNone = -(1 << 20);

constexpr Fault kFaults[] = {
    {"Missing", Entry::missing, 0, "not found", "not found"},
    {"Empty", Entry::file, kNone, "0 bytes, 4096 expected", "0 bytes, 2048 expected"},
    {"ShortByOne", Entry::file, -1, "4095 bytes, 4096 expected", "2047 bytes, 2048 expected"},
    {"LongByOne", Entry::file, 1, "", ""},
    {"LongByFar", Entry::file, 100000, "", ""},
    {"Directory", Entry::directory, 0, "not a regular file", "not a regular file"},
    {"LinkToShortFile", Entry::linkToFile, -1000, "3096 bytes, 4096 expected",
     "1048 bytes, 2048 expected"},
    {"LinkToLargeFile", Entry::linkToLarge, 0, "", ""},
    {"LinkToDevice", Entry::linkToDevice, 0, "not a regular file", "not a regular file"},
    {"Fifo", Entry::fifo, 0, "not a regular file", "not a regular file"},
    {"LinkToDirectory", Entry::linkToDirectory, 0, "not a regular file", "not a regular file"},
    {"DanglingLink", Entry::danglingLink, 0, "not found", "not found"},
    {"LinkLoop", Entry::linkLoop, 0, "cannot be read: ", "cannot be read: "},
};

void PrintTo(const Fault& fault, std::ostream* out) {
  *out << fault.name;
}

class EveryFaultInEveryPlace : public testing::TestWithParam<std::tuple<std::size_t, Fault>> {};

// A FIFO, /dev/zero and the 1 GiB file would hang start-up or make it read without end if they
// were read from like a file; the test's timeout catches that.
TEST_P(EveryFaultInEveryPlace, IsReportedForThatFileAloneOrLoads) {
  const auto [file, fault] = GetParam();
  FolderCase folderCase = goodFolder();
  folderCase.kinds[file] = fault.kind;
  const auto length = std::max<long>(0, static_cast<long>(sizeOf(file)) + fault.extraBytes);
  folderCase.contents[file] = patterned(file, static_cast<std::size_t>(length));

  RomFolder folder;
  const auto failure = runFolderCase(folder, folderCase);
  EXPECT_FALSE(failure) << *failure;

  // The text itself, as the person starting the program reads it.
  Machine machine;
  const StartupReport report = machine.initMachine(folder.folder());
  const std::string expected =
      kRomFiles[file].target == RomTarget::memory ? fault.program : fault.graphics;
  if (expected.empty()) {
    EXPECT_TRUE(report.ok()) << report.message();
    EXPECT_TRUE(machine.ready());
    return;
  }
  ASSERT_EQ(report.faults.size(), 1u) << report.message();
  const std::string text = std::string(kRomFiles[file].name) + ": " + expected;
  if (fault.kind == Entry::linkLoop) {
    EXPECT_TRUE(report.faults[0].starts_with(text)) << report.faults[0];  // then the system's words
  } else {
    EXPECT_EQ(report.faults[0], text);
  }
  EXPECT_NE(report.message().find(folder.folder().string()), std::string::npos) << report.message();
  EXPECT_FALSE(machine.ready());
}

INSTANTIATE_TEST_SUITE_P(, EveryFaultInEveryPlace,
                         testing::Combine(testing::Range<std::size_t>(0, 6),
                                          testing::ValuesIn(kFaults)),
                         [](const testing::TestParamInfo<EveryFaultInEveryPlace::ParamType>& p) {
                           std::string file = kRomFiles[std::get<0>(p.param)].name;
                           file.erase(0, file.find('.') + 1);
                           return std::get<1>(p.param).name + std::string("_") + file;
                         });

TEST(FaultyFolders, SixDifferentFaultsAreAllNamedInLoadingOrderWithTheFolder) {
  FolderCase folderCase = goodFolder();
  folderCase.kinds = {Entry::missing, Entry::file,         Entry::directory,
                      Entry::fifo,    Entry::linkToDevice, Entry::danglingLink};
  folderCase.contents[1] = patterned(1, 1000);
  RomFolder folder;
  const auto failure = runFolderCase(folder, folderCase);
  EXPECT_FALSE(failure) << *failure;

  Machine machine;
  const StartupReport report = machine.initMachine(folder.folder());
  EXPECT_EQ(report.faults, (std::vector<std::string>{
                               "zarnoket.104: not found",
                               "zarnoket.103: 1000 bytes, 4096 expected",
                               "zarnoket.102: not a regular file",
                               "zarnoket.101: not a regular file",
                               "zarnoket.106: not a regular file",
                               "zarnoket.107: not found",
                           }));
  const std::string message = report.message();
  EXPECT_NE(message.find(folder.folder().string()), std::string::npos) << message;
  for (const std::string& fault : report.faults) {
    EXPECT_NE(message.find(fault), std::string::npos) << message;
  }
}

TEST(FaultyFolders, AFolderFixedAfterAFaultyStartLoadsInFull) {
  RomFolder folder;
  FolderCase faulty = goodFolder();
  faulty.kinds[3] = Entry::missing;
  faulty.kinds[5] = Entry::fifo;
  auto machine = std::make_unique<Machine>();
  for (std::size_t i = 0; i < 6; ++i)
    folder.make(kRomFiles[i].name, faulty.kinds[i], faulty.contents[i]);
  EXPECT_EQ(machine->initMachine(folder.folder()).faults.size(), 2u);
  EXPECT_FALSE(machine->ready());

  const auto failure = runFolderCase(folder, goodFolder());
  EXPECT_FALSE(failure) << *failure;
}

// Which names in a folder get opened, seen through inotify: no tracing, no privileges. It sees
// opens made through this folder's entries, including of directories and FIFOs; an open that a
// link sends elsewhere (to /dev/zero, say) is reported where the target lives, not here.
class OpenWatch {
 public:
  explicit OpenWatch(const std::vector<std::filesystem::path>& folders) {
    fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const auto& folder : folders) {
      const int wd = fd < 0 ? -1 : ::inotify_add_watch(fd, folder.c_str(), IN_OPEN);
      if (wd >= 0) names[wd] = folder.filename().string();
    }
  }
  ~OpenWatch() {
    if (fd >= 0) ::close(fd);
  }
  bool working() const { return fd >= 0 && !names.empty(); }

  // "folder/name" for every open since the last call.
  std::vector<std::string> opened() {
    std::vector<std::string> seen;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ::ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        seen.push_back(names[event->wd] + "/" + (event->len > 0 ? event->name : ""));
        p += sizeof(inotify_event) + event->len;
      }
    }
    return seen;
  }

 private:
  int fd = -1;
  std::map<int, std::string> names;
};

TEST(FaultyFolders, StartupOpensOnlyTheSixNamesAndNothingThatIsNotARegularFile) {
  RomFolder folder;
  // Decoys: names one might open by mistake (other numbers, other case, backups, prefixes).
  for (const char* decoy :
       {"zarnoket.100", "zarnoket.105", "zarnoket.108", "ZARNOKET.101", "zarnoket.101.bak",
        "zarnoket.10", "zarnoket.1011", "zarnoket", "zarnoket.zip"}) {
    folder.make(decoy, Entry::file, patterned(0, 4096));
  }
  OpenWatch watch({folder.folder(), folder.targetFolder()});
  { std::ifstream control(folder.folder() / "zarnoket.105"); }
  const std::vector<std::string> control = watch.opened();
  if (!watch.working() || control != std::vector<std::string>{"roms/zarnoket.105"}) {
    GTEST_SKIP() << "inotify does not report opens in " << folder.folder();
  }

  // All six good: each opened exactly once, and nothing else.
  FolderCase good = goodFolder();
  for (std::size_t i = 0; i < 6; ++i)
    folder.make(kRomFiles[i].name, good.kinds[i], good.contents[i]);
  watch.opened();
  Machine machine;
  ASSERT_TRUE(machine.initMachine(folder.folder()).ok());
  std::vector<std::string> expected;
  for (const RomFile& file : kRomFiles) expected.push_back(std::string("roms/") + file.name);
  EXPECT_EQ(watch.opened(), expected);

  // Faulty: a directory, a FIFO, a link to a directory and a dangling link are never opened; a
  // link to a large file opens its target, once.
  const std::array<Entry, 6> kinds{Entry::directory,       Entry::fifo,         Entry::linkToLarge,
                                   Entry::linkToDirectory, Entry::danglingLink, Entry::file};
  for (std::size_t i = 0; i < 6; ++i) folder.make(kRomFiles[i].name, kinds[i], good.contents[i]);
  watch.opened();
  Machine faulty;
  EXPECT_EQ(faulty.initMachine(folder.folder()).faults.size(), 4u);
  EXPECT_EQ(watch.opened(),
            (std::vector<std::string>{"targets/zarnoket.102.large", "roms/zarnoket.107"}));
}

}  // namespace
}  // namespace vorlix::fuzz
