// What the POSIX file layer keeps of a replaced file: its owner, group and mode; what it says
// of a file that cannot be opened or is no regular file; the modes of Orvantis's own files and
// folders; folders removed and files copied by handles, holes kept; the directory held open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "storage/changed_files.h"
#include "storage/file.h"
#include "tests/support/game_owner_posix.h"
#include "tests/support/temp_dir.h"

namespace storage {
namespace {

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(PosixReplace, KeepsTheTargetsModeAndOwner) {
  test_support::TempDir dir;
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.path());
  test_support::write_file(dir.path() + "/galabank.dat", "old");
  test_support::write_file(dir.path() + "/galabank.daf", "new");
  const std::string target = dir.path() + "/galabank.dat";
  ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
  ASSERT_EQ(::chmod((dir.path() + "/galabank.daf").c_str(), 0600), 0);
  // As root, the game's files belong to the board's user; the replacement must stay theirs.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  }

  ASSERT_EQ(fs->replace("galabank.daf", "galabank.dat").outcome, Replaced::kDone);
  struct stat st = stat_of(target);
  EXPECT_EQ(test_support::read_file(target), "new");
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  } else {
    EXPECT_EQ(st.st_uid, ::geteuid());
  }
}

TEST(PosixReplace, AnOwnerThatCannotBeKeptReplacesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the target to another user";
  test_support::TempDir dir;
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.path());
  const std::string target = dir.path() + "/gxdata.dat";
  const std::string scratch = dir.path() + "/gxdata.daf";
  test_support::write_file(target, "old");
  test_support::write_file(scratch, "new");
  // A file of root's that anyone may write, replaced by a user who may not give a file away:
  // the scratch file cannot become root's.
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(scratch.c_str(), 65534, 65534), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(fs->replace("gxdata.daf", "gxdata.dat").outcome == Replaced::kOwnerNotKept ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(test_support::read_file(target), "old");
  EXPECT_EQ(test_support::read_file(scratch), "new");
  EXPECT_EQ(stat_of(target).st_uid, 0u);
}

TEST(RealFileSystem, SaysWhyAnOpenFailedAndWhatIsNoRegularFile) {
  test_support::TempDir tmp;
  const std::filesystem::path dir = tmp.path();
  std::filesystem::create_directory(dir / "folder.dat");
  std::filesystem::create_symlink("loop.dat", dir / "loop.dat");
  ASSERT_EQ(::mkfifo((dir / "fifo.dat").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.dat");
  {
    std::FILE* f = std::fopen((dir / "plain.dat").c_str(), "w");
    std::fclose(f);
  }
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.string());

  std::unique_ptr<File> file;
  Status opened = fs->open("folder.dat", OpenMode::kUpdate, file);
  EXPECT_FALSE(file);
  EXPECT_EQ(opened.message(), "open folder.dat: Is a directory");
  EXPECT_FALSE(opened.is_not_found());
  opened = fs->open("loop.dat", OpenMode::kUpdate, file);
  EXPECT_FALSE(file);
  EXPECT_EQ(opened.reason(), "Too many levels of symbolic links");
  opened = fs->open("missing.dat", OpenMode::kUpdate, file);
  EXPECT_FALSE(file);
  EXPECT_TRUE(opened.is_not_found());
  EXPECT_EQ(opened.reason(), "No such file or directory");

  // A FIFO opens at once, with no writer waited for, and is no regular file; nor is a device.
  std::unique_ptr<File> fifo;
  EXPECT_TRUE(fs->open("fifo.dat", OpenMode::kRead, fifo).ok());
  ASSERT_TRUE(fifo);
  EXPECT_FALSE(fifo->regular());
  std::unique_ptr<File> zero = fs->open("zero.dat", OpenMode::kRead);
  ASSERT_TRUE(zero);
  EXPECT_FALSE(zero->regular());
  std::unique_ptr<File> plain = fs->open("plain.dat", OpenMode::kUpdate);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->regular());
}

