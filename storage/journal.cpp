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
  char salted[5];
  for (int i = 0; i < 4; ++i) salted[i] = static_cast<char>((salt >> (8 * i)) & 0xffu);
  salted[4] = static_cast<char>(type);
  const std::uint32_t crc = crc32c(0, salted, sizeof salted);
  return crc32c(crc, payload.data(), payload.size());
}

// Writes v at p as a varint (seven bits a byte, the lowest first, the high bit set on every
// byte but the last); returns the end of what it wrote.
char* put_varint(char* p, std::uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<char>(v);
  return p;
}

std::size_t varint_size(std::uint64_t v) {
  std::size_t n = 1;
  for (; v >= 0x80; v >>= 7) ++n;
  return n;
}

// The varint at at in p, moving at past it; false when it runs past p's end or past 10 bytes
// (or 64 bits).
bool get_varint(std::string_view p, std::size_t& at, std::uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 70; shift += 7) {
    if (at >= p.size()) return false;
    const auto byte = static_cast<std::uint8_t>(p[at++]);
    if (shift == 63 && byte > 1) return false;
    v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

std::string header_payload(const JournalHeader& header) {
  std::string p(kMagic, sizeof kMagic);
  put_le(p, kVersion, 4);
  put_le(p, header.salt, 4);
  put_le(p, header.started, 8);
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

// The change a change record of version 1 holds; false when it is not one.
bool parse_change_v1(std::string_view p, JournalChange& change) {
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

// The changes, one a span, a change record holds, appended to out; false when it is not one
// (out may hold some of them then).
bool parse_changes(std::string_view p, JournalTransaction& out) {
  JournalChange first;
  if (!parse_name(p, 3, first)) return false;
  std::size_t at = 1 + first.file.size();
  std::uint64_t end = 0;
  while (at < p.size()) {
    std::uint64_t place = 0, n = 0, missing = 0;
    if (!get_varint(p, at, place) || !get_varint(p, at, n) || !get_varint(p, at, missing)) {
      return false;
    }
    const bool joined = (place & 1u) != 0;
    const std::uint64_t gap = place >> 1;
    // No file reaches past the largest signed 64-bit offset.
    constexpr std::uint64_t kFileEnd = INT64_MAX;
    if (missing > n || n > p.size() || end > kFileEnd - n || gap > kFileEnd - n - end) {
      return false;
    }
    const std::uint64_t before = n - missing;
    if (p.size() - at < before + n) return false;
    JournalChange change{first.file, end + gap, std::string(p.substr(at, before)),
                         std::string(p.substr(at + before, n))};
    change.joined = joined;
    at += before + n;
    end = change.offset + n;
    out.push_back(std::move(change));
  }
  return true;
}

}  // namespace

JournalEncoder::JournalEncoder(const JournalHeader& header, std::uint64_t at)
    : salt_(header.salt), base_(at) {
  // Room for what a journal writes at once, and the record after it.
  out_.reserve(Journal::kWriteBytes + 2 * kBlockSize);
  if (at == 0) {
    record_at_ = 0;
    out_.append(kHeadSize, '\0');
    out_ += header_payload(header);
    seal(kHeader);
  }
}

void JournalEncoder::seal(std::uint8_t type) {
  const std::string_view payload = std::string_view(out_).substr(record_at_ + kHeadSize);
  const std::uint32_t crc = record_crc(salt_, type, payload);
  for (std::size_t i = 0; i < 4; ++i)
    out_[record_at_ + i] = static_cast<char>((crc >> (8 * i)) & 0xffu);
  out_[record_at_ + 4] = static_cast<char>(payload.size() & 0xffu);
  out_[record_at_ + 5] = static_cast<char>(payload.size() >> 8);
  out_[record_at_ + 6] = static_cast<char>(type);
  ready_ = out_.size();
}

void JournalEncoder::open_record(std::string_view file, std::size_t room) {
  close_record();
  const std::size_t left =
      kBlockSize - static_cast<std::size_t>((base_ + out_.size()) % kBlockSize);
  if (left < kHeadSize + 1 + file.size() + room) {
    out_.append(left, '\0');
    ready_ = out_.size();
  }
  record_at_ = out_.size();
  out_.append(kHeadSize, '\0');
  out_.push_back(static_cast<char>(file.size()));
  out_.append(file);
}

void JournalEncoder::close_record() {
  if (!filling_) return;
  filling_ = false;
  seal(kChange);
  ++records_;
}

void JournalEncoder::change(std::string_view file, std::uint64_t offset, std::string_view before,
                            std::string_view after, bool joined) {
  if (before.size() > after.size()) before = before.substr(0, after.size());
  // A change of no bytes is a span of none: it still names the file (one to be made).
  bool first = true;
  while (!after.empty() || first) {
    if (!filling_ || file != file_ || offset < end_) {
      open_record(file, kMinSpanRoom);
      filling_ = true;
      file_ = std::string(file);
      end_ = 0;
      const std::size_t left =
          kBlockSize - static_cast<std::size_t>((base_ + record_at_) % kBlockSize);
      room_ = left - kHeadSize - 1 - file.size();
    }
    // The span's head takes at most this: its place, then two counts below 2^21.
    const std::uint64_t place = 2 * (offset - end_) + (joined ? 1u : 0u);
    const std::size_t head = varint_size(place) + 3 + 3;
    if (room_ < head + 2) {
      close_record();
      continue;
    }
    first = false;
    const std::size_t free = room_ - head;
    std::size_t n = after.size();
    if (n + std::min(n, before.size()) > free) {
      n = 2 * before.size() >= free ? free / 2 : free - before.size();
    }
    const std::size_t b = std::min(n, before.size());
    // The span's head, then its bytes before and after, written where they go in one step.
    char head_bytes[3 * 10];
    char* const head_end = put_varint(put_varint(put_varint(head_bytes, place), n), n - b);
    const auto head_size = static_cast<std::size_t>(head_end - head_bytes);
    const std::size_t was = out_.size();
    out_.resize(was + head_size + b + n);
    char* to = out_.data() + was;
    std::memcpy(to, head_bytes, head_size);
    if (b != 0) std::memcpy(to + head_size, before.data(), b);
    if (n != 0) std::memcpy(to + head_size + b, after.data(), n);
    room_ -= out_.size() - was;
    before.remove_prefix(b);
    after.remove_prefix(n);
    offset += n;
    end_ = offset;
    // What is left of the span goes on with the piece just put.
    joined = true;
  }
}

void JournalEncoder::cut(std::string_view file, std::uint64_t length, std::string_view before) {
  close_record();
  // A long cut goes in pieces, the last first: each holds what is left from its length on.
  std::size_t pieces = (before.size() + kMaxChunk - 1) / kMaxChunk;
  if (pieces == 0) pieces = 1;
  for (std::size_t k = pieces; k-- > 0;) {
    const std::size_t from = k * kMaxChunk;
    const std::string_view piece = before.substr(std::min(from, before.size()), kMaxChunk);
    open_record(file, 12 + piece.size());
    put_le(out_, length + from, 8);
    put_le(out_, piece.size(), 4);
    out_.append(piece);
    seal(kCut);
    ++records_;
  }
}

void JournalEncoder::put(const JournalChange& change) {
  if (change.cut) {
    cut(change.file, change.offset, change.before);
  } else {
    this->change(change.file, change.offset, change.before, change.after, change.joined);
  }
}

void JournalEncoder::commit() {
  close_record();
  const std::size_t left =
      kBlockSize - static_cast<std::size_t>((base_ + out_.size()) % kBlockSize);
  if (left < kHeadSize + 4) out_.append(left, '\0');
  record_at_ = out_.size();
  out_.append(kHeadSize, '\0');
  put_le(out_, records_, 4);
  seal(kCommit);
}

void JournalEncoder::take_ready() {
  base_ += ready_;
  out_.erase(0, ready_);
  if (filling_) record_at_ -= ready_;
  ready_ = 0;
}

std::string encode_transaction(const JournalHeader& header, std::uint64_t at,
                               const JournalTransaction& transaction) {
  JournalEncoder encoder(header, at);
  for (const JournalChange& change : transaction) encoder.put(change);
  encoder.commit();
  return std::string(encoder.ready());
}

JournalContents read_journal(std::string_view bytes) {
  JournalContents got;
  const std::uint64_t size = bytes.size();
  std::uint64_t pos = 0;
  JournalTransaction pending;
  std::uint32_t pending_records = 0;
  std::uint32_t version = 0;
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
          (get_le(payload, 8, 4) != kVersion && get_le(payload, 8, 4) != kVersionOne)) {
        break;
      }
      version = static_cast<std::uint32_t>(get_le(payload, 8, 4));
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
    if (type == kChange && version == kVersion) {
      if (!parse_changes(payload, pending)) break;
      ++pending_records;
    } else if (type == kChange || type == kCut) {
      JournalChange change;
      if (!(type == kChange ? parse_change_v1(payload, change) : parse_cut(payload, change))) {
        break;
      }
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
  begin();
  for (const JournalChange& change : transaction) {
    encoder_->put(change);
    if (!flush()) return false;
  }
  return end();
}

void Journal::begin() {
  encoder_ = std::make_unique<JournalEncoder>(header_, file_ ? length_ : 0);
  written_ = 0;
  made_ = false;
}

bool Journal::write_ready() {
  const std::string_view bytes = encoder_->ready();
  if (bytes.empty()) return true;
  if (!file_) {
    file_ = fs_.open(kJournalName, OpenMode::kCreate);
    if (!file_) {
      encoder_.reset();
      return false;
    }
    length_ = 0;
    made_ = true;
  }
  if (!file_->write_at(length_ + written_, bytes.data(), bytes.size())) {
    cut_back();
    return false;
  }
  written_ += bytes.size();
  encoder_->take_ready();
  return true;
}

bool Journal::flush() {
  if (encoder_->ready().size() < kWriteBytes) return true;
  return write_ready();
}

bool Journal::end() {
  // A transaction of no changes leaves the journal as it is.
  if (encoder_->records() == 0 && written_ == 0) {
    encoder_.reset();
    return true;
  }
  encoder_->commit();
  if (write_ready() && file_->sync() && (!made_ || fs_.sync_dir())) {
    length_ += written_;
    written_ = 0;
    encoder_.reset();
    return true;
  }
  if (encoder_) cut_back();
  return false;
}

void Journal::abandon() {
  if (encoder_) cut_back();
}

void Journal::cut_back() {
  // Nothing of it may pass for committed: the journal is cut back (an empty one made now is
  // left empty, which holds nothing).
  if (file_ && file_->truncate(length_)) file_->sync();
  written_ = 0;
  encoder_.reset();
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
