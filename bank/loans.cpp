// The LO and PB commands: borrowing from the galactic bank into the savings account, and
// paying the debt back with the credits of one of the sender's planets.
#include "bank/loans.h"

#include <cinttypes>

#include "bank/credits.h"
#include "bank/ledger.h"
#include "gamedb/control_characters.h"
#include "gamedb/format.h"

namespace bank {

using gamedb::format;

namespace {
constexpr const char* kClosed = "The galactic bank is closed, inform your sysop!";
}  // namespace

void handle_lo(service::Command& cmd) {
  context::RunContext& ctx = cmd.ctx;
  const std::int32_t amount = cmd.args.number();
  const auto shown = static_cast<std::uint32_t>(amount);
  // Formatted only when it is shown: most nights are not debugged.
  if (ctx.debug) {
    ctx.debug_line(format("DEBUG : Request for a loan of %" PRIu32 " credits by %s.\n", shown,
                          gamedb::caret_notation(cmd.sender_copy.name()).c_str()));
  }
  // A negative loan would lower the debt and the balance: it is refused as a loan of nothing,
  // whatever the debt, and nothing is opened or written.
  const LoanResult result = amount < 0 ? LoanResult::NothingRequested
                                       : grant_loan(ctx, cmd.sender, static_cast<double>(amount));
  switch (result) {
    case LoanResult::BankClosed:
      cmd.reply_text = kClosed;
      break;
    case LoanResult::TooMuchDebt:
      cmd.reply_text =
          "Your request could not be granted due to an excess of debt; you can lend no    more "
          "than 1 million credits.";
      break;
    case LoanResult::NothingRequested:
      cmd.reply_text = "The galactic bank is not interested in lending nothing.";
      break;
    case LoanResult::Granted:
      // Built of its pieces, as format would write it: the reply of every loan.
      cmd.reply_text = "The galactic bank has lent you ";
      cmd.reply_text.append_decimal(shown).append(" credits.");
      cmd.done();
      ++ctx.account.loans_granted;
      ctx.account.credits_lent += amount;
      break;
  }
}

void handle_pb(service::Command& cmd) {
  context::RunContext& ctx = cmd.ctx;
  const std::int16_t p = cmd.args.number16();
  std::optional<gamedb::PlanetRecord> planet = ctx.load_planet(p);
  if (!planet || planet->sector() == 0) {
    cmd.reply_text = format("~5Planet %d does not exist, %s!", p, cmd.insult());
    return;
  }
  if (planet->owner() != cmd.sender) {
    cmd.reply_text = format("~5You do NOT own %s, %s!", planet->name().c_str(), cmd.insult());
    return;
  }
  std::optional<Repayment> paid = repay_loan(ctx, cmd.sender, planet->credits());
  if (!paid) {
    cmd.reply_text = kClosed;
    return;
  }
  planet->set_credits(paid->left_over);
  if (!ctx.store_planet(p, *planet)) {
    // The planet kept its credits, so the debt stands as it was.
    put_loan(ctx, cmd.sender, paid->before);
    cmd.reply_text = kClosed;
    return;
  }
  cmd.done();
  ++ctx.account.repayments;
  ctx.account.credits_repaid += whole_credits(paid->before.owed() - paid->after.owed());
  if (paid->after.owed() == 0) ++ctx.account.debts_cleared;
  if (paid->after.owed() != 0) {
    cmd.reply_text = format("Debt still pending: %" PRIu32 ".", shown_credits(paid->after.owed()));
  } else {
    // Built of its pieces, as format would write it (the name up to its first zero byte).
    cmd.reply_text = "Debt fulfilled, ";
    cmd.reply_text.append(planet->name().c_str())
        .append("'s reserves: ")
        .append_decimal(shown_credits(paid->left_over))
        .append(".");
  }
}

}  // namespace bank
