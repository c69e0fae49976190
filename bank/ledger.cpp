// The loan ledger: records, loans granted and loans repaid.
#include "bank/ledger.h"

#include <cmath>
#include <memory>
#include <string>

#include "bank/accounts.h"
#include "bank/entries.h"
#include "gamedb/format.h"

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
  if (!ledger.write_at(loan_offset(k), rec.bytes.data(), kLoanSize)) {
    trouble.report("cannot write record " + std::to_string(k) + " of gxloans.dat.");
    return false;
  }
  return true;
}

bool finite_amount(storage::Trouble& trouble, int k, const LoanRecord& rec) {
  if (std::isfinite(rec.owed())) return true;
  trouble.report("record " + std::to_string(k) + " of gxloans.dat holds no finite amount owed (" +
                 std::to_string(rec.owed()) + "); it was left alone.");
  return false;
}

LoanResult grant_loan(context::RunContext& ctx, std::int16_t k, double request) {
  if (k < 1) return LoanResult::BankClosed;  // no account: no trader has this number
  storage::File* ledger = ctx.game_files.hold(kLedgerFile);
  storage::File* bank = ctx.game_files.hold(kBankFile);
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
      !finite_amount(ctx.trouble, k, loan)) {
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
    if (!bank->write_at(account_offset(k), account.bytes.data(), kAccountSize)) {
      ctx.trouble.report("cannot put back account " + std::to_string(k) + " of galabank.dat.");
    }
    return LoanResult::BankClosed;
  }
  return LoanResult::Granted;
}

std::optional<Repayment> repay_loan(context::RunContext& ctx, std::int16_t k, double payment) {
  if (k < 0) return std::nullopt;
  storage::File* ledger = ctx.game_files.hold(kLedgerFile);
  if (!ledger) {
    ctx.trouble.report(gamedb::format(
        "cannot open gxloans.dat for update; the repayment of trader %d was refused.", k));
    return std::nullopt;
  }
  Repayment paid;
  if (!read_loan(*ledger, ctx.trouble, k, paid.before)) return std::nullopt;
  if (!finite_amount(ctx.trouble, k, paid.before)) return std::nullopt;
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
  storage::File* ledger = ctx.game_files.hold(kLedgerFile);
  if (!ledger) {
    ctx.trouble.report("cannot open gxloans.dat to put back record " + std::to_string(k) + ".");
    return false;
  }
  return write_loan(*ledger, ctx.trouble, k, rec);
}

}  // namespace bank
