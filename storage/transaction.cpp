// Transactions over the game's files: writes held in memory, then journaled and written below.
#include "storage/transaction.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "storage/range_diff.h"

namespace storage {
namespace {

// At a commit the bytes below the held ranges are read in pieces of at most kReadPiece bytes,
// ranges closer than kReadSpan in one read.
constexpr std::uint64_t kReadSpan = 64 * 1024;
constexpr std::size_t kReadPiece = 64 * 1024;

}  // namespace

class TransactionFileSystem::TransactionFile : public ForwardingFile {
 public:
  TransactionFile(TransactionFileSystem& fs, std::unique_ptr<File> inner, std::string name,
                  bool writable)
      : ForwardingFile(std::move(inner)), fs_(fs), name_(std::move(name)), writable_(writable) {
    fs_.opened(name_, &this->inner(), writable_);
  }
  ~TransactionFile() override {
    // A destructor has no one to tell: an owner that cares closes the file itself first.
    if (!closed_) (void)close();
  }
  TransactionFile(const TransactionFile&) = delete;
  TransactionFile& operator=(const TransactionFile&) = delete;

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    const Held* held = held_now();
    if (!held) return inner().read_at(offset, buf, n);
    if (offset >= held->length) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, held->length - offset));
    char* out = static_cast<char*>(buf);
    // The file below, then the held ranges over it (they cover all of it past its length).
    long got = 0;
    if (offset < held->below_length) {
      const auto below =
          static_cast<std::size_t>(std::min<std::uint64_t>(n, held->below_length - offset));
      got = inner().read_at(offset, out, below);
      if (got < 0) return -1;
      // A short read of the file below is its error: the count read is the result.
      if (static_cast<std::size_t>(got) < below) n = static_cast<std::size_t>(got);
    }
    std::memset(out + got, 0, n - static_cast<std::size_t>(got));
    if (held->whole) {
      held->image.each_range(offset, offset + n, [&](std::uint64_t from, std::string_view bytes) {
        std::memcpy(out + (from - offset), bytes.data(), bytes.size());
      });
      return static_cast<long>(n);
    }
    auto it = held->ranges.upper_bound(offset);
    if (it != held->ranges.begin()) --it;
    for (; it != held->ranges.end() && it->first < offset + n; ++it) {
      const std::uint64_t from = std::max(it->first, offset);
      const std::uint64_t to = std::min(it->first + it->second.size(), offset + n);
      if (from >= to) continue;
      std::memcpy(out + (from - offset), it->second.data() + (from - it->first),
                  static_cast<std::size_t>(to - from));
    }
    return static_cast<long>(n);
  }

  Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (refused()) return refusal("write");
    if (!fs_.open_transaction()) return inner().write_at(offset, buf, n);
    Held* held = begun();
    if (!held) return Status::error("write " + name_, "its length cannot be had");
    if (offset > held->length) {
      // The gap before the bytes reads as zeros, held like the bytes.
      put(*held, held->length, std::string(static_cast<std::size_t>(offset - held->length), '\0'));
    }
    put(*held, offset, std::string_view(static_cast<const char*>(buf), n));
    return {};
  }

  std::optional<std::uint64_t> size() override {
    if (const Held* held = held_now()) return held->length;
    return inner().size();
  }

  Status truncate(std::uint64_t length) override {
    if (refused()) return refusal("truncate");
    if (!fs_.open_transaction()) return inner().truncate(length);
    Held* held = begun();
    if (!held) return Status::error("truncate " + name_, "its length cannot be had");
    if (length >= held->length) {
      put(*held, held->length, std::string(static_cast<std::size_t>(length - held->length), '\0'));
      return {};
    }
    if (held->whole) {
      fs_.drop_held(held->image.cut(static_cast<std::size_t>(length)));
      held->length = length;
      return {};
    }
    // A cut into the bytes below is held as the length alone: the bytes below past it never
    // show again, as every byte held past it from now on is in a range (a gap a later write
    // or growth leaves is held as zeros), and the commit cuts the file below.
    std::uint64_t cut = 0;
    held->last = held->ranges.end();
    for (auto it = held->ranges.lower_bound(length); it != held->ranges.end();) {
      cut += it->second.size();
      it = held->ranges.erase(it);
    }
    auto last = held->ranges.upper_bound(length);
    if (last != held->ranges.begin()) {
      --last;
      if (last->first + last->second.size() > length) {
        cut += last->first + last->second.size() - length;
        last->second.resize(static_cast<std::size_t>(length - last->first));
      }
    }
    fs_.drop_held(cut);
    held->length = length;
    return {};
  }

  Status close() override {
    if (closed_) return Status::error("close " + name_, "it is closed already");
    closed_ = true;
    fs_.closed(name_, &inner());
    return inner().close();
  }

 private:
  // Whether a write or cut of the file is refused: checked on every write, the Status that
  // says why made only when it is.
  bool refused() const { return closed_ || !writable_ || fs_.failed(); }
  // Why a write or cut of the file is refused (call says which); ok when it is not.
  Status refusal(const char* call) const {
    if (closed_) return Status::error(std::string(call) + " " + name_, "it is closed");
    if (!writable_) return Status::error(std::string(call) + " " + name_, "it is open for reading");
    if (fs_.failed()) {
      return Status::error(std::string(call) + " " + name_,
                           "a commit of the run failed: nothing more is written");
    }
    return {};
  }

  // What is held for the file, or nullptr when nothing is: looked up by name only when a
  // file's Held was begun or let go since the last look.
  Held* held_now() {
    // A closed handle holds nothing: its calls go to the file below, closed too, which refuses.
    if (closed_) return nullptr;
    if (generation_ != fs_.held_generation()) {
      held_ = fs_.held(name_);
      generation_ = fs_.held_generation();
    }
    return held_;
  }

  // What is held for the file, begun now when nothing is; nullptr when the file's length
  // cannot be had.
  Held* begun() {
    if (Held* held = held_now()) return held;
    const std::optional<std::uint64_t> length = inner().size();
    if (!length) return nullptr;
    held_ = &fs_.hold(name_, *length);
    generation_ = fs_.held_generation();
    return held_;
  }

  // Writes bytes at offset into the range at, which begins at or before offset and reaches
  // it, and which the bytes end short of the next range.
  void put_into(Held& held, std::map<std::uint64_t, HeldBytes>::iterator at_range,
                std::uint64_t offset, std::string_view bytes) {
    HeldBytes& range = at_range->second;
    const auto at = static_cast<std::size_t>(offset - at_range->first);
    if (at + bytes.size() > range.size()) {
      fs_.add_held(at + bytes.size() - range.size());
      if (at + bytes.size() > range.capacity()) fs_.grow(range, at + bytes.size());
    }
    if (at == range.size()) {
      range.append(bytes);  // a walk's next reply: no zeros written first
    } else {
      if (at + bytes.size() > range.size()) range.resize(at + bytes.size());
      std::memcpy(range.data() + at, bytes.data(), bytes.size());
    }
    held.length = std::max(held.length, offset + bytes.size());
    held.last = at_range;
  }

  // Holds bytes at offset (at most the held length), merged with the held ranges they
  // overlap or touch.
  void put(Held& held, std::uint64_t offset, std::string_view bytes) {
    if (bytes.empty()) return;
    if (held.whole) {
      fs_.add_held(held.image.write(static_cast<std::size_t>(offset), bytes));
      held.length = held.image.size();
      return;
    }
    std::uint64_t start = offset, end = offset + bytes.size();
    if (held.last != held.ranges.end() && held.last->first <= offset &&
        offset - held.last->first <= held.last->second.size()) {
      // Inside the range written last or at its end, most often: found without a search.
      auto next = std::next(held.last);
      if (next == held.ranges.end() || next->first > end) {
        put_into(held, held.last, offset, bytes);
        return;
      }
    }
    auto first = held.ranges.upper_bound(offset);
    if (first != held.ranges.begin() &&
        std::prev(first)->first + std::prev(first)->second.size() >= offset) {
      --first;
      // Inside one range, or at its end and short of the next one (a walk's neighbouring
      // replies, an append after an append): written into it where it lies.
      auto next = std::next(first);
      if (next == held.ranges.end() || next->first > end) {
        put_into(held, first, offset, bytes);
        return;
      }
    }
    auto last = first;
    std::uint64_t was = 0;
    while (last != held.ranges.end() && last->first <= end) {
      start = std::min(start, last->first);
      end = std::max(end, last->first + last->second.size());
      was += last->second.size();
      ++last;
    }
    HeldBytes merged(static_cast<std::size_t>(end - start));
    for (auto it = first; it != last; ++it) {
      std::memcpy(merged.data() + (it->first - start), it->second.data(), it->second.size());
    }
    std::memcpy(merged.data() + (offset - start), bytes.data(), bytes.size());
    held.ranges.erase(first, last);
    fs_.add_held(merged.size() - was);
    held.last = held.ranges.emplace(start, std::move(merged)).first;
    held.length = std::max(held.length, end);
  }

  TransactionFileSystem& fs_;
  std::string name_;
  bool writable_;
  bool closed_ = false;
  // What held_now() found, under fs_'s held_generation() generation_ (0: never looked).
  Held* held_ = nullptr;
  std::uint64_t generation_ = 0;
};

