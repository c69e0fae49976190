// AL: the rent is taken from one of the sender's planets, then the first free alien is marked
// as rented, set to bring colonists to the chosen planet, and announced in the news.
#include "hands/alien_rental.h"

#include "gamedb/bytes.h"
#include "gamedb/control_characters.h"
#include "gamedb/format.h"
#include "gamedb/news.h"
#include "gamedb/roster.h"
#include "service/payment.h"

namespace hands {

using gamedb::AlienRecord;
using gamedb::format;

gamedb::ScanResult<AlienRecord> rent_alien(context::RunContext& ctx, std::int16_t renter,
                                           std::string_view renter_name, std::int16_t work_planet,
                                           service::Currency goods) {
  gamedb::AlienRoster aliens(ctx.game_files.file(context::GameFiles::kAliens), ctx.trouble);
  gamedb::ScanResult<AlienRecord> found = aliens.scan(
      [](const AlienRecord& a) {
        return !gamedb::is_marked(a) && a.sector() != 0 && a.holds() >= 5;
      },
      [&](AlienRecord& a) {
        // Held at 32767: a wrapped count would read as a failed rental.
        a.set_holds(gamedb::clamp_i16(a.holds() + 5));
        gamedb::mark(a);
        a.set_renter(renter);
        a.set_work_planet(work_planet == 1 ? std::int16_t{2} : work_planet);
        // The bit of the goods' index: 1 fuel ore, 2 organics, 4 equipment.
        a.set_colony_goods(static_cast<std::int16_t>(1 << service::index_of(goods)));
        a.set_saved_tag(a.tag());
      });
  if (found.outcome != gamedb::ScanOutcome::kFound) return found;
  // The news names the alien and the renter without their control characters.
  const std::string alien_text = gamedb::without_control_characters(found.record.name());
  const std::string renter_text = gamedb::without_control_characters(renter_name);
  gamedb::append_news(
      ctx.game_files.file(context::GameFiles::kNews), ctx.trouble,
      format("~Z~Z~Z~5%s was set to work by %s.~Z~Z~Z\n", alien_text.c_str(), renter_text.c_str()));
  return found;
}

void handle_al(service::Command& cmd) {
  context::RunContext& ctx = cmd.ctx;
  const std::int16_t charged_number = cmd.args.number16();
  const std::optional<service::Currency> currency = cmd.args.currency();
  const std::int16_t work_number = cmd.args.number16();
  const std::optional<service::Currency> goods = cmd.args.currency();

  if (!currency) return service::refuse_currency(cmd);
  using service::Currency;
  if (goods != Currency::kFuelOre && goods != Currency::kOrganics &&
      goods != Currency::kEquipment) {
    cmd.reply_text = format("~5Aliens can only colonise to FU/OR/EQ, %s!", cmd.insult());
    return;
  }
  std::optional<gamedb::PlanetRecord> work = ctx.load_planet(work_number);
  if (!work || work->sector() == 0) {
    cmd.reply_text = format("~5Planet %d does not exist, %s!", work_number, cmd.insult());
    return;
  }
  std::optional<gamedb::PlanetRecord> charged = ctx.load_planet(charged_number);
  if (!charged || charged->sector() == 0 || charged->owner() != cmd.sender) {
    std::string name = charged ? charged->name() : format("planet %d", charged_number);
    cmd.reply_text = format("~5You do NOT own %s, %s!", name.c_str(), cmd.insult());
    return;
  }

  // The payment is undone in memory when no alien is rented: the charged planet is then not
  // written, so the persona's planet must not keep what was taken from it either.
  const gamedb::PlanetRecord persona_before = ctx.persona_planet;
  if (!service::take_payment(ctx, charged_number, *charged, ctx.config.alien_rent_price, *currency,
                             cmd.reply_text))
    return;

  const gamedb::ScanResult<AlienRecord> rented =
      rent_alien(ctx, cmd.sender, cmd.sender_copy.name(), work_number, *goods);
  switch (rented.outcome) {
    case gamedb::ScanOutcome::kNone:
      ctx.persona_planet = persona_before;
      cmd.reply_text = "~5No proper aliens are for rent, you'll have to destroy some.";
      return;
    case gamedb::ScanOutcome::kFileTrouble:
      ctx.persona_planet = persona_before;
      cmd.reply_text =
          format("~5I couldn't check out the aliensfile, tell your sysop THAT, %s!", cmd.insult());
      return;
    case gamedb::ScanOutcome::kFound:
      break;
  }
  const std::string alien_name = rented.record.name();
  std::string work_name = work->name();
  cmd.reply_text = format("~5%s is now working on %s with %d holds.", alien_name.c_str(),
                          work_name.c_str(), rented.record.holds());
  ctx.store_planet(charged_number, *charged);
  cmd.done();
}

}  // namespace hands
