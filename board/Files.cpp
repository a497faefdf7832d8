// Reading and writing whole files for saved states, movies and pictures.
#include "Files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>  // renameat2
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "vorlix.h"

namespace vorlix {

namespace {

constexpr std::size_t kPartLetters = 6;

std::string cannotWrite(int error) {
  return "cannot be written: " + std::generic_category().message(error);
}

// Closes the descriptor on every way out.
struct FileDescriptor {
  int fd;
  explicit FileDescriptor(int descriptor) : fd(descriptor) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }
  int close() {
    const int result = fd >= 0 ? ::close(fd) : 0;
    fd = -1;
    return result;
  }
};

// Letters no other writer can guess: the name of a temporary file is taken by the one who makes
// it first, and O_EXCL makes sure that is us.
std::string randomLetters() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<std::uint8_t, kPartLetters> random{};
  // getentropy: the system's random source, in the browser's C library too (at most 256 bytes).
  // Without one, the clock; O_EXCL still guards.
  static_assert(kPartLetters <= 256);
  if (::getentropy(random.data(), random.size()) != 0) {
    auto t =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (auto& b : random) {
      b = static_cast<std::uint8_t>(t);
      t = t * 6364136223846793005ULL + 1442695040888963407ULL;
      b ^= static_cast<std::uint8_t>(t >> 33);
    }
  }
  std::string letters;
  for (const std::uint8_t b : random) letters += kLetters[b % (sizeof kLetters - 1)];
  return letters;
}

// Removes the temporary files that a process no longer running left in folder (killed while it
// wrote). Those of a running process, ours included, may still be written.
void removeLeftovers(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return;
    const std::string name = it->path().filename().string();
    long pid = 0;
    if (!isPartName(name, pid) || pid == ::getpid()) continue;
    if (::kill(static_cast<::pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      ::unlink(it->path().c_str());
    }
  }
}

// The rename is kept across a crash of the system only once the folder is synced too.
void syncFolder(const std::filesystem::path& folder) {
  const FileDescriptor handle{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (handle.fd >= 0) ::fsync(handle.fd);
}

}  // namespace

FileRead readFileBytes(const std::filesystem::path& file, std::size_t maxBytes) {
  FileRead result;
  // The buffer as large as the file (no larger than allowed) and one byte more: that byte tells a
  // file at the limit from a larger one, and one that grew while it was read from a whole one.
  // A file whose size cannot be had is left to the read to report.
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  const std::size_t expected =
      error ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(size, maxBytes));
  result.bytes.resize(expected + 1);
  const RomRead read = readRomFile(file, result.bytes);
  if (read.fault) {
    result.bytes.clear();
    result.fault = read.fault;
  } else if (read.size > maxBytes) {
    result.bytes.clear();
    result.fault = "larger than " + std::to_string(maxBytes) + " bytes";
  } else if (read.size > expected) {
    result.bytes.clear();
    result.fault = "changed while it was read";
  } else {
    result.bytes.resize(read.size);
  }
  return result;
}

bool isPartName(const std::string& name, long& pid) {
  // <target>.part-<pid>-<six letters or digits>, and <target>.part-<pid> as earlier builds named
  // it.
  const std::size_t at = name.rfind(".part-");
  if (at == std::string::npos || at == 0) return false;
  std::size_t pos = at + 6;
  const std::size_t digits = pos;
  long n = 0;
  while (pos < name.size() && name[pos] >= '0' && name[pos] <= '9' && pos - digits < 10) {
    n = n * 10 + (name[pos++] - '0');
  }
  if (pos == digits || n <= 0) return false;
  if (pos < name.size()) {
    if (name[pos] != '-' || name.size() - pos - 1 != kPartLetters) return false;
    for (std::size_t i = pos + 1; i < name.size(); ++i) {
      if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) return false;
    }
  }
  pid = n;
  return true;
}

std::optional<std::string> writeFileBytes(const std::filesystem::path& file,
                                          std::span<const std::uint8_t> bytes, WriteMode mode) {
  if (file.filename().empty()) return "cannot be written: not a file name";
  struct stat info {};
  if (::lstat(file.c_str(), &info) == 0) {
    if (mode == WriteMode::newOnly) return kNameTaken;
    if (S_ISLNK(info.st_mode)) return "cannot be written: a symbolic link, not followed";
    if (S_ISDIR(info.st_mode)) return "cannot be written: a folder";
    if (!S_ISREG(info.st_mode)) return "cannot be written: not a regular file (a FIFO or a device)";
  } else if (errno != ENOENT) {
    return cannotWrite(errno);
  }
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  removeLeftovers(folder);

  std::filesystem::path temporary;
  FileDescriptor handle{-1};
  for (int attempt = 0; attempt < 16 && handle.fd < 0; ++attempt) {
    temporary = file;
    temporary += ".part-" + std::to_string(::getpid()) + "-" + randomLetters();
    handle.fd = ::open(temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (handle.fd < 0 && errno != EEXIST) return cannotWrite(errno);
  }
  if (handle.fd < 0) return cannotWrite(EEXIST);
  int error = 0;
  std::size_t done = 0;
  while (done < bytes.size() && error == 0) {
    const ::ssize_t n = ::write(handle.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno != EINTR) error = errno;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  if (error == 0 && ::fsync(handle.fd) != 0) error = errno;
  if (handle.close() != 0 && error == 0) error = errno;
  bool taken = false;
  bool renamed = false;
  if (error == 0) {
    if (mode == WriteMode::replace) {
      // Between the look above and here the name may have become something else; rename then
      // replaces that entry, not what it points to, and never a folder.
      renamed = ::rename(temporary.c_str(), file.c_str()) == 0;
      if (!renamed) error = errno;
    } else {
      // Only where the name is free; a file system that cannot say so in a rename is asked
      // through a hard link, which fails on a taken name too.
#ifdef RENAME_NOREPLACE
      int result =
          ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE);
#else  // the browser's C library has no renameat2
      errno = ENOSYS;
      int result = -1;
#endif
      renamed = result == 0;
      if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        result = ::link(temporary.c_str(), file.c_str());
      }
      if (result != 0) {
        if (errno == EEXIST) {
          taken = true;
        } else {
          error = errno;
        }
      }
    }
  }
  if (!renamed) ::unlink(temporary.c_str());
  if (taken) return kNameTaken;
  if (error != 0) return cannotWrite(error);
  syncFolder(folder);
  return std::nullopt;
}

}  // namespace vorlix