Status TransactionFileSystem::open(const std::string& name, OpenMode mode,
                                   std::unique_ptr<File>& file) {
  Status opened = inner().open(name, mode, file);
  if (!file) return opened;
  if (creates(mode)) {
    // A file made (or emptied) now: nothing held before counts any more.
    if (Held* old = held(name)) {
      drop_held(count(*old));
      held_.erase(name);
      ++held_generation_;
    }
  }
  file = std::make_unique<TransactionFile>(*this, std::move(file), name, writes(mode));
  return opened;
}

Status TransactionFileSystem::remove(const std::string& name) {
  if (Held* old = held(name)) {
    drop_held(count(*old));
    held_.erase(name);
    ++held_generation_;
  }
  return inner().remove(name);
}

Status TransactionFileSystem::rename(const std::string& from, const std::string& to) {
  if (held(from) || held(to)) {
    return Status::error("rename " + from + " " + to, "a transaction holds changes of it");
  }
  return inner().rename(from, to);
}

void TransactionFileSystem::begin() { open_ = true; }

Status TransactionFileSystem::set_note(std::string note) {
  if (note.size() > journal_format::kMaxNote) {
    return Status::error("note", "a note holds at most " +
                                     std::to_string(journal_format::kMaxNote) + " bytes, not " +
                                     std::to_string(note.size()));
  }
  note_ = std::move(note);
  return {};
}

