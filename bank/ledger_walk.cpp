// The ledger walk: gxloans.dat record by record, from the run's cache.
#include "bank/ledger_walk.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "gamedb/record_file.h"

namespace bank {
namespace {

// Trader numbers are 16-bit: ledger records past this one belong to nobody.
constexpr std::uint64_t kLedgerRecordsMax = 32768;

}  // namespace

void walk_ledger(storage::File& ledger, storage::Trouble& trouble,
                 const std::function<void(int number, const LoanRecord& loan)>& visit) {
  std::optional<std::uint64_t> length = ledger.size();
  if (!length) {
    trouble.report("cannot find the length of gxloans.dat.");
    return;
  }
  const std::uint64_t count = std::min(*length / kLoanSize, kLedgerRecordsMax);
  gamedb::RecordFile<LoanRecord> records(&ledger, trouble, kLedgerFile);
  for (std::uint64_t n = 0; n < count; ++n) {
    LoanRecord loan;
    if (!records.read(static_cast<std::int64_t>(n), loan)) return;  // reported
    visit(static_cast<int>(n), loan);
  }
}

}  // namespace bank
