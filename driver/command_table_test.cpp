// The program's command table.
#include "driver/command_table.h"

#include <gtest/gtest.h>

namespace driver {
namespace {

TEST(CommandCodes, AreInTheirTableOrder) {
  const char* order[] = {"PO", "NE", "PL", "AL", "FE", "IT", "IN", "LO", "PB"};
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(command_codes[i].code, order[i]);
}

}  // namespace
}  // namespace driver
