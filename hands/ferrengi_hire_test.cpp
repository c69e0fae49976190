// FE: the refusals in their order, the guard-sector test, the player search, the ferrengi that
// qualifies, the nine changes at the offsets of the ferrengi record, and the undone payment.
#include "hands/ferrengi_hire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <sstream>

#include "context/start_up.h"
#include "gamedb/roster.h"
#include "run/command_table.h"
#include "service/dispatch.h"
#include "tests/support/faulty_file.h"
#include "tests/support/insult_match.h"
#include "tests/support/test_game.h"

namespace hands {
namespace {

using gamedb::FerrengiRecord;

// The expected record bytes in the first hire test hold this number as the hirer, as the literal
// pair 5, 0, so the two must change together.
constexpr std::int16_t kSender = 5;
// Must agree with the line prec 40 in the configuration that HireGame passes to its game.
constexpr int kPersonaPlanet = 40;

using test_support::insulting;

// Builds a ferrengi that can be hired when sector and condition1 are above 0 and condition2 is not
// negative. The default tag is not 0, so a hire keeps it; only a tag of 0 makes the hire draw a
// new one.
FerrengiRecord ferrengi(const char* name, std::int16_t sector, std::int16_t condition1,
                        std::int16_t condition2, std::int16_t tag = 3) {
  FerrengiRecord f;
  // The name is stored with its length first and without a terminating zero: "Gor" becomes 3, 'G',
  // 'o', 'r'. The name must fit its field, as nothing here cuts it.
  f.bytes[0] = static_cast<std::uint8_t>(std::strlen(name));
  std::memcpy(&f.bytes[1], name, std::strlen(name));
  f.set_sector(sector);
  f.set_condition1(condition1);
  f.set_condition2(condition2);
  f.set_tag(tag);
  return f;
}

// The persona (trader 2, planet 40), the sender Mira (trader 5) owning planet 12 with 500 fuel
// ore, the prey Olaf Bjornsson (trader 20), sector 500 free to guard, sector 600 off limits.
// The hire is 500 credits, 50 units of fuel ore.
struct HireGame {
  HireGame() : game("rec 2\nprec 40\nhire 500\nfuel 10\n") {
    game.add_trader(2, "Zor Menth");
    game.add_trader(kSender, "Mira");
    game.add_trader(20, "Olaf Bjornsson");
    game.add_planet(kPersonaPlanet, "Menth Prime", 77, 2);
    game.add_planet(12, "Greenhome", 300, kSender);
    gamedb::PlanetRecord p = game.planet(12);
    p.set_fuel_ore(500);
    game.put_planet(12, p);
    gamedb::HeaderRecord h(game.record(0));
    h.set_off_limits_sector(600);
    game.put_record(0, h);
  }
  void put_ferrengi(int n, const FerrengiRecord& f) {
    test_support::write_bytes(game.path("ferrengi.dat"), std::uint64_t(n) * 70, f.bytes.data(), 70);
  }
  FerrengiRecord stored(int n) const {
    FerrengiRecord f;
    std::vector<std::uint8_t> b =
        test_support::read_bytes(game.path("ferrengi.dat"), std::uint64_t(n) * 70, 70);
    std::copy(b.begin(), b.end(), f.bytes.begin());
    return f;
  }
  void fighters(int s, std::int16_t count, std::int16_t owner, std::int16_t team) {
    gamedb::SectorRecord r = game.sector(s);
    r.set_fighters(count);
    r.set_fighter_owner(owner);
    r.set_fighter_team(team);
    game.put_sector(s, r);
  }
  service::Command fe(const std::string& words, std::int16_t sender = kSender) {
    context::RunContext& ctx = game.ctx();
    texts.push_back(words);
    service::Command cmd(ctx, sender);
    cmd.reply_to = sender;
    cmd.sender_copy = *ctx.load_trader(sender);
    cmd.args = service::Args(texts.back());
    handle_fe(cmd);
    return cmd;
  }
  std::string files() const {
    return test_support::read_file(game.path("ferrengi.dat")) +
           test_support::read_file(game.path("gxdata.dat"));
  }

