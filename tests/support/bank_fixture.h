// Helpers for the bank's tests: file bytes written and compared as hex text, so that every
// expected layout in a test is spelled out byte by byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "context/context.h"
#include "context/start_up.h"
#include "tests/support/faulty_file.h"
#include "tests/support/snapshot.h"
#include "tests/support/test_game.h"

namespace bank::testing {

// The bytes spelled by hex, pairs of digits separated by blanks ("8a 00 c0").
inline std::string unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

// bytes as hex pairs separated by blanks, the form unhex reads.
inline std::string hex(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
    if (!out.empty()) out += ' ';
    out += pair;
  }
  return out;
}

// The whole of a file of the game as hex; "" when it is empty or missing.
inline std::string file_hex(const gxhost::TestGame& game, const std::string& name) {
  return hex(gxhost::read_file(game.path(name)));
}

// Replaces a file of the game with the bytes spelled by hex.
inline void put_hex(const gxhost::TestGame& game, const std::string& name, std::string_view h) {
  gxhost::write_file(game.path(name), unhex(h));
}

// n bytes of a file at offset, as hex.
inline std::string hex_at(const gxhost::TestGame& game, const std::string& name,
                          std::uint64_t offset, std::size_t n) {
  std::string all = gxhost::read_file(game.path(name));
  return offset >= all.size() ? std::string() : hex(std::string_view(all).substr(offset, n));
}

// Every file of the game's directory by name, and putting them all back.
inline std::map<std::string, std::string> snapshot(const gxhost::TestGame& game) {
  return test_support::snapshot(game.dir());
}
inline void restore(const gxhost::TestGame& game, const std::map<std::string, std::string>& files) {
  for (const auto& entry : std::filesystem::directory_iterator(game.dir())) {
    if (!files.count(entry.path().filename().string())) std::filesystem::remove(entry.path());
  }
  for (const auto& [name, bytes] : files) gxhost::write_file(game.path(name), bytes);
}

// A run context over the game's directory through a file system that fails its call number
// fail_at (counted from the start of the run, whose first calls open the five game files) as
// mode says, started as the driver starts a run; seed 1.
struct FaultyGame {
  FaultyGame(const gxhost::TestGame& game, std::uint64_t fail_at,
             storage::FaultyFileSystem::Mode mode = storage::FaultyFileSystem::Mode::kFailOne)
      : real(storage::make_real_file_system(game.dir())),
        faulty(*real, fail_at, mode),
        ctx(faulty, out, err) {
    faulty.keep_log(true);
    context::start_run(ctx, {});
    ctx.random.seed(1);
  }
  std::unique_ptr<storage::FileSystem> real;
  storage::FaultyFileSystem faulty;
  std::ostringstream out, err;
  context::RunContext ctx;
};

// Runs scenario on a FaultyGame over game twice: once cleanly, to find the first call whose
// log line begins with prefix, and, with the game's files put back, once more with that call
// failing as mode says. Returns the second run, or nothing when no call matched.
inline std::unique_ptr<FaultyGame> run_failing(
    const gxhost::TestGame& game, std::string_view prefix,
    const std::function<void(FaultyGame&)>& scenario,
    storage::FaultyFileSystem::Mode mode = storage::FaultyFileSystem::Mode::kFailOne) {
  const auto files = snapshot(game);
  std::uint64_t target = 0;
  {
    FaultyGame clean(game, 0);
    scenario(clean);
    const auto& log = clean.faulty.log();
    for (std::size_t i = 0; i < log.size() && target == 0; ++i) {
      if (log[i].rfind(prefix, 0) == 0) target = i + 1;
    }
  }
  restore(game, files);
  if (target == 0) return nullptr;
  auto failing = std::make_unique<FaultyGame>(game, target, mode);
  scenario(*failing);
  return failing;
}

}  // namespace bank::testing
