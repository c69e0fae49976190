// The console's platform calls on Windows.
#include <fcntl.h>
#include <io.h>

#include "storage/console.h"

namespace storage {

void binary_console() {
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool is_terminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void ignore_broken_pipe() {}  // a write to a closed pipe fails with an error already

}  // namespace storage
