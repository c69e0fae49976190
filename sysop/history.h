// The history of the runs: orvantis-history.csv in the game directory, one CSV line per run
// after a header line. Each line tells when the run began and where, the game's day, the
// bank's standing and the persona's planet as the run left them, the night's account
// (context::RunAccount::figures()), and a note of what was no night's run (a restore). The
// report page draws its charts from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/context.h"
#include "storage/file.h"
#include "storage/status.h"

namespace sysop {

inline constexpr const char* kHistoryFile = "orvantis-history.csv";

// The header line of the history, ended by a line feed: the columns date, time, directory,
// game_day, the standing's columns, the account's figures, then note.
std::string history_header();

// The history's line for the run of ctx that began at began (local time by ctx's clock), ended
// by a line feed: its first columns fields (all of history_header()'s when there are fewer).
// The directory (ctx.dir_shown) and the note (empty for a night's run) are in caret notation
// and quoted as CSV quotes a field that holds a comma or a quote; a figure that cannot be read
// is an empty field.
std::string history_line(context::RunContext& ctx, std::time_t began, const std::string& note = {},
                         std::size_t columns = SIZE_MAX);

// The count of columns the run writes in a history whose first line (with its line feed) is
// first_line: all of history_header()'s for that header, fewer for the header of an earlier
// version (the same columns without some added at the end since); nothing for any other line.
std::optional<std::size_t> history_columns_kept(const std::string& first_line);

// orvantis-history.csv opened to take the night's line: the file, and the bytes that go
// before the line in it (the header line in a file made now or found empty, a line feed
// after a last line torn by a crash).
struct HistoryEnd {
  std::unique_ptr<storage::File> file;
  bool made = false;   // made now: removed again when the line cannot be added
  std::string before;  // what goes before the line
  // The columns of the file's header: the line has as many fields (fewer than the header's
  // of this version in a history begun by an earlier one).
  std::size_t columns = SIZE_MAX;
};

// Whether open_history_end makes the file when it is not there.
enum class MissingHistory {
  kMake,   // the run's append: a new file with the header line
  kLeave,  // the check: a file that is not there is no finding (the run makes it)
};

// Opens orvantis-history.csv through ctx.fs as append_history does, and finds what the run
// finds there before it adds a line: a file that is there is opened for update (never
// through a symbolic link, never one with a second name), must be a regular file whose length
// and last byte can be read and that begins with history_header() (or an earlier version's
// header, history_columns_kept); only a file that is not there is made
// (MissingHistory::kMake, with OpenMode::kCreateOwn, so that the run's file system gives it
// gxdata.dat's owner and group and its mode without write for the group and others). A file that is
// there is given the same owner, group and mode now (copy_owner with Permissions::kOwn), so that a
// history left writable by the group by an earlier version is so no longer. On success the opened
// file (null when it is not there and missing is kLeave). On a failure nothing: the line that says
// why is reported through ctx.trouble (the run then ends with trouble), and nothing was changed.
std::optional<HistoryEnd> open_history_end(context::RunContext& ctx, MissingHistory missing);

// Appends history_line to orvantis-history.csv through ctx.fs, opened by open_history_end.
// The line is whole or absent: an append that fails is cut back and reported (the run then
// ends with trouble), and so is a file that begins with another header (the columns of
// another version), to which nothing is added. A file whose last line was torn gets the line
// after a line feed of its own. True when the line was added.
bool append_history(context::RunContext& ctx, std::time_t began, const std::string& note = {});

// The longest line of the history that its reader takes (a line holds the directory, at most
// a path's length twice over when it is all quotes, and some hundred bytes of figures): a
// longer one is damage, and its bytes are passed over without being kept.
inline constexpr std::size_t kHistoryLineLimit = 16 * 1024;
// The most of the history's end that read_history reads back by default: 60 nights of a run
// every minute, each line with a directory of a path's greatest length, fit in it. What lies
// before it is not read (a file made sparse to any length costs no more).
inline constexpr std::uint64_t kHistoryReadLimit = 256u * 1024 * 1024;

// The history as read back: its columns (from the header line) and its lines (all of them by
// parse_history, those of the nights asked for by read_history), each split into as many
// fields as there are columns. Quoted fields lose their quotes. A night is a game day: the
// run of lines with the same game_day, one after another (the runs from one maintenance to the
// next serve the one game day, on whatever dates they ran; several game days may pass on one
// date). A history without that column parts its nights by date.
struct History {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  // Lines of the part read that cannot be lines of the history (with another count of fields,
  // longer than kHistoryLineLimit, or cut short by a crash): left out of rows.
  std::size_t damaged_lines = 0;
  // The file does not begin with a header line (none within kHistoryLineLimit): it has no
  // columns, and no rows.
  bool no_header = false;
  // read_history stopped before the second line of the file: at the nights it was asked
  // for (earlier_nights), or at its limit of bytes (unread_start, nights perhaps missing).
  bool earlier_nights = false;
  bool unread_start = false;
  // The last night holds more lines than read_history keeps of it: its earliest ones are not
  // in rows.
  bool last_night_cut = false;

  // The place of the column name, or nothing.
  std::optional<std::size_t> column(const std::string& name) const;
  // The field name of row as a whole number; nothing when it is empty or no number.
  std::optional<std::int64_t> number(std::size_t row, const std::string& name) const;
  // The field name of row as it is; empty when there is no such column.
  std::string text(std::size_t row, const std::string& name) const;
};

// One night of the history: its game day, the date of its last run (whose figures stand for
// the night), and the places in History::rows of its runs that were read, in order.
struct Night {
  std::string game_day;
  std::string date;
  std::vector<std::size_t> rows;
};

// The nights of h's rows, oldest first, as read_history parts them.
std::vector<Night> nights_of(const History& h);

// The runs of night: its rows without a note (a restore's line is none).
std::size_t runs_of(const History& h, const Night& night);

// Splits the whole text of a history file. No header line gives an empty History; lines with
// another count of fields, and a last line without its line feed (torn by a crash), are left
// out and counted in damaged_lines.
History parse_history(const std::string& text);

// The last night's runs are read back (and its commands counted by --status and the report)
// over at most its last this many runs (one a minute all day long): a night of more is
// counted over these, and what shows it says so.
inline constexpr std::size_t kLastNightRunsCounted = 1440;

// How much of the history's end read_history keeps.
struct HistoryNights {
  std::size_t nights = 0;  // the last this many nights, each by its last line
  std::size_t runs = 0;    // and of the last night, up to this many of its last lines (1 or more)
  std::uint64_t limit = kHistoryReadLimit;  // and no more than this many bytes of its end
};

// Reads the end of orvantis-history.csv through fs in bounded memory: the header line from
// its start, then its lines backwards from its end in blocks, no further back than the
// nights wanted (or wanted.limit bytes). rows holds, oldest first, the last line of each
// of the last wanted.nights nights but the last, then up to wanted.runs of the last night's
// lines: all that the report page draws. The file is opened as Orvantis's own
// (OpenMode::kReadOwn: never through a symbolic link, a regular file only). Ok with history
// filled, ok with history empty when the file is not there, and the failed call when it
// cannot be opened or read (history empty).
storage::Status read_history(storage::FileSystem& fs, const HistoryNights& wanted,
                             std::optional<History>& history);

}  // namespace sysop
