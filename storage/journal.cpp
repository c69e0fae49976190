// The redo journal: its records, its reader and its file.
#include "storage/journal.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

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

}  // namespace

JournalHeader new_journal_header(std::time_t began) {
  std::random_device device;
  return {device() ^ static_cast<std::uint32_t>(began), static_cast<std::uint64_t>(began)};
}

JournalEncoder::JournalEncoder(const JournalHeader& header, std::uint64_t at, std::string buffer)
    : log_(header.salt, at, std::move(buffer)) {
  // Room for what a journal writes at once, and the record after it.
  log_.reserve(Journal::kWriteBytes + 2 * kBlockSize);
  if (at == 0) log_.add_record(kHeader, header_payload(header));
}

std::size_t JournalEncoder::open_record(std::string_view file, std::size_t room) {
  close_record();
  const std::size_t free = log_.open_record(1 + file.size() + room);
  *log_.extend(1) = static_cast<char>(file.size());
  log_.append(file);
  return free - 1 - file.size();
}

void JournalEncoder::close_record() {
  if (!filling_) return;
  filling_ = false;
  log_.close_record(kChange);
  ++records_;
}

void JournalEncoder::change(std::string_view file, std::uint64_t offset, std::string_view before,
                            std::string_view after, bool joined) {
  to_file(file);
  span(offset, before, after, joined);
}

void JournalEncoder::to_file(std::string_view file) {
  if (file == file_) return;
  close_record();
  file_.assign(file);
}

