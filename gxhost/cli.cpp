// The gxhost command line.
#include "gxhost/cli.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "gamedb/record.h"
#include "gxhost/bench_messages.h"
#include "gxhost/host.h"
#include "gxhost/samples.h"
#include "gxhost/show.h"
#include "gxhost/universe.h"
#include "storage/file.h"

namespace gxhost {

namespace {

// Turns the words of a gxhost call into one action on a game directory and an exit status.
// gxhost_main deals with help, the version and bench first, then checks the command's name and its
// number of words, and only then builds a Command, whose methods pick the words by position.
// Values go through integer and real, which report a bad word themselves. A bad value gives 2
// before the game's files are opened; work that fails gives 1.
constexpr const char* kUsage =
    "usage: gxhost COMMAND DIR ...\n"
    "  new DIR [--seed N] [--persona T]   make a new, complete game in DIR\n"
    "  post DIR FROM TEXT [--to N]        leave a message from trader FROM to the persona\n"
    "                                     (or to trader N); \"~2\" goes in front of TEXT\n"
    "                                     unless it starts with \"~\"\n"
    "  messages DIR [--to N] [--from N] [--codes]\n"
    "                                     show the message base (only those to / from N);\n"
    "                                     each stamp's date is the game's own: MM/DD/YY with\n"
    "                                     the day of the month one more and the year counted\n"
    "                                     from 1988 (2027-01-04 reads 01/05/39)\n"
    "  news DIR [--codes]                 show gxopeng.dat\n"
    "  convo DIR [--codes]                show convo.dat\n"
    "  show DIR KIND [N]                  show a record: header, state, trader N, sector N,\n"
    "                                     port N, planet N, alien N, ferrengi N\n"
    "  samples DIR                        one player command of each kind that fits the\n"
    "                                     game, as lines of SENDER, a tab and the command\n"
    "  loan DIR TRADER OWED DAY           write TRADER's record of gxloans.dat\n"
    "  bank DIR TRADER BALANCE            write TRADER's balance into galabank.dat\n"
    "  rent DIR ALIEN RENTER PLANET GOODS mark an alien rented (GOODS: FU, OR, EQ or bits)\n"
    "  hire DIR FERRENGI HIRER SECTOR HUNTED  mark a ferrengi hired\n"
    "  day DIR [N]                        move the game's day on by N days (default 1)\n"
    "  bench DIR N                        fill a new game for a benchmark of N messages\n"
    "--codes keeps the display codes (~5 and the like) that are otherwise taken out.\n"
    "A word beginning with \"-\" (but for a negative number) is an option; \"--\" ends them.\n"
    "  --help      print this text and exit\n"
    "  --version   print the version and exit\n"
    "Exit status: 0 the command did its work, 1 it failed (reported), 2 usage error.\n";

// The compiler joins neighbouring literals, so ORVANTIS_VERSION has to be a macro that stands for
// a string literal.
constexpr const char* kVersion =
    "gxhost " ORVANTIS_VERSION ", the stand-in for the game GX4700 of Orvantis\n";

// The words of one command: the positional ones in order, and the options given.
struct Words {
  // The command's own name is left out, so args[0] is DIR.
  std::vector<std::string> args;
  std::map<std::string, std::string> options;  // "--codes" maps to ""
};

// Options that take a value, and those that stand alone.
const std::vector<std::string> kValued = {"--seed", "--persona", "--to", "--from"};
// split refuses an option that is in neither list. One that takes a value must not go here, or its
// value would be left behind as a positional word.
const std::vector<std::string> kFlags = {"--codes"};

// A word that begins with "-" is an option, but for a negative number ("-5").
bool is_option(const std::string& word) {
  // "-x", "-" and "--" count as options, "-5" and "hello" do not. split relies on "--" being among
  // them and sorts it out before it looks for known names.
  return word.size() >= 1 && word[0] == '-' &&
         !(word.size() >= 2 && word[1] >= '0' && word[1] <= '9');
}

// Starts at 1 to pass over the command's name. It stops at the first word it cannot place, reports
// it and returns nothing, so the caller need not explain again.
std::optional<Words> split(const std::vector<std::string>& words, std::ostream& err) {
  Words w;
  bool options_end = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    // After "--" the rest are plain words, which is how a text such as "-hello" can be posted.
    if (options_end || !is_option(word)) {
      w.args.push_back(word);
    } else if (word == "--") {
      options_end = true;
    } else if (std::find(kFlags.begin(), kFlags.end(), word) != kFlags.end()) {
      w.options[word] = "";
    } else if (std::find(kValued.begin(), kValued.end(), word) != kValued.end() &&
               i + 1 < words.size()) {
      // The next word is the value whatever it looks like: "--seed -1" yields "-1", which the
      // range check refuses later. Stepping i keeps the value from being read again as a word. An
      // option given twice keeps its last value.
      w.options[word] = words[++i];
    } else {
      // Reached by an unlisted option and by a valued one that stands last, as in "new DIR
      // --seed".
      err << "gxhost: unknown option " << word << " (or its value is missing).\n";
      return std::nullopt;
    }
  }
  return w;
}

// A whole word read as an integer from lo to hi. 64 bits wide on every platform: the seed
// reaches 4294967295, beyond a long where long is 32 bits (Windows).
std::optional<std::int64_t> integer(const std::string& word, std::int64_t lo, std::int64_t hi,
                                    const char* what, std::ostream& err) {
  std::int64_t v = 0;
  // from_chars takes no leading blanks and no plus sign, and it stops at the first character that
  // does not fit: for "12x" end points at the x, so the word is refused. An empty word, or a
  // number too large for 64 bits, shows as an error in ec.
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size() || v < lo || v > hi) {
    err << "gxhost: " << what << " must be a whole number from " << lo << " to " << hi << ", not \""
        << word << "\".\n";
    return std::nullopt;
  }
  return v;
}

