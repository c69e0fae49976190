// FE: the sector is checked, the hunted player found by a piece of his name, the price taken
// from one of the sender's planets, and the first free ferrengi marked as hired.
#include "hands/ferrengi_hire.h"

#include <optional>

#include "gamedb/format.h"
#include "gamedb/roster.h"
#include "service/payment.h"
#include "service/trader_search.h"

namespace hands {

using gamedb::FerrengiRecord;
using gamedb::format;

gamedb::ScanResult<FerrengiRecord> hire_ferrengi(context::RunContext& ctx, std::int16_t hirer,
                                                 std::int16_t guard_sector, std::int16_t hunted) {
  gamedb::FerrengiRoster ferrengi(ctx.game_files.file(context::GameFiles::kFerrengi), ctx.trouble);
  gamedb::ScanResult<FerrengiRecord> found = ferrengi.scan(
      [](const FerrengiRecord& f) {
        return !gamedb::is_marked(f) && f.sector() > 0 && f.condition1() > 0 && f.condition2() >= 0;
      },
      [&](FerrengiRecord& f) {
        gamedb::mark(f);
        f.set_hirer(hirer);
        f.set_guard_sector(guard_sector);
        f.set_hire_planet(0);
        f.set_sector(guard_sector);
        f.set_hunted_trader(hunted);
        f.set_grudge1(hunted);
        if (f.tag() == 0) f.set_tag(static_cast<std::int16_t>(ctx.random.draw() % 10 + 1));
        f.set_saved_tag(f.tag());
      });
  return found;
}

bool ferrengi_may_guard_number(int sector, const gamedb::HeaderRecord& header) {
  return sector >= 11 && sector <= gamedb::kSectorCount && sector != header.off_limits_sector();
}

bool ferrengi_may_guard_fighters(const gamedb::SectorRecord& rec) {
  return rec.fighters() == 0 || (rec.fighter_team() == -1 && rec.fighter_owner() == -1);
}

namespace {

// A sector a ferrengi will guard (ferrengi_may_guard), its record read only when its number
// allows it.
bool guardable(context::RunContext& ctx, std::int16_t sector) {
  if (!ferrengi_may_guard_number(sector, ctx.header)) return false;
  std::optional<gamedb::SectorRecord> rec = ctx.load_sector(sector);
  return rec && ferrengi_may_guard_fighters(*rec);
}

struct Hunted {
  bool searched = false;    // false: gxdata.dat ended before the search did
  std::int16_t trader = 0;  // 0: nobody matched
  std::string name;         // the trader's name in capitals
};

// The first trader 2..151 in play (location not 0) whose name holds word, compared in
// capitals. word is turned into capitals once a name has been compared with it.
Hunted find_hunted(context::RunContext& ctx, std::string& word) {
  const service::TraderSlots traders(ctx);
  Hunted hunted;
  std::optional<service::NamePiece> piece;  // word in capitals, from the first name compared
  for (std::size_t i = 0; i < traders.size(); ++i) {
    if (traders.record(i).location() == 0) continue;
    if (!piece) {
      word = service::to_capitals(word);
      piece.emplace(word);
    }
    if (traders.holds(i, *piece)) {
      hunted.searched = true;
      hunted.trader = service::TraderSlots::trader(i);
      hunted.name = std::string(traders.capitals(i));
      return hunted;
    }
  }
  hunted.searched = traders.whole();
  return hunted;
}

}  // namespace

void handle_fe(service::Command& cmd) {
  context::RunContext& ctx = cmd.ctx;
  const std::int16_t charged_number = cmd.args.number16();
  const std::optional<service::Currency> currency = cmd.args.currency();
  const std::int16_t guard_sector = cmd.args.number16();
  std::optional<std::string> word = cmd.args.name_word();

  if (!currency) return service::refuse_currency(cmd);
  if (!guardable(ctx, guard_sector)) {
    cmd.reply_text = format("~5No ferrengi wants to guard sector %d.", guard_sector);
    return;
  }
  std::optional<gamedb::PlanetRecord> charged = ctx.load_planet(charged_number);
  if (!charged || charged->sector() == 0 || charged->owner() != cmd.sender) {
    std::string name = charged ? charged->name() : format("planet %d", charged_number);
    cmd.reply_text =
        format("~5You don't own %s, are you silly, you %s!", name.c_str(), cmd.insult());
    return;
  }
  // Without a hunted player the command is not recognised; nothing has been taken.
  if (!word) return;

  Hunted hunted = find_hunted(ctx, *word);
  if (!hunted.searched) {
    ctx.trouble.report(
        format("FE from trader %d: gxdata.dat ended before the trader search "
               "did; the run ends here.",
               cmd.sender));
    ctx.stop_run = true;
    return;
  }
  if (hunted.trader == 0) {
    cmd.reply_text = format("~5Who in fedspace is %s, %s!", word->c_str(), cmd.insult());
    return;
  }
  if (hunted.trader == ctx.config.persona_trader) {
    cmd.reply_text =
        format("~5No ferrengi wants to hunt me; they'd hunt a %s like you.", cmd.insult());
    return;
  }

  // The payment is undone in memory when no ferrengi is hired: the charged planet is then not
  // written, so the persona's planet must not keep what was taken from it either.
  const gamedb::PlanetRecord persona_before = ctx.persona_planet;
  if (!service::take_payment(ctx, charged_number, *charged, ctx.config.ferrengi_hire_price,
                             *currency, cmd.reply_text))
    return;

  const gamedb::ScanResult<FerrengiRecord> hired =
      hire_ferrengi(ctx, cmd.sender, guard_sector, hunted.trader);
  switch (hired.outcome) {
    case gamedb::ScanOutcome::kNone:
      ctx.persona_planet = persona_before;
      cmd.reply_text = "~5No ferrengi can be hired, you'll have to d-stroy some.";
      return;
    case gamedb::ScanOutcome::kFileTrouble:
      ctx.persona_planet = persona_before;
      cmd.reply_text =
          format("~5I couldn't dig the ferrengifile! Tell your sysop THAT, %s!", cmd.insult());
      return;
    case gamedb::ScanOutcome::kFound:
      break;
  }
  const std::string ferrengi_name = hired.record.name();
  cmd.reply_text = format("~5%s is now working on %s from sector %d.", ferrengi_name.c_str(),
                          hunted.name.c_str(), hired.record.sector());
  ctx.store_planet(charged_number, *charged);
  cmd.done();
}

}  // namespace hands
