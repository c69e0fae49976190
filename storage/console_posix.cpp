// The console's platform calls on POSIX systems.
#include <unistd.h>

#include <csignal>

#include "storage/console.h"

namespace storage {

void binary_console() {}  // POSIX streams have no text mode

bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace storage
