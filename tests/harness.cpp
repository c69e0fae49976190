// The part of the end-to-end harness that every platform shares: starting a program of the
// build through the emulator of a cross build.
#include "tests/harness.h"

namespace e2e {

Ran run_built(const std::string& program, const std::vector<std::string>& words,
              const std::string& dir) {
  std::vector<std::string> emulator;
  const std::string spec = PROGRAM_EMULATOR;  // words separated by '|'
  for (std::size_t at = 0; at < spec.size();) {
    std::size_t bar = spec.find('|', at);
    if (bar == std::string::npos) bar = spec.size();
    emulator.push_back(spec.substr(at, bar - at));
    at = bar + 1;
  }
  if (emulator.empty()) return run_program(program, words, dir);
  std::vector<std::string> all(emulator.begin() + 1, emulator.end());
  all.push_back(program);
  all.insert(all.end(), words.begin(), words.end());
  return run_program(emulator.front(), all, dir);
}

}  // namespace e2e
