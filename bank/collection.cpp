// Debt collection: one walk over the loan ledger in maintenance. Every debtor pays interest
// and may be reminded in the persona's conversation; then the days since his last loan decide
// what happens to him in this run: a warning (10 days), a federal bounty (15), fighters sent
// against him (20), and from 25 days on his credits, goods and a planet are taken as well.
#include "bank/collection.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "bank/credits.h"
#include "bank/ledger.h"
#include "bank/ledger_walk.h"
#include "bank/standing.h"
#include "gamedb/control_characters.h"
#include "gamedb/conversation.h"
#include "gamedb/format.h"
#include "gamedb/message_record.h"
#include "service/insult.h"

namespace bank {

using gamedb::format;
using gamedb::PlanetRecord;
using gamedb::SectorRecord;
using gamedb::TraderRecord;
using storage::OpenMode;

namespace {

// The planets whose owners are looked at when one is taken.
constexpr int kRepossessedPlanetLast = 74;
// A planet is worth this many credits per level above -1 when it is taken for a debt.
constexpr double kPlanetWorthPerLevel = 25000.0;
// The fighters on one sector: the bound of the persona's own stacks, and of the field.
constexpr int kFighterStackBound = 9999;
constexpr std::int64_t kFighterFieldMax = 32767;

// One debtor being pursued in this run.
struct Debtor {
  context::RunContext& ctx;
  storage::File& ledger;
  int number;
  LoanRecord loan;
  std::tm when;  // the stamp of every notice to him in this run
  // His trader record as the military action read it; nothing when it could not be.
  std::optional<TraderRecord> trader;

  std::int64_t debt() const { return whole_credits(loan.owed()); }

