// The report page of orvantis --report: one self-contained HTML page (its style inline, no
// script, nothing fetched) that a sysop can post on the board's web page, drawn from the
// history and the game's files: the savings and the loans outstanding night by night (a night
// is a game day), the debtors by stage, the persona's wealth and the commands of the last
// night, each chart with its figures as a table under it.
#pragma once

#include <ctime>
#include <string>

#include "sysop/status.h"

namespace sysop {

// At most this many nights are drawn (the last ones of the history), and of these only as
// many are read back (read_history).
inline constexpr std::size_t kNightsShown = 60;

// The page for standing, made at the local time made.
std::string report_page(const GameStanding& standing, const std::tm& made);

// orvantis --report FILE: reads the standing of the game directory fs (read_game_standing, with
// the nights the page draws) and writes the page made at made to file, whole: to a scratch
// file FILE.part beside it, made readable and writable by this user alone, given its owner,
// group and mode (without write for the group and others) and synced, then renamed over FILE
// and the folder synced, so that a web server never serves half a page; "-" writes it to out.
// The owner, group and mode are those of the page replaced, or for a new page in the game
// directory those of gxdata.dat; a new page elsewhere keeps this user's and the mode the
// umask gives, less write for the group and others. Returns the exit status of the reading,
// or 1 when the page cannot be written, or was put in place but its folder not synced (said
// on err).
int write_report(storage::FileSystem& fs, std::ostream& out, std::ostream& err,
                 const std::string& file, const std::string& dir_shown, const std::string& dir_path,
                 const std::tm& made);

// write_report's writing of page: into the folder reached through folder, at name (shown as
// shown in the lines), with game the game directory. True when the page is in place and the
// folder synced; false with the line that says why on err.
bool put_report_page(storage::FileSystem& game, storage::FileSystem& folder,
                     const std::string& name, const std::string& shown, const std::string& page,
                     std::ostream& err);

}  // namespace sysop
