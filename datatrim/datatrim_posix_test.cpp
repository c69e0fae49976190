// datatrim as root on POSIX systems: the trimmed gxdata.dat stays the board's file, or, when
// it cannot, nothing is replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "datatrim/datatrim.h"
#include "tests/support/temp_dir.h"

namespace datatrim {
namespace {

using test_support::read_file;
using test_support::TempDir;

TEST(DatatrimPosix, TheTrimmedDatabaseKeepsItsOwnerGroupAndMode) {
  TempDir dir;
  const std::string db = dir.path() + "/gxdata.dat";
  // The temporary stream closes at the end of the statement, so all 214452 + 126 = 214578 bytes
  // are in the file before the trim. The extra record lets the size check below show that a trim
  // took place.
  std::ofstream(db, std::ios::binary) << std::string(kDatabaseSize + 126, 'x');
  // Set outright, because the mode of a newly created file depends on the umask.
  ASSERT_EQ(::chmod(db.c_str(), 0660), 0);
  // Only root can hand the file to another user; for others the test still checks size and mode.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(db.c_str(), 65534, 65534), 0);
  }
  std::unique_ptr<storage::FileSystem> disk = storage::make_real_file_system(dir.path());
  std::ostringstream err;
  ASSERT_EQ(trim_database(*disk, err), 0) << err.str();
  struct stat st {};
  ASSERT_EQ(::stat(db.c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), kDatabaseSize);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
}

// A gxdata.dat that is there but cannot be opened is refused with the system's reason, so
// that the sysop learns what is wrong with it; a missing one needs no reason.
TEST(DatatrimPosix, AnUnopenableDatabaseIsRefusedWithTheSystemsReason) {
  TempDir dir;
  // A directory of that name exists but cannot be opened for writing, even by root, whom
  // permission bits would not stop.
  ASSERT_TRUE(std::filesystem::create_directory(dir.path() + "/gxdata.dat"));
  std::unique_ptr<storage::FileSystem> disk = storage::make_real_file_system(dir.path());
  std::ostringstream err;
  EXPECT_EQ(trim_database(*disk, err), kExitRefused);
  EXPECT_EQ(err.str(),
            "cannot open gxdata.dat for update.\ngxdata.dat cannot be opened: Is a directory.\n");

  // The same disk object is used again, so a reason kept from the failed open above would show up
  // here.
  std::filesystem::remove(dir.path() + "/gxdata.dat");
  std::ostringstream missing;
  EXPECT_EQ(trim_database(*disk, missing), kExitRefused);
  EXPECT_EQ(missing.str().find("cannot be opened"), std::string::npos) << missing.str();
}

TEST(DatatrimPosix, AnOwnerThatCannotBeKeptLeavesTheDatabaseAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the database to another user";
  TempDir dir;
  const std::string db = dir.path() + "/gxdata.dat";
  const std::string old_bytes(kDatabaseSize + 126, 'x');
  std::ofstream(db, std::ios::binary) << old_bytes;
  // root's database, writable by all, trimmed by a user who cannot give files away.
  ASSERT_EQ(::chmod(db.c_str(), 0666), 0);
  // The child needs to create and remove gxdata.daf in this directory, so that handing over the
  // owner is the step that fails.
  ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // Root given up with setuid cannot be regained, so a child gives it up and the parent stays
  // root.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The group goes first: after setuid the process may no longer change it. _exit skips the exit
    // handlers and stream buffers inherited from the parent.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    std::unique_ptr<storage::FileSystem> disk = storage::make_real_file_system(dir.path());
    std::ostringstream err;
    int status = trim_database(*disk, err);
    std::string text = err.str();
    if (::write(pipe_fds[1], text.data(), text.size()) < 0) ::_exit(3);
    ::_exit(status);
  }
  ::close(pipe_fds[1]);
  std::string said;
  char buf[256];
  // read returns 0 only once every write end is closed, hence the parent's close above. Draining
  // the pipe before waitpid keeps the child from blocking on a full one.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
    said.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 1 is kExitTrouble; a failed setup in the child exits with 2 or 3 instead.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(said,
            "cannot give gxdata.daf the owner, group and mode of gxdata.dat: Operation not "
            "permitted; gxdata.dat was left as it was.\n");
  EXPECT_EQ(read_file(db), old_bytes);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/gxdata.daf"));
  struct stat st {};
  ASSERT_EQ(::stat(db.c_str(), &st), 0);
  // A copy made by the child would belong to 65534.
  EXPECT_EQ(st.st_uid, 0u);
}

}  // namespace
}  // namespace datatrim
