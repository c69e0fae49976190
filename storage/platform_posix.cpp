// The platform calls outside the file layer on POSIX systems.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "storage/platform.h"

namespace storage {

std::tm local_time(std::time_t t) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return std::tm{};
  return tm;
}

void binary_console() {}  // POSIX streams have no text mode

bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace storage
