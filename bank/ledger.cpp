// The loan ledger: records, loans granted and loans repaid.
#include "bank/ledger.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>

#include "bank/accounts.h"
#include "bank/entries.h"
#include "bank/ledger_walk.h"
#include "gamedb/format.h"
#include "gamedb/record.h"

namespace bank {

using storage::OpenMode;

bool read_loan(storage::File& ledger, storage::Trouble& trouble, int k, LoanRecord& out) {
  if (!read_entry(ledger, loan_offset(k), out.bytes.data(), kLoanSize)) {
    trouble.report("cannot read record " + std::to_string(k) + " of gxloans.dat.");
    return false;
  }
  return true;
}

bool write_loan(storage::File& ledger, storage::Trouble& trouble, int k, const LoanRecord& rec) {
  if (!ledger.write_at(loan_offset(k), rec.bytes.data(), kLoanSize).ok()) {
    trouble.report("cannot write record " + std::to_string(k) + " of gxloans.dat.");
    return false;
  }
  return true;
}

LoanDamage loan_damage(int k, const LoanRecord& rec) {
  const double owed = rec.owed();
  if (!gamedb::trader_record(k)) {
    // No trader has this number: no loan was ever granted here.
    return rec.loan_day() != 0 || owed != 0 || std::isnan(owed) ? LoanDamage::kNoTrader
                                                                : LoanDamage::kNone;
  }
  if (!std::isfinite(owed)) return LoanDamage::kNoNumber;
  // A loan adds a positive request, a repayment stops at zero, interest multiplies.
  if (owed < 0) return LoanDamage::kBelowZero;
  if (owed >= kDebtCeiling + 1.0) return LoanDamage::kPastCeiling;
  return LoanDamage::kNone;
}

namespace {

// How many damaged records the report names one by one.
constexpr std::size_t kDamageNamed = 5;

// An amount owed as the damage line shows it, the same on every platform: the shortest digits
// that give it back ("-500", "0.25", "5000000000000"), in the form "1e+300" from 10^15 on, and
// "nan" or "inf" for no number.
std::string shown_owed(double owed) {
  if (std::isnan(owed)) return "nan";
  char text[400];
  const auto form = std::fabs(owed) < 1e15 ? std::chars_format::fixed : std::chars_format::general;
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, owed, form);
  return r.ec == std::errc() ? std::string(text, r.ptr) : std::string("?");
}

std::string what_is_wrong(LoanDamage damage, const LoanRecord& rec) {
  const std::string owed = shown_owed(rec.owed());
  switch (damage) {
    case LoanDamage::kNone:
      break;
    case LoanDamage::kNoTrader:
      return owed + " owed since day " + std::to_string(rec.loan_day()) + " by no trader";
    case LoanDamage::kNoNumber:
      return owed + " owed, no amount";
    case LoanDamage::kBelowZero:
      return owed + " owed, below zero";
    case LoanDamage::kPastCeiling:
      return owed + " owed, past 4294967295 credits";
  }
  return {};
}

}  // namespace

const context::TraderSet& damaged_loans(context::RunContext& ctx, storage::File& ledger) {
  if (ctx.damaged_loans) return *ctx.damaged_loans;
  context::TraderSet& damaged = ctx.damaged_loans.emplace();
  std::string named;
  // The records that the walk of debt collection visits (a record that cannot be read is
  // reported, and ends the search).
  walk_ledger(ledger, ctx.trouble, [&](int k, const LoanRecord& loan) {
    const LoanDamage damage = loan_damage(k, loan);
    if (damage == LoanDamage::kNone) return;
    if (damaged.size() < kDamageNamed) {
      named += (named.empty() ? "record " : "; record ") + std::to_string(k) + ": " +
               what_is_wrong(damage, loan);
    }
    damaged.insert(k);
  });
  if (!damaged.empty()) {
    const std::size_t more = damaged.size() - std::min(damaged.size(), kDamageNamed);
    const bool one = damaged.size() == 1;
    ctx.trouble.report("gxloans.dat is damaged: " + std::to_string(damaged.size()) +
                           (one ? " record holds" : " records hold") +
                           " what no trader's loan can have made (" + named +
                           (more == 0 ? "" : "; and " + std::to_string(more) + " more") + "); " +
                           (one ? "it is" : "they are") + " left alone.",
                       "gxloans.dat is damaged (" + std::to_string(damaged.size()) +
                           (one ? " record)" : " records)"));
  }
  return damaged;
}

