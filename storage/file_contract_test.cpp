// The contract of file.h, held against every implementation of the file layer that is built:
// the real file system of the platform, in a temporary directory, the in-memory one, the dry
// run's overlay over a real directory, the run's own stack over a real directory (the changed
// files noted, each file opened through the run's cache), the transaction layer outside and
// inside a transaction, and the disk of the power-cut tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <type_traits>

#include "storage/cached_file.h"
#include "storage/changed_files.h"
#include "storage/file.h"
#include "storage/overlay_file_system.h"
#include "storage/transaction.h"
#include "tests/support/memory_file.h"
#include "tests/support/posing_file.h"
#include "tests/support/power_cut_disk.h"
#include "tests/support/temp_dir.h"

namespace storage {
namespace {

using test_support::MemoryFileSystem;

// The real file system of the platform over a fresh temporary directory.
struct RealFiles {
  test_support::TempDir dir;
  std::unique_ptr<FileSystem> real = make_real_file_system(dir.path());
  FileSystem& fs() { return *real; }
  const std::string& path() const { return dir.path(); }
};

struct MemoryFiles {
  MemoryFileSystem mem;
  FileSystem& fs() { return mem; }
};

// The dry run's overlay over a real directory: the run must see the same file layer as a real
// run would, though nothing reaches the directory.
struct OverlayFiles {
  RealFiles real;
  OverlayFileSystem overlay{real.fs()};
  FileSystem& fs() { return overlay; }
  const std::string& path() const { return real.path(); }
};

// The file system as a run reaches it: a real directory under the run's ChangedFiles, with
// every file opened through the cache. Another program (the game, gxhost show) reads the
// directory itself, not through the run's cache: it sees each write at once, as the cache
// writes through.
struct RunFiles {
  RealFiles real;
  // Nothing a contract asks of the files makes a close or a sync fail.
  ChangedFiles changed{real.fs(), [](const ChangedFilesFailure& failure) {
                         ADD_FAILURE() << "the run's files handed on " << failure.file << ": "
                                       << failure.status.message();
                       }};
  // Every file opened through the run's cache, as the run opens the game's files.
  test_support::PosingFileSystem cache{changed};
  RunFiles() { cache.open_through(cached); }
  FileSystem& fs() { return cache; }
  FileSystem& outside() { return real.fs(); }
  const std::string& path() const { return real.path(); }
};

// The transaction layer over a real directory, with its journal, as a real run has it: outside
// a transaction, where the start-up and recovery reach the files through it.
struct TransactionFiles {
  RealFiles real;
  TransactionFileSystem txn{real.fs()};
  Journal journal{real.fs(), {1, 1}};
  TransactionFiles() { txn.set_journal(&journal); }
  FileSystem& fs() { return txn; }
  FileSystem& outside() { return real.fs(); }
  const std::string& path() const { return real.path(); }
};

// The same inside one open transaction that every test's writes go into: another program
// sees nothing of them, as nothing reaches the directory before the commit.
// A file it holds changes of is never renamed or replaced before the commit (the commit
// writes the changes at the name).
struct OpenTransactionFiles {
  static constexpr bool kRefusesRenamesOfHeldFiles = true;
  MemoryFileSystem mem;
  TransactionFileSystem txn{mem};
  OpenTransactionFiles() { txn.begin(); }
  FileSystem& fs() { return txn; }
};

// The disk of the power-cut tests, with the power on.
struct PowerCutFiles {
  test_support::PowerCutDisk disk{{}};
  FileSystem& fs() { return disk; }
};

template <typename Files>
class FileContract : public ::testing::Test {
 protected:
  FileSystem& fs() { return files_.fs(); }
  // The files as another program reaches them: through the same layer, unless the layer says
  // otherwise.
  FileSystem& outside() {
    if constexpr (requires { files_.outside(); }) {
      return files_.outside();
    } else {
      return files_.fs();
    }
  }

