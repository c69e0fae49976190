// Reading the command line of datatrim.
#include "datatrim/command_line.h"

namespace datatrim {

// The record count, record size and exit statuses are spelled out here as text, so a change to
// kRecordCount, kRecordSize or a returned status must be made here too.
const char* const kUsage =
    "usage: datatrim [-C DIR]\n"
    "Cuts gxdata.dat back to its 1702 records of 126 bytes; run it in the game's directory\n"
    "(or give it with -C) while neither the game nor Orvantis is running.\n"
    "  -C DIR, --dir DIR  work in the game directory DIR\n"
    "  --help           print this text and exit\n"
    "  --version        print the version and exit\n"
    "Exit status:\n"
    "  0   gxdata.dat was trimmed (or already had 1702 records)\n"
    "  1   a read, write, sync or rename failed (reported); gxdata.dat was left as it was\n"
    "      unless the message says otherwise\n"
    "  2   usage error, or gxdata.dat is missing, cannot be opened or is shorter than 1702\n"
    "      records; nothing was changed\n"
    "  75  another run holds the lock on gxdata.dat: try again later; nothing was changed\n";

// ORVANTIS_VERSION must be a string literal, since it is joined to its neighbours at compile time.
const char* const kVersion = "datatrim " ORVANTIS_VERSION ", the database trim tool of Orvantis\n";

namespace {

// Starts from a fresh CommandLine, so a directory or action read before the bad word is dropped.
CommandLine usage_error(std::string line) {
  CommandLine c;
  c.action = Action::kUsageError;
  c.error = std::move(line);
  return c;
}

}  // namespace

// Reads left to right and stops at the first bad word, so "--help -x" is a usage error, not a help
// request.
CommandLine read_command_line(const std::vector<std::string>& words) {
  CommandLine c;
  bool dir_given = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    std::string dir;
    if (w == "--help") {
      c.action = Action::kHelp;
      continue;
    }
    if (w == "--version") {
      // Help wins in either order: "--version --help" also ends as kHelp.
      if (c.action != Action::kHelp) c.action = Action::kVersion;
      continue;
    }
    if (w == "-C" || w == "--dir") {
      // An empty DIR is refused because an empty dir means the current directory.
      if (i + 1 >= words.size() || words[i + 1].empty()) {
        return usage_error("datatrim: " + w + " needs a directory");
      }
      // The next word is taken whatever it looks like: "-C --help" names a directory "--help".
      dir = words[++i];
    } else if (w.rfind("--dir=", 0) == 0 && w.size() > 6) {
      // "--dir=" is 6 characters long; with nothing after it, the word falls through to the
      // unknown options.
      dir = w.substr(6);
    } else if (w.rfind("-C", 0) == 0 && w.size() > 2) {
      dir = w.substr(2);
    } else if (!w.empty() && w[0] == '-') {
      return usage_error("datatrim: unknown option " + w);
    } else {
      return usage_error("datatrim: takes no argument, but \"" + w +
                         "\" was given (a game directory is given with -C DIR)");
    }
    // Only words that gave a directory get here; even the same one twice is refused.
    if (dir_given) return usage_error("datatrim: the game directory is given twice");
    dir_given = true;
    c.dir = dir;
  }
  return c;
}

}  // namespace datatrim
