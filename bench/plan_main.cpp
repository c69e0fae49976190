// bench_plan DIR: runs `orvantis maint` in-process on the game in DIR (a scratch copy, which
// it changes) and prints the plan of the run's floor for the floor program.
#include <iostream>

#include "bench/write_plan.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bench_plan DIR   (DIR a scratch copy of a game)\n";
    return 2;
  }
  int status = 0;
  std::vector<bench::PlanStep> plan = bench::plan_floor(argv[1], status);
  if (status != 0) {
    std::cerr << "bench_plan: orvantis maint ended with status " << status << " in " << argv[1]
              << ".\n";
    return 1;
  }
  for (const bench::PlanStep& s : plan) std::cout << s.line << '\n';
  return std::cout.flush() ? 0 : 1;
}
