// The history file: its line for a run, the append, and reading it back.
#include "sysop/history.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <memory>
#include <string_view>

#include "bank/standing.h"
#include "context/run_account.h"
#include "gamedb/control_characters.h"
#include "gamedb/format.h"

namespace sysop {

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

// The file whose owner, group and mode the history gets (as the run's file system gives
// every file it makes).
constexpr const char* kGameDatabase = "gxdata.dat";

// The bytes at the start of the file, up to n of them; nothing when they cannot be read.
std::optional<std::string> read_start(storage::File& file, std::size_t n) {
  std::string bytes(n, '\0');
  const long got = file.read_at(0, bytes.data(), n);
  if (got < 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

// The columns added at the end of the history since its first version, oldest first: a history
// begun by an earlier version lacks the last of them.
constexpr const char* kAddedColumns[] = {"recovered_runs", "note"};

}  // namespace

std::optional<std::size_t> history_columns_kept(const std::string& first_line) {
  std::string header = history_header();
  std::size_t columns = static_cast<std::size_t>(std::count(header.begin(), header.end(), ',')) + 1;
  for (std::size_t i = std::size(kAddedColumns);; --i) {
    if (first_line == header) return columns;
    if (i == 0) return std::nullopt;
    const std::string last = std::string(",") + kAddedColumns[i - 1] + "\n";
    if (!header.ends_with(last)) return std::nullopt;
    header.erase(header.size() - last.size());
    header += '\n';
    --columns;
  }
}

std::string history_header() {
  std::string header =
      "date,time,directory" + standing_names() + "," + context::account_csv_header();
  header.insert(header.size() - 1, ",note");  // before the line feed
  return header;
}

std::string history_line(context::RunContext& ctx, std::time_t began, const std::string& note,
                         std::size_t columns) {
  const std::tm t = ctx.clock.local_time(began);
  std::vector<std::string> fields = {
      gamedb::format("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
      gamedb::format("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec),
      csv_field(gamedb::caret_notation(ctx.dir_shown))};
  for (const Standing& s : standing_columns(ctx)) {
    fields.push_back(s.value ? std::to_string(*s.value) : std::string());
  }
  for (const context::AccountFigure& f : ctx.account.figures()) {
    fields.push_back(std::to_string(f.value));
  }
  fields.push_back(csv_field(gamedb::caret_notation(note)));
  std::string line;
  for (std::size_t i = 0; i < fields.size() && i < columns; ++i) {
    if (i > 0) line += ',';
    line += fields[i];
  }
  return line + "\n";
}

std::optional<HistoryEnd> open_history_end(context::RunContext& ctx, MissingHistory missing) {
  const std::string lost = "; the night's line was not added to it.";
  HistoryEnd end;
  storage::Status opened = ctx.fs.open(kHistoryFile, storage::OpenMode::kUpdate, end.file);
  if (!end.file) {
    // Only a file that is not there is made anew: one that is there but cannot be opened is
    // never emptied.
    if (!opened.is_not_found()) {
      const std::string why =
          opened.reason().empty() ? std::string() : " (" + opened.reason() + ")";
      ctx.trouble.report(std::string("cannot open ") + kHistoryFile + " for update" + why + lost);
      return std::nullopt;
    }
    if (missing == MissingHistory::kLeave) return end;
    opened = ctx.fs.open(kHistoryFile, storage::OpenMode::kCreateOwn, end.file);
    if (!end.file) {
      ctx.trouble.report(std::string("cannot create ") + kHistoryFile + storage::because(opened) +
                         "; the night's line was not kept.");
      return std::nullopt;
    }
    // ctx.files gives the new file gxdata.dat's owner and group, and its mode without write
    // for the group and others (or does not make it).
    end.made = true;
    end.before = history_header();
    return end;
  }
  // A FIFO or a device has no length or bytes of a history: nothing is written to it.
  if (!end.file->regular()) {
    ctx.trouble.report(std::string(kHistoryFile) + " is not a regular file" + lost);
    return std::nullopt;
  }
  const std::optional<std::uint64_t> size = end.file->size();
  if (!size) {
    ctx.trouble.report(std::string("cannot find the length of ") + kHistoryFile + lost);
    return std::nullopt;
  }
  if (*size == 0) {
    end.before = history_header();
  } else {
    const std::string header = history_header();
    std::optional<std::string> start = read_start(*end.file, header.size());
    if (!start) {
      ctx.trouble.report(std::string("cannot read ") + kHistoryFile + lost);
      return std::nullopt;
    }
    const std::size_t first_end = start->find('\n');
    const std::optional<std::size_t> columns =
        first_end == std::string::npos ? std::nullopt
                                       : history_columns_kept(start->substr(0, first_end + 1));
    if (columns) {
      end.columns = *columns;
    } else {
      ctx.trouble.report(std::string(kHistoryFile) +
                         " begins with another header line (the columns of another version of "
                         "Orvantis?)" +
                         lost + " Rename it to begin a new history.");
      return std::nullopt;
    }
    char last = '\n';
    if (end.file->read_at(*size - 1, &last, 1) != 1) {
      ctx.trouble.report(std::string("cannot read ") + kHistoryFile + lost);
      return std::nullopt;
    }
    // A line torn by a crash stays torn (the reader leaves it out); this one starts afresh.
    if (last != '\n') end.before = "\n";
  }
  // The file as an earlier version left it may be writable by the game's group: from now on
  // it is Orvantis's own, as a new one is. Given by name, so only while the name still holds
  // the file that was opened.
  const std::optional<storage::FileIdentity> held = end.file->identity();
  const std::optional<storage::FileIdentity> named = ctx.fs.identity(kHistoryFile);
  if (held && named && *held != *named) {
    ctx.trouble.report(std::string(kHistoryFile) + " was replaced while the run had it open" +
                       lost);
    return std::nullopt;
  }
  if (storage::Status owned =
          ctx.fs.copy_owner(kGameDatabase, kHistoryFile, storage::Permissions::kOwn);
      !owned.ok()) {
    ctx.trouble.report(std::string("cannot give ") + kHistoryFile + " the owner and group of " +
                       kGameDatabase + " and its mode without write for the group and others" +
                       storage::because(owned) + lost);
    return std::nullopt;
  }
  return end;
}

bool append_history(context::RunContext& ctx, std::time_t began, const std::string& note) {
  std::optional<HistoryEnd> end = open_history_end(ctx, MissingHistory::kMake);
  if (!end) return false;
  const std::string text = end->before + history_line(ctx, began, note, end->columns);
  if (storage::Status appended = storage::append(*end->file, text.data(), text.size());
      !appended.ok()) {
    ctx.trouble.report(std::string("cannot append to ") + kHistoryFile +
                       storage::because(appended) + "; the night's line was not added to it.");
    if (end->made) {
      end->file.reset();
      (void)ctx.fs.remove(kHistoryFile);  // the failed append is reported; a husk is harmless
    }
    return false;
  }
  (void)end->file->close();  // a close that fails is reported by ctx.files
  return true;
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
std::vector<std::string> split_fields(std::string_view line) {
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

// One line of the history after its header, as its reader finds it.
enum class LineKind {
  kWhole,    // ended by its line feed
  kTorn,     // the last bytes of the file, with no line feed after them: cut short by a crash
  kTooLong,  // longer than kHistoryLineLimit (its bytes are not given)
};

// The fields of a line after the header, checked against the columns: nothing (and the line
// counted as damage in h) when it cannot be a line of the history.
std::optional<std::vector<std::string>> history_row(History& h, std::string_view line,
                                                    LineKind kind) {
  if (kind != LineKind::kWhole) {
    ++h.damaged_lines;
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string> fields = split_fields(line);
  if (fields.size() != h.columns.size()) {
    ++h.damaged_lines;
    return std::nullopt;
  }
  return fields;
}

// The header line at the start of file (of length size), read as the columns of h; no_header
// when the file holds no line feed within kHistoryLineLimit bytes. False when the bytes
// cannot be read.
bool read_header(storage::File& file, std::uint64_t size, History& h) {
  std::string start(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHistoryLineLimit + 1)),
                    '\0');
  if (!start.empty() &&
      file.read_at(0, start.data(), start.size()) != static_cast<long>(start.size())) {
    return false;
  }
  const std::size_t end = start.find('\n');
  if (end == std::string::npos) {
    h.no_header = true;
    return true;
  }
  std::string_view line(start.data(), end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  h.columns = split_fields(line);
  return true;
}

// What walk_back found.
enum class Walked {
  kStart,   // every line after the first was given (or take asked to stop)
  kLimit,   // limit bytes were read before the second line was reached
  kFailed,  // a read failed
};

// Gives take the lines of file (of length size) after its first, last first, each without its
// line feed, read backwards in blocks from the end, until take returns false. Holds one block
// and one line at a time (a line past kHistoryLineLimit is given as kTooLong, its bytes
// dropped as they come), and reads no more than limit bytes.
template <typename Take>
Walked walk_back(storage::File& file, std::uint64_t size, std::uint64_t limit, Take take) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::vector<char> block(kBlock);
  std::string line;  // the end of the line being gathered, from the blocks read so far
  bool too_long = false;
  bool last = true;  // the bytes after the file's last line feed (empty when it ends in one)
  std::uint64_t at = size;
  std::uint64_t read = 0;
  // Puts n bytes before what line holds.
  auto gather = [&](const char* bytes, std::size_t n) {
    if (too_long || n == 0) return;
    if (line.size() + n > kHistoryLineLimit) {
      too_long = true;
      line.clear();
      return;
    }
    line.insert(0, bytes, n);
  };
  while (at > 0) {
    if (read >= limit) return Walked::kLimit;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, at));
    at -= n;
    read += n;
    if (file.read_at(at, block.data(), n) != static_cast<long>(n)) return Walked::kFailed;
    std::size_t end = n;  // the bytes of block from here on are gathered already
    for (std::size_t i = n; i-- > 0;) {
      if (block[i] != '\n') continue;
      gather(block.data() + i + 1, end - i - 1);
      end = i;
      const LineKind kind =
          last ? LineKind::kTorn : (too_long ? LineKind::kTooLong : LineKind::kWhole);
      const bool nothing = last && line.empty() && !too_long;  // the file ends in a line feed
      last = false;
      if (!nothing && !take(std::string_view(line), kind)) return Walked::kStart;
      line.clear();
      too_long = false;
    }
    gather(block.data(), end);
  }
  return Walked::kStart;  // what is left in line is the header
}

// The column that parts the nights: game_day, or in a history without it the date.
std::optional<std::size_t> night_column(const History& h) {
  const std::optional<std::size_t> day = h.column("game_day");
  return day ? day : h.column("date");
}

}  // namespace

std::vector<Night> nights_of(const History& h) {
  std::vector<Night> nights;
  const std::optional<std::size_t> key = night_column(h);
  std::string on;
  for (std::size_t r = 0; r < h.rows.size(); ++r) {
    const std::string night = key ? h.rows[r][*key] : std::string();
    if (nights.empty() || night != on) {
      nights.push_back({h.text(r, "game_day"), {}, {}});
      on = night;
    }
    nights.back().date = h.text(r, "date");
    nights.back().rows.push_back(r);
  }
  return nights;
}

std::size_t runs_of(const History& h, const Night& night) {
  return static_cast<std::size_t>(
      std::count_if(night.rows.begin(), night.rows.end(),
                    [&](std::size_t r) { return h.text(r, "note").empty(); }));
}

History parse_history(const std::string& text) {
  History h;
  const std::size_t header_end = text.find('\n');
  if (header_end == std::string::npos) return {};
  std::string_view header(text.data(), header_end);
  if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
  h.columns = split_fields(header);
  for (std::size_t at = header_end + 1; at < text.size();) {
    std::size_t end = text.find('\n', at);
    const LineKind kind = end == std::string::npos ? LineKind::kTorn : LineKind::kWhole;
    if (end == std::string::npos) end = text.size();
    if (std::optional<std::vector<std::string>> row =
            history_row(h, std::string_view(text).substr(at, end - at), kind)) {
      h.rows.push_back(std::move(*row));
    }
    at = end + 1;
  }
  return h;
}

storage::Status read_history(storage::FileSystem& fs, const HistoryNights& wanted,
                             std::optional<History>& history) {
  history.reset();
  std::unique_ptr<storage::File> file;
  storage::Status opened = fs.open(kHistoryFile, storage::OpenMode::kReadOwn, file);
  if (!file) return opened.is_not_found() ? storage::Status() : opened;
  const std::string cannot_read = std::string("read ") + kHistoryFile;
  if (!file->regular()) return storage::Status::error(cannot_read, "it is not a regular file");
  const std::optional<std::uint64_t> size = file->size();
  if (!size) return storage::Status::error(cannot_read, "its length cannot be found");
  History h;
  if (*size == 0) {  // made, and not written yet: the next run gives it its header
    history = std::move(h);
    return {};
  }
  if (!read_header(*file, *size, h)) {
    return storage::Status::error(cannot_read, "its first line cannot be read");
  }
  if (h.no_header || wanted.nights == 0) {
    history = std::move(h);
    return {};
  }
  const std::optional<std::size_t> date = night_column(h);
  // Read from the last line back: each night's last line comes first.
  std::vector<std::vector<std::string>> backwards;
  std::string night;  // the game day (or date) of the night being read
  std::size_t nights = 0, of_last_night = 0;
  const Walked walked =
      walk_back(*file, *size, wanted.limit, [&](std::string_view line, LineKind kind) {
        std::optional<std::vector<std::string>> row = history_row(h, line, kind);
        if (!row) return true;
        const std::string& on = date ? (*row)[*date] : std::string();
        if (nights == 0 || on != night) {
          if (nights == wanted.nights) {
            h.earlier_nights = true;
            return false;
          }
          ++nights;
          night = on;
        } else if (nights > 1) {
          return true;  // an earlier line of a night whose last line is kept
        } else if (of_last_night == wanted.runs) {
          h.last_night_cut = true;
          return true;
        }
        if (nights == 1) ++of_last_night;
        backwards.push_back(std::move(*row));
        return true;
      });
  if (walked == Walked::kFailed) {
    return storage::Status::error(cannot_read, "a read of its lines failed");
  }
  h.unread_start = walked == Walked::kLimit;
  h.rows.assign(std::make_move_iterator(backwards.rbegin()),
                std::make_move_iterator(backwards.rend()));
  history = std::move(h);
  (void)file->close();  // only read: its close has nothing to report
  return {};
}

}  // namespace sysop
