// The report page in a real browser: headless chromium opens the page that orvantis --report
// wrote for three nights of the small bank night; its DOM holds the charts with every bar and
// point, and the browser's log holds no console line at all (the page has no script) and no
// refused load. Skipped, and said so, where chromium is missing (a developer's machine;
// .ci/run installs it) or the build runs under an emulator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/support/bank_night.h"
#include "tests/support/temp_dir.h"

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

int occurrences(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++n;
  }
  return n;
}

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
  gxhost::TestGame& game = night.game;
  // Three nights, a game day and a calendar day apart.
  constexpr long long kFirst = 1798000000;  // 2026-12-23, 08:26:40 UTC
  for (int n = 0; n < 3; ++n) {
    gamedb::StateRecord state(game.record(1));
    state.set_current_day(static_cast<std::int16_t>(100 + n));
    game.put_record(1, state);
    const e2e::Ran r = e2e::orvantis_at(kFirst + n * 86400LL, game.dir(), {"maint"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  gxhost::TempDir web;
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
  // Savings and loans by night, debtors by stage, credits by night, the stock now, the last
  // night's commands.
  EXPECT_EQ(occurrences(dom, "<svg "), 5);
  // Bars: five stages, six kinds of goods, ten codes done and refused.
  EXPECT_EQ(occurrences(dom, "<rect class=\"bar\""), 5 + 6 + 20);
  // Points: savings and loans on three nights, and the planet's credits.
  EXPECT_EQ(occurrences(dom, "<circle class=\"point\""), 3 * 2 + 3);
  EXPECT_EQ(occurrences(dom, "<polyline"), 3);
  // Bob's 1000 at 10 percent, night by night: 1100, 1210, 1331.
  EXPECT_NE(dom.find("data-value=\"1331\""), std::string::npos);
  EXPECT_NE(dom.find("<td>1,331</td>"), std::string::npos);
  for (const char* error : {"Uncaught", ":CONSOLE", "Refused to load", "net::ERR_"}) {
    EXPECT_EQ(shown.err.find(error), std::string::npos) << error << " in\n" << shown.err;
  }
}

}  // namespace
