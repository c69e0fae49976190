// Reading the command line of Orvantis.
#include "run/options.h"

#include <cctype>
#include <string_view>

namespace run {

const char* const kUsage =
    "usage: orvantis [OPTION]... [maint]... [debug]\n"
    "Serves every message to the persona in the game's message base; run it in the game's\n"
    "directory (or give it with -C) while the game is not running.\n"
    "  maint            run the nightly maintenance before serving the messages (each word\n"
    "                   beginning with \"maint\" runs it once, in any case)\n"
    "  debug            print the DEBUG lines on standard error\n"
    "  -C DIR, --dir DIR  work in the game directory DIR\n"
    "  --dry-run        do the whole run with every write kept in memory, then report what\n"
    "                   would change; no byte of the game directory is written\n"
    "  --once-a-day     skip a maintenance that already ran on the game's current day\n"
    "  --set-aside-journal  rename the journal left by a run that did not finish\n"
    "                   (orvantis.jnl) out of the way instead of recovering it\n"
    "  --status         print the game's day, its maintenance, a pending journal, the bank,\n"
    "                   the persona's planet and the backups kept; reads and changes nothing\n"
    "  --report FILE    write a self-contained HTML page of charts and tables from\n"
    "                   orvantis-history.csv and the game's files to FILE (- for standard\n"
    "                   output); reads and changes nothing in the game directory\n"
    "  --player NAME    print the standing of the player whose name holds NAME (any case):\n"
    "                   his trader, planets, savings, loan and the stage of its collection,\n"
    "                   the persona's messages to him and the ferrengi's grudges; reads and\n"
    "                   changes nothing (status 1 when no name or several names hold NAME)\n"
    "  --check          read orvantis.cfg and the game's files as a run would, report every\n"
    "                   warning, damage, pending journal and refusal a run would meet, and\n"
    "                   change nothing (after every edit of orvantis.cfg); the other options\n"
    "                   and words of a run change nothing in it\n"
    "  --restore NAME   put the backup orvantis-backups/NAME back in the game directory,\n"
    "                   whole or not at all, and do nothing else (each maintenance first\n"
    "                   backs the game's files up there; backups N in orvantis.cfg keeps N)\n"
    "  --bulletin PATH  write the callers' bulletins PATH.ans (ANSI, code page 437) and\n"
    "                   PATH.asc (plain ASCII) for the board to show; alone it reads the game\n"
    "                   and changes nothing in it, beside a run it writes them after the run\n"
    "                   (bulletin NAME in orvantis.cfg writes NAME.ans and NAME.asc in the\n"
    "                   game directory after every run that changed the game)\n"
    "  --help           print this text and exit\n"
    "  --version        print the version and exit\n"
    "Exit status:\n"
    "  0   a complete clean run (--check: nothing to report)\n"
    "  1   the run did its work, but something failed or was damaged (reported)\n"
    "      (--check: warnings or damage reported; a run would start)\n"
    "  2   usage error, or the run was refused at the start because of its input\n"
    "      (configuration, missing or damaged files); nothing was changed\n"
    "      (--check: a run would be refused)\n"
    "  75  another run holds the lock on gxdata.dat: try again later; nothing was changed\n"
    "      (--status and --report too: a run is changing the figures; --check: nothing\n"
    "      was checked)\n";

const char* const kVersion =
    "Orvantis " ORVANTIS_VERSION ", A Zor Menth simulator for GX4700 1.03\n";

namespace {

// True when word begins with prefix (compared without regard to case; prefix in lower case).
bool begins_with(const std::string& word, const char* prefix) {
  for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= word.size() || std::tolower(static_cast<unsigned char>(word[i])) != prefix[i]) {
      return false;
    }
  }
  return true;
}

Options usage_error(std::string line) {
  Options o;
  o.action = Action::kUsageError;
  o.error = std::move(line);
  return o;
}

// The command line as it is read: the options so far, and which of those that may be given
// once have been.
struct Reading {
  Options o;
  bool options_end = false, dir = false, status = false, report = false, restore = false,
       bulletin = false, player = false;
};