TransactionFileSystem::Held* TransactionFileSystem::held(const std::string& name) {
  auto at = held_.find(name);
  return at == held_.end() ? nullptr : &at->second;
}

TransactionFileSystem::Held& TransactionFileSystem::hold(const std::string& name,
                                                         std::uint64_t below_length) {
  Held& held = held_[name];
  held.length = held.below_length = below_length;
  ++held_generation_;
  if (below_length < whole_below_) {
    held.image.swap(spare_image_);
    held.image.start(static_cast<std::size_t>(below_length));
    held.whole = true;
  }
  return held;
}

std::uint64_t TransactionFileSystem::count(const Held& held) {
  if (held.whole) return held.image.written();
  std::uint64_t n = 0;
  for (const auto& [offset, bytes] : held.ranges) n += bytes.size();
  return n;
}

void TransactionFileSystem::closed(const std::string& name, File* below) {
  auto [from, to] = handles_.equal_range(name);
  for (auto it = from; it != to; ++it) {
    if (it->second.file == below) {
      handles_.erase(it);
      return;
    }
  }
}

// The commit's reading and planning of one file's held ranges: each compared with the bytes
// below it (read in pieces, ranges that follow closely in one read) into journal spans, and
// planned as writes, a range that starts soon after the last one written with it.
class TransactionFileSystem::FileBuild final : public SpanSink {
 public:
  FileBuild(TransactionFileSystem& fs, const std::string& name, const Held& held,
            const std::vector<HeldRange>& ranges, File& below, std::string& piece,
            WritePlanner& planner)
      : fs_(fs),
        name_(name),
        held_(held),
        ranges_(ranges),
        below_(below),
        piece_(piece),
        planner_(planner),
        of_file_{&name, {}, std::nullopt} {
    piece_.clear();
    planner_.begin_file(ranges.empty() ? 0 : ranges.back().end());
  }
  // Each span the diff finds, straight to the journal.
  Status span(std::uint64_t offset, std::string_view before, std::string_view after,
              bool joined) override {
    return fs_.journal_span(offset, before, after, joined);
  }
  // Diffs and plans the range ranges[i].
  Status range(std::size_t i);
  // Takes the file's planned writes, once its last range is planned.
  void planned() { of_file_.writes = planner_.take_writes(); }
  // What changed in the file: its writes (after planned()) and its cut.
  Changed& changed() { return of_file_; }