  // False for a layer that refuses to rename or replace a file while it holds changes of it.
  static constexpr bool renames_written_files() {
    return !requires { Files::kRefusesRenamesOfHeldFiles; };
  }

  // The real directory the files are in; nothing for files held in memory.
  std::optional<std::string> real_dir() const {
    if constexpr (requires { files_.path(); }) {
      return files_.path();
    } else {
      return std::nullopt;
    }
  }

  // Creates name holding bytes, through the file system under test.
  void put(const std::string& name, const std::string& bytes) {
    std::unique_ptr<File> f = fs().open(name, OpenMode::kCreate);
    ASSERT_NE(f, nullptr) << name;
    ASSERT_TRUE(f->write_at(0, bytes.data(), bytes.size()).ok()) << name;
    ASSERT_TRUE(f->close().ok()) << name;
  }
  // The bytes of name, read through a fresh handle; "<missing>" when it cannot be opened.
  std::string get(const std::string& name) {
    std::unique_ptr<File> f = fs().open(name, OpenMode::kRead);
    if (!f) return "<missing>";
    return read_all(*f);
  }
  static std::string read_all(File& f) {
    std::optional<std::uint64_t> n = f.size();
    if (!n) return "<no size>";
    std::string bytes(*n, '\0');
    long got = f.read_at(0, bytes.data(), bytes.size());
    if (got != static_cast<long>(bytes.size())) return "<short read>";
    return bytes;
  }

 private:
  Files files_;
};

using Implementations = ::testing::Types<RealFiles, MemoryFiles, OverlayFiles, RunFiles,
                                         TransactionFiles, OpenTransactionFiles, PowerCutFiles>;
class ImplementationNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    if (std::is_same_v<T, RealFiles>) return "Real";
    if (std::is_same_v<T, MemoryFiles>) return "Memory";
    if (std::is_same_v<T, RunFiles>) return "Run";
    if (std::is_same_v<T, TransactionFiles>) return "Transaction";
    if (std::is_same_v<T, OpenTransactionFiles>) return "OpenTransaction";
    return std::is_same_v<T, OverlayFiles> ? "Overlay" : "PowerCut";
  }
};
TYPED_TEST_SUITE(FileContract, Implementations, ImplementationNames);

TYPED_TEST(FileContract, OpenModesFindCreateEmptyAndRefuseWrites) {
  FileSystem& fs = this->fs();
  EXPECT_EQ(fs.open("absent.dat", OpenMode::kUpdate), nullptr);
  EXPECT_EQ(fs.open("absent.dat", OpenMode::kRead), nullptr);
  EXPECT_FALSE(fs.exists("absent.dat"));
  EXPECT_EQ(fs.identity("absent.dat"), std::nullopt);

  this->put("f.dat", "old bytes");
  std::unique_ptr<File> update = fs.open("f.dat", OpenMode::kUpdate);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(this->read_all(*update), "old bytes");
  std::unique_ptr<File> read = fs.open("f.dat", OpenMode::kRead);
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(read->write_at(0, "x", 1).ok());
  std::unique_ptr<File> create = fs.open("f.dat", OpenMode::kCreate);  // empties it
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->size(), 0u);
  EXPECT_EQ(this->get("f.dat"), "");
}

TYPED_TEST(FileContract, BytesGoAsTheyAreAndAGapIsZeros) {
  // Line ends and the DOS end-of-text byte are bytes like any other: no text mode anywhere.
  const std::string text(
      "a\r\nb\nc\x1a"
      "d",
      8);
  std::unique_ptr<File> f = this->fs().open("t.dat", OpenMode::kCreate);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->write_at(0, text.data(), text.size()).ok());
  ASSERT_TRUE(f->write_at(12, "zz", 2).ok());
  EXPECT_EQ(f->size(), 14u);
  char buf[20];
  EXPECT_EQ(f->read_at(10, buf, sizeof buf), 4);  // short only at the end of the file
  EXPECT_EQ(std::string(buf, 4), std::string("\0\0zz", 4));
  EXPECT_EQ(f->read_at(40, buf, sizeof buf), 0);
  EXPECT_EQ(this->get("t.dat"), text + std::string("\0\0\0\0zz", 6));

  EXPECT_TRUE(f->truncate(5).ok());
  EXPECT_EQ(this->get("t.dat"), "a\r\nb\n");
  EXPECT_TRUE(f->truncate(7).ok());
  EXPECT_EQ(this->get("t.dat"), std::string("a\r\nb\n\0\0", 7));
  EXPECT_TRUE(f->sync().ok());
}

