// The run context: everything one run of Orvantis shares between its steps. The run
// builds it; every pass and handler takes it by reference. Tests build one against a
// temporary directory with a fixed seed, a fixed clock and captured streams.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "context/clock.h"
#include "context/config.h"
#include "context/console_lines.h"
#include "context/game_files.h"
#include "context/random.h"
#include "context/run_account.h"
#include "context/storage_lines.h"
#include "context/trader_set.h"
#include "gamedb/game_db.h"
#include "gamedb/message_base.h"
#include "gamedb/record.h"
#include "gamedb/stamp_cache.h"
#include "storage/changed_files.h"
#include "storage/file.h"
#include "storage/transaction.h"
#include "storage/trouble.h"

namespace context {

// Where the error stream goes: a terminal, on which a progress line is rewritten in place
// (it ends with a carriage return), or a log (a file, a pipe), in which every line ends with a
// line feed.
enum class Console { kTerminal, kLog };

struct RunContext {
  RunContext(storage::FileSystem& file_system, std::ostream& out_stream, std::ostream& err_stream)
      : out(out_stream),
        err_lines(err_stream),
        err(err_lines),
        trouble(err_lines),
        files(file_system,
              [this](const storage::ChangedFilesFailure& failure) {
                trouble.report(changed_files_line(failure));
              }),
        transaction(files),
        fs(transaction),
        game_files(fs),
        db(game_files.source("gxdata.dat"), trouble),
        messages(game_files.source("gxsmf.dat"), trouble) {
    // A file the run makes (fedbount.dat, a scratch file) belongs to the game, as gxdata.dat
    // does, whoever runs Orvantis.
    files.set_owner_model("gxdata.dat");
  }
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  std::ostream& out;  // only the two echo lines of the message service
  // The error stream given, as the run writes to it: every message starts on a line of its
  // own, after a DEBUG line or a progress line left open too.
  ConsoleLinesStream err_lines;
  std::ostream& err;  // everything else, through err_lines
  storage::Trouble trouble;
  // The file system given, as the run reaches it: every file the run changes is noted, and
  // settled on disk at the end of the run; every close or sync that fails is reported
  // (through trouble, in the words of changed_files_line).
  storage::ChangedFiles files;
  // files as the run's steps reach them: while the run holds a transaction open, what the
  // steps write is held in memory until its commit.
  storage::TransactionFileSystem transaction;
  storage::FileSystem& fs;  // transaction
  // The game directory as the messages about missing files name it (the run sets the
  // absolute path).
  std::string dir_shown = "the current directory";
  // The game directory as the platform's calls reach it, for the few that take a path (whose
  // a file is that the run may not open).
  std::string dir_path = ".";

  // Every game file the run holds open, by name (gxdata.dat, ferrengi.dat, gxsmf.dat,
  // aliens.dat and gxopeng.dat from the start-up on, the bank's files from their first use).
  GameFiles game_files;
  gamedb::GameDb db;             // over the held gxdata.dat
  gamedb::MessageBase messages;  // over the held gxsmf.dat

  Config config;
  // How far the start-up came with orvantis.cfg: a check (sysop/check.h) reads it itself
  // after a start-up refused before it, and trusts config only once it was read.
  enum class ConfigRead { kNotYet, kRead, kFailed };
  ConfigRead config_read = ConfigRead::kNotYet;
  gamedb::HeaderRecord header;          // record 0
  gamedb::StateRecord state;            // record 1
  gamedb::TraderRecord persona;         // trader persona_trader, written back at the end
  gamedb::PlanetRecord persona_planet;  // planet persona_planet_number (all zero when it is 0)
  // Whether the persona copies were read: a copy whose read failed is never written back.
  bool persona_loaded = false;
  bool persona_planet_loaded = false;

  Random random;
  Clock clock = system_clock();  // the moment, its calendar time, the run's duration

  gamedb::StampCache stamps;  // the reply stamps of the current second

  // What the run did, counted by the steps as they do it, for the lines after its summary.
  RunAccount account;

  Console console = Console::kTerminal;  // what the error stream is

  bool debug = false;
  // Set by a step that ends the run early (after its own message); the walk stops.
  bool stop_run = false;

  // The records of gxloans.dat that no trader's loan can have made, found (and reported) at
  // the ledger's first use in the run; nothing until then (bank::damaged_loans).
  std::optional<TraderSet> damaged_loans;

  // The persona's planet receives payments while it exists (its sector is not 0).
  bool persona_planet_present() const {
    return config.persona_planet_number != 0 && persona_planet.sector() != 0;
  }

  // Record access by number. Planet persona_planet_number and trader persona_trader are the persona
  // copies held for the run: loading gives the copy, storing changes the copy (it reaches the file
  // at the end). load_* return nothing when the number lies outside its table or the read fails
  // (which is reported; for a persona copy, its read at the start of the run); store_* return false
  // when the number lies outside its table or the write fails.
  std::optional<gamedb::PlanetRecord> load_planet(int planet);
  // Planets first to last as load_planet gives them, read in one block: entry i is planet
  // first + i, nothing when it lies outside the table or did not arrive (reported).
  std::vector<std::optional<gamedb::PlanetRecord>> load_planets(int first, int last);
  bool store_planet(int planet, const gamedb::PlanetRecord& rec);
  std::optional<gamedb::TraderRecord> load_trader(int trader);
  // Trader and planet records to be read only, as load_* would give them but not copied out:
  // the persona copy's bytes for the persona's (valid while the copy is unchanged), else the
  // record where it lies in the run's cache (GameDb::view_record: valid until the next call
  // on gxdata.dat). Nothing where load_* give nothing.
  std::optional<gamedb::TraderView> view_trader(int trader);
  // Copies trader's record into copy with its texts terminated, as load_trader gives it: the
  // persona's copy for the persona, else from the run's trader table while gxdata.dat's is
  // kept (the name searches keep it; nothing is read then), else from where it lies in the
  // file. False, with copy as it was, when the trader has no record or it cannot be read
  // (reported).
  bool copy_trader(int trader, gamedb::TraderRecord& copy);
  std::optional<gamedb::PlanetView> view_planet(int planet);
  bool store_trader(int trader, const gamedb::TraderRecord& rec);
  std::optional<gamedb::SectorRecord> load_sector(int sector);
  bool store_sector(int sector, const gamedb::SectorRecord& rec);
  std::optional<gamedb::PortRecord> load_port(int port);
  bool store_port(int port, const gamedb::PortRecord& rec);

  // Writes the persona copies to their records now (maintenance and the end of the run).
  bool write_persona_planet();
  bool write_persona_trader();

  // The current local calendar time.
  std::tm local_now() const { return clock.local_now(); }
  // Stamps rec with the current time and date (worked out once per second of the clock).
  void stamp_now(gamedb::MessageRecord& rec) { stamps.stamp(rec, clock.now(), clock.local_time); }

  // A debug line on the error stream, only in debug mode.
  void debug_line(std::string_view text) {
    if (debug) err_lines.lines().write(ConsoleLines::Kind::kDebug, text);
  }

  // A progress line in debug mode: text, then a carriage return on a terminal (the next one
  // overwrites it) or a line feed in a log.
  void debug_progress(std::string_view text) {
    if (!debug) return;
    std::string line(text);
    line += console == Console::kTerminal ? '\r' : '\n';
    err_lines.lines().write(ConsoleLines::Kind::kProgress, line);
  }
  // Ends a series of progress lines in debug mode: on a terminal the last one stays and the
  // line is ended; in a log every line is ended already.
  void end_debug_progress() {
    if (console == Console::kTerminal) debug_line("\n");
  }
};

}  // namespace context