 private:
  // Makes piece_ hold [read_from, q) at least, and the ranges after ranges[i] that follow
  // closely.
  Status read(std::size_t i, std::uint64_t read_from, std::uint64_t p, std::uint64_t q);
  // Plans the write of the changed range ranges[i]: with the last write when mergeable and
  // the bytes between are in piece_, else a write of its own.
  void plan(std::size_t i, bool mergeable);

  TransactionFileSystem& fs_;
  const std::string& name_;
  const Held& held_;
  const std::vector<HeldRange>& ranges_;
  File& below_;
  std::string& piece_;
  WritePlanner& planner_;
  Changed of_file_;
  std::uint64_t piece_at_ = 0;  // where the bytes in piece_ are from
};

Status TransactionFileSystem::FileBuild::read(std::size_t i, std::uint64_t read_from,
                                              std::uint64_t p, std::uint64_t q) {
  if (read_from >= piece_at_ && q <= piece_at_ + piece_.size()) return {};
  // Read from p on (with the bytes since the last write, for a range that may go out with it),
  // over the ranges that follow closely, up to a piece.
  std::uint64_t to = q;
  for (std::size_t next = i + 1; next < ranges_.size() && ranges_[next].start < to + kReadSpan &&
                                 ranges_[next].start < held_.below_length;
       ++next) {
    const std::uint64_t next_end = std::min<std::uint64_t>(ranges_[next].end(), held_.below_length);
    if (next_end > p + kReadPiece) break;
    to = next_end;
  }
  piece_.resize(static_cast<std::size_t>(to - read_from));
  // All of it is there: the file below has not changed since the transaction began.
  if (below_.read_at(read_from, piece_.data(), piece_.size()) != static_cast<long>(piece_.size())) {
    return Status::error("read " + name_, name_ + " cannot be read again");
  }
  piece_at_ = read_from;
  return {};
}

