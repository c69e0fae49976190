// The recording of the file layer's calls, and the faults a test's file system puts in them.
#include "tests/support/recording_file.h"

#include <algorithm>

namespace test_support {
namespace {

using storage::File;
using storage::Status;

// Wraps a file system so that calls on it, and on the files opened through it, are logged and can
// be made to fail. Each wrapper passes its Call to begin, which records it, numbers it from 1 and
// asks decide for a Fault. With no fault the call goes to the wrapped object; otherwise a failure
// is made up here. The outcome is then written back into the log by number, so the log must not be
// cleared between begin and that last step. The search functions at namespace level read such a
// log.
const char* op_word(Op op) {
  switch (op) {
    case Op::kOpen:
      return "open";
    case Op::kRead:
      return "read";
    case Op::kWrite:
      return "write";
    case Op::kSize:
      return "size";
    case Op::kCut:
      return "truncate";
    case Op::kSync:
      return "sync";
    case Op::kLock:
      return "lock";
    case Op::kIdentity:
      return "identity";
    case Op::kClose:
      return "close";
    case Op::kRemove:
      return "remove";
    case Op::kRename:
      return "rename";
    case Op::kExists:
      return "exists";
    case Op::kSyncDir:
      return "syncdir";
    case Op::kOwner:
      return "owner";
    case Op::kMakeDir:
      return "mkdir";
    case Op::kList:
      return "list";
    case Op::kRemoveDir:
      return "rmdir";
    case Op::kRemoveFolder:
      return "rmfolder";
    case Op::kFreeSpace:
      return "free";
    // The same word as kSyncDir; in text() the folder's name that follows tells the two apart.
    case Op::kSyncFolder:
      return "syncdir";
    case Op::kCopy:
      return "copy";
    case Op::kLink:
      return "link";
    case Op::kOwnedAlone:
      return "ownedalone";
  }
  // The switch names each Op, so only a value outside the enum gets here.
  return "?";
}

// A kSyncDir call has an empty name, so it is matched only when no name is asked for.
bool is(const Call& call, Op op, std::string_view name) {
  return call.op == op && (name.empty() || call.name == name);
}

}  // namespace

// A file opened through a RecordingFileSystem: each call is recorded there and done as the
// file system decides.
class RecordingFileSystem::RecordedFile : public storage::ForwardingFile {
 public:
  RecordedFile(RecordingFileSystem& fs, std::unique_ptr<File> inner, std::string name)
      : ForwardingFile(std::move(inner)), fs_(fs), name_(std::move(name)) {}

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    // The name logged is the one the file was opened by, even if it has been renamed since.
    auto [number, fault] = fs_.begin({Op::kRead, name_, offset, n});
    long got = -1;
    // Any fault but a crash turns a read of 512 bytes into one of 256, which is returned as a
    // short count, not as -1. A read of 1 byte has no half to give and fails with -1.
    if (fault.kind == Fault::Kind::kNone) {
      got = inner().read_at(offset, buf, n);
    } else if (fault.kind != Fault::Kind::kCrash && n >= 2) {
      // A short read: half of what was asked, as a damaged or truncated file would give.
      got = inner().read_at(offset, buf, n / 2);
      if (got < 0) got = -1;
    }
    // An ordinary short read at the end of the file is marked as failed too, without any fault. A
    // read of 0 bytes that returns 0 is not.
    if (got < 0 || static_cast<std::size_t>(got) < n) fs_.failed(number);
    if (got > 0) fs_.gave(number, static_cast<std::uint64_t>(got));
    return got;
  }
  Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    Call call{Op::kWrite, name_, offset, n};
    // Copied before begin, so that decide can already see the bytes.
    if (fs_.keep_bytes_) call.bytes.assign(static_cast<const char*>(buf), n);
    auto [number, fault] = fs_.begin(std::move(call));
    switch (fault.kind) {
      case Fault::Kind::kNone:
        return done(number, inner().write_at(offset, buf, n));
      case Fault::Kind::kFull:
        // A full disk still takes writes that stay inside the file, so these go through and may
        // succeed.
        if (!grows(offset, n)) return done(number, inner().write_at(offset, buf, n));
        (void)write_part(offset, buf, n, Fault::kAsFullDisk);  // the failure is what counts
        fs_.failed(number);
        // Built by hand rather than by failure(), which would give the reason set by fail_with
        // instead of the full-disk words.
        return Status::error("write " + name_, kNoSpace);
      case Fault::Kind::kTorn:
        (void)write_part(offset, buf, n, fault.kept);  // the failure below is what counts
        break;
      case Fault::Kind::kFail:
      case Fault::Kind::kCrash:
        break;
    }
    // Reached by a torn, failed or crashed write. The caller sees a failure even when a torn
    // write's kept covers all n bytes.
    fs_.failed(number);
    return fs_.failure(number);
  }
  std::optional<std::uint64_t> size() override {
    auto [number, fault] = fs_.begin({Op::kSize, name_});
    if (fault.kind != Fault::Kind::kNone) {
      fs_.failed(number);
      return std::nullopt;
    }
    std::optional<std::uint64_t> got = inner().size();
    if (!got) fs_.failed(number);
    return got;
  }
  Status truncate(std::uint64_t length) override {
    // The length cut to is stored in the Call's offset field, and text() does not print it.
    auto [number, fault] = fs_.begin({Op::kCut, name_, length});
    if (fault.kind != Fault::Kind::kNone) return refuse(number);
    return done(number, inner().truncate(length));
  }
  Status sync() override {
    auto [number, fault] = fs_.begin({Op::kSync, name_});
    if (fault.kind != Fault::Kind::kNone) return refuse(number);
    return done(number, inner().sync());
  }
  bool try_lock() override {
    auto [number, fault] = fs_.begin({Op::kLock, name_});
    // With a fault the wrapped file is not asked at all, so a refused lock is not secretly held.
    const bool locked = fault.kind == Fault::Kind::kNone && inner().try_lock();
    if (!locked) fs_.failed(number);
    return locked;
  }
  std::optional<storage::FileIdentity> identity() override {
    auto [number, fault] = fs_.begin({Op::kIdentity, name_});
    if (fault.kind != Fault::Kind::kNone) {
      fs_.failed(number);
      return std::nullopt;
    }
    return inner().identity();
  }
  // Only an explicit close is logged. Destroying a RecordedFile adds no kClose to the calls.
  Status close() override {
    auto [number, fault] = fs_.begin({Op::kClose, name_});
    if (fault.kind == Fault::Kind::kNone) return done(number, inner().close());
    // A failed close still gives the file up, as the operating system's does; a crashed
    // process closes nothing.
    if (fault.kind != Fault::Kind::kCrash) {
      (void)inner().close();  // the injected failure is the one reported
    }
    return refuse(number);
  }

 private:
  // For calls that reached the wrapped file: its own status is passed back unchanged, and a real
  // failure is marked like an injected one.
  Status done(std::uint64_t number, Status status) {
    if (!status.ok()) fs_.failed(number);
    return status;
  }
  // For calls stopped by a fault: marks the call and returns the injected failure.
  Status refuse(std::uint64_t number) {
    fs_.failed(number);
    return fs_.failure(number);
  }
  // A write ending exactly at the end of the file does not grow it. When the size cannot be had
  // the answer is false, so the write is handed on. The size comes from inner(), which keeps this
  // question out of the log.
  bool grows(std::uint64_t offset, std::size_t n) {
    std::optional<std::uint64_t> end = inner().size();
    return end && offset + n > *end;
  }
  // Writes the first kept bytes of a write; with Fault::kAsFullDisk, what falls inside the
  // file and half of the growth, and nothing when the write does not make the file longer.
  Status write_part(std::uint64_t offset, const void* buf, std::size_t n, std::size_t kept) {
    // Reached for kFull and for a kTorn left at its default kept. Only kFull has checked for
    // growth beforehand, so the check is made again here.
    if (kept == Fault::kAsFullDisk) {
      std::optional<std::uint64_t> end = inner().size();
      if (!end || offset + n <= *end) return {};
      const std::size_t inside = *end > offset ? static_cast<std::size_t>(*end - offset) : 0;
      // In a file of 1000 bytes, 300 bytes at offset 900 have 100 inside and 200 of growth, so
      // kept is 100 + 100 = 200 and the file ends at 1100. At offset 1200 nothing is inside and
      // kept is 150. An odd growth rounds down.
      kept = inside + (n - inside) / 2;
    }
    // An empty write is not handed on, as it could still have an effect: PowerCutDisk would
    // lengthen the file to offset and log a change.
    if (kept == 0) return {};
    return inner().write_at(offset, buf, std::min(kept, n));
  }

  // A plain reference, so the file system must outlive the files opened through it.
  RecordingFileSystem& fs_;
  std::string name_;
};