  test_support::TestGame game;
  std::deque<std::string> texts;
};

// The rule of where a ferrengi stands guard, on records written byte by byte: the off-limits
// sector at offset 90 of record 0 (here 500, f4 01), and a sector's fighters at 104, their
// owner at 106 and team at 110, each a little-endian 16-bit number.
TEST(FerrengiHire, GuardsOnlyANumberedSectorFreeOfFightersButItsOwn) {
  gamedb::HeaderRecord header;
  header.bytes[90] = 0xf4;
  header.bytes[91] = 0x01;
  struct Case {
    int sector;
    std::uint8_t fighters, owner_lo, owner_hi, team_lo, team_hi;
    bool guarded;
  };
  const Case cases[] = {
      {11, 0, 0, 0, 0, 0, true},               // the first sector above the ten of the start
      {1000, 0, 0, 0, 0, 0, true},             // the last
      {10, 0, 0, 0, 0, 0, false},              // below 11
      {1001, 0, 0, 0, 0, 0, false},            // no such sector
      {500, 0, 0, 0, 0, 0, false},             // the off-limits sector
      {77, 5, 0xff, 0xff, 0xff, 0xff, true},   // fighters of no owner and no team: a ferrengi's
      {77, 5, 0x03, 0x00, 0xff, 0xff, false},  // a trader's fighters
      {77, 5, 0xff, 0xff, 0x02, 0x00, false},  // a team's fighters
  };
  for (const Case& c : cases) {
    gamedb::SectorRecord rec;
    rec.bytes[104] = c.fighters;
    rec.bytes[106] = c.owner_lo;
    rec.bytes[107] = c.owner_hi;
    rec.bytes[110] = c.team_lo;
    rec.bytes[111] = c.team_hi;
    EXPECT_EQ(ferrengi_may_guard(c.sector, rec, header), c.guarded)
        << "sector " << c.sector << ", " << int{c.fighters} << " fighters";
  }
}

TEST(FerrengiHire, HiresTheFirstFreeFerrengiAndWritesItsTerms) {
  HireGame g;
  FerrengiRecord busy = ferrengi("Busy", 9, 5, 0);
  gamedb::mark(busy);
  g.put_ferrengi(1, busy);
  g.put_ferrengi(2, ferrengi("Out", 0, 5, 0));
  FerrengiRecord gor = ferrengi("Gor", 33, 1, 0, 0x0203);
  gor.set_grudge1(7);
  gor.set_grudge2(8);
  gor.set_grudge3(9);
  gor.set_hire_planet(44);
  g.put_ferrengi(3, gor);
  g.put_ferrengi(4, ferrengi("Later", 9, 5, 0));
  service::Command cmd = g.fe("12 FU 500 bjorn");
  EXPECT_EQ(cmd.reply_text, "~5Gor is now working on OLAF BJORNSSON from sector 500.");

  // Marker, hirer 5, hire planet 0, guard sector 500, saved tag 0x0203, hunted 20; sector 500;
  // conditions as they were; the tag kept; grudge1 20, grudge2 and grudge3 as they were.
  const std::vector<std::uint8_t> want = {7, 'Z', 'o', 'r',  'H',  'i',  'r',  'e', 5,
                                          0, 0,   0,   0xf4, 0x01, 0x03, 0x02, 20,  0};
  std::vector<std::uint8_t> got =
      test_support::read_bytes(g.game.path("ferrengi.dat"), 3 * 70 + 26, 18);
  EXPECT_EQ(got, want);
  EXPECT_EQ(
      test_support::read_bytes(g.game.path("ferrengi.dat"), 3 * 70 + 52, 16),
      (std::vector<std::uint8_t>{0xf4, 0x01, 1, 0, 0, 0, 0x03, 0x02, 0, 0, 20, 0, 8, 0, 9, 0}));
  EXPECT_FALSE(gamedb::is_marked(g.stored(4)));
  EXPECT_EQ(g.game.planet(12).fuel_ore(), 450);
  EXPECT_EQ(g.game.ctx().persona_planet.fuel_ore(), 50);
  EXPECT_EQ(test_support::read_file(g.game.path("gxopeng.dat")), "");  // no news for a hire
}

TEST(FerrengiHire, ATagOfZeroGetsOneToTen) {
  // Each seed needs a new game, because the hire marks the only free ferrengi. The seed is set
  // after the context exists and before the command draws.
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    HireGame g;
    g.put_ferrengi(1, ferrengi("Gor", 33, 1, 0, 0));
    g.game.ctx().random.seed(seed);
    ASSERT_EQ(g.fe("12 FU 500 olaf").reply_text,
              "~5Gor is now working on OLAF BJORNSSON from sector 500.");
    FerrengiRecord f = g.stored(1);
    EXPECT_GE(f.tag(), 1);
    EXPECT_LE(f.tag(), 10);
    EXPECT_EQ(f.saved_tag(), f.tag());
  }
}

// Words with several faults show which check comes first. In "99 XX 5 nobody" the planet, the
// sector and the player are wrong as well, yet the currency is answered; in "99 FU 10 olaf" the
// sector is answered before the planet. A missing sector word counts as sector 0.
TEST(FerrengiHire, RefusesInTheOrderOfItsSteps) {
  struct Case {
    const char* what;
    const char* words;
    const char* prefix;
    const char* suffix;  // nullptr: the reply is prefix exactly
  } cases[] = {
      {"unknown currency first", "99 XX 5 nobody",
       "~5Currency can only be one of FU/OR/EQ/CO/FT/SH/CR, ", "!"},
      {"sector 10", "99 FU 10 olaf", "~5No ferrengi wants to guard sector 10.", nullptr},
      {"sector 1001", "12 FU 1001 olaf", "~5No ferrengi wants to guard sector 1001.", nullptr},
      {"sector negative", "12 FU -500 olaf", "~5No ferrengi wants to guard sector -500.", nullptr},
      {"sector missing", "12 FU", "~5No ferrengi wants to guard sector 0.", nullptr},
      {"the off-limits sector", "12 FU 600 olaf", "~5No ferrengi wants to guard sector 600.",
       nullptr},
      {"another player's fighters", "12 FU 700 olaf", "~5No ferrengi wants to guard sector 700.",
       nullptr},
      {"fighters of the ferrengi's owner but not team", "12 FU 701 olaf",
       "~5No ferrengi wants to guard sector 701.", nullptr},
      {"charged planet of another", "13 FU 500 olaf",
       "~5You don't own Elsewhere, are you silly, you ", "!"},
      {"charged planet beyond the table", "151 FU 500 olaf",
       "~5You don't own planet 151, are you silly, you ", "!"},
      {"unknown player in capitals", "12 FU 500 Nobody", "~5Who in fedspace is NOBODY, ", "!"},
      {"a player not in play is never found", "12 FU 500 ghost", "~5Who in fedspace is GHOST, ",
       "!"},
      {"the persona, though a later trader matches", "12 FU 500 zor",
       "~5No ferrengi wants to hunt me; they'd hunt a ", " like you."},
      {"too little to pay", "15 FU 500 olaf", "~5There are no 50 units of fuel ore on Poor, ", "!"},
  };
  for (const Case& c : cases) {
    HireGame g;
    g.game.add_planet(13, "Elsewhere", 300, 8);
    g.game.add_planet(15, "Poor", 300, kSender);
    // Ghost is not in play, so his name must not be found. Zorro shares "zor" with the persona Zor
    // Menth, but the persona has the lower trader number, 2 against 31, and is the one matched,
    // hence the refusal to hunt him.
    g.game.add_trader(30, "Ghost", 0);
    g.game.add_trader(31, "Zorro");
    // Each of these two sectors meets half of the ownership rule: 700 has the team -1 but the
    // owner 8, and 701 the owner -1 but the team 4. Both must be refused.
    g.fighters(700, 3, 8, -1);
    g.fighters(701, 3, -1, 4);
    g.put_ferrengi(1, ferrengi("Gor", 33, 1, 0));
    std::string before = g.files();
    // The persona's planet is also held in memory, where a payment left standing would not show in
    // the files, so it is compared separately.
    gamedb::PlanetRecord persona_before = g.game.ctx().persona_planet;
    service::Command cmd = g.fe(c.words);
    if (c.suffix == nullptr) {
      EXPECT_EQ(cmd.reply_text, c.prefix) << c.what;
    } else {
      EXPECT_TRUE(insulting(cmd.reply_text, c.prefix, c.suffix))
          << c.what << ": " << cmd.reply_text;
    }
    EXPECT_EQ(g.files(), before) << c.what;
    EXPECT_EQ(g.game.ctx().persona_planet, persona_before) << c.what;
  }
}

// The counterpart of the refusals: 11 and 1000 are the outermost sectors allowed, next to the
// refused 10 and 1001. Sector 801 shows that owner and team do not matter when the fighter count
// is 0.
TEST(FerrengiHire, GuardSectorsAccepted) {
  struct Case {
    const char* what;
    int sector;
    std::int16_t count, owner, team;
  } cases[] = {
      {"sector 11, no fighters", 11, 0, 0, 0},
      {"sector 1000", 1000, 0, 0, 0},
      {"the ferrengi's own fighters", 800, 40, -1, -1},
      {"no fighters, whoever owned them", 801, 0, 8, 3},
  };
  for (const Case& c : cases) {
    HireGame g;
    g.fighters(c.sector, c.count, c.owner, c.team);
    g.put_ferrengi(1, ferrengi("Gor", 33, 1, 0));
    EXPECT_EQ(
        g.fe("12 FU " + std::to_string(c.sector) + " olaf").reply_text,
        "~5Gor is now working on OLAF BJORNSSON from sector " + std::to_string(c.sector) + ".")
        << c.what;
  }
}

// The word may stand anywhere in a name and case is ignored. "aN" fits both Anna (10) and Hannah
// (11), and the lower trader number wins.
TEST(FerrengiHire, ThePlayerSearch) {
  struct Case {
    const char* what;
    const char* word;
    const char* hunted;
  } cases[] = {
      {"the lower trader number first, any case", "aN", "ANNA"},
      {"at the end of a name", "sson", "OLAF BJORNSSON"},
      {"in the middle", "JORN", "OLAF BJORNSSON"},
      {"the sender may name himself", "mira", "MIRA"},
  };
  for (const Case& c : cases) {
    HireGame g;
    g.game.add_trader(10, "Anna");
    g.game.add_trader(11, "Hannah");
    g.put_ferrengi(1, ferrengi("Gor", 33, 1, 0));
    EXPECT_EQ(g.fe(std::string("12 FU 500 ") + c.word).reply_text,
              std::string("~5Gor is now working on ") + c.hunted + " from sector 500.")
        << c.what;
    // The hunted trader is stored twice in the record, in the terms of the hire and as the first
    // grudge, and the two must agree.
    EXPECT_EQ(g.stored(1).grudge1(), g.stored(1).hunted_trader()) << c.what;
  }
}

TEST(FerrengiHire, TheHuntSeesTheTraderRecordsAsTheRunChangedThem) {
  HireGame g;
  g.put_ferrengi(1, ferrengi("Gor", 33, 1, 0));
  g.put_ferrengi(2, ferrengi("Kel", 34, 1, 0));
  context::RunContext& ctx = g.game.ctx();
  EXPECT_EQ(g.fe("12 FU 500 olaf").reply_text,
            "~5Gor is now working on OLAF BJORNSSON from sector 500.");
  // Olaf leaves the play by a write of his record in the run: the next hunt passes him over.
  gamedb::TraderRecord olaf = *ctx.load_trader(20);
  olaf.set_location(0);
  ASSERT_TRUE(ctx.store_trader(20, olaf));
  EXPECT_TRUE(insulting(g.fe("12 FU 500 olaf").reply_text, "~5Who in fedspace is OLAF, ", "!"));
  // Back in play under another name.
  olaf.set_location(500);
  olaf.set_name("Olaf the Red");
  ASSERT_TRUE(ctx.store_trader(20, olaf));
  // Gor was marked by the first hire and is passed over, so this one falls to Kel. The refused
  // command in between used up no ferrengi.
  EXPECT_EQ(g.fe("12 FU 500 red").reply_text,
            "~5Kel is now working on OLAF THE RED from sector 500.");
  // The persona copy as it is now: out of play, its name is no longer the one hunted.
  ctx.persona.set_name("Olaf Redbeard");
  // "redb" occurs in the persona's new name but not in "Olaf the Red". That name was set in memory
  // only, so the match shows that the search uses the run's copy of the persona. The 26 characters
  // reach "hun", enough to tell this refusal from the one about guarding a sector.
  EXPECT_EQ(g.fe("12 FU 500 redb").reply_text.view().substr(0, 26), "~5No ferrengi wants to hun");
}

TEST(FerrengiHire, UnknownPlayerKeepsTheWordAsTypedWhenNobodyIsInPlay) {
  test_support::TestGame game("rec 2\nhire 500\nfuel 10\n");
  game.add_planet(12, "Greenhome", 300, kSender);
  context::RunContext& ctx = game.ctx();
  ctx.persona.set_location(0);  // not even the persona is in play
  std::string words = "12 FU 500 olaf";
  service::Command cmd(ctx, kSender);
  cmd.args = service::Args(words);
  handle_fe(cmd);
  EXPECT_TRUE(insulting(cmd.reply_text, "~5Who in fedspace is olaf, ", "!")) << cmd.reply_text;
}

// The trader's 30 letters are contained in the typed word, yet he is not found: the word is looked
// for in the name, not the name in the word.
TEST(FerrengiHire, ALongWordIsCutTo79Characters) {
  HireGame g;
  g.game.add_trader(30, std::string(30, 'x'));
  g.put_ferrengi(1, ferrengi("Gor", 33, 1, 0));
  service::Command cmd = g.fe("12 FU 500 " + std::string(100, 'x'));
  EXPECT_TRUE(insulting(cmd.reply_text, "~5Who in fedspace is " + std::string(79, 'X') + ", ", "!"))
      << cmd.reply_text;
}

TEST(FerrengiHire, WithoutAFourthWordNothingIsCharged) {
  HireGame g;
  g.put_ferrengi(1, ferrengi("Gor", 33, 1, 0));
  std::string before = g.files();
  gamedb::PlanetRecord persona_before = g.game.ctx().persona_planet;
  service::Command cmd = g.fe("12 FU 500");
  EXPECT_EQ(cmd.reply_text, "");
  EXPECT_EQ(g.files(), before);
  EXPECT_EQ(g.game.ctx().persona_planet, persona_before);

  // Served from the message base, the empty reply becomes the not-recognised one.
  g.game.post(kSender, "~5FE 12 FU 500");
  context::RunContext& ctx = g.game.ctx();
  gamedb::MessageRecord incoming;
  ASSERT_TRUE(ctx.messages.read_message(0, incoming));
  service::serve_message(ctx, incoming, 0, run::command_codes);
  EXPECT_EQ(g.game.message(0).text().rfind("What do you mean with `FE', ", 0), 0u)
      << g.game.message(0).text();
  EXPECT_EQ(g.files(), before);
}

// A ferrengi qualifies with a sector above 0, condition1 above 0 and condition2 of 0 or more. Each
// refused case breaks one of these and keeps the other two, so a failure points to its rule.
TEST(FerrengiHire, QualifyingFerrengi) {
  struct Case {
    const char* what;
    FerrengiRecord candidate;
    bool taken;
  } cases[] = {
      {"condition2 0 qualifies", ferrengi("F", 4, 1, 0), true},
      {"condition1 0 is passed over", ferrengi("F", 4, 0, 3), false},
      {"condition1 negative", ferrengi("F", 4, -1, 3), false},
      {"condition2 negative", ferrengi("F", 4, 2, -1), false},
      {"sector 0", ferrengi("F", 0, 2, 1), false},
      {"sector negative", ferrengi("F", -7, 2, 1), false},
  };
  for (const Case& c : cases) {
    HireGame g;
    g.put_ferrengi(0, ferrengi("Zero", 4, 1, 0));  // record 0 is never hired
    g.put_ferrengi(9, c.candidate);
    service::Command cmd = g.fe("12 FU 500 olaf");
    EXPECT_EQ(gamedb::is_marked(g.stored(9)), c.taken) << c.what;
    EXPECT_FALSE(gamedb::is_marked(g.stored(0))) << c.what;
    EXPECT_EQ(cmd.reply_text, c.taken ? "~5F is now working on OLAF BJORNSSON from sector 500."
                                      : "~5No ferrengi can be hired, you'll have to d-stroy some.")
        << c.what;
  }
}

// Planet 12 has enough ore to pay, so the unchanged files and persona planet show that a hire
// which finds no ferrengi costs nothing.
TEST(FerrengiHire, NoFreeFerrengiOrAShortFileLeavesBothPlanetsAsTheyWere) {
  for (bool short_file : {false, true}) {
    HireGame g;
    // Thirty records remain, numbers 0 to 29. None of them can be hired, so the search runs on to
    // record 30, the first one missing and the one the error names.
    if (short_file) std::filesystem::resize_file(g.game.path("ferrengi.dat"), 30 * 70);
    // Taken after the file is cut, or the cut itself would count as a change.
    std::string before = g.files();
    gamedb::PlanetRecord persona_before = g.game.ctx().persona_planet;
    service::Command cmd = g.fe("12 FU 500 olaf");
    if (short_file) {
      EXPECT_TRUE(insulting(cmd.reply_text,
                            "~5I couldn't dig the ferrengifile! Tell your sysop THAT, ", "!"))
          << cmd.reply_text;
      EXPECT_NE(g.game.err().find("cannot read record 30 of ferrengi.dat."), std::string::npos);
    } else {
      EXPECT_EQ(cmd.reply_text, "~5No ferrengi can be hired, you'll have to d-stroy some.");
    }
    EXPECT_EQ(g.files(), before);
    EXPECT_EQ(g.game.ctx().persona_planet, persona_before);
  }
}

TEST(FerrengiHire, AFailedTraderReadEndsTheRun) {
  HireGame g;
  g.put_ferrengi(1, ferrengi("Gor", 33, 1, 0));
  // A read that fails in the middle of a run: without the run's cache, which reads
  // gxdata.dat whole at the start.
  g.game.set_caching(context::Caching::kOff);
  // The calls of the start-up, counted on a clean start of the same directory.
  std::uint64_t start_up_calls = 0;
  {
    test_support::FaultyFileSystem counting(g.game.file_system());
    std::ostringstream out, err;
    context::RunContext probe(counting, out, err);
    probe.game_files.set_caching(context::Caching::kOff);
    ASSERT_EQ(context::start_run(probe, {}), context::StartUp::kReady);
    start_up_calls = counting.count();
    context::end_run(probe);
  }
  // The run's files through a file system whose fourth call after the start-up, the trader
  // search's block read, comes back short: the sender's record, sector 500, planet 12, then the
  // traders.
  test_support::FaultyFileSystem faulty(g.game.file_system(), start_up_calls + 4);
  context::RunContext& ctx = g.game.ctx_through(faulty);
  std::string before = g.files();
  gamedb::PlanetRecord persona_before = ctx.persona_planet;
  service::Command cmd = g.fe("12 FU 500 nobody");
  ASSERT_EQ(faulty.count(), start_up_calls + 4);
  EXPECT_EQ(faulty.calls().back(),
            (test_support::Call{test_support::Op::kRead, "gxdata.dat", 252, 18900}));
  EXPECT_TRUE(ctx.stop_run);
  EXPECT_EQ(cmd.reply_text, "");
  EXPECT_EQ(g.files(), before);
  EXPECT_EQ(ctx.persona_planet, persona_before);
  EXPECT_NE(g.game.err().find("cannot read record 77 of gxdata.dat."), std::string::npos)
      << g.game.err();
  EXPECT_NE(g.game.err().find("the run ends here."), std::string::npos);
  g.game.drop_ctx();  // before faulty goes
}

}  // namespace
}  // namespace hands
