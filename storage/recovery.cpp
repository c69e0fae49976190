// Recovery of a crashed run's journal.
#include "storage/recovery.h"

#include <map>
#include <optional>
#include <vector>

namespace storage {
namespace {

// One change of the journal with its place: the transaction (from 1) and the record (from 1,
// counted over the whole journal).
struct Placed {
  const JournalChange* change;
  std::size_t transaction, record;
};

// Whether a byte past the end a file had before a change holds what a crash may leave there:
// nothing (the file is shorter), or a zero (the file's new length reached the disk, but not
// the bytes written there).
bool grown_byte(std::optional<char> got) { return !got || *got == '\0'; }

// Whether the byte at position p of a file holds a value it may hold after a crash in the
// middle of changes: the byte before any of them (a missing byte where the file ended), or
// what one of them wrote. got is nothing when the file ends before p.
bool byte_allowed(const std::vector<Placed>& changes, std::uint64_t p, std::optional<char> got) {
  for (const Placed& c : changes) {
    const JournalChange& ch = *c.change;
    if (ch.cut) {
      // From the length it leaves on, a cut takes every byte away or leaves what was there.
      if (p < ch.offset) continue;
      const auto j = static_cast<std::size_t>(p - ch.offset);
      if (!got || (j < ch.before.size() && ch.before[j] == *got)) return true;
      continue;
    }
    if (p < ch.offset || p >= ch.offset + ch.after.size()) continue;
    const auto j = static_cast<std::size_t>(p - ch.offset);
    if (got && ch.after[j] == *got) return true;
    if (j < ch.before.size() ? got == ch.before[j] : grown_byte(got)) return true;
  }
  return false;
}

// The changes of a transaction list by file, in the journal's order.
std::map<std::string, std::vector<Placed>> by_file(const std::vector<JournalTransaction>& all) {
  std::map<std::string, std::vector<Placed>> out;
  std::size_t record = 0;
  for (std::size_t t = 0; t < all.size(); ++t) {
    for (const JournalChange& c : all[t]) out[c.file].push_back({&c, t + 1, ++record});
  }
  return out;
}

}  // namespace

bool journal_has_committed_work(FileSystem& fs, std::string* why) {
  std::unique_ptr<File> file;
  const Status opened = fs.open(kJournalName, OpenMode::kRead, file);
  if (!file) {
    // A missing journal: there is no journal.
    if (opened.is_not_found()) return false;
    if (why) *why = "it cannot be opened" + because(opened);
    return true;
  }
  const std::optional<std::string> bytes = read_all(*file);
  if (!bytes) {
    if (why) *why = "it cannot be read";
    return true;
  }
  return !read_journal(*bytes).committed.empty();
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
  std::optional<std::string> bytes;
  {
    std::unique_ptr<File> file;
    const Status opened = fs.open(kJournalName, OpenMode::kRead, file);
    if (!file) {
      // A missing journal: there is no journal.
      if (opened.is_not_found()) return Recovered::kNothing;
      err << "cannot open " << kJournalName << ", the journal of a run that did not finish"
          << because(opened) << "; nothing was changed.\n";
      return Recovered::kRefused;
    }
    bytes = read_all(*file);
  }
  if (!bytes) {
    err << "cannot read " << kJournalName
        << ", the journal of a run that did not finish; nothing was changed.\n";
    return Recovered::kRefused;
  }
  const JournalContents journal = read_journal(*bytes);
  if (journal.committed.empty()) {
    if (!fs.remove(kJournalName) || !fs.sync_dir()) {
      err << "cannot remove " << kJournalName << ", which holds nothing committed.\n";
      return Recovered::kFailed;
    }
    err << kJournalName << " held nothing committed (" << journal.dropped
        << " bytes of a run that did not finish were dropped); it was removed.\n";
    return Recovered::kNothing;
  }

  // The guard, over every file before any is written.
  const std::map<std::string, std::vector<Placed>> changes = by_file(journal.committed);
  std::map<std::string, File*> open;  // nullptr: a file to be made
  const std::string keep = "; nothing was changed, and " + std::string(kJournalName) +
                           " was kept. Once the files have been looked at, --set-aside-journal "
                           "sets the journal aside.\n";
  for (const auto& [name, list] : changes) {
    File* file = files.file_of(name);
    // A file the crashed run made, whose name did not reach the disk, is made again when the
    // changes allow a file that is missing.
    if (!file && fs.exists(name)) {
      err << kJournalName << " changes " << name << ", which cannot be opened" << keep;
      return Recovered::kRefused;
    }
    open[name] = file;
    for (const Placed& c : list) {
      const JournalChange& ch = *c.change;
      // What the file holds where the change wrote: fewer bytes where it ends. A cut looks
      // at one byte more than it cut: a file longer than it was then was written since.
      const std::size_t span = ch.cut ? ch.before.size() + 1 : ch.after.size();
      std::string now(span, '\0');
      const long got_n = file ? file->read_at(ch.offset, now.data(), now.size()) : 0;
      if (got_n < 0) {
        err << kJournalName << " changes " << name << ", which cannot be read" << keep;
        return Recovered::kRefused;
      }
      now.resize(static_cast<std::size_t>(got_n));
      for (std::size_t j = 0; j < span; ++j) {
        const std::uint64_t p = ch.offset + j;
        const std::optional<char> got = j < now.size() ? std::optional<char>(now[j]) : std::nullopt;
        // A cut leaves nothing past it: its bytes are the old ones or none.
        const bool own = ch.cut
                             ? (j < ch.before.size() ? got == ch.before[j] : !got)
                             : (got && ch.after[j] == *got) ||
                                   (j < ch.before.size() ? got == ch.before[j] : grown_byte(got));
        if (!own && !byte_allowed(list, p, got)) {
          err << kJournalName << ": record " << c.record << " (transaction " << c.transaction
              << ") changes " << name << " at offset " << ch.offset << ", but byte " << p << " of "
              << name
              << " holds neither what was there before nor what the run wrote: the file "
                 "was changed after the crash"
              << keep;
          return Recovered::kRefused;
        }
      }
    }
  }

  // Every committed change written again, in order, then the files synced, then the journal
  // removed.
  for (auto& [name, file] : open) {
    if (file) continue;
    std::unique_ptr<File> made = fs.open(name, OpenMode::kCreate);
    if (made && made->close()) file = files.file_of(name);
    if (!file) {
      err << "cannot make " << name << " while recovering " << kJournalName
          << "; the journal stays for the next run.\n";
      return Recovered::kFailed;
    }
  }
  // The changes of one range of a file (the pieces of a long change, the spans of a range
  // whose unchanged bytes between them the file holds) go out as one write, so that no
  // record of the file is written in two parts.
  std::size_t records = 0;
  for (const JournalTransaction& t : journal.committed) {
    for (std::size_t i = 0; i < t.size();) {
      const JournalChange& c = t[i];
      const std::size_t first = records + 1;
      if (c.cut) {
        ++i, ++records;
        if (!open[c.file]->truncate(c.offset)) {
          err << "cannot write " << c.file << " while recovering " << kJournalName << " (record "
              << first << "); the journal stays for the next run.\n";
          return Recovered::kFailed;
        }
        continue;
      }
      std::string run = c.after;
      for (++i, ++records; i < t.size() && !t[i].cut && t[i].file == c.file; ++i, ++records) {
        const std::uint64_t end = c.offset + run.size();
        if (t[i].offset != end && !(t[i].joined && t[i].offset > end)) break;
        if (t[i].offset > end) {
          // The range's unchanged bytes between two of its spans, as the file holds them.
          const auto gap = static_cast<std::size_t>(t[i].offset - end);
          run.resize(run.size() + gap);
          if (open[c.file]->read_at(end, run.data() + run.size() - gap, gap) !=
              static_cast<long>(gap)) {
            err << "cannot read " << c.file << " while recovering " << kJournalName << " (record "
                << records + 1 << "); the journal stays for the next run.\n";
            return Recovered::kFailed;
          }
        }
        run += t[i].after;
      }
      if (!open[c.file]->write_at(c.offset, run.data(), run.size())) {
        err << "cannot write " << c.file << " while recovering " << kJournalName << " (record "
            << first << "); the journal stays for the next run.\n";
        return Recovered::kFailed;
      }
    }
  }
  for (const auto& [name, file] : open) {
    if (!file->sync()) {
      err << "cannot sync " << name << " while recovering " << kJournalName
          << "; the journal stays for the next run.\n";
      return Recovered::kFailed;
    }
  }
  if (!fs.remove(kJournalName) || !fs.sync_dir()) {
    err << "cannot remove " << kJournalName
        << " after recovering it; it is recovered again by the next run.\n";
    return Recovered::kFailed;
  }
  err << "Recovered " << kJournalName << ": " << journal.committed.size() << " transaction"
      << (journal.committed.size() == 1 ? "" : "s") << " committed by a run that did not finish ("
      << records << " change" << (records == 1 ? "" : "s") << " in " << open.size() << " file"
      << (open.size() == 1 ? "" : "s") << ") written again";
  if (journal.dropped != 0) err << ", " << journal.dropped << " bytes after them dropped";
  err << ".\n";
  return Recovered::kDone;
}

}  // namespace storage
