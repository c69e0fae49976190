// Fuzz target: one message of any text, from any trader, served against the small universe
// in a whole run (maintenance included when the first byte is odd). The run must end without
// a crash or a sanitizer report, every file must keep its record structure, and the served
// message's slot must hold the reply.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>

#include "driver/run.h"
#include "fuzz/small_universe.h"
#include "gamedb/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const auto kUniverse = [] {
    gamedb::MemoryFileSystem fs;
    fuzzing::make_small_universe(fs);
    return fs.snapshot();
  }();
  gamedb::MemoryFileSystem fs;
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
  fs.put("gxsmf.dat", std::string(reinterpret_cast<const char*>(m.bytes.data()), m.kSize));

  std::ostringstream out, err;
  driver::RunContext ctx(fs, out, err);
  ctx.now = [] { return std::time_t{739290151}; };
  ctx.local_time = [when](std::time_t) { return when; };
  if (maint) {
    driver::run_orvantis(ctx, {"maint"});
  } else {
    driver::run_orvantis(ctx, {});
  }

  if (fs.get("gxdata.dat").size() != kUniverse.at("gxdata.dat").size()) __builtin_trap();
  if (fs.get("gxsmf.dat").size() % gamedb::kMessageSize != 0) __builtin_trap();
  if (fs.get("aliens.dat").size() != kUniverse.at("aliens.dat").size()) __builtin_trap();
  if (fs.get("ferrengi.dat").size() != kUniverse.at("ferrengi.dat").size()) __builtin_trap();
  std::string base = fs.get("gxsmf.dat");
  gamedb::MessageRecord reply;
  std::memcpy(reply.bytes.data(), base.data(), reply.kSize);
  if (reply.from() != 2 || reply.bytes[0] == 0 || reply.bytes[0] > 160) __builtin_trap();
  return 0;
}
