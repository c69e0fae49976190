// The news file's lines against bytes written by hand.
#include "gamedb/news.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "tests/support/memory_file.h"

namespace gamedb {
namespace {

TEST(News, LinesEndWithCarriageReturnAndLineFeedOnDisk) {
  test_support::MemoryFileSystem fs;
  fs.put("gxopeng.dat", "old news\r\n");
  std::ostringstream err;
  storage::Trouble trouble(err);
  std::unique_ptr<storage::File> f = fs.open("gxopeng.dat", storage::OpenMode::kUpdate);
  ASSERT_TRUE(append_news(f.get(), trouble, "~Z~Z~Z~5  3 aliens "));
  ASSERT_TRUE(append_news(f.get(), trouble, "went to work.~Z~Z~Z\n"));
  // A character 26 in a name is left out: the game would stop reading the news there.
  ASSERT_TRUE(append_news(f.get(), trouble, "~Z~Z~Z~5Ug\x1a was set to work by Al.~Z~Z~Z\n"));
  EXPECT_EQ(fs.get("gxopeng.dat"),
            "old news\r\n"
            "~Z~Z~Z~5  3 aliens went to work.~Z~Z~Z\r\n"
            "~Z~Z~Z~5Ug was set to work by Al.~Z~Z~Z\r\n");
  EXPECT_FALSE(trouble.damaged());
}

TEST(News, CarriesNoControlCharacterButItsLineEnds) {
  test_support::MemoryFileSystem fs;
  fs.put("gxopeng.dat", "");
  std::ostringstream err;
  storage::Trouble trouble(err);
  std::unique_ptr<storage::File> f = fs.open("gxopeng.dat", storage::OpenMode::kUpdate);
  // An escape sequence, a bell, a tab, a stray carriage return and DEL in the text.
  ASSERT_TRUE(append_news(f.get(), trouble,
                          "~Z~Z~Z~5Ug\x1b]0;x\x07 was\t set\r to\x7f work by \x82l.~Z~Z~Z\n"));
  EXPECT_EQ(fs.get("gxopeng.dat"), "~Z~Z~Z~5Ug]0;x was set to work by \x82l.~Z~Z~Z\r\n");
}

}  // namespace
}  // namespace gamedb
