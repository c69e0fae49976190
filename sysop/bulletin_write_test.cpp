// The facts of a bulletin gathered from a game whose bank files cannot all be reached: the
// bulletin is made without them, and each is said once in the bulletin's words.
#include "sysop/bulletin_write.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/faulty_file.h"
#include "tests/support/posing_file.h"
#include "tests/support/test_game.h"

namespace sysop {
namespace {

using test_support::FaultyFileSystem;
using test_support::Op;
using test_support::PosingFileSystem;

TEST(BulletinFacts, ALedgerThatCannotBeReachedIsSaidAndLeftOut) {
  struct Case {
    const char* what;
    std::function<void(FaultyFileSystem&, PosingFileSystem&)> set;
    std::string said;
  };
  const Case cases[] = {
      {"a ledger that is there", [](FaultyFileSystem&, PosingFileSystem&) {}, ""},
      {"its open refused with a reason",
       [](FaultyFileSystem& f, PosingFileSystem&) {
         f.fail_with("Permission denied");
         f.fail_from(test_support::on(Op::kOpen, "gxloans.dat"));
       },
       "cannot open gxloans.dat for the bulletin: Permission denied; the bulletin is made "
       "without it.\n"},
      {"its open refused without one",
       [](FaultyFileSystem& f, PosingFileSystem&) {
         f.fail_with("");
         f.fail_from(test_support::on(Op::kOpen, "gxloans.dat"));
       },
       "cannot open gxloans.dat for the bulletin; the bulletin is made without it.\n"},
      {"no regular file",
       [](FaultyFileSystem&, PosingFileSystem& p) {
         p.pose("gxloans.dat", test_support::Pose::not_regular());
       },
       "gxloans.dat is not a regular file; the bulletin is made without it.\n"},
  };
  for (const Case& c : cases) {
    test_support::TestGame game;
    FaultyFileSystem faulty(game.file_system());
    PosingFileSystem fs(faulty);
    context::RunContext& ctx = game.ctx_through(fs);
    const std::string before = game.err();
    c.set(faulty, fs);
    const BulletinFacts facts = gather_bulletin_facts(ctx, false);
    EXPECT_TRUE(facts.wanted.empty()) << c.what;
    EXPECT_EQ(game.err().substr(before.size()), c.said) << c.what;
    game.drop_ctx();  // before the file systems it reaches the files through
  }
}

}  // namespace
}  // namespace sysop
