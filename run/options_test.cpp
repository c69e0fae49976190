// The command line: the game's words by their first five letters, the options, and every
// word that is refused.
#include "run/options.h"

#include <gtest/gtest.h>

namespace run {
namespace {

// Game words are matched by prefix and counted: "maint", "DeBuGgInG", "mAiNt" gives two passes,
// because both maint words add one, while debug is only switched on. "main" and "debu" have four
// letters and so fall short of the five compared, and "xmaint" has the letters in the wrong place.
TEST(Options, GameWordsCountByTheirFirstFiveLettersInAnyCase) {
  struct Case {
    std::vector<std::string> words;
    int passes;
    context::Debug debug;
    std::vector<std::string> ignored;
  };
  // In the last row "--" ends the options, so "-maint" is taken as a game word instead of being
  // refused as an unknown option. Its first five characters are "-main", which match nothing, so
  // it lands in ignored, while the "maint" after it still counts as one pass.
  const Case cases[] = {
      {{}, 0, context::Debug::kOff, {}},
      {{"maint"}, 1, context::Debug::kOff, {}},
      {{"MAINTENANCE", "debug"}, 1, context::Debug::kOn, {}},
      {{"maint", "DeBuGgInG", "mAiNt"}, 2, context::Debug::kOn, {}},
      {{"main", "debu", "xmaint", "/bbs/game"},
       0,
       context::Debug::kOff,
       {"main", "debu", "xmaint", "/bbs/game"}},
      {{"--", "-maint", "maint"}, 1, context::Debug::kOff, {"-maint"}},
  };
  for (const Case& c : cases) {
    Options o = parse_options(c.words);
    // An empty command line is a run too, with no maintenance pass: the messages are still walked.
    EXPECT_EQ(o.action, Action::kRun);
    EXPECT_EQ(o.maintenance_passes, c.passes);
    EXPECT_EQ(o.debug, c.debug);
    // The whole vectors are compared, so the ignored words must keep their order and their
    // spelling as typed.
    EXPECT_EQ(o.ignored, c.ignored);
  }
}

// Options and game words are mixed here on purpose: a game word before or between options must not
// end the reading of options, and the word after -C must be taken as its directory.
TEST(Options, OptionsAreReadWhereverTheyStand) {
  Options o = parse_options({"maint", "-C", "/bbs/gx", "--dry-run", "debug", "--once-a-day"});
  EXPECT_EQ(o.dry_run, DryRun::kYes);
  EXPECT_EQ(o.action, Action::kRun);
  EXPECT_EQ(o.dir, "/bbs/gx");
  EXPECT_EQ(o.once_a_day, OnceADay::kYes);
  // Not given on this command line, so it must keep its default even though the other options of a
  // run are set.
  EXPECT_EQ(o.set_aside_journal, context::SetAsideJournal::kNo);
  EXPECT_EQ(parse_options({"--set-aside-journal", "maint"}).set_aside_journal,
            context::SetAsideJournal::kYes);
  EXPECT_EQ(o.maintenance_passes, 1);
  EXPECT_EQ(o.debug, context::Debug::kOn);
  // The words come already split by the shell, so a directory with a space in it is one word and
  // is kept whole.
  EXPECT_EQ(parse_options({"--dir", "game dir"}).dir, "game dir");
  EXPECT_EQ(parse_options({"--dir=g"}).dir, "g");
  // The short option takes its directory joined on without "=": what follows "-C" in the word is
  // the directory.
  EXPECT_EQ(parse_options({"-Cg"}).dir, "g");
  Options plain = parse_options({"maint"});
  // An empty dir stands for no directory given; it is orvantis_main that turns it into ".", not
  // the parser.
  EXPECT_EQ(plain.dir, "");
  EXPECT_EQ(plain.once_a_day, OnceADay::kNo);
  EXPECT_EQ(plain.dry_run, DryRun::kNo);
}

TEST(Options, HelpAndVersionWinOverARun) {
  EXPECT_EQ(parse_options({"maint", "--help"}).action, Action::kHelp);
  EXPECT_EQ(parse_options({"--version", "maint"}).action, Action::kVersion);
  // Given together, help wins over version in both orders, so rank decides and not position.
  EXPECT_EQ(parse_options({"--version", "--help"}).action, Action::kHelp);
  EXPECT_EQ(parse_options({"--help", "--version"}).action, Action::kHelp);
}

// The ranking tested is help, then version, then check, then a run, with the pairs tried in both
// orders where two of the first three meet.
TEST(Options, CheckStandsBesideARunsWordsAndHelpAndVersionWinOverIt) {
  Options o = parse_options({"-C", "/bbs/gx", "maint", "--check", "--once-a-day"});
  EXPECT_EQ(o.action, Action::kCheck);
  EXPECT_EQ(o.dir, "/bbs/gx");
  // The words of a run are still recorded under kCheck; only the action differs, so an existing
  // command line can be checked by adding one word.
  EXPECT_EQ(o.maintenance_passes, 1);
  EXPECT_EQ(parse_options({"--check", "--dry-run"}).action, Action::kCheck);
  EXPECT_EQ(parse_options({"--check", "--help"}).action, Action::kHelp);
  EXPECT_EQ(parse_options({"--help", "--check"}).action, Action::kHelp);
  EXPECT_EQ(parse_options({"--check", "--version"}).action, Action::kVersion);
  EXPECT_EQ(parse_options({"--version", "--check"}).action, Action::kVersion);
  // An option that takes no value is not recognised with "=" joined to it, so this is an error and
  // not a check.
  EXPECT_EQ(parse_options({"--check=yes"}).action, Action::kUsageError);
}

// The error text is compared in full, so a change of wording in the parser has to be made here
// too. The rows also fix which error is given when several could be: "--maint", "--debug" names
// the first one, and "--help" does not hide the unknown "-x" after it.
TEST(Options, EveryOtherOptionIsAUsageErrorNamingIt) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // An empty value counts as a missing one, as in "-C", "". In a clash of two options the message
  // has its own fixed order, whatever the order typed: "--report=a", "--check" is told as "--check
  // and --report". A game word clashes whether it stands before or after the option.
  const Case cases[] = {
      {{"-h"}, "orvantis: unknown option -h"},
      {{"-V"}, "orvantis: unknown option -V"},
      {{"--maint", "--debug"}, "orvantis: unknown option --maint"},
      {{"maint", "-"}, "orvantis: unknown option -"},
      {{"--once-a-day=yes"}, "orvantis: unknown option --once-a-day=yes"},
      {{"--dir"}, "orvantis: --dir needs a directory"},
      {{"-C"}, "orvantis: -C needs a directory"},
      {{"-C", ""}, "orvantis: -C needs a directory"},
      {{"-C", "a", "--dir", "b"}, "orvantis: the game directory is given twice"},
      // A second game directory is refused once its own DIR is there; a second --report or
      // --restore before its value is looked for.
      {{"-C", "a", "-C"}, "orvantis: -C needs a directory"},
      {{"-Ca", "--dir=b"}, "orvantis: the game directory is given twice"},
      {{"--report", "a", "--report"}, "orvantis: --report is given twice"},
      {{"--restore=a", "--restore"}, "orvantis: --restore is given twice"},
      // A joined form with nothing joined is no option.
      {{"--dir="}, "orvantis: unknown option --dir="},
      {{"--report="}, "orvantis: unknown option --report="},
      {{"--help", "-x"}, "orvantis: unknown option -x"},
      {{"--report"}, "orvantis: --report needs a file"},
      {{"--report", "a", "--report=b"}, "orvantis: --report is given twice"},
      {{"--status", "--report", "a"}, "orvantis: --status, --report and --player go one at a time"},
      {{"--player", "ann", "--status"},
       "orvantis: --status, --report and --player go one at a time"},
      {{"--player"}, "orvantis: --player needs a name"},
      {{"--player", ""}, "orvantis: --player needs a name"},
      {{"--player=ann", "--player", "bob"}, "orvantis: --player is given twice"},
      {{"--player", "ann", "maint"}, "orvantis: --player runs nothing: it takes no maint or debug"},
      {{"--check", "--player", "ann"}, "orvantis: --check and --player go one at a time"},
      {{"--player", "ann", "--restore", "a"}, "orvantis: --restore and --player go one at a time"},
      {{"--check", "--status"}, "orvantis: --check and --status go one at a time"},
      {{"--report=a", "--check"}, "orvantis: --check and --report go one at a time"},
      {{"--status", "maint"}, "orvantis: --status runs nothing: it takes no maint or debug"},
      {{"debug", "--report", "a"}, "orvantis: --report runs nothing: it takes no maint or debug"},
      {{"--status", "--dry-run"},
       "orvantis: --status runs nothing: it takes no --dry-run, --once-a-day or "
       "--set-aside-journal"},
      {{"--once-a-day", "--report=a"},
       "orvantis: --report runs nothing: it takes no --dry-run, --once-a-day or "
       "--set-aside-journal"},
      {{"--status", "--set-aside-journal"},
       "orvantis: --status runs nothing: it takes no --dry-run, --once-a-day or "
       "--set-aside-journal"},
      {{"--restore"}, "orvantis: --restore needs the name of a backup"},
      {{"--restore", ""}, "orvantis: --restore needs the name of a backup"},
      {{"--restore", "a", "--restore=b"}, "orvantis: --restore is given twice"},
      {{"--restore", "a", "--check"}, "orvantis: --restore and --check go one at a time"},
      {{"--status", "--restore", "a"}, "orvantis: --restore and --status go one at a time"},
      {{"--bulletin"}, "orvantis: --bulletin needs a path"},
      {{"--bulletin", ""}, "orvantis: --bulletin needs a path"},
      {{"--bulletin", "a", "--bulletin=b"}, "orvantis: --bulletin is given twice"},
      {{"--bulletin", "a", "--status"}, "orvantis: --bulletin and --status go one at a time"},
      {{"--report=r", "--bulletin=a"}, "orvantis: --bulletin and --report go one at a time"},
      {{"--restore", "x", "--bulletin", "a"},
       "orvantis: --bulletin and --restore go one at a time"},
  };
  for (const Case& c : cases) {
    Options o = parse_options(c.words);
    // The expected error is printed on failure, which tells the rows of the table apart.
    EXPECT_EQ(o.action, Action::kUsageError) << c.error;
    EXPECT_EQ(o.error, c.error);
  }
}

TEST(Options, RestoreTakesItsNameAndNothingElseButTheDirectory) {
  // The vector type is spelled out for each element because a range-for over nested plain braces
  // has no type to deduce.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--restore", "2026-12-26-040007-day278"},
        std::vector<std::string>{"-C", "/bbs/gx", "--restore=2026-12-26-040007-day278"}}) {
    const Options o = parse_options(words);
    EXPECT_EQ(o.action, Action::kRestore);
    // Both spellings must give the bare name, with nothing of "--restore=" left on it.
    EXPECT_EQ(o.restore, "2026-12-26-040007-day278");
  }
  EXPECT_EQ(parse_options({"--restore", "x", "-C", "g"}).dir, "g");
  // Help is the exception to the rule that a restore stands alone: it wins instead of giving an
  // error.
  EXPECT_EQ(parse_options({"--restore", "x", "--help"}).action, Action::kHelp);
  // Each row adds one word to a valid restore. Even "other", which a run would merely list in
  // ignored, is refused here.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--restore", "x", "maint"},
        std::vector<std::string>{"debug", "--restore", "x"},
        std::vector<std::string>{"--restore", "x", "--dry-run"},
        std::vector<std::string>{"--once-a-day", "--restore", "x"},
        std::vector<std::string>{"--restore", "x", "--set-aside-journal"},
        std::vector<std::string>{"--restore", "x", "other"}}) {
    const Options o = parse_options(words);
    EXPECT_EQ(o.action, Action::kUsageError) << words[0];
    EXPECT_EQ(o.error,
              "orvantis: --restore puts a backup back and does nothing else: give it alone "
              "(with -C DIR)");
  }
}

