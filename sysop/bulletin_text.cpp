// The callers' bulletin's text: its sections in the persona's voice, and their packing into
// screens.
#include "sysop/bulletin_text.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>

#include "gamedb/control_characters.h"
#include "gamedb/format.h"

namespace sysop {

namespace {

using gamedb::format;

// The code page 437 characters the bulletin draws with.
constexpr char kDoubleLine = '\xCD';               // ═
constexpr char kDoubleBar = '\xBA';                // ║
constexpr char kDoubleTopLeft = '\xC9';            // ╔
constexpr char kDoubleTopRight = '\xBB';           // ╗
constexpr char kDoubleBottomLeft = '\xC8';         // ╚
constexpr char kDoubleBottomRight = '\xBC';        // ╝
constexpr char kSingleLine = '\xC4';               // ─
constexpr char kSquare = '\xFE';                   // ■
constexpr const char* kShadeIn = "\xB2\xB1\xB0";   // ▓▒░
constexpr const char* kShadeOut = "\xB0\xB1\xB2";  // ░▒▓

// The most names and debtors listed; the rest are counted.
constexpr std::size_t kListedMost = 60;
// news() prints the names up to kListedMost and only counts those past it, so raising the figure
// above what context::NamesGiven keeps would promise names that were not kept; the build stops
// instead.
static_assert(kListedMost <= context::NamesGiven::kKept, "the night keeps the names listed");

// The width of a name in a list: the game keeps 40 characters of a name.
constexpr std::size_t kNameColumns = 40;

// Builds one line from left to right. The column arguments are measured from the line's start,
// against the width of the text added so far, so the order of the calls is the order on the
// screen. One maker serves one line.
class LineMaker {
 public:
  LineMaker& add(Tone tone, std::string text, Source source = Source::kOurs) {
    // An empty text leaves no span, so a blank player's name or an unset label adds neither a
    // colour change nor a column.
    if (text.empty()) return *this;
    if (source == Source::kPlayer) text = player_text(text);
    // Neighbours are joined only when both tone and source agree. The source has to stay apart
    // even in one colour: render_ascii turns our bytes above 126 into drawing characters, but a
    // player's into '?'.
    if (!line_.spans.empty() && line_.spans.back().tone == tone &&
        line_.spans.back().source == source) {
      line_.spans.back().text += text;
    } else {
      line_.spans.push_back({tone, std::move(text), source});
    }
    return *this;
  }
  // The cut is in bytes, which are columns here, since code page 437 has one byte a character. A
  // shorter name is not padded; to() or right() does that afterwards.
  LineMaker& name(std::string_view text, std::size_t columns) {
    return add(Tone::kName, std::string(text.substr(0, columns)), Source::kPlayer);
  }
  // Blanks up to column (nothing when the line reaches it already).
  LineMaker& to(std::size_t column) {
    const std::size_t w = line_.width();
    if (w < column) add(Tone::kPlain, std::string(column - w, ' '));
    return *this;
  }
  // text right-aligned so that it ends at column.
  LineMaker& right(Tone tone, const std::string& text, std::size_t column) {
    // The width the line would have with text in it. At column 24, "10000 credits" (13) gives 37,
    // so 3 blanks bring its end to column 40. A text too long for its place gets no blanks and is
    // written whole, running past column.
    const std::size_t w = line_.width() + text.size();
    if (w < column) add(Tone::kPlain, std::string(column - w, ' '));
    return add(tone, text);
  }
  // Moves the line out, so this is the last call on a maker.
  BulletinLine done() { return std::move(line_); }

