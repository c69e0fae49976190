// The account's note: its bytes, written and read back.
#include "context/account_note.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace context {

namespace {

// Packs a run's account into a binary note and takes it back in a later run. A note is an
// eight-byte header (magic, version, flags, figure count) followed by the figures, eight bytes
// each, in the order RunAccount::figures() gives them. Decoding accepts only the exact layout that
// encoding writes, and take_recovered_note builds on it to replace the caller's account.
constexpr std::size_t kHeaderSize = 8;
constexpr unsigned char kInHistoryFlag = 0x01;

void put_u64(std::string& out, std::uint64_t v) {
  // Lowest byte first, whatever the machine's own order: 258 is written as 2, 1 and six zeros.
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::uint64_t get_u64(std::string_view bytes, std::size_t at) {
  std::uint64_t v = 0;
  // Goes from the highest byte down. The caller must make sure that eight bytes exist from at on.
  for (std::size_t i = 8; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

}  // namespace

std::string encode_account_note(const RunAccount& account, bool in_history) {
  const std::vector<AccountFigure> figures = account.figures();
  std::string out(kAccountNoteMagic);
  out += static_cast<char>(kAccountNoteVersion);
  out += static_cast<char>(in_history ? kInHistoryFlag : 0);
  out += static_cast<char>(figures.size() & 0xff);
  out += static_cast<char>((figures.size() >> 8) & 0xff);
  for (const AccountFigure& f : figures) put_u64(out, static_cast<std::uint64_t>(f.value));
  return out;
}

std::optional<AccountNote> decode_account_note(std::string_view bytes) {
  // The size test comes first because the header bytes are indexed below.
  if (bytes.size() < kHeaderSize || bytes.substr(0, 4) != kAccountNoteMagic ||
      static_cast<unsigned char>(bytes[4]) != kAccountNoteVersion) {
    return std::nullopt;
  }
  const unsigned char flags = static_cast<unsigned char>(bytes[5]);
  // A flag bit this code does not know makes the whole note unreadable.
  if ((flags & ~kInHistoryFlag) != 0) return std::nullopt;
  // Low byte first: 44 and 1 give 44 + 256 = 300.
  const std::size_t count = static_cast<unsigned char>(bytes[6]) |
                            (static_cast<std::size_t>(static_cast<unsigned char>(bytes[7])) << 8);
  // The count is checked against this version's figures before anything is read by it.
  if (count != RunAccount().figures().size() || bytes.size() != kHeaderSize + 8 * count) {
    return std::nullopt;
  }
  std::vector<std::int64_t> values;
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    values.push_back(static_cast<std::int64_t>(get_u64(bytes, kHeaderSize + 8 * i)));
  }
  std::optional<RunAccount> account = RunAccount::from_figures(values);
  if (!account) return std::nullopt;
  return AccountNote{*account, (flags & kInHistoryFlag) != 0};
}

NoteTaken take_recovered_note(RunAccount& account, std::string_view note) {
  if (note.empty()) return NoteTaken::kNone;
  std::optional<AccountNote> decoded = decode_account_note(note);
  if (!decoded) return NoteTaken::kUnreadable;
  if (decoded->in_history) return NoteTaken::kInHistory;
  // One more run would overflow the int.
  if (decoded->account.recovered.runs == std::numeric_limits<int>::max()) {
    return NoteTaken::kUnreadable;
  }
  // Works on a copy, so account keeps its value on every return but kTaken.
  RunAccount taken = decoded->account;
  taken.recovered.runs += 1;
  // These totals are set from the note's own figures, not added to the recovered totals it already
  // held.
  taken.recovered.done = taken.commands_done();
  taken.recovered.refused = taken.commands_refused();
  taken.recovered.maintenance_passes = taken.maintenance_passes;
  account = taken;
  return NoteTaken::kTaken;
}

}  // namespace context
