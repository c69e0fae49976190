// The command line of Orvantis, read once into Options: the game's own words (maint, debug)
// and the options that begin with "-".
#pragma once

#include <string>
#include <vector>

#include "context/start_up.h"

namespace driver {

// What the command line asks for.
enum class Action {
  kRun,         // a run in the game directory
  kRestore,     // --restore NAME: put a backup back in the game directory
  kHelp,        // print the usage on standard output, exit 0
  kVersion,     // print the version on standard output, exit 0
  kUsageError,  // print error and the usage on standard error, exit 2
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
  context::SetAsideJournal set_aside_journal = context::SetAsideJournal::kNo;  // --set-aside-journal
  std::string restore;                          // kRestore: the backup's name
  std::vector<std::string> ignored;             // words that are neither an option nor a game word
};

// Reads the words after the program name. A word that begins with "-" is an option: --help,
// --version, -C DIR, --dir DIR (or --dir=DIR), --dry-run, --once-a-day,
// --set-aside-journal, --restore NAME (or --restore=NAME); "--" ends the options.
// Any other word is a game word: one beginning with "maint" (any case, five letters compared)
// runs a maintenance pass, one beginning with "debug" turns debug mode on, and the rest are
// ignored as the game ignores them (and listed in ignored). An unknown option, a missing
// DIR or a second -C gives kUsageError with its line in error; so does --restore without its
// NAME, or with a game word, --dry-run, --once-a-day or --set-aside-journal (a restore does
// nothing else).
Options parse_options(const std::vector<std::string>& words);

// The usage, for --help and after a usage error: the words, the options and the exit
// statuses.
extern const char* const kUsage;

// The version line of --version.
extern const char* const kVersion;

}  // namespace driver