// One option of the table below. An option with a value takes it from the next word
// ("--report FILE"), or, where it has a joined form, from the rest of its own word
// ("--report=FILE", "-CDIR"; an empty rest is no such form).
struct Option {
  const char* name;
  const char* joined = nullptr;   // the joined form's prefix; nullptr: none
  const char* needs = nullptr;    // what its value is, for the line when it is missing; nullptr:
                                  // it takes no value
  bool Reading::*once = nullptr;  // set once the option is read; nullptr: it may come again
  const char* twice = nullptr;    // the line for a second one
  // Whether a second one is refused only once its value is there (the game directory: a
  // missing DIR is said first) rather than before its value is looked for.
  bool twice_after_value = false;
  void (*set)(Reading& r, const std::string& value) = nullptr;
};

constexpr Option kOptions[] = {
    {.name = "--", .set = [](Reading& r, const std::string&) { r.options_end = true; }},
    {.name = "--help", .set = [](Reading& r, const std::string&) { r.o.action = Action::kHelp; }},
    // --help wins over --version, and both over --check, which wins over a run.
    {.name = "--version",
     .set =
         [](Reading& r, const std::string&) {
           if (r.o.action != Action::kHelp) r.o.action = Action::kVersion;
         }},
    {.name = "--check",
     .set =
         [](Reading& r, const std::string&) {
           if (r.o.action == Action::kRun) r.o.action = Action::kCheck;
         }},
    {.name = "--dry-run",
     .set = [](Reading& r, const std::string&) { r.o.dry_run = DryRun::kYes; }},
    {.name = "--once-a-day",
     .set = [](Reading& r, const std::string&) { r.o.once_a_day = OnceADay::kYes; }},
    {.name = "--set-aside-journal",
     .set = [](Reading& r,
               const std::string&) { r.o.set_aside_journal = context::SetAsideJournal::kYes; }},
    {.name = "--status", .set = [](Reading& r, const std::string&) { r.status = true; }},
    {.name = "--report",
     .joined = "--report=",
     .needs = "a file",
     .once = &Reading::report,
     .twice = "--report is given twice",
     .set = [](Reading& r, const std::string& file) { r.o.report_file = file; }},
    {.name = "--restore",
     .joined = "--restore=",
     .needs = "the name of a backup",
     .once = &Reading::restore,
     .twice = "--restore is given twice",
     .set = [](Reading& r, const std::string& name) { r.o.restore = name; }},
    {.name = "--bulletin",
     .joined = "--bulletin=",
     .needs = "a path",
     .once = &Reading::bulletin,
     .twice = "--bulletin is given twice",
     .set = [](Reading& r, const std::string& path) { r.o.bulletin_path = path; }},
    {.name = "--player",
     .joined = "--player=",
     .needs = "a name",
     .once = &Reading::player,
     .twice = "--player is given twice",
     .set = [](Reading& r, const std::string& name) { r.o.player = name; }},
    {.name = "-C",
     .joined = "-C",
     .needs = "a directory",
     .once = &Reading::dir,
     .twice = "the game directory is given twice",
     .twice_after_value = true,
     .set = [](Reading& r, const std::string& dir) { r.o.dir = dir; }},
    {.name = "--dir",
     .joined = "--dir=",
     .needs = "a directory",
     .once = &Reading::dir,
     .twice = "the game directory is given twice",
     .twice_after_value = true,
     .set = [](Reading& r, const std::string& dir) { r.o.dir = dir; }},
};

// A game word: maint or debug by its beginning, any other ignored.
void read_game_word(Reading& r, const std::string& w) {
  if (begins_with(w, "maint")) {
    ++r.o.maintenance_passes;
  } else if (begins_with(w, "debug")) {
    r.o.debug = context::Debug::kOn;
  } else {
    r.o.ignored.push_back(w);
  }
}

