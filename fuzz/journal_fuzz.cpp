// Fuzz target: the bytes as the journal of a run that did not finish, in the small universe's
// directory in memory, through recovery as a run's start does it, through --status (recovery
// in memory over the overlay, the cache above it, everything read as the status reads it) and
// through a dry run of maintenance. Nothing may crash or draw a sanitizer report; recovery
// ends with a documented outcome and leaves the files untouched whenever it refuses; the
// status and the dry run change no byte of the directory and end with a documented status.
//
// The first byte chooses how the rest is read: even, as the journal's bytes themselves; odd,
// as records to be sealed (a header of this system made first, then each record as a type
// byte, a length of two bytes, little-endian, and its payload, given a CRC with the header's
// salt and laid in blocks as the writer lays them), so that the fuzzer reaches the payloads
// behind the CRCs. Bit 1 of that byte makes the sealed header one of version 1.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "context/exit_status.h"
#include "context/start_up.h"
#include "run/options.h"
#include "run/run.h"
#include "storage/journal.h"
#include "storage/log_reader.h"
#include "storage/recovery.h"
#include "sysop/status.h"
#include "tests/support/small_universe.h"

namespace {

constexpr std::size_t kBlock = 32 * 1024;
constexpr std::uint32_t kSalt = 0x5eed1234;

void put_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Appends a record of type with payload to j as the writer lays it: zeros to the block's end
// first when it does not fit in what is left.
void seal(std::string& j, std::uint8_t type, std::string_view payload) {
  const std::size_t left = kBlock - j.size() % kBlock;
  if (left < 7 + payload.size()) j.append(left, '\0');
  put_le(j, storage::journal_record_crc(kSalt, type, payload), 4);
  put_le(j, payload.size(), 2);
  j.push_back(static_cast<char>(type));
  j.append(payload);
}

// The journal the input describes (see the top of this file).
std::string journal_of(const std::uint8_t* data, std::size_t size) {
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) return std::string(rest);
  std::string header = "ORVANTIS";
  put_le(header, (data[0] & 2) != 0 ? 1 : 2, 4);
  put_le(header, kSalt, 4);
  put_le(header, 739290151, 8);
  std::string j;
  seal(j, 1, header);
  for (std::size_t at = 0; at + 3 <= rest.size();) {
    const auto type = static_cast<std::uint8_t>(rest[at]);
    std::size_t length = static_cast<std::uint8_t>(rest[at + 1]) |
                         static_cast<std::size_t>(static_cast<std::uint8_t>(rest[at + 2])) << 8;
    at += 3;
    length = std::min({length, rest.size() - at, kBlock - 7});
    seal(j, type, rest.substr(at, length));
    at += length;
  }
  return j;
}

bool documented(int status) {
  return status == context::kExitClean || status == context::kExitTrouble ||
         status == context::kExitRefused || status == context::kExitTryLater;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const auto kUniverse = [] {
    test_support::MemoryFileSystem fs;
    test_support::make_small_universe(fs);
    return fs.snapshot();
  }();
  std::map<std::string, std::string> laid = kUniverse;
  laid[storage::kJournalName] = journal_of(data, size);

  // Recovery as the start of a run does it, through handles of the game's files.
  {
    test_support::MemoryFileSystem fs;
    fs.restore(laid);
    std::map<std::string, std::unique_ptr<storage::File>> held;
    const storage::Recovered r =
        storage::recover_journal({fs,
                                  [&](const std::string& name) -> storage::File* {
                                    auto& f = held[name];
                                    if (!f) f = fs.open(name, storage::OpenMode::kUpdate);
                                    return f.get();
                                  },
                                  context::journaled_files()})
            .outcome;
    held.clear();
    const std::map<std::string, std::string> after = fs.snapshot();
    switch (r) {
      case storage::Recovered::kNothing:
      case storage::Recovered::kDone:
        // The journal is gone, and no file but the game's own was made or changed.
        if (after.count(storage::kJournalName) != 0) __builtin_trap();
        for (const auto& [name, bytes] : after) {
          const auto was = laid.find(name);
          const bool game =
              std::find(context::journaled_files().begin(), context::journaled_files().end(),
                        name) != context::journaled_files().end();
          if (!game && (was == laid.end() || was->second != bytes)) __builtin_trap();
        }
        break;
      case storage::Recovered::kRefused:
        if (after != laid) __builtin_trap();  // nothing changed, the journal kept
        break;
      case storage::Recovered::kSetAside:
      case storage::Recovered::kFailed:
        __builtin_trap();  // nothing in memory fails, and nothing asked for the setting aside
    }
  }

  // --status: recovery in memory over the overlay, everything then read through the cache.
  {
    test_support::MemoryFileSystem fs;
    fs.restore(laid);
    std::ostringstream out, err;
    const int status = sysop::show_status(fs, out, err, ".", ".");
    if (!documented(status) || fs.snapshot() != laid) __builtin_trap();
  }

  // A dry run of maintenance: the same in memory, and the whole night after it.
  {
    test_support::MemoryFileSystem fs;
    fs.restore(laid);
    std::ostringstream out, err;
    const int status = run::run_in_directory(
        fs, out, err, run::parse_options({"--dry-run", "maint"}), ".",
        [](context::RunContext& ctx) { ctx.clock.now = [] { return std::time_t{739290151}; }; });
    if (!documented(status) || fs.snapshot() != laid) __builtin_trap();
  }
  return 0;
}
