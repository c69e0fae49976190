// Recovery of a crashed run's journal, streamed: a pass that checks every record, two for the
// guard, one that writes.
#include "storage/recovery.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "storage/write_plan.h"

namespace storage {
namespace {

// The guard marks bytes a change did not account for, one bit each, in pieces of 512 bytes
// of a file (64 bytes of memory a piece); at most this many pieces (10 MiB), whatever the
// journal holds: a journal that needs more is damage.
constexpr std::size_t kMaxMarkedPieces = 160 * 1024;
// The most bytes of one range recovery writes at once; a longer range goes in pieces (a crash
// between them is recovered again by the next run: each byte is still one the guard allows).
constexpr std::size_t kPiece = 64 * 1024;
// The unchanged bytes between the spans of a range are read from the file and written again
// with them, so that a record goes out in one write; at most this many times the journal's
// length of them, so that a journal of spans with wide gaps cannot make the work unbounded.
constexpr std::uint64_t kGapsPerJournalByte = 64;

// One file a journal changes.
struct FileState {
  std::uint64_t journaled = 0;  // the bytes the journal's records hold of it (written or cut)
  std::uint64_t named_in = 0;   // the last transaction that named it
  bool committed = false;       // a committed transaction changes it
  std::size_t index = 0;        // its number among the files, for the guard's ranges
  File* file = nullptr;         // nullptr: missing, to be made
  std::uint64_t length = 0;     // its length before recovery wrote anything
  std::uint64_t bound = 0;      // the most bytes it can have held while the journal's run went:
                                // its length now and every byte the journal wrote or cut of it
  // The least length a committed cut of it leaves (UINT64_MAX: none), and that of the
  // transaction being read: from there on a missing byte is one a cut took away.
  std::uint64_t cut_from = UINT64_MAX, pending_cut_from = UINT64_MAX;
};

// The bytes the guard found holding a value the change that touched them does not account
// for (neither what was there before it nor what it wrote), until another change of the
// journal does: a bit for each byte of the files, kept for the pieces of 512 bytes that hold
// one or more.
class Marks {
 public:
  explicit Marks(std::size_t files) : files_(files) {}
  // Marks byte p of file; false when that takes more than kMaxMarkedPieces pieces.
  bool mark(std::size_t file, std::uint64_t p) {
    std::vector<std::uint32_t>& pieces = files_[file];
    const std::uint64_t k = p / kPieceBytes;
    if (k >= pieces.size()) pieces.resize(static_cast<std::size_t>(k) + 1, 0);
    if (pieces[k] == 0) {
      if (pool_.size() >= kMaxMarkedPieces) return false;
      pool_.emplace_back();
      pieces[k] = static_cast<std::uint32_t>(pool_.size());
    }
    std::uint64_t& word = pool_[pieces[k] - 1][(p % kPieceBytes) / 64];
    const std::uint64_t bit = std::uint64_t{1} << (p % 64);
    if ((word & bit) == 0) ++marked_;
    word |= bit;
    return true;
  }
  bool marked(std::size_t file, std::uint64_t p) const {
    const std::vector<std::uint32_t>& pieces = files_[file];
    const std::uint64_t k = p / kPieceBytes;
    if (k >= pieces.size() || pieces[k] == 0) return false;
    return (pool_[pieces[k] - 1][(p % kPieceBytes) / 64] >> (p % 64) & 1u) != 0;
  }
  void clear(std::size_t file, std::uint64_t p) {
    if (!marked(file, p)) return;
    const std::uint64_t k = p / kPieceBytes;
    pool_[files_[file][k] - 1][(p % kPieceBytes) / 64] &= ~(std::uint64_t{1} << (p % 64));
    --marked_;
  }
  // The first byte of [from, to) of file that is marked.
  std::optional<std::uint64_t> first(std::size_t file, std::uint64_t from, std::uint64_t to) const {
    const std::vector<std::uint32_t>& pieces = files_[file];
    const std::uint64_t last = std::min<std::uint64_t>(to, pieces.size() * kPieceBytes);
    for (std::uint64_t p = from; p < last;) {
      const std::uint64_t k = p / kPieceBytes;
      if (pieces[k] == 0) {
        p = (k + 1) * kPieceBytes;
        continue;
      }
      if (marked(file, p)) return p;
      ++p;
    }
    return std::nullopt;
  }
  bool empty() const { return marked_ == 0; }

