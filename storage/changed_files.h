// The file system as one run of Orvantis sees it: it remembers which files the run changed,
// reports every close that fails, and at the end forces what the run changed to stable
// storage, so that a run that ends with status 0 has all its work on the disk.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "storage/forwarding_file.h"
#include "storage/trouble.h"

namespace storage {

class ChangedFiles : public ForwardingFileSystem {
 public:
  // Wraps inner, which must outlive this object and every file opened through it; failures
  // go to trouble.
  ChangedFiles(FileSystem& inner, Trouble& trouble)
      : ForwardingFileSystem(inner), trouble_(trouble) {}

  // Names inside a folder (a backup's, made and synced by the backup itself) are not noted.
  // Files opened here note their writes, and a failed close (an explicit one, or the one
  // when the file is let go) is reported: a close is where a delayed write error can show.
  std::unique_ptr<File> open(const std::string& name, OpenMode mode) override;
  bool remove(const std::string& name) override;
  bool rename(const std::string& from, const std::string& to) override;

  // Forces every file the run wrote to, truncated or made (under the name it has now: one
  // removed is left out), and then the directory when a name was made, renamed or removed,
  // to stable storage. True when all of
  // it got there; each failure is reported. The files should be closed by then (an open one
  // is synced all the same).
  bool settle();

  // The names of the files changed so far.
  const std::set<std::string>& changed() const { return changed_; }

  // Notes that the file name was changed (called by the files opened here).
  void note_change(const std::string& name) { changed_.insert(name); }
  // Counts the names taken out of changed() (by a remove or a rename): a file that noted its
  // name since the count last moved needs not note it again, the set still holds it.
  std::uint64_t names_taken_out() const { return names_taken_out_; }
  // Reports a close of name that failed.
  void note_failed_close(const std::string& name);

 private:
  Trouble& trouble_;
  std::set<std::string> changed_;
  std::uint64_t names_taken_out_ = 0;
  bool names_changed_ = false;
};

}  // namespace storage
