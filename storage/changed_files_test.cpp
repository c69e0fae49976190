// The run's view of the file system: every close that fails is reported, and the files the
// run changed, and only those, are synced at the end.
#include "storage/changed_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"

namespace storage {
namespace {

std::vector<std::string> syncs_in(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  std::copy_if(log.begin(), log.end(), std::back_inserter(out),
               [](const std::string& call) { return call.rfind("sync", 0) == 0; });
  return out;
}

// Notes the permissions each copy_owner is asked to give, by the name given them.
class PermissionsAsked : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  Status copy_owner(const std::string& from, const std::string& to,
                    Permissions permissions) override {
    asked[to] = permissions;
    return inner().copy_owner(from, to, permissions);
  }
  std::map<std::string, Permissions> asked;
};

// A file of Orvantis's own (kCreateOwn) is given the model's owner without write for the
// group (kOwn); a file of the game (kCreate) the model's permissions as they are; the model
// itself, and files opened but not made, nothing.
TEST(ChangedFiles, AFileOfItsOwnGetsTheOwnersPermissionsWithoutGroupWrite) {
  MemoryFileSystem mem;
  mem.put("gxdata.dat", "records");
  mem.put("gxsmf.dat", "messages");
  PermissionsAsked seen(mem);
  std::ostringstream err;
  Trouble trouble(err);
  ChangedFiles files(seen, trouble);
  files.set_owner_model("gxdata.dat");
  EXPECT_NE(files.open("orvantis.jnl", OpenMode::kCreateOwn), nullptr);
  EXPECT_NE(files.open("galabank.daf", OpenMode::kCreate), nullptr);
  EXPECT_NE(files.open("gxdata.dat", OpenMode::kCreate), nullptr);
  EXPECT_NE(files.open("gxsmf.dat", OpenMode::kUpdate), nullptr);
  EXPECT_NE(files.open("orvantis.jnl", OpenMode::kReadOwn), nullptr);
  EXPECT_EQ(seen.asked,
            (std::map<std::string, Permissions>{{"orvantis.jnl", Permissions::kOwn},
                                                {"galabank.daf", Permissions::kModel}}));
  EXPECT_EQ(err.str(), "");
}

TEST(ChangedFiles, AFileWrittenAgainAfterASettleIsSettledAgain) {
  MemoryFileSystem mem;
  mem.put("a.dat", "a");
  FaultyFileSystem counting(mem);
  counting.keep_log(true);
  std::ostringstream err;
  Trouble trouble(err);
  ChangedFiles files(counting, trouble);
  std::unique_ptr<File> a = files.open("a.dat", OpenMode::kUpdate);
  ASSERT_TRUE(a->write_at(0, "b", 1).ok());
  ASSERT_TRUE(files.settle());
  EXPECT_EQ(syncs_in(counting.log()), std::vector<std::string>{"sync a.dat"});
  ASSERT_TRUE(a->write_at(0, "c", 1).ok());  // the same handle, after the first settle
  ASSERT_TRUE(files.settle());
  EXPECT_EQ(syncs_in(counting.log()), (std::vector<std::string>{"sync a.dat", "sync a.dat"}));
  EXPECT_EQ(err.str(), "");
}

TEST(ChangedFiles, SettlesWhatWasWrittenMadeOrRenamedAndNothingElse) {
  MemoryFileSystem mem;
  mem.put("read.dat", "r");
  mem.put("written.dat", "w");
  mem.put("renamed.daf", "n");
  FaultyFileSystem counting(mem);
  counting.keep_log(true);
  std::ostringstream err;
  Trouble trouble(err);
  ChangedFiles files(counting, trouble);
  {
    char c;
    std::unique_ptr<File> r = files.open("read.dat", OpenMode::kRead);
    ASSERT_EQ(r->read_at(0, &c, 1), 1);
    std::unique_ptr<File> w = files.open("written.dat", OpenMode::kUpdate);
    ASSERT_TRUE(w->write_at(1, "x", 1).ok());
    std::unique_ptr<File> made = files.open("made.dat", OpenMode::kCreate);
    ASSERT_TRUE(files.rename("renamed.daf", "renamed.dat").ok());
  }
  const std::size_t before = counting.log().size();
  EXPECT_TRUE(files.settle());
  std::vector<std::string> settled(counting.log().begin() + static_cast<std::ptrdiff_t>(before),
                                   counting.log().end());
  EXPECT_EQ(syncs_in(settled), (std::vector<std::string>{"sync made.dat", "sync renamed.dat",
                                                         "sync written.dat", "syncdir"}));
  EXPECT_EQ(err.str(), "");
  EXPECT_FALSE(trouble.damaged());

  // Nothing changed since: nothing to settle.
  const std::size_t after = counting.log().size();
  EXPECT_TRUE(files.settle());
  EXPECT_EQ(counting.log().size(), after);
}

// A file notes its name at its first write, and again at a write after a remove or a rename
// took a name out of the changed ones: the set holds every name the run wrote to since.
TEST(ChangedFiles, AWriteAfterARemoveNotesItsNameAgain) {
  MemoryFileSystem mem;
  mem.put("a.dat", "a");
  mem.put("b.dat", "b");
  std::ostringstream err;
  Trouble trouble(err);
  ChangedFiles files(mem, trouble);
  std::unique_ptr<File> a = files.open("a.dat", OpenMode::kUpdate);
  ASSERT_TRUE(a->write_at(0, "x", 1).ok());
  ASSERT_TRUE(a->write_at(1, "y", 1).ok());
  EXPECT_EQ(files.changed(), (std::set<std::string>{"a.dat"}));
  ASSERT_TRUE(files.remove("a.dat").ok());
  EXPECT_EQ(files.changed(), (std::set<std::string>{}));
  ASSERT_TRUE(a->write_at(2, "z", 1).ok());
  EXPECT_EQ(files.changed(), (std::set<std::string>{"a.dat"}));
  std::unique_ptr<File> b = files.open("b.dat", OpenMode::kUpdate);
  ASSERT_TRUE(b->write_at(0, "x", 1).ok());
  ASSERT_TRUE(files.rename("b.dat", "c.dat").ok());
  EXPECT_EQ(files.changed(), (std::set<std::string>{"a.dat", "c.dat"}));
  ASSERT_TRUE(b->truncate(0).ok());
  EXPECT_EQ(files.changed(), (std::set<std::string>{"a.dat", "b.dat", "c.dat"}));
}

TEST(ChangedFiles, AFailedCloseOrSyncIsReported) {
  struct Case {
    const char* fail;    // the call that fails
    const char* reason;  // the system's words for its failure
    bool close_explicitly;
    const char* err;
  } cases[] = {
      {"close gxloans.dat", "Input/output error", true,
       "cannot close gxloans.dat: Input/output error; what was written to it may be lost.\n"},
      {"close gxloans.dat", "Disk quota exceeded", false,
       "cannot close gxloans.dat: Disk quota exceeded; what was written to it may be lost.\n"},
      {"sync gxloans.dat", "No space left on device", true,
       "cannot sync gxloans.dat: No space left on device; the run's changes to it may not "
       "survive a power failure.\n"},
      {"syncdir", "Input/output error", true,
       "cannot sync the game's directory: Input/output error; a file the run made or replaced "
       "may not survive a power failure.\n"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem mem;
    mem.put("gxloans.dat", std::string(10, '\0'));
    auto scenario = [&](FileSystem& fs, std::ostream& err, bool& settled, bool& closed) {
      Trouble trouble(err);
      ChangedFiles files(fs, trouble);
      {
        std::unique_ptr<File> f = files.open("gxloans.dat", OpenMode::kUpdate);
        EXPECT_TRUE(f->write_at(0, "L", 1).ok());
        closed = c.close_explicitly ? f->close().ok() : true;
        // A made file changes the directory's names, which settle() then syncs.
        files.open("made.dat", OpenMode::kCreate);
      }
      settled = files.settle();
      return trouble.damaged();
    };
    FaultyFileSystem counting(mem);
    counting.keep_log(true);
    std::ostringstream clean_err;
    bool settled = false, closed = false;
    ASSERT_FALSE(scenario(counting, clean_err, settled, closed));
    auto at = std::find(counting.log().begin(), counting.log().end(), c.fail);
    ASSERT_NE(at, counting.log().end()) << c.fail;

    FaultyFileSystem failing(mem, static_cast<std::uint64_t>(at - counting.log().begin()) + 1);
    failing.fail_with(c.reason);
    std::ostringstream err;
    EXPECT_TRUE(scenario(failing, err, settled, closed)) << c.fail;
    EXPECT_EQ(err.str(), c.err) << c.fail;
    if (c.close_explicitly && std::string(c.fail).rfind("close", 0) == 0) {
      EXPECT_FALSE(closed);
    }
    EXPECT_EQ(settled, std::string(c.fail).rfind("sync", 0) != 0) << c.fail;
  }
}

}  // namespace
}  // namespace storage
