// datatrim's console streams on Windows: standard output and standard error made binary.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "datatrim/console.h"

namespace datatrim {

void binary_console() {
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace datatrim
