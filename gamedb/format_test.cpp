// Formatting into a Text: exact texts at and past the inline buffer's end.
#include "gamedb/format.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace gamedb {
namespace {

TEST(Format, TextsOfEveryLengthComeOutWhole) {
  struct Case {
    const char* what;
    std::size_t length;
  } cases[] = {{"empty", 0},
               {"short", 7},
               {"fills the buffer", Text::kInline},
               {"one past the buffer", Text::kInline + 1},
               {"a long one", 1000}};
  for (const Case& c : cases) {
    std::string word(c.length, 'x');
    if (c.length > 0) word.back() = 'E';  // the last character must survive
    Text t = format("%s", word.c_str());
    EXPECT_EQ(t.size(), c.length) << c.what;
    EXPECT_EQ(t, word) << c.what;
    EXPECT_EQ(std::string(t.c_str()), word) << c.what;  // terminated
  }
}

TEST(Format, PlayerTextIsAnArgumentAndNumbersFollowTheFormat) {
  Text t = format("~5Planet %d of %s, %02d%%", -12, "%s%n", 7);
  EXPECT_EQ(t, "~5Planet -12 of %s%n, 07%");
}

TEST(Format, ATextCopiedAndAssignedKeepsItsCharacters) {
  Text longer = format("%0300d", 5);
  Text copy = longer;
  Text assigned;
  assigned = copy;
  EXPECT_EQ(assigned.size(), 300u);
  EXPECT_EQ(assigned.view().back(), '5');
  assigned = std::string_view("short again");
  EXPECT_EQ(assigned, "short again");
  assigned = assigned.view().substr(6);  // from its own characters
  EXPECT_EQ(assigned, "again");
  std::ostringstream out;
  out << assigned;
  EXPECT_EQ(out.str(), "again");
}

}  // namespace
}  // namespace gamedb