 private:
  BulletinLine line_;
};

// One block of the bulletin before it is placed: the section functions fill it without knowing
// where it falls, and pack() decides on which screen it goes and whether its heading is repeated.
struct Section {
  BulletinLine heading;
  std::string title;  // for the heading repeated on a later screen
  std::vector<BulletinLine> body;
};

// Draws two short strokes, the title, and a rule out to kBulletinColumns. "The Galactic Bank"
// takes 4 + 17 + 1 = 22 columns, and the rule fills the rest. A title that reaches the edge gets
// no rule.
BulletinLine heading_line(const std::string& title) {
  LineMaker m;
  m.add(Tone::kFrame, std::string(" ") + kSingleLine + kSingleLine + " ");
  m.add(Tone::kHeading, title);
  m.add(Tone::kFrame, " ");
  BulletinLine line = m.done();
  const std::size_t w = line.width();
  // The test also keeps the unsigned subtraction from wrapping. The last span is the blank in the
  // frame's tone, so the rule added to it takes the frame's colour and not the title's.
  if (w < kBulletinColumns) {
    line.spans.back().text += std::string(kBulletinColumns - w, kSingleLine);
  }
  return line;
}

Section section(std::string title) {
  Section s;
  // The heading is drawn first, because the next statement moves title away.
  s.heading = heading_line(title);
  s.title = std::move(title);
  return s;
}

BulletinLine plain_line(const std::string& text) {
  return LineMaker().add(Tone::kPlain, text).done();
}

// The persona's name as the bulletin gives it.
std::string persona_of(const BulletinFacts& f) {
  return f.persona.empty() ? std::string("Zor Menth") : f.persona;
}

// A line of speech: the persona's name, at most 30 bytes, then the words in quotes. The name goes
// in as a player's text, so its control characters become '?', and in ASCII its high bytes do too;
// said is taken as our own text and is not filtered.
BulletinLine voice_line(const BulletinFacts& f, const std::string& said) {
  LineMaker m;
  m.add(Tone::kPlain, " ");
  m.name(persona_of(f), 30);
  m.add(Tone::kPlain, ": ");
  m.add(Tone::kVoice, "\"" + said + "\"");
  return m.done();
}

// Raises a to z alone, whatever the locale; code page 437 letters above 126 stay as they are.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::vector<BulletinLine> title_box(const BulletinFacts& f) {
  // The columns between the two corners or the two side bars.
  const std::size_t inner = kBulletinColumns - 2;
  std::vector<BulletinLine> lines;
  lines.push_back(
      LineMaker()
          .add(Tone::kFrame, kDoubleTopLeft + std::string(inner, kDoubleLine) + kDoubleTopRight)
          .done());
  LineMaker m;
  m.add(Tone::kFrame, std::string(1, kDoubleBar) + " " + kShadeIn + " ");
  // The name is cut before it is raised, and marked as a player's although the tone is the
  // title's. It therefore stays a span apart from "'S BULLETIN", while render_ansi writes no
  // second colour sequence between the two, their tones being the same.
  m.add(Tone::kTitle, upper(persona_of(f).substr(0, 30)), Source::kPlayer);
  m.add(Tone::kTitle, "'S BULLETIN");
  const std::string day = format("game day %d", f.game_day);
  // The closing piece (blank, three shades, blank, bar) takes 6 columns, and 1 + inner - 5 is
  // kBulletinColumns - 6, so the right bar falls under the corner. A change to that piece's length
  // must change the 5 too.
  m.right(Tone::kFigure, day, 1 + inner - 5);
  m.add(Tone::kFrame, std::string(" ") + kShadeOut + " " + kDoubleBar);
  lines.push_back(m.done());
  lines.push_back(LineMaker()
                      .add(Tone::kFrame,
                           kDoubleBottomLeft + std::string(inner, kDoubleLine) + kDoubleBottomRight)
                      .done());
  lines.push_back(voice_line(f, "Read my prices before you write to me, and pay what you owe."));
  return lines;
}

// The price of a service as the list shows it.
std::string price_text(std::int32_t price) {
  if (price < 0) return "not sold";
  if (price == 0) return "free";
  return format("%" PRId32 " credits", price);
}

// A table with the code at column 2, the service at 6, the price ending at 40 and the example at
// 44. Even the largest price, "2147483647 credits" (18), runs from 24 to 42, so the examples stay
// in line.
Section prices(const BulletinFacts& f) {
  Section s = section("What I sell, in credits");
  struct Service {
    const char* code;
    const char* what;
    std::int32_t price;
    const char* example;
  };
  const context::Config& c = f.config;
  const Service services[] = {
      {"PO", "rename a port", c.port_name_price, "PO 2 FU 12 Orvantia"},
      {"NE", "name a sector", c.sector_name_price, "NE 2 CR 345 The Far Reach"},
      {"PL", "rename a planet", c.planet_name_price, "PL 2 EQ 104 Demohaven"},
      {"AL", "rent an alien", c.alien_rent_price, "AL 2 OR 104 FU"},
      {"FE", "hire a ferrengi", c.ferrengi_hire_price, "FE 2 FT 345 Rasmussen"},
  };
  for (const Service& service : services) {
    s.body.push_back(LineMaker()
                         .add(Tone::kPlain, "  ")
                         .add(Tone::kCode, service.code)
                         .add(Tone::kPlain, "  ")
                         .add(Tone::kPlain, service.what)
                         .to(24)
                         .right(Tone::kFigure, price_text(service.price), 40)
                         .to(44)
                         .add(Tone::kPlain, "e.g. ")
                         .add(Tone::kCode, service.example)
                         .done());
  }
  // Read as an unsigned 16-bit figure: a stored -1 shows as 65535%, not as a negative tax.
  const unsigned tax = static_cast<std::uint16_t>(c.transfer_tax);
  s.body.push_back(LineMaker()
                       .add(Tone::kPlain, "  ")
                       .add(Tone::kCode, "IT")
                       .add(Tone::kPlain, "  ship goods")
                       .to(24)
                       .right(Tone::kFigure, format("%u%% tax", tax), 40)
                       .to(44)
                       .add(Tone::kPlain, "e.g. ")
                       .add(Tone::kCode, "IT FU 500 2 104")
                       .done());
  // This row's "free" is fixed text, not a setting, which is why it stands outside the table of
  // services above.
  s.body.push_back(LineMaker()
                       .add(Tone::kPlain, "  ")
                       .add(Tone::kCode, "IN")
                       .add(Tone::kPlain, "  count grudges")
                       .to(24)
                       .right(Tone::kFigure, "free", 40)
                       .to(44)
                       .add(Tone::kPlain, "e.g. ")
                       .add(Tone::kCode, "IN Rasmussen")
                       .done());
  return s;
}

// The price the currency examples are worked out for: the first service sold for credits.
std::int32_t example_price(const context::Config& c) {
  // The order is that of the rows in prices(). With prices 0, -1 and 500 the example is worked for
  // 500, the first two being free and not sold.
  for (std::int32_t p : {c.port_name_price, c.sector_name_price, c.planet_name_price,
                         c.alien_rent_price, c.ferrengi_hire_price}) {
    if (p > 0) return p;
  }
  // Reached when no service has a price above 0; the examples need some positive amount to divide.
  return 10000;
}

Section currencies(const BulletinFacts& f) {
  Section s = section("How I count your payment");
  const context::Config& c = f.config;
  const std::int32_t price = example_price(c);
  struct Currency {
    const char* code;
    const char* what;
    // Wider than the 16-bit settings because shields are priced in tens: 65535 * 10 is 655350.
    std::int32_t rate;  // credits a unit, as the payment takes it
    const char* unit;
  };
  // The settings are held in signed 16 bits but count as unsigned: 40000 is stored as -25536 and
  // comes back here as 40000. Without the step through uint16_t it would be a negative rate.
  auto u16 = [](std::int16_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint16_t>(v));
  };
  const Currency list[] = {
      {"FU", "fuel ore", u16(c.fuel_ore_price), "unit"},
      {"OR", "organics", u16(c.organics_price), "unit"},
      {"EQ", "equipment", u16(c.equipment_price), "unit"},
      {"CO", "colonists", u16(c.colonists_price), "hold"},
      {"FT", "fighters", u16(c.fighter_price), "fighter"},
      {"SH", "shields", u16(c.shield_price_tens) * 10, "shield"},
  };
  for (const Currency& cur : list) {
    LineMaker m;
    m.add(Tone::kPlain, "  ")
        .add(Tone::kCode, cur.code)
        .add(Tone::kPlain, "  ")
        .add(Tone::kPlain, cur.what);
    // A rate of 0 is one the sysop did not set, and one past 65535 no planet can pay.
    if (cur.rate == 0 || cur.rate > 0xffff) {
      m.to(19).add(Tone::kFigure, "not taken");
      s.body.push_back(m.done());
      continue;
    }
    // The longest name ends at column 15 and a rate that got here has at most five digits, so it
    // starts at 18 or later and never touches the name.
    m.right(Tone::kFigure, std::to_string(cur.rate), 23);
    m.add(Tone::kPlain, std::string(" credits a ") + cur.unit);
    m.to(44);
    // Whole units, rounded down as the section's last line tells the player: 10000 credits at 300
    // a unit show as 33.
    const std::int32_t units = price / cur.rate;
    m.add(Tone::kPlain, "e.g. ");
    m.add(Tone::kFigure, std::to_string(price));
    m.add(Tone::kPlain, " credits = ");
    m.add(Tone::kCode, format("%" PRId32 " %s", units, cur.code));
    s.body.push_back(m.done());
  }
  // Credits need no rate and no division, so their row is written apart from the list and shows
  // the price itself as the amount.
  s.body.push_back(LineMaker()
                       .add(Tone::kPlain, "  ")
                       .add(Tone::kCode, "CR")
                       .add(Tone::kPlain, "  credits")
                       .right(Tone::kFigure, "1", 23)
                       .add(Tone::kPlain, " credit a credit")
                       .to(44)
                       .add(Tone::kPlain, "e.g. ")
                       .add(Tone::kFigure, std::to_string(price))
                       .add(Tone::kPlain, " credits = ")
                       .add(Tone::kCode, format("%" PRId32 " CR", price))
                       .done());
  s.body.push_back(
      plain_line("  A hold is 1000 people. I take whole units, rounded down, from your planet."));
  return s;
}

