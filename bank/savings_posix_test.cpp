// The interest pass as root on POSIX systems: galabank.dat stays the board's file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bank/savings.h"
#include "tests/support/bank_fixture.h"
#include "tests/support/test_game.h"

namespace bank {
namespace {

TEST(SavingsInterestPosix, TheReplacedBankKeepsItsOwnerGroupAndMode) {
  test_support::TestGame game;
  test_support::put_hex(game, "galabank.dat", "8a 00 00 00 c0 79");  // 999
  const std::string bank = game.path("galabank.dat");
  // chmod ignores the umask, so the file starts at exactly 0664 whatever the environment.
  ASSERT_EQ(::chmod(bank.c_str(), 0664), 0);
  // Giving a file to another user takes root; any other user checks the balance and mode alone.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(bank.c_str(), 65534, 65534), 0);
  }
  // 50 is 0.5 %: 999 x 1.005 = 1003.995, cut to 1003.
  game.ctx().config.savings_interest = 50;
  ASSERT_TRUE(pay_savings_interest(game.ctx())) << game.err();
  // The new balance proves the pass wrote the file; an untouched one would keep its owner and mode
  // anyway.
  EXPECT_EQ(test_support::file_hex(game, "galabank.dat"), "8a 00 00 00 c0 7a");  // 1003
  struct stat st {};
  ASSERT_EQ(::stat(bank.c_str(), &st), 0);
  // st_mode also carries the file type; the mask leaves the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
}

}  // namespace
}  // namespace bank
