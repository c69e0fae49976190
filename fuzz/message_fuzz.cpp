// Fuzz target: one message of any text, from any trader, served against the small universe
// in a whole run (maintenance included when the first byte is odd; up to 7 stray bytes after
// the message base and the bounty file by its next three bits). The run must end without
// a crash or a sanitizer report and with status 0 (nothing in the universe is broken), every
// file must keep its record structure, the served message's slot must hold the reply, and no
// name or stock of gxdata.dat may leave its range.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "gamedb/message_record.h"
#include "gamedb/record.h"
#include "run/run.h"
#include "tests/support/small_universe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const auto kUniverse = [] {
    test_support::MemoryFileSystem fs;
    test_support::make_small_universe(fs);
    return fs.snapshot();
  }();
  test_support::MemoryFileSystem fs;
  fs.restore(kUniverse);

  bool maint = data[0] & 1;
  gamedb::MessageRecord m;
  m.set_to(2);
  m.set_from(static_cast<std::int16_t>(2 + data[1] % 8));
  m.set_text(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
  std::tm when{};
  when.tm_year = 93;
  when.tm_mon = 5;
  when.tm_mday = 5;
  gamedb::stamp_message(m, when);
  // Bits 1 to 3 of the first byte: stray bytes after the last whole record of the message
  // base and of the bounty file, as a crash of the game in the middle of a write leaves them.
  const std::size_t stray = (data[0] >> 1) & 7;
  fs.put("gxsmf.dat", std::string(reinterpret_cast<const char*>(m.bytes.data()), m.kSize) +
                          std::string(stray, '\x07'));
  fs.put("fedbount.dat", kUniverse.at("fedbount.dat") + std::string(stray, '\x07'));

  const std::map<std::string, std::string> before = fs.snapshot();

  std::ostringstream out, err;
  context::RunContext ctx(fs, out, err);
  ctx.clock.now = [] { return std::time_t{739290151}; };
  ctx.clock.local_time = [when](std::time_t) { return when; };
  int status = maint ? run::run_orvantis(ctx, {"maint"}) : run::run_orvantis(ctx, {});

  // Every file is whole and nothing failed, so the run is clean whatever the message said.
  if (status != 0) __builtin_trap();
  // No scratch file left; the one new file is the history with its header and the run's line.
  std::map<std::string, std::string> files = fs.snapshot();
  const auto history = files.find("orvantis-history.csv");
  if (history == files.end()) __builtin_trap();
  if (std::count(history->second.begin(), history->second.end(), '\n') != 2) __builtin_trap();
  files.erase(history);
  if (files.size() != kUniverse.size()) __builtin_trap();
  if (fs.get("gxdata.dat").size() != kUniverse.at("gxdata.dat").size()) __builtin_trap();
  if (fs.get("aliens.dat").size() != kUniverse.at("aliens.dat").size()) __builtin_trap();
  if (fs.get("ferrengi.dat").size() != kUniverse.at("ferrengi.dat").size()) __builtin_trap();
  const std::pair<const char*, std::size_t> kRecordFiles[] = {{"gxsmf.dat", gamedb::kMessageSize},
                                                              {"galabank.dat", 6},
                                                              {"gxloans.dat", 10},
                                                              {"fedbount.dat", 14}};
  for (const auto& [name, record_size] : kRecordFiles) {
    // A file with stray bytes keeps them as they are until a record is appended, which then
    // starts at a record boundary.
    const std::size_t length = fs.get(name).size();
    if (length % record_size != 0 && length != before.at(name).size()) __builtin_trap();
  }
  const std::string bounties = fs.get("fedbount.dat");
  if (bounties.compare(0, before.at("fedbount.dat").size(), before.at("fedbount.dat")) != 0) {
    __builtin_trap();
  }

  // Every message holds a text of at most 160 characters and a whole stamp; the served
  // message's slot holds the reply.
  std::string base = fs.get("gxsmf.dat");
  for (std::size_t k = 0; (k + 1) * gamedb::kMessageSize <= base.size(); ++k) {
    if (k == 1 && stray != 0) continue;  // the stray bytes, completed with zeros
    gamedb::MessageRecord r;
    std::memcpy(r.bytes.data(), base.data() + k * r.kSize, r.kSize);
    if (r.bytes[0] > 160 || r.bytes[165] != 11 || r.bytes[177] != 8) __builtin_trap();
    if (k == 0 && (r.from() != 2 || r.bytes[0] == 0)) __builtin_trap();
  }

  // No name of gxdata.dat grows past its 40 characters, and no planet is left holding less
  // than nothing: every command takes only what a planet has.
  std::string db = fs.get("gxdata.dat");
  for (std::size_t n = 0; n < gamedb::kRecordCount; ++n) {
    gamedb::GameRecord r;
    std::memcpy(r.bytes.data(), db.data() + n * r.kSize, r.kSize);
    if (r.bytes[0] > 40) __builtin_trap();
    if (n < *gamedb::planet_record(1)) continue;
    gamedb::PlanetRecord p(r);
    for (std::int16_t v : {p.fuel_ore(), p.organics(), p.equipment(), p.fighters(), p.shields(),
                           p.colonists_fuel(), p.colonists_organics(), p.colonists_equipment()}) {
      if (v < 0) __builtin_trap();
    }
    if (!(p.credits() >= 0.0)) __builtin_trap();
  }
  return 0;
}
