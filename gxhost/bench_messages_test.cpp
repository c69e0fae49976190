// The benchmark's night: what gxhost bench writes into a new game, checked against the bytes
// of the files, and how Orvantis answers it.
#include "gxhost/bench_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "gxhost/cli.h"
#include "gxhost/fingerprint.h"
#include "gxhost/universe.h"
#include "run/run.h"
#include "tests/support/memory_file.h"
#include "tests/support/test_game.h"

namespace gxhost {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::TestGame;

using test_support::MemoryFileSystem;

// Builds a game in memory from a fixed seed, lets bench_messages fill it, and reads the files back
// as raw bytes at fixed offsets instead of through the record types. BenchGame holds the setup:
// the files, a snapshot taken before the filling and the plan that came back, so a test can set
// one against another. messages_from splits the message base from plan.first on, which leaves out
// what the new game already had. One test runs Orvantis on the files and judges the replies with
// succeeded; the last goes through the command line on a real directory.
constexpr std::uint32_t kSeed = 7;

// The low byte comes first, and the way through uint16_t to int16_t restores the sign: bytes FF FF
// give -1, bytes E8 03 give 1000. The casts to unsigned char keep a byte above 7F from spreading
// its sign over the result. Both bytes must lie inside the string, as no bound is checked here.
int i16_at(const std::string& file, std::size_t off) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(
      static_cast<unsigned char>(file[off]) | static_cast<unsigned char>(file[off + 1]) << 8));
}

// A new game of kSeed in fs, and what gxhost bench then wrote for n messages.
struct BenchGame {
  test_support::MemoryFileSystem fs;
  Universe universe;
  std::map<std::string, std::string> before;  // the files of the new game
  BenchPlan plan;

  // The snapshot has to be taken between the two writing calls, or before would already hold the
  // posted messages. The checks are EXPECT because googletest's ASSERT cannot return from a
  // constructor; after a failure plan keeps its default and the test goes on.
  explicit BenchGame(std::uint64_t n) : universe(make_universe({kSeed, 2})) {
    std::ostringstream err;
    EXPECT_TRUE(write_universe(fs, universe, err)) << err.str();
    before = fs.snapshot();
    std::optional<BenchPlan> p = bench_messages(fs, n, TestGame::fixed_local_time(), err);
    EXPECT_TRUE(p.has_value()) << err.str();
    if (p) plan = *p;
  }

  // A planet's field as stored in gxdata.dat (planet p at record p + 1551).
  int planet_i16(int p, std::size_t off) const {
    // Planet 150 lands in record 1701, the last of the file's 1702. The owner of planet 1, at
    // offset 116, is at byte 1552 * 126 + 116 = 195668.
    return i16_at(fs.get("gxdata.dat"), (static_cast<std::size_t>(p) + 1551) * 126 + off);
  }
  // Trader t is in record t, without the shift that planets need. The tests take 0 to mean a
  // trader who is not in the game.
  int trader_location(int t) const {
    return i16_at(fs.get("gxdata.dat"), static_cast<std::size_t>(t) * 126 + 92);
  }
};

// One decoded message. The text keeps its leading "~2" but not the length byte stored before it.
struct Message {
  int to, from;
  std::string text;
};

// A record is a length byte, up to 160 bytes of text, to at 161, from at 163 and then the stamps.
// first counts records and not bytes, so 3 starts at byte 558. The loop's bound drops a cut-off
// record at the end.
std::vector<Message> messages_from(const std::string& base, std::uint64_t first) {
  std::vector<Message> out;
  for (std::size_t at = first * 186; at + 186 <= base.size(); at += 186) {
    std::size_t len = static_cast<unsigned char>(base[at]);
    out.push_back({i16_at(base, at + 161), i16_at(base, at + 163), base.substr(at + 1, len)});
  }
  return out;
}

// Splits on white space, so a run of blanks gives no empty word.
std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

