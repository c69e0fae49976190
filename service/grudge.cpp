// IN: the number of ferrengi grudges against the sender, or against the first trader whose
// name holds the text after the command word; the report goes to the trader it is about.
#include "service/grudge.h"

#include <optional>

#include "gamedb/format.h"
#include "gamedb/roster.h"
#include "service/trader_search.h"

namespace service {
namespace {

// The trader the report is about: the first slot 2..151 whose name holds text, or the sender
// when none does, or when the first that does is the persona (a report addressed to the
// persona would come back as a command in every later run). Nothing when gxdata.dat ends
// before a match.
std::optional<std::int16_t> report_subject(Command& cmd, const std::string& text) {
  const TraderSlots traders(cmd.ctx);
  // Letters compared without regard to case: both sides in capitals.
  const std::string wanted = to_capitals(text);
  const NamePiece piece(wanted);
  for (std::size_t i = 0; i < traders.size(); ++i) {
    if (!traders.holds(i, piece)) continue;
    const std::int16_t trader = TraderSlots::trader(i);
    return trader == cmd.ctx.config.persona_trader ? cmd.sender : trader;
  }
  if (!traders.whole()) return std::nullopt;
  return cmd.sender;
}

// Ends the run from inside IN: the message, and the walk stops without replying.
void stop_run_here(Command& cmd, const char* why) {
  cmd.ctx.trouble.report(
      gamedb::format("IN from trader %d: %s; the run ends here.", cmd.sender, why));
  cmd.ctx.stop_run = true;
}

}  // namespace

void handle_in(Command& cmd) {
  std::int16_t subject = cmd.sender;
  if (std::optional<std::string> text = cmd.args.name_rest()) {
    std::optional<std::int16_t> found = report_subject(cmd, *text);
    if (!found) {
      stop_run_here(cmd, "gxdata.dat ended before the trader search did");
      return;
    }
    subject = *found;
  }

  // Every grudge slot of records 0 to 40, record 0 included.
  gamedb::FerrengiRoster roster(cmd.ctx.game_files.file(context::GameFiles::kFerrengi),
                                cmd.ctx.trouble);
  const std::optional<int> counted = gamedb::count_grudges(roster, subject);
  if (!counted) {
    stop_run_here(cmd, "ferrengi.dat holds fewer than 41 records");
    return;
  }
  const int count = *counted;

  cmd.reply_to = subject;
  // The reply of no grudges goes into the reply as it is, with no string made for it.
  if (count == 0) {
    cmd.reply_text = std::string_view("There are no ferrengi grudges against you.\n");
  } else {
    cmd.reply_text =
        gamedb::format("There are a total of %d ferrengi grudges against you.\n", count);
  }
  cmd.done();
}

}  // namespace service
