// The report page: the standing as text, then the charts with their tables.
#include "sysop/report.h"

#include <cctype>
#include <filesystem>
#include <map>

#include "context/counted.h"
#include "context/exit_status.h"
#include "context/run_account.h"
#include "gamedb/format.h"
#include "storage/file.h"
#include "storage/status.h"
#include "sysop/svg_chart.h"

namespace sysop {

namespace {

constexpr const char* kBlue = "#1f5fa6";
constexpr const char* kOrange = "#d2691e";
constexpr const char* kGreen = "#2e8b57";
constexpr const char* kRed = "#b22222";

constexpr const char* kStyle =
    "body{font-family:system-ui,-apple-system,\"Segoe UI\",Roboto,sans-serif;max-width:60em;"
    "margin:1.5em auto;padding:0 1em;color:#1a1a1a;background:#fdfdfb;line-height:1.45}"
    "h1{font-size:1.6em;margin-bottom:.2em}h2{font-size:1.2em;margin-top:2em;"
    "border-bottom:1px solid #ccc;padding-bottom:.2em}"
    ".made{color:#555;margin-top:0}ul.standing{padding-left:1.2em}"
    "svg.chart{display:block;max-width:100%;height:auto;background:#fff;border:1px solid #ddd;"
    "border-radius:4px;margin:.8em 0}"
    "svg .grid{stroke:#e3e3e3;stroke-width:1}svg .axis{stroke:#666;stroke-width:1.2}"
    "svg text{font-size:12px;fill:#333}svg .legend{font-size:13px}"
    "svg .note{font-size:11px;fill:#666}svg .axis-title{font-size:12px;fill:#444;font-weight:600}"
    "ul.standing ul{padding-left:1.4em;margin:.2em 0}td.note{text-align:left}"
    "table{border-collapse:collapse;margin:.5em 0 1em;font-size:.92em}"
    "p.caption{color:#555;margin:.4em 0 .2em;font-size:.92em}"
    "th,td{border:1px solid #d5d5d5;padding:.2em .7em}td{text-align:right;"
    "font-variant-numeric:tabular-nums}thead th{background:#f0f0ec}"
    "tbody th{font-weight:normal;text-align:left}p.none{color:#777;font-style:italic}";

// The last kNightsShown nights of the history.
std::vector<Night> nights_shown(const History& h) {
  std::vector<Night> nights = nights_of(h);
  if (nights.size() > kNightsShown) {
    nights.erase(nights.begin(), nights.end() - static_cast<std::ptrdiff_t>(kNightsShown));
  }
  return nights;
}

// True when part of the night was recovered from a run that did not finish (a history begun
// before the column has none so marked).
bool recovered_in(const History& h, const Night& n) {
  for (std::size_t r : n.rows) {
    if (h.number(r, "recovered_runs").value_or(0) > 0) return true;
  }
  return false;
}

// The mark after such a night's date, in the charts and the tables; recovered_note says it.
constexpr const char* kRecoveredMark = " *";

// A night's label: its game day, marked when part of it was recovered.
std::string night_label(const History& h, const Night& n) {
  return n.game_day + (recovered_in(h, n) ? kRecoveredMark : "");
}

// The x axis of a chart over the nights: each game day, the date of its last run under it.
struct NightAxis {
  std::vector<std::string> days, dates;
};

NightAxis night_axis(const History& h, const std::vector<Night>& nights) {
  NightAxis x;
  for (const Night& n : nights) {
    x.days.push_back(night_label(h, n));
    x.dates.push_back(n.date);
  }
  return x;
}

// The axes' titles of a chart, its y axis from zero.
ChartAxes titled(const char* x_title, const char* y_title) {
  ChartAxes axes;
  axes.x_title = x_title;
  axes.y_title = y_title;
  return axes;
}

// The axes of a chart over the nights, fitted to its figures.
ChartAxes over_nights(const NightAxis& x, const char* y_title) {
  ChartAxes axes = titled("Game day (and the date of its last run)", y_title);
  axes.notes = x.dates;
  axes.scale = YScale::kFitted;
  return axes;
}

constexpr const char* kNightHeading = "Game day";
constexpr const char* kDateHeading = "Date of its last run";

// A figure of the night as its last run left it (0 when that run could not read it).
std::int64_t at_end(const History& h, const Night& n, const std::string& column) {
  return h.number(n.rows.back(), column).value_or(0);
}

// A figure of the night's runs added up.
std::int64_t in_all(const History& h, const Night& n, const std::string& column) {
  std::int64_t sum = 0;
  for (std::size_t r : n.rows) sum += h.number(r, column).value_or(0);
  return sum;
}

std::string section(const std::string& heading, const std::string& body) {
  return "<section>\n<h2>" + html_escape(heading) + "</h2>\n" + body + "</section>\n";
}

std::string none(const std::string& why) {
  return "<p class=\"none\">" + html_escape(why) + "</p>\n";
}

// A line under a chart that says what it leaves out.
std::string note(const std::string& text) {
  return "<p class=\"caption\">" + html_escape(text) + "</p>\n";
}

// What the mark of a recovered night means, when one of nights has it; else nothing.
std::string recovered_note(const History& h, const std::vector<Night>& nights) {
  for (const Night& n : nights) {
    if (recovered_in(h, n)) {
      return note(std::string(kRecoveredMark + 1) +
                  " Part of the night was recovered from a run that did not finish.");
    }
  }
  return {};
}

// What a chart over the nights leaves out of the history, or nothing.
std::string nights_left_out(const GameStanding& s) {
  if (!s.history || (!s.history->earlier_nights && !s.history->unread_start)) return {};
  return note("The last " + std::to_string(kNightsShown) + " nights (game days) of " +
              kHistoryFile + " at most; its earlier nights are not drawn.");
}

// Why a chart over the nights has none to draw.
std::string no_nights(const GameStanding& s) {
  const History* h = s.history ? &*s.history : nullptr;
  if (h && (h->no_header || h->damaged_lines > 0 || h->unread_start)) {
    return std::string(kHistoryFile) + " is damaged: none of the nights read can be drawn.";
  }
  return std::string("No history yet: every run of Orvantis adds a line to ") + kHistoryFile + ".";
}

// A line under a chart whose axis does not start at 0, that says where it starts.
std::string axis_start(const Series& series, const char* unit) {
  const ChartScale scale = chart_scale({series}, YScale::kFitted);
  if (scale.bottom <= 0 && scale.top >= 0) return {};
  std::string name = series.name;
  name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return note("The axis of " + name + " starts at " + grouped(scale.bottom) + " " + unit +
              ", not at 0, so that its changes can be seen.");
}

// One series over the nights, on a chart of its own scaled to its figures.
std::string night_chart(const std::string& title, const NightAxis& x, const Series& series,
                        const char* unit) {
  return line_chart(title, x.days, {series}, over_nights(x, "Credits")) + axis_start(series, unit);
}

std::string bank_by_night(const GameStanding& s, const std::vector<Night>& nights) {
  const std::string heading = "Savings and loans outstanding, night by night";
  if (nights.empty()) return section(heading, none(no_nights(s)));
  const NightAxis x = night_axis(*s.history, nights);
  Series savings{"Savings in all", {}, kBlue}, loans{"Loans outstanding", {}, kOrange};
  for (const Night& n : nights) {
    savings.values.push_back(at_end(*s.history, n, "savings_in_all"));
    loans.values.push_back(at_end(*s.history, n, "loans_outstanding"));
  }
  return section(
      heading, night_chart("Savings in all, night by night (credits)", x, savings, "credits") +
                   night_chart("Loans outstanding, night by night (credits)", x, loans, "credits") +
                   nights_left_out(s) +
                   figures_table("Credits as each night's last run left them", kNightHeading,
                                 x.days, {savings, loans}, x.dates, kDateHeading) +
                   recovered_note(*s.history, nights));
}

std::string debtors_now(const GameStanding& s) {
  const std::string heading = "Debtors by stage, game day " + std::to_string(s.game_day);
  if (!s.bank.loans) return section(heading, none("gxloans.dat cannot be read."));
  std::vector<std::string> labels;
  Series debtors{"Debtors", {}, kRed};
  for (std::size_t i = 0; i < bank::kDebtStages; ++i) {
    labels.emplace_back(bank::kDebtStageNames[i]);
    debtors.values.push_back(s.bank.debtors[i]);
  }
  const std::vector<Series> series = {debtors};
  return section(heading,
                 bar_chart(heading, labels, series, titled("Stage of the debt", "Debtors")) +
                     figures_table("Stages by the days since the last loan: owing below 10, "
                                   "warned 10 to 14, bounty 15 to 19, fighters 20 to 24, "
                                   "repossession 25 or more",
                                   "Stage", labels, series));
}

std::string wealth(const GameStanding& s, const std::vector<Night>& nights) {
  std::string body;
  if (nights.empty()) {
    body += none(no_nights(s));
  } else {
    const NightAxis x = night_axis(*s.history, nights);
    Series credits{"Credits", {}, kGreen};
    for (const Night& n : nights) {
      credits.values.push_back(at_end(*s.history, n, "planet_credits"));
    }
    body += night_chart("The persona's planet's credits, night by night", x, credits, "credits") +
            figures_table("Credits on the persona's planet as each night's last run left them",
                          kNightHeading, x.days, {credits}, x.dates, kDateHeading) +
            recovered_note(*s.history, nights);
  }
  if (s.planet) {
    std::vector<std::string> labels;
    Series stock{"Units", {}, kBlue};
    for (const Wealth& w : planet_wealth(*s.planet)) {
      if (std::string(w.name) == "credits") continue;
      labels.emplace_back(w.name);
      stock.values.push_back(w.amount);
    }
    const std::vector<Series> series = {stock};
    const std::string title =
        "Stock of " + s.planet->name() + " now (sector " + std::to_string(s.planet->sector()) +
        ", " + std::to_string(static_cast<std::int64_t>(s.planet->credits())) + " credits)";
    body += bar_chart(title, labels, series, titled("Goods", "Units")) +
            figures_table(title, "Goods", labels, series);
  } else {
    body += none("The persona has no planet.");
  }
  return section("The persona's wealth", body);
}

std::string last_night_commands(const GameStanding& s, const std::vector<Night>& nights) {
  if (nights.empty()) return section("Commands of the last night", none(no_nights(s)));
  const Night& n = nights.back();
  const std::string heading = "Commands of the last night, game day " + n.game_day +
                              (recovered_in(*s.history, n) ? kRecoveredMark : "") + " (" + n.date +
                              "), by code";
  std::vector<std::string> labels;
  Series done{"Done", {}, kGreen}, refused{"Refused", {}, kRed};
  std::vector<std::string> codes(context::kAccountCodes.begin(), context::kAccountCodes.end());
  codes.emplace_back("other");
  for (const std::string& code : codes) {
    labels.push_back(code);
    std::string name = code;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    done.values.push_back(in_all(*s.history, n, name + "_done"));
    refused.values.push_back(in_all(*s.history, n, name + "_refused"));
  }
  const std::vector<Series> series = {done, refused};
  const std::size_t count = runs_of(*s.history, n);
  const std::string runs = context::counted(count, "run", "runs");
  const std::string caption =
      s.history->last_night_cut
          ? "Commands served by the night's last " + runs + " (its earlier runs are not counted)"
          : "Commands served by the night's " + runs;
  return section(heading, bar_chart(heading, labels, series, titled("Command code", "Commands")) +
                              figures_table(caption, "Code", labels, series) +
                              recovered_note(*s.history, {n}));
}

// The lines of the standing as a list; the lines indented under one (the backups kept under
// "Backups: ...") as a list nested in its item.
std::string standing_list(const std::string& text) {
  std::string list = "<ul class=\"standing\">\n";
  bool open_item = false, nested = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    const bool under = open_item && line.rfind("  ", 0) == 0;
    if (under) {
      line.erase(0, line.find_first_not_of(' '));
      if (!nested) list += "\n<ul>\n";
      nested = true;
      list += "<li>" + html_escape(line) + "</li>\n";
      continue;
    }
    if (nested) list += "</ul>\n";
    if (open_item) list += "</li>\n";
    nested = false;
    list += "<li>" + html_escape(line);
    open_item = true;
  }
  if (nested) list += "</ul>\n";
  if (open_item) list += "</li>\n";
  return list + "</ul>\n";
}

}  // namespace

