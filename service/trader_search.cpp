// Reading the trader slots for a name search, and the case rules of the comparison.
#include "service/trader_search.h"

#include <algorithm>

namespace service {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::vector<gamedb::TraderRecord> read_traders(context::RunContext& ctx) {
  constexpr int kSlots = gamedb::kTraderLast - gamedb::kTraderFirst + 1;
  std::vector<gamedb::GameRecord> block(kSlots);
  std::size_t got = ctx.db.read_records(static_cast<std::uint16_t>(gamedb::kTraderFirst), block);
  std::vector<gamedb::TraderRecord> traders;
  traders.reserve(got);
  for (std::size_t i = 0; i < got; ++i) {
    int trader = gamedb::kTraderFirst + static_cast<int>(i);
    traders.push_back(trader == ctx.config.persona_trader ? ctx.persona
                                                          : gamedb::TraderRecord(block[i]));
  }
  return traders;
}

bool contains_ignoring_case(std::string_view name, std::string_view text) {
  auto same = [](char a, char b) { return upper(a) == upper(b); };
  return std::search(name.begin(), name.end(), text.begin(), text.end(), same) != name.end();
}

std::string to_capitals(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), upper);
  return out;
}

}  // namespace service