TYPED_TEST(FileContract, AViewIsEmptyOrTheBytesReadAtGivesAndShowsEachWrite) {
  std::string bytes(300, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  this->put("v.dat", bytes);
  std::unique_ptr<File> f = this->fs().open("v.dat", OpenMode::kUpdate);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(this->read_all(*f), bytes);  // a cache now holds the file
  // Each range: what a view shows is the range's bytes or nothing; past the end, nothing.
  struct Case {
    std::uint64_t at;
    std::size_t n;
    bool inside;
  } cases[] = {{0, 10, true},    {100, 126, true}, {290, 10, true},
               {295, 10, false}, {300, 1, false},  {1000, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " bytes at " + std::to_string(c.at));
    const std::span<const std::uint8_t> v = f->view(c.at, c.n);
    if (!c.inside) {
      EXPECT_TRUE(v.empty());
      continue;
    }
    if (std::is_same_v<TypeParam, RunFiles>) {
      EXPECT_EQ(v.size(), c.n) << "the run's cache holds the whole file";
    }
    if (!v.empty()) {
      ASSERT_EQ(v.size(), c.n);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data()), v.size()),
                bytes.substr(static_cast<std::size_t>(c.at), c.n));
    }
  }
  EXPECT_TRUE(f->view(10, 0).empty());
  ASSERT_TRUE(f->write_at(100, "NEW", 3).ok());
  const std::span<const std::uint8_t> v = f->view(98, 8);
  if (std::is_same_v<TypeParam, RunFiles>) {
    EXPECT_EQ(v.size(), 8u);
  }
  if (!v.empty()) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data()), v.size()),
              bytes.substr(98, 2) + "NEW" + bytes.substr(103, 3));
  }
}

TYPED_TEST(FileContract, ALockShutsOutOtherLockersButNotReadersAndGoesWithTheHandle) {
  this->put("gxdata.dat", "records");
  FileSystem& fs = this->fs();
  std::unique_ptr<File> holder = fs.open("gxdata.dat", OpenMode::kUpdate);
  std::unique_ptr<File> second = fs.open("gxdata.dat", OpenMode::kUpdate);
  ASSERT_TRUE(holder && second);
  ASSERT_TRUE(holder->try_lock());
  EXPECT_FALSE(second->try_lock());
  // A reader of the locked file, such as the game or gxhost show, is not stopped.
  std::unique_ptr<File> reader = this->outside().open("gxdata.dat", OpenMode::kRead);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(this->read_all(*reader), "records");
  EXPECT_TRUE(holder->write_at(0, "R", 1).ok());
  EXPECT_EQ(this->read_all(*reader), "Records");

  ASSERT_TRUE(holder->close().ok());
  EXPECT_TRUE(second->try_lock());
}

TYPED_TEST(FileContract, CloseReportsAndEndsTheHandle) {
  this->put("f.dat", "abc");
  std::unique_ptr<File> f = this->fs().open("f.dat", OpenMode::kUpdate);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->close().ok());
  char c;
  EXPECT_EQ(f->read_at(0, &c, 1), -1);
  EXPECT_FALSE(f->write_at(0, "x", 1).ok());
  EXPECT_EQ(f->size(), std::nullopt);
  EXPECT_FALSE(f->close().ok());
  EXPECT_EQ(this->get("f.dat"), "abc");
}