std::optional<double> real(const std::string& word, const char* what, std::ostream& err) {
  char* end = nullptr;
  double v = std::strtod(word.c_str(), &end);
  // The empty word needs its own test: strtod reads nothing, end equals the end of the word, and
  // it would pass as 0.
  if (word.empty() || end != word.c_str() + word.size()) {
    err << "gxhost: " << what << " must be a number, not \"" << word << "\".\n";
    return std::nullopt;
  }
  return v;
}

// Carries out one command. It refers to the words and streams without copying them, so they must
// outlive it, and it indexes args without a check, so the number of words has to be checked before
// a method is called. The methods that carry out a command return the exit status.
class Command {
 public:
  Command(const Words& w, std::ostream& out, std::ostream& err) : w_(w), out_(out), err_(err) {}

  bool has(const char* option) const { return w_.options.count(option) != 0; }
  DisplayCodes codes() const { return has("--codes") ? DisplayCodes::kKeep : DisplayCodes::kStrip; }
  // Gives the fallback when the option is absent, its value when that fits, and nothing when it
  // does not, with the complaint already written. The fallback itself is not held against lo and
  // hi.
  std::optional<std::int64_t> option(const char* name, std::int64_t lo, std::int64_t hi,
                                     std::int64_t fallback) {
    auto it = w_.options.find(name);
    if (it == w_.options.end()) return fallback;
    return integer(it->second, lo, hi, name, err_);
  }
  // Opened at the first call and then kept. The delay lets make_new create the directory first and
  // lets bad values be refused before the game is opened.
  storage::FileSystem& fs() {
    if (!fs_) fs_ = storage::make_real_file_system(w_.args[0]);
    return *fs_;
  }

  int make_new() {
    // Both options are read before either is tested, so two bad values give two complaints. The
    // upper bound is the largest 32-bit unsigned number, so the cast further down loses nothing.
    std::optional<std::int64_t> seed = option("--seed", 0, 4294967295, kDefaultSeed);
    std::optional<std::int64_t> persona =
        option("--persona", gamedb::kTraderFirst, gamedb::kTraderLast, 2);
    if (!seed || !persona) return 2;
    std::error_code ec;
    // Missing parents are made too, and a directory that exists is no error. With ec passed in, a
    // failure is reported there instead of thrown.
    std::filesystem::create_directories(w_.args[0], ec);
    if (ec) {
      err_ << "gxhost: cannot make the directory " << w_.args[0] << ": " << ec.message() << ".\n";
      return 1;
    }
    Universe u = make_universe({static_cast<std::uint32_t>(*seed), static_cast<int>(*persona)});
    // A directory that already holds a game ends here with 1, its data unchanged.
    if (!write_universe(fs(), u, err_)) return 1;
    // The planet is read from the universe in memory, not from the files just written. The
    // dereference relies on persona_planet being a valid planet number.
    gamedb::PlanetRecord home(u.records[*gamedb::planet_record(u.persona_planet)]);
    out_ << "A new game in " << w_.args[0] << " (seed " << *seed << "): " << kPersonaName
         << " is trader " << u.persona << ", his planet " << home.name() << " is planet "
         << u.persona_planet << " in sector " << home.sector() << ".\n";
    return 0;
  }