TEST(PosixFolders, ABackupFolderAndItsCopiesGetTheGamesOwnerAndMode) {
  test_support::TempDir dir;
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.path());
  const std::string game = dir.path() + "/gxdata.dat";
  test_support::write_file(game, "records");
  ASSERT_EQ(::chmod(game.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(game.c_str(), 65534, 65534), 0);
  }
  ASSERT_TRUE(fs->make_dir("backups", "gxdata.dat").ok());
  // The mode with search permission wherever it gives read.
  struct stat st = stat_of(dir.path() + "/backups");
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  ASSERT_NE(fs->copy_file("gxdata.dat", "backups/gxdata.dat").how, Copied::kFailed);
  EXPECT_EQ(stat_of(dir.path() + "/backups/gxdata.dat").st_mode & 07777, 0600u);
  ASSERT_TRUE(
      fs->copy_owner("gxdata.dat", "backups/gxdata.dat", storage::Permissions::kModel).ok());
  const struct stat copy = stat_of(dir.path() + "/backups/gxdata.dat");
  EXPECT_EQ(copy.st_mode & 07777, 0640u);
  EXPECT_EQ(copy.st_nlink, 1u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(copy.st_uid, 65534u);
    EXPECT_EQ(copy.st_gid, 65534u);
  }
  EXPECT_EQ(test_support::read_file(dir.path() + "/backups/gxdata.dat"), "records");
  const FolderMade again = fs->make_dir("backups", "gxdata.dat");
  EXPECT_EQ(again.failed, FolderMade::Step::kMake);
  EXPECT_EQ(again.status.context(), "make backups");
  EXPECT_EQ(again.status.reason(), "File exists");
}

// A folder not made says which step failed and the failed call, with the system's reason; the
// caller's line names the folder. Nothing is left at its name.
TEST(PosixFolders, AFolderNotMadeSaysWhichStepFailed) {
  test_support::TempDir dir;
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.path());
  test_support::write_file(dir.path() + "/gxdata.dat", "records");
  ASSERT_EQ(::mkdir((dir.path() + "/taken").c_str(), 0755), 0);
  using Step = FolderMade::Step;
  struct Case {
    const char* name;
    const char* like;
    Step failed;
    const char* call;
    const char* why;
  } cases[] = {
      {"backups", "gxsmf.dat", Step::kLookAtModel, "look at gxsmf.dat",
       "No such file or directory"},
      {"backups", "taken", Step::kLookAtModel, "look at taken", "it is not a regular file"},
      {"taken", "gxdata.dat", Step::kMake, "make taken", "File exists"},
      {"none/backups", "gxdata.dat", Step::kMake, "make none/backups", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FolderMade made = fs->make_dir(c.name, c.like);
    EXPECT_EQ(made.failed, c.failed);
    EXPECT_EQ(made.status.context(), c.call);
    EXPECT_EQ(made.status.reason(), c.why);
  }
  EXPECT_FALSE(test_support::file_exists(dir.path() + "/backups"));
}

TEST(PosixFolders, NoSymbolicLinkIsFollowedOrWrittenThrough) {
  test_support::TempDir dir, outside;
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.path());
  test_support::write_file(dir.path() + "/gxdata.dat", "records");
  test_support::write_file(outside.path() + "/secret", "not the game's");
  ASSERT_EQ(::symlink((outside.path() + "/secret").c_str(), (dir.path() + "/link.dat").c_str()), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), (dir.path() + "/elsewhere").c_str()), 0);
  ASSERT_TRUE(fs->make_dir("backups", "gxdata.dat").ok());
  // A link as the file to copy, or at the name of the copy: no copy, the target untouched.
  EXPECT_EQ(fs->copy_file("link.dat", "backups/link.dat").how, Copied::kFailed);
  EXPECT_FALSE(test_support::file_exists(dir.path() + "/backups/link.dat"));
  ASSERT_EQ(
      ::symlink((outside.path() + "/secret").c_str(), (dir.path() + "/backups/gxdata.dat").c_str()),
      0);
  EXPECT_EQ(fs->copy_file("gxdata.dat", "backups/gxdata.dat").how, Copied::kFailed);
  EXPECT_EQ(test_support::read_file(outside.path() + "/secret"), "not the game's");
  // A link to a folder is no folder to list or make a folder in.
  EXPECT_FALSE(fs->list_dir("elsewhere"));
  EXPECT_FALSE(fs->make_dir("elsewhere", "gxdata.dat").ok());
  const std::optional<std::vector<FolderEntry>> here = fs->list_dir(".");
  ASSERT_TRUE(here);
  EXPECT_EQ(*here, (std::vector<FolderEntry>{{"backups", EntryKind::kFolder},
                                             {"elsewhere", EntryKind::kOther},
                                             {"gxdata.dat", EntryKind::kFile},
                                             {"link.dat", EntryKind::kOther}}));
}

