// The bank's standing, read from galabank.dat and gxloans.dat.
#include "bank/standing.h"

#include <memory>
#include <numeric>
#include <sstream>
#include <string>

#include "bank/accounts.h"
#include "bank/credits.h"
#include "bank/entries.h"
#include "bank/ledger.h"
#include "bank/ledger_walk.h"
#include "context/reach.h"

namespace bank {

namespace {

constexpr int kWarningDays = kDebtStageFirstDays[1], kBountyDays = kDebtStageFirstDays[2],
              kMilitaryDays = kDebtStageFirstDays[3], kRepossessionDays = kDebtStageFirstDays[4];

// The words of figures left unknown for a file that could not be reached.
std::string unreached(context::Unreached why, const char* name, const storage::Status& status) {
  if (why == context::Unreached::kNotRegular) {
    return std::string(name) + " is not a regular file; its figures are unknown.";
  }
  const std::string reason = status.reason().empty() ? std::string() : " (" + status.reason() + ")";
  return std::string("cannot open ") + name + " for reading" + reason +
         "; its figures are unknown.";
}

// The file name as the run holds it, or opened for reading (kept in opened) when it is not
// held; nullptr when it is not there, or cannot be opened or is no regular file (reported).
storage::File* reach(context::RunContext& ctx, const char* name,
                     std::unique_ptr<storage::File>& opened) {
  return context::reach_file(ctx, name, opened, unreached);
}

// The balances of galabank.dat added up; nothing when a part of it cannot be read.
void read_savings(context::RunContext& ctx, BankStanding& standing) {
  std::unique_ptr<storage::File> opened;
  storage::File* bank = reach(ctx, kBankFile, opened);
  if (!bank) return;
  std::optional<std::uint64_t> length = bank->size();
  if (!length) {
    ctx.trouble.report("cannot find the length of galabank.dat; the savings are unknown.");
    return;
  }
  double sum = 0;
  int savers = 0;
  for (std::uint64_t k = 1; k * kAccountSize <= *length; ++k) {
    AccountEntry entry;
    if (!read_entry(*bank, account_offset(static_cast<int>(k)), entry.bytes.data(), kAccountSize)) {
      ctx.trouble.report("cannot read galabank.dat; the savings are unknown.");
      return;
    }
    const double balance = entry.balance();
    sum += balance;
    if (balance >= 1.0) ++savers;
  }
  standing.savings = whole_credits(sum);
  standing.savers = savers;
  if (opened) (void)opened->close();  // only read: its close has nothing to report
}

void read_loans(context::RunContext& ctx, BankStanding& standing) {
  std::unique_ptr<storage::File> opened;
  storage::File* ledger = reach(ctx, kLedgerFile, opened);
  if (!ledger) return;
  // The walk reports its failures, and a ledger it could not walk to its end leaves the
  // figures unknown.
  std::ostringstream walk_lines;
  storage::Trouble walk(walk_lines);
  double owed = 0;
  const std::int16_t today = ctx.state.current_day();
  walk_ledger(*ledger, walk, [&](int number, const LoanRecord& loan) {
    if (loan_damage(number, loan) != LoanDamage::kNone) {
      ++standing.damaged_loans;
      return;
    }
    if (loan.loan_day() == 0) return;
    owed += loan.owed();
    ++standing.debtors[static_cast<std::size_t>(debt_stage(today, loan.loan_day()))];
  });
  if (opened) (void)opened->close();  // only read: its close has nothing to report
  // A walk cut short by a read that failed leaves the figures unknown.
  if (walk.damaged()) {
    std::string line = walk_lines.str();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    ctx.trouble.report(line + " The loans are unknown.");
    standing.debtors = {};
    standing.damaged_loans = 0;
    return;
  }
  standing.loans = whole_credits(owed);
}

}  // namespace

DebtStage debt_stage(std::int16_t today, std::int16_t loan_day) {
  const auto d = static_cast<std::int16_t>(today - loan_day);
  if (d < kWarningDays) return DebtStage::kOwing;
  if (d < kBountyDays) return DebtStage::kWarned;
  if (d < kMilitaryDays) return DebtStage::kBounty;
  if (d < kRepossessionDays) return DebtStage::kFighters;
  return DebtStage::kRepossession;
}

int BankStanding::debtors_in_all() const {
  return std::accumulate(debtors.begin(), debtors.end(), 0);
}

BankStanding read_bank_standing(context::RunContext& ctx) {
  BankStanding standing;
  read_savings(ctx, standing);
  read_loans(ctx, standing);
  return standing;
}

}  // namespace bank
