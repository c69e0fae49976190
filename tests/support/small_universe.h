// A small fixed universe held in memory, against which the fuzzers and the fault sweep run
// whole runs of Orvantis: traders, sectors joined in a ring, ports, planets with goods,
// rosters with free and hired hands, bank files with balances and debts at every stage.
#pragma once

#include "tests/support/memory_file.h"

namespace test_support {

// Fills fs with the universe's files (the persona is trader 2, its planet 1).
void make_small_universe(MemoryFileSystem& fs);

}  // namespace test_support
