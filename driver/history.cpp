// The history file: its line for a run, the append, and reading it back.
#include "driver/history.h"

#include <charconv>
#include <memory>

#include "bank/standing.h"
#include "context/run_account.h"
#include "gamedb/control_characters.h"
#include "gamedb/format.h"

namespace driver {

namespace {

// One column of the standing: its name and its value, nothing when it is not known.
struct Standing {
  std::string name;
  std::optional<std::int64_t> value;
};

// The game's day, the bank's standing and the persona's planet as the run leaves them, in
// the history's order.
std::vector<Standing> standing_columns(context::RunContext& ctx) {
  std::vector<Standing> s;
  s.push_back({"game_day", ctx.state.current_day()});
  const bank::BankStanding bank = bank::read_bank_standing(ctx);
  s.push_back({"savings_in_all", bank.savings});
  s.push_back({"savers", bank.savings ? std::optional<std::int64_t>(bank.savers) : std::nullopt});
  s.push_back({"loans_outstanding", bank.loans});
  for (std::size_t i = 0; i < bank::kDebtStages; ++i) {
    s.push_back({"debtors_" + std::string(bank::kDebtStageNames[i]) + "_now",
                 bank.loans ? std::optional<std::int64_t>(bank.debtors[i]) : std::nullopt});
  }
  const bool planet = ctx.persona_planet_present();
  const gamedb::PlanetRecord& p = ctx.persona_planet;
  auto of_planet = [&](std::int64_t v) {
    return planet ? std::optional<std::int64_t>(v) : std::nullopt;
  };
  s.push_back({"planet_sector", of_planet(p.sector())});
  s.push_back({"planet_credits", of_planet(static_cast<std::int64_t>(p.credits()))});
  s.push_back({"planet_fuel_ore", of_planet(p.fuel_ore())});
  s.push_back({"planet_organics", of_planet(p.organics())});
  s.push_back({"planet_equipment", of_planet(p.equipment())});
  s.push_back({"planet_colonists", of_planet(std::int64_t{p.colonists_fuel()} +
                                             p.colonists_organics() + p.colonists_equipment())});
  s.push_back({"planet_fighters", of_planet(p.fighters())});
  s.push_back({"planet_shields", of_planet(p.shields())});
  return s;
}

// A field as CSV writes it: quoted, its quotes doubled, when it holds a comma or a quote.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// The names of the standing's columns, as standing_columns gives them for any run.
std::string standing_names() {
  static const std::string names = [] {
    std::string line;
    for (const char* n : {"game_day", "savings_in_all", "savers", "loans_outstanding"}) {
      line += std::string(",") + n;
    }
    for (std::string_view stage : bank::kDebtStageNames) {
      line += ",debtors_" + std::string(stage) + "_now";
    }
    for (const char* n :
         {"planet_sector", "planet_credits", "planet_fuel_ore", "planet_organics",
          "planet_equipment", "planet_colonists", "planet_fighters", "planet_shields"}) {
      line += std::string(",") + n;
    }
    return line;
  }();
  return names;
}

// The bytes at the start of the file, up to n of them; nothing when they cannot be read.
std::optional<std::string> read_start(storage::File& file, std::size_t n) {
  std::string bytes(n, '\0');
  const long got = file.read_at(0, bytes.data(), n);
  if (got < 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

}  // namespace

std::string history_header() {
  return "date,time,directory" + standing_names() + "," + context::account_csv_header();
}

std::string history_line(context::RunContext& ctx, std::time_t began) {
  const std::tm t = ctx.local_time(began);
  std::string line =
      std::string(gamedb::format("%04d-%02d-%02d,%02d:%02d:%02d,", t.tm_year + 1900, t.tm_mon + 1,
                                 t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec));
  line += csv_field(gamedb::caret_notation(ctx.dir_shown));
  for (const Standing& s : standing_columns(ctx)) {
    line += ',';
    if (s.value) line += std::to_string(*s.value);
  }
  return line + "," + context::account_csv_line(ctx.account);
}

void append_history(context::RunContext& ctx, std::time_t began) {
  const std::string lost = "; the night's line was not added to it.";
  const std::string header = history_header();
  std::string text = history_line(ctx, began);
  bool made = false;
  std::unique_ptr<storage::File> file;
  storage::Status opened = ctx.fs.open(kHistoryFile, storage::OpenMode::kUpdate, file);
  if (!file) {
    // Only a file that is not there is made anew: one that is there but cannot be opened is
    // never emptied.
    if (!opened.is_not_found()) {
      const std::string why =
          opened.reason().empty() ? std::string() : " (" + opened.reason() + ")";
      ctx.trouble.report(std::string("cannot open ") + kHistoryFile + " for update" + why + lost);
      return;
    }
    opened = ctx.fs.open(kHistoryFile, storage::OpenMode::kCreate, file);
    if (!file) {
      ctx.trouble.report(std::string("cannot create ") + kHistoryFile + storage::because(opened) +
                         "; the night's line was not kept.");
      return;
    }
    // ctx.files gives the new file gxdata.dat's owner, group and mode (or does not make it).
    made = true;
  }
  std::optional<std::uint64_t> size = file->size();
  if (!size) {
    ctx.trouble.report(std::string("cannot find the length of ") + kHistoryFile + lost);
    return;
  }
  if (*size == 0) {
    text = header + text;
  } else {
    std::optional<std::string> start = read_start(*file, header.size());
    if (!start) {
      ctx.trouble.report(std::string("cannot read ") + kHistoryFile + lost);
      return;
    }
    if (*start != header) {
      ctx.trouble.report(std::string(kHistoryFile) +
                         " begins with another header line (the columns of another version of "
                         "Orvantis?)" +
                         lost + " Rename it to begin a new history.");
      return;
    }
    char last = '\n';
    if (file->read_at(*size - 1, &last, 1) != 1) {
      ctx.trouble.report(std::string("cannot read ") + kHistoryFile + lost);
      return;
    }
    // A line torn by a crash stays torn (the reader leaves it out); this one starts afresh.
    if (last != '\n') text = "\n" + text;
  }
  if (storage::Status appended = storage::append(*file, text.data(), text.size()); !appended) {
    ctx.trouble.report(std::string("cannot append to ") + kHistoryFile +
                       storage::because(appended) + lost);
    if (made) {
      file.reset();
      ctx.fs.remove(kHistoryFile);
    }
    return;
  }
  file->close();  // a close that fails is reported by ctx.files
}

std::optional<std::size_t> History::column(const std::string& name) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] == name) return i;
  }
  return std::nullopt;
}