TEST(BenchMessages, PostsNCommandsOfEveryCodeFromTheOwnersOfThePlanetsTheyPayFrom) {
  constexpr std::uint64_t kN = 2000;
  BenchGame g(kN);
  const std::string before = g.before.at("gxsmf.dat");
  const std::string base = g.fs.get("gxsmf.dat");
  ASSERT_EQ(base.size(), before.size() + kN * 186) << "whole records, appended";
  EXPECT_EQ(base.substr(0, before.size()), before);
  EXPECT_EQ(g.plan.first, before.size() / 186);

  // The first posted record, field by field from its bytes.
  const std::string first = base.substr(before.size(), 186);
  // Without the cast, a length of 128 or more could turn negative where char is signed.
  const std::size_t len = static_cast<unsigned char>(first[0]);
  ASSERT_GE(len, 4u);
  EXPECT_EQ(first.substr(1, 2), "~2");
  // The length is given because the second byte is zero and would end a plain literal.
  EXPECT_EQ(first.substr(161, 2), std::string("\x02\x00", 2)) << "to the persona, trader 2";
  // The literal is split after the length byte because a hex escape swallows the hex digits that
  // follow it, here the 14 of the hour. Length byte and 11 characters make the 12 bytes.
  EXPECT_EQ(first.substr(165, 12),
            "\x0b"
            "14h 22m 31s");
  EXPECT_EQ(first.substr(177, 9),
            "\x08"
            "06/06/05");

  std::map<std::string, std::uint64_t> codes;
  std::uint64_t paid = 0, paid_by_owner = 0;
  for (const Message& m : messages_from(base, g.plan.first)) {
    EXPECT_EQ(m.to, 2);
    ASSERT_TRUE(m.text.starts_with("~2")) << m.text;
    std::vector<std::string> w = words_of(m.text.substr(2));
    ASSERT_FALSE(w.empty());
    ++codes[w[0]];
    // Trader 2 is the persona, who receives these messages, so senders start at 3.
    EXPECT_TRUE(m.from >= 3 && m.from <= 151 && g.trader_location(m.from) != 0)
        << "a player in the game sends " << m.text;
    // The planet that pays (or ships, for IT): its owner at offset 116.
    int planet = 0;
    // Where the planet stands depends on the code: the fourth word for IT, the second for PB and
    // the other paying codes. IN and LO name none, which leaves planet at 0 and skips the owner
    // check.
    if (w[0] == "IT" && w.size() == 5)
      planet = std::stoi(w[3]);
    else if (w[0] == "PB" && w.size() == 2)
      planet = std::stoi(w[1]);
    else if (w[0] != "IN" && w[0] != "LO" && w.size() >= 5)
      planet = std::stoi(w[1]);
    else if (w[0] != "IN" && w[0] != "LO")
      ADD_FAILURE() << "too few words: " << m.text;
    if (planet == 0) continue;
    ++paid;
    paid_by_owner += g.planet_i16(planet, 116) == m.from;
  }
  std::uint64_t total = 0;
  // by_code runs parallel to kBenchCodes. Since its entries equal the counts from the file and add
  // up to kN, no message can carry a code outside the list. The floor for one code is 2000 / 50 =
  // 40 messages.
  for (std::size_t c = 0; c < kBenchCodes.size(); ++c) {
    EXPECT_EQ(codes[kBenchCodes[c]], g.plan.by_code[c]) << kBenchCodes[c];
    EXPECT_GE(g.plan.by_code[c], kN / 50) << kBenchCodes[c] << " is part of the night";
    total += g.plan.by_code[c];
  }
  EXPECT_EQ(total, kN);
  // Some commands are meant to be refused, and a third of those pay from another's planet.
  EXPECT_GT(g.plan.meant_refused, kN / 20);
  // Of 2000 messages, more than 100 and fewer than 400 may be meant to be refused.
  EXPECT_LT(g.plan.meant_refused, kN / 5);
  // A command paying from another's planet must be among those meant to be refused, so the owners'
  // count may fall short of paid by at most that number: with 1500 paid and 200 refused, 1300 is
  // the least. The next line asks for at least one such command.
  EXPECT_GE(paid_by_owner, paid - g.plan.meant_refused);
  EXPECT_LT(paid_by_owner, paid);
}

