// The words of a command text: where a word and the rest of the text end, name arguments,
// numbers and currencies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/command.h"

namespace service {
namespace {

// Takes the text apart as the plan says: 'w' a word, 'r' the rest; "-" stands for nothing.
std::vector<std::string> split(std::string_view text, const char* plan) {
  // One Args serves the whole plan, so each piece starts where the one before it stopped.
  Args args(text);
  std::vector<std::string> out;
  for (const char* p = plan; *p != '\0'; ++p) {
    // Any letter other than 'w' takes the rest.
    std::optional<std::string> piece = *p == 'w' ? args.word() : args.rest();
    out.push_back(piece.value_or("-"));
  }
  return out;
}

TEST(Args, WordsEndAtBlanksTabsLineEndsAndTheCharacter26) {
  struct Case {
    const char* behaviour;
    // In the texts with the character 26 the literal is split after \x1a, since a hex escape would
    // otherwise take a following hex digit such as 'e' into itself.
    std::string text;
    // A plan with more letters than the text has pieces also checks that the end gives nothing.
    const char* plan;
    std::vector<std::string> pieces;
  } cases[] = {
      {"words one after another", "12 FU 37 Haven", "wwwww", {"12", "FU", "37", "Haven", "-"}},
      {"runs of delimiters count as one", "  12 \t\r\n FU", "www", {"12", "FU", "-"}},
      {"every delimiter ends a word",
       std::string("a\tb\rc\nd\x1a"
                   "e f"),
       "wwwwww",
       {"a", "b", "c", "d", "e", "f"}},
      {"an empty text has no words", "", "wr", {"-", "-"}},
      {"the rest keeps its blanks",
       "12 FU 5 Crab  Nebula West",
       "wwwr",
       {"12", "FU", "5", "Crab  Nebula West"}},
      {"the rest ends at a tab or line end",
       "Bob Smith\tjunk\r\nmore",
       "rrr",
       {"Bob Smith", "junk", "more"}},
      {"the rest keeps a second blank after a word", "5  Two Blanks", "wr", {"5", " Two Blanks"}},
      {"the rest ends at the character 26",
       std::string("Far Star\x1a"
                   "tail"),
       "rr",
       {"Far Star", "tail"}},
      {"a word after the rest finds nothing", "Name here", "rw", {"Name here", "-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    EXPECT_EQ(split(c.text, c.plan), c.pieces);
  }
}

TEST(Args, NameArgumentsAreCutTo79Characters) {
  const std::string long_word(100, 'n');
  // Args views its text, which must outlive it.
  const std::string word_text = long_word + " next";
  Args words(word_text);
  EXPECT_EQ(words.name_word(), std::string(79, 'n'));
  // The cut shortens only the returned copy: all 100 characters were consumed, so the next word is
  // not the 21 left over.
  EXPECT_EQ(words.word(), "next");

  // 101 characters, of which the cut keeps the 50 a's, the blank and 28 b's.
  const std::string long_rest = std::string(50, 'a') + " " + std::string(50, 'b');
  const std::string rest_text = "7 " + long_rest;
  Args rest(rest_text);
  // Reading the number also consumes the one blank after it, so the rest begins at the first a.
  EXPECT_EQ(rest.number(), 7);
  EXPECT_EQ(rest.name_rest(), long_rest.substr(0, 79));

  // Exactly 79 characters is the longest name that stays uncut.
  const std::string exact_text(79, 'x');
  Args exact(exact_text);
  EXPECT_EQ(exact.name_word(), std::string(79, 'x'));
  Args none("");
  EXPECT_EQ(none.name_word(), std::nullopt);
  EXPECT_EQ(none.name_rest(), std::nullopt);
}

// The name arguments where they lie in the text: the same characters as the copies, cut to
// 79, the text after them left for the next word; each view points into the text itself.
TEST(Args, NameArgumentsViewTheTextAndAreCutAsTheCopiesAre) {
  struct Case {
    const char* behaviour;
    std::string text;
    bool rest;                         // name_rest_view, else name_word_view
    std::optional<std::string> name;   // what the view shows
    std::optional<std::string> after;  // the next word after it
  };
  const Case cases[] = {
      {"a word", "Haven next", false, "Haven", "next"},
      {"a word of 80 is cut to 79", std::string(80, 'w') + " next", false, std::string(79, 'w'),
       "next"},
      {"a word of 79 is whole", std::string(79, 'x'), false, std::string(79, 'x'), std::nullopt},
      {"delimiters before a word are skipped", "\t\r\n Far", false, "Far", std::nullopt},
      {"the rest keeps its blanks, up to a tab", "New  Haven\tnext", true, "New  Haven", "next"},
      {"the rest of 100 is cut to 79", std::string(50, 'a') + " " + std::string(49, 'b'), true,
       std::string(50, 'a') + " " + std::string(28, 'b'), std::nullopt},
      {"the rest ends at a character 26", "Far Reach\x1aX", true, "Far Reach", "X"},
      {"control characters other than those stay in the view", "A\x1b[2J", false, "A\x1b[2J",
       std::nullopt},
      {"nothing: no word", "", false, std::nullopt, std::nullopt},
      {"the rest: a blank before a tab is a character of it", " \tnext", true, " ", "next"},
      {"nothing: only delimiters", "\t\r\n\x1a", true, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    Args viewed(c.text), copied(c.text);
    const std::optional<std::string_view> view =
        c.rest ? viewed.name_rest_view() : viewed.name_word_view();
    const std::optional<std::string> copy = c.rest ? copied.name_rest() : copied.name_word();
    ASSERT_EQ(view.has_value(), c.name.has_value());
    EXPECT_EQ(copy, c.name);
    if (view) {
      EXPECT_EQ(std::string(*view), *c.name);
      EXPECT_GE(view->data(), c.text.data());
      EXPECT_LE(view->data() + view->size(), c.text.data() + c.text.size());
    }
    EXPECT_EQ(viewed.word(), c.after);
    EXPECT_EQ(copied.word(), c.after);
  }
}

// 4294967297 is 2^32 + 1, so its low 32 bits give 1. In "--5" the second sign is no digit, so the
// reading stops with no digits and gives 0.
TEST(ParseNumber, ReadsASignedDecimalUpToItsFirstOtherCharacter) {
  struct Case {
    const char* word;
    std::int32_t value;
  } cases[] = {{"37", 37},
               {"-12", -12},
               {"+8", 8},
               {"0", 0},
               {"12abc", 12},
               {"abc", 0},
               {"", 0},
               {"-", 0},
               {"1e5", 1},
               {"007", 7},
               {"2147483647", 2147483647},
               {"-2147483648", INT32_MIN},
               {"4294967297", 1},
               {"--5", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(parse_number(c.word), c.value) << c.word;
  }
}

TEST(Args, NumbersAndCurrenciesComeWordByWord) {
  Args args("70000 cr 65537 XY");
  // 70000 - 65536 = 4464.
  EXPECT_EQ(args.number16(), 4464);  // 70000 in 16 bits
  EXPECT_EQ(args.currency(), Currency::kCredits);
  EXPECT_EQ(args.number(), 65537);
  // XY is consumed although it matches no code, which leaves no word for the calls after it.
  EXPECT_EQ(args.currency(), std::nullopt);
  EXPECT_EQ(args.number(), 0);  // missing
  EXPECT_EQ(args.currency(), std::nullopt);

  Args negative("-1");
  // The low 16 bits of -1 are all ones, which is -1 again as a signed number.
  EXPECT_EQ(negative.number16(), -1);
}

}  // namespace
}  // namespace service
