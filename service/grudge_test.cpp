// IN: whom the report is about and whom it goes to, the count over every grudge slot of
// ferrengi records 0 to 40, and the end of the run when a file is too short.
#include "service/grudge.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "gamedb/roster.h"
#include "tests/support/test_game.h"

namespace service {
namespace {

constexpr std::int16_t kSender = 9;

struct GrudgeGame {
  GrudgeGame() : game("rec 2\n") {
    game.add_trader(2, "Zor Menth");
    game.add_trader(kSender, "Pell");
  }
  // Sets grudge slot (1, 2 or 3) of ferrengi record n to trader.
  void grudge(int n, int slot, std::int16_t trader) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(trader & 0xff),
                               static_cast<std::uint8_t>((trader >> 8) & 0xff)};
    test_support::write_bytes(game.path("ferrengi.dat"), std::uint64_t(n * 70 + 60 + 2 * slot), b,
                              2);
  }
  Command in(const std::string& words, std::int16_t sender = kSender) {
    context::RunContext& ctx = game.ctx();
    texts.push_back(words);
    Command cmd(ctx, sender);
    cmd.reply_to = sender;
    cmd.args = Args(texts.back());
    handle_in(cmd);
    return cmd;
  }
  test_support::TestGame game;
  std::deque<std::string> texts;
};

TEST(GrudgeReport, CountsEverySlotOfAllFortyOneRecords) {
  GrudgeGame g;
  g.grudge(0, 1, kSender);  // record 0 counts like the others
  g.grudge(17, 2, kSender);
  g.grudge(40, 3, kSender);
  g.grudge(25, 1, kSender);  // two slots of one ferrengi count twice
  g.grudge(25, 3, kSender);
  g.grudge(25, 2, 10);  // somebody else's grudge
  g.grudge(3, 1, -kSender);
  Command cmd = g.in("");
  EXPECT_EQ(cmd.reply_text, "There are a total of 5 ferrengi grudges against you.\n");
  EXPECT_EQ(cmd.reply_to, kSender);

  GrudgeGame none;
  none.grudge(4, 1, 10);
  EXPECT_EQ(none.in("").reply_text, "There are no ferrengi grudges against you.\n");
}

TEST(GrudgeReport, FindsTheFirstTraderWhoseNameHoldsTheText) {
  struct Case {
    const char* what;
    const char* text;
    std::int16_t about;
  } cases[] = {
      {"record order decides: Joanna before Ann", "ann", 3},
      {"any case, inside the name", "OAN", 3},
      {"the whole name, blanks kept", "Ann Lee", 5},
      {"an empty slot is searched too", "ghost", 7},
      {"no match reports on the sender", "Quux", kSender},
      {"the persona first is no match", "menth", kSender},
      {"the persona first, even when another follows", "zor", kSender},
      {"the sender may be named", "pel", kSender},
      {"the last slot", "Omega", 151},
  };
  for (const Case& c : cases) {
    GrudgeGame g;
    g.game.add_trader(3, "Joanna");
    g.game.add_trader(5, "Ann Lee");
    g.game.add_trader(7, "Ghost", 0);
    g.game.add_trader(8, "Zorro");
    g.game.add_trader(151, "Omega");
    g.grudge(12, 1, c.about);
    Command cmd = g.in(c.text);
    EXPECT_EQ(cmd.reply_to, c.about) << c.what;
    EXPECT_EQ(cmd.reply_text, "There are a total of 1 ferrengi grudges against you.\n") << c.what;
    EXPECT_FALSE(g.game.ctx().stop_run) << c.what;
  }
}

