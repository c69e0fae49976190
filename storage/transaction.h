// Transactions over the game's files: while one is open, every write to a file opened here is
// held in memory (the file's changed byte ranges and its new length) and reads see the held
// bytes; nothing reaches the files below. A commit writes the held changes to the redo journal
// and forces it to stable storage, then writes them to the files below; so that after a crash
// each transaction is in the game's files wholly (the next run writes it again from the
// journal) or not at all. With no transaction open, every call goes straight through.
//
// What is held is changes of bytes and of lengths: a file made inside a transaction
// (OpenMode::kCreate) is made at once, empty, and its bytes wait for the commit like any other;
// a cut into bytes the file below holds is held as the file's new length, and the commit
// journals the bytes it takes away (their before-image, in cut records after the file's
// changes) and cuts the file below after writing its changes. A rename of a file with held
// changes is refused while a transaction is open.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/forwarding_file.h"
#include "storage/held_bytes.h"
#include "storage/held_image.h"
#include "storage/journal.h"
#include "storage/write_plan.h"

namespace storage {

// What a commit did.
enum class Committed {
  kDone,          // journaled (when there is a journal) and written to the files below
  kNotJournaled,  // the journal could not be written or synced: nothing of the transaction
                  // reached the files, which hold every earlier transaction
  kNotApplied,    // journaled, but a write to a file below failed: the journal holds the
                  // transaction for the next run
};

class TransactionFileSystem : public ForwardingFileSystem {
 public:
  // A file shorter than this below when first written in a transaction is held whole (its
  // bytes in one buffer, a write a copy wherever it lands); a longer one (the message base)
  // by its changed ranges alone.
  static constexpr std::uint64_t kWholeBelow = 512 * 1024;

  // Over inner, which must outlive this object and every file opened through it; files
  // shorter than whole_below held whole.
  explicit TransactionFileSystem(FileSystem& inner, std::uint64_t whole_below = kWholeBelow)
      : ForwardingFileSystem(inner), whole_below_(whole_below) {}
  TransactionFileSystem(const TransactionFileSystem&) = delete;
  TransactionFileSystem& operator=(const TransactionFileSystem&) = delete;

  // The journal that commits go to, which must outlive this object; without one (a dry run,
  // whose files are in memory anyway) a commit writes the held changes straight through.
  void set_journal(Journal* journal) { journal_ = journal; }

  using FileSystem::open;
  Status open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) override;
  // Drops what is held for name, then removes it.
  Status remove(const std::string& name) override;
  // Refused while from or to has held changes.
  Status rename(const std::string& from, const std::string& to) override;

  // Opens a transaction (none must be open): from now on writes are held.
  void begin();
  // Gives the next commit a note: bytes of the caller's, journaled with the transaction's
  // changes (as storage/journal.h's note records) and handed back by recovery should the
  // transaction be written again from the journal. Held until the commit, which drops it
  // whatever its result; a later call replaces it, an empty note is none. A transaction with
  // no changes journals nothing, its note neither; without a journal the note is dropped.
  // Refused, the note held before kept, when it is longer than journal_format::kMaxNote.
  Status set_note(std::string note);
  bool open_transaction() const { return open_; }
  // The bytes held so far in the open transaction.
  std::uint64_t held_bytes() const { return held_bytes_; }
  // Ends the open transaction: its changes journaled, then written below. Whatever the
  // result, nothing is held afterwards and no transaction is open. After a result other
  // than kDone every later write is refused: the run must stop.
  Committed commit();
  // Whether a commit failed: the files below must not be written any more in this run.
  bool failed() const { return failure_ != Committed::kDone; }
  // The call that failed in the failed commit, with the system's reason when there is one.
  const Status& failure() const { return failed_call_; }
  // Whether the journal holds a transaction that did not reach the files below whole, which
  // only the next run's recovery may finish: the journal must stay.
  bool journal_needed() const { return failure_ == Committed::kNotApplied; }

 private:
  // The files opened here, whose writes in a transaction are held; only they reach what
  // follows.
  class TransactionFile;

