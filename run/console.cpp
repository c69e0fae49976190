// Console streams checked at the end of a run.
#include "run/console.h"

#include <cstdio>
#include <iostream>

#include "storage/console.h"

namespace run {

namespace {

// Flushes stream and the C stream beneath it; true when every line written to them arrived.
bool all_written(std::ostream& stream, std::FILE* beneath) {
  stream.flush();
  const bool flushed = std::fflush(beneath) == 0;
  return stream.good() && flushed && std::ferror(beneath) == 0;
}

}  // namespace

ConsoleOutput::ConsoleOutput() : own_(std::cout.rdbuf()) {
  if (storage::is_terminal(stdout)) return;
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  buffer_.emplace(stdout);
  std::cout.rdbuf(&*buffer_);
}

ConsoleOutput::~ConsoleOutput() {
  std::cout.flush();
  std::cout.rdbuf(own_);
}

int check_console(int status) {
  const bool out_whole = all_written(std::cout, stdout);
  const bool err_whole = all_written(std::cerr, stderr);
  if (!out_whole) {
    std::cerr << "cannot write to standard output: lines of this run were lost there; its work "
                 "on the game's files was done all the same.\n";
    std::cerr.flush();
  }
  return out_whole && err_whole ? status : (status == 0 ? 1 : status);
}

}  // namespace run
