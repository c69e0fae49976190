// The loan ledger gxloans.dat: one 10-byte LoanRecord per trader, trader k's at byte k * 10,
// with no header, and the two operations on it behind the LO and PB commands.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "context/context.h"
#include "context/trader_set.h"
#include "gamedb/bytes.h"
#include "storage/file.h"
#include "storage/trouble.h"

namespace bank {

inline constexpr const char* kLedgerFile = "gxloans.dat";
inline constexpr std::size_t kLoanSize = 10;
// No loan is granted that would take the debt above this many credits.
inline constexpr double kDebtLimit = 1000000.0;
// The largest debt whose whole credits the texts show in 32 bits. Interest never takes a debt
// past it; a record whose debt is past it was made by no loan.
inline constexpr double kDebtCeiling = 4294967295.0;

struct LoanRecord : gamedb::ByteRecord<kLoanSize> {
  // The current_day of the last granted loan; 0 when the trader owes nothing.
  GAMEDB_I16(loan_day, 0)
  // Credits owed, fractions kept: an IEEE double, little-endian, at byte 2.
  // On a little-endian host the eight bytes are the double's own, copied in one piece (the
  // walk of the ledger reads every debt).
  double owed() const {
    std::uint64_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&bits, &bytes[2], sizeof bits);
    } else {
      for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[2 + static_cast<std::size_t>(i)];
    }
    return std::bit_cast<double>(bits);
  }
  void set_owed(double credits) {
    auto bits = std::bit_cast<std::uint64_t>(credits);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&bytes[2], &bits, sizeof bits);
    } else {
      for (std::size_t i = 0; i < 8; ++i) bytes[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
  }
};

// The byte offset of trader k's ledger record. REQUIRES k >= 0.
constexpr std::uint64_t loan_offset(int k) { return static_cast<std::uint64_t>(k) * kLoanSize; }

// Reads trader k's record from the open gxloans.dat into out; a record beyond the end of the
// file reads as all zeros (no debt). False (reported) when it cannot be read.
bool read_loan(storage::File& ledger, storage::Trouble& trouble, int k, LoanRecord& out);
// Writes rec as trader k's record; a file shorter than that grows, zero-filled. False
// (reported) when the write fails.
bool write_loan(storage::File& ledger, storage::Trouble& trouble, int k, const LoanRecord& rec);

// What makes a ledger record one that no trader's loan can have made.
enum class LoanDamage {
  kNone,         // a debt of a trader (or none)
  kNoTrader,     // a debt or a day in record 0, 1 or past the last trader
  kNoNumber,     // owed is NaN or infinite
  kBelowZero,    // owed is below zero
  kPastCeiling,  // owed is past kDebtCeiling, whole credits beyond 32 bits
};
LoanDamage loan_damage(int k, const LoanRecord& rec);

// The numbers of the records of the open ledger that no trader's loan can have made (see
// LoanDamage), which every pass and command leaves alone. Found at the first call of a run,
// which reports them on one line (the run then ends with trouble); later calls of the run give
// the same numbers. The records looked at are those the ledger walk visits (walk_ledger, whose
// failures are reported).
const context::TraderSet& damaged_loans(context::RunContext& ctx, storage::File& ledger);

// True when trader k's record rec, as just read from the open ledger, is to be left alone:
// one of damaged_loans, or damaged itself (then reported on a line of its own: the search of
// the file did not reach it).
bool left_alone(context::RunContext& ctx, storage::File& ledger, int k, const LoanRecord& rec);

enum class LoanResult {
  BankClosed = 0,        // a bank file could not be opened, read or written, or the
                         // ledger record is damaged (damaged_loans)
  TooMuchDebt = 1,       // owed + request would pass kDebtLimit
  NothingRequested = 2,  // the request is 0 or less
  Granted = 3,           // paid into the account and recorded in the ledger
};

// Lends request credits to trader k: tested in the order of LoanResult; when granted, the
// request is credited to k's account and the ledger records owed + request with loan_day the
// current day. Nothing is written unless the result is Granted (a ledger write that fails
// after the account was credited puts the old balance back and gives BankClosed). Every
// BankClosed but that of a k below 1 is reported.
LoanResult grant_loan(context::RunContext& ctx, std::int16_t k, double request);

struct Repayment {
  double left_over = 0;  // the whole credits of the payment that the debt did not need
  LoanRecord before;     // trader k's record as it was
  LoanRecord after;      // and as it was written
};

// Takes payment credits from trader k against his debt and writes his record back: a payment
// that covers the debt clears the record, a smaller one lowers owed. Nothing when gxloans.dat
// cannot be opened, read or written (reported), or when the record is damaged (damaged_loans,
// reported once for the file).
std::optional<Repayment> repay_loan(context::RunContext& ctx, std::int16_t k, double payment);

// Writes rec back as trader k's record, opening gxloans.dat for it (to undo a repayment whose
// planet could not be written). False (reported) on any failure.
bool put_loan(context::RunContext& ctx, std::int16_t k, const LoanRecord& rec);

}  // namespace bank