void JournalEncoder::span(std::uint64_t offset, std::string_view before, std::string_view after,
                          bool joined) {
  if (before.size() > after.size()) before = before.substr(0, after.size());
  if (filling_ && offset >= end_ && !after.empty()) {
    // Nearly every span: on the record being filled, and whole in it (as the loop below
    // would put it), its head written where it goes.
    const std::uint64_t place = 2 * (offset - end_) + (joined ? 1u : 0u);
    const std::size_t n = after.size(), b = before.size();
    const std::size_t most_head = varint_size(place) + 3 + 3;
    if (room_ >= most_head + 2 && n + b <= room_ - most_head) {
      const std::size_t size = varint_size(place) + varint_size(n) + varint_size(n - b) + b + n;
      char* to = put_varint(put_varint(put_varint(log_.extend(size), place), n), n - b);
      if (b != 0) std::memcpy(to, before.data(), b);
      std::memcpy(to + b, after.data(), n);
      room_ -= size;
      end_ = offset + n;
      return;
    }
  }
  // A change of no bytes is a span of none: it still names the file (one to be made).
  bool first = true;
  while (!after.empty() || first) {
    if (!filling_ || offset < end_) {
      room_ = open_record(file_, kMinSpanRoom);
      filling_ = true;
      end_ = 0;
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
    char* to = log_.extend(head_size + b + n);
    std::memcpy(to, head_bytes, head_size);
    if (b != 0) std::memcpy(to + head_size, before.data(), b);
    if (n != 0) std::memcpy(to + head_size + b, after.data(), n);
    room_ -= head_size + b + n;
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
    std::string fixed;
    put_le(fixed, length + from, 8);
    put_le(fixed, piece.size(), 4);
    open_record(file, fixed.size() + piece.size());
    log_.append(fixed);
    log_.append(piece);
    log_.close_record(kCut);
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

void JournalEncoder::note(std::string_view note) {
  close_record();
  for (std::size_t from = 0; from < note.size(); from += kMaxChunk) {
    log_.add_record(kNote, note.substr(from, kMaxChunk));
    ++records_;
  }
}

void JournalEncoder::commit() {
  close_record();
  std::string count;
  put_le(count, records_, 4);
  log_.add_record(kCommit, count);
}

std::string encode_transaction(const JournalHeader& header, std::uint64_t at,
                               const JournalTransaction& transaction, std::string_view note) {
  JournalEncoder encoder(header, at);
  for (const JournalChange& change : transaction) encoder.put(change);
  encoder.note(note);
  encoder.commit();
  return std::string(encoder.ready());
}

bool journal_name_allowed(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

std::string journal_name_shown(std::string_view name) {
  std::string out;
  for (const char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 128) {
      out += "M-";
      c = static_cast<unsigned char>(c - 128);
    }
    if (c < 32 || c == 127) {
      out += '^';
      out += c == 127 ? '?' : static_cast<char>(c + 64);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

JournalReader::Next JournalReader::damaged(JournalDamage damage) {
  damage_ = std::move(damage);
  return stuck_ = Next::kDamage;
}

JournalReader::Next JournalReader::span(JournalItem& item) {
  const std::string_view p = payload_;
  std::size_t at = span_at_;
  if (at == p.size()) return Next::kEnd;
  std::uint64_t place = 0, n = 0, missing = 0;
  if (!get_varint(p, at, place) || !get_varint(p, at, n) || !get_varint(p, at, missing)) {
    return damaged(record_at_, JournalDamage::Kind::kSpanHeadPastEnd);
  }
  const std::uint64_t gap = place >> 1;
  // No file reaches past the largest signed 64-bit offset.
  constexpr std::uint64_t kFileEnd = INT64_MAX;
  if (missing > n || n > p.size() || span_end_ > kFileEnd - n || gap > kFileEnd - n - span_end_) {
    return damaged(record_at_, JournalDamage::Kind::kSpanCounts);
  }
  const std::uint64_t before = n - missing;
  if (p.size() - at < before + n) {
    return damaged(record_at_, JournalDamage::Kind::kSpanBytesPastEnd);
  }
  item.kind = JournalItem::Kind::kChange;
  item.file = file_;
  item.record = ++changes_;
  item.offset = span_end_ + gap;
  item.before = p.substr(at, static_cast<std::size_t>(before));
  item.after = p.substr(at + static_cast<std::size_t>(before), static_cast<std::size_t>(n));
  item.joined = (place & 1u) != 0;
  span_at_ = at + static_cast<std::size_t>(before + n);
  span_end_ = item.offset + n;
  return Next::kItem;
}

JournalReader::Next JournalReader::next(JournalItem& item) {
  if (stuck_ != Next::kItem) return stuck_;
  item = JournalItem();
  item.transaction = committed_ + 1;
  item.at = record_at_;
  item.end = record_end_;
  if (spans_) {
    const Next got = span(item);
    if (got != Next::kEnd) return got;
    spans_ = false;
  }
  LogRecord r;
  switch (log_.next(r)) {
    case LogReader::Next::kRecord:
      break;
    case LogReader::Next::kEnd:
      return stuck_ = Next::kEnd;
    case LogReader::Next::kError:
      return stuck_ = Next::kError;
  }
  record_at_ = item.at = r.offset;
  record_end_ = item.end = r.end();
  if (version_ == 0) return read_header(r, item);
  if (r.type == kCommit) return read_commit(r, item);
  if (r.type == kNote) return read_note(r, item);
  if (r.type != kChange && r.type != kCut) {
    return damaged(JournalDamage{JournalDamage::Kind::kUnknownType, r.offset, r.type, 0, {}});
  }
  return read_named(r, item);
}

JournalReader::Next JournalReader::read_header(const LogRecord& r, JournalItem& item) {
  const std::string_view p = r.payload;
  // The header gives the salt every record's CRC is checked with, its own too.
  if (r.type != kHeader || p.size() != kHeaderPayload ||
      std::memcmp(p.data(), kMagic, sizeof kMagic) != 0 ||
      (get_le(p, 8, 4) != kVersion && get_le(p, 8, 4) != kVersionOne)) {
    return stuck_ = Next::kEnd;
  }
  const JournalHeader header{static_cast<std::uint32_t>(get_le(p, 12, 4)), get_le(p, 16, 8)};
  if (journal_record_crc(header.salt, r.type, p) != r.crc) return stuck_ = Next::kEnd;
  version_ = static_cast<std::uint32_t>(get_le(p, 8, 4));
  header_ = header;
  log_.set_salt(header.salt);
  committed_length_ = r.end();
  item.kind = JournalItem::Kind::kHeader;
  return Next::kItem;
}

JournalReader::Next JournalReader::read_commit(const LogRecord& r, JournalItem& item) {
  const std::string_view p = r.payload;
  if (p.size() != 4)
    return damaged(JournalDamage{JournalDamage::Kind::kCommitLength, r.offset, p.size(), 0, {}});
  if (get_le(p, 0, 4) != pending_) {
    return damaged(
        JournalDamage{JournalDamage::Kind::kCommitCount, r.offset, get_le(p, 0, 4), pending_, {}});
  }
  item.kind = JournalItem::Kind::kCommit;
  pending_ = 0;
  note_bytes_ = 0;
  ++committed_;
  committed_length_ = r.end();
  return Next::kItem;
}

JournalReader::Next JournalReader::read_note(const LogRecord& r, JournalItem& item) {
  const std::string_view p = r.payload;
  note_bytes_ += p.size();
  if (note_bytes_ > kMaxNote) {
    return damaged(r.offset, JournalDamage::Kind::kNoteTooLong);
  }
  ++pending_;
  item.kind = JournalItem::Kind::kNote;
  item.after = p;
  return Next::kItem;
}

JournalReader::Next JournalReader::read_named(const LogRecord& r, JournalItem& item) {
  const std::string_view p = r.payload;
  // A change or cut: the file's name first, then what its version and type hold after it.
  const std::size_t fixed = r.type == kCut ? 12 : version_ == kVersion ? 3 : 16;
  if (p.empty() ||
      p.size() < 1 + static_cast<std::size_t>(static_cast<std::uint8_t>(p[0])) + fixed) {
    return damaged(r.offset, JournalDamage::Kind::kTooShort);
  }
  const std::string_view name = p.substr(1, static_cast<std::uint8_t>(p[0]));
  if (!journal_name_allowed(name)) {
    return damaged(
        JournalDamage{JournalDamage::Kind::kNameNotPlain, r.offset, 0, 0, std::string(name)});
  }
  ++pending_;
  item.file = name;
  std::size_t at = 1 + name.size();
  if (r.type == kChange && version_ == kVersion) {
    payload_ = p;
    file_ = name;
    span_at_ = at;
    span_end_ = 0;
    const Next got = span(item);
    if (got == Next::kEnd) return damaged(r.offset, JournalDamage::Kind::kNoChange);
    spans_ = got == Next::kItem;
    return got;
  }
  item.offset = get_le(p, at, 8);
  if (r.type == kCut) {
    const std::uint64_t cut = get_le(p, at + 8, 4);
    at += 12;
    if (p.size() != at + cut || item.offset > static_cast<std::uint64_t>(INT64_MAX) - cut) {
      return damaged(r.offset, JournalDamage::Kind::kCutBytes);
    }
    item.kind = JournalItem::Kind::kCut;
    item.record = ++changes_;
    item.before = p.substr(at);
    return Next::kItem;
  }
  const std::uint64_t before = get_le(p, at + 8, 4), after = get_le(p, at + 12, 4);
  at += 16;
  if (before > after || p.size() != at + before + after ||
      item.offset > static_cast<std::uint64_t>(INT64_MAX) - after) {
    return damaged(r.offset, JournalDamage::Kind::kChangeBytes);
  }
  item.kind = JournalItem::Kind::kChange;
  item.record = ++changes_;
  item.before = p.substr(at, static_cast<std::size_t>(before));
  item.after = p.substr(at + static_cast<std::size_t>(before), static_cast<std::size_t>(after));
  return Next::kItem;
}

namespace {

// The bytes of a journal held in memory, as a file that is only read.
class BytesFile : public File {
 public:
  explicit BytesFile(std::string_view bytes) : bytes_(bytes) {}
  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t got =
        std::min<std::size_t>(n, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buf, bytes_.data() + offset, got);
    return static_cast<long>(got);
  }
  Status write_at(std::uint64_t, const void*, std::size_t) override {
    return Status::error("write", "read only");
  }
  std::optional<std::uint64_t> size() override { return bytes_.size(); }
  Status truncate(std::uint64_t) override { return Status::error("truncate", "read only"); }
  Status sync() override { return {}; }
  bool try_lock() override { return false; }
  std::optional<FileIdentity> identity() override { return std::nullopt; }
  Status close() override { return {}; }

 private:
  std::string_view bytes_;
};

}  // namespace

JournalContents read_journal(std::string_view bytes) {
  JournalContents got;
  BytesFile file(bytes);
  JournalReader reader(file);
  JournalTransaction pending;
  std::string note;
  JournalItem item;
  JournalReader::Next next;
  while ((next = reader.next(item)) == JournalReader::Next::kItem) {
    switch (item.kind) {
      case JournalItem::Kind::kHeader:
        break;
      case JournalItem::Kind::kChange:
      case JournalItem::Kind::kCut: {
        JournalChange change{std::string(item.file), item.offset, std::string(item.before),
                             std::string(item.after), item.kind == JournalItem::Kind::kCut};
        change.joined = item.joined;
        pending.push_back(std::move(change));
        break;
      }
      case JournalItem::Kind::kNote:
        note += item.after;
        break;
      case JournalItem::Kind::kCommit:
        got.committed.push_back(std::move(pending));
        got.notes.push_back(std::move(note));
        pending.clear();
        note.clear();
        break;
    }
  }
  if (next == JournalReader::Next::kDamage) got.damage = reader.damage();
  got.has_header = reader.has_header();
  got.header = reader.header();
  got.committed_length = reader.committed_length();
  got.dropped = bytes.size() - got.committed_length;
  return got;
}

Status Journal::commit(const JournalTransaction& transaction, std::string_view note) {
  begin();
  for (const JournalChange& change : transaction) {
    encoder_->put(change);
    if (Status flushed = flush(); !flushed.ok()) return flushed;
  }
  return end(note);
}

void Journal::begin() {
  encoder_ =
      std::make_unique<JournalEncoder>(header_, file_ ? length_ : 0, std::move(encoder_buffer_));
  written_ = 0;
  made_ = false;
}

Status Journal::write_ready() {
  const std::string_view bytes = encoder_->ready();
  if (bytes.empty()) return {};
  if (!file_) {
    Status opened = fs_.open(kJournalName, OpenMode::kCreateOwn, file_);
    if (!file_) {
      drop_encoder();
      return opened;
    }
    length_ = 0;
    made_ = true;
  }
  if (Status written = file_->write_at(length_ + written_, bytes.data(), bytes.size());
      !written.ok()) {
    cut_back();
    return written;
  }
  written_ += bytes.size();
  encoder_->take_ready();
  return {};
}

Status Journal::end(std::string_view note) {
  // A transaction of no changes leaves the journal as it is; its note alone is dropped.
  if (encoder_->records() == 0 && written_ == 0) {
    drop_encoder();
    return {};
  }
  encoder_->note(note);
  encoder_->commit();
  Status step = write_ready();
  if (step.ok()) step = file_->sync();
  if (step.ok() && made_) step = fs_.sync_dir();
  if (step.ok()) {
    length_ += written_;
    written_ = 0;
    drop_encoder();
    return {};
  }
  if (encoder_) cut_back();
  return step;
}

void Journal::drop_encoder() {
  if (!encoder_) return;
  encoder_buffer_ = encoder_->release_buffer();
  encoder_.reset();
}

void Journal::abandon() {
  if (encoder_) cut_back();
}

void Journal::cut_back() {
  // Nothing of it may pass for committed: the journal is cut back (an empty one made now is
  // left empty, which holds nothing). Should the cut or its sync fail, what is left past the
  // last commit has no commit record of its own, which a reader drops; the failure that
  // brought the cut here is the one the caller reports.
  if (file_ && file_->truncate(length_).ok()) {
    (void)file_->sync();
  }
  written_ = 0;
  drop_encoder();
}

Status Journal::remove() {
  if (file_) {
    // A close that fails leaves nothing to keep: the journal is removed next.
    (void)file_->close();
    file_.reset();
  }
  length_ = 0;
  // A new journal of this run gets a salt of its own.
  ++header_.salt;
  Status removed = fs_.remove(kJournalName);
  if (!removed.ok() && !fs_.exists(kJournalName)) removed = Status();
  Status synced = fs_.sync_dir();
  return removed.ok() ? synced : removed;
}

}  // namespace storage
