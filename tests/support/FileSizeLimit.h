// A file-size limit that stands in for a full disk in the tests of writes.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace vorlix::test {

// While it lives, no file of this process grows past `bytes`: a write beyond fails (EFBIG) instead
// of raising SIGXFSZ. Only the soft limit moves, so that it can be raised back.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved);
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  ::rlimit saved{};
  void (*previousHandler)(int) = nullptr;
};

}  // namespace vorlix::test
