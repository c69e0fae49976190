// The status of a call of the file layer: empty on success, the call and the system's words on
// a failure, and the same after a copy.
#include "storage/status.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace storage {
namespace {

// A Status is asked by name (ok()), never taken for a bool: `if (!status)` does not compile.
static_assert(!std::is_constructible_v<bool, Status>);
static_assert(!std::is_convertible_v<Status, bool>);

TEST(Status, SuccessHoldsNothingAndAFailureItsCallAndReason) {
  const Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_FALSE(ok.is_not_found());
  EXPECT_EQ(ok.message(), "");
  EXPECT_EQ(because(ok), "");

  const Status full = Status::error("write galabank.daf", "No space left on device");
  EXPECT_FALSE(full.ok());
  EXPECT_FALSE(full.is_not_found());
  EXPECT_EQ(full.context(), "write galabank.daf");
  EXPECT_EQ(full.reason(), "No space left on device");
  EXPECT_EQ(full.message(), "write galabank.daf: No space left on device");
  EXPECT_EQ(because(full), ": No space left on device");

  const Status missing = Status::not_found("open convo.dat", "No such file or directory");
  EXPECT_FALSE(missing.ok());
  EXPECT_TRUE(missing.is_not_found());

  const Status silent = Status::error("open orvantis.cfg", "");
  EXPECT_FALSE(silent.ok());
  EXPECT_EQ(silent.message(), "open orvantis.cfg");
  EXPECT_EQ(because(silent), "");
}

TEST(Status, CopiesAndMovesKeepTheFailure) {
  Status a = Status::not_found("remove gxdata.daf", "No such file or directory");
  Status b = a;  // a copy of its own
  EXPECT_EQ(b.message(), "remove gxdata.daf: No such file or directory");
  EXPECT_TRUE(b.is_not_found());
  a = Status();
  EXPECT_TRUE(a.ok());
  EXPECT_EQ(b.message(), "remove gxdata.daf: No such file or directory");
  Status c = std::move(b);
  EXPECT_EQ(c.reason(), "No such file or directory");
  c = Status::error("sync gxdata.daf", "Input/output error");
  a = c;
  EXPECT_EQ(a.message(), "sync gxdata.daf: Input/output error");
  EXPECT_FALSE(a.is_not_found());
}

}  // namespace
}  // namespace storage