  // Appends a notice from the persona to him at the end of the message base.
  void notify(const std::string& text) {
    gamedb::MessageRecord notice;
    notice.set_to(static_cast<std::int16_t>(number));
    notice.set_from(ctx.config.persona_trader);
    gamedb::stamp_message(notice, when);
    notice.set_text(text);
    if (ctx.messages.append_message(notice)) ++ctx.account.notices;
  }
};

// Two draws in ten remind the debtor in convo.dat of what he owes.
void remind(context::RunContext& ctx, int number, double owed) {
  if (ctx.random.draw() % 10 <= 7) return;
  std::optional<TraderRecord> trader = ctx.load_trader(number);
  if (!trader) return;
  // The debtor's name without its control characters: a line end in it would forge an entry.
  const std::string name = gamedb::without_control_characters(trader->name());
  std::string speech = format("~5Hey, %s, You still owe me %" PRIu32 " credits, %s!\r\n\r\n",
                              name.c_str(), shown_credits(owed), service::pick_insult(ctx));
  if (gamedb::append_conversation(ctx.fs, ctx.trouble, speech)) ++ctx.account.reminders;
}

void warn(Debtor& d) {
  d.notify(format("Please pay back your debt of %" PRIu32 " credits!", shown_credits(d.debt())));
  ++d.ctx.account.debtors_warned;
  d.ctx.debug_line(format("DEBUG : Warning debtor# %d\n", d.number));
}

// fedbount.dat opened for update; when it does not exist yet it is made, its first record all
// zeros, whole or not at all: a file whose first record cannot be written is removed again,
// and an empty one found (left by a run cut short while making it) gets its first record
// before any bounty. A file that exists but cannot be opened is never emptied. Nothing
// (reported) when it cannot be had.
std::unique_ptr<storage::File> open_bounties(context::RunContext& ctx, int number) {
  const BountyRecord blank;
  std::string lost = "; the bounty on debtor " + std::to_string(number) + " was not recorded.";
  std::unique_ptr<storage::File> file = ctx.fs.open(kBountyFile, storage::OpenMode::kUpdate);
  if (file) {
    std::optional<std::uint64_t> size = file->size();
    if (!size) {
      ctx.trouble.report("cannot find the length of fedbount.dat" + lost);
      return nullptr;
    }
    if (*size == 0 && !storage::append_record(*file, blank.bytes.data(), kBountySize).ok()) {
      ctx.trouble.report("cannot write the all-zero first record of the empty fedbount.dat" + lost);
      return nullptr;
    }
    return file;
  }
  if (ctx.fs.exists(kBountyFile)) {
    ctx.trouble.report("cannot open fedbount.dat for update" + lost);
    return nullptr;
  }
  file = ctx.fs.open(kBountyFile, storage::OpenMode::kCreate);
  if (!file) {
    ctx.trouble.report("cannot create fedbount.dat" + lost);
    return nullptr;
  }
  if (!storage::append_record(*file, blank.bytes.data(), kBountySize).ok()) {
    file.reset();
    ctx.trouble.report("cannot write the first record of the new fedbount.dat" + lost);
    if (!ctx.fs.remove(kBountyFile).ok()) {
      ctx.trouble.report(
          "cannot remove the empty fedbount.dat; the next bounty writes its "
          "first record.");
    }
    return nullptr;
  }
  return file;
}

void post_bounty(Debtor& d) {
  context::RunContext& ctx = d.ctx;
  d.notify(format("Due to failure to fulfill a debt of %" PRIu32
                  " credits, a federal bounty of %" PRIu32 " credits has been put on your head.",
                  shown_credits(d.debt()), shown_credits(d.debt() / 20)));
  ++ctx.account.debtors_bounty;
  std::unique_ptr<storage::File> file = open_bounties(ctx, d.number);
  ctx.debug_line(format("DEBUG : Federal bounty on debtor# %d: %" PRIu32 "\n", d.number,
                        shown_credits(d.debt() / 20)));
  if (!file) return;
  BountyRecord bounty;
  bounty.set_first_flag(1);
  bounty.set_second_flag(1);
  bounty.set_debtor(static_cast<std::int16_t>(d.number));
  bounty.set_zero_word(0);
  bounty.set_reward(d.loan.owed() / 20.0);
  if (!storage::append_record(*file, bounty.bytes.data(), kBountySize).ok()) {
    ctx.trouble.report("cannot append the bounty on debtor " + std::to_string(d.number) +
                       " to fedbount.dat.");
  }
}

// Adds n fighters to sector and marks them as the persona's attack with team.
void reinforce(context::RunContext& ctx, int number, SectorRecord& sector, std::int64_t n,
               std::int16_t team) {
  sector.set_fighters(static_cast<std::int16_t>(sector.fighters() + n));
  sector.set_fighter_mode(2);
  sector.set_fighter_team(team);
  ctx.store_sector(number, sector);
}

// Fighters worth a tenth of the debt go to the debtor's sector or, when that one is held by
// others or full, to one adjacent sector picked at random.
void place_fighters(Debtor& d) {
  context::RunContext& ctx = d.ctx;
  if (!d.trader) return;
  int s = d.trader->location();
  while (s > 1000) s -= 1000;  // landed on a planet: in the planet's sector
  if (s < 1 || s > gamedb::kSectorCount) return;
  const int price = ctx.config.fighter_price;
  if (price <= 0) return;  // fighters without a price cannot be counted
  const std::int64_t n =
      std::clamp<std::int64_t>(whole_credits(d.loan.owed() / (10.0 * price)), 0, kFighterFieldMax);
  const std::int16_t persona = ctx.config.persona_trader;

  std::optional<SectorRecord> own = ctx.load_sector(s);
  if (!own) return;
  // In his own sector the persona's stack must stay below the bound; next door it may reach it.
  if (own->fighters() == 0 ||
      (own->fighter_team() == persona && own->fighters() + n < kFighterStackBound)) {
    reinforce(ctx, s, *own, n, -2);
    return;
  }
  const int warps = own->warp_count();
  if (warps == 0) return;
  const int t = own->warp(ctx.random.below(warps));
  std::optional<SectorRecord> next = ctx.load_sector(t);
  if (!next) return;
  if (next->fighters() == 0 ||
      (next->fighter_team() == persona && next->fighters() + n <= kFighterStackBound)) {
    reinforce(ctx, t, *next, n, persona);
  }
}

void attack(Debtor& d) {
  context::RunContext& ctx = d.ctx;
  d.notify(format("Due to failure to fulfill a debt of %" PRIu32
                  " credits, military action worth   %" PRIu32 " credits will be set upon you.",
                  shown_credits(d.debt()), shown_credits(d.debt() / 10)));
  d.trader = ctx.load_trader(d.number);
  place_fighters(d);
  ctx.debug_line(format("DEBUG : Planning attack on debtor# %d for %" PRIu32 " credits\n", d.number,
                        shown_credits(d.debt() / 5)));
}

// The goods taken from a planet, in the order they are taken, with their prices per unit.
struct Good {
  std::int16_t (PlanetRecord::*stock)() const;
  void (PlanetRecord::*set_stock)(std::int16_t);
  std::int16_t context::Config::*price;
};
constexpr Good kGoods[] = {
    {&PlanetRecord::fuel_ore, &PlanetRecord::set_fuel_ore, &context::Config::fuel_ore_price},
    {&PlanetRecord::organics, &PlanetRecord::set_organics, &context::Config::organics_price},
    {&PlanetRecord::equipment, &PlanetRecord::set_equipment, &context::Config::equipment_price},
    {&PlanetRecord::fighters, &PlanetRecord::set_fighters, &context::Config::fighter_price},
    // One shield counts shield_price_tens credits here, not the ten times that it fetches as
    // a payment.
    {&PlanetRecord::shields, &PlanetRecord::set_shields, &context::Config::shield_price_tens},
};

// The debtor's planet to be taken: the lowest level wins, a later planet wins a tie, and a
// planet of level 0 gives way to any later one. Nothing when he owns none of them.
std::optional<int> choose_planet(Debtor& d) {
  std::optional<int> choice;
  int level = 0;
  std::vector<std::optional<PlanetRecord>> planets = d.ctx.load_planets(1, kRepossessedPlanetLast);
  for (int p = 1; p <= kRepossessedPlanetLast; ++p) {
    const std::optional<PlanetRecord>& planet = planets[static_cast<std::size_t>(p - 1)];
    if (!planet || planet->owner() != d.number) continue;
    if (level == 0 || level >= planet->level()) {
      choice = p;
      level = planet->level();
    }
  }
  return choice;
}

// The credits of a planet above level 0 go to the debt: true when they cover all of it (the
// planet keeps what is over), otherwise the debt is lowered by all of them.
bool take_credits(PlanetRecord& planet, double& owed) {
  if (planet.level() <= 0) return false;
  const double credits = planet.credits();
  if (owed <= credits) {
    planet.set_credits(credits - owed);
    return true;
  }
  owed -= credits;
  planet.set_credits_bytes(gamedb::Real6{});
  return false;
}

// The goods, in their order and at their prices, go to the debt while some of it is left:
// true when they cover it (the good that does keeps what is over, owed becomes 0).
bool take_goods(const context::Config& config, PlanetRecord& planet, double& owed) {
  for (const Good& good : kGoods) {
    if (!(owed > 0)) break;
    const auto stock = static_cast<std::uint16_t>((planet.*good.stock)());
    const auto price = static_cast<std::uint16_t>(config.*good.price);
    if (stock == 0 || price == 0) continue;  // a good without a price is left where it is
    const double worth = static_cast<double>(std::uint32_t{stock} * price);
    if (owed <= worth) {
      // What stays is below the stock, which was read as unsigned 16 bits.
      const auto kept = static_cast<std::uint16_t>(std::trunc((worth - owed) / price));
      (planet.*good.set_stock)(static_cast<std::int16_t>(kept));
      owed = 0;
      return true;
    }
    owed -= worth;
    (planet.*good.set_stock)(0);
  }
  return false;
}

// The planet itself, worth its level plus one times 25000 credits, goes to the debt: to
// nobody (owner -1) when it covers the rest (true, owed becomes 0), otherwise to the owner
// code repossessed_planet_owner (or -2 when that is not set) with the debt lowered by its worth.
bool take_planet(const context::Config& config, PlanetRecord& planet, double& owed) {
  const double worth = (planet.level() + 1) * kPlanetWorthPerLevel;
  if (owed <= worth) {
    owed = 0;
    planet.set_owner(-1);
    return true;
  }
  owed -= worth;
  planet.set_owner(config.repossessed_planet_owner != 0 ? config.repossessed_planet_owner : -2);
  return false;
}

// A debtor landed on the planet he lost is put back into its sector.
void put_off_planet(Debtor& d, const PlanetRecord& planet) {
  if (d.trader && d.trader->location() == planet.sector() + 1000) {
    d.trader->set_location(planet.sector());
    d.ctx.store_trader(d.number, *d.trader);
  }
}

// What repossession took from a debtor.
enum class Taken { kNothing, kCreditsOrGoods, kPlanet };

// Takes credits, then goods, then the planet itself from the debtor's chosen planet until the
// debt is covered, and tells him so. Nothing counts as taken unless the planet is written:
// when that fails, his ledger record, his location and his messages stay as they were.
Taken repossess(Debtor& d) {
  context::RunContext& ctx = d.ctx;
  // Everything below takes from the planet only for a debt not below zero (a damaged record is
  // never collected): a debt below zero would add to the planet's credits and goods.
  if (!(d.loan.owed() >= 0)) return Taken::kNothing;
  std::optional<int> chosen = choose_planet(d);
  if (!chosen) return Taken::kNothing;
  const int p = *chosen;
  std::optional<PlanetRecord> taken = ctx.load_planet(p);
  if (!taken) return Taken::kNothing;
  PlanetRecord& planet = *taken;
  double owed = d.loan.owed();

  if (take_credits(planet, owed)) {
    if (!ctx.store_planet(p, planet)) return Taken::kNothing;
    write_loan(d.ledger, ctx.trouble, d.number, LoanRecord());
    d.notify(format("Debt paid with credits from planet %s.", planet.name().c_str()));
    return Taken::kCreditsOrGoods;
  }
  const bool paid_by_goods = take_goods(ctx.config, planet, owed);
  const bool planet_taken = owed != 0;
  bool paid_by_planet = false;
  if (planet_taken) paid_by_planet = take_planet(ctx.config, planet, owed);
  if (paid_by_goods || paid_by_planet) d.loan.set_loan_day(0);
  d.loan.set_owed(owed);

  if (!ctx.store_planet(p, planet)) return Taken::kNothing;
  // Only a planet that passed to the owner code repossessed_planet_owner moves a debtor
  // landed on it.
  if (planet_taken && !paid_by_planet) put_off_planet(d, planet);
  write_loan(d.ledger, ctx.trouble, d.number, d.loan);
  if (planet_taken) {
    d.notify(format("Debt paid with planet %s, %" PRIu32 " credits pending.", planet.name().c_str(),
                    shown_credits(owed)));
  } else {
    d.notify(format("Debt paid with stuff from planet %s.", planet.name().c_str()));
  }
  ctx.debug_line(format("DEBUG : Reposession on debtor# %d\n", d.number));
  return planet_taken ? Taken::kPlanet : Taken::kCreditsOrGoods;
}

// One debtor's turn in the pass: interest, now and then a reminder, and from ten days
// overdue on the action of his stage. Records without a loan_day are passed over unwritten.
void collect_from(context::RunContext& ctx, storage::File& ledger, double factor, int number,
                  LoanRecord loan) {
  if (loan.loan_day() == 0) return;
  const DebtStage stage = debt_stage(ctx.state.current_day(), loan.loan_day());
  // Interest stops at the ceiling of the texts: a debt past it would be one no loan made.
  loan.set_owed(std::min(loan.owed() * factor, std::max(loan.owed(), kDebtCeiling)));
  write_loan(ledger, ctx.trouble, number, loan);
  ++ctx.account.debtors;
  remind(ctx, number, loan.owed());
  if (stage == DebtStage::kOwing) return;

  Debtor debtor{ctx, ledger, number, loan, ctx.local_now(), std::nullopt};
  if (stage == DebtStage::kWarned) {
    warn(debtor);
  } else if (stage == DebtStage::kBounty) {
    post_bounty(debtor);
  } else {
    // Each debtor is counted once, by the furthest his stage took him.
    attack(debtor);
    const Taken taken = stage == DebtStage::kRepossession ? repossess(debtor) : Taken::kNothing;
    switch (taken) {
      case Taken::kNothing:
        ++ctx.account.debtors_fighters;
        break;
      case Taken::kCreditsOrGoods:
        ++ctx.account.debtors_stripped;
        break;
      case Taken::kPlanet:
        ++ctx.account.debtors_planet_taken;
        break;
    }
  }
}

}  // namespace

void collect_debts(context::RunContext& ctx) {
  storage::File* ledger = ctx.game_files.hold(context::GameFiles::kLedger);
  if (!ledger) {
    ctx.trouble.report("cannot open gxloans.dat for update; no debts were collected.");
    return;
  }
  const double factor = static_cast<std::uint16_t>(ctx.config.loan_interest) / 10000.0 + 1.0;
  // A record that no loan can have made (a debt of nobody's, below zero, past the ceiling) is
  // reported once and neither charged nor acted on: a debt below zero would pay the debtor.
  damaged_loans(ctx, *ledger);
  ++ctx.account.collection_passes;
  walk_ledger(*ledger, ctx.trouble, [&](int number, const LoanRecord& loan) {
    if (!left_alone(ctx, *ledger, number, loan)) collect_from(ctx, *ledger, factor, number, loan);
  });
}

}  // namespace bank