TYPED_TEST(FileContract, IdentityTellsWhetherAnOpenFileIsStillTheOneAtItsName) {
  FileSystem& fs = this->fs();
  this->put("gxdata.dat", "old");
  this->put("other.dat", "other");
  std::unique_ptr<File> held = fs.open("gxdata.dat", OpenMode::kUpdate);
  std::unique_ptr<File> again = fs.open("gxdata.dat", OpenMode::kRead);
  ASSERT_TRUE(held && again);
  ASSERT_TRUE(held->identity().has_value());
  EXPECT_EQ(held->identity(), again->identity());
  EXPECT_EQ(held->identity(), fs.identity("gxdata.dat"));
  EXPECT_NE(held->identity(), fs.identity("other.dat"));

  // Another file is renamed into the name, as a trim or a replacement does.
  this->put("gxdata.daf", "new");
  if (!fs.rename("gxdata.daf", "gxdata.dat").ok()) {
    // Windows renames over no open file: the name still holds the file held open.
    EXPECT_EQ(held->identity(), fs.identity("gxdata.dat"));
    EXPECT_EQ(this->get("gxdata.dat"), "old");
    return;
  }
  ASSERT_TRUE(fs.identity("gxdata.dat").has_value());
  EXPECT_NE(held->identity(), fs.identity("gxdata.dat"));
  EXPECT_EQ(this->get("gxdata.dat"), "new");
  EXPECT_FALSE(fs.exists("gxdata.daf"));
}

TYPED_TEST(FileContract, RenameAndRemove) {
  if (!TestFixture::renames_written_files()) GTEST_SKIP() << "renames no file it holds changes of";
  FileSystem& fs = this->fs();
  this->put("a.dat", "A");
  this->put("b.dat", "B");
  EXPECT_TRUE(fs.rename("a.dat", "b.dat").ok());  // over an existing file
  EXPECT_EQ(this->get("b.dat"), "A");
  EXPECT_FALSE(fs.exists("a.dat"));
  EXPECT_FALSE(fs.rename("a.dat", "c.dat").ok());
  EXPECT_TRUE(fs.remove("b.dat").ok());
  EXPECT_FALSE(fs.exists("b.dat"));
  EXPECT_FALSE(fs.remove("b.dat").ok());
  EXPECT_TRUE(fs.sync_dir().ok());
}

TYPED_TEST(FileContract, ReplacePutsTheScratchFileInTheTargetsPlace) {
  if (!TestFixture::renames_written_files()) GTEST_SKIP() << "renames no file it holds changes of";
  FileSystem& fs = this->fs();
  this->put("galabank.dat", "old balances");
  this->put("galabank.daf", "new balances");
  EXPECT_EQ(fs.replace("galabank.daf", "galabank.dat").outcome, Replaced::kDone);
  EXPECT_EQ(this->get("galabank.dat"), "new balances");
  EXPECT_FALSE(fs.exists("galabank.daf"));

  // A target that does not exist yet is made.
  this->put("fresh.daf", "fresh");
  EXPECT_EQ(fs.replace("fresh.daf", "fresh.dat").outcome, Replaced::kDone);
  EXPECT_EQ(this->get("fresh.dat"), "fresh");

  // Without a scratch file nothing is replaced.
  EXPECT_NE(fs.replace("galabank.daf", "galabank.dat").outcome, Replaced::kDone);
  EXPECT_EQ(this->get("galabank.dat"), "new balances");
}

