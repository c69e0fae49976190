// The file layer: every byte that Orvantis reads from or writes to the game's files goes
// through these two small interfaces, so that a test can count the calls or fail any one.
// Each platform has one implementation of its own (file_posix.cpp, ...), picked by the build;
// the comments below are the contract every implementation keeps, and
// file_contract_test.cpp holds each built implementation to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "storage/status.h"

namespace storage {

// A file opened to be written (kUpdate, kCreate) is never reached through a symbolic link,
// and never one that has another name too (a hard link), which the write would change as
// well: nothing outside the directory is ever written, created or emptied.
enum class OpenMode {
  kUpdate,     // read and write an existing file ("r+b"); fails when the file is missing, is a
               // symbolic link or has another name
  kCreate,     // read and write a new, empty file: whatever was at the name (a stale file, a
               // symbolic link) is removed first, never followed or emptied in place
  kRead,       // read an existing file only (a symbolic link at a bare name is followed: a
               // read changes nothing; inside a folder no name is followed, see FileSystem)
  kReadOwn,    // read an existing regular file of Orvantis's own (the journal, the history, a
               // backup's copy or manifest): never reached through a symbolic link, never a
               // FIFO, a device or a folder (refused, not waited on), never a file with a
               // second name (no file of Orvantis's own has one)
  kCreateOwn,  // as kCreate, for a file of Orvantis's own: made readable and writable by this
               // user only, until copy_owner gives it the owner's permissions (Permissions::kOwn)
};

// Whether mode makes a new file (kCreate, kCreateOwn), and whether it writes (those and
// kUpdate).
inline bool creates(OpenMode mode) {
  return mode == OpenMode::kCreate || mode == OpenMode::kCreateOwn;
}
inline bool writes(OpenMode mode) { return mode == OpenMode::kUpdate || creates(mode); }

// Which permissions copy_owner gives.
enum class Permissions {
  kModel,  // the model's own mode: a file of the game, which the game's group may write too
  kOwn,    // the model's mode without write permission for the group and others: a file of
           // Orvantis's own (the journal, the history, a backup), which the game's group may
           // read but never change
};

// What stands at a name, looked at without following a symbolic link there.
enum class Link {
  kNone,      // a file with this one name, or nothing at all
  kSymbolic,  // a symbolic link (on Windows a reparse point: a symbolic link or a junction)
  kHard,      // a file that has another name too (a hard link), in this directory or another
};

// Which file a handle or a name refers to: two handles or names with equal identities are
// the same file (on POSIX the device and inode numbers).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// One open file. Offsets are absolute: there is no file position to manage. Bytes go to and
// from the disk as they are: there is no text mode, no line-end translation, on any platform.
class File {
 public:
  // Closes the file if close() was not called, without a check (call close() to know).
  virtual ~File() = default;
  // Reads up to n bytes at offset into buf; returns the count read (less than n only at the
  // end of the file), or -1 on an error.
  virtual long read_at(std::uint64_t offset, void* buf, std::size_t n) = 0;
  // The n bytes at offset where the file already holds them in memory, to be read only: the
  // bytes read_at would give, valid until the next call on this file (of any kind: a write
  // may move or change them). Empty when they are not in memory as one piece (a file on the
  // disk, a range across two of a cache's blocks or past the end of the file, n of 0): the
  // caller then reads them with read_at. Never reads the file: a view costs no call below.
  // A wrapper that changes or watches what reads give must not hand this call on.
  virtual std::span<const std::uint8_t> view(std::uint64_t offset, std::size_t n) {
    (void)offset, (void)n;
    return {};
  }
  // Writes n bytes at offset (growing the file, a gap filled with zeros); ok when all n
  // bytes were written. On a failure the file may hold a part of them (a full disk takes what
  // fits, then refuses the rest): a caller that must not leave a part cuts the file back
  // (append and append_record below do).
  virtual Status write_at(std::uint64_t offset, const void* buf, std::size_t n) = 0;
  // The length of the file in bytes, or nothing on an error.
  virtual std::optional<std::uint64_t> size() = 0;
  // Cuts or extends the file to length bytes; ok on success.
  virtual Status truncate(std::uint64_t length) = 0;
  // Forces what was written to stable storage; ok on success. Until it returns ok, a
  // power cut may lose any part of what was written since the last sync.
  virtual Status sync() = 0;
  // Takes an exclusive lock on the file without waiting; true when held. While it is held,
  // try_lock through any other handle of the same file, in this process or another, fails;
  // reading or writing the file through another handle does not (a platform whose locks are
  // mandatory locks a byte range that no reader touches). Closing the file, or the end of
  // the process, drops the lock.
  virtual bool try_lock() = 0;
  // Which file this handle has open, or nothing on an error.
  virtual std::optional<FileIdentity> identity() = 0;
  // True when the file is a regular file, not a directory, a FIFO or a device: only then do
  // its length and its bytes mean anything.
  virtual bool regular() { return true; }
  // Closes the file and says whether the system accepted everything written through it
  // (a close can be where a delayed write error shows); the file is closed either way, and
  // every later call on this handle fails.
  virtual Status close() = 0;
};

// What stands at a name in a folder, looked at without following a symbolic link.
enum class EntryKind {
  kFile,    // a regular file
  kFolder,  // a directory
  kOther,   // a symbolic link, a FIFO, a device, ...
};

// One entry of a folder.
struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;
  friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

// How copy_file made its copy.
enum class Copied {
  kFailed,   // no copy: nothing is left at the new name
  kShared,   // a reflink: the copy shares the file's blocks on the disk until either changes
  kWritten,  // the bytes were copied
};

// What copy_file did: how, and when it failed, the step that failed and the failed call's
// Status (the call, its file, the system's reason).
struct [[nodiscard]] CopyMade {
  enum class Step {
    kNone,
    kOpen,       // the file could not be used: it cannot be opened, is a symbolic link or no
                 // regular file, grew shorter while it was copied, or nothing is copied here
                 // (the status's reason says which)
    kMake,       // the copy could not be made at its name
    kFindData,   // the file's extents that hold data could not be found
    kCopyBytes,  // the system's copy of the bytes failed
    kRead,       // the file could not be read
    kWrite,      // the copy could not be written
    kSetLength,  // the copy could not be given the file's length
    kSync,       // the copy could not be forced to stable storage
    kClose,      // the copy could not be closed
  };
  Copied how = Copied::kFailed;
  Step failed = Step::kNone;  // kNone unless how is kFailed
  Status status;              // ok unless how is kFailed
};

// What make_dir did: nothing failed (ok()), or the step that failed and the failed call's
// Status (the call, its name, the system's reason).
struct [[nodiscard]] FolderMade {
  enum class Step {
    kNone,
    kLookAtModel,  // the file whose owner and mode the folder takes could not be looked at
    kMake,         // the folder could not be made at its name
    kGiveOwner,    // the folder could not be given the model's owner and mode (it was taken
                   // away again)
  };
  Step failed = Step::kNone;
  Status status;
  bool ok() const { return failed == Step::kNone; }
};

// What replace did.
enum class Replaced {
  kDone,          // target holds the scratch file's bytes, the new name on stable storage
  kOwnerNotKept,  // scratch could not be given target's owner, group and mode: nothing replaced
  kNotSynced,     // scratch could not be synced: nothing replaced
  kNotRenamed,    // the rename failed: nothing replaced
  kNotDurable,    // target was replaced, but the directory could not be synced: a power cut
                  // may yet bring the old target back
};

// What replace did, and the status of the step that failed (ok on kDone).
struct Replacement {
  Replaced outcome = Replaced::kDone;
  Status status;
};

// The directory the files live in. Names are bare file names such as "gxdata.dat", or paths
// inside the directory's folders (see the folders below). The real file system holds the
// directory open for its whole life and reaches every name from that handle, folder by
// folder, each folder opened without following a symbolic link: whatever another program puts
// at a folder's name meanwhile (a link to a folder elsewhere), a call reaches nothing outside
// the directory. A name with an empty, "." or ".." part, or one that begins with "/", is
// refused by every call ("." alone is the directory itself, for the calls on folders); on
// Windows, where they are separators too, so is a name holding a backslash or a colon.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens name in mode (kCreate makes a new file readable and writable by everyone the
  // process's umask allows) into file; on a failure file is null and the status says why
  // (is_not_found() when the file does not exist).
  virtual Status open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) = 0;
  // As above, for a caller that needs no reason: the file, or nullptr when it cannot be
  // opened. (A wrapper that overrides open says `using FileSystem::open;` to keep this one.)
  std::unique_ptr<File> open(const std::string& name, OpenMode mode) {
    std::unique_ptr<File> file;
    // The file, or nullptr, is the whole answer of this form: the reason is dropped on purpose.
    (void)open(name, mode, file);
    return file;
  }
  // Behaves like rm -f name: ok if removed, a failure if it could not be (a missing file
  // included, is_not_found()).
  virtual Status remove(const std::string& name) = 0;
  // Renames from over to, replacing to in one step: at every moment to is the old file or
  // the new one. Ok on success. Nothing is synced. A platform that cannot rename over an
  // open file (Windows) first closes the handles opened here that hold the lock on to (their
  // lock ends there); any other handle on to the caller closes.
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  // True when something is at name (a symbolic link too, even one that leads nowhere).
  virtual bool exists(const std::string& name) = 0;
  // Forces the directory's entries (a rename, a created or removed file) to stable storage;
  // ok on success.
  virtual Status sync_dir() = 0;
  // Which file the name now refers to, or nothing when there is none (or on an error). A
  // symbolic link is not followed: the identity is the link's own.
  virtual std::optional<FileIdentity> identity(const std::string& name) = 0;
  // Whether name is a symbolic link or a file with another name; kNone also when nothing is
  // there or it cannot be looked at (an open then says why). Files held in memory have no links.
  virtual Link link_at(const std::string& name) {
    (void)name;
    return Link::kNone;
  }
  // Gives the file to the owner, group and mode (permissions, as permissions says) of the file
  // from, and the extended attributes from has (its access control list among them; with
  // kOwn, no entry of it grants write to anybody but the owner), when from exists; ok on
  // success and when from does not exist. Neither name is followed through a symbolic link,
  // and to is refused when it has a second name (a hard link) or is no regular file or folder:
  // what is given away is only ever the file at to. A folder given a file's mode gets search
  // permission wherever that mode gives read, as make_dir gives it.
  // An implementation without owners keeps what it has of them.
  virtual Status copy_owner(const std::string& from, const std::string& to,
                            Permissions permissions) = 0;

  // Puts the file scratch in the place of target, whole, for good. The caller has written
  // scratch completely and closed every handle it held on it, and on target too where it
  // can (a platform may refuse to rename over an open file). replace then, in this order,
  // each step through the calls above (so that a wrapper sees every one): gives scratch
  // target's owner, group and mode; opens scratch, forces its bytes to stable storage and
  // closes it; renames scratch over target in one step; forces the directory to stable
  // storage. At every moment target is whole, old or new. On every result but kDone and
  // kNotDurable nothing was replaced and scratch is left where it was, for the caller to
  // remove. The status is the failed step's (ok on kDone).
  Replacement replace(const std::string& scratch, const std::string& target);
  // As above, but scratch is given the owner, group and mode of model (with permissions, as
  // copy_owner gives them) in place of target's: a file of Orvantis's own put in the place of
  // one that somebody else may have made (kOwnerNotKept then names model).
  Replacement replace(const std::string& scratch, const std::string& target,
                      const std::string& model, Permissions permissions);

  // Folders inside the directory (the backups). A name inside a folder is a path: the
  // folder's name, "/", the name in it ("orvantis-backups/2026-12-26-040007-day278"); every
  // call above takes such names too, and no part of such a name is ever followed through a
  // symbolic link, its last part included, in any mode (kRead of "folder/link" fails). Each
  // call below fails where the implementation has no folders (the files held in memory, the
  // dry run's overlay): a dry run never makes or removes one.
  //
  // Makes the folder name where nothing is (not even a symbolic link), and gives it the owner
  // and group of the file like and like's permissions without write for the group and others
  // (every folder Orvantis makes is its own), with search permission added wherever they give
  // read (a folder cannot be entered without it): a model of 0660 gives 0750. No access
  // control list is left on it. ok() on success; else nothing is left at name (unless
  // another program put something there meanwhile), and the step that failed and its status
  // say why.
  virtual FolderMade make_dir(const std::string& name, const std::string& like) {
    (void)like;
    return {FolderMade::Step::kMake, Status::error("make " + name, "folders cannot be made here")};
  }
  // The entries of the folder name ("." for the directory itself), sorted by name, without
  // "." and ".."; nothing when name is missing, is no folder (a symbolic link to one included:
  // it is not followed) or cannot be read.
  virtual std::optional<std::vector<FolderEntry>> list_dir(const std::string& name) {
    (void)name;
    return std::nullopt;
  }
  // Removes the empty folder name; true on success.
  virtual bool remove_dir(const std::string& name) {
    (void)name;
    return false;
  }
  // Removes the folder name and what it holds, as a careful rm -r does: the folder is opened
  // once (never through a symbolic link) and its entries are listed and removed through that
  // handle, so that whatever is put at its name meanwhile, nothing outside it is touched. A
  // symbolic link in it is removed itself, never followed; nothing is ever descended into. A
  // folder inside it, or anything on another file system, is not Orvantis's: it is left, and
  // the folder with it (the other files in it are removed), and the status names it. The
  // folder itself is removed only while what is at its name is still the folder that was
  // opened. A symbolic link or a file at name is no folder: left, a failure. Ok when nothing
  // is left at name; is_not_found() when nothing was there.
  virtual Status remove_folder(const std::string& name);
  // True when what stands at name (not followed through a symbolic link) belongs to the owner
  // of the file like, and neither its group nor others may write it: a file or folder of
  // Orvantis's own, which nobody else can have put there or changed since. False when either
  // cannot be looked at. An implementation without owners (the files held in memory,
  // Windows, whose files take their folder's permissions) says true.
  virtual bool owned_alone(const std::string& name, const std::string& like) {
    (void)name, (void)like;
    return true;
  }
  // The bytes this user may still write on the file system that holds name (a file or a
  // folder; "." for the directory; a name where nothing is yet: the file system of the folder
  // that would hold it), or nothing when the system cannot tell.
  virtual std::optional<std::uint64_t> free_space(const std::string& name) {
    (void)name;
    return std::nullopt;
  }
  // Forces the entries of the folder name to stable storage; true on success.
  virtual bool sync_folder(const std::string& name) {
    (void)name;
    return false;
  }
  // Copies the regular file from (never reached through a symbolic link) into a new file to,
  // made where nothing is (not even a link), and forces the copy to stable storage. Where the
  // file system can, the copy shares from's blocks (a reflink); else its bytes are copied,
  // only those the file holds: a hole of a sparse file stays a hole in the copy where the file
  // system allows. The copy has the length from had when it was opened, never more. Never a
  // hard link: a write to either never shows in the other. The copy is readable and writable
  // by this user only (copy_owner gives it the game's). On kFailed nothing is left at to, and
  // the step that failed and its status say why.
  virtual CopyMade copy_file(const std::string& from, const std::string& to) {
    (void)to;
    return {Copied::kFailed, CopyMade::Step::kOpen,
            Status::error("copy " + from, "files cannot be copied here")};
  }
};

