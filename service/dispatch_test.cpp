// Serving one message: the two-letter match, the handler's view, the one reply in the
// message's own slot, the not-recognised reply, the echo lines; and the walk that picks
// the messages out.
#include "service/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "context/random.h"
#include "tests/support/test_game.h"

namespace service {
namespace {

constexpr std::int16_t kPersona = 2;  // persona_trader of the test game
constexpr std::int16_t kSender = 5;

// What the recording handlers saw: the code run and the first argument word.
struct Seen {
  std::string code;
  std::string first_word;
  int calls = 0;
};
Seen seen;

template <char A, char B>
void record_handler(Command& cmd) {
  seen.code = std::string{A, B};
  seen.first_word = cmd.args.word().value_or("<none>");
  ++seen.calls;
}

// Answers with the rest of its text, to the trader named by its first word when one is given.
void answering_handler(Command& cmd) {
  ++seen.calls;
  std::int32_t to = cmd.args.number();
  if (to != 0) cmd.reply_to = static_cast<std::int16_t>(to);
  cmd.reply_text = "~5" + cmd.args.rest().value_or("");
}

const CommandCode kRecordingTable[9] = {
    {"PO", record_handler<'P', 'O'>}, {"NE", record_handler<'N', 'E'>},
    {"PL", record_handler<'P', 'L'>}, {"AL", record_handler<'A', 'L'>},
    {"FE", record_handler<'F', 'E'>}, {"IT", record_handler<'I', 'T'>},
    {"IN", record_handler<'I', 'N'>}, {"LO", record_handler<'L', 'O'>},
    {"PB", record_handler<'P', 'B'>},
};
const CommandCode kAnsweringTable[1] = {{"AN", answering_handler}};

struct ServeGame {
  ServeGame() {
    game.add_trader(kSender, "Bob Smith");
    seen = Seen();
  }
  // Posts the messages, then serves message k as the walk would.
  void serve(std::uint64_t k, std::span<const CommandCode> table) {
    context::RunContext& ctx = game.ctx();
    gamedb::MessageRecord incoming;
    ASSERT_TRUE(ctx.messages.read_message(k, incoming));
    serve_message(ctx, incoming, k, table);
  }
  gxhost::TestGame game;
};

// The insult word that the first draw of the test context's generator (seed 1) picks.
std::string first_insult() {
  context::Random r(1);
  return insult_words[r.draw() % 12];
}

TEST(Dispatch, TheFirstTwoCharactersPickTheCodeWithoutRegardToCase) {
  struct Case {
    const char* text;  // the whole message text, display code included
    const char* code;  // "" when no handler runs
    const char* first_word;
  } cases[] = {
      {"~5PL 12 FU 37 Haven", "PL", "12"},
      {"~5pl 12", "PL", "12"},
      {"~5Please help me", "PL", "help"},
      {"~5POrt 3 CR 9 Bar", "PO", "3"},
      {"~5ne", "NE", "<none>"},
      {"~5Al 1 co 2 fu", "AL", "1"},
      {"~5fE 1", "FE", "1"},
      {"~5it", "IT", "<none>"},
      {"~5iN Bob", "IN", "Bob"},
      {"~5LO5000", "LO", "<none>"},
      {"~5pb\t7", "PB", "7"},
      {"~5 PL 12", "", ""},  // a leading blank matches nothing
      {"~5P", "", ""},       // one character matches nothing
      {"~5", "", ""},        // nor does an empty command text
      {"~5xPL", "", ""},     // the match is at the very start
      {"PL 1", "", ""},      // the first two characters are the display code
      {"~5ZZ top", "", ""},
      {"~5\xd0L 12", "", ""},     // P with its top bit set is no P
      {"~5\xf0\xec 12", "", ""},  // nor are p and l with theirs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ServeGame g;
    g.game.post(kSender, c.text, kPersona);
    g.serve(0, kRecordingTable);
    EXPECT_EQ(seen.code, c.code);
    EXPECT_EQ(seen.calls, std::string(c.code).empty() ? 0 : 1);
    EXPECT_EQ(seen.first_word, c.first_word);
  }
}

TEST(Dispatch, NotRecognisedReplyQuotesTheCommandWordOrTheWholeText) {
  const std::string insult = first_insult();
  struct Case {
    const char* behaviour;
    const char* text;
    const char* quoted;
  } cases[] = {
      {"a bare display code quotes nothing", "~5", ""},
      {"an unknown text is quoted whole", "~5Hello there, old man", "Hello there, old man"},
      {"a code whose handler leaves no reply quotes its word", "~5Please give me 10", "Please"},
      {"a leading blank is quoted too", "~5 PL 1", " PL 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    ServeGame g;
    g.game.post(kSender, c.text, kPersona);
    g.serve(0, kRecordingTable);
    const std::string expected =
        std::string("What do you mean with `") + c.quoted + "', " + insult + "!";
    EXPECT_EQ(g.game.message(0).text(), expected);
    // The reply has no display code: its echo shows it whole.
    EXPECT_EQ(g.game.out(), std::string("\nMessage from Bob Smith:\n") + (c.text + 2) +
                                "\nMessage to 5:\n" + expected + "\n");
  }
}

TEST(Dispatch, ALongQuotationIsCutTo160Characters) {
  ServeGame g;
  const std::string command = "Z" + std::string(157, 'q');  // 158 characters, the most
  g.game.post(kSender, "~5" + command, kPersona);
  g.serve(0, kRecordingTable);
  const std::string full = "What do you mean with `" + command + "', " + first_insult() + "!";
  gamedb::MessageRecord reply = g.game.message(0);
  EXPECT_EQ(reply.bytes[0], 160);
  EXPECT_EQ(reply.text(), full.substr(0, 160));
  EXPECT_EQ(reply.to(), kSender);
  EXPECT_EQ(reply.from(), kPersona);
  EXPECT_EQ(reply.time(), "14h 22m 31s");
  EXPECT_EQ(reply.date(), "06/06/05");
}

TEST(Dispatch, TheReplyTakesTheSlotOfItsMessageAndNothingElse) {
  ServeGame g;
  g.game.post(7, "~5first", kPersona);
  g.game.post(kSender, "~5AN 0 Thanks for the ore.", kPersona);
  g.game.post(8, "~5third", 9);
  const gamedb::MessageRecord before0 = g.game.message(0);
  const gamedb::MessageRecord before2 = g.game.message(2);
  g.serve(1, kAnsweringTable);

  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(g.game.message_count(), 3u);
  EXPECT_EQ(g.game.message(0), before0);
  EXPECT_EQ(g.game.message(2), before2);
  // The reply record by hand: cleared, then text, to, from, time and date.
  std::string expected(gamedb::kMessageSize, '\0');
  expected.replace(0, 22, "\x15~5Thanks for the ore.");
  expected[161] = kSender;
  expected[163] = kPersona;
  expected.replace(165, 12,
                   "\x0b"
                   "14h 22m 31s");
  expected.replace(177, 9,
                   "\x08"
                   "06/06/05");
  const gamedb::MessageRecord reply = g.game.message(1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.bytes.data()), reply.bytes.size()),
            expected);
  EXPECT_EQ(g.game.out(),
            "\nMessage from Bob Smith:\nAN 0 Thanks for the ore.\nMessage to 5:\nThanks for the "
            "ore.\n");
}

TEST(Dispatch, AHandlerMayAddressTheReplyToAnotherTrader) {
  ServeGame g;
  g.game.post(kSender, "~5AN 44 You have a grudge.", kPersona);
  g.serve(0, kAnsweringTable);
  EXPECT_EQ(g.game.message(0).to(), 44);
  EXPECT_EQ(g.game.message(0).from(), kPersona);
  EXPECT_NE(g.game.out().find("\nMessage to 44:\nYou have a grudge.\n"), std::string::npos);
}

TEST(Dispatch, AReplyTextWithoutDisplayCodeIsStoredAndEchoedWhole) {
  ServeGame g;
  g.game.post(kSender, "~5AN", kPersona);
  struct Plain {
    static void handle(Command& cmd) { cmd.reply_text = "Goods moved, tax paid."; }
  };
  const CommandCode table[1] = {{"AN", Plain::handle}};
  g.serve(0, table);
  EXPECT_EQ(g.game.message(0).text(), "Goods moved, tax paid.");
  EXPECT_NE(g.game.out().find("\nMessage to 5:\nGoods moved, tax paid.\n"), std::string::npos)
      << g.game.out();
}

TEST(Dispatch, ASenderWhoseRecordCannotBeReadIsToldSoAndNoHandlerRuns) {
  ServeGame g;
  g.game.post(kSender, "~5PL 12 FU 37 Haven", kPersona);
  // gxdata.dat ends where the sender's record would begin.
  std::filesystem::resize_file(g.game.path("gxdata.dat"), kSender * 126);
  g.serve(0, kRecordingTable);
  EXPECT_EQ(seen.calls, 0);
  const gamedb::MessageRecord reply = g.game.message(0);
  EXPECT_EQ(reply.text(),
            "~5I couldn't read your trader record, tell your sysop THAT, " + first_insult() + "!");
  EXPECT_EQ(reply.to(), kSender);
  EXPECT_TRUE(g.game.ctx().trouble.damaged());
  EXPECT_NE(g.game.err().find("cannot read record 5 of gxdata.dat."), std::string::npos)
      << g.game.err();
}

// The insult words in their order.
TEST(InsultWords, AreTheTwelveInTheirOrder) {
  const std::vector<std::string> expected = {"futar",  "ork",          "squirm",   "rat",
                                             "worm",   "son of a fed", "smurf",    "alien",
                                             "stuper", "freak",        "meshugga", "sissy"};
  EXPECT_EQ(std::vector<std::string>(std::begin(insult_words), std::end(insult_words)), expected);
}

// Seed 1 draws 16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086, 2749, 12767,
// 9084, 12060, 32225, 17543: modulo 12 these are the words below.
TEST(PickInsult, SeedOneGivesTheseWords) {
  gxhost::TestGame game;  // its context is seeded with 1
  context::RunContext& ctx = game.ctx();
  const char* expected[] = {"squirm", "meshugga", "freak",        "alien", "alien", "sissy",
                            "smurf",  "rat",      "futar",        "smurf", "ork",   "sissy",
                            "futar",  "futar",    "son of a fed", "sissy"};
  for (const char* word : expected) EXPECT_STREQ(pick_insult(ctx), word);
}

TEST(MessageWalk, OnlyMessagesToThePersonaFromTradersAreServed) {
  gxhost::TestGame game;
  game.add_trader(kSender, "Bob Smith");
  game.post(0, "~5ZZ from nobody", kPersona);
  game.post(1, "~5ZZ from the game", kPersona);
  game.post(kSender, "~5ZZ to someone else", 9);
  game.post(kSender, "~5ZZ to the persona", kPersona);
  std::vector<gamedb::MessageRecord> before;
  for (std::uint64_t k = 0; k < 4; ++k) before.push_back(game.message(k));

  game.run();
  for (std::uint64_t k = 0; k < 3; ++k) EXPECT_EQ(game.message(k), before[k]) << k;
  const gamedb::MessageRecord reply = game.message(3);
  EXPECT_EQ(reply.to(), kSender);
  EXPECT_EQ(reply.from(), kPersona);
  EXPECT_EQ(reply.text().rfind("What do you mean with `ZZ to the persona', ", 0), 0u)
      << reply.text();
  EXPECT_EQ(game.out().find("Message from"), game.out().rfind("Message from"));

  // The reply stands where the command was: a second run serves nothing.
  game.run();
  EXPECT_EQ(game.message(3), reply);
  EXPECT_EQ(game.out(), "");
}

}  // namespace
}  // namespace service