TYPED_TEST(FileContract, NamesWithAnEmptyDotOrDotDotPartAreRefused) {
  FileSystem& fs = this->fs();
  this->put("f.dat", "bytes");
  // A name that would lead out of the directory: the one above it is a real directory's
  // parent, where nothing may be made.
  std::string escape = "escape.dat";
  if (const std::optional<std::string> dir = this->real_dir()) {
    escape = "escape-" + std::filesystem::path(*dir).filename().string() + ".dat";
  }
  const std::string names[] = {"",           "/f.dat",   "./f.dat",   "../" + escape,
                               "a/../f.dat", "a//f.dat", "a/./f.dat", "f.dat/",
                               "..",         "f.dat/.",  "f.dat/..",  "/"};
  for (const std::string& name : names) {
    SCOPED_TRACE("\"" + name + "\"");
    for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadOwn, OpenMode::kUpdate, OpenMode::kCreate,
                          OpenMode::kCreateOwn}) {
      std::unique_ptr<File> file;
      const Status opened = fs.open(name, mode, file);
      EXPECT_EQ(file, nullptr);
      EXPECT_FALSE(opened.ok());
      if (creates(mode)) {
        EXPECT_EQ(opened.reason(), kRefusedName);
      }
    }
    EXPECT_FALSE(fs.remove(name).ok());
    EXPECT_FALSE(fs.rename("f.dat", name).ok());
    EXPECT_FALSE(fs.exists(name));
  }
  EXPECT_EQ(this->get("f.dat"), "bytes");
  // Where a backslash or a colon is a separator (Windows), such a name is refused; elsewhere
  // it is a plain name of the directory: either way nothing is made above it.
  for (const std::string& name : {"..\\" + escape, "a\\..\\..\\" + escape}) {
    // Refused or made in the directory, as the platform has it: only where it lands counts.
    (void)this->fs().open(name, OpenMode::kCreate);
    (void)this->fs().rename("f.dat", name);
    (void)this->fs().rename(name, "f.dat");
  }
  EXPECT_EQ(this->get("f.dat"), "bytes");
  if (const std::optional<std::string> dir = this->real_dir()) {
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(*dir).parent_path() / escape));
  }
  EXPECT_TRUE(plain_name("."));
  EXPECT_TRUE(plain_name("orvantis-backups/2026-12-26-040007-day278/gxdata.dat"));
  EXPECT_TRUE(plain_name(".hidden"));
  EXPECT_TRUE(plain_name("..."));
}

TYPED_TEST(FileContract, OwnFilesAreMadeEmptyAndReadWithoutWrites) {
  FileSystem& fs = this->fs();
  std::unique_ptr<File> missing;
  EXPECT_TRUE(fs.open("orvantis.jnl", OpenMode::kReadOwn, missing).is_not_found());
  EXPECT_EQ(missing, nullptr);
  this->put("orvantis.jnl", "stale journal");
  std::unique_ptr<File> made = fs.open("orvantis.jnl", OpenMode::kCreateOwn);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->size(), 0u);  // what was at the name is gone
  ASSERT_TRUE(made->write_at(0, "header", 6).ok());
  ASSERT_TRUE(made->close().ok());
  std::unique_ptr<File> read = fs.open("orvantis.jnl", OpenMode::kReadOwn);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->regular());
  EXPECT_EQ(this->read_all(*read), "header");
  EXPECT_FALSE(read->write_at(0, "x", 1).ok());
  EXPECT_FALSE(read->truncate(0).ok());
  EXPECT_EQ(this->get("orvantis.jnl"), "header");
}

