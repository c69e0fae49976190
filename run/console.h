// The console as the run's last check: lines that could not be written to standard output or
// standard error make the run end non-zero, although its work was done.
#pragma once

#include <optional>
#include <streambuf>

#include "gamedb/echo.h"

namespace run {

// Standard output as the program writes it, set up at the program's entry before anything is
// written: into a file or a pipe its lines go in pieces of 64 KiB (not of the 4 KiB a file's
// block gives), through an EchoBuffer into which the echo is put straight, over the C stream
// made unbuffered so that each piece is one write; a terminal keeps its lines as they come.
// When it goes, standard output's stream gets its own buffer back (check_console has flushed
// it before).
class ConsoleOutput {
 public:
  ConsoleOutput();
  ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

 private:
  std::optional<gamedb::EchoBuffer> buffer_;
  std::streambuf* own_;
};

// Flushes both console streams and returns status, or 1 in place of a 0 when a line on either
// of them was lost (a full disk, a closed pipe). A loss on standard output is then said on
// standard error, if that still takes it.
int check_console(int status);

}  // namespace run
