// Reading a ROM image file, and checking the folder that holds them: only a regular file is ever
// opened, and no more bytes are read than the image's range holds, so a FIFO, a device or a huge
// file can neither block start-up nor make it read without end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "vorlix.h"

namespace vorlix {

namespace {

std::string cannotRead(int error) {
  return "cannot be read: " + std::generic_category().message(error);
}

// Closes the descriptor on every way out.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

RomRead readRomFile(const std::filesystem::path& file, std::span<std::uint8_t> out) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {0, "not found"};
    return {0, cannotRead(errno)};
  }
  if (!S_ISREG(info.st_mode)) return {0, "not a regular file"};

  // O_NONBLOCK and the second check close the gap in which the path could be swapped for a FIFO
  // or a device after stat.
  const FileDescriptor handle{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (handle.fd < 0) return {0, cannotRead(errno)};
  if (::fstat(handle.fd, &info) != 0) return {0, cannotRead(errno)};
  if (!S_ISREG(info.st_mode)) return {0, "not a regular file"};

  std::size_t got = 0;
  while (got < out.size()) {
    const ::ssize_t n = ::read(handle.fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {0, cannotRead(errno)};
    }
    if (n == 0) break;  // end of file
    got += static_cast<std::size_t>(n);
  }
  return {got, std::nullopt};
}

std::optional<std::string> romFolderFault(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "no such folder";
    if (errno == EACCES) return "not readable";
    return "not readable: " + std::generic_category().message(errno);
  }
  if (!S_ISDIR(info.st_mode)) return "not a folder";
  // Without search permission no file in it can be opened; listing it is never needed.
  if (::access(folder.c_str(), X_OK) != 0) return "not readable";
  return std::nullopt;
}

}  // namespace vorlix
