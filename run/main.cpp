// The program entry of Orvantis.
#include <cstdio>

#include "run/console.h"
#include "run/run.h"
#include "storage/console.h"

int main(int argc, char** argv) {
  storage::binary_console();
  // A closed pipe on the console must not kill the run in the middle of its work: a write to
  // it fails instead, the run goes on to its end, and check_console makes the status say so.
  storage::ignore_broken_pipe();
  const context::Console console =
      storage::is_terminal(stderr) ? context::Console::kTerminal : context::Console::kLog;
  const run::ConsoleOutput output;
  return run::check_console(run::orvantis_main(argc, argv, console));
}
