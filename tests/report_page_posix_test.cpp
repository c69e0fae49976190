// The report page in a real browser: headless chromium opens the page that orvantis --report
// wrote for three nights of the small bank night; its DOM holds the charts with every bar and
// point, and the browser's log holds no console line at all (the page has no script) and no
// refused load. Skipped, and said so, where chromium is missing (a developer's machine;
// .ci/run installs it) or the build runs under an emulator. And the modes of the page and of
// the history: neither is ever writable by the game's group.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/support/bank_night.h"
#include "tests/support/game_owner_posix.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace {

// chromium on the PATH (Debian's package puts it in /usr/bin), or "".
std::string find_chromium() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::filesystem::path p = std::filesystem::path(dirs.substr(at, end - at)) / name;
      std::error_code ec;
      if (!dirs.substr(at, end - at).empty() && std::filesystem::is_regular_file(p, ec) &&
          ::access(p.c_str(), X_OK) == 0) {
        return p.string();
      }
    }
    at = end + 1;
  }
  return {};
}

using test_support::occurrences;

TEST(ReportPage, OpensInABrowserWithEveryChartAndNoError) {
  if (!std::string(PROGRAM_EMULATOR).empty()) {
    GTEST_SKIP() << "the browser test runs in the native build only";
  }
  const std::string chromium = find_chromium();
  if (chromium.empty()) {
    GTEST_SKIP() << "chromium is not installed, so the report page is not opened in a browser "
                    "(apt-get install chromium; .ci/run installs it)";
  }
  test_support::BankNight night;
  test_support::TestGame& game = night.game;
  // Three nights, a game day and an hour apart, all on one date (a rehearsal of nights in a
  // row): three nights on every chart over the nights.
  constexpr long long kFirst = 1798000000;  // 2026-12-23, 08:26:40 UTC
  for (int n = 0; n < 3; ++n) {
    gamedb::StateRecord state(game.record(1));
    state.set_current_day(static_cast<std::int16_t>(100 + n));
    game.put_record(1, state);
    const e2e::Ran r = e2e::orvantis_at(kFirst + n * 3600LL, game.dir(), {"maint"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  test_support::TempDir web;
  const std::string page = web.path() + "/gx.html";
  const e2e::Ran made = e2e::orvantis(game.dir(), {"--report", page});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");

  const std::string profile = web.path() + "/profile";
  std::filesystem::create_directory(profile);
  std::vector<std::string> words = {"--headless",
                                    "--disable-gpu",
                                    "--no-first-run",
                                    "--disable-background-networking",
                                    "--disable-component-update",
                                    "--disable-sync",
                                    "--user-data-dir=" + profile,
                                    "--enable-logging=stderr",
                                    "--v=0"};
  if (::geteuid() == 0) words.push_back("--no-sandbox");  // chromium refuses root otherwise
  words.push_back("--dump-dom");
  words.push_back("file://" + page);
  const e2e::Ran shown = e2e::run_program(chromium, words, web.path());
  ASSERT_EQ(shown.status, 0) << shown.err;
  const std::string& dom = shown.out;
  ASSERT_NE(dom.find("<h1>Orvantis report</h1>"), std::string::npos) << dom.substr(0, 2000);
  // Savings by night, loans by night, debtors by stage, credits by night, the stock now, the
  // last night's commands.
  EXPECT_EQ(occurrences(dom, "<svg "), 6);
  // Bars: five stages, six kinds of goods, ten codes done and refused.
  EXPECT_EQ(occurrences(dom, "<rect class=\"bar\""), 5 + 6 + 20);
  // Points: savings and loans on three nights, and the planet's credits.
  EXPECT_EQ(occurrences(dom, "<circle class=\"point\""), 3 * 2 + 3);
  EXPECT_EQ(occurrences(dom, "<polyline"), 3);
  // Each chart over the nights says the three game days, each with its date under it.
  for (const char* day : {">100</text>", ">101</text>", ">102</text>"}) {
    EXPECT_EQ(occurrences(dom, day), 3) << day;
  }
  EXPECT_EQ(occurrences(dom, "<text class=\"note\""), 3 * 3);
  EXPECT_EQ(occurrences(dom, "Game day (and the date of its last run)</text>"), 3);
  // Bob's 1000 at 10 percent, night by night: 1100, 1210, 1331.
  EXPECT_NE(dom.find("data-value=\"1331\""), std::string::npos);
  EXPECT_NE(dom.find("<td>1,331</td>"), std::string::npos);
  for (const char* error : {"Uncaught", ":CONSOLE", "Refused to load", "net::ERR_"}) {
    EXPECT_EQ(shown.err.find(error), std::string::npos) << error << " in\n" << shown.err;
  }
}

using test_support::kGameGroup;
using test_support::kGameUser;
using test_support::lstat_of;

// Sets the process's umask for as long as it lives (the programs run inherit it).
class Umask {
 public:
  explicit Umask(mode_t mask) : was_(::umask(mask)) {}
  ~Umask() { ::umask(was_); }

 private:
  mode_t was_;
};

// The history and the report page are Orvantis's own: from a gxdata.dat of mode 0664, a new
// history and a new page in the game directory get 0644 (and, as root, gxdata.dat's owner and
// group); a new page elsewhere gets the umask's mode without write for the group; a history
// left 0664 by an earlier version, and an old page of 0666, lose the group's and others' write
// at the next run and report. The game's own files keep their 0664. (The umask lets the group
// write, so that only Orvantis takes that away.)
TEST(OwnFiles, TheHistoryAndTheReportPageAreNeverWritableByTheGroup) {
  const Umask group_writes(002);
  test_support::BankNight night;
  test_support::TestGame& game = night.game;
  const bool root = ::geteuid() == 0;
  const uid_t user = root ? kGameUser : ::geteuid();
  const gid_t group = root ? kGameGroup : ::getegid();
  if (root) {
    ASSERT_EQ(::chown(game.dir().c_str(), kGameUser, kGameGroup), 0);
  }
  for (const auto& entry : std::filesystem::directory_iterator(game.dir())) {
    if (root) {
      ASSERT_EQ(::chown(entry.path().c_str(), kGameUser, kGameGroup), 0);
    }
    ASSERT_EQ(::chmod(entry.path().c_str(), 0664), 0);
  }
  const std::string history = game.path("orvantis-history.csv");
  auto expect_own = [&](const std::string& path, uid_t owner, gid_t owner_group) {
    const struct stat st = lstat_of(path);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << path;
    EXPECT_EQ(st.st_uid, owner) << path;
    EXPECT_EQ(st.st_gid, owner_group) << path;
  };

  e2e::Ran r = e2e::orvantis(game.dir(), {"maint"});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_own(history, user, group);
  r = e2e::orvantis(game.dir(), {"--report", game.path("gx.html")});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_own(game.path("gx.html"), user, group);

  test_support::TempDir web;
  r = e2e::orvantis(game.dir(), {"--report", web.file("new.html")});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_own(web.file("new.html"), ::geteuid(), ::getegid());
  test_support::write_file(web.file("old.html"), "last night's page");
  ASSERT_EQ(::chmod(web.file("old.html").c_str(), 0666), 0);
  r = e2e::orvantis(game.dir(), {"--report", web.file("old.html")});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_own(web.file("old.html"), ::geteuid(), ::getegid());
  EXPECT_FALSE(test_support::file_exists(web.file("old.html.part")));

  // A history as an earlier version left it: writable by the group (and, as root, another
  // user's). The next run's line makes it Orvantis's own again.
  ASSERT_EQ(::chmod(history.c_str(), 0664), 0);
  if (root) {
    ASSERT_EQ(::chown(history.c_str(), 1234, 1234), 0);
  }
  const std::string before = test_support::read_file(history);
  r = e2e::orvantis(game.dir());
  ASSERT_EQ(r.status, 0) << r.err;
  expect_own(history, user, group);
  EXPECT_EQ(test_support::read_file(history).rfind(before, 0), 0u);
  EXPECT_GT(test_support::read_file(history).size(), before.size());

  for (const char* name : {"gxdata.dat", "gxsmf.dat", "galabank.dat", "gxloans.dat"}) {
    EXPECT_EQ(lstat_of(game.path(name)).st_mode & 07777, 0664u) << name;
  }
}

}  // namespace

namespace {

// A history put in place as a symbolic link to a file that only root may read: the report
// never reads through it (the page holds none of its bytes, and says it has no history), and
// says so in one line with status 1; the run adds no line through it either.
TEST(OwnFiles, AHistoryThatIsASymbolicLinkIsNeverReadThroughIt) {
  test_support::BankNight night;
  test_support::TempDir outside;
  const std::string secret = outside.file("shadow");
  test_support::write_file(secret, "date,time,n\nroot-only-2027,x,1\n");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  std::filesystem::create_symlink(secret, night.game.path("orvantis-history.csv"));
  const e2e::Ran r = e2e::orvantis(night.game.dir(), {"--report", "-"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.rfind("cannot read orvantis-history.csv: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("; nothing of it is shown.\n"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.out.find("root-only"), std::string::npos);
  EXPECT_NE(r.out.find("No history yet"), std::string::npos);
  const e2e::Ran run = e2e::orvantis(night.game.dir());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("cannot open orvantis-history.csv for update"), std::string::npos)
      << run.err;
  EXPECT_EQ(test_support::read_file(secret), "date,time,n\nroot-only-2027,x,1\n");
}

}  // namespace
