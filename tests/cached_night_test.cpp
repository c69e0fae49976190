// One busy night served twice in-process, once reading the files plainly and once through the
// run's cache: every file, every reply and every console line the same, in far fewer calls.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>

#include "gxhost/bench_messages.h"
#include "gxhost/universe.h"
#include "run/run.h"
#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"
#include "tests/support/test_game.h"

namespace {

struct Night {
  std::map<std::string, std::string> files;
  std::string out, err;
  int status = -1;
  std::uint64_t calls = 0;
};

// orvantis maint over a copy of files, with the clock (and so the seed) fixed.
Night serve(const std::map<std::string, std::string>& files, context::Caching caching) {
  test_support::MemoryFileSystem mem;
  mem.restore(files);
  // Files held in memory have no folders, so no backup (tests/backups_test.cpp has them).
  mem.put("orvantis.cfg", files.at("orvantis.cfg") + "backups 0\n");
  test_support::FaultyFileSystem counting(mem);
  std::ostringstream out, err;
  Night night;
  {
    context::RunContext ctx(counting, out, err);
    ctx.game_files.set_caching(caching);
    ctx.clock.now = [] { return test_support::TestGame::kNow; };
    ctx.clock.local_time = [](std::time_t) { return test_support::TestGame::fixed_local_time(); };
    // The run's own duration too: the summary lines of the two runs must not differ by speed.
    ctx.clock.steady_now = [] { return std::chrono::steady_clock::time_point{}; };
    night.status = run::run_orvantis(ctx, {"maint"});
  }
  night.files = mem.snapshot();
  night.out = out.str();
  night.err = err.str();
  night.calls = counting.count();
  return night;
}

TEST(CachedNight, ServesTheBusyNightByteForByteAsThePlainFilesDo) {
  constexpr std::uint64_t kMessages = 3000;
  test_support::MemoryFileSystem game;
  std::ostringstream err;
  ASSERT_TRUE(gxhost::write_universe(game, gxhost::make_universe({7, 2}), err)) << err.str();
  ASSERT_TRUE(
      gxhost::bench_messages(game, kMessages, test_support::TestGame::fixed_local_time(), err))
      << err.str();
  const std::map<std::string, std::string> before = game.snapshot();

  const Night plain = serve(before, context::Caching::kOff);
  const Night cached = serve(before, context::Caching::kOn);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(cached.status, 0);
  ASSERT_NE(plain.files, before);
  std::size_t served = 0;
  for (std::size_t at = 0; (at = plain.out.find("\nMessage to ", at)) != std::string::npos; ++at) {
    ++served;
  }
  ASSERT_EQ(served, kMessages);
  for (const auto& [name, bytes] : plain.files) {
    auto at = cached.files.find(name);
    ASSERT_NE(at, cached.files.end()) << name;
    EXPECT_TRUE(at->second == bytes) << name << " differs";
  }
  EXPECT_EQ(cached.files.size(), plain.files.size());
  EXPECT_EQ(cached.out, plain.out);
  EXPECT_EQ(cached.err, plain.err);
  // The night is the benchmark's: at most 2.5 calls of the file layer a message (the plain
  // files take more than twice that).
  EXPECT_LE(cached.calls, kMessages * 5 / 2) << cached.calls;
  EXPECT_GT(plain.calls, cached.calls * 2) << plain.calls;
}

}  // namespace