TYPED_TEST(FileContract, AFolderIsRemovedWholeUnlessAFolderInItIsLeft) {
  FileSystem& fs = this->fs();
  this->put("gxdata.dat", "records");
  if (!fs.make_dir("backups", "gxdata.dat").ok()) {
    EXPECT_FALSE(fs.exists("backups"));
    GTEST_SKIP() << "this file system makes no folders";
  }
  this->put("backups/a.dat", "A");
  this->put("backups/b.dat", "B");
  ASSERT_TRUE(fs.make_dir("backups/inner", "gxdata.dat").ok());
  this->put("backups/inner/c.dat", "C");
  EXPECT_EQ(this->get("backups/a.dat"), "A");
  EXPECT_EQ(fs.list_dir("backups"), (std::vector<FolderEntry>{{"a.dat", EntryKind::kFile},
                                                              {"b.dat", EntryKind::kFile},
                                                              {"inner", EntryKind::kFolder}}));
  EXPECT_TRUE(fs.free_space(".").has_value());
  EXPECT_TRUE(fs.free_space("backups").has_value());
  EXPECT_TRUE(fs.free_space("backups/not-yet.dat").has_value());

  // A folder inside is never descended into: it is left, the folder with it, and named.
  const Status kept = fs.remove_folder("backups");
  EXPECT_FALSE(kept.ok());
  EXPECT_NE(kept.message().find("inner"), std::string::npos) << kept.message();
  EXPECT_EQ(fs.list_dir("backups"), (std::vector<FolderEntry>{{"inner", EntryKind::kFolder}}));
  EXPECT_EQ(this->get("backups/inner/c.dat"), "C");

  EXPECT_TRUE(fs.remove_folder("backups/inner").ok());
  EXPECT_TRUE(fs.remove_folder("backups").ok());
  EXPECT_FALSE(fs.exists("backups"));
  EXPECT_TRUE(fs.remove_folder("backups").is_not_found());
  // The directory itself, or a file, is no folder to remove.
  EXPECT_FALSE(fs.remove_folder(".").ok());
  EXPECT_FALSE(fs.remove_folder("gxdata.dat").ok());
  EXPECT_EQ(this->get("gxdata.dat"), "records");
}

// What a directory holds, name by name, a link not followed and a folder walked: "-> target"
// for a symbolic link, "/" for a folder, the bytes for a file.
std::map<std::string, std::string> contents(const std::filesystem::path& dir) {
  std::map<std::string, std::string> seen;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = std::filesystem::relative(entry.path(), dir).generic_string();
    if (entry.is_symlink()) {
      seen[name] = "-> " + std::filesystem::read_symlink(entry.path()).generic_string();
    } else if (entry.is_directory()) {
      seen[name] = "/";
    } else {
      seen[name] = test_support::read_file(entry.path().string());
    }
  }
  return seen;
}

// Puts a symbolic link at link leading to target; false when this platform or user cannot
// make one.
bool symlink_made(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code ec;
  if (std::filesystem::is_directory(target)) {
    std::filesystem::create_directory_symlink(target, link, ec);
  } else {
    std::filesystem::create_symlink(target, link, ec);
  }
  return !ec && std::filesystem::is_symlink(link);
}

// A folder of the directory swapped for a symbolic link to a folder outside, as a member of
// the game's group may do at any moment: no call through it reads, makes, changes or removes
// anything outside. A link inside a folder is never followed either, and removing the folder
// removes the link itself.
TYPED_TEST(FileContract, AFolderSwappedForALinkLeadsToNothingOutside) {
  const std::optional<std::string> real = this->real_dir();
  if (!real) GTEST_SKIP() << "the files are held in memory";
  const std::filesystem::path dir(*real);
  test_support::TempDir elsewhere;
  const std::filesystem::path out(elsewhere.path());
  test_support::write_file((out / "victim.dat").string(), "the sysop's");
  std::filesystem::create_directory(out / "deeper");
  test_support::write_file((dir / "gxdata.dat").string(), "records");
  std::filesystem::create_directory(dir / "held");
  test_support::write_file((dir / "held" / "file.dat").string(), "a backup's");
  if (!symlink_made(out, dir / "backups") ||
      !symlink_made(out / "victim.dat", dir / "held" / "link.dat")) {
    GTEST_SKIP() << "no symbolic links can be made here";
  }
  const std::map<std::string, std::string> before = contents(out);
  FileSystem& fs = this->fs();

  EXPECT_EQ(fs.list_dir("backups"), std::nullopt);
  EXPECT_EQ(fs.list_dir("backups/deeper"), std::nullopt);
  for (const char* name : {"backups/victim.dat", "held/link.dat"}) {
    SCOPED_TRACE(name);
    for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadOwn, OpenMode::kUpdate}) {
      EXPECT_EQ(fs.open(name, mode), nullptr);
    }
  }
  EXPECT_FALSE(fs.exists("backups/victim.dat"));
  EXPECT_EQ(fs.identity("backups/victim.dat"), std::nullopt);
  EXPECT_FALSE(fs.remove("backups/victim.dat").ok());
  EXPECT_EQ(fs.copy_file("gxdata.dat", "backups/copy.dat").how, Copied::kFailed);
  EXPECT_EQ(fs.copy_file("held/link.dat", "held/copy.dat").how, Copied::kFailed);
  EXPECT_FALSE(fs.make_dir("backups/new", "gxdata.dat").ok());
  EXPECT_FALSE(fs.sync_folder("backups"));
  for (const char* name : {"backups/made.dat", "backups/deeper/made.dat"}) {
    this->fs().open(name, OpenMode::kCreate);
    this->fs().open(name, OpenMode::kCreateOwn);
  }
  EXPECT_FALSE(fs.remove_folder("backups").ok());
  EXPECT_FALSE(fs.remove_folder("backups/deeper").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "backups"));
  (void)fs.rename("gxdata.dat", "backups/moved.dat");  // refused or not, nothing leaves
  EXPECT_EQ(contents(out), before);

  // The folder with the link in it: the link goes, never what it leads to.
  if (fs.remove_folder("held").ok()) {
    EXPECT_FALSE(std::filesystem::exists(dir / "held"));
  } else {
    EXPECT_TRUE((std::is_same_v<TypeParam, OverlayFiles>)) << "only a dry run removes no folder";
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "held" / "link.dat"));
  }
  EXPECT_EQ(contents(out), before);
}

