// Backups of files: a folder that holds a copy of each of a list of files, made whole or not
// at all (it takes its name only once every copy is on stable storage), and put back whole or
// not at all as one transaction (storage/transaction.h), so that a crash at any moment of a
// restore leaves the old files or the restored ones once the next run has recovered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file.h"
#include "storage/journal.h"
#include "storage/recovery.h"

namespace storage {

// The end of the name of a folder whose copies are still being made: it is no backup.
inline constexpr const char* kPartialSuffix = ".partial";

// The name of the manifest in a backup folder: no game file has it.
inline constexpr const char* kManifestName = "orvantis.manifest";

// The most bytes a manifest may have: one of the game's few files takes a line of under 60.
inline constexpr std::size_t kManifestLimit = 64 * 1024;

// The room a backup asks for beyond the bytes of its copies: 1 MiB, or 1 % of the bytes when
// that is more (the folders, the manifest, the blocks a file system rounds each copy up to).
std::uint64_t backup_margin(std::uint64_t bytes);

// One file a backup holds, as its manifest lists it.
struct ManifestEntry {
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;  // the CRC-32C of its bytes
  friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};

// The manifest of a backup, written into its folder last, once every copy is on stable
// storage: what makes a folder one of Orvantis's backups. Plain text, each line ended by a
// line feed alone:
//
//   orvantis backup manifest 1
//   file gxdata.dat 33792 0b3e5a1f
//   file gxsmf.dat 1200 c0ffee42
//   check 5d1a0c3e
//
// The first line is the mark, always the same; then one "file" line a copy, in the order the
// copies were made: its name, its length in decimal (no leading zero) and the CRC-32C of its
// bytes in eight lower-case hex digits; last the CRC-32C of every byte before the "check"
// line, in the same form, and nothing after it. The check finds a damaged or hand-made
// manifest; the folder's permissions (no write for the game's group) keep out a forged one.
std::string encode_manifest(const std::vector<ManifestEntry>& entries);

// What is wrong with a backup's folder or its manifest, for the caller to say.
struct BackupFault {
  enum class Kind {
    kNone,
    kTooLong,               // the manifest is longer than kManifestLimit bytes
    kNoMark,                // it does not begin with the mark
    kNoCheckLine,           // it ends without its check line
    kBadCheckLine,          // line is no check line
    kAfterCheckLine,        // it goes on after its check line
    kCheckDiffers,          // its check does not match
    kNeitherEntryNorCheck,  // line is neither a file nor the check
    kNotAnEntry,            // line is not a name, a length and a CRC
    kNotBackedUp,           // line names a file that no backup holds
    kListedTwice,           // line names name a second time
    kNoFolder,              // the folder is no folder, or cannot be listed
    kNoManifest,            // it holds no manifest
    kManifestNotRegular,    // its manifest is no regular file
    kManifestUnreadable,    // its manifest cannot be read (status, when the open failed)
    kUnlisted,              // it holds name (as the folder gives it), which the manifest does
                            // not list
    kMissing,               // name, which the manifest lists, is missing
    kNotRegular,            // name in it is no regular file (a link, a folder, a device)
  };
  Kind kind = Kind::kNone;
  int line = 0;      // the manifest's line, from 1 (the mark)
  std::string name;  // the file named
  Status status;
  friend bool operator==(const BackupFault& a, const BackupFault& b) {
    return a.kind == b.kind && a.line == b.line && a.name == b.name;
  }
};

// The entries of the manifest bytes; nothing when they are not one made by encode_manifest
// over names (at most kManifestLimit bytes, the mark first, each line in its form, each name
// one of names and listed once, the check matching), and fault then says what is wrong.
std::optional<std::vector<ManifestEntry>> parse_manifest(std::string_view bytes,
                                                         const std::vector<std::string>& names,
                                                         BackupFault* fault);

// The backup in folder, checked: its manifest read (never through a symbolic link, at most
// kManifestLimit bytes) and valid over names, and the folder holding nothing but the manifest
// and the files it lists, each a regular file. The manifest's entries; nothing when the folder
// is no such backup, and fault then says what is wrong (a name found in the folder as it is,
// for the caller to show).
std::optional<std::vector<ManifestEntry>> check_backup(FileSystem& fs, const std::string& folder,
                                                       const std::vector<std::string>& names,
                                                       BackupFault* fault);

// True when the folder (a partial one left by a run that did not finish) holds nothing but
// what make_backup puts there: regular files named as one of names or as the manifest. Only
// such a folder may be removed as a stale partial backup.
bool partial_is_ours(FileSystem& fs, const std::string& folder,
                     const std::vector<std::string>& names);

// What make_backup did.
struct BackupMade {
  bool made = false;
  std::string folder;       // when made: the folder it is in (folder, or folder-2, ...)
  int files = 0;            // the files copied
  int shared = 0;           // of them, the copies that share their blocks (reflinks)
  std::uint64_t bytes = 0;  // the bytes of the files copied
  // The names of names at which something other than a regular file stands (a symbolic
  // link, a folder, a device): never followed, nor copied.
  std::vector<std::string> left_out;
  // Partial folders (paths) that hold what make_backup never puts there: left as they are,
  // their names passed over.
  std::vector<std::string> left_alone;
  // When there was no room: the bytes the backup needs (its files' and the margin) and
  // those free; both 0 otherwise.
  std::uint64_t needed = 0;
  std::uint64_t free = 0;
  // When not made: the step that failed, and what it was at.
  enum class Stop {
    kNone,
    kListDirectory,    // the game directory could not be listed
    kParentNotFolder,  // path (the parent folder) is a file or a symbolic link
    kReadFile,         // path, a file to copy, cannot be read (status)
    kNoRoom,           // needed bytes wanted (copies for the files, margin), free there
    kMakeFolder,       // the folder path could not be made (folder_failed, status; to: the
                       // model file) or synced (status)
    kListFolder,       // the parent folder path could not be listed
    kNoFreeName,       // path (the folder asked for) and the kBackupNames - 1 after it are taken
    kCopyFile,         // path could not be copied to to (copy_failed, status)
    kCopyOwner,        // the copy of path could not be given the owner and mode of to (status)
    kReadCopy,         // the copy path could not be read back (status)
    kWriteManifest,    // the manifest path could not be written (status)
    kSyncFolder,       // the folder path could not be synced
    kRename,           // the partial folder path could not be renamed to to (status)
  };
  Stop stop = Stop::kNone;
  std::string path;  // what the step was at
  std::string to;    // kMakeFolder, kCopyFile, kCopyOwner, kRename: the second name
  Status status;     // the failed call's, when it gave one
  // kMakeFolder: the step of make_dir that failed (kNone when the sync failed).
  FolderMade::Step folder_failed = FolderMade::Step::kNone;
  // kCopyFile: the step of copy_file that failed.
  CopyMade::Step copy_failed = CopyMade::Step::kNone;
  std::uint64_t copies = 0;  // kNoRoom: the bytes of the files to copy
  std::uint64_t margin = 0;  // kNoRoom: backup_margin of them
  std::string not_removed;   // a folder made for the backup that could not be taken away
};

// The most names a backup tries: folder, folder-2, ... folder-99.
inline constexpr int kBackupNames = 99;

// Makes the backup folder (a path such as "orvantis-backups/NAME"; its parent folder is made
// when it is missing) holding a copy of each file of names that is there as a regular file
// (anything else at a name is left out, and named in left_out), each one given the owner and
// group of the file like and its mode without write for the group and others, the folders
// too (FileSystem::make_dir), and a manifest listing them. Before anything is made, the free
// space where the folder goes is compared with the files' lengths and backup_margin: when it is
// known and less, nothing is made and needed and free say both. The copies are made in the
// folder's name + kPartialSuffix, each synced; the manifest is written and synced last, the
// folder's entries forced to stable storage, and the folder renamed to its name only then. The
// name is folder, or folder-2, folder-3, ... up to folder-99 when something stands at folder
// already or at its partial one (a partial left by a run that did not finish is removed first
// when partial_is_ours; one holding anything else is left, and named in left_alone). When not
// made, nothing is left at the folder or at the partial one (unless its removal fails too:
// not_removed names it), and stop says what failed.
BackupMade make_backup(FileSystem& fs, const std::string& folder,
                       const std::vector<std::string>& names, const std::string& like);

// Removes the folder and the files in it; false when something could not be removed (an
// entry that is no file, such as a folder the sysop put there, keeps the folder too).
bool remove_folder(FileSystem& fs, const std::string& folder);

// The files of names that the folder holds, as regular files, in the order of names; nothing
// when folder is missing or no folder.
std::optional<std::vector<std::string>> files_in_folder(FileSystem& fs, const std::string& folder,
                                                        const std::vector<std::string>& names);

// What restore_backup did.
enum class Restored {
  kNothing,     // every file already held what the backup holds: nothing was written
  kDone,        // every file holds the backup's bytes, synced; no journal is left
  kRefused,     // the backup is not whole (no valid manifest, a file missing, a link, a
                // length or a CRC that differs) or a file could not be read: nothing was
                // changed
  kFailed,      // the journal could not be written: nothing was changed
  kUnfinished,  // the journal was committed but a write, sync or its removal failed: the
                // journal stays, and the next run's recovery finishes the restore
};

// What restore_backup did, for the caller to say: the outcome, the step that stopped it
// (kNone when nothing did) and what that step was at.
struct RestoreOutcome {
  enum class Stop {
    kNone,
    kNoBackup,       // there is no folder
    kNotWhole,       // check_backup refused it: fault says what is wrong
    kHoldsNone,      // its manifest lists none of the files
    kCopyLength,     // the copy file holds size bytes, its manifest says listed
    kReadCopy,       // the copy file cannot be read (status)
    kCopyCrc,        // the bytes of the copy file are not those its manifest gives
    kOpenFile,       // the game's file is there but cannot be opened
    kReadFile,       // the game's file cannot be read
    kJournal,        // the journal could not be written (status)
    kMakeFile,       // the game's file, missing, could not be made (status)
    kWriteFile,      // the game's file could not be written or cut (status)
    kSyncFile,       // the game's file could not be synced (status)
    kRemoveJournal,  // the journal could not be removed after the restore
  };
  Restored outcome = Restored::kRefused;
  Stop stop = Stop::kNone;
  std::string file;  // the copy's path in the folder, or the game's file
  std::uint64_t size = 0, listed = 0;
  BackupFault fault;
  Status status;
  std::vector<std::string> held;     // the files the backup holds, in its manifest's order
  std::vector<std::string> changed;  // of them, those written (kDone)
};

// Puts the backup folder back: each file its manifest lists (check_backup over names) is
// written over the game's file of that name (made when missing) and cut to the backup's
// length, byte for byte. Every copy is read (never through a symbolic link) and held to the
// manifest, its length and CRC-32C, before anything is written: any difference refuses the
// whole restore, naming the file. The whole restore is one transaction of the transaction
// layer (storage/transaction.h), each file written whole and cut to the backup's length, its
// journal's header giving the salt and time: committed and synced before any game file is
// written (or a missing one made), then written through files.file_of, the files synced and
// the journal removed. A game file the backup does not hold is left as it is.
RestoreOutcome restore_backup(const RecoveryFiles& files, const std::string& folder,
                              const std::vector<std::string>& names, const JournalHeader& header);

}  // namespace storage
