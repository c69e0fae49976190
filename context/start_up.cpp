// The start-up of a run, from opening the five game files to the persona's records.
#include "context/start_up.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "storage/recovery.h"

namespace context {

using namespace gamedb;

namespace {

// The order in which the five files are opened, and then the order of the missing-file lines.
constexpr const char* kOpenOrder[] = {"gxdata.dat", "ferrengi.dat", "gxsmf.dat", "aliens.dat",
                                      "gxopeng.dat"};
constexpr const char* kReportOrder[] = {"gxdata.dat", "ferrengi.dat", "gxsmf.dat", "gxopeng.dat",
                                        "aliens.dat"};

// Opens the five files. A file that is there but cannot be opened gets the system's reason on
// a line after its missing-file line; a file that opens but is a directory, a FIFO or a device
// is no game file either. False when any of the five is missing or no game file.
bool open_game_files(RunContext& ctx) {
  std::map<std::string, std::string> why;
  for (const char* name : kOpenOrder) {
    if (!ctx.game_files.open_for_run(name)) why[name] = ctx.fs.open_failure();
  }
  bool all = true;
  for (const char* name : kReportOrder) {
    if (!ctx.game_files.file(name)) {
      ctx.err << "cannot find " << name << ".\n";
      if (!why[name].empty()) ctx.err << name << " cannot be opened: " << why[name] << ".\n";
      all = false;
    }
  }
  if (!all) {
    ctx.err << "The game's files were looked for in " << ctx.dir_shown
            << "; run Orvantis in the game's directory or give it with --dir DIR.\n";
  }
  for (const char* name : kReportOrder) {
    storage::File* file = ctx.game_files.file(name);
    if (file && !file->regular()) {
      ctx.err << name << " is not a regular file (a FIFO or a device); nothing was changed.\n";
      all = false;
    }
  }
  return all;
}

// gxdata.dat must hold the whole database: a shorter one is damaged (a longer one holds only
// what datatrim cuts away).
bool database_whole(RunContext& ctx) {
  constexpr std::uint64_t whole = std::uint64_t{kRecordCount} * kRecordSize;
  std::optional<std::uint64_t> size = ctx.db.file()->size();
  if (!size) {
    ctx.err << "cannot find the length of gxdata.dat; nothing was changed.\n";
    return false;
  }
  if (*size < whole) {
    ctx.err << "gxdata.dat holds " << *size << " bytes, fewer than the " << kRecordCount
            << " records of " << kRecordSize << " bytes (" << whole
            << ") of the game's database: it is damaged; nothing was changed.\n";
    return false;
  }
  return true;
}

// One run at a time in a game directory: the advisory lock on gxdata.dat keeps a second run
// of Orvantis, or datatrim, from working on the files at the same moment. The operating
// system releases it when the file is closed or the process ends. The lock must sit on the
// file that is gxdata.dat: a datatrim that ran between the open and the lock has put a new
// file in its place, which is opened and locked instead.
StartUp lock_game(RunContext& ctx) {
  // Nothing has been read yet: the lock comes before the first read of any of the five.
  switch (ctx.game_files.lock("gxdata.dat")) {
    case storage::LockAtName::kLocked:
      return StartUp::kReady;
    case storage::LockAtName::kBusy:
      ctx.err << "gxdata.dat is in use by another run of Orvantis or datatrim; nothing was "
                 "changed.\n";
      return StartUp::kInUse;
    case storage::LockAtName::kGone:
      ctx.err << "gxdata.dat was taken away while it was being locked; nothing was changed.\n";
      return StartUp::kRefused;
    case storage::LockAtName::kUnknown:
      ctx.err << "cannot tell whether the locked gxdata.dat is the file of that name; nothing "
                 "was changed.\n";
      return StartUp::kRefused;
    case storage::LockAtName::kMoving:
      ctx.err << "gxdata.dat was replaced again and again while it was being locked; nothing "
                 "was changed.\n";
      return StartUp::kInUse;
  }
  return StartUp::kInUse;
}

// Where orvantis.cfg set key, for the messages about it: "orvantis.cfg line 3" or, when no
// line set it, "orvantis.cfg sets no KEY, so".
std::string where_set(const ConfigLines& lines, const std::string& key) {
  auto it = lines.find(key);
  if (it == lines.end()) return "orvantis.cfg sets no " + key + ", so";
  return "orvantis.cfg line " + std::to_string(it->second) + ":";
}

// The persona's numbers must name a trader and a planet (or no planet) of the database.
bool persona_numbers_valid(RunContext& ctx, const ConfigLines& lines) {
  bool ok = true;
  if (!trader_record(ctx.config.rec)) {
    ctx.err << where_set(lines, "rec") << " rec is " << ctx.config.rec
            << ", but the persona must be a trader from 2 to 151; nothing was changed.\n";
    ok = false;
  }
  if (ctx.config.prec != 0 && !planet_record(ctx.config.prec)) {
    ctx.err << where_set(lines, "prec") << " prec is " << ctx.config.prec
            << ", but the persona's planet must be 0 (none) or a planet from 1 to 150;"
               " nothing was changed.\n";
    ok = false;
  }
  return ok;
}

void read_persona(RunContext& ctx) {
  GameRecord rec;
  ctx.persona_loaded = ctx.db.read_record(*trader_record(ctx.config.rec), rec);
  if (ctx.persona_loaded) ctx.persona = TraderRecord(rec);
  if (ctx.config.prec != 0) {
    ctx.persona_planet = PlanetRecord();
    ctx.persona_planet_loaded = ctx.db.read_record(*planet_record(ctx.config.prec), rec);
    if (ctx.persona_planet_loaded) ctx.persona_planet = PlanetRecord(rec);
  }
}

// The journal of a run that did not finish, recovered through the run's own handles of the
// game's files (or set aside).
StartUp recover(RunContext& ctx, SetAsideJournal set_aside) {
  storage::Recovered done;
  if (set_aside == SetAsideJournal::kYes) {
    done = storage::set_journal_aside(ctx.fs, ctx.err);
  } else {
    done = storage::recover_journal(
        {ctx.fs, [&ctx](const std::string& name) { return ctx.game_files.hold(name); }}, ctx.err);
  }
  switch (done) {
    case storage::Recovered::kRefused: return StartUp::kRefused;
    case storage::Recovered::kFailed: return StartUp::kFailed;
    default: return StartUp::kReady;
  }
}

}  // namespace

StartUp start_run(RunContext& ctx, Debug debug, SetAsideJournal set_aside) {
  if (!open_game_files(ctx)) return StartUp::kRefused;
  if (StartUp locked = lock_game(ctx); locked != StartUp::kReady) return locked;
  if (StartUp recovered = recover(ctx, set_aside); recovered != StartUp::kReady) {
    return recovered;
  }
  ctx.header = HeaderRecord();
  ctx.state = StateRecord();
  if (!ctx.db.read_raw(0, ctx.header) || !ctx.db.read_raw(1, ctx.state)) {
    ctx.err << "Cannot allocate just a few bytes\n";
    return StartUp::kRefused;
  }
  if (!database_whole(ctx)) return StartUp::kRefused;
  ConfigLines lines;
  if (!read_configuration(ctx.fs, ctx.config, ctx.err, &lines)) {
    if (!ctx.fs.exists("orvantis.cfg")) {
      ctx.err << "orvantis.cfg was looked for in " << ctx.dir_shown
              << "; run Orvantis in the game's directory or give it with --dir DIR.\n";
    }
    return StartUp::kRefused;
  }
  if (!persona_numbers_valid(ctx, lines)) return StartUp::kRefused;
  ctx.debug = false;
  read_persona(ctx);
  ctx.debug = debug == Debug::kOn;
  return StartUp::kReady;
}

void end_run(RunContext& ctx) {
  ctx.game_files.close_all();  // a close that fails is reported by ctx.files
}

}  // namespace context
