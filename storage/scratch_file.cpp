// The scratch file that only a commit puts in place.
#include "storage/scratch_file.h"

#include <utility>

namespace storage {

ScratchFile::ScratchFile(FileSystem& fs, std::string name, std::string target, OwnerModel owner)
    : fs_(fs), name_(std::move(name)), target_(std::move(target)), owner_(std::move(owner)) {}

// A destructor has no one to tell; a scratch file left behind is removed by the next run's.
ScratchFile::~ScratchFile() { (void)discard(); }

Status ScratchFile::create() {
  Status opened = fs_.open(name_, OpenMode::kCreate, file_);
  // Without a handle made_ stays false, so a file already under that name is not removed.
  made_ = file_ != nullptr;
  return opened;
}

Status ScratchFile::close() {
  // Moved out first: file_ is null even after a failed close, so commit() will not close again.
  std::unique_ptr<File> file = std::move(file_);
  if (!file) return Status::error("close " + name_, "the scratch file is not open");
  return file->close();
}

Replacement ScratchFile::commit() {
  if (file_) {
    if (Status closed = close(); !closed.ok()) return {Replaced::kNotSynced, std::move(closed)};
  }
  Replacement done =
      fs_.replace(name_, target_, owner_.name.empty() ? target_ : owner_.name, owner_.permissions);
  if (done.outcome == Replaced::kDone || done.outcome == Replaced::kNotDurable) made_ = false;
  return done;
}

Status ScratchFile::discard() {
  file_.reset();
  if (!made_) return {};
  // Cleared before the removal, so a failed one is not tried again by the destructor.
  made_ = false;
  return fs_.remove(name_);
}

}  // namespace storage
