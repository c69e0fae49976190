// The ledger walk: gxloans.dat read ahead in blocks of records.
#include "bank/ledger_walk.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedb/record_file.h"

namespace bank {
namespace {

// Trader numbers are 16-bit: ledger records past this one belong to nobody.
constexpr std::uint64_t kLedgerRecordsMax = 32768;
// The ledger is read in blocks of this many records. A visit writes only the record it is
// at, so the records after it in a block are still those of the file.
constexpr std::uint64_t kLedgerBlock = 512;

}  // namespace

void walk_ledger(gamedb::File& ledger, gamedb::Trouble& trouble,
                 const std::function<void(int number, const LoanRecord& loan)>& visit) {
  std::optional<std::uint64_t> length = ledger.size();
  if (!length) {
    trouble.report("cannot find the length of gxloans.dat.");
    return;
  }
  const std::uint64_t count = std::min(*length / kLoanSize, kLedgerRecordsMax);
  gamedb::RecordFile<LoanRecord> records(&ledger, trouble, kLedgerFile);
  std::vector<LoanRecord> block;
  for (std::uint64_t first = 0; first < count;) {
    block.resize(std::min(kLedgerBlock, count - first));
    const std::size_t held = records.read_quietly(static_cast<std::int64_t>(first), block);
    for (std::size_t i = 0; i < held; ++i) visit(static_cast<int>(first + i), block[i]);
    first += held;
    if (held < block.size()) {
      // The first record missing from a short block is one that cannot be read, as a read of
      // that record alone would have found; it is reported once the walk has come to it.
      trouble.report("cannot read record " + std::to_string(first) + " of gxloans.dat.");
      return;
    }
  }
}

}  // namespace bank
