// The savings accounts of galabank.dat: a file of six-byte real balances with no header, the
// account of trader k at byte (k - 1) * 6. A trailing piece shorter than 6 bytes is no entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context/context.h"
#include "gamedb/bytes.h"
#include "gamedb/real6.h"
#include "storage/file.h"
#include "storage/trouble.h"

namespace bank {

inline constexpr const char* kBankFile = "galabank.dat";
// The scratch file through which earlier versions replaced galabank.dat: one left by a crash of
// theirs may hold the only copy of the balances, so it is named when galabank.dat is missing.
inline constexpr const char* kBankScratchFile = "galabank.daf";
inline constexpr std::size_t kAccountSize = 6;

// One balance in credits, as a six-byte real; fractions of a credit are kept.
struct AccountEntry : gamedb::ByteRecord<kAccountSize> {
  double balance() const { return gamedb::real6_to_double(bytes.data()); }
  void set_balance(double credits) { bytes = gamedb::double_to_real6(credits); }
};

// The byte offset of trader k's account. REQUIRES k >= 1.
constexpr std::uint64_t account_offset(int k) {
  return static_cast<std::uint64_t>(k - 1) * kAccountSize;
}

// Reads trader k's account from the open galabank.dat into out; an entry beyond the end of
// the file reads as a balance of 0. False (reported) when it cannot be read.
// REQUIRES k >= 1.
bool read_account(storage::File& bank, storage::Trouble& trouble, int k, AccountEntry& out);

// Pays amount into trader k's account of the open galabank.dat: the new balance is the old
// one (as just read) plus amount, unrounded, written over the entry; a file shorter than the
// entry grows, the gap filled with zero balances. In debug mode it prints the account line.
// False (reported) when the write fails. REQUIRES k >= 1.
bool credit_account(context::RunContext& ctx, storage::File& bank, int k, const AccountEntry& old,
                    double amount);

}  // namespace bank
