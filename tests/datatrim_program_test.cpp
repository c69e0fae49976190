// The datatrim program as the system operator runs it: in the game directory or with -C DIR,
// silent on success, and every other word refused before any file is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage/file.h"
#include "tests/harness.h"
#include "tests/support/test_game.h"

namespace {

using e2e::Ran;

// Gives the program no words, so it has to find gxdata.dat in the directory it is started in; the
// tests of -C and of the other words call e2e::datatrim themselves.
Ran run_datatrim(const test_support::TempDir& dir) { return e2e::datatrim(dir.path()); }

TEST(DatatrimProgram, TrimsTheDatabaseInTheCurrentDirectorySilently) {
  test_support::TempDir dir;
  // 1800 records of 126 bytes, 98 more than the 1702 that are kept. The pattern repeats every 251
  // bytes, which is no multiple of 126, so neighbouring records differ and a cut that kept the
  // wrong ones would show.
  std::string bytes(1800 * 126, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  test_support::write_file(dir.path() + "/gxdata.dat", bytes);
  Ran r = run_datatrim(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // 1702 * 126 = 214452: the kept records must be the first ones, byte for byte, and the last
  // 12348 bytes are gone.
  EXPECT_EQ(test_support::read_file(dir.path() + "/gxdata.dat"), bytes.substr(0, 214452));
  EXPECT_FALSE(test_support::file_exists(dir.path() + "/gxdata.daf"));
}

TEST(DatatrimProgram, MissingDatabaseIsRefusedNamingTheDirectoryLookedIn) {
  test_support::TempDir dir;
  Ran r = run_datatrim(dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // The message is expected to show the directory with symbolic links resolved, so the temporary
  // path is resolved too; otherwise the comparison would fail wherever that path runs through a
  // link.
  const std::string shown = std::filesystem::canonical(dir.path()).string();
  EXPECT_EQ(r.err, "cannot find gxdata.dat.\ndatatrim looked for gxdata.dat in " + shown +
                       "; run it in the game's directory or give that with --dir DIR.\n");
  EXPECT_FALSE(test_support::file_exists(dir.path() + "/gxdata.daf"));
}

// The same 226800 bytes as in the first test: long enough that a trim changes the file, so an
// unchanged file proves that none took place.
std::string long_database() {
  std::string bytes(1800 * 126, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

TEST(DatatrimProgram, TrimsTheGameDirectoryGivenWithDir) {
  test_support::TempDir elsewhere, game;
  const std::string bytes = long_database();
  test_support::write_file(game.path() + "/gxdata.dat", bytes);
  // The first element spells out its type because the loop's list cannot deduce one from bare
  // braces alone.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-C", game.path()}, {"--dir", game.path()}}) {
    // Put back at full length for each spelling: the pass before left 1702 records, and on those
    // the second spelling would pass without cutting anything.
    test_support::write_file(game.path() + "/gxdata.dat", bytes);
    Ran r = e2e::datatrim(elsewhere.path(), words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(test_support::read_file(game.path() + "/gxdata.dat"), bytes.substr(0, 214452));
  }
  // The program was started here, so a file left behind would mean it worked in its current
  // directory and not in the one given.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

TEST(DatatrimProgram, HelpVersionAndEveryOtherWordTouchNoFile) {
  test_support::TempDir dir;
  const std::string bytes = long_database();
  test_support::write_file(dir.path() + "/gxdata.dat", bytes);
  const std::string usage =
      "usage: datatrim [-C DIR]\n"
      "Cuts gxdata.dat back to its 1702 records of 126 bytes; run it in the game's directory\n"
      "(or give it with -C) while neither the game nor Orvantis is running.\n"
      "  -C DIR, --dir DIR  work in the game directory DIR\n"
      "  --help           print this text and exit\n"
      "  --version        print the version and exit\n"
      "Exit status:\n"
      "  0   gxdata.dat was trimmed (or already had 1702 records)\n"
      "  1   a read, write, sync or rename failed (reported); gxdata.dat was left as it was\n"
      "      unless the message says otherwise\n"
      "  2   usage error, or gxdata.dat is missing, cannot be opened or is shorter than 1702\n"
      "      records; nothing was changed\n"
      "  75  another run holds the lock on gxdata.dat: try again later; nothing was changed\n";
  const std::pair<const char*, std::string> texts[] = {
      {"--help", usage},
      {"--version", "datatrim " ORVANTIS_VERSION ", the database trim tool of Orvantis\n"}};
  for (const auto& [word, text] : texts) {
    Ran r = e2e::datatrim(dir.path(), {word});
    EXPECT_EQ(r.status, 0) << word;
    EXPECT_EQ(r.err, "") << word;
    EXPECT_EQ(r.out, text) << word;
  }
  // An unknown short option, a word too many after --help, a bare file name, -C without its
  // directory, and another unknown option.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-h"}, {"--help", "now"}, {"gxdata.dat"}, {"-C"}, {"-V"}}) {
    Ran r = e2e::datatrim(dir.path(), words);
    EXPECT_EQ(r.status, 2) << words[0];
    EXPECT_EQ(r.out, "") << words[0];
    EXPECT_EQ(r.err.find("datatrim: "), 0u) << r.err;
    // If the error had no line end, find would give npos, npos + 1 wraps to 0, and the whole text
    // would be compared with the usage and fail.
    EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), usage) << "one line of error, then the usage";
  }
  // Checked once, after all seven runs, since none of them may change the file.
  EXPECT_EQ(test_support::read_file(dir.path() + "/gxdata.dat"), bytes);
  EXPECT_FALSE(test_support::file_exists(dir.path() + "/gxdata.daf"));
}

TEST(DatatrimProgram, AnotherRunHoldingTheLockMeansTryLater) {
  test_support::TempDir dir;
  const std::string bytes = long_database();
  test_support::write_file(dir.path() + "/gxdata.dat", bytes);
  std::unique_ptr<storage::FileSystem> fs = storage::make_real_file_system(dir.path());
  std::unique_ptr<storage::File> other = fs->open("gxdata.dat", storage::OpenMode::kUpdate);
  // The null check comes first, so a failed open ends the test here instead of calling through an
  // empty pointer.
  ASSERT_TRUE(other && other->try_lock());
  Ran r = run_datatrim(dir);
  // Let go only after the run has ended: the lock must be held for as long as datatrim may try for
  // it.
  other.reset();
  EXPECT_EQ(r.status, 75);
  EXPECT_EQ(test_support::read_file(dir.path() + "/gxdata.dat"), bytes);
}

}  // namespace
