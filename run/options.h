// The command line of Orvantis, read once into Options: the game's own words (maint, debug)
// and the options that begin with "-".
#pragma once

#include <string>
#include <vector>

#include "context/start_up.h"

namespace run {

// What the command line asks for.
enum class Action {
  kRun,         // a run in the game directory
  kCheck,       // --check: the game directory read as a run starts, every finding said,
                // nothing changed (sysop/check.h)
  kHelp,        // print the usage on standard output, exit 0
  kVersion,     // print the version on standard output, exit 0
  kUsageError,  // print error and the usage on standard error, exit 2
  kStatus,      // print the game's standing on standard output; read only
  kReport,      // write the report page to report_file; read only
  kRestore,     // --restore NAME: put a backup back in the game directory
  kBulletin,    // --bulletin PATH alone: write the callers' bulletins; the game read only
  kPlayer,      // --player NAME: print one player's standing on standard output; read only
};

enum class DryRun { kNo, kYes };    // every write kept in memory, a report at the end
enum class OnceADay { kNo, kYes };  // skip maintenance already run on this game day

struct Options {
  Action action = Action::kRun;
  std::string error;                            // kUsageError: the one line that says what is wrong
  std::string dir;                              // -C DIR / --dir DIR; empty: the current directory
  int maintenance_passes = 0;                   // one per word beginning with "maint"
  context::Debug debug = context::Debug::kOff;  // a word beginning with "debug"
  DryRun dry_run = DryRun::kNo;                 // --dry-run
  OnceADay once_a_day = OnceADay::kNo;          // --once-a-day
  context::SetAsideJournal set_aside_journal =
      context::SetAsideJournal::kNo;  // --set-aside-journal
  std::vector<std::string> ignored;   // words that are neither an option nor a game word
  std::string report_file;            // kReport: --report FILE ("-": standard output)
  std::string restore;                // kRestore: the backup's name
  std::string bulletin_path;          // --bulletin PATH: the bulletins written there too
  std::string player;                 // kPlayer: the part of a name given
};

// Reads the words after the program name. A word that begins with "-" is an option: --help,
// --version, --check, -C DIR, --dir DIR (or --dir=DIR), --dry-run, --once-a-day,
// --set-aside-journal, --status, --report FILE (or --report=FILE), --restore NAME (or
// --restore=NAME), --bulletin PATH (or --bulletin=PATH), --player NAME (or --player=NAME);
// "--" ends the options.
// --help and --version win over --check, which wins over a run (the other words of a run's
// command line may stand beside it).
// Any other word is a game word: one beginning with "maint" (any case, five letters compared)
// runs a maintenance pass, one beginning with "debug" turns debug mode on, and the rest are
// ignored as the game ignores them (and listed in ignored). An unknown option, a missing
// DIR or a second -C gives kUsageError with its line in error; so do two of --status,
// --report and --player together, or one of them with a game word, --dry-run, --once-a-day or
// --set-aside-journal (they run nothing); so does --restore without its NAME, or with anything but
// -C DIR (a restore does nothing else). --bulletin PATH with no game word and no option of a
// run is kBulletin; beside a run it adds the bulletin at PATH to the run's; beside --status,
// --report, --player or --restore it is a usage error.
Options parse_options(const std::vector<std::string>& words);

// The usage, for --help and after a usage error: the words, the options and the exit
// statuses.
extern const char* const kUsage;

// The version line of --version.
extern const char* const kVersion;

}  // namespace run
