// One run of Orvantis from the banner to the closing of its files.
#pragma once

#include <string>
#include <vector>

#include "context/context.h"

namespace driver {

// Runs Orvantis with the command-line words (without the program name) against the files
// of ctx.fs. Returns the exit status: 0 after a complete clean run, non-zero otherwise.
int run_orvantis(context::RunContext& ctx, const std::vector<std::string>& words);

// The run as the program entry does it: real files in the current directory, the clock,
// standard output and standard error.
int orvantis_main(int argc, char** argv);

}  // namespace driver