TEST(BenchMessages, HandsAtWorkDebtorsAtEveryStageAndDeepStocks) {
  // Ten messages are enough, as the debtors, hands and stocks expected below come from constants
  // and the plan, not from n.
  BenchGame g(10);
  // Debtors: loan_day (int16) and owed (a little-endian double) of each 10-byte record.
  const std::string ledger = g.fs.get("gxloans.dat");
  // Record 1, offset 104, holds the game's current day.
  const int today = i16_at(g.fs.get("gxdata.dat"), 126 + 104);
  std::map<int, int> at_stage;
  std::set<int> debtors;
  for (std::size_t t = 0; t * 10 + 10 <= ledger.size(); ++t) {
    int day = i16_at(ledger, t * 10);
    std::uint64_t bits = 0;
    // Starts at the highest byte and shifts upwards, so the result does not depend on the byte
    // order of the machine. memcpy then views the 64 bits as a double.
    for (int i = 7; i >= 0; --i)
      bits =
          bits << 8 | static_cast<unsigned char>(ledger[t * 10 + 2 + static_cast<std::size_t>(i)]);
    double owed;
    std::memcpy(&owed, &bits, sizeof owed);
    // A record with both fields zero is an unused place and not a debtor.
    if (day == 0 && owed == 0) continue;
    EXPECT_GE(owed, 20000.0) << "trader " << t;
    EXPECT_LT(owed, 50000.0) << "trader " << t;
    // Counts by the age of the loan: today 170 and loan day 163 go under 7.
    ++at_stage[today - day];
    debtors.insert(static_cast<int>(t));
    // A debtor has a planet for the collection to take from.
    bool owns = false;
    for (int p = 1; p <= 150; ++p) owns = owns || g.planet_i16(p, 116) == static_cast<int>(t);
    EXPECT_TRUE(owns) << "debtor " << t;
  }
  // A stage nobody is at reads as 0 and fails. The total checked below then leaves no room for
  // debtors of some other age.
  for (int days : kBenchDebtDays)
    EXPECT_EQ(at_stage[days], kBenchDebtorsPerStage) << days << " days";
  EXPECT_EQ(static_cast<int>(debtors.size()), g.plan.debtors);
  EXPECT_EQ(g.plan.debtors, static_cast<int>(kBenchDebtDays.size()) * kBenchDebtorsPerStage);

  // Rosters: the marker in bytes 26 to 33, the tag kept as the saved tag, still in play.
  auto marked = [](const std::string& file, std::size_t size, const char* marker) {
    std::vector<std::size_t> at;
    // Roster places run from 1 to 40, so record 0 is passed over. The marker has its length, 7, in
    // front, which makes up the eight bytes compared.
    for (std::size_t r = 1; r <= 40; ++r) {
      if (file.substr(r * size + 26, 8) == std::string("\x07") + marker) at.push_back(r * size);
    }
    return at;
  };
  const std::string aliens = g.fs.get("aliens.dat"), ferrengi = g.fs.get("ferrengi.dat");
  std::vector<std::size_t> rented = marked(aliens, 76, "ZorRent");
  std::vector<std::size_t> hired = marked(ferrengi, 70, "ZorHire");
  // A new game can have marked aliens of its own, so those in the earlier snapshot are taken off.
  EXPECT_EQ(rented.size() - marked(g.before.at("aliens.dat"), 76, "ZorRent").size(),
            static_cast<std::size_t>(g.plan.rented));
  EXPECT_EQ(hired.size() - marked(g.before.at("ferrengi.dat"), 70, "ZorHire").size(),
            static_cast<std::size_t>(g.plan.hired));
  EXPECT_EQ(g.plan.rented, kBenchHands);
  EXPECT_EQ(g.plan.hired, kBenchHands);
  int working_aliens = 0, working_ferrengi = 0;
  for (std::size_t at : rented) {
    // The first comparison wants the tag and its saved copy to agree.
    working_aliens +=
        i16_at(aliens, at + 64) == i16_at(aliens, at + 42) && i16_at(aliens, at + 52) > 0;
  }
  for (std::size_t at : hired) {
    working_ferrengi += i16_at(ferrengi, at + 58) == i16_at(ferrengi, at + 40) &&
                        i16_at(ferrengi, at + 52) > 0 && i16_at(ferrengi, at + 54) > 0 &&
                        i16_at(ferrengi, at + 56) >= 0;
  }
  // The bound is "at least" because the lists also hold hands that were marked before the filling.
  EXPECT_GE(working_aliens, kBenchHands) << "the benchmark's hands pass the upkeep's checks";
  EXPECT_GE(working_ferrengi, kBenchHands);

  // Every planet of a player holds deep stocks; the persona's planet is left as it was.
  const int persona_planet = g.universe.persona_planet;
  int raised = 0;
  for (int p = 1; p <= 150; ++p) {
    int owner = g.planet_i16(p, 116);
    // Skips planets without a player as owner, those with 0 at offset 112, and the persona's own.
    if (p == persona_planet || owner < 3 || g.planet_i16(p, 112) == 0) continue;
    ++raised;
    for (std::size_t off : {92u, 94u, 96u, 108u, 118u})
      EXPECT_EQ(g.planet_i16(p, off), kBenchGoods) << p;
    for (std::size_t off : {86u, 88u, 90u}) EXPECT_EQ(g.planet_i16(p, off), kBenchColonists) << p;
  }
  // Without this floor, the loop could pass by skipping all the planets.
  EXPECT_GT(raised, 50);
  const std::size_t home = (static_cast<std::size_t>(persona_planet) + 1551) * 126;
  EXPECT_EQ(g.fs.get("gxdata.dat").substr(home, 126), g.before.at("gxdata.dat").substr(home, 126));
}

