// Reading the command line of Orvantis.
#include "run/options.h"

#include <cctype>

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
    "  --check          read orvantis.cfg and the game's files as a run would, report every\n"
    "                   warning, damage, pending journal and refusal a run would meet, and\n"
    "                   change nothing (after every edit of orvantis.cfg); the other options\n"
    "                   and words of a run change nothing in it\n"
    "  --restore NAME   put the backup orvantis-backups/NAME back in the game directory,\n"
    "                   whole or not at all, and do nothing else (each maintenance first\n"
    "                   backs the game's files up there; backups N in orvantis.cfg keeps N)\n"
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

}  // namespace

Options parse_options(const std::vector<std::string>& words) {
  Options o;
  bool options_end = false, dir_given = false, status = false, report = false, restore = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (options_end || w.empty() || w[0] != '-') {
      if (begins_with(w, "maint")) {
        ++o.maintenance_passes;
      } else if (begins_with(w, "debug")) {
        o.debug = context::Debug::kOn;
      } else {
        o.ignored.push_back(w);
      }
      continue;
    }
    std::string dir;
    bool is_dir = false;
    if (w == "--") {
      options_end = true;
    } else if (w == "--help") {
      o.action = Action::kHelp;
    } else if (w == "--version") {
      if (o.action != Action::kHelp) o.action = Action::kVersion;
    } else if (w == "--check") {
      if (o.action == Action::kRun) o.action = Action::kCheck;
    } else if (w == "--dry-run") {
      o.dry_run = DryRun::kYes;
    } else if (w == "--once-a-day") {
      o.once_a_day = OnceADay::kYes;
    } else if (w == "--set-aside-journal") {
      o.set_aside_journal = context::SetAsideJournal::kYes;
    } else if (w == "--status") {
      status = true;
    } else if (w == "--report" || (w.rfind("--report=", 0) == 0 && w.size() > 9)) {
      if (report) return usage_error("orvantis: --report is given twice");
      if (w == "--report") {
        if (i + 1 >= words.size() || words[i + 1].empty()) {
          return usage_error("orvantis: --report needs a file");
        }
        o.report_file = words[++i];
      } else {
        o.report_file = w.substr(9);
      }
      report = true;
    } else if (w == "--restore" || (w.rfind("--restore=", 0) == 0 && w.size() > 10)) {
      if (restore) return usage_error("orvantis: --restore is given twice");
      if (w == "--restore") {
        if (i + 1 >= words.size() || words[i + 1].empty()) {
          return usage_error("orvantis: --restore needs the name of a backup");
        }
        o.restore = words[++i];
      } else {
        o.restore = w.substr(10);
      }
      restore = true;
    } else if (w == "-C" || w == "--dir") {
      if (i + 1 >= words.size() || words[i + 1].empty()) {
        return usage_error("orvantis: " + w + " needs a directory");
      }
      dir = words[++i];
      is_dir = true;
    } else if (w.rfind("--dir=", 0) == 0 && w.size() > 6) {
      dir = w.substr(6);
      is_dir = true;
    } else if (w.rfind("-C", 0) == 0 && w.size() > 2) {
      dir = w.substr(2);
      is_dir = true;
    } else {
      return usage_error("orvantis: unknown option " + w);
    }
    if (is_dir) {
      if (dir_given) return usage_error("orvantis: the game directory is given twice");
      dir_given = true;
      o.dir = dir;
    }
  }
  if (o.action == Action::kHelp || o.action == Action::kVersion) return o;
  if (restore) {
    if (o.action == Action::kCheck || status || report) {
      const char* which = o.action == Action::kCheck ? "--check" : status ? "--status" : "--report";
      return usage_error(std::string("orvantis: --restore and ") + which + " go one at a time");
    }
    if (o.maintenance_passes > 0 || o.debug == context::Debug::kOn || !o.ignored.empty() ||
        o.dry_run == DryRun::kYes || o.once_a_day == OnceADay::kYes ||
        o.set_aside_journal == context::SetAsideJournal::kYes) {
      return usage_error(
          "orvantis: --restore puts a backup back and does nothing else: give it alone (with -C "
          "DIR)");
    }
    o.action = Action::kRestore;
    return o;
  }
  if (status || report) {
    const char* which = status ? "--status" : "--report";
    if (status && report) return usage_error("orvantis: --status and --report go one at a time");
    if (o.action == Action::kCheck) {
      return usage_error(std::string("orvantis: --check and ") + which + " go one at a time");
    }
    if (o.maintenance_passes > 0 || o.debug == context::Debug::kOn) {
      return usage_error(std::string("orvantis: ") + which +
                         " runs nothing: it takes no maint or debug");
    }
    if (o.dry_run == DryRun::kYes || o.once_a_day == OnceADay::kYes ||
        o.set_aside_journal == context::SetAsideJournal::kYes) {
      return usage_error(std::string("orvantis: ") + which +
                         " runs nothing: it takes no --dry-run, --once-a-day or "
                         "--set-aside-journal");
    }
    o.action = status ? Action::kStatus : Action::kReport;
  }
  return o;
}

}  // namespace run