// Hundredths of a percent as a player reads them: "1.25%".
std::string percent(std::int16_t hundredths) {
  const unsigned h = static_cast<std::uint16_t>(hundredths);
  return format("%u.%02u%%", h / 100, h % 100);
}

Section bank_terms(const BulletinFacts& f) {
  Section s = section("The Galactic Bank");
  const context::Config& c = f.config;
  if (c.savings_interest != 0) {
    s.body.push_back(LineMaker()
                         .add(Tone::kPlain, "  Savings earn ")
                         .add(Tone::kFigure, percent(c.savings_interest))
                         .add(Tone::kPlain, " a night, paid at each night's maintenance.")
                         .done());
  } else {
    s.body.push_back(plain_line("  Savings earn no interest."));
  }
  s.body.push_back(LineMaker()
                       .add(Tone::kPlain, "  Borrow with ")
                       .add(Tone::kCode, "LO 50000")
                       .add(Tone::kPlain, "; pay back from a planet's credits with ")
                       .add(Tone::kCode, "PB 2")
                       .add(Tone::kPlain, ".")
                       .done());
  s.body.push_back(LineMaker()
                       .add(Tone::kPlain, "  Nobody may owe the bank more than ")
                       .add(Tone::kFigure, format("%.0f credits", f.debt_limit))
                       .add(Tone::kPlain, ".")
                       .done());
  // With no loan interest the section ends here, and the days of warning, bounty, fighters and
  // repossession are left out, since they describe a collection that the line says does not
  // happen.
  if (c.loan_interest == 0) {
    s.body.push_back(plain_line("  A loan costs no interest, and no debt is collected."));
    return s;
  }
  s.body.push_back(LineMaker()
                       .add(Tone::kPlain, "  A loan costs ")
                       .add(Tone::kFigure, percent(c.loan_interest))
                       .add(Tone::kPlain, " a night on what is owed. Counted from your last loan:")
                       .done());
  // The days come from the facts handed in, not from figures written here, so the text follows
  // whatever schedule the caller passes.
  const CollectionDays& d = f.days;
  s.body.push_back(LineMaker()
                       .add(Tone::kPlain, "  after ")
                       .add(Tone::kFigure, format("%d days", d.warned))
                       .add(Tone::kPlain, " a warning, after ")
                       .add(Tone::kFigure, std::to_string(d.bounty))
                       .add(Tone::kPlain, " a federal bounty on your head,")
                       .done());
  s.body.push_back(LineMaker()
                       .add(Tone::kPlain, "  after ")
                       .add(Tone::kFigure, std::to_string(d.fighters))
                       .add(Tone::kPlain, " my fighters, and after ")
                       .add(Tone::kFigure, std::to_string(d.repossession))
                       .add(Tone::kPlain, " I take your credits, goods and planets.")
                       .done());
  return s;
}

