// The run, in order: start-up, maintenance once per "maint" word, the walk over the message
// base, the write-back of the persona's records, the end.
#include "driver/run.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <iostream>

#include "bank/collection.h"
#include "bank/savings.h"
#include "gamedb/format.h"
#include "hands/maintenance.h"
#include "driver/command_table.h"

namespace driver {

using context::RunContext;

using namespace gamedb;

namespace {

// "Jun 05 1993 14:22:31": the build date and time as the banner shows them.
std::string build_stamp() {
  std::string date = __DATE__;  // "Jun  5 1993"
  if (date.size() > 4 && date[4] == ' ') date[4] = '0';
  return date + " " + __TIME__;
}

// True when word begins with prefix (five characters, compared without regard to case).
bool begins_with(const std::string& word, const char* prefix) {
  for (int i = 0; prefix[i] != '\0'; ++i) {
    if (static_cast<std::size_t>(i) >= word.size() ||
        std::tolower(static_cast<unsigned char>(word[static_cast<std::size_t>(i)])) != prefix[i]) {
      return false;
    }
  }
  return true;
}

struct GameFile {
  const char* name;
  std::unique_ptr<File> RunContext::*slot;
};

// The order in which the five files are opened, and then the order of the missing-file lines.
constexpr GameFile kOpenOrder[] = {{"gxdata.dat", &RunContext::gxdata},
                                   {"ferrengi.dat", &RunContext::ferrengi},
                                   {"gxsmf.dat", &RunContext::gxsmf},
                                   {"aliens.dat", &RunContext::aliens},
                                   {"gxopeng.dat", &RunContext::gxopeng}};
constexpr GameFile kReportOrder[] = {{"gxdata.dat", &RunContext::gxdata},
                                     {"ferrengi.dat", &RunContext::ferrengi},
                                     {"gxsmf.dat", &RunContext::gxsmf},
                                     {"gxopeng.dat", &RunContext::gxopeng},
                                     {"aliens.dat", &RunContext::aliens}};

bool open_game_files(RunContext& ctx) {
  for (const GameFile& f : kOpenOrder) ctx.*f.slot = ctx.fs.open(f.name, OpenMode::kUpdate);
  bool all = true;
  for (const GameFile& f : kReportOrder) {
    if (!(ctx.*f.slot)) {
      ctx.err << "cannot find " << f.name << ".\n";
      all = false;
    }
  }
  ctx.attach_files();
  return all;
}

// One run at a time in a game directory: the advisory lock on gxdata.dat keeps a second run
// of Orvantis, or datatrim, from working on the files at the same moment. The operating
// system releases it when the file is closed or the process ends.
bool lock_game(RunContext& ctx) {
  if (ctx.gxdata->try_lock()) return true;
  ctx.err << "gxdata.dat is in use by another run of Orvantis or datatrim; nothing was "
             "changed.\n";
  return false;
}

void close_game_files(RunContext& ctx) {
  for (const GameFile& f : kOpenOrder) (ctx.*f.slot).reset();
  ctx.attach_files();
}

// The persona's numbers must name a trader and a planet (or no planet) of the database.
bool persona_numbers_valid(RunContext& ctx) {
  bool ok = true;
  if (!trader_record(ctx.config.rec)) {
    ctx.err << "orvantis.cfg: rec is " << ctx.config.rec
            << ", but the persona must be a trader from 2 to 151; nothing was changed.\n";
    ok = false;
  }
  if (ctx.config.prec != 0 && !planet_record(ctx.config.prec)) {
    ctx.err << "orvantis.cfg: prec is " << ctx.config.prec
            << ", but the persona's planet must be 0 (none) or a planet from 1 to 150;"
               " nothing was changed.\n";
    ok = false;
  }
  return ok;
}

void read_persona(RunContext& ctx) {
  GameRecord rec;
  ctx.persona_loaded = ctx.db.read_record(*trader_record(ctx.config.rec), rec);
  if (ctx.persona_loaded) ctx.persona = TraderRecord(rec);
  if (ctx.config.prec != 0) {
    ctx.persona_planet = PlanetRecord();
    ctx.persona_planet_loaded = ctx.db.read_record(*planet_record(ctx.config.prec), rec);
    if (ctx.persona_planet_loaded) ctx.persona_planet = PlanetRecord(rec);
  }
}

// One maintenance sequence. False when the run must end (its message written).
bool run_maintenance(RunContext& ctx) {
  ctx.err << "\nRunning maintenance.\n";
  hands::relocate_persona_planet(ctx);
  hands::keep_hired_hands(ctx);
  if (ctx.config.intr != 0) {
    ctx.debug_line(format("DEBUG : Galactic Bank savings  interest rate: %f\n",
                          static_cast<std::uint16_t>(ctx.config.intr) / 100.0));
    if (!bank::pay_savings_interest(ctx)) return false;
  }
  if (ctx.config.loan != 0) {
    ctx.debug_line(format("DEBUG : Galactic Bank lendings interest rate: %f\n",
                          static_cast<std::uint16_t>(ctx.config.loan) / 100.0));
    bank::collect_debts(ctx);
  }
  return !ctx.stop_run;
}

// The walk over the message base. False when it ended early (its message written).
bool walk_messages(RunContext& ctx) {
  ctx.err << "\nChecking the messagebase.\n";
  std::uint64_t count = ctx.messages.count();
  for (std::uint64_t k = 0; k < count; ++k) {
    MessageRecord incoming;
    if (!ctx.messages.read_message(k, incoming)) {
      ctx.err << "error reading gxsmf.dat\n";
      return false;
    }
    if (incoming.to() == ctx.config.rec && trader_record(incoming.from())) {
      service::serve_message(ctx, incoming, k, command_codes);
      if (ctx.stop_run) return false;
    }
  }
  return true;
}

void write_back(RunContext& ctx) {
  ctx.write_persona_planet();
  ctx.write_persona_trader();
}

}  // namespace

int run_orvantis(RunContext& ctx, const std::vector<std::string>& words) {
  ctx.err << "Orvantis, A Zor Menth simulator for GX4700 1.03, batch companion\n"
          << "Version 2.7, Compiled at " << build_stamp() << ".\n";
  ctx.random.seed(static_cast<std::uint32_t>(ctx.now()) & 0xffffu);

  bool complete = false;
  if (open_game_files(ctx) && lock_game(ctx)) {
    ctx.header = HeaderRecord();
    ctx.state = StateRecord();
    if (!ctx.db.read_raw(0, ctx.header) || !ctx.db.read_raw(1, ctx.state)) {
      ctx.err << "Cannot allocate just a few bytes\n";
    } else if (read_configuration(ctx.fs, ctx.config, ctx.err) && persona_numbers_valid(ctx)) {
      ctx.debug = false;
      ctx.tax_rate = static_cast<float>(static_cast<std::uint16_t>(ctx.config.tax) / 100.0);
      read_persona(ctx);
      for (const std::string& w : words) {
        if (begins_with(w, "debug")) ctx.debug = true;
      }
      bool going = true;
      for (const std::string& w : words) {
        if (going && begins_with(w, "maint")) going = run_maintenance(ctx);
      }
      if (going) going = walk_messages(ctx);
      // Also after an early end of maintenance or of the walk: what the commands served so far
      // took for the persona is kept.
      write_back(ctx);
      complete = going;
    }
  }
  close_game_files(ctx);
  return complete && !ctx.trouble.damaged() ? 0 : 1;
}

int orvantis_main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  auto given = [&](const char* w) {
    return std::find(words.begin(), words.end(), w) != words.end();
  };
  if (given("--help")) {
    std::cout << "usage: orvantis [maint] [debug]\n"
                 "Run in the game's directory while the game is not running.\n"
                 "  maint   run the nightly maintenance before serving the message base\n"
                 "          (each word beginning with \"maint\" runs it once)\n"
                 "  debug   print DEBUG lines on standard error\n"
                 "Serves every message to the persona in gxsmf.dat. Exit status 0 after a\n"
                 "complete clean run, 1 after any failure (each reported on standard error).\n";
    return 0;
  }
  if (given("--version")) {
    std::cout << "Orvantis 2.7, A Zor Menth simulator for GX4700 1.03\n";
    return 0;
  }
  std::unique_ptr<FileSystem> fs = make_real_file_system(".");
  RunContext ctx(*fs, std::cout, std::cerr);
  return run_orvantis(ctx, words);
}

}  // namespace driver
