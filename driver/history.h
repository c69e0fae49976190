// The history of the runs: orvantis-history.csv in the game directory, one CSV line per run
// after a header line. Each line tells when the run began and where, the game's day, the
// bank's standing and the persona's planet as the run left them, and the night's account
// (context::RunAccount::figures()). The report page draws its charts from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "context/context.h"

namespace driver {

inline constexpr const char* kHistoryFile = "orvantis-history.csv";

// The header line of the history, ended by a line feed: the columns date, time, directory,
// game_day, the standing's columns, then the account's figures.
std::string history_header();

// The history's line for the run of ctx that began at began (local time by ctx's clock), ended
// by a line feed. The directory is ctx.dir_shown, in caret notation and quoted as CSV quotes a
// field that holds a comma or a quote; a figure that cannot be read is an empty field.
std::string history_line(context::RunContext& ctx, std::time_t began);

// Appends history_line to orvantis-history.csv through ctx.fs: the file is made with the
// header line first (the run's file system gives it gxdata.dat's owner, group and mode) when
// it is not there. The
// line is whole or absent: an append that fails is cut back and reported (the run then ends
// with trouble), and so is a file that begins with another header (the columns of another
// version), to which nothing is added. A file whose last line was torn gets the line after a
// line feed of its own.
void append_history(context::RunContext& ctx, std::time_t began);

// The history as read back: its columns (from the header line) and its lines, each split into
// as many fields as there are columns (lines with another count, such as a torn one, are left
// out). Quoted fields lose their quotes.
struct History {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;

  // The place of the column name, or nothing.
  std::optional<std::size_t> column(const std::string& name) const;
  // The field name of row as a whole number; nothing when it is empty or no number.
  std::optional<std::int64_t> number(std::size_t row, const std::string& name) const;
  // The field name of row as it is; empty when there is no such column.
  std::string text(std::size_t row, const std::string& name) const;
};

// Splits the text of a history file. No header line gives an empty History.
History parse_history(const std::string& text);

// Reads orvantis-history.csv through fs; nothing when it is not there or cannot be read.
std::optional<History> read_history(storage::FileSystem& fs);

}  // namespace driver
