// The console as a sysop's scheduler sees it: standard output on a full disk or a closed pipe,
// standard error on a full disk. The run does all its work, writes the persona's records back
// and then ends with status 1, never 0 and never killed in the middle of the walk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/harness.h"
#include "tests/support/test_game.h"

namespace {

using test_support::TestGame;

enum class Sink {
  kFull,        // /dev/full: every write fails with "no space"
  kClosedPipe,  // a pipe whose reading end is closed before the program starts
  kNull,        // /dev/null
  kFile,        // a file in the game directory's parent, read back into the result
};

struct Ran {
  int status = -1;  // 128 + the signal when killed
  std::string err;  // standard error, when it went to a file
};

// Opens the descriptor that sink stands for; for kFile, path names the file.
int open_sink(Sink sink, const std::string& path) {
  switch (sink) {
    case Sink::kFull:
      return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    case Sink::kNull:
      return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    case Sink::kFile:
      return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    case Sink::kClosedPipe: {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
      ::close(ends[0]);  // nobody will ever read: every write gets EPIPE (or SIGPIPE)
      return ends[1];
    }
  }
  return -1;
}

// Runs orvantis with words in dir, its standard output to out and standard error to err.
Ran run_orvantis(const std::string& dir, const std::vector<std::string>& words, Sink out,
                 Sink err) {
  const std::string err_path = dir + ".stderr";
  std::vector<std::string> args = e2e::built_command(ORVANTIS_BIN);
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int out_fd = open_sink(out, err_path), err_fd = open_sink(err, err_path);
  Ran ran;
  if (out_fd < 0 || err_fd < 0) return ran;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    if (::chdir(dir.c_str()) == 0) ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_fd);
  ::close(err_fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ran.status = 128 + WTERMSIG(status);
  if (err == Sink::kFile) ran.err = test_support::read_file(err_path);
  ::unlink(err_path.c_str());
  return ran;
}

constexpr int kRenames = 80;  // their echo lines fill standard output's buffer several times

// The persona (2) with planet 1; Ann (3) renames her planet 3 eighty times, paying 10 units of
// fuel ore each time, which the persona's planet gathers in memory until the write-back.
void make_game(TestGame& g) {
  g.add_trader(2, "Zor Menth", 1050);
  g.add_trader(3, "Ann Rigel", 60);
  g.add_planet(1, "Zorhome", 50, 2);
  g.add_planet(3, "Annwyn", 60, 3);
  gamedb::PlanetRecord ann = g.planet(3);
  ann.set_fuel_ore(1000);
  g.put_planet(3, ann);
  for (int i = 0; i < kRenames; ++i) g.post(3, "~5PL 3 FU 3 Annwyn" + std::to_string(i));
}

// Every command was served and the persona's takings were written back.
void expect_all_work_done(const TestGame& g, const char* what) {
  ASSERT_EQ(g.message_count(), static_cast<std::uint64_t>(kRenames)) << what;
  for (std::uint64_t k = 0; k < g.message_count(); ++k) {
    EXPECT_EQ(g.message(k).to(), 3) << what << ": message " << k << " was not answered";
  }
  EXPECT_EQ(g.planet(3).fuel_ore(), 1000 - 10 * kRenames) << what;
  EXPECT_EQ(g.planet(1).fuel_ore(), 10 * kRenames) << what << ": the persona's takings were lost";
  EXPECT_EQ(g.planet(3).name(), "Annwyn" + std::to_string(kRenames - 1)) << what;
}

const std::string kLost =
    "cannot write to standard output: lines of this run were lost there; its work on the game's "
    "files was done all the same.\n";

TEST(Console, StandardOutputThatTakesNothingEndsTheWholeRunWithStatus1) {
  const struct {
    Sink out;
    const char* what;
  } cases[] = {{Sink::kFull, "standard output on a full disk"},
               {Sink::kClosedPipe, "standard output into a closed pipe"}};
  for (const auto& c : cases) {
    TestGame g("rec 2\nprec 1\nfuel 10\nplan 100\n");
    make_game(g);
    Ran r = run_orvantis(g.dir(), {"maint"}, c.out, Sink::kFile);
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find("\nChecking the messagebase.\n"), std::string::npos) << c.what;
    EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), kLost.size())), kLost)
        << c.what << "\n"
        << r.err;
    expect_all_work_done(g, c.what);
  }
}

TEST(Console, StandardErrorOnAFullDiskEndsTheWholeRunWithStatus1) {
  TestGame g("rec 2\nprec 1\nfuel 10\nplan 100\n");
  make_game(g);
  Ran r = run_orvantis(g.dir(), {"maint"}, Sink::kNull, Sink::kFull);
  EXPECT_EQ(r.status, 1);
  expect_all_work_done(g, "standard error on a full disk");

  // Both streams whole: the same run ends clean.
  TestGame clean("rec 2\nprec 1\nfuel 10\nplan 100\n");
  make_game(clean);
  Ran ok = run_orvantis(clean.dir(), {"maint"}, Sink::kNull, Sink::kFile);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err.find("cannot write"), std::string::npos) << ok.err;
  expect_all_work_done(clean, "a clean run");
}

}  // namespace