TEST(Options, StatusAndReportReadTheGameWhereverItIs) {
  Options status = parse_options({"--status", "-C", "/bbs/gx"});
  EXPECT_EQ(status.action, Action::kStatus);
  EXPECT_EQ(status.dir, "/bbs/gx");
  Options report = parse_options({"-C", "/bbs/gx", "--report", "/var/www/gx.html"});
  EXPECT_EQ(report.action, Action::kReport);
  EXPECT_EQ(report.report_file, "/var/www/gx.html");
  // After "=" a lone "-" is a value, although as a word of its own it is an unknown option.
  EXPECT_EQ(parse_options({"--report=-"}).report_file, "-");
  EXPECT_EQ(parse_options({"--status", "--help"}).action, Action::kHelp);
  // The name is a part of a name, taken as given: spaces and a leading "-" too after "=".
  Options player = parse_options({"--player", "zor m", "-C", "/bbs/gx"});
  EXPECT_EQ(player.action, Action::kPlayer);
  EXPECT_EQ(player.player, "zor m");
  EXPECT_EQ(player.dir, "/bbs/gx");
  // The joined form is the way to give a name that begins with "-", since the text after "=" is
  // not looked at as an option.
  EXPECT_EQ(parse_options({"--player=-x-"}).player, "-x-");
}

