// The program entry of Orvantis.
#include <cstdio>

#include "driver/console.h"
#include "driver/run.h"
#include "storage/platform.h"

int main(int argc, char** argv) {
  storage::binary_console();
  // A closed pipe on the console must not kill the run in the middle of its work: a write to
  // it fails instead, the run goes on to its end, and check_console makes the status say so.
  storage::ignore_broken_pipe();
  const context::Console console =
      storage::is_terminal(stderr) ? context::Console::kTerminal : context::Console::kLog;
  // Into a file or a pipe the echo lines go in pieces of 64 KiB, not of the 4 KiB a file's
  // block gives (a terminal keeps its lines as they come).
  static char echo_buffer[1 << 16];
  if (!storage::is_terminal(stdout)) std::setvbuf(stdout, echo_buffer, _IOFBF, sizeof echo_buffer);
  return driver::check_console(driver::orvantis_main(argc, argv, console));
}
