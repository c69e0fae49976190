// The bank's standing as its files hold it now: the savings in all, the loans outstanding and
// the debtors by the stage that debt collection would give each of them on the game's current
// day. Read for the run's history line, orvantis --status and the report page; it changes
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "context/context.h"

namespace bank {

// The stages of a debtor by the days since his last loan, as debt collection counts them: the
// days owed d are the game's current day less his loan_day, a 16-bit difference.
enum class DebtStage {
  kOwing,         // d below 10: charged interest only
  kWarned,        // 10 to 14
  kBounty,        // 15 to 19
  kFighters,      // 20 to 24
  kRepossession,  // 25 or more: fighters, and his credits, goods and a planet taken
};
inline constexpr std::size_t kDebtStages = 5;
// The stages' names, in their order, for the tables and the history's columns.
inline constexpr std::array<std::string_view, kDebtStages> kDebtStageNames = {
    "owing", "warned", "bounty", "fighters", "repossession"};

// The days owed at which each stage begins, in the stages' order.
inline constexpr std::array<int, kDebtStages> kDebtStageFirstDays = {0, 10, 15, 20, 25};

// The stage of a debt whose last loan was on loan_day, on the game's day today.
DebtStage debt_stage(std::int16_t today, std::int16_t loan_day);

struct BankStanding {
  // galabank.dat: the balances added up (fractions kept, the sum cut to whole credits) and
  // the accounts that hold at least one credit. Nothing when it cannot be read.
  std::optional<std::int64_t> savings;
  int savers = 0;
  // gxloans.dat: the debts of the records with a loan_day, added up and cut to whole credits;
  // the debtors by stage; and the records no loan can have made (left out of the rest).
  // Nothing when it cannot be read.
  std::optional<std::int64_t> loans;
  std::array<int, kDebtStages> debtors{};
  int damaged_loans = 0;

  int debtors_in_all() const;
};

// Reads galabank.dat and gxloans.dat as the run sees them: through the file the run holds, if
// it holds one, or else opened for reading through ctx.fs and closed again. A file that is
// missing leaves its figures empty; one that cannot be read too, with a report on ctx.trouble.
BankStanding read_bank_standing(context::RunContext& ctx);

}  // namespace bank
