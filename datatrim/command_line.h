// The command line of datatrim: it takes no argument but the game directory (-C DIR,
// --dir DIR) and the two options that touch no file (--help, --version).
#pragma once

#include <string>
#include <vector>

namespace datatrim {

enum class Action { kTrim, kHelp, kVersion, kUsageError };

struct CommandLine {
  Action action = Action::kTrim;
  std::string dir;    // empty: the current directory
  std::string error;  // kUsageError: the one line that says what is wrong
};

// Reads the words after the program name. Anything but --help, --version, -C DIR,
// --dir DIR (or -CDIR, --dir=DIR) given once is a usage error.
CommandLine read_command_line(const std::vector<std::string>& words);

// The usage with the exit statuses, for --help and after a usage error.
extern const char* const kUsage;
extern const char* const kVersion;

}  // namespace datatrim
