// The start of a run and its end: the five game files opened and locked, records 0 and 1,
// the configuration, the persona's records and debug mode; and the files closed again. The
// driver and every test fixture that needs a run context start it here, the same way.
#pragma once

#include <string>
#include <vector>

#include "context/context.h"

namespace context {

enum class StartUp {
  kReady,   // the run context holds everything the passes need
  kFailed,  // a file missing or in use, records 0 and 1 short, or a bad configuration; the
            // message is on ctx.err and the run goes straight to its end
};

// Opens gxdata.dat, ferrengi.dat, gxsmf.dat, aliens.dat and gxopeng.dat through ctx.fs (each
// missing file reported, in the report order), locks gxdata.dat, reads records 0 and 1 into
// the header and state copies, reads orvantis.cfg, checks the persona's numbers, reads the
// persona's trader and planet copies and turns debug mode on when a word begins with "debug".
// Leaves the random generator and the clock alone. After kFailed the files that could be
// opened stay open until end_run.
StartUp start_run(RunContext& ctx, const std::vector<std::string>& words);

// True when word begins with prefix (compared without regard to case; prefix in lower case).
bool begins_with(const std::string& word, const char* prefix);

// Closes the five files, in the opening order.
void end_run(RunContext& ctx);

}  // namespace context