std::string report_page(const GameStanding& s, const std::tm& made) {
  const std::string dir = html_escape(s.dir_shown);
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Orvantis report: " +
      dir + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>Orvantis report</h1>\n";
  page += "<p class=\"made\">" + dir + ", made on " +
          std::string(gamedb::format("%04d-%02d-%02d %02d:%02d:%02d", made.tm_year + 1900,
                                     made.tm_mon + 1, made.tm_mday, made.tm_hour, made.tm_min,
                                     made.tm_sec)) +
          ", game day " + std::to_string(s.game_day) + ".</p>\n";
  page += section("Standing", standing_list(status_text(s)));
  const std::vector<Night> nights = s.history ? nights_shown(*s.history) : std::vector<Night>{};
  page += bank_by_night(s, nights);
  page += debtors_now(s);
  page += wealth(s, nights);
  page += last_night_commands(s, nights);
  return page + "</body>\n</html>\n";
}

namespace {

// Puts page in the place of name in the folder dir, whole, as FileSystem::replace does, but
// with the page's own owner and permissions: the scratch file is private while it is written,
// then gets model's owner, group and mode without write for the group and others (its own
// mode so, when model is empty), is synced and renamed over name, and the folder synced.
// kDone, kNotDurable (the page is in place, the folder not synced) or the failed step, the
// scratch file removed.
storage::Replacement put_page(storage::FileSystem& dir, const std::string& name,
                              const std::string& model, const std::string& page) {
  const std::string scratch = name + ".part";
  std::unique_ptr<storage::File> file;
  // Made where nothing (not even a symbolic link) is at its name. With no model to take a
  // mode from, the umask gives one, and the group's and others' write is taken from it below,
  // before anyone can be served the page.
  storage::Status done = dir.open(
      scratch, model.empty() ? storage::OpenMode::kCreate : storage::OpenMode::kCreateOwn, file);
  if (!file) return {storage::Replaced::kNotSynced, done};
  storage::Replacement put{storage::Replaced::kNotSynced, {}};
  done = file->write_at(0, page.data(), page.size());
  if (done.ok()) {
    done = dir.copy_owner(model.empty() ? scratch : model, scratch, storage::Permissions::kOwn);
    if (!done.ok()) put.outcome = storage::Replaced::kOwnerNotKept;
  }
  if (done.ok()) done = file->sync();
  storage::Status closed = file->close();
  if (done.ok()) done = closed;
  if (done.ok()) {
    done = dir.rename(scratch, name);
    if (!done.ok()) put.outcome = storage::Replaced::kNotRenamed;
  }
  if (!done.ok()) {
    put.status = done;
    (void)dir.remove(scratch);  // a failed removal leaves only the scratch name, never the page
    return put;
  }
  if (storage::Status synced = dir.sync_dir(); !synced.ok()) {
    return {storage::Replaced::kNotDurable, synced};
  }
  return {};
}

}  // namespace