 private:
  static constexpr std::uint64_t kPieceBytes = 512;
  std::vector<std::vector<std::uint32_t>> files_;   // each piece's place in pool_, from 1
  std::vector<std::array<std::uint64_t, 8>> pool_;  // the pieces' bits
  std::uint64_t marked_ = 0;
};

// The bytes of file at [offset, offset + n): fewer where it ends; nothing when the file is
// missing. False when it cannot be read.
bool read_now(File* file, std::uint64_t offset, std::size_t n, std::string& out) {
  out.resize(n);
  if (!file || n == 0) {
    out.clear();
    return true;
  }
  const long got = file->read_at(offset, out.data(), n);
  if (got < 0) return false;
  out.resize(static_cast<std::size_t>(got));
  return true;
}

// Whether byte j of a change (written after over before, fewer where the file ended) may hold
// what now holds there after a crash: the byte before, the byte written, or past the end the
// file had then, nothing or a zero (the new length reached the disk, the byte did not).
bool change_allows(const JournalItem& c, std::size_t j, const std::string& now) {
  if (j >= now.size()) return j >= c.before.size();
  if (c.after[j] == now[j]) return true;
  return j < c.before.size() ? now[j] == c.before[j] : now[j] == '\0';
}

// Where the guard's pass over the committed records stops.
bool past(const JournalItem& item, std::uint64_t committed_length) {
  return item.kind == JournalItem::Kind::kHeader || item.at >= committed_length;
}

}  // namespace

bool journal_has_committed_work(FileSystem& fs, JournalDoubt* doubt) {
  using Doubt = JournalDoubt::Kind;
  if (doubt) *doubt = JournalDoubt();
  std::unique_ptr<File> file;
  Status opened = fs.open(kJournalName, OpenMode::kReadOwn, file);
  if (!file) {
    // A missing journal: there is no journal.
    if (opened.is_not_found()) return false;
    if (doubt) *doubt = JournalDoubt{Doubt::kOpen, std::move(opened), {}};
    return true;
  }
  // The first commit is enough; damage before it is work only recovery may judge.
  JournalReader reader(*file);
  JournalItem item;
  for (;;) {
    switch (reader.next(item)) {
      case JournalReader::Next::kItem:
        if (item.kind == JournalItem::Kind::kCommit) return true;
        continue;
      case JournalReader::Next::kEnd:
        return false;
      case JournalReader::Next::kDamage:
        if (doubt) *doubt = JournalDoubt{Doubt::kDamaged, {}, reader.damage()};
        return true;
      case JournalReader::Next::kError:
        if (doubt) *doubt = JournalDoubt{Doubt::kRead, {}, {}};
        return true;
    }
  }
}

RecoveryOutcome set_journal_aside(FileSystem& fs) {
  RecoveryOutcome out;
  if (!fs.exists(kJournalName)) return out;
  out.journal = true;
  std::string aside = std::string(kJournalName) + ".set-aside";
  for (int n = 2; fs.exists(aside); ++n) {
    aside = std::string(kJournalName) + ".set-aside-" + std::to_string(n);
  }
  out.aside = aside;
  Status moved = fs.rename(kJournalName, aside);
  if (moved.ok()) moved = fs.sync_dir();
  if (!moved.ok()) {
    out.outcome = Recovered::kFailed;
    out.stop = RecoveryOutcome::Stop::kRename;
    out.status = std::move(moved);
    return out;
  }
  out.outcome = Recovered::kSetAside;
  return out;
}

namespace {

using Stop = RecoveryOutcome::Stop;

// One recovery: the journal open, the files its committed transactions change, and what it
// comes to. Each step returns false once the outcome is settled (out_ says it).
class Recovery {
 public:
  explicit Recovery(const RecoveryFiles& files) : files_(files), fs_(files.fs) {}
  RecoveryOutcome run();