  // What one file holds in the open transaction (for the files opened here): its changed
  // bytes in ranges, or the file whole.
  struct Held {
    std::map<std::uint64_t, HeldBytes> ranges;  // changed bytes by offset, apart and not
                                                // touching one another
    bool whole = false;                         // held in image instead, ranges empty
    HeldImage image;                            // when whole: the bytes written, the length of them
    std::uint64_t length = 0;                   // the file's length in the transaction
    std::uint64_t below_length = 0;             // and below it, when it was first written
    // The range the last write went into, where the next one most often goes too (a walk's
    // next reply, the same record again); ranges.end() when there is none.
    std::map<std::uint64_t, HeldBytes>::iterator last = ranges.end();
  };
  // What is held for name, or nullptr when nothing is.
  Held* held(const std::string& name);
  // Changes whenever a file's Held is begun or let go: a Held* found under an earlier
  // generation may be gone, a nullptr found then may now be one.
  std::uint64_t held_generation() const { return held_generation_; }
  // What is held for name, begun now over the file below of length below_length: whole when
  // that is short enough.
  Held& hold(const std::string& name, std::uint64_t below_length);
  // How many bytes held is holds.
  static std::uint64_t count(const Held& held);
  // Counts n more bytes held, or n bytes no longer held.
  void add_held(std::uint64_t n) { held_bytes_ += n; }
  void drop_held(std::uint64_t n) { held_bytes_ -= n; }
  // Makes room in range for need bytes: the memory left from the last transaction's largest
  // range when it is enough, else a quarter more.
  void grow(HeldBytes& range, std::size_t need);

  // The handles opened here, by name, for writing at a commit (called by the files).
  void opened(const std::string& name, File* below, bool writable) {
    handles_.emplace(name, Handle{below, writable});
  }
  void closed(const std::string& name, File* below);

  // One held range at a commit: where it starts and its bytes, in the held ranges' memory or
  // a whole file's image.
  struct HeldRange {
    std::uint64_t start;
    std::string_view bytes;
    std::uint64_t end() const { return start + bytes.size(); }
  };
  // The held ranges of one file whose bytes differ from those below, as the writes that put
  // them there (storage/write_plan.h), in the order of their offsets.
  struct Changed {
    const std::string* name;
    std::vector<PlannedWrite> writes;
    // The length the file is cut to after the writes, when that is below the length it had.
    std::optional<std::uint64_t> cut;
  };
  // Compares each held range with the bytes below it, read in pieces, and journals the spans
  // that differ (with their bytes before) as they are found, the range's unchanged bytes at
  // its start and end with them; the ranges with any are listed in changed, file by file, a
  // range that starts less than a page after the changed one before it (inside the file
  // below) written with it, the unchanged bytes between them taken from the same reads.
  Status build(std::vector<Changed>& changed);
  class FileBuild;
  // Journals the cut of name (whose file below is below, length below_length) to length: the
  // bytes it takes away read from below a cut record at a time, the last first, as the journal
  // holds them. The failed read's or journal write's Status.
  Status journal_cut(const std::string& name, File& below, std::uint64_t length,
                     std::uint64_t below_length);
  // One span for the journal, of the file its encoder was last given (to_file), written out
  // as the journal's writes fill; joined: it goes on with the range of the span before it.
  Status journal_span(std::uint64_t offset, std::string_view before, std::string_view after,
                      bool joined) {
    if (!journal_) return {};
    if (after.size() > kSpanPiece) return journal_long_span(offset, before, after, joined);
    journal_->encoder().span(offset, before, after, joined);
    return journal_->flush();
  }
  // A span longer than kSpanPiece goes to the encoder in pieces of that many bytes, so that
  // the journal's writes stay bounded; nearly every span is one piece.
  static constexpr std::size_t kSpanPiece = 64 * 1024;
  Status journal_long_span(std::uint64_t offset, std::string_view before, std::string_view after,
                           bool joined);
  // Writes each changed range whole to the files below, in one write (with the ranges it is
  // merged with), then cuts each file held shorter; the first failure stops it.
  Status apply(const std::vector<Changed>& changed);
  void drop();
  HeldBytes spare_;        // the memory of the last transaction's largest range, empty
  HeldImage spare_image_;  // the memory of the last transaction's largest image, empty
  std::uint64_t whole_below_;
  std::string note_;  // for the next commit

  Journal* journal_ = nullptr;
  bool open_ = false;
  Committed failure_ = Committed::kDone;
  Status failed_call_;  // of the failed commit
  std::map<std::string, Held> held_;
  std::uint64_t held_generation_ = 1;
  std::uint64_t held_bytes_ = 0;
  struct Handle {
    File* file;
    bool writable;
  };
  std::multimap<std::string, Handle> handles_;  // the open files below, by name
};

}  // namespace storage
