// The start of the sysop's read-only tools (--status, --report, --player, --bulletin alone):
// the game looked at as a run starts on it, through an overlay so that no byte of the
// directory changes, under the lock, a crashed run's journal recovered in the overlay's memory
// alone and said to be pending (what the next run writes).
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "context/context.h"
#include "storage/file.h"

namespace sysop {

// Where the look happens and what it does.
struct ReadOnlyRun {
  storage::FileSystem& fs;  // the game directory, never written
  std::ostream& out;        // the run context's standard output
  std::ostream& err;        // its error stream
  const std::string& dir_shown;
  std::string dir_path = {};
  // Sets up the context before it starts (a test's clock), when given.
  std::function<void(context::RunContext&)> prepare = {};
};

// Starts a run context over an OverlayFileSystem of run.fs and, when the start-up is ready,
// calls look with it; then lets the files go (the lock goes with gxdata.dat). Returns the exit
// status: look's, or kExitTrouble when look gave kExitClean but the context met trouble;
// kExitRefused when the start-up refused (its lines on err); kExitTryLater when another run
// holds the lock.
int read_only_run(const ReadOnlyRun& run, const std::function<int(context::RunContext&)>& look);

}  // namespace sysop
