// The datatrim program as the system operator runs it: in the game directory, no arguments,
// silent on success.
#include <gtest/gtest.h>

#include <string>

#include "gxhost/test_game.h"
#include "tests/harness.h"

namespace {

using e2e::Ran;

Ran run_datatrim(const gxhost::TempDir& dir) { return e2e::datatrim(dir.path()); }

TEST(DatatrimProgram, TrimsTheDatabaseInTheCurrentDirectorySilently) {
  gxhost::TempDir dir;
  std::string bytes(1800 * 126, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  gxhost::write_file(dir.path() + "/gxdata.dat", bytes);
  Ran r = run_datatrim(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(gxhost::read_file(dir.path() + "/gxdata.dat"), bytes.substr(0, 214452));
  EXPECT_FALSE(gxhost::file_exists(dir.path() + "/gxdata.daf"));
}

TEST(DatatrimProgram, MissingDatabaseEndsWithAMessageAndANonZeroStatus) {
  gxhost::TempDir dir;
  Ran r = run_datatrim(dir);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "cannot find gxdata.dat.\n");
  EXPECT_FALSE(gxhost::file_exists(dir.path() + "/gxdata.daf"));
}

}  // namespace