 private:
  // The first pass: every record checked, the files it names known, the committed part found.
  bool check();
  // The journal removed when it holds nothing committed.
  void remove_empty();
  // The files the committed transactions change, each as it is before anything is written.
  bool open_files();
  // The guard's halves and its verdict.
  bool mark();
  bool unmark();
  bool refuse_marked();
  // Every committed change written again, in order, then the files synced; the notes gathered.
  bool make_missing();
  bool write_again();
  bool sync_files();
  // The journal removed and the directory synced; the notes handed over.
  void finish();

  // Each committed change or cut of the journal, in its order, given to step with its file's
  // state; false once step (or a failed read) settles the outcome.
  template <typename Step>
  bool each_change(Step&& step);
  bool settle(Recovered outcome, Stop stop, std::string_view file = {}) {
    out_.outcome = outcome;
    out_.stop = stop;
    if (!file.empty()) out_.file = std::string(file);
    return false;
  }
  bool at_item(Recovered outcome, Stop stop, const JournalItem& item) {
    out_.record = item.record;
    out_.transaction = item.transaction;
    out_.offset = item.offset;
    return settle(outcome, stop, item.file);
  }
  bool cannot_read() { return settle(Recovered::kRefused, Stop::kReadJournal); }
  FileState& state_of(std::string_view name) { return named_.find(name)->second; }
  const std::string& name_of(const FileState* state) const {
    return std::next(named_.begin(), static_cast<long>(state->index))->first;
  }

