// The fleet rumour: now and then the persona tells in convo.dat of a large ferrengi fleet,
// naming a sector that holds enough ferrengi fighters.
#include "hands/rumour.h"

#include <cstdint>
#include <vector>

#include "gamedb/conversation.h"
#include "gamedb/format.h"

namespace hands {

namespace {

constexpr int kFirstSector = 11, kLastSector = 1000;
constexpr std::int16_t kFerrengiOwner = -1;

}  // namespace

void spread_fleet_rumour(context::RunContext& ctx) {
  auto chance = static_cast<std::uint16_t>(ctx.random.below(100));
  if (chance >= static_cast<std::uint16_t>(ctx.config.fleet_rumour_chance)) return;
  ctx.debug_line("DEBUG : Searching for ferrengi clouds");

  // The sectors are read in one block; a sector that cannot be read is passed over.
  std::vector<gamedb::GameRecord> sectors(kLastSector - kFirstSector + 1);
  std::vector<bool> arrived = ctx.db.read_each(*gamedb::sector_record(kFirstSector), sectors);
  auto least = static_cast<std::uint16_t>(ctx.config.fleet_fighters_min);
  for (std::size_t k = 0; k < sectors.size(); ++k) {
    if (!arrived[k]) continue;
    int d = kFirstSector + static_cast<int>(k);
    gamedb::SectorRecord s(sectors[k]);
    if (s.fighter_owner() != kFerrengiOwner || static_cast<std::uint16_t>(s.fighters()) < least) {
      continue;
    }
    if (d == ctx.state.last_rumour_sector()) {
      ctx.debug_line(gamedb::format(", last: %d", d));
      continue;
    }
    std::string speech = gamedb::format(
        "~5I've heard rumors that a large Ferrengi Fleet was spotted near sector %d.\r\n\r\n", d);
    // A rumour that could not be told is not remembered as told.
    if (gamedb::append_conversation(ctx.fs, ctx.trouble, speech)) {
      ctx.state.set_last_rumour_sector(static_cast<std::int16_t>(d));
      ctx.account.rumour_sector = d;
      ctx.db.write_record(1, ctx.state);
    }
    break;
  }
  ctx.debug_line("\n");
}

}  // namespace hands
