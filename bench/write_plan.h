// The floor of a crash-safe night: the least file work that one run of `orvantis maint` must
// do to change the game's files as it does and survive a crash at any moment. It is found by
// running Orvantis in-process over a file system that notes which files the run reads and
// which bytes of the game's files it changes; the floor program then does that work with bare
// system calls, so that the benchmark can put the two side by side.
//
// What the floor does, given what the run changed: it takes the run's lock, reads each file
// the run reads once, whole; appends one journal (orvantis.jnl) holding the bytes that
// changed, as after-images, in large appends, syncs it and the directory that now names it;
// writes each changed range of the game's files once; syncs each changed file; removes the
// journal and syncs the directory; and writes as many bytes on the console as the run did.
//
// The run's own journal and the backups it makes before a maintenance (anything in a folder)
// are its means, not its work: their calls are passed on and never noted. A changed byte is
// one that a write of the run gave another value than the file held there (or put past the
// file's end): a write of the bytes a file already holds changes nothing, and a byte changed
// twice is one changed byte.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "storage/forwarding_file.h"

namespace bench {

// The plan is a text of lines, one step each, done in order by the floor program:
//   lock NAME                 the lock the run takes on NAME
//   read NAME SIZE            the file's SIZE bytes, read once, whole (in the order the run
//                             first reads the files)
//   create NAME               a file created or emptied: the journal, and a game file the run
//                             made that was not there before
//   write NAME OFFSET SIZE    SIZE bytes written at OFFSET (in pieces of 1 MiB): the whole
//                             journal from offset 0, or one changed range of a game file
//   truncate NAME LENGTH      a game file the run left shorter than it found it
//   sync NAME | syncdir       the file's bytes, or the directory's names, to stable storage
//   rename FROM TO | remove NAME   a game file the run renamed or removed; "remove
//                             orvantis.jnl" ends the night
//   out BYTES | err BYTES     what the run wrote on standard output and standard error
// The steps of a night that changes something: its locks, its reads, "create orvantis.jnl",
// the creates of new game files, the journal's write, "sync orvantis.jnl", "syncdir", the
// writes of the changed ranges (file by file in the order the run first changed them, each by
// offset), the truncates, one sync for each changed file, the renames and removes, "remove
// orvantis.jnl", "syncdir", then out and err. A night that changes nothing has no journal
// steps, writes or syncs.
struct PlanStep {
  std::string line;
};

// The journal's bytes: a head for the journal and its commit, then for each journal range (a
// cut counts as one, with no bytes) a head that says where it goes (file, offset, length,
// checksum) and its bytes.
inline constexpr std::uint64_t kJournalHead = 32;
inline constexpr std::uint64_t kRangeHead = 16;
// Changed bytes at most kRangeHead apart make one journal range: the unchanged bytes between
// them cost no more than another head. Changed bytes less than kWriteGap apart (a page, which
// the system writes back whole) go to the game file in one write.
inline constexpr std::uint64_t kWriteGap = 4096;

// A file system that passes every call to inner and notes what the floor needs.
class PlanRecorder : public storage::ForwardingFileSystem {
 public:
  // Wraps inner, which must outlive this object.
  explicit PlanRecorder(storage::FileSystem& inner) : ForwardingFileSystem(inner) {}

  using storage::FileSystem::open;
  storage::Status open(const std::string& name, storage::OpenMode mode,
                       std::unique_ptr<storage::File>& file) override;
  storage::Status remove(const std::string& name) override;
  storage::Status rename(const std::string& from, const std::string& to) override;

  // The floor's plan of what the run did so far (the console's bytes not among them).
  std::vector<PlanStep> steps() const;

  // True for a file of the run's own: the journal (and one set aside) and anything in a
  // folder (the backups).
  static bool own_file(const std::string& name);

  // Called by the recorded files.
  void read_seen(const std::string& name, std::uint64_t size);
  // The run writes n bytes at offset into a file that held before there (fewer bytes where
  // the file ended inside the write).
  void write_seen(const std::string& name, std::uint64_t offset, const char* bytes, std::size_t n,
                  const char* before, std::size_t before_n);
  void cut_seen(const std::string& name, std::uint64_t length);
  void lock_seen(const std::string& name);

 private:
  struct Changes {
    std::uint64_t found_size = 0;  // the file's length when the run first opened it
    std::uint64_t size = 0;        // its length now, as the run's writes and cuts left it
    bool created = false;          // the run made it
    bool emptied = false;          // ... where a file was, which it took away
    std::map<std::uint64_t, std::uint64_t> ranges;  // changed bytes: start -> end
  };
  Changes& changes(const std::string& name);
  void add_range(Changes& c, std::uint64_t start, std::uint64_t end);

  std::vector<std::string> locks_;
  std::vector<std::pair<std::string, std::uint64_t>> reads_;  // each file once: name, size
  std::vector<std::string> changed_order_;                    // files in the order first changed
  std::map<std::string, Changes> files_;                      // every game file opened
  std::vector<std::string> moves_;                            // the rename and remove steps
};

// Runs `orvantis maint` in-process on the files in directory dir (which it changes) and
// returns the plan of its floor, the console's byte counts last. exit_status gets the run's
// status.
std::vector<PlanStep> plan_floor(const std::string& dir, int& exit_status);

}  // namespace bench
