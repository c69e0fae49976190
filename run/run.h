// One run of Orvantis from the banner to the closing of its files.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "context/clock.h"
#include "context/context.h"
#include "run/options.h"

namespace run {

// Runs Orvantis as options say (their action is kRun) against the files of ctx.fs. Returns
// the exit status (context/exit_status.h).
int run_with_options(context::RunContext& ctx, const Options& options,
                     const std::function<void()>& before_end = {});

// run_with_options with the command-line words (without the program name), read by parse_options;
// for tests, which give only words that make a run.
int run_orvantis(context::RunContext& ctx, const std::vector<std::string>& words);

// A whole run on the game directory fs as options say (their action is kRun), with
// ctx.dir_shown set to dir_shown and prepare (when given) setting up the context before it
// starts. A dry run (--dry-run) goes through an OverlayFileSystem of fs, so that no byte of
// the directory is written, and ends with its report after the summary line. Returns the exit
// status.
int run_in_directory(storage::FileSystem& fs, std::ostream& out, std::ostream& err,
                     const Options& options, const std::string& dir_shown,
                     const std::function<void(context::RunContext&)>& prepare = {});

// The program entry: the command line read once, then --help, --version, a usage error, one
// of the sysop's tools (--status, --report, --check, --restore: sysop/), or the run on the
// real files of the game directory with standard output and standard error (which is
// console) and clock (the system's unless another is given).
int orvantis_main(int argc, char** argv, context::Console console,
                  const context::Clock& clock = context::system_clock());

}  // namespace run