  const RecoveryFiles& files_;
  FileSystem& fs_;
  RecoveryOutcome out_;
  std::unique_ptr<File> journal_;
  std::map<std::string, FileState, std::less<>> named_;
  std::uint64_t committed_length_ = 0;
  std::unique_ptr<Marks> marks_;
  std::string now_;
  std::vector<std::string> notes_;
};

RecoveryOutcome Recovery::run() {
  const Status opened = fs_.open(kJournalName, OpenMode::kReadOwn, journal_);
  if (!journal_) {
    // A missing journal: there is no journal.
    if (opened.is_not_found()) return out_;
    out_.journal = true;
    out_.status = opened;
    settle(Recovered::kRefused, Stop::kOpenJournal);
    return out_;
  }
  out_.journal = true;
  if (!check()) return out_;
  if (out_.transactions == 0) {
    remove_empty();
    return out_;
  }
  if (open_files() && mark() && unmark() && refuse_marked() && make_missing() && write_again() &&
      sync_files()) {
    finish();
  }
  return out_;
}

bool Recovery::check() {
  JournalReader reader(*journal_);
  JournalItem item;
  JournalReader::Next next;
  while ((next = reader.next(item)) == JournalReader::Next::kItem) {
    if (item.kind == JournalItem::Kind::kCommit) {
      for (auto& [name, state] : named_) {
        if (state.named_in == item.transaction) state.committed = true;
        state.cut_from = std::min(state.cut_from, state.pending_cut_from);
        state.pending_cut_from = UINT64_MAX;
      }
      continue;
    }
    if (item.kind == JournalItem::Kind::kHeader || item.kind == JournalItem::Kind::kNote) continue;
    if (std::find(files_.names.begin(), files_.names.end(), item.file) == files_.names.end()) {
      return at_item(Recovered::kRefused, Stop::kNotAGameFile, item);
    }
    auto it = named_.find(item.file);
    if (it == named_.end()) it = named_.emplace(std::string(item.file), FileState()).first;
    it->second.named_in = item.transaction;
    if (item.kind == JournalItem::Kind::kCut) {
      it->second.pending_cut_from = std::min(it->second.pending_cut_from, item.offset);
    }
    it->second.journaled +=
        item.kind == JournalItem::Kind::kCut ? item.before.size() : item.after.size();
  }
  if (next == JournalReader::Next::kError) return cannot_read();
  if (next == JournalReader::Next::kDamage) {
    out_.damage = reader.damage();
    return settle(Recovered::kRefused, Stop::kDamaged);
  }
  out_.transactions = reader.committed();
  committed_length_ = reader.committed_length();
  out_.dropped = journal_->size().value_or(committed_length_) - committed_length_;
  return true;
}

void Recovery::remove_empty() {
  journal_.reset();
  if (Status removed = fs_.remove(kJournalName); !removed.ok()) {
    out_.status = std::move(removed);
    settle(Recovered::kFailed, Stop::kRemoveJournal);
    return;
  }
  if (Status synced = fs_.sync_dir(); !synced.ok()) {
    out_.status = std::move(synced);
    settle(Recovered::kFailed, Stop::kSyncDir);
  }
}

bool Recovery::open_files() {
  std::erase_if(named_, [](const auto& entry) { return !entry.second.committed; });
  std::size_t index = 0;
  for (auto& [name, state] : named_) {
    state.index = index++;
    state.file = files_.file_of(name);
    // A file the crashed run made, whose name did not reach the disk, is made again when the
    // changes allow a file that is missing.
    if (!state.file && fs_.exists(name)) return settle(Recovered::kRefused, Stop::kOpenFile, name);
    if (state.file && !state.file->regular()) {
      return settle(Recovered::kRefused, Stop::kNotRegular, name);
    }
    if (state.file) {
      const std::optional<std::uint64_t> length = state.file->size();
      if (!length) return settle(Recovered::kRefused, Stop::kReadFile, name);
      state.length = *length;
    }
    // A file is made longer by written bytes only, and shorter by cuts, which hold every byte
    // they take away: no length it had while the run went passes this.
    state.bound = state.length + state.journaled;
  }
  out_.files = named_.size();
  marks_ = std::make_unique<Marks>(named_.size());
  return true;
}

template <typename Step>
bool Recovery::each_change(Step&& step) {
  JournalReader reader(*journal_);
  JournalItem item;
  JournalReader::Next next;
  while ((next = reader.next(item)) == JournalReader::Next::kItem) {
    if (item.kind == JournalItem::Kind::kHeader) continue;
    if (past(item, committed_length_)) break;
    if (item.kind == JournalItem::Kind::kCommit || item.kind == JournalItem::Kind::kNote) continue;
    if (!step(item, state_of(item.file))) return false;
  }
  if (next == JournalReader::Next::kError) return cannot_read();
  return true;
}

bool Recovery::mark() {
  // Every byte a change touched that holds neither what was there before it nor what it
  // wrote is marked, with the length each change can have met. A byte missing where a
  // committed cut took the file's end away is one that cut allows.
  return each_change([&](const JournalItem& item, FileState& state) {
    const bool cut = item.kind == JournalItem::Kind::kCut;
    const std::uint64_t reach = cut ? item.before.size() : item.after.size();
    if (item.offset > state.bound || reach > state.bound - item.offset) {
      out_.bound = state.bound;
      return at_item(Recovered::kRefused, Stop::kPastBound, item);
    }
    // A cut looks at one byte more than it cut: a file longer than it was then was written
    // since.
    const std::size_t span = cut ? item.before.size() + 1 : item.after.size();
    if (!read_now(state.file, item.offset, span, now_)) {
      return settle(Recovered::kRefused, Stop::kReadFile, item.file);
    }
    for (std::size_t j = 0; j < span; ++j) {
      // A cut leaves nothing past it: its bytes are the old ones or none.
      const bool own = cut ? (j < item.before.size() ? j < now_.size() && now_[j] == item.before[j]
                                                     : j >= now_.size())
                           : change_allows(item, j, now_);
      if (own) continue;
      const std::uint64_t p = item.offset + j;
      if (j >= now_.size() && p >= state.cut_from) continue;
      if (!marks_->mark(state.index, p)) {
        out_.marks = kMaxMarkedPieces;
        return settle(Recovered::kRefused, Stop::kTooManyMarks);
      }
    }
    return true;
  });
}

bool Recovery::unmark() {
  // A byte marked passes when any change of the journal allows what it holds (the byte before
  // that change, or what it wrote).
  if (marks_->empty()) return true;
  return each_change([&](const JournalItem& item, FileState& state) {
    if (marks_->empty()) return true;
    const bool cut = item.kind == JournalItem::Kind::kCut;
    // From the length it leaves on, a cut takes every byte away or leaves what was there.
    const std::size_t span = cut ? item.before.size() : item.after.size();
    if (!marks_->first(state.index, item.offset, item.offset + span)) return true;
    if (!read_now(state.file, item.offset, span, now_)) return cannot_read();
    for (std::size_t j = 0; j < span; ++j) {
      const bool allowed =
          cut ? j >= now_.size() || now_[j] == item.before[j] : change_allows(item, j, now_);
      if (allowed) marks_->clear(state.index, item.offset + j);
    }
    return true;
  });
}

bool Recovery::refuse_marked() {
  if (marks_->empty()) return true;
  // The first change, in the journal's order, that touched a byte no change accounts for.
  const bool read = each_change([&](const JournalItem& item, FileState& state) {
    const std::size_t span =
        item.kind == JournalItem::Kind::kCut ? item.before.size() + 1 : item.after.size();
    const std::optional<std::uint64_t> p =
        marks_->first(state.index, item.offset, item.offset + span);
    if (!p) return true;
    out_.byte = *p;
    return at_item(Recovered::kRefused, Stop::kChangedSince, item);
  });
  if (!read) return false;
  // Not reached: every mark is of a change's byte.
  out_.marks = kMaxMarkedPieces;
  return settle(Recovered::kRefused, Stop::kTooManyMarks);
}

bool Recovery::make_missing() {
  for (auto& [name, state] : named_) {
    if (state.file) continue;
    const bool own = std::find(files_.own.begin(), files_.own.end(), name) != files_.own.end();
    std::unique_ptr<File> made;
    out_.status = fs_.open(name, own ? OpenMode::kCreateOwn : OpenMode::kCreate, made);
    if (made) out_.status = made->close();
    if (made && out_.status.ok()) state.file = files_.file_of(name);
    if (!state.file) return settle(Recovered::kFailed, Stop::kMakeFile, name);
  }
  out_.status = Status();
  return true;
}

// The changes of one range of a file (the pieces of a long change, the spans of a range whose
// unchanged bytes between them the file holds), gathered in pieces of at most kPiece bytes, so
// that no record of the file is written in two parts; the pieces then go out as a commit's
// writes do (storage/write_plan.h): those of one range, and ranges of one transaction less
// than a page apart inside the bytes the file held, in one write with the file's bytes between.
class RangeWriter {
 public:
  explicit RangeWriter(std::uint64_t gaps) : gaps_left_(gaps) {}
  // Plans what is gathered, and writes the planned writes no later piece can join; false when
  // a write fails (why in status) or, with status ok, the file's bytes before it cannot be read.
  bool flush(Status& status);
  // Ends the range being gathered and writes every planned write (flush() first); false as
  // flush().
  bool end(Status& status);
  // The file and first record of the write that failed (or of the range being gathered).
  const FileState* file() const { return planned_file_ ? planned_file_ : file_; }
  std::uint64_t record() const { return failed_record_; }
  // Adds the change item of state; false on a failed write (status set) or, with status ok,
  // a failed read of the unchanged bytes between two spans.
  bool add(const JournalItem& item, FileState& state, Status& status);