// A name of folders inside folders is walked one folder at a time, and a symbolic link at any
// step ends the walk.
TYPED_TEST(FileContract, ALinkAtAnyStepOfANameIsNeverFollowed) {
  const std::optional<std::string> real = this->real_dir();
  if (!real) GTEST_SKIP() << "the files are held in memory";
  const std::filesystem::path dir(*real);
  test_support::TempDir elsewhere;
  const std::filesystem::path out(elsewhere.path());
  // The same tree inside and outside.
  for (const std::filesystem::path& root : {dir, out}) {
    std::filesystem::create_directories(root / "a" / "b" / "c");
    test_support::write_file((root / "a" / "b" / "c" / "file.dat").string(),
                             root == dir ? "inside" : "outside");
  }
  {
    // Read as the real file system reaches it (the overlay would remember what it saw).
    std::unique_ptr<File> f = make_real_file_system(*real)->open("a/b/c/file.dat", OpenMode::kRead);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(this->read_all(*f), "inside");
  }
  FileSystem& fs = this->fs();
  for (const char* step : {"a", "a/b", "a/b/c", "a/b/c/file.dat"}) {
    SCOPED_TRACE(step);
    std::filesystem::remove_all(dir / step);
    if (!symlink_made(out / step, dir / step)) GTEST_SKIP() << "no symbolic links here";
    EXPECT_EQ(fs.open("a/b/c/file.dat", OpenMode::kRead), nullptr);
    EXPECT_EQ(fs.open("a/b/c/file.dat", OpenMode::kReadOwn), nullptr);
    EXPECT_EQ(fs.copy_file("a/b/c/file.dat", "copy.dat").how, Copied::kFailed);
    EXPECT_FALSE(fs.exists("copy.dat"));
    if (std::string(step) != "a/b/c/file.dat") {
      EXPECT_EQ(fs.list_dir("a/b/c"), std::nullopt);
      EXPECT_FALSE(fs.exists("a/b/c/file.dat"));
    }
    EXPECT_EQ(test_support::read_file((out / "a" / "b" / "c" / "file.dat").string()), "outside");
    // The step made real again, for the next.
    std::filesystem::remove(dir / step);
    if (std::string(step) == "a/b/c/file.dat") break;
    std::filesystem::create_directories(dir / "a" / "b" / "c");
    test_support::write_file((dir / "a" / "b" / "c" / "file.dat").string(), "inside");
  }
}

}  // namespace
}  // namespace storage
