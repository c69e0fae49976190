// Orvantis's command line as a sysop or a scheduler uses it: the game directory given with
// -C or --dir, the options that touch no file, every other option refused with status 2, and
// the statuses that tell a retry (75) from a refusal (2).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "storage/file.h"
#include "tests/harness.h"
#include "tests/support/snapshot.h"
#include "tests/support/test_game.h"

namespace {

// True when err ends with the run's summary with status, dated and naming the directory,
// and after it only the lines of the night's account.
// A status other than 0 gives its reason after it, up to a semicolon.
bool ends_with_summary(const std::string& err, int status) {
  // The number is closed by the character that follows it, so a call with 2 can't match a status
  // such as 20. Status 0 matches an ending like "exit status 0, 0.04 s."; status 75 needs a
  // reason, as in "exit status 75: some reason; 0.04 s.". The leading newline makes the summary
  // begin a line of its own, so a text that opens with the summary doesn't match.
  const std::regex summary(
      "\norvantis: [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [^\n]+: [0-9]+ "
      "commands? served \\([0-9]+ done, [0-9]+ refused\\), [0-9]+ maintenance pass(es)?, exit "
      "status " +
      std::to_string(status) + (status == 0 ? "," : ": [^\n;]+;") +
      " [0-9]+\\.[0-9]{2} s\\.\n"
      "(orvantis: (takings|commands|bank|debtors|hands at work): [^\n]*\n)*$");
  // A search, not a whole match, because a run writes other lines before its summary; the closing
  // $ of the pattern is what ties the match to the end.
  return std::regex_search(err, summary);
}

using test_support::snapshot;

// Keeps the game and the directory the program is started from apart: game lies inside elsewhere,
// while cwd starts empty, so a file made in the wrong place shows up there. googletest builds the
// fixture anew for each test, so what one test does to its game can't reach the next.
class GameElsewhere : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test's body from running, so no test works on a game that was
  // only half made.
  void SetUp() override {
    game = elsewhere.path() + "/game";
    e2e::Ran made = e2e::gxhost({"new", game, "--seed", "7"});
    ASSERT_EQ(made.status, 0) << made.err;
    // The 3 given here is the number that comes back in the "Message to 3:" line of a run's
    // output.
    e2e::Ran posted = e2e::gxhost({"post", game, "3", "IN"});
    ASSERT_EQ(posted.status, 0) << posted.err;
  }
  test_support::TempDir elsewhere, cwd;
  std::string game;
};

TEST_F(GameElsewhere, DirOptionsWorkInTheGameDirectoryFromAnywhere) {
  // Four spellings of one option: the directory as a word of its own after the short and the long
  // name, joined with = to the long name, and joined directly to the short one. The first element
  // spells out its type because the list's element type can't be deduced from bare braces.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-C", game}, {"--dir", game}, {"--dir=" + game}, {"-C" + game}}) {
    // A fresh message for each pass, so that every spelling has one to serve whatever the run
    // before it did with its own.
    e2e::gxhost({"post", game, "3", "IN"});
    // Read after the post and before the run: a difference found below is then the run's writing
    // and not gxhost's.
    const std::string base = test_support::read_file(game + "/gxsmf.dat");
    e2e::Ran r = e2e::orvantis(cwd.path(), words);
    EXPECT_EQ(r.status, 0) << words[0] << r.err;
    // The newline in front and the colon and newline behind hold the match to a whole line, so
    // "Message to 31:" would not do.
    EXPECT_NE(r.out.find("\nMessage to 3:\n"), std::string::npos) << words[0] << r.out;
    EXPECT_TRUE(ends_with_summary(r.err, 0)) << r.err;
    EXPECT_NE(test_support::read_file(game + "/gxsmf.dat"), base)
        << words[0] << ": the reply landed";
  }
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path())) << "nothing is made where it was started";
  // A relative DIR is taken from where the program starts.
  e2e::Ran relative = e2e::orvantis(elsewhere.path(), {"maint", "-C", "game"});
  // The program starts in the parent of the game, where the bare name "game" leads to it. Status 0
  // is proof enough that it was found, since a directory that doesn't exist ends with 2.
  EXPECT_EQ(relative.status, 0) << relative.err;
}

