// Backups of files: made in a partial folder, given a manifest and renamed whole; checked
// against the manifest and put back through the journal.
#include "storage/backup.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "storage/crc32c.h"
#include "storage/transaction.h"

namespace storage {
namespace {

// The folder a path lies in ("" for a name of the directory itself).
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

constexpr std::string_view kManifestMark = "orvantis backup manifest 1\n";

// Eight lower-case hex digits.
std::string hex8(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(v));
  return buf;
}

std::optional<std::uint32_t> parse_hex8(std::string_view s) {
  if (s.size() != 8) return std::nullopt;
  std::uint32_t v = 0;
  for (const char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  return v;
}

// A length in decimal, no leading zero, no more than a 64-bit count holds.
std::optional<std::uint64_t> parse_size(std::string_view s) {
  if (s.empty() || s.size() > 20 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// The CRC-32C and length of what file holds, read in pieces; nothing on an error, or when
// the reads end before the length the file gives.
std::optional<std::pair<std::uint32_t, std::uint64_t>> crc_of(File& file) {
  const std::optional<std::uint64_t> size = file.size();
  if (!size) return std::nullopt;
  std::vector<char> buf(64 * 1024);
  std::uint32_t crc = 0;
  for (std::uint64_t at = 0; at < *size;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), *size - at));
    const long n = file.read_at(at, buf.data(), want);
    if (n < 0 || static_cast<std::size_t>(n) != want) return std::nullopt;
    crc = crc32c(crc, buf.data(), want);
    at += want;
  }
  return std::make_pair(crc, *size);
}

bool listed_in(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::uint64_t backup_margin(std::uint64_t bytes) {
  return std::max<std::uint64_t>(std::uint64_t{1} << 20, bytes / 100);
}

std::string encode_manifest(const std::vector<ManifestEntry>& entries) {
  std::string out(kManifestMark);
  for (const ManifestEntry& e : entries) {
    out += "file " + e.name + " " + std::to_string(e.size) + " " + hex8(e.crc) + "\n";
  }
  out += "check " + hex8(crc32c(0, out.data(), out.size())) + "\n";
  return out;
}

namespace {

using Fault = BackupFault::Kind;

// Says fault in *out (when out is given): no entries.
std::optional<std::vector<ManifestEntry>> faulty(BackupFault* out, Fault kind, int line = 0,
                                                 std::string name = {}, Status status = {}) {
  if (out) *out = BackupFault{kind, line, std::move(name), std::move(status)};
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<ManifestEntry>> parse_manifest(std::string_view bytes,
                                                         const std::vector<std::string>& names,
                                                         BackupFault* fault) {
  if (bytes.size() > kManifestLimit) return faulty(fault, Fault::kTooLong);
  if (!bytes.starts_with(kManifestMark)) return faulty(fault, Fault::kNoMark);
  std::vector<ManifestEntry> entries;
  std::size_t at = kManifestMark.size();
  for (int line = 2;; ++line) {
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) return faulty(fault, Fault::kNoCheckLine);
    const std::string_view text = bytes.substr(at, end - at);
    if (text.starts_with("check ")) {
      const std::optional<std::uint32_t> crc = parse_hex8(text.substr(6));
      if (!crc) return faulty(fault, Fault::kBadCheckLine, line);
      if (end + 1 != bytes.size()) return faulty(fault, Fault::kAfterCheckLine);
      if (*crc != crc32c(0, bytes.data(), at)) return faulty(fault, Fault::kCheckDiffers);
      return entries;
    }
    // "file NAME SIZE CRC"
    if (!text.starts_with("file ")) return faulty(fault, Fault::kNeitherEntryNorCheck, line);
    const std::string_view rest = text.substr(5);
    const std::size_t s1 = rest.find(' ');
    const std::size_t s2 = s1 == std::string_view::npos ? s1 : rest.find(' ', s1 + 1);
    if (s2 == std::string_view::npos || rest.find(' ', s2 + 1) != std::string_view::npos) {
      return faulty(fault, Fault::kNotAnEntry, line);
    }
    const std::string name(rest.substr(0, s1));
    const std::optional<std::uint64_t> size = parse_size(rest.substr(s1 + 1, s2 - s1 - 1));
    const std::optional<std::uint32_t> crc = parse_hex8(rest.substr(s2 + 1));
    if (!listed_in(names, name)) return faulty(fault, Fault::kNotBackedUp, line);
    if (!size || !crc) return faulty(fault, Fault::kNotAnEntry, line);
    for (const ManifestEntry& e : entries) {
      if (e.name == name) return faulty(fault, Fault::kListedTwice, line, name);
    }
    entries.push_back({name, *size, *crc});
    at = end + 1;
  }
}

std::optional<std::vector<ManifestEntry>> check_backup(FileSystem& fs, const std::string& folder,
                                                       const std::vector<std::string>& names,
                                                       BackupFault* fault) {
  const std::optional<std::vector<FolderEntry>> entries = fs.list_dir(folder);
  if (!entries) return faulty(fault, Fault::kNoFolder);
  const auto kind = [&](const std::string& name) -> std::optional<EntryKind> {
    for (const FolderEntry& e : *entries) {
      if (e.name == name) return e.kind;
    }
    return std::nullopt;
  };
  const std::optional<EntryKind> manifest_kind = kind(kManifestName);
  if (!manifest_kind) return faulty(fault, Fault::kNoManifest);
  if (*manifest_kind != EntryKind::kFile) return faulty(fault, Fault::kManifestNotRegular);
  // Read bounded: one byte past the limit tells a manifest that is too long.
  std::unique_ptr<File> file;
  Status opened = fs.open(folder + "/" + kManifestName, OpenMode::kReadOwn, file);
  if (!file) return faulty(fault, Fault::kManifestUnreadable, 0, {}, std::move(opened));
  std::string bytes(kManifestLimit + 1, '\0');
  const long got = file->read_at(0, bytes.data(), bytes.size());
  file.reset();
  if (got < 0) return faulty(fault, Fault::kManifestUnreadable);
  bytes.resize(static_cast<std::size_t>(got));
  std::optional<std::vector<ManifestEntry>> listed = parse_manifest(bytes, names, fault);
  if (!listed) return std::nullopt;
  for (const FolderEntry& e : *entries) {
    if (e.name == kManifestName) continue;
    const bool in_manifest = std::any_of(listed->begin(), listed->end(),
                                         [&](const ManifestEntry& m) { return m.name == e.name; });
    if (!in_manifest) return faulty(fault, Fault::kUnlisted, 0, e.name);
  }
  for (const ManifestEntry& m : *listed) {
    const std::optional<EntryKind> k = kind(m.name);
    if (!k) return faulty(fault, Fault::kMissing, 0, m.name);
    if (*k != EntryKind::kFile) return faulty(fault, Fault::kNotRegular, 0, m.name);
  }
  return listed;
}

bool partial_is_ours(FileSystem& fs, const std::string& folder,
                     const std::vector<std::string>& names) {
  const std::optional<std::vector<FolderEntry>> entries = fs.list_dir(folder);
  if (!entries) return false;
  return std::all_of(entries->begin(), entries->end(), [&](const FolderEntry& e) {
    return e.kind == EntryKind::kFile && (e.name == kManifestName || listed_in(names, e.name));
  });
}

bool remove_folder(FileSystem& fs, const std::string& folder) {
  return fs.remove_folder(folder).ok();
}

// Nothing when the folder cannot be listed, an empty list when it holds none of names;
// restore_backup words the two refusals differently. The result keeps the order of names, and a
// folder or symbolic link under one of the names does not count.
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

namespace {

// One backup being made, step by step; each step returns false once made_ says why it failed
// (and what it made is taken away again).
class BackupMaker {
 public:
  BackupMaker(FileSystem& fs, const std::string& folder, const std::vector<std::string>& names,
              const std::string& like)
      : fs_(fs),
        folder_(folder),
        names_(names),
        like_(like),
        parent_(parent_of(folder)),
        name_(parent_.empty() ? folder : folder.substr(parent_.size() + 1)) {}

  BackupMade make() {
    if (look() && room() && make_parent() && choose() && copy_all() && write_manifest() &&
        put_in_place()) {
      made_.made = true;
      made_.folder = chosen_;
    }
    return made_;
  }

 private:
  // The listing of the directory, the parent folder and the files to copy with their
  // lengths, known before anything is made; a name that cannot be looked at is never taken
  // for a missing file.
  bool look();
  // Room for every copy in full: a copy may share its blocks or keep the file's holes, but
  // what the file system will do is not known ahead.
  bool room();
  // The parent folder, made now when it is missing (and taken away again on a failure).
  bool make_parent();
  // The name and its partial folder: a stale partial of ours is removed; anything at the name
  // itself, or anything else at a partial's name, is left and the next name tried, so that
  // nobody can stop the backups by putting a folder there.
  bool choose();
  bool copy_all();
  bool write_manifest();
  // The partial folder synced, renamed to its name, and the folder holding it synced.
  bool put_in_place();

  // Notes the step that failed at path (with to, and the failed call's status).
  void note(BackupMade::Stop stop, std::string path, Status status = {}, std::string to = {}) {
    made_.stop = stop;
    made_.path = std::move(path);
    made_.to = std::move(to);
    made_.status = std::move(status);
  }
  // A failure before the partial folder is made.
  bool stop(BackupMade::Stop stop, std::string path, Status status = {}) {
    note(stop, std::move(path), std::move(status));
    made_.left_out.clear();
    drop_parent();
    return false;
  }
  // The folder path that make_dir did not make (or that was made, but not synced).
  bool no_folder(std::string path, FolderMade folder) {
    made_.folder_failed = folder.failed;
    stop(BackupMade::Stop::kMakeFolder, std::move(path), std::move(folder.status));
    made_.to = like_;
    return false;
  }
  // A failure once the partial folder (or with whole, the backup itself) is there.
  bool fail(BackupMade::Stop stop, std::string path, Status status = {}, std::string to = {},
            bool whole = false) {
    note(stop, std::move(path), std::move(status), std::move(to));
    const std::string& at = whole ? chosen_ : partial_;
    if (!remove_folder(fs_, at)) made_.not_removed = at;
    made_.files = made_.shared = 0;
    made_.bytes = 0;
    made_.left_out.clear();
    drop_parent();
    return false;
  }
  void drop_parent() {
    // What is left of the folder made now is taken away; one that will not go stays empty.
    if (parent_made_) (void)fs_.remove_dir(parent_);
  }

  FileSystem& fs_;
  const std::string& folder_;
  const std::vector<std::string>& names_;
  const std::string& like_;
  const std::string parent_, name_;
  BackupMade made_;
  std::optional<std::vector<FolderEntry>> here_;
  std::optional<EntryKind> parent_kind_;
  std::vector<std::string> sources_;
  std::uint64_t bytes_ = 0;
  bool parent_made_ = false;
  std::string chosen_, partial_;
  std::vector<ManifestEntry> manifest_;
};

bool BackupMaker::look() {
  here_ = fs_.list_dir(".");
  if (!here_) {
    note(BackupMade::Stop::kListDirectory, ".");
    return false;
  }
  if (!parent_.empty()) {
    parent_kind_ = kind_of(*here_, parent_);
    if (parent_kind_ && *parent_kind_ != EntryKind::kFolder) {
      note(BackupMade::Stop::kParentNotFolder, parent_);
      return false;
    }
  }
  for (const std::string& file : names_) {
    const std::optional<EntryKind> kind = kind_of(*here_, file);
    if (!kind) continue;
    if (*kind != EntryKind::kFile) {
      made_.left_out.push_back(file);
      continue;
    }
    std::optional<std::uint64_t> size;
    std::unique_ptr<File> f;
    const Status opened = fs_.open(file, OpenMode::kRead, f);
    if (f) size = f->size();
    f.reset();
    if (!size) {
      made_.left_out.clear();
      note(BackupMade::Stop::kReadFile, file, opened);
      return false;
    }
    sources_.push_back(file);
    bytes_ = *size > UINT64_MAX - bytes_ ? UINT64_MAX : bytes_ + *size;
  }
  return true;
}

bool BackupMaker::room() {
  const std::string room_at = parent_.empty() || !parent_kind_ ? std::string(".") : parent_;
  const std::optional<std::uint64_t> free = fs_.free_space(room_at);
  if (!free) return true;
  const std::uint64_t margin = backup_margin(bytes_);
  const std::uint64_t needed = margin > UINT64_MAX - bytes_ ? UINT64_MAX : bytes_ + margin;
  if (*free >= needed) return true;
  made_.needed = needed;
  made_.free = *free;
  made_.left_out.clear();
  made_.copies = bytes_;
  made_.margin = margin;
  note(BackupMade::Stop::kNoRoom, room_at);
  return false;
}

bool BackupMaker::make_parent() {
  if (parent_.empty() || parent_kind_) return true;
  FolderMade folder = fs_.make_dir(parent_, like_);
  parent_made_ = folder.ok();
  if (parent_made_) folder.status = fs_.sync_dir();
  if (parent_made_ && folder.status.ok()) return true;
  return no_folder(parent_, std::move(folder));
}

bool BackupMaker::choose() {
  const std::optional<std::vector<FolderEntry>> beside =
      parent_.empty() ? here_ : fs_.list_dir(parent_);
  if (!beside) return stop(BackupMade::Stop::kListFolder, parent_);
  for (int k = 1; k <= kBackupNames && chosen_.empty(); ++k) {
    const std::string candidate = k == 1 ? name_ : name_ + "-" + std::to_string(k);
    if (kind_of(*beside, candidate)) continue;
    const std::string stale = candidate + kPartialSuffix;
    const std::string stale_path = parent_.empty() ? stale : parent_ + "/" + stale;
    if (kind_of(*beside, stale)) {
      if (!partial_is_ours(fs_, stale_path, names_) || !remove_folder(fs_, stale_path)) {
        made_.left_alone.push_back(stale_path);
        continue;
      }
    }
    chosen_ = parent_.empty() ? candidate : parent_ + "/" + candidate;
  }
  if (chosen_.empty()) return stop(BackupMade::Stop::kNoFreeName, folder_);
  partial_ = chosen_ + kPartialSuffix;
  if (FolderMade folder = fs_.make_dir(partial_, like_); !folder.ok()) {
    return no_folder(partial_, std::move(folder));
  }
  return true;
}

bool BackupMaker::copy_all() {
  for (const std::string& file : sources_) {
    const std::string copy = partial_ + "/" + file;
    CopyMade copied = fs_.copy_file(file, copy);
    if (copied.how == Copied::kFailed) {
      made_.copy_failed = copied.failed;
      return fail(BackupMade::Stop::kCopyFile, file, std::move(copied.status), copy);
    }
    if (Status owned = fs_.copy_owner(like_, copy, Permissions::kOwn); !owned.ok()) {
      return fail(BackupMade::Stop::kCopyOwner, file, std::move(owned), like_);
    }
    // The manifest vouches for what the copy holds, read back from it.
    std::unique_ptr<File> f;
    const Status opened = fs_.open(copy, OpenMode::kReadOwn, f);
    std::optional<std::pair<std::uint32_t, std::uint64_t>> crc;
    if (f) crc = crc_of(*f);
    f.reset();
    if (!crc) return fail(BackupMade::Stop::kReadCopy, copy, opened);
    manifest_.push_back({file, crc->second, crc->first});
    ++made_.files;
    if (copied.how == Copied::kShared) ++made_.shared;
    made_.bytes += crc->second;
  }
  return true;
}

bool BackupMaker::write_manifest() {
  const std::string at = partial_ + "/" + kManifestName;
  const std::string text = encode_manifest(manifest_);
  std::unique_ptr<File> f;
  Status step = fs_.open(at, OpenMode::kCreateOwn, f);
  if (f) step = f->write_at(0, text.data(), text.size());
  if (f && step.ok()) step = f->sync();
  if (f) {
    Status closed = f->close();
    if (step.ok()) step = std::move(closed);
  }
  if (step.ok()) step = fs_.copy_owner(like_, at, Permissions::kOwn);
  if (!step.ok()) return fail(BackupMade::Stop::kWriteManifest, at, std::move(step));
  return true;
}

bool BackupMaker::put_in_place() {
  if (!fs_.sync_folder(partial_)) return fail(BackupMade::Stop::kSyncFolder, partial_);
  if (Status renamed = fs_.rename(partial_, chosen_); !renamed.ok()) {
    return fail(BackupMade::Stop::kRename, partial_, std::move(renamed), chosen_);
  }
  // The backup is whole, but a power cut could yet take its name back to the partial one.
  if (parent_.empty() ? !fs_.sync_dir().ok() : !fs_.sync_folder(parent_)) {
    return fail(BackupMade::Stop::kSyncFolder, parent_.empty() ? std::string(".") : parent_, {}, {},
                true);
  }
  return true;
}

}  // namespace

BackupMade make_backup(FileSystem& fs, const std::string& folder,
                       const std::vector<std::string>& names, const std::string& like) {
  return BackupMaker(fs, folder, names, like).make();
}

namespace {

using RestoreStop = RestoreOutcome::Stop;

RestoreOutcome& settle(RestoreOutcome& out, Restored outcome, RestoreStop stop,
                       std::string file = {}) {
  out.outcome = outcome;
  out.stop = stop;
  out.file = std::move(file);
  return out;
}

// The backup's copies, each read whole and held to its manifest's length and CRC-32C before
// any game file is looked at, so that a backup that is not whole changes nothing; false when
// one is not (out says which).
bool read_copies(FileSystem& fs, const std::string& folder,
                 const std::vector<ManifestEntry>& manifest, std::vector<std::string>& copies,
                 RestoreOutcome& out) {
  for (const ManifestEntry& m : manifest) {
    const std::string at = folder + "/" + m.name;
    std::optional<std::string> after;
    std::unique_ptr<File> copy;
    const Status opened = fs.open(at, OpenMode::kReadOwn, copy);
    std::optional<std::uint64_t> size;
    if (copy) size = copy->size();
    if (size && *size != m.size) {
      out.size = *size;
      out.listed = m.size;
      settle(out, Restored::kRefused, RestoreStop::kCopyLength, at);
      return false;
    }
    if (size) after = read_all(*copy);
    copy.reset();
    if (!after) {
      out.status = opened;
      settle(out, Restored::kRefused, RestoreStop::kReadCopy, at);
      return false;
    }
    if (after->size() != m.size || crc32c(0, after->data(), after->size()) != m.crc) {
      settle(out, Restored::kRefused, RestoreStop::kCopyCrc, at);
      return false;
    }
    copies.push_back(std::move(*after));
  }
  return true;
}

// The files the restore changes: each game file that differs from its copy, and those of them
// missing, to be made. False when a game file cannot be had (out says which).
bool plan_restore(const RecoveryFiles& files, const std::vector<ManifestEntry>& manifest,
                  const std::vector<std::string>& copies, std::vector<std::size_t>& changed,
                  std::vector<std::string>& made, RestoreOutcome& out) {
  for (std::size_t k = 0; k < manifest.size(); ++k) {
    const std::string& name = manifest[k].name;
    File* file = files.file_of(name);
    if (!file && files.fs.exists(name)) {
      settle(out, Restored::kRefused, RestoreStop::kOpenFile, name);
      return false;
    }
    const std::optional<std::string> before = file ? read_all(*file) : std::string();
    if (!before) {
      settle(out, Restored::kRefused, RestoreStop::kReadFile, name);
      return false;
    }
    if (file && *before == copies[k]) continue;
    out.changed.push_back(name);
    changed.push_back(k);
    if (!file) made.push_back(name);
  }
  return true;
}

// The game's files as a restore's transaction reaches them: through the run's own handles
// (files.file_of), never a second one of the same file; a missing file is empty until its
// first write or cut, which makes it, so that nothing is made before the journal holds the
// restore. The step and file of the first failure below are noted for the outcome.
class RestoreBelow : public ForwardingFileSystem {
 public:
  RestoreBelow(const RecoveryFiles& files, std::vector<std::string> names,
               std::vector<std::string> made)
      : ForwardingFileSystem(files.fs),
        files_(files),
        names_(std::move(names)),
        made_(std::move(made)) {}
  using FileSystem::open;
  Status open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) override {
    if (!listed_in(names_, name)) return inner().open(name, mode, file);
    file = std::make_unique<RunHandle>(*this, name);
    return {};
  }
  RestoreStop stop = RestoreStop::kWriteFile;  // of the first failure
  std::string failed;                          // its file

 private:
  class RunHandle : public File {
   public:
    RunHandle(RestoreBelow& below, std::string name) : below_(below), name_(std::move(name)) {}
    long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
      File* f = target();
      return f ? f->read_at(offset, buf, n) : 0;
    }
    Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
      return noted(made(), [&](File& f) { return f.write_at(offset, buf, n); });
    }
    std::optional<std::uint64_t> size() override {
      File* f = target();
      return f ? f->size() : std::optional<std::uint64_t>(0);
    }
    Status truncate(std::uint64_t length) override {
      return noted(made(), [&](File& f) { return f.truncate(length); });
    }
    Status sync() override {
      File* f = target();
      return f ? f->sync() : Status();
    }
    bool try_lock() override { return false; }
    std::optional<FileIdentity> identity() override { return std::nullopt; }
    // The run's handle stays open: the run closes it.
    Status close() override { return {}; }

   private:
    // The run's handle, or nullptr while the file is still to be made.
    File* target() {
      if (listed_in(below_.made_, name_) && !made_now_) return nullptr;
      return below_.files_.file_of(name_);
    }
    // Makes the file when it is still to be made; the failed call's Status when that fails.
    Status made() {
      if (!listed_in(below_.made_, name_) || made_now_) return {};
      std::unique_ptr<File> file;
      Status opened = below_.files_.fs.open(name_, OpenMode::kCreate, file);
      if (file) opened = file->close();
      if (opened.ok() && !below_.files_.file_of(name_)) {
        opened = Status::error("open " + name_, "made, but it cannot be opened");
      }
      if (!opened.ok()) below_.note(RestoreStop::kMakeFile, name_);
      made_now_ = opened.ok();
      return opened;
    }
    template <typename Call>
    Status noted(Status made, Call call) {
      if (!made.ok()) return made;
      Status done = call(*target());
      if (!done.ok()) below_.note(RestoreStop::kWriteFile, name_);
      return done;
    }
    RestoreBelow& below_;
    std::string name_;
    bool made_now_ = false;
  };
  void note(RestoreStop why, const std::string& name) {
    if (!failed.empty()) return;
    stop = why;
    failed = name;
  }
  const RecoveryFiles& files_;
  std::vector<std::string> names_, made_;
};

// Puts the copies of changed into the game's files as one transaction: each file written
// whole and cut to its copy's length, journaled and committed, then written below; then each
// synced. Settles out with what stopped it, or leaves it for the journal's removal.
bool commit_restore(const RecoveryFiles& files, Journal& journal,
                    const std::vector<std::string>& copies, const std::vector<std::size_t>& changed,
                    const std::vector<std::string>& made, RestoreOutcome& out) {
  RestoreBelow below(files, out.changed, made);
  TransactionFileSystem txn(below);
  txn.set_journal(&journal);
  std::vector<std::unique_ptr<File>> open;
  for (const std::string& name : out.changed) open.push_back(txn.open(name, OpenMode::kUpdate));
  txn.begin();
  for (std::size_t k = 0; k < changed.size(); ++k) {
    const std::string& after = copies[changed[k]];
    out.status = open[k]->write_at(0, after.data(), after.size());
    if (out.status.ok()) out.status = open[k]->truncate(after.size());
    if (!out.status.ok()) {
      // A held write fails only when the file's length cannot be had. The transaction is
      // left uncommitted: dropped with txn, it journals and writes nothing.
      settle(out, Restored::kRefused, RestoreStop::kReadFile, out.changed[k]);
      return false;
    }
  }
  const Committed committed = txn.commit();
  for (std::unique_ptr<File>& f : open) (void)f->close();  // the run's handles stay open
  if (committed == Committed::kNotJournaled) {
    out.status = txn.failure();
    // What is left of it holds nothing committed; should its removal fail, the next run
    // removes it.
    (void)journal.remove();
    settle(out, Restored::kFailed, RestoreStop::kJournal);
    return false;
  }
  if (committed == Committed::kNotApplied) {
    out.status = txn.failure();
    settle(out, Restored::kUnfinished, below.stop, below.failed);
    return false;
  }
  for (const std::string& name : out.changed) {
    out.status = files.file_of(name)->sync();
    if (!out.status.ok()) {
      settle(out, Restored::kUnfinished, RestoreStop::kSyncFile, name);
      return false;
    }
  }
  out.status = Status();
  return true;
}

}  // namespace

