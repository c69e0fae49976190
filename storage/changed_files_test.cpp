// The run's view of the file system: every close that fails is handed on, and the files the
// run changed, and only those, are synced at the end.
#include "storage/changed_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"

namespace storage {
namespace {

using test_support::Call;
using test_support::every;
using test_support::FaultyFileSystem;
using test_support::MemoryFileSystem;
using test_support::on;
using test_support::Op;
using Step = ChangedFilesFailure::Step;

// The failures a ChangedFiles handed on, as step, file, model and the system's reason.
using Seen = std::tuple<Step, std::string, std::string, std::string>;
struct Failures {
  std::vector<Seen> seen;
  ChangedFilesSink sink() {
    return [this](const ChangedFilesFailure& f) {
      EXPECT_FALSE(f.status.ok());
      seen.emplace_back(f.step, f.file, f.model, f.status.reason());
    };
  }
};

// The syncs of files and of the directory among calls, in order.
std::vector<Call> syncs_in(const std::vector<Call>& calls) {
  std::vector<Call> out;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
               [](const Call& call) { return call.op == Op::kSync || call.op == Op::kSyncDir; });
  return out;
}

// The permissions each copy_owner recorded by fs was asked to give, by the name given them.
std::map<std::string, Permissions> permissions_asked(const test_support::RecordingFileSystem& fs) {
  std::map<std::string, Permissions> asked;
  for (const Call& c : test_support::calls_of(fs.calls(), Op::kOwner)) asked[c.to] = c.permissions;
  return asked;
}

// A file of Orvantis's own (kCreateOwn) is given the model's owner without write for the
// group (kOwn); a file of the game (kCreate) the model's permissions as they are; the model
// itself, and files opened but not made, nothing.
TEST(ChangedFiles, AFileOfItsOwnGetsTheOwnersPermissionsWithoutGroupWrite) {
  MemoryFileSystem mem;
  mem.put("gxdata.dat", "records");
  mem.put("gxsmf.dat", "messages");
  test_support::RecordingFileSystem seen(mem);
  Failures failures;
  ChangedFiles files(seen, failures.sink());
  files.set_owner_model("gxdata.dat");
  EXPECT_NE(files.open("orvantis.jnl", OpenMode::kCreateOwn), nullptr);
  EXPECT_NE(files.open("galabank.daf", OpenMode::kCreate), nullptr);
  EXPECT_NE(files.open("gxdata.dat", OpenMode::kCreate), nullptr);
  EXPECT_NE(files.open("gxsmf.dat", OpenMode::kUpdate), nullptr);
  EXPECT_NE(files.open("orvantis.jnl", OpenMode::kReadOwn), nullptr);
  EXPECT_EQ(permissions_asked(seen),
            (std::map<std::string, Permissions>{{"orvantis.jnl", Permissions::kOwn},
                                                {"galabank.daf", Permissions::kModel}}));
  EXPECT_EQ(failures.seen, std::vector<Seen>{});
}

TEST(ChangedFiles, AFileWrittenAgainAfterASettleIsSettledAgain) {
  MemoryFileSystem mem;
  mem.put("a.dat", "a");
  FaultyFileSystem counting(mem);
  Failures failures;
  ChangedFiles files(counting, failures.sink());
  std::unique_ptr<File> a = files.open("a.dat", OpenMode::kUpdate);
  ASSERT_TRUE(a->write_at(0, "b", 1).ok());
  ASSERT_TRUE(files.settle());
  EXPECT_EQ(syncs_in(counting.calls()), (std::vector<Call>{{Op::kSync, "a.dat"}}));
  ASSERT_TRUE(a->write_at(0, "c", 1).ok());  // the same handle, after the first settle
  ASSERT_TRUE(files.settle());
  EXPECT_EQ(syncs_in(counting.calls()),
            (std::vector<Call>{{Op::kSync, "a.dat"}, {Op::kSync, "a.dat"}}));
  EXPECT_EQ(failures.seen, std::vector<Seen>{});
}

TEST(ChangedFiles, SettlesWhatWasWrittenMadeOrRenamedAndNothingElse) {
  MemoryFileSystem mem;
  mem.put("read.dat", "r");
  mem.put("written.dat", "w");
  mem.put("renamed.daf", "n");
  FaultyFileSystem counting(mem);
  Failures failures;
  ChangedFiles files(counting, failures.sink());
  {
    char c;
    std::unique_ptr<File> r = files.open("read.dat", OpenMode::kRead);
    ASSERT_EQ(r->read_at(0, &c, 1), 1);
    std::unique_ptr<File> w = files.open("written.dat", OpenMode::kUpdate);
    ASSERT_TRUE(w->write_at(1, "x", 1).ok());
    std::unique_ptr<File> made = files.open("made.dat", OpenMode::kCreate);
    ASSERT_TRUE(files.rename("renamed.daf", "renamed.dat").ok());
  }
  const std::size_t before = counting.calls().size();
  EXPECT_TRUE(files.settle());
  std::vector<Call> settled(counting.calls().begin() + static_cast<std::ptrdiff_t>(before),
                            counting.calls().end());
  EXPECT_EQ(syncs_in(settled), (std::vector<Call>{{Op::kSync, "made.dat"},
                                                  {Op::kSync, "renamed.dat"},
                                                  {Op::kSync, "written.dat"},
                                                  {Op::kSyncDir}}));
  EXPECT_EQ(failures.seen, std::vector<Seen>{});

  // Nothing changed since: nothing to settle.
  const std::size_t after = counting.calls().size();
  EXPECT_TRUE(files.settle());
  EXPECT_EQ(counting.calls().size(), after);
}

// A file notes its name at its first write, and again at a write after a remove or a rename
// took a name out of the changed ones: the set holds every name the run wrote to since.
TEST(ChangedFiles, AWriteAfterARemoveNotesItsNameAgain) {
  MemoryFileSystem mem;
  mem.put("a.dat", "a");
  mem.put("b.dat", "b");
  Failures failures;
  ChangedFiles files(mem, failures.sink());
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

TEST(ChangedFiles, AFailedCloseOrSyncIsHandedOn) {
  struct Case {
    Call fail;           // the call that fails
    const char* reason;  // the system's words for its failure
    bool close_explicitly;
    std::vector<Seen> seen;
  } cases[] = {
      {{Op::kClose, "gxloans.dat"},
       "Input/output error",
       true,
       {{Step::kClose, "gxloans.dat", "", "Input/output error"}}},
      // The close when the file is let go, which nobody else sees.
      {{Op::kClose, "gxloans.dat"},
       "Disk quota exceeded",
       false,
       {{Step::kClose, "gxloans.dat", "", "Disk quota exceeded"}}},
      {{Op::kSync, "gxloans.dat"},
       "No space left on device",
       true,
       {{Step::kSync, "gxloans.dat", "", "No space left on device"}}},
      {{Op::kSyncDir},
       "Input/output error",
       true,
       {{Step::kSyncDir, "", "", "Input/output error"}}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem mem;
    mem.put("gxloans.dat", std::string(10, '\0'));
    auto scenario = [&](FileSystem& fs, Failures& failures, bool& settled, bool& closed) {
      ChangedFiles files(fs, failures.sink());
      {
        std::unique_ptr<File> f = files.open("gxloans.dat", OpenMode::kUpdate);
        EXPECT_TRUE(f->write_at(0, "L", 1).ok());
        closed = c.close_explicitly ? f->close().ok() : true;
        // A made file changes the directory's names, which settle() then syncs.
        files.open("made.dat", OpenMode::kCreate);
      }
      settled = files.settle();
    };
    FaultyFileSystem counting(mem);
    Failures clean_failures;
    bool settled = false, closed = false;
    scenario(counting, clean_failures, settled, closed);
    ASSERT_EQ(clean_failures.seen, std::vector<Seen>{});
    const auto& clean = counting.calls();
    ASSERT_NE(std::find(clean.begin(), clean.end(), c.fail), clean.end()) << c.fail;

    FaultyFileSystem failing(mem);
    failing.fail_once({c.fail.op, c.fail.name});
    failing.fail_with(c.reason);
    Failures failures;
    scenario(failing, failures, settled, closed);
    EXPECT_EQ(failures.seen, c.seen) << c.fail;
    if (c.close_explicitly && c.fail.op == Op::kClose) {
      EXPECT_FALSE(closed);
    }
    EXPECT_EQ(settled, c.fail.op != Op::kSync && c.fail.op != Op::kSyncDir) << c.fail;
  }
}

// A file made that cannot be given the model's owner is taken away again and not opened; when
// it cannot be taken away either, both failures are handed on, in that order.
TEST(ChangedFiles, AFileMadeWithoutTheModelsOwnerIsTakenAwayAgain) {
  struct Case {
    bool remove_fails;
    std::vector<Seen> seen;
    bool left;  // whether the new file is still there
  } cases[] = {
      {false, {{Step::kGiveOwner, "fedbount.dat", "gxdata.dat", "Operation not permitted"}}, false},
      {true,
       {{Step::kGiveOwner, "fedbount.dat", "gxdata.dat", "Operation not permitted"},
        {Step::kRemoveMade, "fedbount.dat", "", "Operation not permitted"}},
       true},
  };
  for (const Case& c : cases) {
    MemoryFileSystem mem;
    mem.put("gxdata.dat", "records");
    FaultyFileSystem failing(mem);
    failing.fail_once(every(Op::kOwner));
    if (c.remove_fails) failing.fail_once(on(Op::kRemove, "fedbount.dat"));
    failing.fail_with("Operation not permitted");
    Failures failures;
    ChangedFiles files(failing, failures.sink());
    files.set_owner_model("gxdata.dat");
    std::unique_ptr<File> made;
    const Status opened = files.open("fedbount.dat", OpenMode::kCreate, made);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(opened.reason(), "Operation not permitted");
    EXPECT_EQ(failures.seen, c.seen) << c.remove_fails;
    EXPECT_EQ(mem.exists("fedbount.dat"), c.left) << c.remove_fails;
  }
}

}  // namespace
}  // namespace storage
