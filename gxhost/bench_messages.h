// A busy night for the benchmark: a game made by `gxhost new` gets N commands to the persona
// (all nine codes, mostly ones that succeed, some that are refused), more hands out on rent
// and hire, a ledger with debtors at every stage of collection and planet stocks deep enough
// that the payments do not run dry.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "storage/file.h"

namespace gxhost {

// The command codes in the order of the persona's command table.
constexpr std::array<const char*, 9> kBenchCodes = {"PO", "NE", "PL", "AL", "FE",
                                                    "IT", "IN", "LO", "PB"};

// The stages of debt collection by days since the last loan, one group of debtors each.
constexpr std::array<int, 7> kBenchDebtDays = {0, 9, 10, 15, 20, 25, 31};
constexpr int kBenchDebtorsPerStage = 3;

// The stocks every planet of a player is raised to: goods, fighters and shields, each group
// of colonists, and credits (below 2^32, so that a PB leaves them whole).
constexpr std::int16_t kBenchGoods = 30000;
constexpr std::int16_t kBenchColonists = 9000;
constexpr double kBenchCredits = 1.0e9;

// How many aliens and ferrengi are put to work for players, at most (the roster may have
// fewer free records in play).
constexpr int kBenchHands = 8;

// What bench_messages did.
struct BenchPlan {
  std::uint64_t first = 0;                 // index of the first message posted
  std::array<std::uint64_t, 9> by_code{};  // messages posted, by code as kBenchCodes
  std::uint64_t meant_refused = 0;         // posted with an argument the persona refuses
  int rented = 0, hired = 0;               // aliens and ferrengi marked by the benchmark
  int debtors = 0;                         // ledger records written
};

// Fills the game in fs for a benchmark of n messages, every message stamped with local, the
// same n always giving the same bytes. Each command comes from a trader who owns the planet it
// pays from (or ships from). Returns what was written, or nothing (with a message on err) when
// the directory does not hold a game with players who own planets, or a file cannot be
// read or written.
std::optional<BenchPlan> bench_messages(storage::FileSystem& fs, std::uint64_t n,
                                        const std::tm& local, std::ostream& err);

// The command `gxhost bench DIR N` (words as gxhost_main takes them, "bench" first): fills
// the game in DIR for n messages stamped with local_now() and says on out what it wrote.
// Returns the exit status: 0 done, 1 failed (message on err), 2 for words it does not take.
int bench_command(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                  const std::function<std::tm()>& local_now);

}  // namespace gxhost
