// Debt collection in maintenance: loan interest, reminders, warnings, bounties, fighters
// and repossession.
#pragma once

#include <cstddef>

#include "context/context.h"
#include "gamedb/bytes.h"
#include "gamedb/real6.h"

namespace bank {

inline constexpr const char* kBountyFile = "fedbount.dat";
inline constexpr std::size_t kBountySize = 14;

// One federal bounty of fedbount.dat, a file of these records whose first one is all zeros.
struct BountyRecord : gamedb::ByteRecord<kBountySize> {
  GAMEDB_I16(first_flag, 0)
  GAMEDB_I16(second_flag, 2)
  GAMEDB_I16(debtor, 4)
  GAMEDB_I16(zero_word, 6)
  double reward() const { return gamedb::real6_to_double(&bytes[8]); }
  void set_reward(double credits) {
    gamedb::Real6 r = gamedb::double_to_real6(credits);
    std::copy(r.begin(), r.end(), bytes.begin() + 8);
  }
};

// Walks gxloans.dat once: every record with a loan_day gets the interest loan_interest and, by the
// days overdue, a warning, a bounty, fighters, and at last the taking of credits, goods and a
// planet. Does nothing but report it when gxloans.dat cannot be opened.
void collect_debts(context::RunContext& ctx);

}  // namespace bank
