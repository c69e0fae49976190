// Backups of files: made in a partial folder and renamed whole, put back through the journal.
#include "storage/backup.h"

#include <map>

namespace storage {
namespace {

// The folder a path lies in ("" for a name of the directory itself).
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

bool remove_folder(FileSystem& fs, const std::string& folder) {
  return fs.remove_folder(folder).ok();
}

std::optional<std::vector<std::string>> files_in_folder(FileSystem& fs, const std::string& folder,
                                                        const std::vector<std::string>& names) {
  std::optional<std::vector<FolderEntry>> entries = fs.list_dir(folder);
  if (!entries) return std::nullopt;
  std::vector<std::string> held;
  for (const std::string& name : names) {
    for (const FolderEntry& e : *entries) {
      if (e.name == name && e.kind == EntryKind::kFile) held.push_back(name);
    }
  }
  return held;
}

// The kind of the entry name in entries; nothing when there is none.
std::optional<EntryKind> kind_of(const std::vector<FolderEntry>& entries, const std::string& name) {
  for (const FolderEntry& e : entries) {
    if (e.name == name) return e.kind;
  }
  return std::nullopt;
}

BackupMade make_backup(FileSystem& fs, const std::string& folder,
                       const std::vector<std::string>& names, const std::string& like) {
  BackupMade made;
  // What is there is read from the listings: a name that cannot be looked at is never taken
  // for a missing file.
  const std::optional<std::vector<FolderEntry>> here = fs.list_dir(".");
  if (!here) {
    made.why = "cannot list the game directory";
    return made;
  }
  const std::string parent = parent_of(folder);
  const std::string name = parent.empty() ? folder : folder.substr(parent.size() + 1);
  // A parent folder made now is taken away again when the backup fails, so that nothing is
  // left of it.
  bool parent_made = false;
  auto drop_parent = [&] {
    if (parent_made) fs.remove_dir(parent);
  };
  if (!parent.empty()) {
    const std::optional<EntryKind> kind = kind_of(*here, parent);
    std::string why;
    if (!kind) {
      parent_made = fs.make_dir(parent, like, &why);
      Status synced;
      if (parent_made) synced = fs.sync_dir();
      if (!parent_made || !synced) {
        if (why.empty()) why = synced.reason();
        made.why = "cannot make the folder " + parent + (why.empty() ? "" : ": " + why);
        drop_parent();
        return made;
      }
    } else if (*kind != EntryKind::kFolder) {
      made.why = parent + " is not a folder (a file or a symbolic link is in its place)";
      return made;
    }
  }
  const std::optional<std::vector<FolderEntry>> beside =
      parent.empty() ? here : fs.list_dir(parent);
  if (!beside) {
    made.why = "cannot list the folder " + parent;
    drop_parent();
    return made;
  }
  if (kind_of(*beside, name)) {
    made.why = folder + " is there already";
    return made;
  }
  const std::string partial = folder + kPartialSuffix;
  if (kind_of(*beside, name + kPartialSuffix) && !remove_folder(fs, partial)) {
    made.why = "cannot remove " + partial + ", left by a run that did not finish";
    return made;
  }
  std::string why;
  if (!fs.make_dir(partial, like, &why)) {
    made.why = "cannot make the folder " + partial + (why.empty() ? "" : ": " + why);
    drop_parent();
    return made;
  }
  auto fail = [&](std::string what) {
    made.why = std::move(what);
    made.files = made.shared = 0;
    made.bytes = 0;
    made.left_out.clear();
    if (!remove_folder(fs, partial)) made.why += "; " + partial + " could not be removed";
    drop_parent();
    return made;
  };
  for (const std::string& file : names) {
    const std::optional<EntryKind> kind = kind_of(*here, file);
    if (!kind) continue;
    if (*kind != EntryKind::kFile) {
      made.left_out.push_back(file);
      continue;
    }
    std::optional<std::uint64_t> size;
    std::unique_ptr<File> f;
    const Status opened = fs.open(file, OpenMode::kRead, f);
    if (f) size = f->size();
    f.reset();
    if (!size) return fail("cannot read " + file + because(opened));
    const std::string copy = partial + "/" + file;
    why.clear();
    const Copied how = fs.copy_file(file, copy, &why);
    if (how == Copied::kFailed) {
      return fail("cannot copy " + file + (why.empty() ? "" : ": " + why));
    }
    if (Status owned = fs.copy_owner(like, copy, Permissions::kOwn); !owned) {
      return fail("cannot give the copy of " + file + " the owner and mode of " + like +
                  because(owned));
    }
    ++made.files;
    if (how == Copied::kShared) ++made.shared;
    made.bytes += *size;
  }
  if (!fs.sync_folder(partial)) return fail("cannot sync the folder " + partial);
  if (Status renamed = fs.rename(partial, folder); !renamed) {
    return fail("cannot rename " + partial + " to " + folder + because(renamed));
  }
  if (parent.empty() ? !fs.sync_dir() : !fs.sync_folder(parent)) {
    // The backup is whole, but a power cut could yet take its name back to the partial one.
    made.why = "cannot sync the folder " + (parent.empty() ? std::string(".") : parent);
    if (!remove_folder(fs, folder)) made.why += "; " + folder + " could not be removed";
    drop_parent();
    made.files = made.shared = 0;
    made.bytes = 0;
    return made;
  }
  made.made = true;
  return made;
}

Restored restore_backup(const RecoveryFiles& files, const std::string& folder,
                        const std::vector<std::string>& names, const JournalHeader& header,
                        std::ostream& err) {
  FileSystem& fs = files.fs;
  const std::optional<std::vector<std::string>> held = files_in_folder(fs, folder, names);
  if (!held) {
    err << "there is no backup " << folder << "; nothing was changed.\n";
    return Restored::kRefused;
  }
  if (held->empty()) {
    err << folder << " holds none of the game's files; nothing was changed.\n";
    return Restored::kRefused;
  }
  // The whole restore in one transaction: each file written whole and cut to its length.
  JournalTransaction restore;
  std::vector<std::string> changed, made;
  for (const std::string& name : *held) {
    std::optional<std::string> after;
    std::unique_ptr<File> copy;
    const Status opened = fs.open(folder + "/" + name, OpenMode::kRead, copy);
    if (copy) after = read_all(*copy);
    copy.reset();
    if (!after) {
      err << "cannot read " << folder << "/" << name << because(opened)
          << "; nothing was changed.\n";
      return Restored::kRefused;
    }
    File* file = files.file_of(name);
    if (!file && fs.exists(name)) {
      err << "cannot open " << name << " to restore it; nothing was changed.\n";
      return Restored::kRefused;
    }
    std::optional<std::string> before = file ? read_all(*file) : std::string();
    if (!before) {
      err << "cannot read " << name << "; nothing was changed.\n";
      return Restored::kRefused;
    }
    if (file && *before == *after) continue;
    changed.push_back(name);
    if (!file) made.push_back(name);
    restore.push_back({name, 0, before->substr(0, after->size()), *after});
    if (before->size() > after->size()) {
      restore.push_back(journal_cut(name, after->size(), before->substr(after->size())));
    }
  }
  if (restore.empty()) {
    err << "The game's files already hold what " << folder << " holds (" << listed(*held)
        << "); nothing was changed.\n";
    return Restored::kNothing;
  }
  Journal journal(fs, header);
  if (!journal.commit(restore)) {
    journal.remove();
    err << "cannot write the journal " << kJournalName << " to restore " << folder
        << "; nothing was changed.\n";
    return Restored::kFailed;
  }
  const std::string unfinished =
      "; the journal stays, and the next run of Orvantis finishes the restore.\n";
  for (const std::string& name : made) {
    std::unique_ptr<File> file;
    Status step = fs.open(name, OpenMode::kCreate, file);
    if (file) step = file->close();
    if (!step || !files.file_of(name)) {
      err << "cannot make " << name << " while restoring " << folder << because(step) << unfinished;
      return Restored::kUnfinished;
    }
  }
  for (const JournalChange& c : restore) {
    File& file = *files.file_of(c.file);
    const Status written =
        c.cut ? file.truncate(c.offset) : file.write_at(c.offset, c.after.data(), c.after.size());
    if (!written) {
      err << "cannot write " << c.file << " while restoring " << folder << because(written)
          << unfinished;
      return Restored::kUnfinished;
    }
  }
  for (const std::string& name : changed) {
    if (Status synced = files.file_of(name)->sync(); !synced) {
      err << "cannot sync " << name << " while restoring " << folder << because(synced)
          << unfinished;
      return Restored::kUnfinished;
    }
  }
  if (!journal.remove()) {
    err << "cannot remove " << kJournalName << " after restoring " << folder
        << "; the next run of Orvantis removes it.\n";
    return Restored::kUnfinished;
  }
  err << "Restored " << folder << ": " << listed(changed)
      << (changed.size() == 1 ? " was" : " were") << " put back";
  if (changed.size() < held->size()) err << " (the other files already held the backup's bytes)";
  err << ".\n";
  return Restored::kDone;
}

}  // namespace storage