TEST(GrudgeReport, TheSearchSeesTheTraderRecordsAsTheRunChangedThem) {
  GrudgeGame g;
  g.game.add_trader(4, "Menthol");
  g.game.add_trader(6, "Quill");
  context::RunContext& ctx = g.game.ctx();
  EXPECT_EQ(g.in("menth").reply_to, kSender);  // the persona comes first
  EXPECT_EQ(g.in("nova").reply_to, kSender);   // nobody
  // The persona copy renamed in memory: its slot holds the text no more, trader 4 does.
  ctx.persona.set_name("Zor");
  EXPECT_EQ(g.in("menth").reply_to, 4);
  // A trader record written in the run, as a repossession or a relocation writes one.
  gamedb::TraderRecord t6 = *ctx.load_trader(6);
  t6.set_name("Nova Quill");
  ASSERT_TRUE(ctx.store_trader(6, t6));
  EXPECT_EQ(g.in("nova").reply_to, 6);
  t6.set_name("Quill");
  ASSERT_TRUE(ctx.store_trader(6, t6));
  EXPECT_EQ(g.in("nova").reply_to, kSender);
  EXPECT_EQ(g.in("menth").reply_to, 4);
}

TEST(GrudgeReport, TheReportGoesToTheTraderFoundInARun) {
  GrudgeGame g;
  g.game.add_trader(3, "Joanna");
  g.grudge(1, 1, 3);
  g.game.post(kSender, "~2IN jo");
  g.game.post(kSender, "~2in");
  EXPECT_EQ(g.game.run(), 0) << g.game.err();
  EXPECT_EQ(g.game.message(0).to(), 3);
  EXPECT_EQ(g.game.message(0).from(), 2);
  EXPECT_EQ(g.game.message(0).text(), "There are a total of 1 ferrengi grudges against you.\n");
  EXPECT_EQ(g.game.message(1).to(), kSender);
  EXPECT_EQ(g.game.message(1).text(), "There are no ferrengi grudges against you.\n");
}

TEST(GrudgeReport, AShortTraderTableEndsTheRunUnlessTheMatchCameFirst) {
  // The run reads gxdata.dat once, at its start: a table short from the start.
  {
    GrudgeGame g;
    g.game.add_trader(40, "Early");
    std::filesystem::resize_file(g.game.path("gxdata.dat"), 100 * 126);
    g.game.ctx();
    Command cmd = g.in("early");
    EXPECT_FALSE(g.game.ctx().stop_run);
    EXPECT_EQ(cmd.reply_to, 40);
  }
  GrudgeGame g;
  std::filesystem::resize_file(g.game.path("gxdata.dat"), 100 * 126);
  g.game.ctx();
  Command cmd = g.in("nobody");
  EXPECT_TRUE(g.game.ctx().stop_run);
  EXPECT_EQ(cmd.reply_text, "");
  EXPECT_NE(g.game.err().find("cannot read record 100 of gxdata.dat."), std::string::npos);
  EXPECT_NE(g.game.err().find("the run ends here."), std::string::npos) << g.game.err();
}

TEST(GrudgeReport, AShortFerrengiFileEndsTheRunKeepingWhatWasServedBefore) {
  test_support::TestGame game("rec 2\nprec 40\nrent 1000\nfuel 10\n");
  game.add_trader(2, "Zor Menth");
  game.add_trader(kSender, "Pell");
  game.add_planet(40, "Menth Prime", 77, 2);
  game.add_planet(12, "Greenhome", 300, kSender);
  gamedb::PlanetRecord p = game.planet(12);
  p.set_fuel_ore(500);
  game.put_planet(12, p);
  gamedb::AlienRecord a;
  a.set_sector(3);
  a.set_holds(5);
  test_support::write_bytes(game.path("aliens.dat"), 76, a.bytes.data(), 76);
  std::filesystem::resize_file(game.path("ferrengi.dat"), 40 * 70 + 69);
  game.post(kSender, "~2AL 12 FU 12 FU");
  game.post(kSender, "~2IN");
  game.post(kSender, "~2IN");

  EXPECT_NE(game.run(), 0);
  EXPECT_EQ(game.message(0).text(), "~5 is now working on Greenhome with 10 holds.");
  EXPECT_EQ(game.message(1).text(), "~2IN");   // unanswered: served again in the next run
  EXPECT_EQ(game.message(2).text(), "~2IN");   // not reached
  EXPECT_EQ(game.planet(40).fuel_ore(), 100);  // the persona's planet written back
  EXPECT_EQ(game.planet(12).fuel_ore(), 400);
  EXPECT_NE(game.err().find("cannot read record 40 of ferrengi.dat.\n"), std::string::npos)
      << game.err();
}

}  // namespace
}  // namespace service