TEST(BenchMessages, TheSameNGivesTheSameFiles) {
  // Two games are built from scratch, so state carried over from the first run to the second would
  // show as a difference.
  BenchGame a(300), b(300);
  EXPECT_EQ(a.fs.snapshot(), b.fs.snapshot());
}

// The night a seed posts is the same whatever compiler built gxhost (see
// Universe.ASeedMakesTheSameGameWithEveryCompiler): these are the files it makes with g++.
TEST(BenchMessages, TheNightIsTheSameWithEveryCompiler) {
  // Whole maps are compared, so an added or missing file fails as well as a changed one. An
  // intended change to what is written needs new numbers here.
  BenchGame g(300);
  const std::map<std::string, std::uint64_t> expected = {
      {"aliens.dat", 2833936242053552212u},    {"convo.dat", 10346707996341067591u},
      {"ferrengi.dat", 635817629274944616u},   {"galabank.dat", 3826110629591070727u},
      {"gxdata.dat", 5196563498393750315u},    {"gxloans.dat", 2976350612298113931u},
      {"gxopeng.dat", 6790591372174198003u},   {"gxsmf.dat", 11960772456613279181u},
      {"orvantis.cfg", 10559029793259724732u},
  };
  EXPECT_EQ(fingerprints(g.fs.snapshot()), expected);
}

// The first word of each success reply, by code: what the persona says when a command
// is carried out.
bool succeeded(const std::string& code, const std::string& reply) {
  auto has = [&](const char* s) { return reply.find(s) != std::string::npos; };
  // These three share one reply and are tested at its start, display code included. AL and FE have
  // their phrase further in and need a search.
  if (code == "PO" || code == "NE" || code == "PL") return reply.starts_with("~5I took ");
  if (code == "AL" || code == "FE") return has(" is now working on ");
  if (code == "IT") return reply.starts_with("Goods transferred from ");
  if (code == "IN") return reply.starts_with("There are ");
  if (code == "LO") return reply.starts_with("The galactic bank has lent you ");
  // This is left for PB. A debt that is still pending counts as carried out too.
  return reply.starts_with("Debt fulfilled, ") || reply.starts_with("Debt still pending: ");
}