TEST_F(GameElsewhere, EveryOtherOptionIsRefusedWithStatusTwoAndTouchesNoFile) {
  const std::map<std::string, std::string> before = snapshot(game);
  // The usage is taken from the program itself, so this test checks that a refusal repeats the
  // help, and the wording is checked against kHelp in a test of its own.
  const std::string usage = e2e::orvantis(cwd.path(), {"--help"}).out;
  // rfind from position 0 can match at the very start alone, which makes it a test for a prefix.
  ASSERT_EQ(usage.rfind("usage: orvantis", 0), 0u) << usage;
  // Among these are game words written as options, an option without its DIR, and -C given twice,
  // refused even though both name the same directory. In the last case an unknown option comes
  // before --help and the refusal wins, while a valid word before --help, as in {"maint",
  // "--help"}, still gets the help and status 0.
  const std::vector<std::string> cases[] = {
      {"-h"},    {"-V"}, {"--maint", "--debug"},   {"maint", "--verbose"},
      {"--dir"}, {"-C"}, {"-C", game, "-C", game}, {"-x", "--help"},
  };
  for (const std::vector<std::string>& words : cases) {
    // Started in the game's own directory, where an option wrongly let through would find a game
    // to work on and the snapshot below would tell.
    e2e::Ran r = e2e::orvantis(game, words);
    EXPECT_EQ(r.status, 2) << words[0];
    EXPECT_EQ(r.out, "") << words[0];
    const std::size_t first_line = r.err.find('\n');
    // This must stop the test: npos + 1 wraps round to 0, and the substr below would then compare
    // the whole of err with the usage.
    ASSERT_NE(first_line, std::string::npos) << words[0];
    EXPECT_EQ(r.err.rfind("orvantis: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.substr(first_line + 1), usage) << "one line, then the usage";
  }
  EXPECT_EQ(snapshot(game), before);
}

// What --help and --version print, word for word.
const std::string kHelp =
    "usage: orvantis [OPTION]... [maint]... [debug]\n"
    "Serves every message to the persona in the game's message base; run it in the game's\n"
    "directory (or give it with -C) while the game is not running.\n"
    "  maint            run the nightly maintenance before serving the messages (each word\n"
    "                   beginning with \"maint\" runs it once, in any case)\n"
    "  debug            print the DEBUG lines on standard error\n"
    "  -C DIR, --dir DIR  work in the game directory DIR\n"
    "  --dry-run        do the whole run with every write kept in memory, then report what\n"
    "                   would change; no byte of the game directory is written\n"
    "  --once-a-day     skip a maintenance that already ran on the game's current day\n"
    "  --set-aside-journal  rename the journal left by a run that did not finish\n"
    "                   (orvantis.jnl) out of the way instead of recovering it\n"
    "  --status         print the game's day, its maintenance, a pending journal, the bank,\n"
    "                   the persona's planet and the backups kept; reads and changes nothing\n"
    "  --report FILE    write a self-contained HTML page of charts and tables from\n"
    "                   orvantis-history.csv and the game's files to FILE (- for standard\n"
    "                   output); reads and changes nothing in the game directory\n"
    "  --player NAME    print the standing of the player whose name holds NAME (any case):\n"
    "                   his trader, planets, savings, loan and the stage of its collection,\n"
    "                   the persona's messages to him and the ferrengi's grudges; reads and\n"
    "                   changes nothing (status 1 when no name or several names hold NAME)\n"
    "  --check          read orvantis.cfg and the game's files as a run would, report every\n"
    "                   warning, damage, pending journal and refusal a run would meet, and\n"
    "                   change nothing (after every edit of orvantis.cfg); the other options\n"
    "                   and words of a run change nothing in it\n"
    "  --restore NAME   put the backup orvantis-backups/NAME back in the game directory,\n"
    "                   whole or not at all, and do nothing else (each maintenance first\n"
    "                   backs the game's files up there; backups N in orvantis.cfg keeps N)\n"
    "  --bulletin PATH  write the callers' bulletins PATH.ans (ANSI, code page 437) and\n"
    "                   PATH.asc (plain ASCII) for the board to show; alone it reads the game\n"
    "                   and changes nothing in it, beside a run it writes them after the run\n"
    "                   (bulletin NAME in orvantis.cfg writes NAME.ans and NAME.asc in the\n"
    "                   game directory after every run that changed the game)\n"
    "  --help           print this text and exit\n"
    "  --version        print the version and exit\n"
    "Exit status:\n"
    "  0   a complete clean run (--check: nothing to report)\n"
    "  1   the run did its work, but something failed or was damaged (reported)\n"
    "      (--check: warnings or damage reported; a run would start)\n"
    "  2   usage error, or the run was refused at the start because of its input\n"
    "      (configuration, missing or damaged files); nothing was changed\n"
    "      (--check: a run would be refused)\n"
    "  75  another run holds the lock on gxdata.dat: try again later; nothing was changed\n"
    "      (--status and --report too: a run is changing the figures; --check: nothing\n"
    "      was checked)\n";
// The version is joined to its neighbours as adjacent string literals, so ORVANTIS_VERSION must be
// a macro that expands to a quoted string.
const std::string kVersion =
    "Orvantis " ORVANTIS_VERSION ", A Zor Menth simulator for GX4700 1.03\n";

// --help and --version print their text on standard output alone and end with status 0,
// whatever else is given, in the game's directory (which stays as it was) and in a directory
// without a game (which stays empty: no file is opened or made).
TEST_F(GameElsewhere, HelpAndVersionPrintTheirTextAndTouchNoFileWhateverElseIsGiven) {
  const std::map<std::string, std::string> before = snapshot(game);
  // out refers to kHelp or kVersion without copying them; both are constants of the whole program
  // and outlive this array.
  const struct {
    std::vector<std::string> words;
    const std::string& out;
  } cases[] = {
      {{"--help"}, kHelp},
      {{"--version"}, kVersion},
      {{"maint", "--help"}, kHelp},
      {{"--version", "maint", "debug"}, kVersion},
      {{"--check", "--help"}, kHelp},
      {{"--check", "--version"}, kVersion},
  };
  for (const auto& c : cases) {
    for (const std::string& where : {game, cwd.path()}) {
      e2e::Ran r = e2e::orvantis(where, c.words);
      EXPECT_EQ(r.status, 0) << c.words[0];
      EXPECT_EQ(r.err, "") << c.words[0];  // no banner: the run did not start
      EXPECT_EQ(r.out, c.out) << c.words[0];
    }
  }
  EXPECT_EQ(snapshot(game), before);
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
}

// The word is the game's path without -C in front. The run goes on in the current directory, which
// is the game's, and ends with 0; --check counts an ignored word as a finding and ends with 1.
TEST_F(GameElsewhere, AWordThatIsNoGameWordIsNamedAndIgnored) {
  e2e::Ran r = e2e::orvantis(game, {game});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("orvantis: the word \"" + game +
                       "\" is neither maint nor debug and is ignored (a game directory is given "
                       "with -C DIR).\n"),
            std::string::npos)
      << r.err;
}

// Needs no fixture, as the point is a directory that holds no game at all.
TEST(OrvantisStatus, MissingFilesAreRefusedNamingTheDirectoryLookedIn) {
  test_support::TempDir empty;
  e2e::Ran r = e2e::orvantis(empty.path(), {"maint"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // One unbroken string, so the five names must come in this order with no line between them. The
  // directory is compared in its canonical form, because the program prints it with links resolved
  // and the temporary directory may be reached through one.
  const std::string lines =
      "cannot find gxdata.dat.\ncannot find ferrengi.dat.\ncannot find gxsmf.dat.\n"
      "cannot find gxopeng.dat.\ncannot find aliens.dat.\n"
      "The game's files were looked for in " +
      std::filesystem::canonical(empty.path()).string() +
      "; run Orvantis in the game's directory or give it with --dir DIR.\n";
  EXPECT_NE(r.err.find(lines), std::string::npos) << r.err;
  // A run refused for missing files has started, so it still closes with a summary that gives the
  // reason.
  EXPECT_TRUE(ends_with_summary(r.err, 2)) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}

// -C to a directory that is not there, or to a file: one line (and a dry run's line that it was
// refused), and the run does not start.
TEST(OrvantisStatus, AGameDirectoryThatIsNoneIsOneLine) {
  test_support::TempDir here;
  const std::string missing = here.path() + "/no-such-game";
  const std::string file = here.path() + "/gxdata.dat";
  test_support::write_file(file, "not a directory");
  // err is the whole of standard error, so a banner or a summary beside these lines would fail the
  // case. The first line repeats the directory as it was given, while the dry run's line has it
  // resolved; weakly_canonical is used there because canonical fails on a path that doesn't exist.
  struct Case {
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {{"maint", "-C", missing},
       "orvantis: the game directory " + missing + " does not exist; nothing was changed.\n"},
      {{"--dir=" + missing, "--dry-run"},
       "orvantis: the game directory " + missing +
           " does not exist; nothing was changed.\n"
           "\nDry run: nothing was written to " +
           std::filesystem::weakly_canonical(missing).string() +
           ". The run was refused at the start, so there is nothing to report.\n"},
      {{"-C", file},
       "orvantis: " + file +
           " is not a directory; give the game's directory with -C DIR. Nothing was changed.\n"},
  };
  for (const Case& c : cases) {
    e2e::Ran r = e2e::orvantis(here.path(), c.words);
    EXPECT_EQ(r.status, 2) << c.words[0];
    EXPECT_EQ(r.err, c.err) << c.words[0];
    EXPECT_EQ(r.out, "") << c.words[0];
  }
  // The refusal must not create the directory it was pointed at, not even for the run without
  // --dry-run.
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(test_support::read_file(file), "not a directory");
}

TEST_F(GameElsewhere, AnotherRunHoldingTheLockMeansTryAgainLater) {
  const std::map<std::string, std::string> before = snapshot(game);
  // The test process plays the other run: it takes the lock through the storage layer and holds it
  // for as long as other lives.
  std::unique_ptr<storage::FileSystem> fs = storage::make_real_file_system(game);
  std::unique_ptr<storage::File> other = fs->open("gxdata.dat", storage::OpenMode::kUpdate);
  // open may give null, so the pointer is tested before try_lock is called on it. Without the lock
  // the run below would simply serve the game, and the test would prove nothing.
  ASSERT_TRUE(other && other->try_lock());
  e2e::Ran r = e2e::orvantis(game, {"maint"});
  EXPECT_EQ(r.status, 75);
  EXPECT_TRUE(ends_with_summary(r.err, 75)) << r.err;
  EXPECT_NE(r.err.find("gxdata.dat is in use by another run of Orvantis or datatrim; nothing was "
                       "changed.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(snapshot(game), before);
  // Destroying the file gives up the lock. This has to come before the last run, which would
  // otherwise end with 75 again.
  other.reset();
  EXPECT_EQ(e2e::orvantis(game, {"maint"}).status, 0) << "once the lock is free";
}

}  // namespace
