// A small fixed universe held in memory, against which the fuzzers and the fault sweep run
// whole runs of Orvantis: traders, sectors joined in a ring, ports, planets with goods,
// rosters with free and hired hands, bank files with balances and debts at every stage.
#pragma once

#include <cstddef>
#include <string>

#include "tests/support/memory_file.h"

namespace test_support {

// Fills fs with the universe's files (the persona is trader 2, its planet 1).
void make_small_universe(MemoryFileSystem& fs);

// A message base (gxsmf.dat's bytes) of count commands to the persona, stamped 1993-06-05:
// commands of every code, done and refused, from the universe's traders, over and over.
std::string every_code_messages(std::size_t count);

// How many commands every_code_messages goes through before it begins again.
std::size_t every_code_commands();

}  // namespace test_support