 private:
  // Writes the planned writes but the last, or all of them; false (why in status) on a failed
  // write.
  bool write_planned(bool all, Status& status);
  // The file's bytes from the last planned write's end to at, when the piece at at, n bytes,
  // may go out with that write; nothing when it goes out alone. False (status ok) when they
  // cannot be read.
  bool between(std::uint64_t at, std::size_t n, std::optional<std::string_view>& bytes,
               Status& status);

  std::uint64_t gaps_left_;
  std::string run_;
  FileState* file_ = nullptr;
  std::uint64_t at_ = 0, end_ = 0, transaction_ = 0, record_ = 0;
  // The writes planned, of one file and transaction: the pieces a write alone is of, and each
  // write's first record.
  WritePlanner planner_{kPiece};
  FileState* planned_file_ = nullptr;
  std::uint64_t planned_transaction_ = 0;
  std::deque<std::string> pieces_;
  std::vector<std::uint64_t> records_;
  std::string between_;
  std::uint64_t failed_record_ = 0;
};

bool RangeWriter::between(std::uint64_t at, std::size_t n, std::optional<std::string_view>& bytes,
                          Status& status) {
  const std::uint64_t from = planner_.write_end();
  bytes.reset();
  if (!planner_.joins(at, n, at < file_->length) || at - from > gaps_left_) return true;
  // The bytes between two ranges count with those between the spans of one.
  gaps_left_ -= at - from;
  between_.resize(static_cast<std::size_t>(at - from));
  if (!between_.empty() && file_->file->read_at(from, between_.data(), between_.size()) !=
                               static_cast<long>(between_.size())) {
    status = Status();
    failed_record_ = record_;
    return false;
  }
  bytes = between_;
  return true;
}

bool RangeWriter::flush(Status& status) {
  if (run_.empty()) return true;
  if (planned_file_ != file_ || planned_transaction_ != transaction_) {
    // Another file or transaction: what was planned goes out first, and a plan begins.
    if (!write_planned(true, status)) return false;
    planner_ = WritePlanner(kPiece);
    planner_.begin_file(UINT64_MAX);
    planned_file_ = file_;
    planned_transaction_ = transaction_;
  }
  std::optional<std::string_view> joined;
  if (!between(at_, run_.size(), joined, status)) return false;
  pieces_.push_back(std::move(run_));
  run_.clear();
  if (!joined) records_.push_back(record_);
  planner_.add(at_, pieces_.back(), joined);
  at_ += pieces_.back().size();
  return write_planned(false, status);
}

bool RangeWriter::write_planned(bool all, Status& status) {
  if (!planned_file_) return true;
  const std::vector<PlannedWrite> done = all ? planner_.take_writes() : planner_.take_complete();
  for (std::size_t k = 0; k < done.size(); ++k) {
    const std::string_view bytes = done[k].bytes();
    status = planned_file_->file->write_at(done[k].offset, bytes.data(), bytes.size());
    if (!status.ok()) {
      failed_record_ = records_[k];
      return false;
    }
  }
  records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(done.size()));
  // The last planned write, when alone, is of the last piece: only that one is kept.
  while (pieces_.size() > (all ? 0u : 1u)) pieces_.pop_front();
  if (all) planned_file_ = nullptr;
  return true;
}

bool RangeWriter::end(Status& status) {
  if (!write_planned(true, status)) return false;
  file_ = nullptr;
  return true;
}

bool RangeWriter::add(const JournalItem& item, FileState& state, Status& status) {
  const bool goes_on = file_ == &state && transaction_ == item.transaction &&
                       (item.offset == end_ || (item.joined && item.offset > end_));
  if (!goes_on) {
    if (!flush(status)) return false;
    file_ = &state;
    transaction_ = item.transaction;
    record_ = item.record;
    at_ = end_ = item.offset;
  } else if (item.offset > end_) {
    // The range's unchanged bytes between two of its spans, as the file holds them; past what
    // one piece holds they are left where they are.
    const std::uint64_t gap = item.offset - end_;
    if (gap <= kPiece && gap <= gaps_left_) {
      if (run_.size() + gap > kPiece && !flush(status)) return false;
      gaps_left_ -= gap;
      const std::size_t was = run_.size();
      run_.resize(was + static_cast<std::size_t>(gap));
      if (state.file->read_at(end_, run_.data() + was, static_cast<std::size_t>(gap)) !=
          static_cast<long>(gap)) {
        status = Status();
        return false;
      }
    } else {
      if (!flush(status)) return false;
      at_ = item.offset;
    }
  }
  // The span's bytes, a piece planned whenever one is full.
  for (std::string_view rest = item.after; !rest.empty();) {
    if (run_.size() == kPiece && !flush(status)) return false;
    const std::size_t take = std::min(rest.size(), kPiece - run_.size());
    run_.append(rest.substr(0, take));
    rest.remove_prefix(take);
  }
  end_ = item.offset + item.after.size();
  return true;
}

bool Recovery::write_again() {
  RangeWriter range(kGapsPerJournalByte * committed_length_);
  std::string note;
  bool noted = false;
  // A failed write names its file and first record; a failed read of the file's bytes
  // before a write that takes them, the same.
  const auto cannot_write = [&] {
    out_.record = range.record();
    const Stop stop = out_.status.ok() ? Stop::kReadFile : Stop::kWriteFile;
    return settle(Recovered::kFailed, stop, name_of(range.file()));
  };
  JournalReader reader(*journal_);
  JournalItem item;
  JournalReader::Next next;
  while ((next = reader.next(item)) == JournalReader::Next::kItem) {
    if (item.kind == JournalItem::Kind::kHeader) continue;
    if (past(item, committed_length_)) break;
    if (item.kind == JournalItem::Kind::kNote) {
      note += item.after;
      noted = true;
      continue;
    }
    if (item.kind == JournalItem::Kind::kCommit) {
      if (!range.flush(out_.status) || !range.end(out_.status)) return cannot_write();
      if (noted && files_.on_note) notes_.push_back(std::move(note));
      note.clear();
      noted = false;
      continue;
    }
    ++out_.changes;
    FileState& state = state_of(item.file);
    if (item.kind == JournalItem::Kind::kCut) {
      if (!range.flush(out_.status) || !range.end(out_.status)) return cannot_write();
      out_.status = state.file->truncate(item.offset);
      if (!out_.status.ok()) {
        out_.record = item.record;
        return settle(Recovered::kFailed, Stop::kWriteFile, item.file);
      }
      continue;
    }
    if (!range.add(item, state, out_.status)) {
      if (out_.status.ok() && range.record() == 0) {
        out_.record = item.record;
        return settle(Recovered::kFailed, Stop::kReadFile, item.file);
      }
      return cannot_write();
    }
  }
  if (next == JournalReader::Next::kError) return settle(Recovered::kFailed, Stop::kReadJournal);
  if (!range.flush(out_.status) || !range.end(out_.status)) return cannot_write();
  return true;
}

bool Recovery::sync_files() {
  for (const auto& [name, state] : named_) {
    out_.status = state.file->sync();
    if (!out_.status.ok()) return settle(Recovered::kFailed, Stop::kSyncFile, name);
  }
  return true;
}

void Recovery::finish() {
  journal_.reset();
  out_.status = fs_.remove(kJournalName);
  if (!out_.status.ok()) {
    settle(Recovered::kFailed, Stop::kRemoveJournal);
    return;
  }
  out_.status = fs_.sync_dir();
  if (!out_.status.ok()) {
    settle(Recovered::kFailed, Stop::kSyncDir);
    return;
  }
  out_.outcome = Recovered::kDone;
  for (const std::string& each : notes_) files_.on_note(each);
}

}  // namespace

RecoveryOutcome recover_journal(const RecoveryFiles& files) { return Recovery(files).run(); }

}  // namespace storage
