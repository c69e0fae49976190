// The run's view of the file system: changed files noted, failed closes handed on, and the
// changes settled on disk at the end.
#include "storage/changed_files.h"

#include <algorithm>

namespace storage {
namespace {

class NotedFile : public ForwardingFile {
 public:
  NotedFile(ChangedFiles& files, std::unique_ptr<File> inner, std::string name, bool writable)
      : ForwardingFile(std::move(inner)), files_(files), name_(std::move(name)) {
    if (writable) files_.note_open(this, name_);
  }
  ~NotedFile() override {
    // A destructor has no one to tell; a failed close is noted for settle() by close itself.
    if (!closed_) (void)close();
  }
  NotedFile(const NotedFile&) = delete;
  NotedFile& operator=(const NotedFile&) = delete;

  Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    note();  // a failed write may have written a part
    return inner().write_at(offset, buf, n);
  }
  Status truncate(std::uint64_t length) override {
    note();
    return inner().truncate(length);
  }
  Status close() override {
    if (closed_) return Status::error("close " + name_, "the file was closed already");
    closed_ = true;
    files_.note_closed(this);
    Status closed = inner().close();
    if (!closed.ok()) files_.note_failed_close(name_, closed);
    return closed;
  }

 private:
  // Notes the change of the file's name once, not at every write of the run's hot path, for
  // as long as no name has been taken out of the changed ones since.
  void note() {
    if (noted_ && noted_at_ == files_.names_taken_out()) return;
    files_.note_change(name_);
    noted_ = true;
    noted_at_ = files_.names_taken_out();
  }

  ChangedFiles& files_;
  std::string name_;
  bool closed_ = false;
  bool noted_ = false;
  std::uint64_t noted_at_ = 0;
};

}  // namespace

Status ChangedFiles::open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) {
  // A file in a folder (a backup's manifest) is synced, closed and given its owner by its
  // writer: noted here, the settle would look for it at a name its folder no longer has.
  if (name.find('/') != std::string::npos) return inner().open(name, mode, file);
  Status opened = inner().open(name, mode, file);
  if (!file) return opened;
  if (creates(mode)) {
    note_change(name);
    names_changed_ = true;
    if (!owner_model_.empty() && name != owner_model_) {
      if (Status owned = inner().copy_owner(
              owner_model_, name,
              mode == OpenMode::kCreateOwn ? Permissions::kOwn : Permissions::kModel);
          !owned.ok()) {
        // A file the game's user could not use is not made.
        file.reset();
        failed_({ChangedFilesFailure::Step::kGiveOwner, name, owner_model_, owned});
        if (Status removed = remove(name); !removed.ok())
          failed_({ChangedFilesFailure::Step::kRemoveMade, name, {}, std::move(removed)});
        return owned;
      }
    }
  }
  file = std::make_unique<NotedFile>(*this, std::move(file), name, writes(mode));
  return opened;
}

namespace {

// A name inside a folder of the directory (a backup's): whoever changes it syncs it.
bool in_folder(const std::string& name) { return name.find('/') != std::string::npos; }

}  // namespace

Status ChangedFiles::remove(const std::string& name) {
  if (in_folder(name)) return inner().remove(name);
  changed_.erase(name);
  ++names_taken_out_;
  names_changed_ = true;
  Status removed = inner().remove(name);
  if (removed.ok()) {
    for (auto& [file, at] : open_) {
      if (at == name) at.clear();
    }
  }
  return removed;
}

Status ChangedFiles::rename(const std::string& from, const std::string& to) {
  if (in_folder(from) && in_folder(to)) return inner().rename(from, to);
  if (Status s = inner().rename(from, to); !s.ok()) return s;
  for (auto& [file, at] : open_) {
    if (at == to) {
      at.clear();  // the file renamed over has no name now
    } else if (at == from) {
      at = to;
    }
  }
  changed_.erase(from);
  ++names_taken_out_;
  changed_.insert(to);
  names_changed_ = true;
  return {};
}

void ChangedFiles::note_failed_close(const std::string& name, const Status& why) {
  failed_({ChangedFilesFailure::Step::kClose, name, {}, why});
}

bool ChangedFiles::settle() {
  bool all = true;
  for (const std::string& name : changed_) {
    auto held = std::find_if(open_.begin(), open_.end(),
                             [&](const auto& entry) { return entry.second == name; });
    Status synced;
    if (held != open_.end()) {
      synced = held->first->sync();
    } else {
      std::unique_ptr<File> file;
      synced = inner().open(name, OpenMode::kUpdate, file);
      if (file) {
        synced = file->sync();
        Status closed = file->close();
        if (synced.ok()) synced = std::move(closed);
      }
    }
    if (!synced.ok()) {
      failed_({ChangedFilesFailure::Step::kSync, name, {}, std::move(synced)});
      all = false;
    }
  }
  if (names_changed_) {
    if (Status s = inner().sync_dir(); !s.ok()) {
      failed_({ChangedFilesFailure::Step::kSyncDir, {}, {}, std::move(s)});
      all = false;
    }
  }
  changed_.clear();
  // Every file notes its next change again: a run may settle more than once (the walk's
  // checkpoint of the journal, then the end).
  ++names_taken_out_;
  names_changed_ = false;
  return all;
}

}  // namespace storage
