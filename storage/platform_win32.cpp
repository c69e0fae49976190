// The platform calls outside the file layer on Windows.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "storage/platform.h"

namespace storage {

std::tm local_time(std::time_t t) {
  std::tm tm{};
  if (localtime_s(&tm, &t) != 0) return std::tm{};
  return tm;
}

void binary_console() {
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool is_terminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void ignore_broken_pipe() {}  // a write to a closed pipe fails with an error already

}  // namespace storage
