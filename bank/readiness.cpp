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

// The reason an open failed, for the end of a line: ": Permission denied", or nothing when
// the file is missing (the line says it cannot be opened).
std::string open_reason(const storage::Status& opened) {
  return opened.is_not_found() ? std::string() : storage::because(opened);
}

// Opens name for update, as the run holds it for the pass that needs it (so the pass does not
// open it again); false after its line when it cannot be opened, or is no regular file.
bool opens_for_update(context::RunContext& ctx, const char* name, const char* needed_by) {
  storage::Status opened;
  storage::File* file = ctx.game_files.hold(name, &opened);
  if (!file) {
    ctx.err << "cannot open " << name << " for update" << open_reason(opened) << "; " << needed_by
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
    // After a crash of an earlier version galabank.daf may be all that is left of the balances.
    if (ctx.fs.exists(kBankScratchFile)) {
      ctx.err << "galabank.daf was left as it is: it may hold the only copy of the balances.\n";
    }
    return false;
  }
  return true;
}

bool collection_ready(context::RunContext& ctx) {
  if (!opens_for_update(ctx, kLedgerFile, "debt collection (loan)")) return false;
  // A missing fedbount.dat is made when the first bounty is posted; one that is there must
  // take the bounties.
  std::unique_ptr<storage::File> bounties;
  const storage::Status opened = ctx.fs.open(kBountyFile, storage::OpenMode::kUpdate, bounties);
  if (bounties && !bounties->regular()) {
    ctx.err << kBountyFile << " is not a regular file; debt collection (loan) needs it. "
            << "Maintenance was refused; nothing was changed.\n";
    return false;
  }
  if (!bounties && (!opened.is_not_found() || ctx.fs.exists(kBountyFile))) {
    ctx.err << "cannot open " << kBountyFile << " for update" << open_reason(opened)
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