std::string Call::text() const {
  std::string out = op_word(op);
  // This call has no name, and going on would leave a trailing space.
  if (op == Op::kSyncDir) return out;
  out += " " + name;
  if (!to.empty()) out += " " + to;
  if (op == Op::kRead || op == Op::kWrite) {
    out += " " + std::to_string(length) + "@" + std::to_string(offset);
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const Call& call) { return out << call.text(); }

std::uint64_t find_call(const std::vector<Call>& calls, Op op, std::string_view name,
                        std::uint64_t from) {
  // A from of 0 counts as 1, and one past the last call finds nothing. To walk through all
  // matches, pass the number found plus 1 as the next from.
  for (std::uint64_t k = std::max<std::uint64_t>(from, 1); k <= calls.size(); ++k) {
    if (is(calls[k - 1], op, name)) return k;
  }
  return 0;
}

std::size_t count_calls(const std::vector<Call>& calls, Op op, std::string_view name) {
  return static_cast<std::size_t>(
      std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return is(c, op, name); }));
}

// Returns copies, which stay valid after the recording is cleared or grows.
std::vector<Call> calls_of(const std::vector<Call>& calls, Op op, std::string_view name) {
  std::vector<Call> out;
  for (const Call& c : calls) {
    if (is(c, op, name)) out.push_back(c);
  }
  return out;
}