Section news(const BulletinFacts& f) {
  Section s = section("Tonight's news");
  // Not knowing the news is kept apart from a night without any, which gets its own line at the
  // end of the section.
  if (!f.news_known) {
    s.body.push_back(plain_line("  No news tonight: this bulletin was made without a run."));
    return s;
  }
  // first() needs a count no larger than the span, which the min ensures. Of 75 names, 60 are
  // listed and the line after them counts the other 15.
  const std::size_t shown = std::min(f.names.size(), kListedMost);
  for (const context::NameGiven& n : f.names.first(shown)) {
    LineMaker m;
    m.add(Tone::kFrame, std::string("  ") + kSquare + " ");
    std::string what;
    // There is no default: a kind added to the enum needs a case here, or its row would have a
    // blank where the place should stand.
    switch (n.kind) {
      case context::NameGiven::Kind::kPort:
        what = format("Port of sector %d", n.number);
        break;
      case context::NameGiven::Kind::kSector:
        what = format("Sector %d", n.number);
        break;
      case context::NameGiven::Kind::kPlanet:
        what = format("Planet %d", n.number);
        break;
    }
    m.add(Tone::kPlain, what).to(26).add(Tone::kPlain, "is now called ");
    // One column less than a full name: 26 columns, then "is now called " (14), then 39 make 79.
    m.name(n.name, kNameColumns - 1);
    s.body.push_back(m.done());
  }
  if (f.names.size() > shown) {
    s.body.push_back(
        plain_line(format("    ... and %d more names.", static_cast<int>(f.names.size() - shown))));
  }
  // Sector 0 stands for no rumour, here and in the test for an empty night below.
  if (f.rumour_sector != 0) {
    s.body.push_back(
        LineMaker()
            .add(Tone::kFrame, std::string("  ") + kSquare + " ")
            .add(Tone::kVoice, "Rumour has it a large ferrengi fleet was seen near sector ")
            .add(Tone::kFigure, std::to_string(f.rumour_sector))
            .add(Tone::kVoice, ".")
            .done());
  }
  if (f.names.empty() && f.rumour_sector == 0) {
    s.body.push_back(plain_line("  Nothing was named tonight, and no rumour spread."));
  }
  return s;
}

