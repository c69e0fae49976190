// The callers' bulletin as text: what a caller of the board reads at logon about the persona
// (his prices, the currencies he takes, the bank's terms, tonight's news, the most wanted
// debtors and the hands at work), laid out in lines of tagged stretches of code page 437 text
// that the ANSI and ASCII renderers (sysop/bulletin_render.h) show each in their own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bank/standing.h"
#include "context/config.h"
#include "context/run_account.h"

namespace sysop {

// The widest line of a bulletin, in columns (one byte of code page 437 each): a line of 80 on
// an 80-column terminal would wrap by itself on some and not on others.
inline constexpr std::size_t kBulletinColumns = 79;
// The lines of one screen: 23 lines, each ended by CR LF, fill a 24-line screen with the
// cursor on its last line, where the board puts its pause prompt.
inline constexpr std::size_t kScreenLines = 23;

// How a stretch of text is shown: the ANSI bulletin gives each its colour, the ASCII one shows
// them all alike.
enum class Tone {
  kPlain,    // ordinary text
  kFrame,    // box drawing and shading
  kTitle,    // the bulletin's title
  kHeading,  // a section's heading
  kCode,     // a command or currency code, a command line to send
  kFigure,   // a price, a rate, a count
  kVoice,    // what the persona says
  kName,     // a name from the game: a trader, a port, a sector, a planet
  kAlarm,    // a debtor's standing
};

// Where a stretch's bytes come from. Every byte of a player's (a trader's name, a name given
// by PO, NE or PL) is data: no control character of it reaches a bulletin, and the ASCII one
// shows each byte of it above 126 as '?'. Text of ours may hold code page 437 drawing
// characters, which the ASCII bulletin draws with ASCII ones.
enum class Source { kOurs, kPlayer };

struct Span {
  Tone tone = Tone::kPlain;
  std::string text;  // code page 437, one byte a column
  Source source = Source::kOurs;
  bool operator==(const Span&) const = default;
};

struct BulletinLine {
  std::vector<Span> spans;
  // The columns the line takes: its bytes.
  std::size_t width() const;
  bool operator==(const BulletinLine&) const = default;
};

struct Bulletin {
  int game_day = 0;
  std::vector<BulletinLine> lines;  // at most kBulletinColumns wide each
};

// A debtor under a bounty or facing the bank's fighters.
struct WantedDebtor {
  int trader = 0;
  std::string name;         // as gxdata.dat holds it (empty when it cannot be read)
  std::int64_t owed = 0;    // whole credits
  std::int64_t bounty = 0;  // whole credits on his head
  bank::DebtStage stage = bank::DebtStage::kBounty;
};

// The days overdue at which debt collection takes each step (from bank::debt_stage).
struct CollectionDays {
  int warned = 0, bounty = 0, fighters = 0, repossession = 0;
};

// Everything a bulletin tells, as gathered from the game and the run.
struct BulletinFacts {
  std::string persona;  // the persona's trader name (empty when unknown)
  int game_day = 0;
  context::Config config;  // the prices, the tax, the currencies, the bank's rates
  double debt_limit = 0;   // the most a trader may owe the bank, in credits
  CollectionDays days;
  // Tonight's news is known only after a run: the names it gave, and the sector of the fleet
  // rumour it told (0: none).
  bool news_known = false;
  context::NamesGiven names;
  int rumour_sector = 0;
  std::vector<WantedDebtor> wanted;  // the most owed first
  bool hands_known = false;
  int aliens = 0, ferrengi = 0;  // rented, hired
};

// A player's text as a bulletin may hold it: every control character (0 to 31, 127, the
// escape among them) shown as '?', every other byte kept.
std::string player_text(std::string_view text);

// The bulletin's lines: a title box, then one section after another, each begun where the
// rest of a screen of kScreenLines holds it (a section that fits no screen runs on, its
// heading repeated at the top of the next screen). No line is wider than kBulletinColumns;
// a name too long for its place is cut.
Bulletin compose_bulletin(const BulletinFacts& facts);

}  // namespace sysop
