// A game file reached beside the run: the run's own handle when it holds the file, else one
// opened for reading; a missing file said by nobody, a failed open or a file that is no
// regular file said in the caller's words, once.
#include "context/reach.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/faulty_file.h"
#include "tests/support/posing_file.h"
#include "tests/support/test_game.h"

namespace context {
namespace {

using test_support::FaultyFileSystem;
using test_support::Op;
using test_support::PosingFileSystem;
using test_support::TestGame;

// The caller's words, made of what reach_file hands it.
std::string line(Unreached why, const char* name, const storage::Status& status) {
  return std::string(why == Unreached::kCannotOpen ? "cannot open " : "not regular: ") + name +
         " [" + status.reason() + "]";
}

TEST(ReachFile, TheHeldFileOrOneOpenedForReadingElseTheCallersLine) {
  struct Case {
    const char* what;
    const char* name;
    std::function<void(TestGame&, FaultyFileSystem&, PosingFileSystem&)> set;
    bool reached;
    bool held;         // the run's own handle, none opened
    std::string said;  // on the error stream
  };
  const Case cases[] = {
      {"a file the run does not hold", "galabank.dat", {}, true, false, ""},
      {"a file the run holds, whose open would fail", "gxdata.dat",
       [](TestGame&, FaultyFileSystem& f, PosingFileSystem&) {
         f.fail_from(test_support::on(Op::kOpen, "gxdata.dat"));
       },
       true, true, ""},
      {"a missing file, said by nobody", "galabank.dat",
       [](TestGame& g, FaultyFileSystem&, PosingFileSystem&) {
         std::filesystem::remove(g.path("galabank.dat"));
       },
       false, false, ""},
      {"an open refused", "galabank.dat",
       [](TestGame&, FaultyFileSystem& f, PosingFileSystem&) {
         f.fail_from(test_support::on(Op::kOpen, "galabank.dat"));
       },
       false, false, "cannot open galabank.dat [Permission denied]\n"},
      {"no regular file", "gxloans.dat",
       [](TestGame&, FaultyFileSystem&, PosingFileSystem& p) {
         p.pose("gxloans.dat", test_support::Pose::not_regular());
       },
       false, false, "not regular: gxloans.dat []\n"},
  };
  for (const Case& c : cases) {
    TestGame game;
    FaultyFileSystem faulty(game.file_system());
    faulty.fail_with("Permission denied");
    PosingFileSystem fs(faulty);
    RunContext& ctx = game.ctx_through(fs);
    const std::string before = game.err();
    if (c.set) c.set(game, faulty, fs);
    std::unique_ptr<storage::File> opened;
    storage::File* got = reach_file(ctx, c.name, opened, line);
    EXPECT_EQ(got != nullptr, c.reached) << c.what;
    if (c.held) {
      EXPECT_EQ(got, ctx.game_files.file(c.name)) << c.what;
    }
    EXPECT_EQ(opened != nullptr, c.reached && !c.held) << c.what;
    if (opened) {
      EXPECT_EQ(got, opened.get()) << c.what;
    }
    EXPECT_EQ(game.err().substr(before.size()), c.said) << c.what;
    EXPECT_EQ(ctx.trouble.damaged(), !c.said.empty()) << c.what;
    opened.reset();
    game.drop_ctx();  // before the file systems it reaches the files through
  }
}

}  // namespace
}  // namespace context