  int post(const std::function<std::tm()>& local_now) {
    // The message record keeps sender and receiver as signed 16-bit numbers, hence these bounds.
    std::optional<std::int64_t> from = integer(w_.args[1], -32768, 32767, "FROM", err_);
    if (!from) return 2;
    std::optional<std::int64_t> to = option("--to", -32768, 32767, 0);
    if (!to) return 2;
    // Asks has() and not the value, because "--to 0" is allowed and must not turn into the
    // persona. The configuration is read just when the option is absent.
    if (!has("--to")) *to = configured_persona(fs());
    // "LO 5000" is stored as "~2LO 5000", while "~5hello" has a code of its own and stays as it
    // is.
    std::optional<std::uint64_t> k =
        post_message(fs(), static_cast<int>(*from), static_cast<int>(*to),
                     with_display_code(w_.args[2]), local_now(), err_);
    if (!k) return 1;
    out_ << "message " << *k << ": from " << *from << " to " << *to << "\n";
    return 0;
  }

  int messages() {
    MessageFilter filter;
    // Each pair ties an option to the filter field it fills, so both go through the same check. An
    // option not given leaves its field untouched, and the 0 passed as fallback below is never
    // used.
    for (auto [name, field] : {std::pair{"--to", &filter.to}, std::pair{"--from", &filter.from}}) {
      if (!has(name)) continue;
      std::optional<std::int64_t> n = option(name, -32768, 32767, 0);
      if (!n) return 2;
      *field = static_cast<int>(*n);
    }
    return show_messages(fs(), filter, codes(), out_, err_) ? 0 : 1;
  }

  int show() {
    const std::string& kind = w_.args[1];
    int n = 0;
    // header and state are single records and need no number. The kind is not checked further
    // here: an unknown one with a number goes on to show_record.
    if (kind != "header" && kind != "state") {
      if (w_.args.size() < 3) {
        err_ << "gxhost: show " << kind << " needs a number.\n";
        return 2;
      }
      std::optional<std::int64_t> v = integer(w_.args[2], -32768, 32767, "N", err_);
      if (!v) return 2;
      n = static_cast<int>(*v);
    }
    return show_record(fs(), kind, n, out_, err_) ? 0 : 1;
  }

  int samples() {
    std::optional<SampleCommands> s = sample_commands(fs(), err_);
    if (!s) return 1;
    // The tab marks where the sender ends, since the commands contain blanks themselves.
    for (const std::string& c : s->commands) out_ << s->sender << "\t" << c << "\n";
    return 0;
  }

  int loan() {
    // All three words are read before the test, so each bad one gets its own complaint. TRADER may
    // be 0 because the ledger starts with a record for 0: trader 4 is at byte 4 * 10 = 40.
    std::optional<std::int64_t> trader = integer(w_.args[1], 0, 32767, "TRADER", err_);
    std::optional<double> owed = real(w_.args[2], "OWED", err_);
    std::optional<std::int64_t> day = integer(w_.args[3], -32768, 32767, "DAY", err_);
    if (!trader || !owed || !day) return 2;
    return write_loan(fs(), static_cast<int>(*trader), *owed, static_cast<int>(*day), err_) ? 0 : 1;
  }

  int bank() {
    // Starts at 1, unlike loan, because the first balance in galabank.dat is trader 1's.
    std::optional<std::int64_t> trader = integer(w_.args[1], 1, 32767, "TRADER", err_);
    std::optional<double> balance = real(w_.args[2], "BALANCE", err_);
    if (!trader || !balance) return 2;
    return write_balance(fs(), static_cast<int>(*trader), *balance, err_) ? 0 : 1;
  }

  int rent() {
    std::optional<std::int64_t> alien = integer(w_.args[1], 1, 40, "ALIEN", err_);
    std::optional<std::int64_t> renter = integer(w_.args[2], -32768, 32767, "RENTER", err_);
    std::optional<std::int64_t> planet = integer(w_.args[3], -32768, 32767, "PLANET", err_);
    const std::string& g = w_.args[4];
    // The names stand for single bits, and a number may combine them: 3 is FU with OR, 7 is all
    // three. integer runs when no name fits, so "CR" is refused with its complaint.
    std::optional<std::int64_t> goods = g == "FU"   ? 1
                                        : g == "OR" ? 2
                                        : g == "EQ" ? 4
                                                    : integer(g, 0, 7, "GOODS", err_);
    if (!alien || !renter || !planet || !goods) return 2;
    return mark_rented_alien(fs(), static_cast<int>(*alien), static_cast<int>(*renter),
                             static_cast<int>(*planet), static_cast<int>(*goods), err_)
               ? 0
               : 1;
  }

  int day() {
    // N may be 0. The bound limits the step and not the day it leads to; a sum beyond the last day
    // is refused by advance_day, with 1 instead of 2.
    std::optional<std::int64_t> days =
        w_.args.size() < 2 ? 1 : integer(w_.args[1], 0, kLastDay, "N", err_);
    if (!days) return 2;
    std::optional<DayMoved> moved = advance_day(fs(), static_cast<int>(*days), err_);
    if (!moved) return 1;
    out_ << "The game's day is now " << moved->now << " (it was " << moved->was << ").\n";
    return 0;
  }

