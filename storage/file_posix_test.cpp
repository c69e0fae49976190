// What the POSIX file layer keeps of a replaced file: its owner, group and mode; what it says
// of a file that cannot be opened or is no regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "storage/file.h"
#include "tests/support/temp_dir.h"

namespace storage {
namespace {

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(PosixReplace, KeepsTheTargetsModeAndOwner) {
  gxhost::TempDir dir;
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.path());
  gxhost::write_file(dir.path() + "/galabank.dat", "old");
  gxhost::write_file(dir.path() + "/galabank.daf", "new");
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
  EXPECT_EQ(gxhost::read_file(target), "new");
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
  gxhost::TempDir dir;
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.path());
  const std::string target = dir.path() + "/gxdata.dat";
  const std::string scratch = dir.path() + "/gxdata.daf";
  gxhost::write_file(target, "old");
  gxhost::write_file(scratch, "new");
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
  EXPECT_EQ(gxhost::read_file(target), "old");
  EXPECT_EQ(gxhost::read_file(scratch), "new");
  EXPECT_EQ(stat_of(target).st_uid, 0u);
}

TEST(RealFileSystem, SaysWhyAnOpenFailedAndWhatIsNoRegularFile) {
  gxhost::TempDir tmp;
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
  gxhost::TempDir dir;
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.path());
  const std::string game = dir.path() + "/gxdata.dat";
  gxhost::write_file(game, "records");
  ASSERT_EQ(::chmod(game.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(game.c_str(), 65534, 65534), 0);
  }
  ASSERT_TRUE(fs->make_dir("backups", "gxdata.dat", nullptr));
  // The mode with search permission wherever it gives read.
  struct stat st = stat_of(dir.path() + "/backups");
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  ASSERT_NE(fs->copy_file("gxdata.dat", "backups/gxdata.dat", nullptr), Copied::kFailed);
  EXPECT_EQ(stat_of(dir.path() + "/backups/gxdata.dat").st_mode & 07777, 0600u);
  ASSERT_TRUE(fs->copy_owner("gxdata.dat", "backups/gxdata.dat", storage::Permissions::kModel));
  const struct stat copy = stat_of(dir.path() + "/backups/gxdata.dat");
  EXPECT_EQ(copy.st_mode & 07777, 0640u);
  EXPECT_EQ(copy.st_nlink, 1u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(copy.st_uid, 65534u);
    EXPECT_EQ(copy.st_gid, 65534u);
  }
  EXPECT_EQ(gxhost::read_file(dir.path() + "/backups/gxdata.dat"), "records");
  std::string why;
  EXPECT_FALSE(fs->make_dir("backups", "gxdata.dat", &why));
  EXPECT_EQ(why, "File exists");
}

TEST(PosixFolders, NoSymbolicLinkIsFollowedOrWrittenThrough) {
  gxhost::TempDir dir, outside;
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.path());
  gxhost::write_file(dir.path() + "/gxdata.dat", "records");
  gxhost::write_file(outside.path() + "/secret", "not the game's");
  ASSERT_EQ(::symlink((outside.path() + "/secret").c_str(), (dir.path() + "/link.dat").c_str()), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), (dir.path() + "/elsewhere").c_str()), 0);
  ASSERT_TRUE(fs->make_dir("backups", "gxdata.dat", nullptr));
  // A link as the file to copy, or at the name of the copy: no copy, the target untouched.
  std::string why;
  EXPECT_EQ(fs->copy_file("link.dat", "backups/link.dat", &why), Copied::kFailed);
  EXPECT_FALSE(gxhost::file_exists(dir.path() + "/backups/link.dat"));
  ASSERT_EQ(
      ::symlink((outside.path() + "/secret").c_str(), (dir.path() + "/backups/gxdata.dat").c_str()),
      0);
  EXPECT_EQ(fs->copy_file("gxdata.dat", "backups/gxdata.dat", &why), Copied::kFailed);
  EXPECT_EQ(gxhost::read_file(outside.path() + "/secret"), "not the game's");
  // A link to a folder is no folder to list or make a folder in.
  EXPECT_FALSE(fs->list_dir("elsewhere"));
  EXPECT_FALSE(fs->make_dir("elsewhere", "gxdata.dat", nullptr));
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
  gxhost::TempDir tmp, elsewhere;
  const std::filesystem::path dir = tmp.path(), out = elsewhere.path();
  gxhost::write_file((out / "victim").string(), "the sysop's key");
  ASSERT_EQ(::chmod((out / "victim").c_str(), 0600), 0);
  gxhost::write_file((out / "second").string(), "another file");
  gxhost::write_file((dir / "gxdata.dat").string(), "model");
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
  EXPECT_TRUE(fs->open("link.dat", OpenMode::kRead));  // a read changes nothing

  // kCreate puts a new file of its own in place of the link, the second name or the stale
  // link to nothing.
  for (const char* name : {"made.dat", "hard.dat", "dangling.dat"}) {
    std::unique_ptr<File> made;
    const Status opened = fs->open(name, OpenMode::kCreate, made);
    ASSERT_TRUE(made) << name << ": " << opened.message();
    EXPECT_EQ(made->size(), std::optional<std::uint64_t>(0)) << name;
    ASSERT_TRUE(made->write_at(0, "new", 3));
    EXPECT_TRUE(made->close());
    EXPECT_FALSE(std::filesystem::is_symlink(dir / name)) << name;
    EXPECT_EQ(gxhost::read_file((dir / name).string()), "new") << name;
    EXPECT_EQ(fs->link_at(name), Link::kNone) << name;
  }
  EXPECT_EQ(gxhost::read_file((out / "victim").string()), "the sysop's key");
  EXPECT_EQ(stat_of((out / "victim").string()).st_mode & 07777, 0600u);
  EXPECT_EQ(gxhost::read_file((out / "second").string()), "another file");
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
  gxhost::TempDir dir;
  std::unique_ptr<FileSystem> fs = make_real_file_system(dir.path());
  const std::string target = dir.path() + "/galabank.dat";
  const std::string scratch = dir.path() + "/galabank.daf";
  gxhost::write_file(target, "old");
  gxhost::write_file(scratch, "new");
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
  EXPECT_EQ(gxhost::read_file(target), "new");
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

  gxhost::TempDir tmp;
  std::unique_ptr<FileSystem> fs = make_real_file_system(tmp.path());
  const Status renamed = fs->rename("missing.daf", "missing.dat");
  EXPECT_EQ(renamed.message(), "rename missing.daf to missing.dat: No such file or directory");
  EXPECT_TRUE(renamed.is_not_found());
  EXPECT_TRUE(fs->remove("missing.dat").is_not_found());
}

}  // namespace
}  // namespace storage
