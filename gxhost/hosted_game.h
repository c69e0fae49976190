// A game directory as gxhost's commands that choose from it read it: orvantis.cfg and the
// 1702 records of gxdata.dat, held in memory.
#pragma once

#include <optional>
#include <ostream>
#include <vector>

#include "context/config.h"
#include "gamedb/record.h"
#include "storage/file.h"

namespace gxhost {

struct HostedGame {
  context::Config config;
  std::vector<gamedb::GameRecord> records;  // all 1702, record 0 first

  gamedb::GameRecord& planet(int p) { return records[*gamedb::planet_record(p)]; }
  const gamedb::GameRecord& planet(int p) const { return records[*gamedb::planet_record(p)]; }
  const gamedb::GameRecord& sector(int s) const { return records[*gamedb::sector_record(s)]; }
  const gamedb::GameRecord& trader(int t) const { return records[*gamedb::trader_record(t)]; }
  gamedb::HeaderRecord header() const { return gamedb::HeaderRecord(records[0]); }
};

// Reads the game of fs. Nothing, with one line on err, when orvantis.cfg is missing, cannot be
// read or names no persona trader, or when gxdata.dat holds fewer than 1702 records or cannot
// be read.
std::optional<HostedGame> read_hosted_game(storage::FileSystem& fs, std::ostream& err);

}  // namespace gxhost