// Nothing outside the directory is written through a name inside it: a symbolic link is never
// followed by an open for writing, nor by a change of owner; kCreate removes a stale link or
// file instead of emptying what it leads to; a file with a second name is not opened for
// writing. Reading may follow a link.
TEST(RealFileSystem, WritesNothingThroughALinkOrASecondName) {
  test_support::TempDir tmp, elsewhere;
  const std::filesystem::path dir = tmp.path(), out = elsewhere.path();
  test_support::write_file((out / "victim").string(), "the sysop's key");
  ASSERT_EQ(::chmod((out / "victim").c_str(), 0600), 0);
  test_support::write_file((out / "second").string(), "another file");
  test_support::write_file((dir / "gxdata.dat").string(), "model");
  ASSERT_EQ(::chmod((dir / "gxdata.dat").c_str(), 0664), 0);
  std::filesystem::create_symlink(out / "victim", dir / "link.dat");
  std::filesystem::create_symlink(out / "victim", dir / "made.dat");
  std::filesystem::create_symlink(out / "nothing", dir / "dangling.dat");
  std::filesystem::create_hard_link(out / "second", dir / "hard.dat");
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.string());

  EXPECT_EQ(fs->link_at("link.dat"), Link::kSymbolic);
  EXPECT_EQ(fs->link_at("dangling.dat"), Link::kSymbolic);
  EXPECT_EQ(fs->link_at("hard.dat"), Link::kHard);
  EXPECT_EQ(fs->link_at("gxdata.dat"), Link::kNone);
  EXPECT_EQ(fs->link_at("missing.dat"), Link::kNone);
  EXPECT_TRUE(fs->exists("dangling.dat"));  // a name is there, though it leads nowhere

  std::unique_ptr<File> refused;
  EXPECT_EQ(fs->open("link.dat", OpenMode::kUpdate, refused).reason(),
            "Too many levels of symbolic links");
  EXPECT_FALSE(refused);
  EXPECT_EQ(fs->open("hard.dat", OpenMode::kUpdate, refused).reason(),
            "it has a second name (a hard link), which writing it would change too");
  EXPECT_FALSE(refused);
  EXPECT_FALSE(fs->copy_owner("gxdata.dat", "link.dat", storage::Permissions::kModel).ok());
  // A second name of a file outside is not given the game's owner and mode either.
  ASSERT_EQ(::chmod((out / "second").c_str(), 0600), 0);
  EXPECT_EQ(fs->copy_owner("gxdata.dat", "hard.dat", storage::Permissions::kModel).message(),
            "give hard.dat the owner of gxdata.dat: it has a second name (a hard link), which "
            "would be given too");
  EXPECT_EQ(stat_of((out / "second").string()).st_mode & 07777, 0600u);
  EXPECT_TRUE(fs->open("link.dat", OpenMode::kRead));  // a read changes nothing

  // kCreate puts a new file of its own in place of the link, the second name or the stale
  // link to nothing.
  for (const char* name : {"made.dat", "hard.dat", "dangling.dat"}) {
    std::unique_ptr<File> made;
    const Status opened = fs->open(name, OpenMode::kCreate, made);
    ASSERT_TRUE(made) << name << ": " << opened.message();
    EXPECT_EQ(made->size(), std::optional<std::uint64_t>(0)) << name;
    ASSERT_TRUE(made->write_at(0, "new", 3).ok());
    EXPECT_TRUE(made->close().ok());
    EXPECT_FALSE(std::filesystem::is_symlink(dir / name)) << name;
    EXPECT_EQ(test_support::read_file((dir / name).string()), "new") << name;
    EXPECT_EQ(fs->link_at(name), Link::kNone) << name;
  }
  EXPECT_EQ(test_support::read_file((out / "victim").string()), "the sysop's key");
  EXPECT_EQ(stat_of((out / "victim").string()).st_mode & 07777, 0600u);
  EXPECT_EQ(test_support::read_file((out / "second").string()), "another file");
  EXPECT_FALSE(std::filesystem::exists(out / "nothing"));
  // Nothing was made there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out),
                          std::filesystem::directory_iterator()),
            2);
}

