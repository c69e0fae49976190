// The report page and its charts: texts from the files escaped, the axis in round steps, the
// bars at the heights their figures give, and one page with no script and nothing fetched.
#include "sysop/report.h"

#include <gtest/gtest.h>

#include "sysop/svg_chart.h"
#include "tests/support/bank_night.h"
#include "tests/support/faulty_file.h"
#include "tests/support/memory_file.h"

namespace sysop {
namespace {

int occurrences(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++n;
  }
  return n;
}

TEST(HtmlEscape, MakesEveryTextSafeForTheElementsAndTheirAttributes) {
  const struct {
    std::string raw, escaped;
  } cases[] = {
      {"Zor's Rest", "Zor&#39;s Rest"},
      {"<script>alert(\"x\")</script>", "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"},
      {"a & b", "a &amp; b"},
      {"line\nend\x1b", "line^Jend^["},            // control characters in caret notation
      {"caf\xc3\xa9", "caf\xc3\xa9"},              // UTF-8 is kept
      {"\x82\xc3(", "\xef\xbf\xbd\xef\xbf\xbd("},  // bytes that are no UTF-8 are U+FFFD
      {"\xe0\x80\xaf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // an overlong form too
  };
  for (const auto& c : cases) EXPECT_EQ(html_escape(c.raw), c.escaped) << c.raw;
}

TEST(SvgChart, TheAxisStepsRoundlyAndTheBarsStandAtTheirFigures) {
  const struct {
    std::int64_t top, step;
  } steps[] = {{0, 1},  {1, 1},   {5, 1},   {6, 2},   {10, 2},     {11, 5},
               {25, 5}, {26, 10}, {50, 10}, {51, 20}, {1100, 500}, {23306577, 5000000}};
  for (const auto& s : steps) EXPECT_EQ(axis_step(s.top), s.step) << s.top;

  // Figures up to 4: steps of 1, the axis from 0 to 4 over the plot's 184 pixels from y 34,
  // so that each unit is 46 pixels; the bars stand on y 218, each three quarters of its
  // group's 544 / 3 pixels wide.
  const std::string svg = bar_chart("Debtors & <stages>", {"owing", "warned", "bounty"},
                                    {{"Debtors", {4, 0, 1}, "#b22222"}});
  EXPECT_EQ(occurrences(svg, "<rect class=\"bar\""), 3);
  EXPECT_NE(svg.find("y=\"34.0\" width=\"136.0\" height=\"184.0\" fill=\"#b22222\" "
                     "data-value=\"4\""),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("y=\"218.0\" width=\"136.0\" height=\"0.0\" fill=\"#b22222\" "
                     "data-value=\"0\""),
            std::string::npos);
  EXPECT_NE(svg.find("y=\"172.0\" width=\"136.0\" height=\"46.0\" fill=\"#b22222\" "
                     "data-value=\"1\""),
            std::string::npos);
  EXPECT_NE(svg.find("<title>Debtors &amp; &lt;stages&gt;</title>"), std::string::npos);
  EXPECT_EQ(occurrences(svg, "class=\"tick\""), 5);  // 0, 1, 2, 3, 4

  const std::string line =
      line_chart("Savings", {"a", "b"}, {{"S", {10, 20}, "#000"}, {"L", {0, 5}, "#111"}});
  EXPECT_EQ(occurrences(line, "<polyline"), 2);
  EXPECT_EQ(occurrences(line, "<circle class=\"point\""), 4);
}

// Where the y axis starts and its steps: from zero for bars and spread-out figures, fitted to
// figures that 0 would flatten (savings of 23 to 25 million), a step either side of one flat
// figure.
TEST(SvgChart, AFittedAxisStartsNearTheFiguresOnlyWhenZeroWouldFlattenThem) {
  const struct {
    const char* name;
    std::vector<std::int64_t> values;
    YScale scale;
    std::int64_t bottom, top, step;
  } cases[] = {
      {"from zero", {23306577, 25000000}, YScale::kFromZero, 0, 25000000, 5000000},
      {"savings of 23 to 25 million",
       {23306577, 24100000, 25000000},
       YScale::kFitted,
       23000000,
       25000000,
       500000},
      {"loans of 0.25 to 0.67 million stay on zero",
       {250000, 670000},
       YScale::kFitted,
       0,
       800000,
       200000},
      {"one flat figure", {24000000, 24000000}, YScale::kFitted, 23950000, 24050000, 50000},
      {"below zero", {-300, -290}, YScale::kFitted, -300, -290, 2},
      {"both sides of zero", {-300, 400}, YScale::kFitted, -300, 400, 100},
      {"nothing", {}, YScale::kFitted, 0, 1, 1},
  };
  for (const auto& c : cases) {
    const ChartScale a = chart_scale({{"S", c.values, "#000"}}, c.scale);
    EXPECT_EQ(a.bottom, c.bottom) << c.name;
    EXPECT_EQ(a.top, c.top) << c.name;
    EXPECT_EQ(a.step, c.step) << c.name;
  }
  // The fitted line's lowest point lies on the bottom of the plot (y 218), its highest on the
  // top (y 34); the axis says its titles, and the date under each label.
  ChartAxes axes;
  axes.x_title = "Game day";
  axes.y_title = "Credits";
  axes.notes = {"2027-01-04", "2027-01-04"};
  axes.scale = YScale::kFitted;
  const std::string svg =
      line_chart("Savings", {"279", "280"}, {{"S", {23000000, 25000000}, "#000"}}, axes);
  EXPECT_NE(svg.find("cy=\"218.0\" r=\"3.5\" fill=\"#000\" data-value=\"23000000\""),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("cy=\"34.0\" r=\"3.5\" fill=\"#000\" data-value=\"25000000\""),
            std::string::npos);
  EXPECT_NE(svg.find(">23,000,000</text>"), std::string::npos);
  EXPECT_EQ(svg.find(">0</text>"), std::string::npos);
  EXPECT_EQ(occurrences(svg, ">2027-01-04</text>"), 2);
  EXPECT_NE(svg.find("text-anchor=\"middle\">Credits</text>"), std::string::npos);
  EXPECT_NE(svg.find("text-anchor=\"middle\">Game day</text>"), std::string::npos);
}

TEST(ReportPage, OnePageOfTheStandingWithNothingFetchedAndEveryNameEscaped) {
  test_support::BankNight night;
  gxhost::TestGame& game = night.game;
  gamedb::PlanetRecord rest = game.planet(20);
  rest.set_name("<b>Zor</b> & \"Co\"");
  game.put_planet(20, rest);
  ASSERT_EQ(game.run({"maint"}), 0) << game.err();
  ASSERT_EQ(game.run(), 0) << game.err();
  GameStanding standing;
  std::ostringstream err;
  ASSERT_EQ(read_game_standing(game.file_system(), err, game.dir() + "/<&>", game.dir(),
                               {kNightsShown, kLastNightRunsCounted}, standing),
            0)
      << err.str();
  std::tm made{};
  made.tm_year = 93;
  made.tm_mon = 5;
  made.tm_mday = 5;
  const std::string page = report_page(standing, made);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("src="), std::string::npos);
  EXPECT_EQ(page.find("url("), std::string::npos);
  // The one address is the name of SVG's namespace, which nothing fetches.
  EXPECT_EQ(occurrences(page, "http"), occurrences(page, "<svg "));
  EXPECT_EQ(page.find("<b>Zor"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;Zor&lt;/b&gt; &amp; &quot;Co&quot;"), std::string::npos);
  EXPECT_EQ(page.find("/<&>"), std::string::npos);
  EXPECT_NE(page.find("/&lt;&amp;&gt;"), std::string::npos);
  EXPECT_NE(page.find("made on 1993-06-05 00:00:00, game day 100."), std::string::npos);
  // Six charts and five tables: savings and loans by night (a chart each, one table), debtors
  // by stage, credits by night, the stock now, the last night's commands.
  EXPECT_EQ(occurrences(page, "<svg "), 6);
  EXPECT_EQ(occurrences(page, "<table "), 5);
  // One night (both runs on game day 100, on the test's date): 1100 saved, 500 owed; one
  // debtor warned.
  EXPECT_NE(page.find("<tr><th scope=\"row\">100</th><td class=\"note\">1993-06-05</td>"
                      "<td>1,100</td><td>500</td></tr>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<tr><th scope=\"row\">warned</th><td>1</td></tr>"), std::string::npos);
  EXPECT_NE(page.find("Commands served by the night&#39;s 2 runs"), std::string::npos);
}

// Three game days on one date are three nights, each drawn and each in the tables with its
// date; the savings' axis starts where it says; the backups kept are a list in the item of
// the standing that counts them.
TEST(ReportPage, NightsAreGameDaysAndTheBackupsAreListedUnderTheStanding) {
  GameStanding s;
  s.game_day = 281;
  s.bank.savings = 23640386;
  s.bank.loans = 1161125;
  s.backups = {{"2027-01-04-074827-day279", 279, {"gxdata.dat"}},
               {"2027-01-04-074828-day280", 280, {"gxdata.dat"}}};
  s.history = parse_history(
      "date,time,game_day,savings_in_all,loans_outstanding,planet_credits,po_done\n"
      "2027-01-04,07:48:27,279,23306577,292900,285000,4\n"
      "2027-01-04,07:48:27,279,23306577,292900,285000,0\n"
      "2027-01-04,07:48:28,280,23473064,679629,320000,3\n"
      "2027-01-04,07:48:28,281,23640386,1161125,355000,2\n"
      "2027-01-04,07:48:29,281,23640386,1161125,355000,5\n");
  const std::string page = report_page(s, std::tm{});
  for (const char* row : {"<tr><th scope=\"row\">279</th><td class=\"note\">2027-01-04</td>"
                          "<td>23,306,577</td><td>292,900</td></tr>",
                          "<tr><th scope=\"row\">280</th><td class=\"note\">2027-01-04</td>"
                          "<td>23,473,064</td><td>679,629</td></tr>",
                          "<tr><th scope=\"row\">281</th><td class=\"note\">2027-01-04</td>"
                          "<td>23,640,386</td><td>1,161,125</td></tr>"}) {
    EXPECT_NE(page.find(row), std::string::npos) << row << "\n" << page;
  }
  // Savings, loans and the planet's credits: three points each.
  EXPECT_EQ(occurrences(page, "<circle class=\"point\""), 9);
  EXPECT_NE(page.find("The axis of savings in all starts at 23,300,000 credits, not at 0"),
            std::string::npos);
  EXPECT_EQ(page.find("The axis of loans outstanding starts"), std::string::npos);
  // The last night is game day 281, both its runs: 2 + 5 PO commands.
  EXPECT_NE(page.find("Commands of the last night, game day 281 (2027-01-04), by code"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><th scope=\"row\">PO</th><td>7</td>"), std::string::npos);
  EXPECT_NE(page.find("<li>Backups: 2 in orvantis-backups:\n<ul>\n"
                      "<li>2027-01-04-074827-day279  game day 279, 1 file</li>\n"
                      "<li>2027-01-04-074828-day280  game day 280, 1 file</li>\n</ul>\n</li>\n"
                      "</ul>\n"),
            std::string::npos)
      << page;
}

// A chart over the nights that has none to draw says why: no history yet, or one whose nights
// read are all damaged (said on the error stream line by line as it was read).
TEST(ReportPage, NoNightToDrawSaysWhetherThereIsNoHistoryOrADamagedOne) {
  const std::tm made{};
  GameStanding s;
  std::string page = report_page(s, made);
  EXPECT_EQ(occurrences(page,
                        "No history yet: every run of Orvantis adds a line to "
                        "orvantis-history.csv."),
            3);
  s.history = History{};
  s.history->columns = {"date", "time"};
  EXPECT_EQ(occurrences(report_page(s, made), "No history yet"), 3);
  s.history->damaged_lines = 1;
  page = report_page(s, made);
  EXPECT_EQ(occurrences(page, "No history yet"), 0);
  EXPECT_EQ(occurrences(page,
                        "orvantis-history.csv is damaged: none of the nights read can be "
                        "drawn."),
            3);
}

// A night part of which was recovered from a run that did not finish is marked after its date
// in every chart and table of nights, and a line under each says what the mark means; a
// history begun before the runs recovered were counted marks nothing.
TEST(ReportPage, ANightRecoveredFromARunThatDidNotFinishIsMarked) {
  const std::string header =
      "date,time,game_day,savings_in_all,loans_outstanding,planet_credits,po_done,"
      "recovered_runs\n";
  struct Case {
    const char* what;
    std::string history;
    std::vector<std::string> marked, unmarked;  // the nights' game days
    int notes;                                  // lines that say what the mark means
  };
  const Case cases[] = {
      {"the middle night, in its second run",
       header + "1993-06-03,01:00:00,40,10,5,7,1,0\n1993-06-04,01:00:00,41,11,5,7,1,0\n"
                "1993-06-04,02:00:00,41,12,5,7,1,1\n1993-06-05,01:00:00,42,13,5,7,1,0\n",
       {"41"},
       {"40", "42"},
       2},
      {"the last night, from two runs",
       header + "1993-06-04,01:00:00,41,11,5,7,1,0\n1993-06-05,01:00:00,42,13,5,7,1,2\n",
       {"42"},
       {"41"},
       3},
      {"a history without the column",
       "date,time,game_day,savings_in_all,loans_outstanding,planet_credits,po_done\n"
       "1993-06-04,01:00:00,41,11,5,7,1\n1993-06-05,01:00:00,42,13,5,7,1\n",
       {},
       {"41", "42"},
       0},
  };
  for (const Case& c : cases) {
    GameStanding s;
    s.history = parse_history(c.history);
    ASSERT_EQ(s.history->damaged_lines, 0u) << c.what;
    const std::string page = report_page(s, std::tm{});
    for (const std::string& day : c.marked) {
      // The table of savings and loans, and that of the planet's credits.
      EXPECT_EQ(occurrences(page, "<th scope=\"row\">" + day + " *</th>"), 2) << c.what;
      EXPECT_EQ(occurrences(page, "<th scope=\"row\">" + day + "</th>"), 0) << c.what;
    }
    for (const std::string& day : c.unmarked) {
      EXPECT_EQ(occurrences(page, "<th scope=\"row\">" + day + "</th>"), 2) << c.what;
      EXPECT_EQ(occurrences(page, day + " *"), 0) << c.what;
    }
    EXPECT_EQ(
        occurrences(page, "* Part of the night was recovered from a run that did not finish."),
        c.notes)
        << c.what;
    const bool last_marked = c.notes == 3;
    EXPECT_EQ(occurrences(
                  page, "<h2>Commands of the last night, game day 42 * (1993-06-05), by code</h2>"),
              last_marked ? 1 : 0)
        << c.what;
  }
}

// The page put in place with each call that changes the folder failing in turn: every failure
// is one line and a false (status 1), the folder holds the old page whole and nothing else,
// but for a failed sync of the folder after the rename, which leaves the new page in place
// and says that a power cut may yet bring the old one back.
TEST(ReportPage, EachFailedStepOfItsWritingIsALineAndLeavesOneWholePage) {
  const std::string page = "<!DOCTYPE html>\n<p>tonight</p>\n";
  const std::map<std::string, std::string> old_page = {{"gx.html", "<p>last night</p>\n"}};
  storage::MemoryFileSystem game;
  storage::MemoryFileSystem clean;
  clean.restore(old_page);
  storage::FaultyFileSystem counting(clean);
  counting.keep_log(true);
  std::ostringstream quiet;
  ASSERT_TRUE(put_report_page(game, counting, "gx.html", "web/gx.html", page, quiet))
      << quiet.str();
  EXPECT_EQ(quiet.str(), "");
  EXPECT_EQ(clean.snapshot(), (std::map<std::string, std::string>{{"gx.html", page}}));
  const std::vector<std::string> calls = counting.log();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().rfind("syncdir", 0), 0u) << calls.back();
  int changing = 0;
  for (std::size_t n = 1; n <= calls.size(); ++n) {
    const std::string& call = calls[n - 1];
    // Looks that fail (exists, identity) only make the page a new one, which is no failure.
    if (call.rfind("exists", 0) == 0 || call.rfind("identity", 0) == 0) continue;
    ++changing;
    storage::MemoryFileSystem folder;
    folder.restore(old_page);
    storage::FaultyFileSystem faulty(folder, n);
    std::ostringstream err;
    EXPECT_FALSE(put_report_page(game, faulty, "gx.html", "web/gx.html", page, err)) << call;
    if (n == calls.size()) {
      EXPECT_EQ(err.str(),
                "orvantis: the report web/gx.html was written, but its folder cannot be synced: "
                "an injected failure; a power failure may yet bring the old page back.\n");
      EXPECT_EQ(folder.snapshot(), (std::map<std::string, std::string>{{"gx.html", page}}));
    } else {
      EXPECT_EQ(err.str().rfind("orvantis: cannot write the report to web/gx.html: ", 0), 0u)
          << call << ": " << err.str();
      EXPECT_EQ(err.str().find("; nothing was written.\n"), err.str().size() - 23) << err.str();
      EXPECT_EQ(folder.snapshot(), old_page) << call;
    }
  }
  // The scratch file's creation, its write, owner, sync and close, the rename, the folder's
  // sync.
  EXPECT_GE(changing, 7) << testing::PrintToString(calls);
}

}  // namespace
}  // namespace sysop