// Alone (with -C DIR at most), --bulletin only reads the game and writes the bulletins; beside
// any word or option of a run, the run runs and writes them after it.
TEST(Options, BulletinAloneReadsTheGameAndBesideARunGoesWithIt) {
  // The rows go from the bulletin alone, to beside one run word or option at a time, to beside the
  // two options that outrank a run. The "other" row shows that even an ignored word makes it a
  // run.
  const struct {
    std::vector<std::string> words;
    Action action;
  } cases[] = {
      {{"--bulletin", "/bbs/text/zormenth"}, Action::kBulletin},
      {{"-C", "/bbs/gx", "--bulletin=/bbs/text/zormenth"}, Action::kBulletin},
      {{"--bulletin", "/bbs/text/zormenth", "maint"}, Action::kRun},
      {{"debug", "--bulletin", "/bbs/text/zormenth"}, Action::kRun},
      {{"--bulletin", "/bbs/text/zormenth", "--dry-run"}, Action::kRun},
      {{"--once-a-day", "--bulletin", "/bbs/text/zormenth"}, Action::kRun},
      {{"--bulletin", "/bbs/text/zormenth", "--set-aside-journal"}, Action::kRun},
      {{"--bulletin", "/bbs/text/zormenth", "other"}, Action::kRun},
      {{"--bulletin", "/bbs/text/zormenth", "--check"}, Action::kCheck},
      {{"--bulletin", "/bbs/text/zormenth", "--help"}, Action::kHelp},
  };
  for (const auto& c : cases) {
    const Options o = parse_options(c.words);
    // The message reads the first two words, so a row added here needs at least two; a single
    // joined "--bulletin=PATH" would be read past its end.
    EXPECT_EQ(o.action, c.action) << c.words[0] << " " << c.words[1];
    // Help is left out because the path plays no part there: orvantis_main prints the usage and
    // returns. Under kCheck the path is still expected to be recorded.
    if (o.action != Action::kHelp) {
      EXPECT_EQ(o.bulletin_path, "/bbs/text/zormenth");
    }
  }
}

TEST(Options, UsageNamesEveryOptionAndExitStatus) {
  // The exit statuses are searched with the line break and indent before them and a space after,
  // so that a digit elsewhere in the usage, or the start of a longer number, does not pass for
  // one.
  for (const char* piece :
       {"-C DIR", "--dir DIR", "--dry-run", "--once-a-day", "--set-aside-journal", "--status",
        "--report FILE", "--check", "--restore NAME", "--bulletin PATH", "--player NAME", "--help",
        "--version", "maint", "debug", "\n  0 ", "\n  1 ", "\n  2 ", "\n  75 "}) {
    EXPECT_NE(std::string(kUsage).find(piece), std::string::npos) << piece;
  }
}

}  // namespace
}  // namespace run