// The default lets each call through. A derived file system overrides this to inject faults.
Fault RecordingFileSystem::decide(const Call&, std::uint64_t) { return {}; }

// The call is stored before decide is asked, so it is already counted when an override looks at
// calls(). Callers get a number rather than a reference, because calls_ may move its elements as
// it grows.
std::pair<std::uint64_t, Fault> RecordingFileSystem::begin(Call call) {
  calls_.push_back(std::move(call));
  const std::uint64_t number = calls_.size();
  return {number, decide(calls_.back(), number)};
}

Status RecordingFileSystem::failure(std::uint64_t number) const {
  // The call's own text serves as the name of the operation, so the message says which call
  // failed. The number must come from begin, as 0 would index before the first call.
  return Status::error(calls_[number - 1].text(), reason_);
}

Status RecordingFileSystem::open(const std::string& name, storage::OpenMode mode,
                                 std::unique_ptr<File>& file) {
  // Destroys any file the caller still held, and makes sure an injected failure leaves null
  // behind.
  file.reset();
  Call call{Op::kOpen, name};
  // Set before begin, so that decide can choose by mode.
  call.mode = mode;
  auto [number, fault] = begin(std::move(call));
  if (fault.kind != Fault::Kind::kNone) {
    failed(number);
    return failure(number);
  }
  Status opened = inner().open(name, mode, file);
  // Wrapped whenever a file came back, whatever the status says, so that its later calls are
  // recorded as well.
  if (file) file = std::make_unique<RecordedFile>(*this, std::move(file), name);
  if (!opened.ok() || !file) failed(number);
  return opened;
}

Status RecordingFileSystem::remove(const std::string& name) {
  auto [number, fault] = begin({Op::kRemove, name});
  if (fault.kind != Fault::Kind::kNone) {
    failed(number);
    return failure(number);
  }
  Status removed = inner().remove(name);
  if (!removed.ok()) failed(number);
  return removed;
}

Status RecordingFileSystem::rename(const std::string& from, const std::string& to) {
  // The zeros fill offset and length, which a rename does not use, to reach the second name.
  auto [number, fault] = begin({Op::kRename, from, 0, 0, to});
  if (fault.kind != Fault::Kind::kNone) {
    failed(number);
    return failure(number);
  }
  Status renamed = inner().rename(from, to);
  if (!renamed.ok()) failed(number);
  return renamed;
}

bool RecordingFileSystem::exists(const std::string& name) {
  auto [number, fault] = begin({Op::kExists, name});
  const bool there = fault.kind == Fault::Kind::kNone && inner().exists(name);
  // A plain "no such file" is marked as failed as well, so in the log a missing file looks like an
  // injected fault.
  if (!there) failed(number);
  return there;
}

Status RecordingFileSystem::sync_dir() {
  auto [number, fault] = begin({Op::kSyncDir});
  if (fault.kind != Fault::Kind::kNone) {
    failed(number);
    return failure(number);
  }
  Status synced = inner().sync_dir();
  if (!synced.ok()) failed(number);
  return synced;
}

std::optional<storage::FileIdentity> RecordingFileSystem::identity(const std::string& name) {
  auto [number, fault] = begin({Op::kIdentity, name});
  std::optional<storage::FileIdentity> id;
  if (fault.kind == Fault::Kind::kNone) id = inner().identity(name);
  if (!id) failed(number);
  return id;
}

