// The redo journal: its records, its reader and its file.
#include "storage/journal.h"

#include <cstring>

#include "storage/crc32c.h"

namespace storage {

using namespace journal_format;

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'A', 'N', 'T', 'I', 'S'};
constexpr std::size_t kHeaderPayload = 8 + 4 + 4 + 8;

void put_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

std::uint64_t get_le(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    v = (v << 8) | static_cast<std::uint8_t>(in[at + static_cast<std::size_t>(i)]);
  }
  return v;
}

std::uint32_t record_crc(std::uint32_t salt, std::uint8_t type, std::string_view payload) {
  std::string salted;
  put_le(salted, salt, 4);
  salted.push_back(static_cast<char>(type));
  const std::uint32_t crc = crc32c(0, salted.data(), salted.size());
  return crc32c(crc, payload.data(), payload.size());
}

// Appends one record to out, which is the journal's bytes from offset base on, with the zeros
// that end the block first when it does not fit in what is left of it.
void put_record(std::string& out, std::uint64_t base, std::uint32_t salt, std::uint8_t type,
                std::string_view payload) {
  const std::uint64_t at = base + out.size();
  const std::size_t left = kBlockSize - static_cast<std::size_t>(at % kBlockSize);
  if (left < kHeadSize + payload.size()) out.append(left, '\0');
  put_le(out, record_crc(salt, type, payload), 4);
  put_le(out, payload.size(), 2);
  out.push_back(static_cast<char>(type));
  out.append(payload);
}

std::string header_payload(const JournalHeader& header) {
  std::string p(kMagic, sizeof kMagic);
  put_le(p, kVersion, 4);
  put_le(p, header.salt, 4);
  put_le(p, header.started, 8);
  return p;
}

std::string change_payload(const std::string& file, std::uint64_t offset, std::string_view before,
                           std::string_view after) {
  std::string p;
  p.push_back(static_cast<char>(file.size()));
  p += file;
  put_le(p, offset, 8);
  put_le(p, before.size(), 4);
  put_le(p, after.size(), 4);
  p.append(before);
  p.append(after);
  return p;
}

std::string cut_payload(const std::string& file, std::uint64_t length, std::string_view cut) {
  std::string p;
  p.push_back(static_cast<char>(file.size()));
  p += file;
  put_le(p, length, 8);
  put_le(p, cut.size(), 4);
  p.append(cut);
  return p;
}

// The file name at the start of a change or cut record's payload, which holds at least
// fixed bytes after it; false when there is none, or it is no bare file name of the game
// directory.
bool parse_name(std::string_view p, std::size_t fixed, JournalChange& change) {
  if (p.empty()) return false;
  const std::size_t name = static_cast<std::uint8_t>(p[0]);
  if (p.size() < 1 + name + fixed) return false;
  change.file = std::string(p.substr(1, name));
  return !change.file.empty() && change.file != "." && change.file != ".." &&
         change.file.find_first_of("/\\:") == std::string::npos;
}

// The cut a cut record's payload holds; false when it is not one.
bool parse_cut(std::string_view p, JournalChange& change) {
  if (!parse_name(p, 12, change)) return false;
  std::size_t at = 1 + change.file.size();
  change.offset = get_le(p, at, 8);
  const std::uint64_t cut = get_le(p, at + 8, 4);
  at += 12;
  if (p.size() != at + cut) return false;
  change.before = std::string(p.substr(at));
  change.cut = true;
  return true;
}

// The change a change record's payload holds; false when it is not one.
bool parse_change(std::string_view p, JournalChange& change) {
  if (!parse_name(p, 16, change)) return false;
  std::size_t at = 1 + change.file.size();
  change.offset = get_le(p, at, 8);
  const std::uint64_t before = get_le(p, at + 8, 4), after = get_le(p, at + 12, 4);
  at += 16;
  if (before > after || p.size() != at + before + after) return false;
  change.before = std::string(p.substr(at, before));
  change.after = std::string(p.substr(at + before, after));
  return true;
}

}  // namespace