// Whether every call of a FileSystem takes name: its parts, split on '/', none empty, "." or
// "..", which would lead out of the folder named or the directory ("." alone, the directory
// itself, is taken). The implementations refuse any other name, with kRefusedName.
bool plain_name(const std::string& name);
inline constexpr const char* kRefusedName =
    "its name has an empty, \".\" or \"..\" part, which is refused";

// What lock_at_name found.
enum class LockAtName {
  kLocked,   // the file holds the lock, and it is the file at the name
  kBusy,     // another handle holds the lock on the file at the name
  kGone,     // the name was taken away and nothing could be opened at it again
  kUnknown,  // which file is locked, or which is at the name, could not be found out
  kMoving,   // the file at the name was replaced again and again: nothing is locked
};

// Takes the lock on file, which was opened as name in mode, and makes sure that the file
// locked is still the one at name: another program (datatrim) may have renamed a new file
// over it between the open and the lock, and a lock on the file it replaced guards nothing.
// When it is no longer the one, file is opened at name again (the old one closed, its lock
// dropped) and locked again, up to attempts times in all. On kLocked file is the locked file
// at name; on kBusy it is open and holds no lock; on kGone, kUnknown and kMoving
// it is null.
LockAtName lock_at_name(FileSystem& fs, const std::string& name, OpenMode mode,
                        std::unique_ptr<File>& file, int attempts = 5);

// The real file system of the platform, for files in directory root ("." for the current
// directory).
std::unique_ptr<FileSystem> make_real_file_system(const std::string& root);

// Appends are whole or absent: an append that fails cuts the file back to the length it had
// before (unless the cut fails too), so that no part of a line or a record is left at its end.
// A power cut before the file is synced can still leave a part: see File::sync.

// The whole of a file's bytes, in one read; nothing when its length cannot be had or the read
// comes up short.
std::optional<std::string> read_all(File& file);

// Appends n bytes at the end of file; ok when all were written.
Status append(File& file, const void* buf, std::size_t n);

// Appends one record of n bytes to a file of n-byte records: at the end of the file, or, when
// the file ends in a partial record, at the next record boundary with the partial record
// completed by zero bytes, so that no record of the file is ever read out of its place. Ok
// when all were written.
Status append_record(File& file, const void* buf, std::size_t n);

}  // namespace storage