std::string xattr_of(const std::string& path, const char* name) {
  std::string value(256, '\0');
  ssize_t n = ::lgetxattr(path.c_str(), name, value.data(), value.size());
  if (n < 0) return "(none)";
  value.resize(static_cast<std::size_t>(n));
  return value;
}

// The replacement keeps the target's extended attributes, its access control list among
// them, and drops those the scratch file had that the target did not.
TEST(PosixReplace, KeepsTheTargetsExtendedAttributesAndAccessList) {
  test_support::TempDir dir;
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.path());
  const std::string target = dir.path() + "/galabank.dat";
  const std::string scratch = dir.path() + "/galabank.daf";
  test_support::write_file(target, "old");
  test_support::write_file(scratch, "new");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  if (::lsetxattr(target.c_str(), "user.note", "kept", 4, 0) != 0 && errno == ENOTSUP) {
    GTEST_SKIP() << "the file system holds no extended attributes";
  }
  ASSERT_EQ(::lsetxattr(scratch.c_str(), "user.stale", "x", 1, 0), 0);
  // The owner rw-, user 65534 r--, the group r--, the mask r--, others ---: version 2, then
  // entries of tag, permissions (16 bits each) and id (32 bits), little-endian.
  const std::string acl(
      "\x02\x00\x00\x00"
      "\x01\x00\x06\x00\xff\xff\xff\xff"
      "\x02\x00\x04\x00\xfe\xff\x00\x00"
      "\x04\x00\x04\x00\xff\xff\xff\xff"
      "\x10\x00\x04\x00\xff\xff\xff\xff"
      "\x20\x00\x00\x00\xff\xff\xff\xff",
      44);
  const bool lists =
      ::lsetxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;

  ASSERT_EQ(fs->replace("galabank.daf", "galabank.dat").outcome, Replaced::kDone);
  EXPECT_EQ(test_support::read_file(target), "new");
  EXPECT_EQ(xattr_of(target, "user.note"), "kept");
  EXPECT_EQ(xattr_of(target, "user.stale"), "(none)");
  EXPECT_EQ(stat_of(target).st_mode & 07777, 0640u);
  if (lists) {
    EXPECT_TRUE(xattr_of(target, "system.posix_acl_access") == acl);
  }
}

// A failed write, sync or truncate carries the system's own words, with the call and the file.
TEST(RealFileSystem, SaysWhyAWriteFailed) {
  // /dev/full takes no byte: every write fails as on a full disk.
  std::unique_ptr<FileSystem> dev = make_real_file_system("/dev");
  std::unique_ptr<File> full;
  ASSERT_TRUE(dev->open("full", OpenMode::kUpdate, full).ok());
  const Status written = full->write_at(0, "x", 1);
  EXPECT_EQ(written.message(), "write full: No space left on device");
  EXPECT_FALSE(full->truncate(0).ok());

  test_support::TempDir tmp;
  std::unique_ptr<FileSystem> fs = make_real_file_system(tmp.path());
  const Status renamed = fs->rename("missing.daf", "missing.dat");
  EXPECT_EQ(renamed.message(), "rename missing.daf to missing.dat: No such file or directory");
  EXPECT_TRUE(renamed.is_not_found());
  EXPECT_TRUE(fs->remove("missing.dat").is_not_found());
}