int write_report(storage::FileSystem& fs, std::ostream& out, std::ostream& err,
                 const std::string& file, const std::string& dir_shown, const std::string& dir_path,
                 const std::tm& made) {
  GameStanding standing;
  const int status = read_game_standing(fs, err, dir_shown, dir_path,
                                        {kNightsShown, kLastNightRunsCounted}, standing);
  if (status != context::kExitClean && status != context::kExitTrouble) return status;
  const std::string page = report_page(standing, made);
  if (file == "-") {
    out << page;
    out.flush();
    return out.good() ? status : context::kExitTrouble;
  }
  // Written through the file layer, in the report's own directory.
  const std::filesystem::path target(file);
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  std::unique_ptr<storage::FileSystem> report_fs = storage::make_real_file_system(folder);
  if (!put_report_page(fs, *report_fs, target.filename().string(), file, page, err)) {
    return context::kExitTrouble;
  }
  return status;
}

bool put_report_page(storage::FileSystem& game, storage::FileSystem& folder,
                     const std::string& name, const std::string& shown, const std::string& page,
                     std::ostream& err) {
  // The page's owner: the page it replaces, or in the game directory gxdata.dat (the same
  // file under that name in both).
  std::string model;
  if (folder.exists(name)) {
    model = name;
  } else if (const std::optional<storage::FileIdentity> db = game.identity("gxdata.dat");
             db && folder.identity("gxdata.dat") == db) {
    model = "gxdata.dat";
  }
  const storage::Replacement put = put_page(folder, name, model, page);
  if (put.outcome == storage::Replaced::kNotDurable) {
    err << "orvantis: the report " << shown << " was written, but its folder cannot be synced"
        << storage::because(put.status) << "; a power failure may yet bring the old page back.\n";
    return false;
  }
  if (put.outcome != storage::Replaced::kDone) {
    err << "orvantis: cannot write the report to " << shown << storage::because(put.status)
        << "; nothing was written.\n";
    return false;
  }
  return true;
}

}  // namespace sysop
