// The program entry of Orvantis.
#include <unistd.h>

#include <csignal>

#include "driver/console.h"
#include "driver/run.h"

int main(int argc, char** argv) {
#ifdef SIGPIPE
  // A closed pipe on the console must not kill the run in the middle of its work: a write to
  // it fails instead, the run goes on to its end, and check_console makes the status say so.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  const context::Console console =
      ::isatty(STDERR_FILENO) ? context::Console::kTerminal : context::Console::kLog;
  return driver::check_console(driver::orvantis_main(argc, argv, console));
}