using test_support::kGroupWriteAcl;

TEST(PosixOwnFiles, ReadOwnRefusesALinkAFifoAFolderAndASecondNameWithoutWaiting) {
  test_support::TempDir tmp, elsewhere;
  const std::filesystem::path dir = tmp.path();
  test_support::write_file(elsewhere.path() + "/secret", "root's only");
  test_support::write_file((dir / "orvantis-history").string(), "nights");
  std::filesystem::create_symlink(elsewhere.path() + "/secret", dir / "link.jnl");
  std::filesystem::create_hard_link(elsewhere.path() + "/secret", dir / "hard.jnl");
  ASSERT_EQ(::mkfifo((dir / "fifo.jnl").c_str(), 0644), 0);
  std::filesystem::create_directory(dir / "folder.jnl");
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.string());
  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {
      {"link.jnl", "Too many levels of symbolic links"},
      {"hard.jnl", "it has a second name (a hard link), as no file of its own has"},
      {"fifo.jnl", "it is not a regular file"},  // opened at once, no writer waited for
      {"folder.jnl", "it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<File> file;
    const Status opened = fs->open(c.name, OpenMode::kReadOwn, file);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(opened.message(), std::string("open ") + c.name + ": " + c.reason);
  }
  std::unique_ptr<File> history = fs->open("orvantis-history", OpenMode::kReadOwn);
  ASSERT_NE(history, nullptr);
  char buf[6];
  EXPECT_EQ(history->read_at(0, buf, sizeof buf), 6);
}

TEST(PosixOwnFiles, AreMadePrivateThenGivenTheOwnerWithoutWriteForTheGroup) {
  test_support::TempDir tmp;
  const std::string dir = tmp.path();
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir);
  const std::string model = dir + "/gxdata.dat";
  test_support::write_file(model, "records");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(model.c_str(), 65534, 65534), 0);
  }
  const mode_t old_mask = ::umask(0);  // a sysop's cron may run with any umask
  std::unique_ptr<File> journal = fs->open("orvantis.jnl", OpenMode::kCreateOwn);
  ::umask(old_mask);
  ASSERT_NE(journal, nullptr);
  EXPECT_EQ(stat_of(dir + "/orvantis.jnl").st_mode & 07777, 0600u);

  // The model's mode without write for the group and others; a game file keeps it whole.
  struct Case {
    mode_t model;
    Permissions permissions;
    mode_t given;
  } cases[] = {
      {0664, Permissions::kOwn, 0644},   {0666, Permissions::kOwn, 0644},
      {0660, Permissions::kOwn, 0640},   {0600, Permissions::kOwn, 0600},
      {0664, Permissions::kModel, 0664}, {0666, Permissions::kModel, 0666},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + (c.permissions == Permissions::kOwn ? " own" : ""));
    ASSERT_EQ(::chmod(model.c_str(), c.model), 0);
    ASSERT_EQ(::chmod((dir + "/orvantis.jnl").c_str(), 0600), 0);
    ASSERT_TRUE(fs->copy_owner("gxdata.dat", "orvantis.jnl", c.permissions).ok());
    const struct stat st = stat_of(dir + "/orvantis.jnl");
    EXPECT_EQ(st.st_mode & 07777, c.given);
    if (root) {
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_EQ(st.st_gid, 65534u);
    }
  }

  // An access control list could grant write past the mode: with kOwn none is copied from the
  // model, and one the file has is taken away; a game file keeps the model's.
  ASSERT_EQ(::chmod(model.c_str(), 0644), 0);
  if (::lsetxattr(model.c_str(), "system.posix_acl_access", kGroupWriteAcl.data(),
                  kGroupWriteAcl.size(), 0) != 0) {
    GTEST_SKIP() << "the file system holds no access control lists";
  }
  ASSERT_EQ(stat_of(model).st_mode & 07777, 0664u);
  const std::string jnl = dir + "/orvantis.jnl";
  ASSERT_EQ(::lsetxattr(jnl.c_str(), "system.posix_acl_access", kGroupWriteAcl.data(),
                        kGroupWriteAcl.size(), 0),
            0);
  ASSERT_TRUE(fs->copy_owner("gxdata.dat", "orvantis.jnl", Permissions::kOwn).ok());
  EXPECT_EQ(xattr_of(jnl, "system.posix_acl_access"), "(none)");
  EXPECT_EQ(stat_of(jnl).st_mode & 07777, 0644u);
  ASSERT_TRUE(fs->copy_owner("gxdata.dat", "orvantis.jnl", Permissions::kModel).ok());
  EXPECT_TRUE(xattr_of(jnl, "system.posix_acl_access") == kGroupWriteAcl);
}

