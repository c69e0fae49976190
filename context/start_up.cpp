// The start-up of a run, from opening the five game files to the persona's records.
#include "context/start_up.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/account_note.h"
#include "context/counted.h"
#include "context/refusals.h"
#include "context/storage_lines.h"
#include "storage/journal.h"
#include "storage/platform.h"
#include "storage/recovery.h"

namespace context {

using namespace gamedb;

namespace {

// The order in which the five files are opened, and then the order of the missing-file lines.
constexpr const char* kOpenOrder[] = {"gxdata.dat", "ferrengi.dat", "gxsmf.dat", "aliens.dat",
                                      "gxopeng.dat"};
constexpr const char* kReportOrder[] = {"gxdata.dat", "ferrengi.dat", "gxsmf.dat", "gxopeng.dat",
                                        "aliens.dat"};

// The game files that the permissions keep from this process, as one owner holds them.
struct Denied {
  std::vector<std::string> names;
  storage::AccessDenial who;
};

// Whose the files are and what the sysop can do about it.
void advise(RunContext& ctx, const Denied& d) {
  const bool one = d.names.size() == 1;
  const std::string names = listed(d.names);
  if (d.who.owner.empty()) {
    ctx.err << names << (one ? " is" : " are")
            << " closed to the user who runs Orvantis; run Orvantis as the owner of the game's "
               "files, or give this user access to "
            << (one ? "it" : "them") << " and to " << ctx.dir_shown << ".\n";
  } else if (d.who.own) {
    ctx.err << names << (one ? " belongs" : " belong") << " to user " << d.who.owner
            << ", who runs Orvantis, but " << (one ? "its" : "their")
            << " permissions keep that user out; give " << (one ? "it" : "them")
            << " read and write access.\n";
  } else {
    ctx.err << names << (one ? " belongs" : " belong") << " to user " << d.who.owner
            << "; run Orvantis as that user, or give " << (one ? "it" : "them")
            << " write access.\n";
  }
}

// Every other file a run may write in the game directory: the persona's conversation, the
// bank's files, the scratch copy of the savings and the run's journal.
constexpr const char* kOtherGameFiles[] = {"convo.dat",    "fedbount.dat", "galabank.dat",
                                           "galabank.daf", "gxloans.dat",  storage::kJournalName};

// A game file that is a symbolic link could lead anywhere, outside the game directory too;
// one that has a second name (a hard link) would change that other file with it. Neither is
// written: the run is refused before it opens anything, each such file named. False when one
// is there.
bool no_linked_game_files(RunContext& ctx) {
  bool none = true;
  auto check = [&](const char* name) {
    if (std::optional<std::string> line = link_refused(name, ctx.fs.link_at(name), "Orvantis")) {
      ctx.err << *line;
      none = false;
    }
  };
  for (const char* name : kOpenOrder) check(name);
  for (const char* name : kOtherGameFiles) check(name);
  return none;
}

// Opens the five files. A file that is there but cannot be opened gets the system's reason on
// a line after its missing-file line, and one that its permissions keep from this process is
// named with its owner; a file that opens but is a directory, a FIFO or a device is no game
// file either. Only files that are not there send the sysop to the game's directory. False
// when any of the five is missing or no game file.
bool open_game_files(RunContext& ctx) {
  std::map<std::string, std::string> why;
  for (const char* name : kOpenOrder) {
    storage::Status opened;
    // A missing file needs no reason: its line says it cannot be found.
    if (!ctx.game_files.open_for_run(name, &opened) && !opened.is_not_found()) {
      why[name] = opened.reason();
    }
  }
  bool all = true, missing = false;
  std::vector<Denied> denied;
  for (const char* name : kReportOrder) {
    if (ctx.game_files.file(name)) continue;
    all = false;
    ctx.err << "cannot find " << name << ".\n";
    if (why[name].empty()) {
      missing = true;
      continue;
    }
    ctx.err << name << " cannot be opened: " << why[name] << ".\n";
    std::optional<storage::AccessDenial> who = storage::access_denial(ctx.dir_path + "/" + name);
    if (!who) continue;
    auto same = std::find_if(denied.begin(), denied.end(), [&](const Denied& d) {
      return d.who.owner == who->owner && d.who.own == who->own;
    });
    if (same == denied.end()) same = denied.insert(denied.end(), Denied{{}, *who});
    same->names.push_back(name);
  }
  for (const Denied& d : denied) advise(ctx, d);
  if (missing) {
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
  const std::optional<LockRefused> refused = lock_refused(ctx.game_files.lock("gxdata.dat"));
  if (!refused) return StartUp::kReady;
  ctx.err << refused->line;
  return refused->try_later ? StartUp::kInUse : StartUp::kRefused;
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
  if (!trader_record(ctx.config.persona_trader)) {
    ctx.err << where_set(lines, "rec") << " rec is " << ctx.config.persona_trader
            << ", but the persona must be a trader from 2 to 151; nothing was changed.\n";
    ok = false;
  }
  if (ctx.config.persona_planet_number != 0 && !planet_record(ctx.config.persona_planet_number)) {
    ctx.err << where_set(lines, "prec") << " prec is " << ctx.config.persona_planet_number
            << ", but the persona's planet must be 0 (none) or a planet from 1 to 150;"
               " nothing was changed.\n";
    ok = false;
  }
  return ok;
}

void read_persona(RunContext& ctx) {
  GameRecord rec;
  ctx.persona_loaded = ctx.db.read_record(*trader_record(ctx.config.persona_trader), rec);
  if (ctx.persona_loaded) ctx.persona = TraderRecord(rec);
  if (ctx.config.persona_planet_number != 0) {
    ctx.persona_planet = PlanetRecord();
    ctx.persona_planet_loaded =
        ctx.db.read_record(*planet_record(ctx.config.persona_planet_number), rec);
    if (ctx.persona_planet_loaded) ctx.persona_planet = PlanetRecord(rec);
  }
}

// The persona's slot must hold a trader: a slot with no name and location 0 is empty (a blank
// or wiped database, or rec naming a slot the game never filled), and a run would serve and
// collect in the name of nobody.
bool persona_present(RunContext& ctx, const ConfigLines& lines) {
  if (!ctx.persona_loaded) return true;  // its failed read is reported; it is never written
  if (ctx.persona.location() != 0 || !ctx.persona.name().empty()) return true;
  ctx.err << where_set(lines, "rec") << " rec is " << ctx.config.persona_trader << ", but trader "
          << ctx.config.persona_trader
          << " of gxdata.dat holds no trader (no name, location 0): the persona is missing or "
             "the database is blank; nothing was changed.\n";
  return false;
}

}  // namespace

namespace {

// The night's history, the one journaled file of Orvantis's own (sysop/history.h names it).
constexpr const char* kHistoryName = "orvantis-history.csv";

}  // namespace

const std::vector<std::string>& journaled_files() {
  static const std::vector<std::string> names = {
      "gxdata.dat", "ferrengi.dat", "gxsmf.dat",    "aliens.dat",  "gxopeng.dat",
      "convo.dat",  "fedbount.dat", "galabank.dat", "gxloans.dat", kHistoryName};
  return names;
}

namespace {

// What the start-up makes of recovery's outcome.
StartUp start_up_of(storage::Recovered outcome) {
  switch (outcome) {
    case storage::Recovered::kRefused:
      return StartUp::kRefused;
    case storage::Recovered::kFailed:
      return StartUp::kFailed;
    default:
      return StartUp::kReady;
  }
}

// The journal of a run that did not finish, recovered through the run's own handles of the
// game's files (or set aside); it may change the files a run journals, and no other. The
// account its last transaction noted becomes the start of this run's, so that the night's
// history line holds the whole night.
StartUp recover(RunContext& ctx, SetAsideJournal set_aside, JournalTold told) {
  if (set_aside == SetAsideJournal::kYes) {
    const storage::RecoveryOutcome aside = storage::set_journal_aside(ctx.fs);
    ctx.err << recovery_lines(aside);
    return start_up_of(aside.outcome);
  }
  std::string last_note;
  const storage::RecoveryOutcome done = storage::recover_journal(
      {ctx.fs,
       [&ctx](const std::string& name) { return ctx.game_files.hold(name); },
       journaled_files(),
       {kHistoryName},
       [&last_note](std::string_view note) { last_note = note; }});
  ctx.err << recovery_lines(
      done, told == JournalTold::kPending ? RecoveryTold::kNextRun : RecoveryTold::kDone);
  if (done.outcome == storage::Recovered::kDone &&
      take_recovered_note(ctx.account, last_note) == NoteTaken::kUnreadable) {
    ctx.err << "orvantis: warning: the account of the run that did not finish cannot be read "
               "from its journal; the night's history holds only what this run does.\n";
  }
  return start_up_of(done.outcome);
}

}  // namespace

bool read_run_configuration(RunContext& ctx, ConfigLines& lines) {
  ctx.config_read = RunContext::ConfigRead::kFailed;
  if (!read_configuration(ctx.fs, ctx.config, ctx.err, &lines)) {
    if (!ctx.fs.exists("orvantis.cfg")) {
      ctx.err << "orvantis.cfg was looked for in " << ctx.dir_shown
              << "; run Orvantis in the game's directory or give it with --dir DIR.\n";
    }
    return false;
  }
  ctx.config_read = RunContext::ConfigRead::kRead;
  return true;
}

StartUp start_run(RunContext& ctx, Debug debug, SetAsideJournal set_aside, JournalTold told) {
  if (!no_linked_game_files(ctx)) return StartUp::kRefused;
  if (!open_game_files(ctx)) return StartUp::kRefused;
  if (StartUp locked = lock_game(ctx); locked != StartUp::kReady) return locked;
  if (StartUp recovered = recover(ctx, set_aside, told); recovered != StartUp::kReady) {
    return recovered;
  }
  // What recovery said is no reason for a refusal that follows.
  ctx.err_lines.lines().watch_first_line();
  ctx.header = HeaderRecord();
  ctx.state = StateRecord();
  if (!ctx.db.read_raw(0, ctx.header) || !ctx.db.read_raw(1, ctx.state)) {
    ctx.err << "Cannot allocate just a few bytes\n";
    return StartUp::kRefused;
  }
  if (!database_whole(ctx)) return StartUp::kRefused;
  ConfigLines lines;
  if (!read_run_configuration(ctx, lines)) return StartUp::kRefused;
  if (!persona_numbers_valid(ctx, lines)) return StartUp::kRefused;
  ctx.debug = false;
  read_persona(ctx);
  if (!persona_present(ctx, lines)) return StartUp::kRefused;
  ctx.debug = debug == Debug::kOn;
  return StartUp::kReady;
}

void end_run(RunContext& ctx) {
  ctx.game_files.close_all();  // a close that fails is reported by ctx.files
}

}  // namespace context
