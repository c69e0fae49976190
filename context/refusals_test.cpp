// The refusals every program of Orvantis says: which outcome of the lock may be tried again
// (exit status 75) and which refuses the run (2), and the link lines with the program named.
#include "context/refusals.h"

#include <gtest/gtest.h>

namespace context {
namespace {

// Compares the refusals with their whole texts, so a change of wording, spacing or the final line
// feed must be made here too. The outcomes are passed in as enum values; no lock is taken and no
// link made. The first test takes the refusing lock outcomes from a table, the second calls
// link_refused with several files and programs.
TEST(Refusals, ALockNotTakenIsTriedAgainOnlyWhileAnotherRunOrAReplacementIsAtWork) {
  struct Case {
    storage::LockAtName found;
    bool try_later;
    const char* line;
  };
  const Case cases[] = {
      {storage::LockAtName::kBusy, true,
       "gxdata.dat is in use by another run of Orvantis or datatrim; nothing was changed.\n"},
      {storage::LockAtName::kMoving, true,
       "gxdata.dat was replaced again and again while it was being locked; nothing was "
       "changed.\n"},
      {storage::LockAtName::kGone, false,
       "gxdata.dat was taken away while it was being locked; nothing was changed.\n"},
      {storage::LockAtName::kUnknown, false,
       "cannot tell whether the locked gxdata.dat is the file of that name; nothing was "
       "changed.\n"},
  };
  // Kept out of the table because it gives no LockRefused whose fields could be compared.
  EXPECT_EQ(lock_refused(storage::LockAtName::kLocked), std::nullopt);
  for (const Case& c : cases) {
    const std::optional<LockRefused> refused = lock_refused(c.found);
    // Ends the test when nothing came back, since the lines below dereference the optional. The
    // expected text is printed to tell which case failed.
    ASSERT_TRUE(refused) << c.line;
    EXPECT_EQ(refused->try_later, c.try_later) << c.line;
    EXPECT_EQ(refused->line, c.line);
  }
}

TEST(Refusals, ALinkedGameFileIsNamedWithTheProgramThatRefusesIt) {
  EXPECT_EQ(link_refused("gxdata.dat", storage::Link::kNone, "datatrim"), std::nullopt);
  EXPECT_EQ(link_refused("convo.dat", storage::Link::kSymbolic, "Orvantis"),
            "convo.dat is a symbolic link; Orvantis writes no game file through a link, which "
            "could lead to any file outside the game's directory. Put the file itself in its "
            "place; nothing was changed.\n");
  // Another file and another program with the same kind of link: both names must come from the
  // arguments.
  EXPECT_EQ(link_refused("gxdata.dat", storage::Link::kSymbolic, "datatrim"),
            "gxdata.dat is a symbolic link; datatrim writes no game file through a link, which "
            "could lead to any file outside the game's directory. Put the file itself in its "
            "place; nothing was changed.\n");
  // The program is passed but must not show in the line, as the hard link text names the file
  // alone.
  EXPECT_EQ(link_refused("gxdata.daf", storage::Link::kHard, "datatrim"),
            "gxdata.daf has a second name (a hard link, as cp -al makes); writing it would "
            "change the file of the other name too. Give it a copy of its own (cp without -l); "
            "nothing was changed.\n");
}

}  // namespace
}  // namespace context
