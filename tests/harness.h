// Running the built programs as the system operator does: in a game directory, with words on
// the command line and nothing in between (no shell, so no path or word is ever interpreted),
// their standard output, standard error and exit status captured apart.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Ran {
  int status = -1;  // the exit status; on POSIX 128 + the signal when the program was killed
  std::string out;  // all it wrote to standard output
  std::string err;  // all it wrote to standard error
};

// Runs program (a path) with words in directory dir and waits for it to end. A program that
// cannot be started ends with status 127 and a line on err.
Ran run_program(const std::string& program, const std::vector<std::string>& words,
                const std::string& dir);

// Sets the environment variable name to value in this process, for the programs it starts.
void set_environment(const std::string& name, const std::string& value);
// Removes the environment variable name from this process, for the programs it starts.
void unset_environment(const std::string& name);

// Which platforms a test case holds on.
enum class Platform {
  kAny,
  kPosix,  // it makes FIFOs, devices or symbolic link loops, or expects POSIX's error texts
};
// True when the build's files are POSIX's (the harness of the build says).
bool posix_files();
// Makes a FIFO at path; false where there are none (Windows).
bool make_fifo(const std::string& path);

// The words that start a program of the build: the program, after the emulator that a cross
// build tested on another machine needs (PROGRAM_EMULATOR).
std::vector<std::string> built_command(const std::string& program);

// Runs a program of the build as run_program does, through the emulator that a cross build
// tested on another machine needs (PROGRAM_EMULATOR), or directly.
Ran run_built(const std::string& program, const std::vector<std::string>& words,
              const std::string& dir);

// The path from which a user without the build's rights (a test's other user, when it runs
// as root) can start program, a program of the build: a copy of it, made once for this test
// process, in a temporary folder of mode 0755 whose every folder above it others may pass
// through (the build itself may lie in a home folder of mode 0700). Empty when no such
// folder can be had or the copy cannot be made; then why says what was tried.
std::string program_for_other_users(const std::string& program, std::string& why);

// The three programs of the build.
inline Ran orvantis(const std::string& dir, const std::vector<std::string>& words = {}) {
  return run_built(ORVANTIS_BIN, words, dir);
}
// The test build of Orvantis with its clock held at moment (seconds since 1970, UTC): two runs
// at the same moment draw the same random numbers and stamp the same times.
inline Ran orvantis_at(long long moment, const std::string& dir,
                       const std::vector<std::string>& words = {}) {
  set_environment("ORVANTIS_FIXED_CLOCK", std::to_string(moment));
  return run_built(ORVANTIS_FIXED_CLOCK_BIN, words, dir);
}
inline Ran datatrim(const std::string& dir, const std::vector<std::string>& words = {}) {
  return run_built(DATATRIM_BIN, words, dir);
}
// gxhost runs in dir too; its own DIR word is given among words.
inline Ran gxhost(const std::vector<std::string>& words, const std::string& dir = ".") {
  return run_built(GXHOST_BIN, words, dir);
}

}  // namespace e2e
