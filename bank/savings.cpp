// The savings interest pass: every positive balance grows by the rate savings_interest, and the
// new balances are written over the old ones in galabank.dat, in one write. The run holds the
// maintenance in one transaction, so that galabank.dat holds either every old balance or every
// new one, and the new ones only with the rest of the maintenance.
#include "bank/savings.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bank/accounts.h"
#include "bank/credits.h"

namespace bank {

using storage::because;
using storage::Status;

namespace {

// What the pass paid: the savers and their interest in whole credits.
struct Paid {
  int savers = 0;
  std::int64_t interest = 0;
};

// The new entry for one old entry: a balance of at least one credit loses its fraction and
// then gains the interest, cut to whole credits (added to paid); anything less is carried
// over byte for byte.
AccountEntry with_interest(const AccountEntry& old, double factor, Paid& paid) {
  std::int64_t whole = whole_credits(old.balance());
  if (whole <= 0) return old;
  const std::int64_t grown = whole_credits(static_cast<double>(whole) * factor);
  AccountEntry fresh;
  fresh.set_balance(static_cast<double>(grown));
  if (grown > whole) {
    ++paid.savers;
    paid.interest += grown - whole;
  }
  return fresh;
}

}  // namespace

bool pay_savings_interest(context::RunContext& ctx) {
  Status opened;
  storage::File* bank = ctx.game_files.hold(kBankFile, &opened);
  if (!bank) {
    // A galabank.daf found now may be all that is left of the balances after a crash of an
    // earlier version, which replaced galabank.dat by way of it: it is left alone.
    std::string line =
        "cannot open galabank.dat for update" + because(opened) + "; no savings interest was paid.";
    if (ctx.fs.exists(kBankScratchFile)) {
      line += " galabank.daf was left as it is: it may hold the only copy of the balances.";
    }
    ctx.trouble.report(line);
    return false;
  }
  auto give_up = [&](const std::string& what, const Status& why = {}) {
    ctx.trouble.report(what + because(why) + "; no savings interest was paid.");
    return false;
  };

  std::optional<std::uint64_t> length = bank->size();
  if (!length) return give_up("cannot find the length of galabank.dat");
  // The whole file is carried over: its entries with their interest and, after them, a
  // partial entry at the end (damage, which is reported) byte for byte.
  const std::uint64_t count = *length / kAccountSize;
  const std::size_t whole = static_cast<std::size_t>(count * kAccountSize);
  const auto bytes = static_cast<std::size_t>(*length);

  std::vector<std::uint8_t> balances(bytes);
  if (bytes != 0 && bank->read_at(0, balances.data(), bytes) != static_cast<long>(bytes)) {
    return give_up("cannot read galabank.dat");
  }
  if (bytes != whole) {
    ctx.trouble.report("galabank.dat ends in a partial entry: " + std::to_string(bytes - whole) +
                       " bytes after its " + std::to_string(count) +
                       " entries, which were kept as they are and earned no interest.");
  }
  const double factor = static_cast<std::uint16_t>(ctx.config.savings_interest) / 10000.0 + 1.0;
  Paid paid;
  for (std::size_t at = 0; at < whole; at += kAccountSize) {
    AccountEntry entry;
    std::copy_n(balances.begin() + static_cast<std::ptrdiff_t>(at), kAccountSize,
                entry.bytes.begin());
    entry = with_interest(entry, factor, paid);
    std::copy(entry.bytes.begin(), entry.bytes.end(),
              balances.begin() + static_cast<std::ptrdiff_t>(at));
  }
  if (bytes != 0) {
    if (Status written = bank->write_at(0, balances.data(), bytes); !written.ok()) {
      return give_up("cannot write galabank.dat", written);
    }
  }
  ++ctx.account.interest_passes;
  ctx.account.savers_paid += paid.savers;
  ctx.account.savings_interest += paid.interest;
  return true;
}

}  // namespace bank
