// The part of the end-to-end harness that every platform shares: starting a program of the
// build through the emulator of a cross build.
#include "tests/harness.h"

namespace e2e {

std::vector<std::string> built_command(const std::string& program) {
  std::vector<std::string> command;
  const std::string emulator = PROGRAM_EMULATOR;  // words separated by '|'
  for (std::size_t at = 0; at < emulator.size();) {
    std::size_t bar = emulator.find('|', at);
    if (bar == std::string::npos) bar = emulator.size();
    command.push_back(emulator.substr(at, bar - at));
    at = bar + 1;
  }
  command.push_back(program);
  return command;
}

Ran run_built(const std::string& program, const std::vector<std::string>& words,
              const std::string& dir) {
  std::vector<std::string> command = built_command(program);
  command.insert(command.end(), words.begin(), words.end());
  const std::string first = command.front();
  command.erase(command.begin());
  return run_program(first, command, dir);
}

}  // namespace e2e
