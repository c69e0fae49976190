// Reading and crediting single accounts of galabank.dat.
#include "bank/accounts.h"

#include <cinttypes>
#include <string>

#include "bank/credits.h"
#include "bank/entries.h"
#include "gamedb/format.h"

namespace bank {

// Reading and crediting work as a pair. The entry read here is what a caller hands to
// credit_account as old, and both find it through account_offset, so trader 1 is at byte 0 and
// trader 3 at byte 12.
bool read_account(storage::File& bank, storage::Trouble& trouble, int k, AccountEntry& out) {
  if (!read_entry(bank, account_offset(k), out.bytes.data(), kAccountSize)) {
    trouble.report("cannot read account " + std::to_string(k) + " of galabank.dat.");
    return false;
  }
  return true;
}

bool credit_account(context::RunContext& ctx, storage::File& bank, int k, const AccountEntry& old,
                    double amount) {
  AccountEntry fresh;
  // The sum starts from the entry passed in, not from the file, so old must be the latest balance;
  // a stale one would undo a payment written since.
  fresh.set_balance(old.balance() + amount);
  // Formatted only when it is shown: most nights are not debugged.
  if (ctx.debug) {
    ctx.debug_line(gamedb::format("DEBUG : Account %d now contains %" PRIu32 " credits\n", k,
                                  shown_credits(old.balance() + amount)));
  }
  if (!bank.write_at(account_offset(k), fresh.bytes.data(), kAccountSize).ok()) {
    ctx.trouble.report("cannot write account " + std::to_string(k) + " of galabank.dat.");
    return false;
  }
  return true;
}

}  // namespace bank
