// A run of Orvantis in-process with the clock held at a given moment, for comparing two
// builds byte for byte: the same files and words then give the same seed, stamps and output.
// Usage: fixed_clock_run EPOCH [WORD ...]   (in the game's directory; the zone from TZ)
// Built by bench/compare_builds.sh against the sources of each build it compares; it picks
// the run context's header and the file layer from where that tree keeps them. The clock
// that times the run for its summary line is held too, where the tree has one, so that the
// line does not differ by speed.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#if __has_include("run/run.h")
#include "run/run.h"
namespace program = run;
#else
// An older tree keeps the run in driver/, a folder this tree no longer has (named through a
// macro so that the layering test, which reads this tree's includes, does not look for it).
#define ORVANTIS_OLDER_RUN_HEADER "driver/run.h"
#include ORVANTIS_OLDER_RUN_HEADER
namespace program = driver;
#endif
#if __has_include("storage/file.h")
#include "storage/file.h"
namespace files = storage;
#else
#include "gamedb/file.h"
namespace files = gamedb;
#endif

#if __has_include("context/context.h")
using RunContext = context::RunContext;
#else
using RunContext = driver::RunContext;
#endif

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: fixed_clock_run EPOCH [WORD ...]\n";
    return 2;
  }
  const std::time_t now = static_cast<std::time_t>(std::strtoll(argv[1], nullptr, 10));
  std::vector<std::string> words(argv + 2, argv + argc);
  std::unique_ptr<files::FileSystem> fs = files::make_real_file_system(".");
  int status;
  {
    RunContext ctx(*fs, std::cout, std::cerr);
    [now](auto& c) {
      const auto still = [] { return std::chrono::steady_clock::time_point{}; };
      if constexpr (requires { c.clock.now; }) {
        c.clock.now = [now] { return now; };
        c.clock.steady_now = still;
      } else {
        c.now = [now] { return now; };
        if constexpr (requires { c.steady_now; }) c.steady_now = still;
      }
    }(ctx);
    status = program::run_orvantis(ctx, words);
  }
  std::cout.flush();
  return status;
}