Status TransactionFileSystem::FileBuild::range(std::size_t i) {
  const std::uint64_t start = ranges_[i].start, end = ranges_[i].end();
  const char* bytes = ranges_[i].bytes.data();
  const std::uint64_t below_end = std::min(end, held_.below_length);
  // Whether the range may go out in one write with the last one. The bytes between are then
  // read with the range's first piece.
  const bool mergeable = planner_.joins(start, end - start, start < held_.below_length);
  const std::uint64_t write_end = planner_.write_end();
  RangeSpans spans(start, ranges_[i].bytes, *this);
  for (std::uint64_t p = start; p < below_end;) {
    const std::uint64_t q = std::min<std::uint64_t>(below_end, p + kReadPiece);
    if (Status s = read(i, mergeable && p == start ? write_end : p, p, q); !s.ok()) return s;
    const bool into_tail = q == below_end && end > below_end;
    if (Status s = spans.diff(p, bytes + (p - start), piece_.data() + (p - piece_at_),
                              static_cast<std::size_t>(q - p), into_tail);
        !s.ok()) {
      return s;
    }
    p = q;
  }
  if (end > below_end) {
    // Past the end the file had: all of it is new, with the bytes before of a span that began
    // inside the file.
    const std::uint64_t from = spans.tail_from() ? *spans.tail_from() : below_end;
    const auto inside = static_cast<std::size_t>(below_end - from);
    const std::string_view before =
        inside == 0
            ? std::string_view()
            : std::string_view(piece_).substr(static_cast<std::size_t>(from - piece_at_), inside);
    if (Status s = spans.past_end(below_end, before); !s.ok()) return s;
  }
  if (Status s = spans.finish(); !s.ok()) return s;
  if (spans.differs()) plan(i, mergeable);
  return {};
}

void TransactionFileSystem::FileBuild::plan(std::size_t i, bool mergeable) {
  const std::uint64_t start = ranges_[i].start, write_end = planner_.write_end();
  if (mergeable && piece_at_ <= write_end && start <= piece_at_ + piece_.size()) {
    // One write with the last, the unchanged bytes between as the file below holds them.
    planner_.add(start, ranges_[i].bytes,
                 std::string_view(piece_).substr(static_cast<std::size_t>(write_end - piece_at_),
                                                 static_cast<std::size_t>(start - write_end)));
  } else {
    planner_.add(start, ranges_[i].bytes);
  }
}

Status TransactionFileSystem::build(std::vector<Changed>& changed) {
  std::string piece;
  WritePlanner planner;
  std::vector<HeldRange> ranges;
  for (auto& [name, held] : held_) {
    const bool cuts = held.length < held.below_length;
    ranges.clear();
    if (held.whole) {
      held.image.each_range(0, held.image.size(), [&](std::uint64_t start, std::string_view bytes) {
        ranges.push_back({start, bytes});
      });
    } else {
      for (const auto& [start, bytes] : held.ranges) ranges.push_back({start, bytes});
    }
    if (ranges.empty() && !cuts) continue;
    // The bytes below the changes, read through a handle the run holds (or one opened now).
    std::unique_ptr<File> own;
    File* below = nullptr;
    if (auto at = handles_.find(name); at != handles_.end()) {
      below = at->second.file;
    } else {
      if (Status opened = inner().open(name, OpenMode::kRead, own); !own) return opened;
      below = own.get();
    }
    // The spans found go to the journal as this file's.
    if (journal_) journal_->encoder().to_file(name);
    FileBuild file(*this, name, held, ranges, *below, piece, planner);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (Status s = file.range(i); !s.ok()) return s;
    }
    file.planned();
    if (cuts) {
      if (Status s = journal_cut(name, *below, held.length, held.below_length); !s.ok()) return s;
      file.changed().cut = held.length;
    }
    if (!file.changed().writes.empty() || cuts) changed.push_back(std::move(file.changed()));
  }
  return {};
}

