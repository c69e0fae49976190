// The conversation file's entries against bytes written by hand, and its missing or
// unopenable file.
#include "gamedb/conversation.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"

namespace gamedb {
namespace {

TEST(Conversation, EntryIsAppendedByteForByte) {
  test_support::MemoryFileSystem fs;
  // The old content has no line end, so the expected bytes show that the speaker line follows
  // directly, with no separator added.
  fs.put("convo.dat", "earlier");
  std::ostringstream err;
  storage::Trouble trouble(err);
  ASSERT_TRUE(append_conversation(
      fs, trouble,
      "~5I've heard rumors that a large Ferrengi Fleet was spotted near sector 12.\r\n\r\n"));
  // The character 26 after "Bo" is dropped and its neighbours close up, giving "Bo, pay!"; the
  // second entry repeats the speaker line.
  ASSERT_TRUE(append_conversation(fs, trouble, "~5Hey, Bo\x1a, pay!\r\n\r\n"));
  EXPECT_EQ(fs.get("convo.dat"),
            "earlier"
            "~1Zor Menth~2:\r\n"
            "~5I've heard rumors that a large Ferrengi Fleet was spotted near sector 12.\r\n\r\n"
            "~1Zor Menth~2:\r\n"
            "~5Hey, Bo, pay!\r\n\r\n");
  EXPECT_FALSE(trouble.damaged());
}

TEST(Conversation, MissingFileIsSkippedAndNotCreated) {
  test_support::MemoryFileSystem fs;
  std::ostringstream err;
  storage::Trouble trouble(err);
  // False here means skipped, not failed: the open finds nothing and exists() agrees, so no report
  // is made.
  EXPECT_FALSE(append_conversation(fs, trouble, "~5Hello.\r\n\r\n"));
  EXPECT_FALSE(fs.exists("convo.dat"));
  EXPECT_FALSE(trouble.damaged());
  EXPECT_EQ(err.str(), "");
}

TEST(Conversation, FileThatIsThereButCannotBeOpenedIsReported) {
  test_support::MemoryFileSystem memory;
  memory.put("convo.dat", "earlier");
  // The file still exists beneath the fault, which is what separates this case from a missing one
  // and makes append_conversation report it.
  test_support::FaultyFileSystem fs(memory, 1);  // the open fails
  std::ostringstream err;
  storage::Trouble trouble(err);
  EXPECT_FALSE(append_conversation(fs, trouble, "~5Hello.\r\n\r\n"));
  EXPECT_TRUE(trouble.damaged());
  // The text after the colon comes from the failed open's status, through storage::because.
  EXPECT_EQ(err.str(), "cannot open convo.dat for update: an injected failure.\n");
  // Read from the underlying memory, past the faulty layer.
  EXPECT_EQ(memory.get("convo.dat"), "earlier");
}

}  // namespace
}  // namespace gamedb
