// A member of the game's group may swap any folder or file of the game directory for a
// symbolic link while a run works. These tests swap one in before every call of the file
// layer that a backup, a prune or a restore makes, one call at a time, on the real directory,
// and check that nothing outside the game directory was created, changed or removed, and that
// no byte of a file outside reached the game's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

#include "storage/backup.h"
#include "tests/support/faulty_file.h"
#include "tests/support/temp_dir.h"

namespace storage {
namespace {

using test_support::read_file;
using test_support::write_file;

const std::vector<std::string> kNames = {"gxdata.dat", "gxsmf.dat", "gxloans.dat"};
const std::string kBackups = "orvantis-backups";
const std::string kOld = kBackups + "/2026-12-20-040007-day272";
const std::string kNew = kBackups + "/2026-12-26-040007-day278";
const std::string kSecret = "root-only secret bytes\n";

// Every regular file under root (not followed through links) by its path, with its bytes.
void walk(const std::string& root, const std::string& at, std::map<std::string, std::string>& out) {
  std::unique_ptr<FileSystem> fs = make_real_file_system(root);
  std::optional<std::vector<FolderEntry>> entries = fs->list_dir(at);
  if (!entries) return;
  for (const FolderEntry& e : *entries) {
    const std::string name = at == "." ? e.name : at + "/" + e.name;
    if (e.kind == EntryKind::kFolder) {
      walk(root, name, out);
    } else {
      out[name] = e.kind == EntryKind::kFile ? read_file(root + "/" + name) : "(other)";
    }
  }
}

class SwappedFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(outside_.file("secret.txt"), kSecret);
    write_file(outside_.file("gxloans.dat"), kSecret);
    ::mkdir(outside_.file("sub").c_str(), 0755);
    write_file(outside_.file("sub/gxdata.dat"), kSecret);
    before_ = outside();
  }
  std::string game(const std::string& name) const { return dir_->path() + "/" + name; }
  std::map<std::string, std::string> outside() const {
    std::map<std::string, std::string> files;
    walk(outside_.path(), ".", files);
    return files;
  }
  // Lays the game's files and, when old is set, a backup of them made by the real file
  // system (so that it is whole, manifest and all).
  void lay(bool old) {
    write_file(game("gxdata.dat"), std::string(300, 'd'));
    write_file(game("gxsmf.dat"), "PAY 5");
    write_file(game("gxloans.dat"), std::string(40, 'l'));
    if (old) {
      ASSERT_TRUE(make_backup(*real_, kOld, kNames, "gxdata.dat").made);
      write_file(game("gxloans.dat"), std::string(40, 'n'));
    }
  }
  // Puts a symbolic link to the outside folder (or, for a file, to the secret) in the place of
  // name, the real one moved aside.
  std::function<void()> swap(const std::string& name, const std::string& to) {
    return [this, name, to] {
      std::rename(game(name).c_str(), game(name + ".moved").c_str());
      ASSERT_EQ(::symlink(to.c_str(), game(name).c_str()), 0) << name;
    };
  }
  // Runs op with the swap just before its call number at (from 1, each call of a file too),
  // for every at from the first until a run makes fewer calls, with a fresh game each time;
  // check runs after each.
  void sweep(bool old, const std::string& name, const std::string& to,
             const std::function<void(FileSystem&)>& op) {
    for (int at = 1;; ++at) {
      SCOPED_TRACE("swapped before call " + std::to_string(at) + " at " + name);
      open_.clear();
      real_.reset();
      dir_ = std::make_unique<test_support::TempDir>();
      real_ = make_real_file_system(dir_->path());
      lay(old);
      test_support::FaultyFileSystem fs(*real_);
      fs.before(test_support::any_call(), static_cast<std::uint64_t>(at), swap(name, to));
      op(fs);
      open_.clear();  // the files held through fs go before it
      EXPECT_EQ(outside(), before_);
      EXPECT_EQ(read_file(game("gxloans.dat")).find("secret"), std::string::npos);
      if (fs.count() < static_cast<std::uint64_t>(at) || at > 400) break;
    }
  }
  RecoveryFiles held(FileSystem& fs) {
    open_.clear();
    return {fs, [this, &fs](const std::string& name) -> File* {
              auto& f = open_[name];
              if (!f) f = fs.open(name, OpenMode::kUpdate);
              return f.get();
            }};
  }

  test_support::TempDir outside_;
  std::unique_ptr<test_support::TempDir> dir_;
  std::unique_ptr<FileSystem> real_;
  std::map<std::string, std::string> before_;
  std::map<std::string, std::unique_ptr<File>> open_;
};

TEST_F(SwappedFolders, ABackupNeverWritesOutside) {
  for (const std::string& name : {kBackups, kNew + kPartialSuffix}) {
    sweep(true, name, outside_.path(),
          [](FileSystem& fs) { make_backup(fs, kNew, kNames, "gxdata.dat"); });
  }
}

TEST_F(SwappedFolders, RemovingABackupNeverRemovesOutside) {
  for (const std::string& name : {kBackups, kOld}) {
    sweep(true, name, outside_.path(), [](FileSystem& fs) { (void)fs.remove_folder(kOld); });
  }
}

TEST_F(SwappedFolders, ARestoreNeverReadsOutside) {
  const std::string secret = outside_.file("gxloans.dat");
  for (const auto& [name, to] : std::vector<std::pair<std::string, std::string>>{
           {kBackups, outside_.path()}, {kOld, outside_.path()}, {kOld + "/gxloans.dat", secret}}) {
    sweep(true, name, to, [this](FileSystem& fs) {
      // Whatever it comes to, it reads nothing outside: the sweep looks at that alone.
      (void)restore_backup(held(fs), kOld, kNames, JournalHeader{7, 1});
      open_.clear();
    });
  }
}

}  // namespace
}  // namespace storage