  int hire() {
    // As in rent, the roster number is held to 1 to 40, while the other words take the whole
    // signed 16-bit range.
    std::optional<std::int64_t> ferrengi = integer(w_.args[1], 1, 40, "FERRENGI", err_);
    std::optional<std::int64_t> hirer = integer(w_.args[2], -32768, 32767, "HIRER", err_);
    std::optional<std::int64_t> sector = integer(w_.args[3], -32768, 32767, "SECTOR", err_);
    std::optional<std::int64_t> hunted = integer(w_.args[4], -32768, 32767, "HUNTED", err_);
    if (!ferrengi || !hirer || !sector || !hunted) return 2;
    return mark_hired_ferrengi(fs(), static_cast<int>(*ferrengi), static_cast<int>(*hirer),
                               static_cast<int>(*sector), static_cast<int>(*hunted), err_)
               ? 0
               : 1;
  }

 private:
  const Words& w_;
  std::ostream& out_;
  std::ostream& err_;
  // Empty until fs() is first called.
  std::unique_ptr<storage::FileSystem> fs_;
};

}  // namespace

int gxhost_main(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                const std::function<std::tm()>& local_now) {
  // The bare word counts in first place alone; further on it may be the text of a message.
  if (!words.empty() && words[0] == "help") {
    out << kUsage;
    return 0;
  }
  // --help and --version anywhere among the options: nothing else is done.
  for (const std::string& word : words) {
    // What follows "--" is plain text, so a posted "--help" is left alone.
    if (word == "--") break;
    if (word == "--help") {
      out << kUsage;
      return 0;
    }
  }
  // A loop of its own, so that --help wins over --version in whichever order they come.
  for (const std::string& word : words) {
    if (word == "--") break;
    if (word == "--version") {
      out << kVersion;
      return 0;
    }
  }
  // bench reads its words and prints its usage by itself, so the table below does not have it. As
  // this comes after the loops, "bench --help" still prints the general text.
  if (!words.empty() && words[0] == "bench") return bench_command(words, out, err, local_now);
  // The positional words each command takes (DIR included): at least, at most.
  const std::map<std::string, std::pair<std::size_t, std::size_t>> arity = {
      {"new", {1, 1}},   {"post", {3, 3}}, {"messages", {1, 1}}, {"news", {1, 1}},
      {"convo", {1, 1}}, {"show", {2, 3}}, {"samples", {1, 1}},  {"loan", {4, 4}},
      {"bank", {3, 3}},  {"rent", {5, 5}}, {"hire", {5, 5}},     {"day", {1, 2}}};
  // An empty call has no words[0] to look up and shares end() with an unknown command.
  auto known = words.empty() ? arity.end() : arity.find(words[0]);
  // Options are split for a known command alone, so a misspelt name is reported as such and not as
  // a bad option.
  std::optional<Words> w = known == arity.end() ? std::nullopt : split(words, err);
  if (words.empty()) {
    err << "gxhost: no command given.\n";
  } else if (known == arity.end()) {
    err << "gxhost: unknown command " << words[0] << ".\n";
  } else if (w && (w->args.size() < known->second.first || w->args.size() > known->second.second)) {
    // The range is printed where the bounds differ: "show takes 2 to 3 words, 1 were given."
    err << "gxhost: " << words[0] << " takes " << known->second.first;
    if (known->second.second != known->second.first) err << " to " << known->second.second;
    err << " words, " << w->args.size() << " were given.\n";
  }
  // w is empty for an unknown command and for options that split refused. That test must come
  // first, because known may be end() and the others read through it.
  if (!w || w->args.size() < known->second.first || w->args.size() > known->second.second) {
    err << kUsage;
    return 2;
  }
  Command c(*w, out, err);
  const std::string& name = known->first;
  if (name == "new") return c.make_new();
  if (name == "post") return c.post(local_now);
  if (name == "messages") return c.messages();
  if (name == "news") return show_text_file(c.fs(), "gxopeng.dat", c.codes(), out, err) ? 0 : 1;
  if (name == "convo") return show_text_file(c.fs(), "convo.dat", c.codes(), out, err) ? 0 : 1;
  if (name == "show") return c.show();
  if (name == "samples") return c.samples();
  if (name == "loan") return c.loan();
  if (name == "bank") return c.bank();
  if (name == "rent") return c.rent();
  if (name == "day") return c.day();
  // hire is what remains. A command added to arity needs its own line above this one, or it would
  // run as hire.
  return c.hire();
}

}  // namespace gxhost
