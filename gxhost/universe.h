// A new game made from a seed: the universe of gxdata.dat (traders, a connected warp graph of
// 1000 sectors, ports, planets), the alien and ferrengi rosters, the message base, news,
// conversation, bank files and an orvantis.cfg that sets every key, so that a game directory
// can be played without the host game.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "gamedb/message_record.h"
#include "gamedb/record.h"
#include "gamedb/roster.h"
#include "storage/file.h"

namespace gxhost {

constexpr std::uint32_t kDefaultSeed = 4700;
constexpr int kRosterRecords = 41;  // records 0 to 40 of aliens.dat and ferrengi.dat
constexpr std::size_t kAlienSize = 76, kFerrengiSize = 70;
constexpr std::size_t kAccountSize = 6, kLoanSize = 10;
constexpr const char* kPersonaName = "Zor Menth";

struct UniverseOptions {
  std::uint32_t seed = kDefaultSeed;
  int persona = 2;  // the trader slot of Zor Menth, 2 to 151
};

// Everything a new game directory holds, as records and bytes.
struct Universe {
  std::vector<gamedb::GameRecord> records;       // gxdata.dat, records 0 to 1701
  std::vector<gamedb::AlienRecord> aliens;       // aliens.dat, records 0 to 40
  std::vector<gamedb::FerrengiRecord> ferrengi;  // ferrengi.dat, records 0 to 40
  std::vector<gamedb::MessageRecord> messages;   // gxsmf.dat
  std::string news;                              // gxopeng.dat, CR LF line ends
  std::string convo;                             // convo.dat
  std::vector<double> balances;                  // galabank.dat: trader k's at k - 1
  std::string config;                            // orvantis.cfg
  int persona = 2;                               // trader number of Zor Menth (key rec)
  int persona_planet = 0;                        // his planet (key prec)
};

// The universe of a seed; the same seed gives the same universe on every platform.
// REQUIRES: options.persona is a trader number (2 to 151).
Universe make_universe(const UniverseOptions& options);

// The bytes of each file of the game directory, by file name.
std::map<std::string, std::string> universe_files(const Universe& universe);

// The names of the files a new game directory holds.
const std::vector<std::string>& game_file_names();

// Writes every file of the universe into fs. Refuses (false, with a message on err) when any
// of them already exists, so that no game is overwritten; false also when a write fails.
bool write_universe(storage::FileSystem& fs, const Universe& universe, std::ostream& err);

}  // namespace gxhost