RestoreOutcome restore_backup(const RecoveryFiles& files, const std::string& folder,
                              const std::vector<std::string>& names, const JournalHeader& header) {
  RestoreOutcome out;
  FileSystem& fs = files.fs;
  if (!fs.list_dir(folder)) return settle(out, Restored::kRefused, RestoreStop::kNoBackup);
  const std::optional<std::vector<ManifestEntry>> manifest =
      check_backup(fs, folder, names, &out.fault);
  if (!manifest) return settle(out, Restored::kRefused, RestoreStop::kNotWhole);
  if (manifest->empty()) return settle(out, Restored::kRefused, RestoreStop::kHoldsNone);
  for (const ManifestEntry& m : *manifest) out.held.push_back(m.name);
  std::vector<std::string> copies;
  if (!read_copies(fs, folder, *manifest, copies, out)) return out;
  std::vector<std::size_t> changed;
  std::vector<std::string> made;
  if (!plan_restore(files, *manifest, copies, changed, made, out)) return out;
  if (changed.empty()) return settle(out, Restored::kNothing, RestoreStop::kNone);
  Journal journal(fs, header);
  if (!commit_restore(files, journal, copies, changed, made, out)) return out;
  out.status = journal.remove();
  if (!out.status.ok()) return settle(out, Restored::kUnfinished, RestoreStop::kRemoveJournal);
  return settle(out, Restored::kDone, RestoreStop::kNone);
}

}  // namespace storage
