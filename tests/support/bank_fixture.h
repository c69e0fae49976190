// Helpers for the bank's tests: file bytes written and compared as hex text, so that every
// expected layout in a test is spelled out byte by byte, and runs with a call failing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
#include "tests/support/text.h"

namespace test_support {

// The whole of a file of the game as hex; "" when it is empty or missing.
inline std::string file_hex(const TestGame& game, const std::string& name) {
  return hex(read_file(game.path(name)));
}

// Replaces a file of the game with the bytes spelled by hex.
inline void put_hex(const TestGame& game, const std::string& name, std::string_view h) {
  write_file(game.path(name), unhex(h));
}

// n bytes of a file at offset (all from offset on when n is not given), as hex; "" when the
// file ends before offset.
inline std::string hex_at(const TestGame& game, const std::string& name, std::uint64_t offset,
                          std::size_t n = std::string::npos) {
  std::string all = read_file(game.path(name));
  return offset >= all.size() ? std::string() : hex(std::string_view(all).substr(offset, n));
}

// A run context over the game's directory through a faulty file system with no rule yet,
// started as the driver starts a run; seed 1.
struct FaultyGame {
  explicit FaultyGame(const TestGame& game)
      : real(storage::make_real_file_system(game.dir())), faulty(*real), ctx(faulty, out, err) {}
  // Starts the run: its first calls open the five game files.
  void start() {
    context::start_run(ctx, {});
    ctx.random.seed(1);
  }
  std::unique_ptr<storage::FileSystem> real;
  FaultyFileSystem faulty;
  std::ostringstream out, err;
  context::RunContext ctx;
};

// Runs scenario on a FaultyGame over game, started, with the first call of the run that is
// one of which failing as mode says. Returns the run, or nothing when no call was one of
// which (the scenario has run all the same).
inline std::unique_ptr<FaultyGame> run_failing(
    const TestGame& game, const Calls& which, const std::function<void(FaultyGame&)>& scenario,
    FaultyFileSystem::Mode mode = FaultyFileSystem::Mode::kFailOne) {
  auto failing = std::make_unique<FaultyGame>(game);
  failing->faulty.fail(mode, which);
  failing->start();
  scenario(*failing);
  const auto& calls = failing->faulty.calls();
  if (std::none_of(calls.begin(), calls.end(), [&](const Call& c) { return which.matches(c); })) {
    return nullptr;
  }
  return failing;
}

}  // namespace test_support
