// The bank's files tried before a maintenance begins.
#include "bank/readiness.h"

#include <memory>
#include <string>

#include "bank/accounts.h"
#include "bank/collection.h"
#include "bank/ledger.h"

namespace bank {

using storage::OpenMode;

namespace {

// The reason the last open failed, for the end of a line: ": Permission denied" or nothing.
std::string because(const storage::FileSystem& fs) {
  const std::string why = fs.open_failure();
  return why.empty() ? std::string() : ": " + why;
}

// Opens name for update, as the run holds it for the pass that needs it (so the pass does not
// open it again); false after its line when it cannot be opened, or is no regular file.
bool opens_for_update(context::RunContext& ctx, const char* name, const char* needed_by) {
  storage::File* file = ctx.game_files.hold(name);
  if (!file) {
    ctx.err << "cannot open " << name << " for update" << because(ctx.fs) << "; " << needed_by
            << " needs it. Maintenance was refused; nothing was changed.\n";
    return false;
  }
  if (!file->regular()) {
    ctx.err << name << " is not a regular file; " << needed_by
            << " needs it. Maintenance was refused; nothing was changed.\n";
    return false;
  }
  return true;
}

bool savings_ready(context::RunContext& ctx) {
  if (!opens_for_update(ctx, kBankFile, "the savings interest (intr)")) {
    // After a crash of an earlier pass galabank.daf may be all that is left of the balances.
    if (ctx.fs.exists(kBankScratchFile)) {
      ctx.err << "galabank.daf was left as it is: it may hold the only copy of the balances.\n";
    }
    return false;
  }
  // The new balances are written to galabank.daf first: it must be possible to make it. One
  // that is there already (left by an earlier pass) is only opened, not emptied; one that is
  // not is made and removed again.
  std::unique_ptr<storage::File> scratch = ctx.fs.open(kBankScratchFile, storage::OpenMode::kUpdate);
  const bool made = !scratch && ctx.fs.open_failure().empty();
  if (made) scratch = ctx.fs.open(kBankScratchFile, storage::OpenMode::kCreate);
  if (!scratch) {
    ctx.err << "cannot create galabank.daf beside galabank.dat" << because(ctx.fs)
            << "; the savings interest (intr) needs it. Maintenance was refused; nothing was "
               "changed.\n";
    return false;
  }
  if (!scratch->regular()) {
    // Renamed over galabank.dat, a FIFO or a device would take the place of the balances.
    ctx.err << "galabank.daf is not a regular file; the savings interest (intr) needs to write "
               "the new balances there. Maintenance was refused; nothing was changed.\n";
    return false;
  }
  scratch.reset();
  if (made && !ctx.fs.remove(kBankScratchFile)) {
    ctx.trouble.report("cannot remove galabank.daf after trying to make it.");
  }
  return true;
}

bool collection_ready(context::RunContext& ctx) {
  if (!opens_for_update(ctx, kLedgerFile, "debt collection (loan)")) return false;
  // A missing fedbount.dat is made when the first bounty is posted; one that is there must
  // take the bounties.
  std::unique_ptr<storage::File> bounties = ctx.fs.open(kBountyFile, storage::OpenMode::kUpdate);
  if (bounties && !bounties->regular()) {
    ctx.err << kBountyFile << " is not a regular file; debt collection (loan) needs it. "
            << "Maintenance was refused; nothing was changed.\n";
    return false;
  }
  if (!bounties && (!ctx.fs.open_failure().empty() || ctx.fs.exists(kBountyFile))) {
    ctx.err << "cannot open " << kBountyFile << " for update" << because(ctx.fs)
            << "; debt collection (loan) needs it. Maintenance was refused; nothing was "
               "changed.\n";
    return false;
  }
  return true;
}

}  // namespace

bool bank_files_ready(context::RunContext& ctx) {
  bool ready = true;
  if (ctx.config.savings_interest != 0 && !savings_ready(ctx)) ready = false;
  if (ctx.config.loan_interest != 0 && !collection_ready(ctx)) ready = false;
  return ready;
}

}  // namespace bank
