// The file system as one run of Orvantis sees it: it remembers which files the run changed,
// hands on every close that fails, and at the end forces what the run changed to stable
// storage, so that a run that ends with status 0 has all its work on the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "storage/forwarding_file.h"

namespace storage {

// A step of ChangedFiles that failed: which step, at which file, and the failed call's status.
struct ChangedFilesFailure {
  enum class Step {
    kClose,       // file could not be closed: what was written to it may be lost
    kSync,        // file could not be forced to stable storage by a settle
    kSyncDir,     // the directory could not be forced to stable storage by a settle (no file)
    kGiveOwner,   // file, just made, could not be given the owner, group and mode of model:
                  // it is taken away again, and the open fails
    kRemoveMade,  // file, made and refused its owner (kGiveOwner), could not be taken away
  };
  Step step = Step::kClose;
  std::string file;
  std::string model;  // kGiveOwner: the file whose owner, group and mode were to be given
  Status status;      // the failed call's
};

// Where ChangedFiles hands each failure, at the moment it happens.
using ChangedFilesSink = std::function<void(const ChangedFilesFailure& failure)>;

class ChangedFiles : public ForwardingFileSystem {
 public:
  // Wraps inner, which must outlive this object and every file opened through it; each
  // failure goes to failed (which must be set, and must not call back into this object).
  ChangedFiles(FileSystem& inner, ChangedFilesSink failed)
      : ForwardingFileSystem(inner), failed_(std::move(failed)) {}

  // Names inside a folder (a backup's, made and synced by the backup itself) are not noted.
  // Files opened here note their writes, and a failed close (an explicit one, or the one
  // when the file is let go) is handed on (kClose): a close is where a delayed write error
  // can show. A file made here (kCreate, kCreateOwn) is given the owner, group, mode and
  // extended attributes of the model file (see set_owner_model), a file of Orvantis's own
  // (kCreateOwn) without write for the group and others (Permissions::kOwn); when it cannot
  // be, that is handed on (kGiveOwner), the file is removed again (kRemoveMade when that
  // fails too) and open fails with copy_owner's status.
  using FileSystem::open;
  Status open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) override;
  Status remove(const std::string& name) override;
  Status rename(const std::string& from, const std::string& to) override;

  // The file whose owner, group, mode and extended attributes every file made here gets
  // (copy_owner), so that a file made by a run as root belongs to the game as the others
  // do; none when model is empty (the default).
  void set_owner_model(std::string model) { owner_model_ = std::move(model); }

  // Forces every file the run wrote to, truncated or made (under the name it has now: one
  // removed is left out), and then the directory when a name was made, renamed or removed,
  // to stable storage. True when all of it got there; each failure is handed on (kSync,
  // kSyncDir). A file still open for writing here is synced through that handle, so that
  // what the run holds (the lock among it) is still held while its changes settle; one
  // closed already is opened again for its sync.
  bool settle();
  // Leaves name out of the settles from now on, until it is changed again: a file that is
  // forced to stable storage by its own writer after each change (the journal, at each
  // commit) needs no second sync.
  void forget(const std::string& name) { changed_.erase(name); }

  // The names of the files changed so far.
  const std::set<std::string>& changed() const { return changed_; }

  // Notes that the file name was changed (called by the files opened here).
  void note_change(const std::string& name) { changed_.insert(name); }
  // Counts the names taken out of changed() (by a remove or a rename): a file that noted its
  // name since the count last moved needs not note it again, the set still holds it.
  std::uint64_t names_taken_out() const { return names_taken_out_; }
  // Hands on a close of name that failed, and why (kClose).
  void note_failed_close(const std::string& name, const Status& why);
  // Notes that file, opened here for writing, is open at name, or is no longer open.
  void note_open(File* file, const std::string& name) { open_[file] = name; }
  void note_closed(File* file) { open_.erase(file); }

 private:
  ChangedFilesSink failed_;
  std::string owner_model_;
  // The files open for writing, by the name each is at now (empty once removed or renamed
  // over).
  std::map<File*, std::string> open_;
  std::set<std::string> changed_;
  std::uint64_t names_taken_out_ = 0;
  bool names_changed_ = false;
};

}  // namespace storage
