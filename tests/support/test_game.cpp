// Test game directories.
#include "tests/support/test_game.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "context/start_up.h"
#include "run/run.h"

namespace gxhost {

using namespace gamedb;

// Sets up a game directory on disk and lets a test change it, open a run context on it or make
// whole runs in it. The constructor writes the blank files first, since add_trader reads and
// rewrites a record inside gxdata.dat. While a context is open, put_record and post write through
// its files; otherwise they go straight to the disk. ctx keeps one context until drop_ctx or run
// discards it.
TestGame::TestGame(const std::string& config_text)
    : fs_(storage::make_real_file_system(dir_.path())) {
  write_file(path("gxdata.dat"), std::string(kRecordCount * kRecordSize, '\0'));
  write_file(path("aliens.dat"), std::string(41 * 76, '\0'));
  write_file(path("ferrengi.dat"), std::string(41 * 70, '\0'));
  for (const char* name :
       {"gxsmf.dat", "gxopeng.dat", "convo.dat", "galabank.dat", "gxloans.dat"}) {
    write_file(path(name), "");
  }
  write_file(path("orvantis.cfg"), config_text);
  // The persona of "rec 2": a run refuses a persona slot that holds no trader.
  add_trader(2, "Zor Menth", 500);
}

GameRecord TestGame::record(std::uint16_t n) const {
  GameRecord r;
  std::vector<std::uint8_t> b =
      read_bytes(path("gxdata.dat"), std::uint64_t{n} * kRecordSize, kRecordSize);
  std::copy(b.begin(), b.end(), r.bytes.begin());
  return r;
}

void TestGame::put_record(std::uint16_t n, const GameRecord& rec) {
  // While a run context is open, through its gxdata.dat: the run keeps what it read of the
  // file in memory, and a change made behind its back would not be seen.
  storage::File* held = ctx_ ? ctx_->game_files.file("gxdata.dat") : nullptr;
  if (held) {
    if (!held->write_at(std::uint64_t{n} * kRecordSize, rec.bytes.data(), kRecordSize).ok()) {
      throw std::runtime_error("cannot write record " + std::to_string(n));
    }
    return;
  }
  write_bytes(path("gxdata.dat"), std::uint64_t{n} * kRecordSize, rec.bytes.data(), kRecordSize);
}

void TestGame::add_trader(int t, const std::string& name, std::int16_t location) {
  // The record is read first and only these two fields are changed, so whatever else the trader
  // already had stays.
  TraderRecord r = trader(t);
  r.set_name(name);
  r.set_location(location);
  put_trader(t, r);
}

void TestGame::add_planet(int p, const std::string& name, std::int16_t sector, std::int16_t owner) {
  PlanetRecord r = planet(p);
  r.set_name(name);
  r.set_sector(sector);
  r.set_owner(owner);
  put_planet(p, r);
}

void TestGame::post(std::int16_t from, const std::string& text, std::int16_t to) {
  MessageRecord m;
  m.set_text(text);
  m.set_to(to);
  m.set_from(from);
  stamp_message(m, fixed_local_time());
  storage::File* held = ctx_ ? ctx_->game_files.file("gxsmf.dat") : nullptr;
  if (held) {  // as put_record
    if (!storage::append_record(*held, m.bytes.data(), kMessageSize).ok()) {
      throw std::runtime_error("cannot post a message");
    }
    return;
  }
  std::string all = read_file(path("gxsmf.dat"));
  all.append(reinterpret_cast<const char*>(m.bytes.data()), kMessageSize);
  write_file(path("gxsmf.dat"), all);
}

MessageRecord TestGame::message(std::uint64_t k) const {
  MessageRecord m;
  std::vector<std::uint8_t> b = read_bytes(path("gxsmf.dat"), k * kMessageSize, kMessageSize);
  std::copy(b.begin(), b.end(), m.bytes.begin());
  return m;
}

std::uint64_t TestGame::message_count() const {
  // The division drops a remainder, so a partial message at the end of the file is not counted.
  return read_file(path("gxsmf.dat")).size() / kMessageSize;
}

std::tm TestGame::fixed_local_time() {
  std::tm tm{};
  tm.tm_year = 93;
  tm.tm_mon = 5;
  tm.tm_mday = 5;
  tm.tm_hour = 14;
  tm.tm_min = 22;
  tm.tm_sec = 31;
  return tm;
}

void TestGame::fix_clock(context::RunContext& c) {
  c.clock.now = [] { return kNow; };
  c.clock.local_time = [](std::time_t) { return fixed_local_time(); };
  // The run's own duration too, so that its summary line is the same however slow the
  // machine (an emulator) is.
  c.clock.steady_now = [] { return std::chrono::steady_clock::time_point{}; };
}

context::RunContext& TestGame::ctx() { return ctx_through(*fs_); }

context::RunContext& TestGame::ctx_through(storage::FileSystem& fs) {
  // An open context is returned as it is and fs is then ignored, so a test that wants its own
  // wrapper must ask before anything calls ctx, or call drop_ctx first.
  if (ctx_) return *ctx_;
  ctx_ = std::make_unique<context::RunContext>(fs, out_, err_);
  context::RunContext& c = *ctx_;
  // Caching, directory and clock are set before start_run, which already opens and reads the game
  // files, so the start-up works under them too.
  c.game_files.set_caching(caching_);
  c.dir_path = dir();
  fix_clock(c);
  context::start_run(c, {});
  // Seeded after the start-up, so a test's random numbers begin from seed 1 whatever start_run did
  // with the generator.
  c.random.seed(1);
  return c;
}

void TestGame::drop_ctx() { ctx_.reset(); }

int TestGame::run(const std::vector<std::string>& words) {
  // The old context goes first, as it holds the game files open and locked and keeps what it read
  // in memory; the new run opens them afresh.
  ctx_.reset();
  out_.str("");
  err_.str("");
  const run::Options options = run::parse_options(words);
  if (options.action != run::Action::kRun) {
    // Words that do not ask for a run get a bare context, without the fixed clock or the caching
    // choice.
    context::RunContext c(*fs_, out_, err_);
    return run::run_orvantis(c, words);  // the usage error, as the run gives it
  }
  return run::run_in_directory(*fs_, out_, err_, options, dir(), [this](context::RunContext& c) {
    c.game_files.set_caching(caching_);
    c.dir_path = dir();
    fix_clock(c);
  });
}

}  // namespace gxhost
