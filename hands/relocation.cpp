// The persona's day stamp and the wandering of the persona's planet: a random walk through
// the warps to the first sector the planet may stand in, leaving fighters behind by chance.
#include "hands/relocation.h"

#include <cstdint>
#include <optional>

#include "gamedb/bytes.h"
#include "gamedb/format.h"

namespace hands {

using context::RunContext;
using gamedb::SectorRecord;

namespace {

// A sector the planet may stand in: 11 to 1000, not the off-limits sector, and holding no
// fighters but the persona's own.
bool acceptable(const RunContext& ctx, int d, const SectorRecord& s) {
  std::int16_t persona = ctx.config.persona_trader;
  return d >= 11 && d <= 1000 && d != ctx.header.off_limits_sector() &&
         (s.fighters() == 0 || (s.fighter_team() == persona && s.fighter_owner() == persona));
}

// By the chance fighters_left_chance (compared unsigned, so a negative chance means always),
// adds fighters_left_min + draw mod (fighters_left_bound - fighters_left_min) fighters to the
// old sector h and makes all of its fighters the persona's. A bound not above the minimum
// leaves exactly the minimum; the count stops at 32767.
void leave_fighters(RunContext& ctx, SectorRecord& h) {
  const context::Config& cfg = ctx.config;
  if (cfg.fighters_left_chance == 0) return;
  auto chance = static_cast<std::uint16_t>(ctx.random.below(100));
  if (chance >= static_cast<std::uint16_t>(cfg.fighters_left_chance)) return;
  int r = ctx.random.draw();
  std::int32_t amount = cfg.fighters_left_min;
  if (cfg.fighters_left_bound > cfg.fighters_left_min)
    amount += r % static_cast<std::uint16_t>(cfg.fighters_left_bound - cfg.fighters_left_min);
  h.set_fighters(gamedb::clamp_i16(h.fighters() + amount));
  h.set_fighter_mode(1);
  h.set_fighter_team(cfg.persona_trader);
  h.set_fighter_owner(cfg.persona_trader);
}

// The walk from sector h (whose warps are those of home): the first step picks one of h's
// warps or, at the end of the list, h itself; every later step from an unacceptable sector
// picks one of its warps or, at the end of the list, its first warp. Returns the first
// acceptable sector, or nothing when the walk stands on a sector without warps, meets a
// sector whose record cannot be read, or runs out of steps.
std::optional<int> walk(RunContext& ctx, int h, const SectorRecord& home) {
  int n = home.warp_count();
  int i = ctx.random.below(n + 1);
  int d = i == n ? h : home.warp(i);
  std::optional<SectorRecord> s = ctx.load_sector(d);
  ctx.debug_line(gamedb::format("DEBUG : Zorplanetsector: %d ", d));
  for (int steps = 1;; ++steps) {
    if (!s) return std::nullopt;
    if (acceptable(ctx, d, *s)) return d;
    n = s->warp_count();
    if (n == 0 || steps >= kWalkStepLimit) return std::nullopt;
    i = ctx.random.below(n + 1);
    d = s->warp(i == n ? 0 : i);
    s = ctx.load_sector(d);
    ctx.debug_line(gamedb::format(" %d ", d));
  }
}

void say_planet_stays(RunContext& ctx, int h) {
  ctx.debug_line(gamedb::format("DEBUG : Zorplanet stays in sector %d\n", h));
}

}  // namespace

void relocate_persona_planet(RunContext& ctx) {
  ctx.persona.set_last_day(ctx.state.current_day());
  // The day stamp goes to the file now, whatever becomes of the rest of the run.
  if (!ctx.config.persona_planet_moves || ctx.config.persona_planet_number == 0 ||
      ctx.persona_planet.sector() == 0) {
    ctx.write_persona_trader();
    return;
  }
  ctx.debug_line("DEBUG : Move Zorplanet\n");
  int h = ctx.persona_planet.sector();
  std::optional<SectorRecord> home = ctx.load_sector(h);
  if (!home) {
    say_planet_stays(ctx, h);
    ctx.write_persona_trader();
    return;
  }
  leave_fighters(ctx, *home);
  ctx.store_sector(h, *home);  // changed or not

  std::optional<int> d = walk(ctx, h, *home);
  if (!d) {
    ctx.debug_line("\n");
    say_planet_stays(ctx, h);
    ctx.write_persona_trader();
    return;
  }
  std::int16_t location = ctx.persona.location();
  if (location >= 1001 && location <= 2000) {
    ctx.persona.set_location(static_cast<std::int16_t>(*d + 1000));
  }
  ctx.persona_planet.set_sector(static_cast<std::int16_t>(*d));
  ctx.write_persona_planet();
  ctx.write_persona_trader();
  ctx.debug_line(gamedb::format(" final : %d\n", *d));
}

}  // namespace hands
