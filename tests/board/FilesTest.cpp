// Every file the program writes goes through writeFileBytes: one table of targets, written by the
// state save, the movie save and the runner's PNG, each left as it was where it is not a regular
// file of ours, and no temporary file left behind whatever happens.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "BusyRom.h"
#include "FileSizeLimit.h"
#include "Files.h"
#include "MachineState.h"
#include "Movie.h"
#include "StateBytes.h"
#include "TempFolder.h"
#ifdef VORLIX_TEST_PNG
#include "png.h"
#endif

namespace vorlix::test {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What a target is before the write, and what must be true of it after.
enum class Target { missing, regular, fifo, device, folder, danglingLink, liveLink, fullDisk };

struct Writer {
  const char* what;
  std::function<std::optional<std::string>(const fs::path&)> write;
};

std::vector<Writer> writers(Machine& machine, const Movie& movie, const ImageSurface& surface) {
  std::vector<Writer> all{
      {"state", [&](const fs::path& file) { return saveStateFile(machine, file); }},
      {"movie", [&](const fs::path& file) { return writeMovieFile(movie, file); }}};
#ifdef VORLIX_TEST_PNG
  all.push_back({"png", [&](const fs::path& file) { return savePng(surface, file); }});
#else
  (void)surface;
#endif
  return all;
}

TEST(SafeWrite, EachTargetWrittenOrLeftAsItIs) {
  ImageSurface surface;
  auto machine = startedMachine(busyRom());
  for (int i = 0; i < 30; ++i) machine->runFrame(surface);
  MovieRecorder recorder = MovieRecorder::fromPowerOn(*machine, surface, 7);
  for (int i = 0; i < 30; ++i) recorder.runFrame(*machine, surface);
  const Movie movie = recorder.finish(*machine);

  struct Case {
    Target target;
    const char* what;
    const char* fault;  // the start of the reason; nullptr: written
  };
  const Case cases[] = {
      {Target::missing, "a new file", nullptr},
      {Target::regular, "a regular file", nullptr},
      {Target::fifo, "a FIFO", "cannot be written: not a regular file"},
      {Target::device, "a device node", "cannot be written: not a regular file"},
      {Target::folder, "a folder", "cannot be written: a folder"},
      {Target::danglingLink, "a dangling link", "cannot be written: a symbolic link"},
      {Target::liveLink, "a link to a file", "cannot be written: a symbolic link"},
      {Target::fullDisk, "a full disk", "cannot be written: File too large"},
  };
  for (const Writer& writer : writers(*machine, movie, surface)) {
    for (const Case& c : cases) {
      const std::string what = std::string(writer.what) + ", " + c.what;
      TempFolder folder("write");
      const fs::path file = folder.path / "target";
      const fs::path other = folder.path / "other";  // a link's target
      std::ofstream(other) << "other";
      switch (c.target) {
        case Target::missing:
          break;
        case Target::regular:
        case Target::fullDisk:
          std::ofstream(file) << "old";
          break;
        case Target::fifo:
          ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
          break;
        case Target::device:  // the null device's numbers, in a folder of our own
          if (::mknod(file.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            std::printf("%s: skipped, no device node can be made here\n", what.c_str());
            continue;
          }
          break;
        case Target::folder:
          fs::create_directory(file);
          break;
        case Target::danglingLink:
          fs::create_symlink(folder.path / "nowhere", file);
          break;
        case Target::liveLink:
          fs::create_symlink(other, file);
          break;
      }
      struct stat before {};
      ::lstat(file.c_str(), &before);
      std::optional<std::string> fault;
      if (c.target == Target::fullDisk) {
        const FileSizeLimit full(100);
        fault = writer.write(file);
      } else {
        fault = writer.write(file);
      }
      // Nothing but the target and the link's target, whatever happened.
      const std::vector<std::string> expected{"other", "target"};
      if (c.fault == nullptr) {
        EXPECT_EQ(fault, std::nullopt) << what;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << what;
        EXPECT_GT(fs::file_size(file), 10u) << what;
      } else {
        ASSERT_TRUE(fault) << what;
        EXPECT_EQ(fault->rfind(c.fault, 0), 0u) << what << ": " << *fault;
        struct stat after {};
        ASSERT_EQ(::lstat(file.c_str(), &after), 0) << what;
        EXPECT_EQ(after.st_mode, before.st_mode) << what;
        EXPECT_EQ(after.st_ino, before.st_ino) << what;
        if (c.target == Target::fullDisk) {
          EXPECT_EQ(contents(file), "old") << what;
        }
      }
      EXPECT_EQ(contents(other), "other") << what;
      EXPECT_EQ(entries(folder.path), expected) << what;
      EXPECT_FALSE(fs::exists(folder.path / "nowhere")) << what;
    }
  }
}

// A temporary file that a killed writer left is removed the next time its folder is written,
// one of a process still running is not; so is a file that only looks like one.
TEST(SafeWrite, LeftoversOfKilledWritersRemoved) {
  const ::pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // its id names no process now
  const std::string dead = std::to_string(child);
  const std::string alive = std::to_string(::getppid());

  TempFolder folder("leftovers");
  const std::vector<std::string> left{"slot-1.vstate.part-" + dead,
                                      "game.vmovie.part-" + dead + "-Ab3xZ9"};
  const std::vector<std::string> kept{"game.vmovie.part-" + alive + "-Qw9rT2",
                                      "notes.part-" + dead + "-toolongname", "notes.part-x"};
  for (const auto& name : left) std::ofstream(folder.path / name) << "part";
  for (const auto& name : kept) std::ofstream(folder.path / name) << "part";
  const std::uint8_t bytes[] = {1, 2, 3};
  ASSERT_EQ(writeFileBytes(folder.path / "new", bytes), std::nullopt);
  std::vector<std::string> expected = kept;
  expected.push_back("new");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(folder.path), expected);
}

// newOnly takes a free name only: any entry of that name, a link that dangles included, is left
// as it was and reported as taken.
TEST(SafeWrite, NewOnlyNeverReplaces) {
  TempFolder folder("new-only");
  const std::uint8_t bytes[] = {1, 2, 3};
  const fs::path file = folder.path / "shot.png";
  ASSERT_EQ(writeFileBytes(file, bytes, WriteMode::newOnly), std::nullopt);
  const std::uint8_t other[] = {9};
  EXPECT_EQ(writeFileBytes(file, other, WriteMode::newOnly), kNameTaken);
  EXPECT_EQ(contents(file), std::string("\x01\x02\x03", 3));
  fs::create_symlink(folder.path / "nowhere", folder.path / "link.png");
  EXPECT_EQ(writeFileBytes(folder.path / "link.png", bytes, WriteMode::newOnly), kNameTaken);
  EXPECT_FALSE(fs::exists(folder.path / "nowhere"));
  EXPECT_EQ(entries(folder.path), (std::vector<std::string>{"link.png", "shot.png"}));
}

}  // namespace
}  // namespace vorlix::test
