// Reading and writing whole files for saved states and movies.
#include "Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "vorlix.h"

namespace vorlix {

namespace {

std::string cannotWrite(int error) {
  return "cannot be written: " + std::generic_category().message(error);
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

std::optional<std::string> writeFileBytes(const std::filesystem::path& file,
                                          std::span<const std::uint8_t> bytes) {
  std::filesystem::path temporary = file;
  temporary += ".part-" + std::to_string(::getpid());
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return cannotWrite(errno);
  int error = 0;
  std::size_t done = 0;
  while (done < bytes.size() && error == 0) {
    const ::ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno != EINTR) error = errno;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return cannotWrite(error);
  }
  return std::nullopt;
}

}  // namespace vorlix