TEST(BenchMessages, OrvantisCarriesOutMostOfTheNightAndRefusesSome) {
  constexpr std::uint64_t kN = 1500;
  BenchGame g(kN);
  // Taken before the run, because the replies overwrite the commands in their slots.
  std::vector<Message> commands = messages_from(g.fs.get("gxsmf.dat"), g.plan.first);
  // Files held in memory have no folders, so no backup (tests/backups_test.cpp has them).
  g.fs.put("orvantis.cfg", g.fs.get("orvantis.cfg") + "backups 0\n");
  std::ostringstream out, err;
  int status;
  {
    context::RunContext ctx(g.fs, out, err);
    ctx.clock.now = [] { return TestGame::kNow; };
    ctx.clock.local_time = [](std::time_t) { return TestGame::fixed_local_time(); };
    status = run::run_orvantis(ctx, {"maint"});
  }
  ASSERT_EQ(status, 0) << err.str();

  std::vector<Message> replies = messages_from(g.fs.get("gxsmf.dat"), g.plan.first);
  ASSERT_GE(replies.size(), kN) << "each reply in its command's slot, notices after them";
  std::map<std::string, std::pair<int, int>> by_code;  // carried out, refused
  std::uint64_t carried_out = 0;
  // Slot i holds the answer to commands[i]. The bound is kN because notices may follow the
  // replies.
  for (std::size_t i = 0; i < kN; ++i) {
    EXPECT_EQ(replies[i].from, 2) << "served: " << commands[i].text;
    std::string code = commands[i].text.substr(2, 2);
    bool ok = succeeded(code, replies[i].text);
    (ok ? by_code[code].first : by_code[code].second)++;
    carried_out += ok;
  }
  for (const char* code : kBenchCodes) {
    EXPECT_GT(by_code[code].first, 0) << code << " is carried out";
  }
  // AL, FE and IN are not listed, so no refusal is demanded of them.
  for (const char* code : {"PO", "NE", "PL", "IT", "LO", "PB"}) {
    EXPECT_GT(by_code[code].second, 0) << code << " is refused now and then";
  }
  // Of 1500 commands, 1200 to 1425 must be carried out.
  EXPECT_GE(carried_out, kN * 8 / 10) << "mostly carried out";
  EXPECT_LE(carried_out, kN * 95 / 100) << "some refused";
}

TEST(BenchMessages, CommandLineFillsAGameAndRefusesBadWords) {
  TempDir tmp;
  const std::string dir = tmp.path() + "/game";
  std::ostringstream out, err;
  auto local = [] { return TestGame::fixed_local_time(); };
  ASSERT_EQ(gxhost_main({"new", dir, "--seed", "7"}, out, err, local), 0) << err.str();
  const std::uint64_t had = read_file(dir + "/gxsmf.dat").size() / 186;
  out.str("");
  ASSERT_EQ(gxhost_main({"bench", dir, "25"}, out, err, local), 0) << err.str();
  EXPECT_EQ(read_file(dir + "/gxsmf.dat").size(), (had + 25) * 186);
  // Messages are numbered from 0, so the count before the filling is also the number of the first
  // one posted.
  EXPECT_TRUE(out.str().starts_with("Posted 25 messages to the persona from message " +
                                    std::to_string(had) + " on: PO "))
      << out.str();

  // A missing count, a word for a count, a negative count and a word too many all end with 2 and
  // the usage of bench itself.
  for (std::vector<std::string> words :
       std::vector<std::vector<std::string>>{{"bench", dir},
                                             {"bench", dir, "many"},
                                             {"bench", dir, "-5"},
                                             {"bench", dir, "25", "x"}}) {
    std::ostringstream o, e;
    EXPECT_EQ(gxhost_main(words, o, e, local), 2) << words.size();
    EXPECT_NE(e.str().find("usage: gxhost bench DIR N"), std::string::npos);
  }
  // The words are in order here and just the game is missing, hence 1 and not 2.
  std::ostringstream o, e;
  EXPECT_EQ(gxhost_main({"bench", tmp.path() + "/nothing", "5"}, o, e, local), 1);
  EXPECT_NE(e.str().find("make the game with gxhost new"), std::string::npos) << e.str();
}

}  // namespace
}  // namespace gxhost
