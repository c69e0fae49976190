// Recovery of a crashed run's journal, streamed: a pass that checks every record, two for the
// guard, one that writes.
#include "storage/recovery.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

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

std::string shown(std::string_view name) { return journal_name_shown(name); }

}  // namespace

bool journal_has_committed_work(FileSystem& fs, std::string* why) {
  std::unique_ptr<File> file;
  const Status opened = fs.open(kJournalName, OpenMode::kReadOwn, file);
  if (!file) {
    // A missing journal: there is no journal.
    if (opened.is_not_found()) return false;
    if (why) *why = "it cannot be opened" + because(opened);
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
        if (why) *why = "it is damaged: " + reader.damage();
        return true;
      case JournalReader::Next::kError:
        if (why) *why = "it cannot be read";
        return true;
    }
  }
}

Recovered set_journal_aside(FileSystem& fs, std::ostream& err) {
  if (!fs.exists(kJournalName)) return Recovered::kNothing;
  std::string aside = std::string(kJournalName) + ".set-aside";
  for (int n = 2; fs.exists(aside); ++n) {
    aside = std::string(kJournalName) + ".set-aside-" + std::to_string(n);
  }
  if (!fs.rename(kJournalName, aside) || !fs.sync_dir()) {
    err << "cannot rename " << kJournalName << " to " << aside << "; nothing was changed.\n";
    return Recovered::kFailed;
  }
  err << kJournalName << " was set aside as " << aside
      << "; nothing of it was written to the game's files.\n";
  return Recovered::kSetAside;
}