std::string History::text(std::size_t row, const std::string& name) const {
  std::optional<std::size_t> c = column(name);
  if (!c || row >= rows.size()) return {};
  return rows[row][*c];
}

std::optional<std::int64_t> History::number(std::size_t row, const std::string& name) const {
  const std::string t = text(row, name);
  std::int64_t v = 0;
  const std::from_chars_result r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

namespace {

// The fields of one line (without its line feed), quotes taken off.
std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

History parse_history(const std::string& text) {
  History h;
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const bool ended = end != std::string::npos;
    if (!ended) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      first = false;
      if (!ended) return {};
      h.columns = split_fields(line);
      continue;
    }
    // A last line without its line feed was torn by a crash.
    if (!ended) break;
    std::vector<std::string> fields = split_fields(line);
    if (fields.size() == h.columns.size()) h.rows.push_back(std::move(fields));
  }
  return h;
}

std::optional<History> read_history(storage::FileSystem& fs) {
  if (!fs.exists(kHistoryFile)) return std::nullopt;
  std::unique_ptr<storage::File> file = fs.open(kHistoryFile, storage::OpenMode::kRead);
  if (!file) return std::nullopt;
  const std::optional<std::string> text = storage::read_all(*file);
  if (!text) return std::nullopt;
  file->close();
  return parse_history(*text);
}

}  // namespace driver