Status RecordingFileSystem::copy_owner(const std::string& from, const std::string& to,
                                       storage::Permissions permissions) {
  Call call{Op::kOwner, from, 0, 0, to};
  // Kept in the log for a test to check, but not compared by Call's ==.
  call.permissions = permissions;
  auto [number, fault] = begin(std::move(call));
  if (fault.kind != Fault::Kind::kNone) {
    failed(number);
    return failure(number);
  }
  Status copied = inner().copy_owner(from, to, permissions);
  if (!copied.ok()) failed(number);
  return copied;
}

storage::FolderMade RecordingFileSystem::make_dir(const std::string& name,
                                                  const std::string& like) {
  // Only name is logged; like is passed on without being recorded.
  auto [number, fault] = begin({Op::kMakeDir, name});
  if (fault.kind != Fault::Kind::kNone) {
    failed(number);
    // An injected fault is reported as a failure of the kMake step.
    return {storage::FolderMade::Step::kMake, failure(number)};
  }
  storage::FolderMade made = inner().make_dir(name, like);
  if (!made.ok()) failed(number);
  return made;
}

std::optional<std::vector<storage::FolderEntry>> RecordingFileSystem::list_dir(
    const std::string& name) {
  auto [number, fault] = begin({Op::kList, name});
  std::optional<std::vector<storage::FolderEntry>> entries;
  if (fault.kind == Fault::Kind::kNone) entries = inner().list_dir(name);
  // Only a missing list is a failure. An empty list that was returned counts as a success.
  if (!entries) failed(number);
  return entries;
}

bool RecordingFileSystem::remove_dir(const std::string& name) {
  auto [number, fault] = begin({Op::kRemoveDir, name});
  const bool removed = fault.kind == Fault::Kind::kNone && inner().remove_dir(name);
  // The result carries no reason, so a caller cannot tell an injected fault from a refusal by the
  // wrapped file system.
  if (!removed) failed(number);
  return removed;
}

Status RecordingFileSystem::remove_folder(const std::string& name) {
  auto [number, fault] = begin({Op::kRemoveFolder, name});
  if (fault.kind != Fault::Kind::kNone) {
    failed(number);
    return failure(number);
  }
  Status removed = inner().remove_folder(name);
  if (!removed.ok()) failed(number);
  return removed;
}

std::optional<std::uint64_t> RecordingFileSystem::free_space(const std::string& name) {
  auto [number, fault] = begin({Op::kFreeSpace, name});
  std::optional<std::uint64_t> free;
  if (fault.kind == Fault::Kind::kNone) free = inner().free_space(name);
  // An answer of 0 bytes free is still an answer and is not marked as failed.
  if (!free) failed(number);
  return free;
}

bool RecordingFileSystem::sync_folder(const std::string& name) {
  auto [number, fault] = begin({Op::kSyncFolder, name});
  const bool synced = fault.kind == Fault::Kind::kNone && inner().sync_folder(name);
  if (!synced) failed(number);
  return synced;
}

storage::CopyMade RecordingFileSystem::copy_file(const std::string& from, const std::string& to) {
  auto [number, fault] = begin({Op::kCopy, from, 0, 0, to});
  if (fault.kind != Fault::Kind::kNone) {
    failed(number);
    // An injected fault is reported at the kOpen step, before anything was handed to the wrapped
    // file system.
    return {storage::Copied::kFailed, storage::CopyMade::Step::kOpen, failure(number)};
  }
  storage::CopyMade copied = inner().copy_file(from, to);
  // Only kFailed marks the call; any other outcome is passed back unmarked.
  if (copied.how == storage::Copied::kFailed) failed(number);
  return copied;
}

storage::Link RecordingFileSystem::link_at(const std::string& name) {
  auto [number, fault] = begin({Op::kLink, name});
  if (fault.kind != Fault::Kind::kNone) {
    failed(number);
    // The same answer as for a name that is no link, so only the failed mark in the log tells the
    // two apart.
    return storage::Link::kNone;
  }
  // Not marked whatever the answer is, since kNone is also an ordinary result.
  return inner().link_at(name);
}

bool RecordingFileSystem::owned_alone(const std::string& name, const std::string& like) {
  // The model file like goes into the Call's second name.
  auto [number, fault] = begin({Op::kOwnedAlone, name, 0, 0, like});
  const bool alone = fault.kind == Fault::Kind::kNone && inner().owned_alone(name, like);
  // An honest false is marked as failed too, as in exists.
  if (!alone) failed(number);
  return alone;
}

}  // namespace test_support