Recovered recover_journal(const RecoveryFiles& files, std::ostream& err) {
  FileSystem& fs = files.fs;
  std::unique_ptr<File> journal;
  {
    const Status opened = fs.open(kJournalName, OpenMode::kReadOwn, journal);
    if (!journal) {
      // A missing journal: there is no journal.
      if (opened.is_not_found()) return Recovered::kNothing;
      err << "cannot open " << kJournalName << ", the journal of a run that did not finish"
          << because(opened) << "; nothing was changed.\n";
      return Recovered::kRefused;
    }
  }
  const std::string keep = "; nothing was changed, and " + std::string(kJournalName) +
                           " was kept. Once the files have been looked at, --set-aside-journal "
                           "sets the journal aside.\n";
  const auto cannot_read = [&] {
    err << "cannot read " << kJournalName
        << ", the journal of a run that did not finish; nothing was changed.\n";
    return Recovered::kRefused;
  };

  // The first pass: every record checked, the files it names known, the committed part found.
  std::map<std::string, FileState, std::less<>> named;
  std::uint64_t committed = 0, committed_length = 0;
  {
    JournalReader reader(*journal);
    JournalItem item;
    JournalReader::Next next;
    while ((next = reader.next(item)) == JournalReader::Next::kItem) {
      if (item.kind == JournalItem::Kind::kCommit) {
        for (auto& [name, state] : named) {
          if (state.named_in == item.transaction) state.committed = true;
          state.cut_from = std::min(state.cut_from, state.pending_cut_from);
          state.pending_cut_from = UINT64_MAX;
        }
        continue;
      }
      if (item.kind == JournalItem::Kind::kHeader || item.kind == JournalItem::Kind::kNote) {
        continue;
      }
      if (std::find(files.names.begin(), files.names.end(), item.file) == files.names.end()) {
        err << kJournalName << ": record " << item.record << " (transaction " << item.transaction
            << ") changes " << shown(item.file) << ", which is not one of the game's files" << keep;
        return Recovered::kRefused;
      }
      auto it = named.find(item.file);
      if (it == named.end()) it = named.emplace(std::string(item.file), FileState()).first;
      it->second.named_in = item.transaction;
      if (item.kind == JournalItem::Kind::kCut) {
        it->second.pending_cut_from = std::min(it->second.pending_cut_from, item.offset);
      }
      it->second.journaled +=
          item.kind == JournalItem::Kind::kCut ? item.before.size() : item.after.size();
    }
    if (next == JournalReader::Next::kError) return cannot_read();
    if (next == JournalReader::Next::kDamage) {
      err << kJournalName << " is damaged: " << reader.damage() << keep;
      return Recovered::kRefused;
    }
    committed = reader.committed();
    committed_length = reader.committed_length();
  }
  const std::uint64_t dropped = journal->size().value_or(committed_length) - committed_length;
  if (committed == 0) {
    journal.reset();
    if (const Status removed = fs.remove(kJournalName); !removed) {
      err << "cannot remove " << kJournalName << ", which holds nothing committed"
          << because(removed) << ".\n";
      return Recovered::kFailed;
    }
    if (const Status synced = fs.sync_dir(); !synced) {
      err << kJournalName << ", which held nothing committed, was removed, but the directory "
          << "could not be forced to stable storage" << because(synced)
          << "; the next run looks at it again.\n";
      return Recovered::kFailed;
    }
    if (files.told == RecoveryTold::kNextRun) {
      err << kJournalName << " holds nothing committed (" << dropped
          << " bytes of a run that did not finish); the next run removes it.\n";
    } else {
      err << kJournalName << " held nothing committed (" << dropped
          << " bytes of a run that did not finish were dropped); it was removed.\n";
    }
    return Recovered::kNothing;
  }

  // The files the committed transactions change, each as it is before anything is written.
  std::erase_if(named, [](const auto& entry) { return !entry.second.committed; });
  std::vector<FileState*> by_index;
  for (auto& [name, state] : named) {
    state.index = by_index.size();
    by_index.push_back(&state);
    state.file = files.file_of(name);
    // A file the crashed run made, whose name did not reach the disk, is made again when the
    // changes allow a file that is missing.
    if (!state.file && fs.exists(name)) {
      err << kJournalName << " changes " << name << ", which cannot be opened" << keep;
      return Recovered::kRefused;
    }
    if (state.file && !state.file->regular()) {
      err << kJournalName << " changes " << name << ", which is not a regular file" << keep;
      return Recovered::kRefused;
    }
    if (state.file) {
      const std::optional<std::uint64_t> length = state.file->size();
      if (!length) {
        err << kJournalName << " changes " << name << ", which cannot be read" << keep;
        return Recovered::kRefused;
      }
      state.length = *length;
    }
    // A file is made longer by written bytes only, and shorter by cuts, which hold every byte
    // they take away: no length it had while the run went passes this.
    state.bound = state.length + state.journaled;
  }
  const auto state_of = [&](std::string_view name) -> FileState& {
    return named.find(name)->second;
  };
  const auto too_many = [&] {
    err << kJournalName << " is damaged: its changes disagree with the files in more than "
        << kMaxMarkedPieces << " places" << keep;
    return Recovered::kRefused;
  };

  // Each committed change or cut of the journal, in its order, given to step with its file's
  // state; the first result step gives ends the walk and is returned.
  const auto each_change = [&](auto&& step) -> std::optional<Recovered> {
    JournalReader reader(*journal);
    JournalItem item;
    JournalReader::Next next;
    while ((next = reader.next(item)) == JournalReader::Next::kItem) {
      if (item.kind == JournalItem::Kind::kHeader) continue;
      if (past(item, committed_length)) break;
      if (item.kind == JournalItem::Kind::kCommit || item.kind == JournalItem::Kind::kNote) {
        continue;
      }
      if (std::optional<Recovered> done = step(item, state_of(item.file))) return done;
    }
    if (next == JournalReader::Next::kError) return cannot_read();
    return std::nullopt;
  };
  // The guard, its first half: every byte a change touched that holds neither what was there
  // before it nor what it wrote is marked, with the length each change can have met. A byte
  // missing where a committed cut took the file's end away is one that cut allows.
  Marks marks(named.size());
  std::string now;
  const std::optional<Recovered> marked =
      each_change([&](const JournalItem& item, FileState& state) -> std::optional<Recovered> {
        const bool cut = item.kind == JournalItem::Kind::kCut;
        const std::uint64_t reach = cut ? item.before.size() : item.after.size();
        if (item.offset > state.bound || reach > state.bound - item.offset) {
          err << kJournalName << " is damaged: record " << item.record << " (transaction "
              << item.transaction << ") changes " << item.file << " at offset " << item.offset
              << ", past the " << state.bound << " bytes the run can have given it" << keep;
          return Recovered::kRefused;
        }
        // A cut looks at one byte more than it cut: a file longer than it was then was written
        // since.
        const std::size_t span = cut ? item.before.size() + 1 : item.after.size();
        if (!read_now(state.file, item.offset, span, now)) {
          err << kJournalName << " changes " << item.file << ", which cannot be read" << keep;
          return Recovered::kRefused;
        }
        for (std::size_t j = 0; j < span; ++j) {
          // A cut leaves nothing past it: its bytes are the old ones or none.
          const bool own =
              cut ? (j < item.before.size() ? j < now.size() && now[j] == item.before[j]
                                            : j >= now.size())
                  : change_allows(item, j, now);
          if (own) continue;
          const std::uint64_t p = item.offset + j;
          if (j >= now.size() && p >= state.cut_from) continue;
          if (!marks.mark(state.index, p)) return too_many();
        }
        return std::nullopt;
      });
  if (marked) return *marked;

  // Its second half: a byte marked there passes when any change of the journal allows what it
  // holds (the byte before that change, or what it wrote).
  if (!marks.empty()) {
    const std::optional<Recovered> failed =
        each_change([&](const JournalItem& item, FileState& state) -> std::optional<Recovered> {
          if (marks.empty()) return std::nullopt;
          const bool cut = item.kind == JournalItem::Kind::kCut;
          // From the length it leaves on, a cut takes every byte away or leaves what was there.
          const std::size_t span = cut ? item.before.size() : item.after.size();
          if (!marks.first(state.index, item.offset, item.offset + span)) return std::nullopt;
          if (!read_now(state.file, item.offset, span, now)) return cannot_read();
          for (std::size_t j = 0; j < span; ++j) {
            const bool allowed =
                cut ? j >= now.size() || now[j] == item.before[j] : change_allows(item, j, now);
            if (allowed) marks.clear(state.index, item.offset + j);
          }
          return std::nullopt;
        });
    if (failed) return *failed;
  }
  if (!marks.empty()) {
    // The first change, in the journal's order, that touched a byte no change accounts for.
    const std::optional<Recovered> refused =
        each_change([&](const JournalItem& item, FileState& state) -> std::optional<Recovered> {
          const std::size_t span =
              item.kind == JournalItem::Kind::kCut ? item.before.size() + 1 : item.after.size();
          const std::optional<std::uint64_t> p =
              marks.first(state.index, item.offset, item.offset + span);
          if (!p) return std::nullopt;
          err << kJournalName << ": record " << item.record << " (transaction " << item.transaction
              << ") changes " << item.file << " at offset " << item.offset << ", but byte " << *p
              << " of " << item.file
              << " holds neither what was there before nor what the run wrote: the file was "
                 "changed after the crash"
              << keep;
          return Recovered::kRefused;
        });
    if (refused) return *refused;
    return too_many();  // not reached: every mark is of a change's byte
  }

  // Every committed change written again, in order, then the files synced, then the journal
  // removed.
  for (auto& [name, state] : named) {
    if (state.file) continue;
    const bool own = std::find(files.own.begin(), files.own.end(), name) != files.own.end();
    std::unique_ptr<File> made = fs.open(name, own ? OpenMode::kCreateOwn : OpenMode::kCreate);
    if (made && made->close()) state.file = files.file_of(name);
    if (!state.file) {
      err << "cannot make " << name << " while recovering " << kJournalName
          << "; the journal stays for the next run.\n";
      return Recovered::kFailed;
    }
  }
  // The changes of one range of a file (the pieces of a long change, the spans of a range
  // whose unchanged bytes between them the file holds) go out together, in pieces of at most
  // kPiece bytes, so that no record of the file is written in two parts.
  std::uint64_t records = 0;
  // The committed transactions' notes, handed over once the journal is recovered whole.
  std::vector<std::string> notes;
  std::string note;
  bool noted = false;
  {
    std::uint64_t gaps_left = kGapsPerJournalByte * committed_length;
    std::string run;
    FileState* run_file = nullptr;
    std::uint64_t run_at = 0, run_end = 0, run_transaction = 0, run_record = 0;
    const auto cannot_write = [&](std::string_view name, std::uint64_t record, const Status& s) {
      err << "cannot write " << name << " while recovering " << kJournalName << " (record "
          << record << ")" << because(s) << "; the journal stays for the next run.\n";
      return false;
    };
    const auto name_of = [&](const FileState* state) -> const std::string& {
      return std::next(named.begin(), static_cast<long>(state->index))->first;
    };
    const auto flush = [&] {
      if (run.empty()) return true;
      if (const Status s = run_file->file->write_at(run_at, run.data(), run.size()); !s) {
        return cannot_write(name_of(run_file), run_record, s);
      }
      run_at += run.size();
      run.clear();
      return true;
    };
    JournalReader reader(*journal);
    JournalItem item;
    JournalReader::Next next;
    while ((next = reader.next(item)) == JournalReader::Next::kItem) {
      if (item.kind == JournalItem::Kind::kHeader) continue;
      if (past(item, committed_length)) break;
      if (item.kind == JournalItem::Kind::kNote) {
        note += item.after;
        noted = true;
        continue;
      }
      if (item.kind == JournalItem::Kind::kCommit) {
        if (!flush()) return Recovered::kFailed;
        run_file = nullptr;
        if (noted && files.on_note) notes.push_back(std::move(note));
        note.clear();
        noted = false;
        continue;
      }
      ++records;
      FileState& state = state_of(item.file);
      if (item.kind == JournalItem::Kind::kCut) {
        if (!flush()) return Recovered::kFailed;
        run_file = nullptr;
        if (const Status s = state.file->truncate(item.offset); !s) {
          cannot_write(item.file, item.record, s);
          return Recovered::kFailed;
        }
        continue;
      }
      const bool goes_on = run_file == &state && run_transaction == item.transaction &&
                           (item.offset == run_end || (item.joined && item.offset > run_end));
      if (!goes_on) {
        if (!flush()) return Recovered::kFailed;
        run_file = &state;
        run_transaction = item.transaction;
        run_record = item.record;
        run_at = run_end = item.offset;
      } else if (item.offset > run_end) {
        // The range's unchanged bytes between two of its spans, as the file holds them; past
        // what one piece holds they are left where they are.
        const std::uint64_t gap = item.offset - run_end;
        if (gap <= kPiece && gap <= gaps_left) {
          if (run.size() + gap > kPiece && !flush()) return Recovered::kFailed;
          gaps_left -= gap;
          const std::size_t was = run.size();
          run.resize(was + static_cast<std::size_t>(gap));
          if (state.file->read_at(run_end, run.data() + was, static_cast<std::size_t>(gap)) !=
              static_cast<long>(gap)) {
            err << "cannot read " << item.file << " while recovering " << kJournalName
                << " (record " << item.record << "); the journal stays for the next run.\n";
            return Recovered::kFailed;
          }
        } else {
          if (!flush()) return Recovered::kFailed;
          run_at = item.offset;
        }
      }
      // The span's bytes, a piece written whenever one is full.
      for (std::string_view rest = item.after; !rest.empty();) {
        if (run.size() == kPiece && !flush()) return Recovered::kFailed;
        const std::size_t take = std::min(rest.size(), kPiece - run.size());
        run.append(rest.substr(0, take));
        rest.remove_prefix(take);
      }
      run_end = item.offset + item.after.size();
    }
    if (next == JournalReader::Next::kError) {
      err << "cannot read " << kJournalName << " while recovering it; the journal stays for the "
          << "next run.\n";
      return Recovered::kFailed;
    }
    if (!flush()) return Recovered::kFailed;
  }
  for (const auto& [name, state] : named) {
    if (const Status s = state.file->sync(); !s) {
      err << "cannot sync " << name << " while recovering " << kJournalName << because(s)
          << "; the journal stays for the next run.\n";
      return Recovered::kFailed;
    }
  }
  journal.reset();
  if (const Status removed = fs.remove(kJournalName); !removed) {
    err << "cannot remove " << kJournalName << " after recovering it" << because(removed)
        << "; it is recovered again by the next run.\n";
    return Recovered::kFailed;
  }
  if (const Status synced = fs.sync_dir(); !synced) {
    err << kJournalName << " was recovered and removed, but the directory could not be forced "
        << "to stable storage" << because(synced)
        << "; should the journal come back, the next run recovers it again.\n";
    return Recovered::kFailed;
  }
  // Nothing was written when the files take no write: the line says what the next run does.
  const bool next_run = files.told == RecoveryTold::kNextRun;
  err << (next_run ? "Pending " : "Recovered ") << kJournalName << ": " << committed
      << " transaction" << (committed == 1 ? "" : "s")
      << " committed by a run that did not finish (" << records << " change"
      << (records == 1 ? "" : "s") << " in " << named.size() << " file"
      << (named.size() == 1 ? "" : "s") << ")"
      << (next_run ? ", which the next run writes again" : " written again");
  if (dropped != 0) {
    err << ", " << dropped
        << (next_run ? " bytes after them to be dropped" : " bytes after them dropped");
  }
  err << (next_run ? "; nothing of it was written now.\n" : ".\n");
  for (const std::string& each : notes) files.on_note(each);
  return Recovered::kDone;
}

}  // namespace storage