Status TransactionFileSystem::journal_cut(const std::string& name, File& below,
                                          std::uint64_t length, std::uint64_t below_length) {
  if (!journal_) return {};
  // The pieces from the end back, each cut at its own length and holding the bytes from
  // there to the end as the pieces after it left the file.
  constexpr std::uint64_t kChunk = journal_format::kMaxChunk;
  const std::uint64_t count = below_length - length;
  std::string piece;
  for (std::uint64_t k = (count + kChunk - 1) / kChunk; k-- > 0;) {
    const std::uint64_t from = length + k * kChunk;
    piece.resize(static_cast<std::size_t>(std::min(kChunk, below_length - from)));
    if (below.read_at(from, piece.data(), piece.size()) != static_cast<long>(piece.size())) {
      return Status::error("read " + name, name + " cannot be read again");
    }
    journal_->encoder().cut(name, from, piece);
    if (Status flushed = journal_->flush(); !flushed.ok()) return flushed;
  }
  return {};
}

Status TransactionFileSystem::journal_long_span(std::uint64_t offset, std::string_view before,
                                                std::string_view after, bool joined) {
  do {
    const std::size_t n = std::min(kSpanPiece, after.size());
    journal_->encoder().span(offset, before.substr(0, std::min(n, before.size())),
                             after.substr(0, n), joined);
    joined = true;
    if (Status flushed = journal_->flush(); !flushed.ok()) return flushed;
    before.remove_prefix(std::min(n, before.size()));
    after.remove_prefix(n);
    offset += n;
  } while (!after.empty());
  return {};
}

Status TransactionFileSystem::apply(const std::vector<Changed>& changed) {
  for (const Changed& file : changed) {
    const std::string& name = *file.name;
    File* below = nullptr;
    auto [from, to] = handles_.equal_range(name);
    for (auto it = from; it != to && !below; ++it) {
      if (it->second.writable) below = it->second.file;
    }
    std::unique_ptr<File> own;
    if (!below) {
      if (Status opened = inner().open(name, OpenMode::kUpdate, own); !own) return opened;
      below = own.get();
    }
    // Each changed range whole, in one write, alone or with the ranges that follow closely.
    for (const PlannedWrite& write : file.writes) {
      const std::string_view bytes = write.bytes();
      if (Status written = below->write_at(write.offset, bytes.data(), bytes.size());
          !written.ok()) {
        return written;
      }
    }
    if (file.cut) {
      if (Status cut = below->truncate(*file.cut); !cut.ok()) return cut;
    }
    if (own) {
      if (Status closed = own->close(); !closed.ok()) return closed;
    }
  }
  return {};
}

void TransactionFileSystem::grow(HeldBytes& range, std::size_t need) {
  if (spare_.capacity() >= need) {
    // The memory a range of the last transaction held, taken over by this one.
    spare_.assign(range);
    range.swap(spare_);
    spare_ = HeldBytes();
    return;
  }
  range.grow_to(need);
}

void TransactionFileSystem::drop() {
  // The memory of the largest range and image is kept for the next transaction's.
  for (auto& [name, held] : held_) {
    if (held.image.capacity() > spare_image_.capacity()) spare_image_.swap(held.image);
    for (auto& [offset, bytes] : held.ranges) {
      if (bytes.capacity() > spare_.capacity()) spare_.swap(bytes);
    }
  }
  spare_.clear();
  spare_image_.clear();
  held_.clear();
  ++held_generation_;
  held_bytes_ = 0;
}

Committed TransactionFileSystem::commit() {
  const std::string note = std::exchange(note_, std::string());
  if (!open_) return Committed::kDone;
  open_ = false;
  // The changed bytes journaled as they are found, range by range, then the changed ranges
  // written below.
  std::vector<Changed> changed;
  if (journal_) journal_->begin();
  Status journaled = build(changed);
  if (journaled.ok() && journal_) journaled = journal_->end(note);
  if (!journaled.ok()) {
    if (journal_) journal_->abandon();
    drop();
    failure_ = Committed::kNotJournaled;
    failed_call_ = std::move(journaled);
    return failure_;
  }
  Status applied = apply(changed);
  drop();
  if (!applied.ok()) {
    failure_ = Committed::kNotApplied;
    failed_call_ = std::move(applied);
    return failure_;
  }
  return Committed::kDone;
}

}  // namespace storage
