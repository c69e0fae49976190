// The calls of the file layer as data: a file system for tests that wraps another and keeps
// every call made through it (its kind, the file, the offset and length) in order, so that a
// test finds a call by what it is rather than by a line of text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "storage/forwarding_file.h"

namespace test_support {

// The kinds of call of a File and a FileSystem.
enum class Op {
  kOpen,
  kRead,
  kWrite,
  kSize,
  kCut,  // File::truncate
  kSync,
  kLock,
  kIdentity,  // of an open file, or of a name
  kClose,
  kRemove,
  kRename,
  kExists,
  kSyncDir,  // the directory of the file system itself
  kOwner,    // copy_owner
  kMakeDir,
  kList,
  kRemoveDir,
  kRemoveFolder,
  kFreeSpace,
  kSyncFolder,
  kCopy,
  kLink,        // link_at: whether a name is a symbolic or hard link
  kOwnedAlone,  // owned_alone: whether a name is Orvantis's own alone (to: the model file)
};

// One call. Two calls are the same call when their kind, names, offset and length are.
struct Call {
  Call() = default;
  // A call of kind op on name (for rename, copy and owner, from name to to; for owned_alone,
  // name and its model file); offset and length as below.
  Call(Op op_, std::string name_ = {}, std::uint64_t offset_ = 0, std::uint64_t length_ = 0,
       std::string to_ = {})
      : op(op_), name(std::move(name_)), offset(offset_), length(length_), to(std::move(to_)) {}

  Op op = Op::kOpen;
  std::string name;          // the file or folder; for rename, copy, owner and owned_alone the
                             // first name
  std::uint64_t offset = 0;  // read and write: where; cut: the length cut to
  std::uint64_t length = 0;  // read and write: how many bytes were asked for
  std::string to;            // rename, copy, owner and owned_alone: the second name
  storage::OpenMode mode = storage::OpenMode::kUpdate;              // open: how
  storage::Permissions permissions = storage::Permissions::kModel;  // owner: what was asked
  bool failed = false;    // the call returned a failure (or, for a read, less than asked)
  std::uint64_t got = 0;  // a read: how many bytes it gave
  std::string bytes;      // a write's bytes, when the recording keeps them

  bool operator==(const Call& other) const {
    return op == other.op && name == other.name && offset == other.offset &&
           length == other.length && to == other.to;
  }
  // The call as a line, for messages: "write r.dat 4584@252", "rename a.daf a.dat", "syncdir".
  std::string text() const;
};
std::ostream& operator<<(std::ostream& out, const Call& call);

// The number (counted from 1) of the first call at or after number from that is op on name
// (on any name when name is empty); 0 when there is none.
std::uint64_t find_call(const std::vector<Call>& calls, Op op, std::string_view name = {},
                        std::uint64_t from = 1);
// How many of calls are op on name (on any name when name is empty).
std::size_t count_calls(const std::vector<Call>& calls, Op op, std::string_view name = {});
// The calls of calls that are op on name (on any name when name is empty), in order.
std::vector<Call> calls_of(const std::vector<Call>& calls, Op op, std::string_view name = {});

// What the file system of a test does with one call instead of handing it on.
struct Fault {
  enum class Kind {
    kNone,   // the call goes through
    kFail,   // the call fails and nothing of it is done; a read gives half of what was asked
    kTorn,   // a write: its first `kept` bytes reach the file, then it fails
    kFull,   // a write: the disk is full; one that makes its file longer writes what falls
             // inside the file and half of the growth and fails with the system's words for
             // a full disk; one inside the file goes through
    kCrash,  // the call fails and nothing reaches the disk, not even a close: what is on
             // disk is what a process killed here would leave
  };
  // kTorn's kept when the write is to tear as a full disk would (see kFull), failing whole
  // when it does not make its file longer.
  static constexpr std::size_t kAsFullDisk = static_cast<std::size_t>(-1);

  Kind kind = Kind::kNone;
  std::size_t kept = kAsFullDisk;
};

// The system's words for a full disk, the reason of Fault::kFull's failures.
inline constexpr const char* kNoSpace = "No space left on device";

// Wraps a file system, which must outlive it, and keeps every call made through it (and
// through the files it opens), failed ones too, with their outcome.
class RecordingFileSystem : public storage::ForwardingFileSystem {
 public:
  explicit RecordingFileSystem(storage::FileSystem& inner) : ForwardingFileSystem(inner) {}

  using FileSystem::open;
  storage::Status open(const std::string& name, storage::OpenMode mode,
                       std::unique_ptr<storage::File>& file) override;
  storage::Status remove(const std::string& name) override;
  storage::Status rename(const std::string& from, const std::string& to) override;
  bool exists(const std::string& name) override;
  storage::Status sync_dir() override;
  std::optional<storage::FileIdentity> identity(const std::string& name) override;
  storage::Status copy_owner(const std::string& from, const std::string& to,
                             storage::Permissions permissions) override;
  storage::FolderMade make_dir(const std::string& name, const std::string& like) override;
  std::optional<std::vector<storage::FolderEntry>> list_dir(const std::string& name) override;
  bool remove_dir(const std::string& name) override;
  storage::Status remove_folder(const std::string& name) override;
  std::optional<std::uint64_t> free_space(const std::string& name) override;
  bool sync_folder(const std::string& name) override;
  storage::CopyMade copy_file(const std::string& from, const std::string& to) override;
  // A failed link_at says kNone (the name could not be looked at), a failed owned_alone false.
  storage::Link link_at(const std::string& name) override;
  bool owned_alone(const std::string& name, const std::string& like) override;

  // Every call so far, in order: call number k (counted from 1) is calls()[k - 1].
  const std::vector<Call>& calls() const { return calls_; }
  // How many calls were made so far.
  std::uint64_t count() const { return calls_.size(); }
  // Forgets the calls so far; the count starts again from 0.
  void clear() { calls_.clear(); }
  // Whether the bytes of each write are kept in its Call (they are not unless asked for).
  void keep_bytes(bool on) { keep_bytes_ = on; }

  // The reason a failed call gives, in the system's words ("Input/output error"); "an
  // injected failure" unless set. A full disk gives kNoSpace whatever this is.
  void fail_with(std::string reason) { reason_ = std::move(reason); }
  const std::string& reason() const { return reason_; }

 protected:
  // What to do with call number (from 1) call, just recorded: the recording lets every call
  // through, a faulty file system decides by its rules. Also called for the calls of the
  // files opened through it.
  virtual Fault decide(const Call& call, std::uint64_t number);

 private:
  class RecordedFile;  // a file opened through this file system

  // Records call and returns its number (from 1) and what to do with it.
  std::pair<std::uint64_t, Fault> begin(Call call);
  // Marks call number as having failed.
  void failed(std::uint64_t number) { calls_[number - 1].failed = true; }
  // Notes that call number, a read, gave got bytes.
  void gave(std::uint64_t number, std::uint64_t got) { calls_[number - 1].got = got; }
  // The failure that call number gives.
  storage::Status failure(std::uint64_t number) const;

  std::vector<Call> calls_;
  bool keep_bytes_ = false;
  std::string reason_ = "an injected failure";
};

}  // namespace test_support