std::string encode_transaction(const JournalHeader& header, std::uint64_t at,
                               const JournalTransaction& transaction) {
  std::string out;
  if (at == 0) put_record(out, at, header.salt, kHeader, header_payload(header));
  std::uint32_t records = 0;
  for (const JournalChange& change : transaction) {
    if (change.cut) {
      // A long cut goes in pieces, the last first: each holds what is left from its length on.
      std::size_t pieces = (change.before.size() + kMaxChunk - 1) / kMaxChunk;
      if (pieces == 0) pieces = 1;
      for (std::size_t k = pieces; k-- > 0;) {
        const std::size_t from = k * kMaxChunk;
        put_record(out, at, header.salt, kCut,
                   cut_payload(change.file, change.offset + from,
                               std::string_view(change.before).substr(from, kMaxChunk)));
        ++records;
      }
      continue;
    }
    // A long change goes in pieces of neighbouring ranges.
    for (std::size_t from = 0; from < change.after.size() || from == 0; from += kMaxChunk) {
      const std::size_t n = std::min(kMaxChunk, change.after.size() - from);
      const std::string_view before =
          from < change.before.size() ? std::string_view(change.before)
                                            .substr(from, std::min(n, change.before.size() - from))
                                      : std::string_view();
      put_record(out, at, header.salt, kChange,
                 change_payload(change.file, change.offset + from, before,
                                std::string_view(change.after).substr(from, n)));
      ++records;
      if (change.after.empty()) break;
    }
  }
  std::string commit;
  put_le(commit, records, 4);
  put_record(out, at, header.salt, kCommit, commit);
  return out;
}

JournalContents read_journal(std::string_view bytes) {
  JournalContents got;
  const std::uint64_t size = bytes.size();
  std::uint64_t pos = 0;
  JournalTransaction pending;
  std::uint32_t pending_records = 0;
  for (;;) {
    const std::size_t left = kBlockSize - static_cast<std::size_t>(pos % kBlockSize);
    if (left < kHeadSize) {
      pos += left;
      continue;
    }
    if (pos + kHeadSize > size) break;
    const std::size_t at = static_cast<std::size_t>(pos);
    const auto crc = static_cast<std::uint32_t>(get_le(bytes, at, 4));
    const auto length = static_cast<std::size_t>(get_le(bytes, at + 4, 2));
    const auto type = static_cast<std::uint8_t>(bytes[at + 6]);
    if (type == kPadding && length == 0 && crc == 0 && got.has_header) {
      pos += left;  // the zeros that end a block
      continue;
    }
    if (kHeadSize + length > left || pos + kHeadSize + length > size) break;
    const std::string_view payload = bytes.substr(at + kHeadSize, length);
    if (!got.has_header) {
      // The header gives the salt its own CRC is checked with.
      if (type != kHeader || length != kHeaderPayload ||
          std::memcmp(payload.data(), kMagic, sizeof kMagic) != 0 ||
          get_le(payload, 8, 4) != kVersion) {
        break;
      }
      const JournalHeader header{static_cast<std::uint32_t>(get_le(payload, 12, 4)),
                                 get_le(payload, 16, 8)};
      if (record_crc(header.salt, type, payload) != crc) break;
      got.has_header = true;
      got.header = header;
      pos += kHeadSize + length;
      got.committed_length = pos;
      continue;
    }
    if (record_crc(got.header.salt, type, payload) != crc) break;
    if (type == kChange || type == kCut) {
      JournalChange change;
      if (!(type == kChange ? parse_change(payload, change) : parse_cut(payload, change))) break;
      pending.push_back(std::move(change));
      ++pending_records;
    } else if (type == kCommit) {
      if (length != 4 || get_le(payload, 0, 4) != pending_records) break;
      got.committed.push_back(std::move(pending));
      pending.clear();
      pending_records = 0;
      got.committed_length = pos + kHeadSize + length;
    } else {
      break;
    }
    pos += kHeadSize + length;
  }
  got.dropped = size - got.committed_length;
  return got;
}

bool Journal::commit(const JournalTransaction& transaction) {
  const bool made = file_ == nullptr;
  if (made) {
    file_ = fs_.open(kJournalName, OpenMode::kCreate);
    if (!file_) return false;
    length_ = 0;
  }
  const std::string bytes = encode_transaction(header_, length_, transaction);
  if (file_->write_at(length_, bytes.data(), bytes.size()) && file_->sync() &&
      (!made || fs_.sync_dir())) {
    length_ += bytes.size();
    return true;
  }
  // Nothing of it may pass for committed: the journal is cut back (an empty one made now is
  // left empty, which holds nothing).
  if (file_->truncate(length_)) file_->sync();
  return false;
}

bool Journal::remove() {
  if (file_) {
    file_->close();
    file_.reset();
  }
  length_ = 0;
  // A new journal of this run gets a salt of its own.
  ++header_.salt;
  const bool gone = fs_.remove(kJournalName) || !fs_.exists(kJournalName);
  return fs_.sync_dir() && gone;
}

}  // namespace storage