// The run's own stack: a file of Orvantis's own made there (kCreateOwn) ends with the game's
// owner and without write for the group; a file of the game (kCreate) with the game's mode.
TEST(PosixOwnFiles, TheRunGivesItsOwnFilesNoGroupWrite) {
  test_support::TempDir tmp;
  const std::string dir = tmp.path();
  std::unique_ptr<FileSystem> real = make_real_file_system(dir);
  test_support::write_file(dir + "/gxdata.dat", "records");
  ASSERT_EQ(::chmod((dir + "/gxdata.dat").c_str(), 0664), 0);
  std::vector<ChangedFilesFailure> failures;
  ChangedFiles changed(*real, [&](const ChangedFilesFailure& f) { failures.push_back(f); });
  changed.set_owner_model("gxdata.dat");
  ASSERT_NE(changed.open("orvantis.jnl", OpenMode::kCreateOwn), nullptr);
  ASSERT_NE(changed.open("galabank.daf", OpenMode::kCreate), nullptr);
  EXPECT_EQ(stat_of(dir + "/orvantis.jnl").st_mode & 07777, 0644u);
  EXPECT_EQ(stat_of(dir + "/galabank.daf").st_mode & 07777, 0664u);
  EXPECT_TRUE(failures.empty());
}

TEST(PosixFolders, AFolderMadeIsNeverWritableByTheGroupAndCanBeEntered) {
  test_support::TempDir tmp;
  const std::string dir = tmp.path();
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir);
  test_support::write_file(dir + "/gxdata.dat", "records");
  const std::pair<mode_t, mode_t> cases[] = {{0660, 0750}, {0664, 0755}, {0666, 0755},
                                             {0640, 0750}, {0600, 0700}, {0604, 0705}};
  for (const auto& [model, made] : cases) {
    SCOPED_TRACE(std::to_string(model));
    ASSERT_EQ(::chmod((dir + "/gxdata.dat").c_str(), model), 0);
    ASSERT_TRUE(fs->make_dir("backups", "gxdata.dat").ok());
    EXPECT_EQ(stat_of(dir + "/backups").st_mode & 07777, made);
    ASSERT_TRUE(fs->remove_dir("backups"));
  }
  // A default access list on the directory, handed down to a new folder, is taken away.
  const std::string dflt = std::string(kGroupWriteAcl.data(), kGroupWriteAcl.size());
  if (::lsetxattr(dir.c_str(), "system.posix_acl_default", dflt.data(), dflt.size(), 0) != 0) {
    GTEST_SKIP() << "the file system holds no access control lists";
  }
  ASSERT_TRUE(fs->make_dir("backups", "gxdata.dat").ok());
  EXPECT_EQ(xattr_of(dir + "/backups", "system.posix_acl_access"), "(none)");
  EXPECT_EQ(xattr_of(dir + "/backups", "system.posix_acl_default"), "(none)");
  EXPECT_EQ(stat_of(dir + "/backups").st_mode & 07777, 0705u);
}

