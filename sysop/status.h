// What orvantis --status tells and the report page shows: the game's standing read from its
// files under the lock, with nothing changed. The reading goes through an overlay of the game
// directory (storage::OverlayFileSystem), so that not one byte of it can be written, and the
// lock on gxdata.dat is held only while the files are read.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bank/standing.h"
#include "gamedb/record.h"
#include "storage/file.h"
#include "sysop/backups.h"
#include "sysop/history.h"

namespace sysop {

struct GameStanding {
  std::string dir_shown;
  int game_day = 0;
  // The persona's last_day, the game day of the last maintenance; nothing when the persona's
  // record could not be read.
  std::optional<int> last_maintenance;
  bool maintenance_due = false;  // no maintenance has run on the game's day yet
  // orvantis.jnl is there, and holds committed work of a run that did not finish (which the
  // figures below already show, recovered in memory as the next run will recover it).
  bool journal_pending = false;
  bool journal_committed = false;
  bank::BankStanding bank;
  // The persona's planet, when the configuration gives one and it exists.
  int planet_number = 0;
  std::optional<gamedb::PlanetRecord> planet;
  // The backups kept in orvantis-backups/, oldest first (list_backups); nothing when there is
  // no such folder.
  std::optional<std::vector<BackupKept>> backups;
  // Everything else in orvantis-backups/ (no valid manifest), which the maintenance leaves alone.
  std::vector<std::string> backups_left_alone;
  // The end of orvantis-history.csv as read (read_history), empty (no columns) when there is
  // none yet; nothing when it cannot be read, or none was asked for.
  std::optional<History> history;
};

// Reads the standing of the game directory fs (reached by the platform's calls at dir_path),
// named dir_shown in the lines, the backups it keeps, and of the history as much as history
// asks for (read_history; none when history.nights is 0), its damage reported on err. Takes the
// lock on gxdata.dat as a run does (a crashed run's journal is recovered in memory only, as a dry
// run recovers it), reads, and lets the files go. Returns the exit status: 0 with out filled, 2
// when the start of a run would be refused or its recovery fail (its lines on err), 75 when a run
// holds the lock, 1 when a read failed (reported on err, out filled with what could be read).
int read_game_standing(storage::FileSystem& fs, std::ostream& err, const std::string& dir_shown,
                       const std::string& dir_path, const HistoryNights& history,
                       GameStanding& out);

// The lines of orvantis --status, each ended by a line feed; names in caret notation. The
// last night of standing.history (its last game day) is one line, when a history was read.
std::string status_text(const GameStanding& standing);

// orvantis --status: the standing of the game directory fs as status_text on out, or the lines
// that say why not on err. Returns the exit status of read_game_standing.
int show_status(storage::FileSystem& fs, std::ostream& out, std::ostream& err,
                const std::string& dir_shown, const std::string& dir_path);

// The parts of a planet's wealth, in the order the status and the report show them.
struct Wealth {
  const char* name;
  std::int64_t amount;
};
std::vector<Wealth> planet_wealth(const gamedb::PlanetRecord& planet);

}  // namespace sysop
