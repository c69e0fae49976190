// The run, in order: start-up, maintenance once per "maint" word, the walk over the message
// base, the write-back of the persona's records, the end.
#include "driver/run.h"

#include <algorithm>
#include <cinttypes>
#include <iostream>

#include "bank/collection.h"
#include "bank/readiness.h"
#include "bank/savings.h"
#include "context/start_up.h"
#include "driver/command_table.h"
#include "gamedb/format.h"
#include "hands/relocation.h"
#include "hands/upkeep.h"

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

// How a run ended, which its exit status tells the scheduler.
enum class Ending {
  kClean,    // every step done, nothing failed
  kTrouble,  // the run did its work, but something failed or was damaged (reported)
  kRefused,  // refused at the start because of its input; nothing changed
  kInUse,    // another run holds the lock; nothing changed
};

int exit_status(Ending ending) { return ending == Ending::kClean ? 0 : 1; }

// The start-up, and before a maintenance the bank's files it needs.
Ending start(RunContext& ctx, const std::vector<std::string>& words) {
  switch (context::start_run(ctx, words)) {
    case context::StartUp::kReady: break;
    case context::StartUp::kRefused: return Ending::kRefused;
    case context::StartUp::kInUse: return Ending::kInUse;
  }
  const bool maintenance = std::any_of(words.begin(), words.end(), [](const std::string& w) {
    return context::begins_with(w, "maint");
  });
  if (maintenance && !bank::bank_files_ready(ctx)) return Ending::kRefused;
  return Ending::kClean;
}

}  // namespace

int run_orvantis(RunContext& ctx, const std::vector<std::string>& words) {
  ctx.err << "Orvantis, A Zor Menth simulator for GX4700 1.03, batch companion\n"
          << "Version 2.7, Compiled at " << build_stamp() << ".\n";
  ctx.random.seed(static_cast<std::uint32_t>(ctx.now()) & 0xffffu);

  Ending ending = start(ctx, words);
  if (ending == Ending::kClean) {
    bool going = true;
    for (const std::string& w : words) {
      if (going && context::begins_with(w, "maint")) going = run_maintenance(ctx);
    }
    if (going) going = walk_messages(ctx);
    // Also after an early end of maintenance or of the walk: what the commands served so far
    // took for the persona is kept.
    write_back(ctx);
    ending = going && !ctx.trouble.damaged() ? Ending::kClean : Ending::kTrouble;
  }
  context::end_run(ctx);
  return exit_status(ending);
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
