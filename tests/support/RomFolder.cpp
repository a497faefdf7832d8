/*
 * Makes each kind of ROM folder entry on disk and, from the same kind, tells what start-up should
 * report and which bytes it should load. make() clears the name first, then creates the entry,
 * putting any file a link needs into the sibling targets folder. expectedFault() and loadedBytes()
 * never look at the disk, so a test has to pass them the kind and content it gave make(). An entry
 * that cannot be made ends in an exception.
 */
#include "RomFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace vorlix::test {

namespace fs = std::filesystem;

namespace {

constexpr off_t kLargeSize = off_t{1} << 30;

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A size above the content's length stretches the file to it; 0 leaves the file as long as its
// content.
void writeFile(const fs::path& path, std::span<const std::uint8_t> content, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("open " + path.string());
  std::size_t done = 0;
  while (done < content.size()) {
    // write may take fewer bytes than asked, so each round goes on from what is done.
    const ::ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      ::close(fd);
      fail("write " + path.string());
    }
    done += static_cast<std::size_t>(n);
  }
  // Growing by ftruncate adds zeros without writing them, which keeps the 1 GiB file sparse and
  // quick to make.
  if (size > static_cast<off_t>(content.size()) && ::ftruncate(fd, size) != 0) {
    ::close(fd);
    fail("ftruncate " + path.string());
  }
  ::close(fd);
}

void link(const fs::path& target, const fs::path& path) {
  if (::symlink(target.c_str(), path.c_str()) != 0) fail("symlink " + path.string());
}

}  // namespace

const char* entryName(Entry kind) {
  // In the order of Entry, whose value is the index; Entry::count itself makes at() throw.
  static constexpr std::array<const char*, static_cast<std::size_t>(Entry::count)> kNames{
      "file", "linkToFile",   "linkToLarge",     "missing",      "directory",
      "fifo", "linkToDevice", "linkToDirectory", "danglingLink", "linkLoop"};
  return kNames.at(static_cast<std::size_t>(kind));
}

RomFolder::RomFolder() : root("roms"), roms(root.path / "roms"), targets(root.path / "targets") {
  fs::create_directory(roms);
  fs::create_directory(targets);
  fs::create_directory(targets / "directory");
}

void RomFolder::remove(const std::string& name) {
  // remove_all never follows a link, so a link to a directory goes, not the directory.
  fs::remove_all(roms / name);
}

void RomFolder::make(const std::string& name, Entry kind, std::span<const std::uint8_t> content) {
  // Without this, writeFile would follow a link left by an earlier make() and truncate its target,
  // and symlink and mkfifo would fail because the name exists.
  remove(name);
  const fs::path path = roms / name;
  switch (kind) {
    case Entry::file:
      writeFile(path, content, 0);
      break;
    case Entry::linkToFile:
      writeFile(targets / (name + ".file"), content, 0);
      link(targets / (name + ".file"), path);
      break;
    case Entry::linkToLarge:
      writeFile(targets / (name + ".large"), content, kLargeSize);
      link(targets / (name + ".large"), path);
      break;
    case Entry::missing:
      break;
    case Entry::directory:
      fs::create_directory(path);
      break;
    case Entry::fifo:
      if (::mkfifo(path.c_str(), 0644) != 0) fail("mkfifo " + path.string());
      break;
    case Entry::linkToDevice:
      link("/dev/zero", path);
      break;
    case Entry::linkToDirectory:
      link(targets / "directory", path);
      break;
    case Entry::danglingLink:
      link(targets / "nothing here", path);
      break;
    case Entry::linkLoop:
      link(path, path);
      break;
    case Entry::count:
      break;
  }
}

std::string RomFolder::expectedFault(Entry kind, std::size_t contentSize, const RomFile& file) {
  const auto size = static_cast<std::size_t>(file.size());
  switch (kind) {
    case Entry::file:
    case Entry::linkToFile:
      // Only a short file is a fault: 5000 bytes for a 4096-byte ROM file load, the rest being
      // ignored.
      if (contentSize >= size) return {};
      return std::to_string(contentSize) + " bytes, " + std::to_string(size) + " expected";
    case Entry::linkToLarge:
      return {};
    case Entry::missing:
    case Entry::danglingLink:
      return "not found";
    case Entry::directory:
    case Entry::fifo:
    case Entry::linkToDevice:
    case Entry::linkToDirectory:
      return "not a regular file";
    case Entry::linkLoop:
      return "cannot be read: ";
    case Entry::count:
      break;
  }
  return {};
}

std::vector<std::uint8_t> loadedBytes(Entry kind, std::span<const std::uint8_t> content,
                                      const RomFile& file) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()), 0);
  if (kind == Entry::file || kind == Entry::linkToFile || kind == Entry::linkToLarge) {
    // The smaller length keeps the copy within both: 1000 bytes for a 4096-byte file leave 3096
    // zeros. Kinds that do not load stay all zeros.
    std::copy_n(content.begin(), std::min(content.size(), bytes.size()), bytes.begin());
  }
  return bytes;
}

}  // namespace vorlix::test
