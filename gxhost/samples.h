// Sample player commands for a game directory: one of each of the nine kinds, with arguments
// that fit the game (a trader in play who owns the planets he pays from and can afford the
// configured prices, a sector with a port, a sector a ferrengi will guard, another player).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "storage/file.h"

namespace gxhost {

struct SampleCommands {
  int sender = 0;                     // the trader who sends them
  std::vector<std::string> commands;  // PO NE PL AL FE IT IN LO PB, in that order
};

// The sample commands for the game in fs, or nothing (with a message on err) when its files
// are missing or no trader in play owns two planets of which the first can pay for PO, NE,
// PL, AL and FE at the prices of its orvantis.cfg.
std::optional<SampleCommands> sample_commands(storage::FileSystem& fs, std::ostream& err);

}  // namespace gxhost
