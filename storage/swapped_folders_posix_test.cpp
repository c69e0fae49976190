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
#include "storage/forwarding_file.h"
#include "tests/support/temp_dir.h"

namespace storage {
namespace {

using gxhost::read_file;
using gxhost::write_file;

const std::vector<std::string> kNames = {"gxdata.dat", "gxsmf.dat", "gxloans.dat"};
const std::string kBackups = "orvantis-backups";
const std::string kOld = kBackups + "/2026-12-20-040007-day272";
const std::string kNew = kBackups + "/2026-12-26-040007-day278";
const std::string kSecret = "root-only secret bytes\n";

// A file system that runs swap once, just before its call number at (from 1).
class SwapBefore : public ForwardingFileSystem {
 public:
  SwapBefore(FileSystem& inner, int at, std::function<void()> swap)
      : ForwardingFileSystem(inner), at_(at), swap_(std::move(swap)) {}
  bool swapped() const { return calls_ >= at_; }

  using FileSystem::open;
  Status open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) override {
    tick();
    return ForwardingFileSystem::open(name, mode, file);
  }
  Status remove(const std::string& name) override { return tick(), inner().remove(name); }
  Status rename(const std::string& from, const std::string& to) override {
    return tick(), inner().rename(from, to);
  }
  bool exists(const std::string& name) override { return tick(), inner().exists(name); }
  Status sync_dir() override { return tick(), inner().sync_dir(); }
  std::optional<FileIdentity> identity(const std::string& name) override {
    return tick(), inner().identity(name);
  }
  Link link_at(const std::string& name) override { return tick(), inner().link_at(name); }
  Status copy_owner(const std::string& from, const std::string& to,
                    Permissions permissions) override {
    return tick(), inner().copy_owner(from, to, permissions);
  }
  bool make_dir(const std::string& name, const std::string& like, std::string* why) override {
    return tick(), inner().make_dir(name, like, why);
  }
  std::optional<std::vector<FolderEntry>> list_dir(const std::string& name) override {
    return tick(), inner().list_dir(name);
  }
  bool remove_dir(const std::string& name) override { return tick(), inner().remove_dir(name); }
  bool sync_folder(const std::string& name) override { return tick(), inner().sync_folder(name); }
  Status remove_folder(const std::string& name) override {
    return tick(), inner().remove_folder(name);
  }
  std::optional<std::uint64_t> free_space(const std::string& name) override {
    return tick(), inner().free_space(name);
  }
  Copied copy_file(const std::string& from, const std::string& to, std::string* why) override {
    return tick(), inner().copy_file(from, to, why);
  }

 private:
  void tick() {
    if (++calls_ == at_) swap_();
  }
  int calls_ = 0;
  int at_;
  std::function<void()> swap_;
};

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
  // Runs op through a SwapBefore at every call, from the first until a run makes fewer
  // calls than at, with a fresh game each time; check runs after each.
  void sweep(bool old, const std::string& name, const std::string& to,
             const std::function<void(FileSystem&)>& op) {
    for (int at = 1;; ++at) {
      SCOPED_TRACE("swapped before call " + std::to_string(at) + " at " + name);
      open_.clear();
      real_.reset();
      dir_ = std::make_unique<gxhost::TempDir>();
      real_ = make_real_file_system(dir_->path());
      lay(old);
      SwapBefore fs(*real_, at, swap(name, to));
      op(fs);
      EXPECT_EQ(outside(), before_);
      EXPECT_EQ(read_file(game("gxloans.dat")).find("secret"), std::string::npos);
      if (!fs.swapped() || at > 400) break;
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

  gxhost::TempDir outside_;
  std::unique_ptr<gxhost::TempDir> dir_;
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
