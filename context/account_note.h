// The night's account as the note of a journal transaction: each commit of a run carries the
// account so far, so that the run that recovers a crashed run's journal can take up the
// night's account where the crashed run left it. The note is a small versioned binary form:
//
//   offset 0  4 bytes  "OVNA"
//          4  1 byte   version, 1
//          5  1 byte   flags: bit 0 set when the same transaction holds the night's line of
//                      the history (the account is in the history already); no other bit
//          6  2 bytes  N, the count of figures, little-endian
//          8  N * 8    the values of RunAccount::figures(), in its order, each a signed
//                      64-bit little-endian number
//
// Nothing follows them. A note comes from a file: its decoder checks every byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "context/run_account.h"

namespace context {

inline constexpr std::string_view kAccountNoteMagic = "OVNA";
inline constexpr unsigned char kAccountNoteVersion = 1;

// A decoded note: the account, and whether its transaction holds the night's history line.
struct AccountNote {
  RunAccount account;
  bool in_history = false;
};

// The note of account, as above.
std::string encode_account_note(const RunAccount& account, bool in_history);

// The note in bytes; nothing when they are not one: too short or too long for their count,
// another magic, version or count of figures, a flag unknown, or values that no account can
// hold (RunAccount::from_figures).
std::optional<AccountNote> decode_account_note(std::string_view bytes);

// What take_recovered_note did with the last note of a recovered journal.
enum class NoteTaken {
  kNone,        // no note (a transaction of a run that writes none, a restore): nothing taken
  kTaken,       // the recovered run's account is the start of this run's
  kInHistory,   // its transaction held the night's history line: that line holds the account,
                // and nothing is taken
  kUnreadable,  // not a note this version can read: nothing taken
};

// Takes the last note of a journal that recovery wrote again into account, which has counted
// nothing yet: on kTaken account is the note's, with one more run in recovered.runs, and the
// commands and maintenance passes of the note counted as recovered. Otherwise account is left
// as it was.
NoteTaken take_recovered_note(RunAccount& account, std::string_view note);

}  // namespace context
