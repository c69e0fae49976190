// One run of Orvantis from the banner to the closing of its files.
#pragma once

#include <string>
#include <vector>

#include "context/context.h"
#include "driver/options.h"

namespace driver {

// Runs Orvantis as options say (their action is kRun) against the files of ctx.fs. Returns
// the exit status (driver/exit_status.h).
int run_with_options(context::RunContext& ctx, const Options& options);

// run_with_options with the command-line words (without the program name), read by parse_options;
// for tests, which give only words that make a run.
int run_orvantis(context::RunContext& ctx, const std::vector<std::string>& words);

// The program entry: the command line read once, then --help, --version, a usage error, or
// the run on the real files of the game directory with the clock, standard output and
// standard error.
int orvantis_main(int argc, char** argv);

}  // namespace driver