// The words go in the last column of the most wanted, from 71; at 8 letters the longest end at 79.
// Stages other than the two named all read "hunted".
const char* stage_text(bank::DebtStage stage) {
  switch (stage) {
    case bank::DebtStage::kFighters:
      return "fighters";
    case bank::DebtStage::kRepossession:
      return "stripped";
    default:
      return "hunted";
  }
}

Section most_wanted(const BulletinFacts& f) {
  Section s = section("The most wanted");
  if (f.wanted.empty()) {
    s.body.push_back(voice_line(f, "Nobody owes me enough to be hunted. Yet."));
    return s;
  }
  // The headings use the same columns as the rows below (57, 69 and 71); move them together.
  s.body.push_back(LineMaker()
                       .add(Tone::kPlain, "  Trader")
                       .right(Tone::kPlain, "owes", 57)
                       .right(Tone::kPlain, "bounty", 69)
                       .to(71)
                       .add(Tone::kPlain, "facing")
                       .done());
  // The debtors are listed in the order they come in, with no sorting here, so the caller decides
  // who falls past kListedMost.
  const std::size_t shown = std::min(f.wanted.size(), kListedMost);
  for (std::size_t i = 0; i < shown; ++i) {
    const WantedDebtor& w = f.wanted[i];
    LineMaker m;
    m.add(Tone::kPlain, "  ");
    // A debtor without a name is shown by number. That text is ours, so it goes through add() and
    // not name().
    if (w.name.empty()) {
      m.add(Tone::kName, format("trader %d", w.trader));
    } else {
      m.name(w.name, kNameColumns);
    }
    // A full name ends at column 42, so a debt of up to 14 digits keeps a blank before it. A
    // longer figure is written whole and pushes the rest of the row right; compose_bulletin() cuts
    // what then passes the edge.
    m.right(Tone::kFigure, format("%" PRId64, w.owed), 57);
    m.right(Tone::kFigure, format("%" PRId64, w.bounty), 69);
    m.to(71).add(Tone::kAlarm, stage_text(w.stage));
    s.body.push_back(m.done());
  }
  if (f.wanted.size() > shown) {
    s.body.push_back(
        plain_line(format("  ... and %d more.", static_cast<int>(f.wanted.size() - shown))));
  }
  s.body.push_back(voice_line(f, "Pay what you owe, or your name is next on this list."));
  return s;
}