bool left_alone(context::RunContext& ctx, storage::File& ledger, int k, const LoanRecord& rec) {
  if (damaged_loans(ctx, ledger).contains(k)) return true;
  const LoanDamage damage = loan_damage(k, rec);
  if (damage == LoanDamage::kNone) return false;
  // The search of the file did not reach this record (a read failed, reported then).
  ctx.damaged_loans->insert(k);
  ctx.trouble.report("gxloans.dat is damaged: record " + std::to_string(k) + ": " +
                         what_is_wrong(damage, rec) + "; it is left alone.",
                     "gxloans.dat is damaged (record " + std::to_string(k) + ")");
  return true;
}

LoanResult grant_loan(context::RunContext& ctx, std::int16_t k, double request) {
  if (k < 1) return LoanResult::BankClosed;  // no account: no trader has this number
  storage::File* ledger = ctx.game_files.hold(context::GameFiles::kLedger);
  storage::File* bank = ctx.game_files.hold(context::GameFiles::kBank);
  if (!ledger || !bank) {
    // Both files must be there: the player is told to inform the sysop, who reads this.
    ctx.trouble.report(
        gamedb::format("cannot open %s for update; the loan asked for by trader %d "
                       "was refused.",
                       ledger ? kBankFile : kLedgerFile, k));
    return LoanResult::BankClosed;
  }

  LoanRecord loan;
  AccountEntry account;
  if (!read_loan(*ledger, ctx.trouble, k, loan) || !read_account(*bank, ctx.trouble, k, account) ||
      left_alone(ctx, *ledger, k, loan)) {
    return LoanResult::BankClosed;
  }
  if (loan.owed() + request > kDebtLimit) return LoanResult::TooMuchDebt;
  // A negative request would lower the debt and the balance: the bank lends nothing then.
  if (!(request > 0)) return LoanResult::NothingRequested;

  if (!credit_account(ctx, *bank, k, account, request)) return LoanResult::BankClosed;
  LoanRecord granted = loan;
  granted.set_loan_day(ctx.state.current_day());
  granted.set_owed(loan.owed() + request);
  if (!write_loan(*ledger, ctx.trouble, k, granted)) {
    // The credits must not stay in the account without the debt on record.
    if (!bank->write_at(account_offset(k), account.bytes.data(), kAccountSize).ok()) {
      ctx.trouble.report("cannot put back account " + std::to_string(k) + " of galabank.dat.");
    }
    return LoanResult::BankClosed;
  }
  return LoanResult::Granted;
}

std::optional<Repayment> repay_loan(context::RunContext& ctx, std::int16_t k, double payment) {
  if (k < 0) return std::nullopt;
  storage::File* ledger = ctx.game_files.hold(context::GameFiles::kLedger);
  if (!ledger) {
    ctx.trouble.report(gamedb::format(
        "cannot open gxloans.dat for update; the repayment of trader %d was refused.", k));
    return std::nullopt;
  }
  Repayment paid;
  if (!read_loan(*ledger, ctx.trouble, k, paid.before)) return std::nullopt;
  // A debt below zero would pay the planet more than it offered: a damaged record is left alone.
  if (left_alone(ctx, *ledger, k, paid.before)) return std::nullopt;
  paid.after = paid.before;
  double owed = paid.before.owed();
  if (payment >= owed) {
    payment -= owed;
    paid.after.set_owed(0.0);
    paid.after.set_loan_day(0);
  } else if (payment < owed) {
    paid.after.set_owed(owed - payment);
    payment = 0;
  }
  if (!write_loan(*ledger, ctx.trouble, k, paid.after)) return std::nullopt;
  paid.left_over = std::trunc(payment);
  return paid;
}

bool put_loan(context::RunContext& ctx, std::int16_t k, const LoanRecord& rec) {
  storage::File* ledger = ctx.game_files.hold(context::GameFiles::kLedger);
  if (!ledger) {
    ctx.trouble.report("cannot open gxloans.dat to put back record " + std::to_string(k) + ".");
    return false;
  }
  return write_loan(*ledger, ctx.trouble, k, rec);
}

}  // namespace bank
