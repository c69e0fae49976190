// A small game directory for tests: blank game files of the right sizes in a temporary
// directory, record access by raw bytes, and runs of Orvantis in-process with a fixed seed,
// a fixed clock and captured streams.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "context/context.h"
#include "gamedb/message_record.h"
#include "gamedb/record.h"
#include "tests/support/temp_dir.h"

namespace test_support {

class TestGame {
 public:
  // Blank files: gxdata.dat of 1702 zero records but trader 2, the persona of "rec 2" (Zor
  // Menth in sector 500), aliens.dat and ferrengi.dat of 41 zero records, empty gxsmf.dat,
  // gxopeng.dat, convo.dat, galabank.dat and gxloans.dat, and an orvantis.cfg of config_text.
  explicit TestGame(const std::string& config_text = "rec 2\n");

  const std::string& dir() const { return dir_.path(); }
  std::string path(const std::string& name) const { return dir_.path() + "/" + name; }

  // Records by raw number, straight from and to the files.
  gamedb::GameRecord record(std::uint16_t n) const;
  void put_record(std::uint16_t n, const gamedb::GameRecord& rec);
  gamedb::PlanetRecord planet(int p) const {
    return gamedb::PlanetRecord(record(*gamedb::planet_record(p)));
  }
  gamedb::SectorRecord sector(int s) const {
    return gamedb::SectorRecord(record(*gamedb::sector_record(s)));
  }
  gamedb::PortRecord port(int p) const {
    return gamedb::PortRecord(record(*gamedb::port_record(p)));
  }
  gamedb::TraderRecord trader(int t) const {
    return gamedb::TraderRecord(record(*gamedb::trader_record(t)));
  }
  void put_planet(int p, const gamedb::GameRecord& r) { put_record(*gamedb::planet_record(p), r); }
  void put_sector(int s, const gamedb::GameRecord& r) { put_record(*gamedb::sector_record(s), r); }
  void put_port(int p, const gamedb::GameRecord& r) { put_record(*gamedb::port_record(p), r); }
  void put_trader(int t, const gamedb::GameRecord& r) { put_record(*gamedb::trader_record(t), r); }

  // A trader with a name at a location; a planet with a name, sector and owner.
  void add_trader(int t, const std::string& name, std::int16_t location = 500);
  void add_planet(int p, const std::string& name, std::int16_t sector, std::int16_t owner);

  // Messages: appended to gxsmf.dat / read back by index.
  void post(std::int16_t from, const std::string& text, std::int16_t to = 2);
  gamedb::MessageRecord message(std::uint64_t k) const;
  std::uint64_t message_count() const;

  // A run context over this directory, started as the driver starts a run (start_run with no
  // words: the five files open and locked, records 0 and 1, orvantis.cfg, the persona's
  // records); seed 1, the clock fixed at 5 June 1993 14:22:31, streams captured in out() and
  // err(). Later calls give the same context until drop_ctx or run.
  context::RunContext& ctx();
  // The same, with the files reached through fs (a wrapper of file_system(), which must
  // outlive the context), so that a test can count or fail the calls from the start-up on.
  context::RunContext& ctx_through(storage::FileSystem& fs);
  // The real file system of this directory.
  storage::FileSystem& file_system() { return *fs_; }
  // A whole run of Orvantis in-process with the words; returns its exit status. Each call
  // starts afresh (a new context, the streams cleared).
  int run(const std::vector<std::string>& words = {});
  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }
  // Closes the context of ctx(), so that what it held in memory is gone (no write-back).
  void drop_ctx();
  // Whether the contexts and runs made from now on read the files through the run's cache
  // (they do unless told otherwise): a test of what a failed read in the middle of a run does
  // turns it off, since with the cache the files are read once, at their first use.
  void set_caching(context::Caching c) { caching_ = c; }

  // The fixed clock of test runs.
  static constexpr std::time_t kNow = 739290151;  // a moment on 5 June 1993
  static std::tm fixed_local_time();

 private:
  void fix_clock(context::RunContext& c);
  TempDir dir_;
  std::unique_ptr<storage::FileSystem> fs_;
  std::ostringstream out_, err_;
  std::unique_ptr<context::RunContext> ctx_;
  context::Caching caching_ = context::Caching::kOn;
};

}  // namespace test_support