Section hands(const BulletinFacts& f) {
  Section s = section("Hired hands at work");
  // Unreadable rosters must not pass for empty ones, so no counts are shown at all.
  if (!f.hands_known) {
    s.body.push_back(plain_line("  The rosters of my hands cannot be read tonight."));
    return s;
  }
  s.body.push_back(
      LineMaker()
          .add(Tone::kPlain, "  ")
          .add(Tone::kFigure, std::to_string(f.aliens))
          .add(Tone::kPlain, f.aliens == 1 ? " alien is rented and " : " aliens are rented and ")
          .add(Tone::kFigure, std::to_string(f.ferrengi))
          .add(Tone::kPlain, f.ferrengi == 1 ? " ferrengi is hired." : " ferrengi are hired.")
          .done());
  s.body.push_back(voice_line(f, "Whom they hunt, I keep to myself."));
  return s;
}

// Lays the sections out: each begins on the screen that holds it whole, or (when it is
// longer than a screen) its heading and two lines at least; a section cut by a screen's end
// gets its heading again at the top of the next.
std::vector<BulletinLine> pack(std::vector<BulletinLine> lines,
                               const std::vector<Section>& sections) {
  // Screens are not marked in the result: a screen is each run of kScreenLines lines counted from
  // the first. The title box is in lines already, so it takes its share of the first screen.
  auto at_screen_top = [&] { return lines.size() % kScreenLines == 0; };
  // At the top of a screen this is a whole screen, not 0.
  auto left_on_screen = [&] { return kScreenLines - lines.size() % kScreenLines; };
  for (const Section& s : sections) {
    const std::size_t need = 2 + s.body.size();  // a blank line, the heading, the body
    // Pads to the next screen when the section would fit on one but not on what is left of this
    // one, or when it is longer than a screen and fewer than 4 lines remain (blank, heading, two
    // of the body). With screens of 20 lines and 5 left, a need of 12 moves on, while a need of 32
    // starts here.
    if (!at_screen_top() && need > left_on_screen() &&
        (need <= kScreenLines || left_on_screen() < 4)) {
      while (!at_screen_top()) lines.emplace_back();
    }
    // No blank line at the top of a screen, where nothing stands above the heading.
    if (!at_screen_top()) lines.emplace_back();
    lines.push_back(s.heading);
    for (const BulletinLine& line : s.body) {
      // Being at the top here means that the section has just crossed a screen's end. The repeated
      // heading takes a line itself, so the test is false for the next line of the body until that
      // screen is full as well.
      if (at_screen_top()) lines.push_back(heading_line(s.title + " (continued)"));
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace

// Bytes are columns, as each character is one byte of code page 437. A text in UTF-8 would be
// counted too wide and throw every alignment off.
std::size_t BulletinLine::width() const {
  std::size_t w = 0;
  for (const Span& s : spans) w += s.text.size();
  return w;
}

// Replaces byte for byte, so the length stays the same and a name cut to its columns still fits
// them after this.
std::string player_text(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (gamedb::is_control_character(c)) c = '?';
  }
  return shown;
}

Bulletin compose_bulletin(const BulletinFacts& facts) {
  Bulletin b;
  b.game_day = facts.game_day;
  // The order in this list is the order on the screens.
  const std::vector<Section> sections = {prices(facts), currencies(facts),  bank_terms(facts),
                                         news(facts),   most_wanted(facts), hands(facts)};
  b.lines = pack(title_box(facts), sections);
  // A line is never wider than a bulletin's: whatever a long figure made of it is cut.
  for (BulletinLine& line : b.lines) {
    // The cut comes after the packing and shortens lines without adding or dropping any, so the
    // screens keep their places. w never passes kBulletinColumns, so the subtraction cannot wrap:
    // with 75 columns used of 80, a span of 10 keeps 5 bytes and the spans after it go.
    std::size_t w = 0;
    for (auto it = line.spans.begin(); it != line.spans.end(); ++it) {
      if (w + it->text.size() > kBulletinColumns) {
        it->text.resize(kBulletinColumns - w);
        line.spans.erase(it + 1, line.spans.end());
        break;
      }
      w += it->text.size();
    }
  }
  return b;
}

}  // namespace sysop
