// A scratch file beside a file that is replaced whole: it is written out in full, and only
// commit() puts it in the target's place. One that is given up, or let go without a commit,
// is removed, so that a half-written scratch file never takes the target's place and never
// stays behind.
#pragma once

#include <memory>
#include <string>

#include "storage/file.h"

namespace storage {

// Whose owner, group and mode the scratch file takes when it is put in place: by default the
// target's own (the file it replaces), or those of another file of the same FileSystem.
struct OwnerModel {
  std::string name;  // empty: the target
  Permissions permissions = Permissions::kModel;
};

class ScratchFile {
 public:
  // The scratch file name in fs, to take target's place with the owner, group and mode of
  // owner; nothing is made until create(). fs must outlive this object.
  ScratchFile(FileSystem& fs, std::string name, std::string target, OwnerModel owner = {});
  // Unless commit() put the scratch file in place, or discard() ran: lets go of it and
  // removes it, without a word (call discard() to know whether the removal failed).
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Makes the scratch file (emptied when it exists) and opens it; on a failure nothing is
  // there to remove and the status says why.
  Status create();
  // The open scratch file. REQUIRES: create() succeeded and close() has not run.
  File& file() { return *file_; }
  // Closes the scratch file and says whether the system accepted everything written to it.
  // REQUIRES: create() succeeded.
  Status close();
  // Puts the scratch file in target's place with FileSystem::replace, given the owner
  // model's owner, group and mode (closing it first when close() has not run: a failed close
  // is reported as kNotSynced, nothing replaced), and reports what replace reports. On kDone and
  // kNotDurable the scratch file is the target now; on every other result it is still there, and is
  // removed by discard() or at the end of this object. REQUIRES: create() succeeded.
  Replacement commit();
  // Gives the scratch file up: lets go of the handle (without a check) and removes the file.
  // Ok when it was removed, or when nothing is left to remove (create() failed, or commit()
  // put the file in place).
  Status discard();

 private:
  FileSystem& fs_;
  std::string name_;
  std::string target_;
  OwnerModel owner_;
  std::unique_ptr<File> file_;
  bool made_ = false;  // the scratch file is there under name_, for commit or removal
};

}  // namespace storage