// remove_folder takes away what a backup may hold and anything planted there, each entry
// itself: a link to a file or a folder outside, a second name of a file outside, a FIFO.
TEST(PosixFolders, RemovingAFolderRemovesEachEntryItselfAndNothingOutside) {
  test_support::TempDir tmp, elsewhere;
  const std::filesystem::path dir = tmp.path(), out = elsewhere.path();
  test_support::write_file((out / "victim").string(), "the sysop's");
  std::filesystem::create_directory(out / "folder");
  test_support::write_file((out / "folder" / "inside").string(), "kept");
  std::filesystem::create_directory(dir / "old");
  test_support::write_file((dir / "old" / "gxdata.dat").string(), "a copy");
  std::filesystem::create_symlink(out / "victim", dir / "old" / "to-file");
  std::filesystem::create_directory_symlink(out / "folder", dir / "old" / "to-folder");
  std::filesystem::create_hard_link(out / "victim", dir / "old" / "second-name");
  ASSERT_EQ(::mkfifo((dir / "old" / "fifo").c_str(), 0644), 0);
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.string());

  ASSERT_TRUE(fs->remove_folder("old").ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "old"));
  EXPECT_EQ(test_support::read_file((out / "victim").string()), "the sysop's");
  EXPECT_EQ(test_support::read_file((out / "folder" / "inside").string()), "kept");

  // A subfolder is left with the folder, and said; a link at the folder's name is no folder.
  std::filesystem::create_directories(dir / "planted" / "sub");
  test_support::write_file((dir / "planted" / "a.dat").string(), "a");
  const Status left = fs->remove_folder("planted");
  EXPECT_EQ(left.message(), "remove the folder planted: it holds the folder sub, which is left");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "planted" / "sub"));
  std::filesystem::create_directory_symlink(out / "folder", dir / "linked");
  EXPECT_EQ(fs->remove_folder("linked").message(),
            "remove the folder linked: it is a symbolic link, never followed");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "linked"));
  EXPECT_EQ(test_support::read_file((out / "folder" / "inside").string()), "kept");
}

TEST(PosixCopy, ASparseFileIsCopiedWithItsHoles) {
  test_support::TempDir tmp;
  const std::string dir = tmp.path();
  const std::uint64_t length = 64ull << 20;
  {
    const int fd =
        ::open((dir + "/gxopeng.dat").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    ASSERT_GE(fd, 0);
    const std::string data(4096, 'd');
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), 32 << 20), 4096);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0);
    ::close(fd);
  }
  if (stat_of(dir + "/gxopeng.dat").st_blocks * 512 > (1 << 20)) {
    GTEST_SKIP() << "the file system makes no holes";
  }
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir);
  const CopyMade copied = fs->copy_file("gxopeng.dat", "copy.dat");
  ASSERT_NE(copied.how, Copied::kFailed) << copied.status.message();
  const struct stat copy = stat_of(dir + "/copy.dat");
  EXPECT_EQ(static_cast<std::uint64_t>(copy.st_size), length);
  EXPECT_LE(copy.st_blocks * 512, 1 << 20) << "the holes were filled";
  EXPECT_EQ(test_support::read_bytes(dir + "/copy.dat", (32 << 20) - 1, 4098),
            test_support::read_bytes(dir + "/gxopeng.dat", (32 << 20) - 1, 4098));
  EXPECT_EQ(test_support::read_bytes(dir + "/copy.dat", length - 2, 2),
            (std::vector<std::uint8_t>{0, 0}));
}

