// datatrim's command line: only the game directory and the two options that touch no file.
#include "datatrim/command_line.h"

#include <gtest/gtest.h>

namespace datatrim {
namespace {

// These tests call read_command_line with ready-made word lists and compare the CommandLine it
// returns, field by field, so no file and no process is involved. The first test covers the
// accepted forms, the second the refused ones with their exact error line, and the third looks for
// fixed pieces in kUsage.
TEST(DatatrimCommandLine, TakesOnlyItsDirectoryAndTheTwoOptions) {
  EXPECT_EQ(read_command_line({}).action, Action::kTrim);
  EXPECT_EQ(read_command_line({}).dir, "");
  for (const std::vector<std::string>& words : {std::vector<std::string>{"-C", "/bbs/gx"},
                                                {"--dir", "/bbs/gx"},
                                                {"--dir=/bbs/gx"},
                                                {"-C/bbs/gx"}}) {
    CommandLine c = read_command_line(words);
    EXPECT_EQ(c.action, Action::kTrim) << words[0];
    EXPECT_EQ(c.dir, "/bbs/gx") << words[0];
  }
  EXPECT_EQ(read_command_line({"--help"}).action, Action::kHelp);
  EXPECT_EQ(read_command_line({"--version"}).action, Action::kVersion);
  // --help wins over a --version that stands before it.
  EXPECT_EQ(read_command_line({"--version", "--help"}).action, Action::kHelp);
}

TEST(DatatrimCommandLine, AnythingElseIsAUsageErrorNamingIt) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // The texts are compared whole, so a changed wording in read_command_line must be changed here
  // too. In the case with --dir a and -C b the two spellings count as one option, given twice.
  const Case cases[] = {
      {{"-h"}, "datatrim: unknown option -h"},
      {{"--force"}, "datatrim: unknown option --force"},
      {{"gxdata.dat"},
       "datatrim: takes no argument, but \"gxdata.dat\" was given (a game directory is given "
       "with -C DIR)"},
      {{"-C", "a", "maint"},
       "datatrim: takes no argument, but \"maint\" was given (a game directory is given with "
       "-C DIR)"},
      {{"-C"}, "datatrim: -C needs a directory"},
      {{"--dir", "a", "-C", "b"}, "datatrim: the game directory is given twice"},
      {{"--help", "x"},
       "datatrim: takes no argument, but \"x\" was given (a game directory is given with -C "
       "DIR)"},
  };
  for (const Case& c : cases) {
    CommandLine line = read_command_line(c.words);
    EXPECT_EQ(line.action, Action::kUsageError) << c.error;
    EXPECT_EQ(line.error, c.error);
  }
}

TEST(DatatrimCommandLine, UsageNamesTheOptionsAndEveryExitStatus) {
  // The line break and two blanks before each status pin it to the start of its own line, so a
  // digit elsewhere in the text does not count.
  for (const char* piece :
       {"-C DIR", "--dir DIR", "--help", "--version", "\n  0 ", "\n  1 ", "\n  2 ", "\n  75 "}) {
    EXPECT_NE(std::string(kUsage).find(piece), std::string::npos) << piece;
  }
}

}  // namespace
}  // namespace datatrim