// The option of the table that word is, alone or in its joined form (then with its value in
// value); nullptr for none. The words alone are looked for first, as "-C" is also the joined
// prefix of itself.
const Option* find_option(const std::string& word, std::string& value) {
  for (const Option& option : kOptions) {
    if (word == option.name) return &option;
  }
  for (const Option& option : kOptions) {
    const std::string_view joined = option.joined == nullptr ? "" : option.joined;
    if (!joined.empty() && word.size() > joined.size() && word.starts_with(joined)) {
      value = word.substr(joined.size());
      return &option;
    }
  }
  return nullptr;
}

// What the options read together make of the action, or the usage error when they do not go
// together.
Options settle(Reading& r) {
  Options& o = r.o;
  if (o.action == Action::kHelp || o.action == Action::kVersion) return o;
  const bool runs_something = o.maintenance_passes > 0 || o.debug == context::Debug::kOn;
  const bool run_options = o.dry_run == DryRun::kYes || o.once_a_day == OnceADay::kYes ||
                           o.set_aside_journal == context::SetAsideJournal::kYes;
  if (r.bulletin && (r.restore || r.status || r.report || r.player)) {
    const char* which = r.restore  ? "--restore"
                        : r.status ? "--status"
                        : r.report ? "--report"
                                   : "--player";
    return usage_error(std::string("orvantis: --bulletin and ") + which + " go one at a time");
  }
  if (r.restore) {
    if (o.action == Action::kCheck || r.status || r.report || r.player) {
      const char* which = o.action == Action::kCheck ? "--check"
                          : r.status                 ? "--status"
                          : r.report                 ? "--report"
                                                     : "--player";
      return usage_error(std::string("orvantis: --restore and ") + which + " go one at a time");
    }
    if (runs_something || !o.ignored.empty() || run_options) {
      return usage_error(
          "orvantis: --restore puts a backup back and does nothing else: give it alone (with -C "
          "DIR)");
    }
    o.action = Action::kRestore;
    return o;
  }
  if (r.status || r.report || r.player) {
    const char* which = r.status ? "--status" : r.report ? "--report" : "--player";
    if (r.status + r.report + r.player > 1) {
      return usage_error("orvantis: --status, --report and --player go one at a time");
    }
    if (o.action == Action::kCheck) {
      return usage_error(std::string("orvantis: --check and ") + which + " go one at a time");
    }
    if (runs_something) {
      return usage_error(std::string("orvantis: ") + which +
                         " runs nothing: it takes no maint or debug");
    }
    if (run_options) {
      return usage_error(std::string("orvantis: ") + which +
                         " runs nothing: it takes no --dry-run, --once-a-day or "
                         "--set-aside-journal");
    }
    o.action = r.status ? Action::kStatus : r.report ? Action::kReport : Action::kPlayer;
  }
  // Alone, --bulletin only reads the game; any word or option of a run makes it a run.
  if (r.bulletin && o.action == Action::kRun && !runs_something && o.ignored.empty() &&
      !run_options) {
    o.action = Action::kBulletin;
  }
  return o;
}

}  // namespace

Options parse_options(const std::vector<std::string>& words) {
  Reading r;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (r.options_end || w.empty() || w[0] != '-') {
      read_game_word(r, w);
      continue;
    }
    std::string value;
    const Option* option = find_option(w, value);
    if (option == nullptr) return usage_error("orvantis: unknown option " + w);
    const bool seen = option->once != nullptr && r.*(option->once);
    if (seen && !option->twice_after_value) {
      return usage_error(std::string("orvantis: ") + option->twice);
    }
    if (option->needs != nullptr && w == option->name) {
      if (i + 1 >= words.size() || words[i + 1].empty()) {
        return usage_error("orvantis: " + w + " needs " + option->needs);
      }
      value = words[++i];
    }
    if (seen) return usage_error(std::string("orvantis: ") + option->twice);
    if (option->once != nullptr) r.*(option->once) = true;
    option->set(r, value);
  }
  return settle(r);
}

}  // namespace run