// A failed copy says which step failed and the failed call, with the system's reason; the
// caller's line names the file.
TEST(PosixCopy, SaysWhatFailedWithoutTheFilesName) {
  test_support::TempDir tmp, elsewhere;
  const std::filesystem::path dir = tmp.path();
  test_support::write_file(elsewhere.path() + "/secret", "root's only");
  test_support::write_file((dir / "gxdata.dat").string(), "records");
  std::filesystem::create_symlink(elsewhere.path() + "/secret", dir / "gxsmf.dat");
  ASSERT_EQ(::mkfifo((dir / "aliens.dat").c_str(), 0644), 0);
  std::filesystem::create_directory(dir / "b");
  test_support::write_file((dir / "b" / "gxdata.dat").string(), "there");
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.string());
  using Step = CopyMade::Step;
  struct Case {
    const char* from;
    const char* to;
    Step failed;
    const char* call;
    const char* why;
  } cases[] = {
      {"gxopeng.dat", "b/gxopeng.dat", Step::kOpen, "open gxopeng.dat",
       "No such file or directory"},
      {"gxsmf.dat", "b/gxsmf.dat", Step::kOpen, "open gxsmf.dat",
       "it is a symbolic link, never followed"},
      {"aliens.dat", "b/aliens.dat", Step::kOpen, "open aliens.dat", "it is not a regular file"},
      {"gxdata.dat", "b/gxdata.dat", Step::kMake, "make b/gxdata.dat", "File exists"},
      {"gxdata.dat", "c/gxdata.dat", Step::kMake, "make c/gxdata.dat", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    const CopyMade copied = fs->copy_file(c.from, c.to);
    EXPECT_EQ(copied.how, Copied::kFailed);
    EXPECT_EQ(copied.failed, c.failed);
    EXPECT_EQ(copied.status.context(), c.call);
    EXPECT_EQ(copied.status.reason(), c.why);
  }
  EXPECT_EQ(test_support::read_file((dir / "b" / "gxdata.dat").string()), "there");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "b"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(PosixFreeSpace, IsWhatTheFileSystemLetsThisUserWrite) {
  test_support::TempDir tmp;
  std::unique_ptr<FileSystem> fs = make_real_file_system(tmp.path());
  struct statvfs vfs;
  ASSERT_EQ(::statvfs(tmp.path().c_str(), &vfs), 0);
  const std::uint64_t total = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  for (const char* name : {".", "gxdata.dat", "missing/gxdata.dat"}) {
    SCOPED_TRACE(name);
    const std::optional<std::uint64_t> free = fs->free_space(name);
    if (std::string(name) == "missing/gxdata.dat") {
      EXPECT_EQ(free, std::nullopt);  // no folder to tell of
      continue;
    }
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    EXPECT_LE(*free, total);
  }
}

// The directory is opened once: renamed away and another put at its path, the file system
// still reaches the one it opened, and never the other.
TEST(PosixHeldDirectory, TheDirectoryOpenedIsTheOneReachedWhateverIsPutAtItsPath) {
  test_support::TempDir tmp;
  const std::filesystem::path game = std::filesystem::path(tmp.path()) / "game";
  const std::filesystem::path moved = std::filesystem::path(tmp.path()) / "moved";
  std::filesystem::create_directory(game);
  test_support::write_file((game / "gxdata.dat").string(), "records");
  std::unique_ptr<FileSystem> fs = make_real_file_system(game.string());
  std::filesystem::rename(game, moved);
  std::filesystem::create_directory(game);
  test_support::write_file((game / "gxdata.dat").string(), "impostor");

  std::unique_ptr<File> f = fs->open("gxdata.dat", OpenMode::kRead);
  ASSERT_NE(f, nullptr);
  char buf[7];
  ASSERT_EQ(f->read_at(0, buf, sizeof buf), 7);
  EXPECT_EQ(std::string(buf, 7), "records");
  ASSERT_NE(fs->open("made.dat", OpenMode::kCreate), nullptr);
  EXPECT_TRUE(std::filesystem::exists(moved / "made.dat"));
  EXPECT_FALSE(std::filesystem::exists(game / "made.dat"));
  EXPECT_TRUE(fs->sync_dir().ok());

  // A directory that cannot be opened fails every call, with the reason.
  std::unique_ptr<FileSystem> none = make_real_file_system((game / "missing").string());
  std::unique_ptr<File> file;
  EXPECT_TRUE(none->open("gxdata.dat", OpenMode::kRead, file).is_not_found());
  EXPECT_EQ(none->sync_dir().message(),
            "open the directory " + (game / "missing").string() + ": No such file or directory");
  EXPECT_FALSE(none->exists("gxdata.dat"));
}

}  // namespace
}  // namespace storage
