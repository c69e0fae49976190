// The trim of gxdata.dat. There is never a moment without a whole gxdata.dat: the copy is
// written and synced beside it and only then renamed into its place.
#include "datatrim/datatrim.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "context/refusals.h"
#include "context/storage_lines.h"
#include "datatrim/command_line.h"
#include "storage/recovery.h"
#include "storage/scratch_file.h"

namespace datatrim {

namespace {

const char* const kDatabase = "gxdata.dat";
const char* const kScratch = "gxdata.daf";

// A failure after the scratch copy was made: it is removed, the database stays as it was.
int give_up(storage::ScratchFile& scratch, std::ostream& err, const std::string& what,
            const storage::Status& why = {}) {
  (void)scratch.discard();  // a scratch file left behind is removed by the next run's
  err << what << storage::because(why) << "; gxdata.dat was left as it was.\n";
  return kExitTrouble;
}

// The steps of the trim, in their order. Each returns the exit status when it ends the trim
// (its message said on err), and nothing when the trim goes on.
using Ended = std::optional<int>;

// A link could lead anywhere, outside the game directory too; a second name (a hard link)
// would be changed with gxdata.dat. Neither is written: refused before anything is opened,
// each such file named.
Ended refuse_links(storage::FileSystem& fs, std::ostream& err) {
  bool linked = false;
  for (const char* name : {kDatabase, kScratch}) {
    if (std::optional<std::string> line =
            context::link_refused(name, fs.link_at(name), "datatrim")) {
      err << *line;
      linked = true;
    }
  }
  return linked ? Ended(kExitRefused) : std::nullopt;
}

// Opens gxdata.dat into database and takes the lock on it. The lock must sit on the file that
// is gxdata.dat: another datatrim that ran between the open and the lock has put a new one in
// its place, which is opened and locked instead.
Ended open_and_lock(storage::FileSystem& fs, std::ostream& err, const std::string& where,
                    std::unique_ptr<storage::File>& database) {
  const storage::Status opened = fs.open(kDatabase, storage::OpenMode::kUpdate, database);
  if (!database) {
    // A missing file needs no reason: the line says it cannot be found.
    const std::string why = opened.is_not_found() ? std::string() : opened.reason();
    bool missing = !fs.exists(kDatabase);
    err << (missing ? "cannot find gxdata.dat" : "cannot open gxdata.dat for update");
    // A scratch copy without its database may be the only copy left by a run that was cut
    // short: it is not touched.
    if (fs.exists(kScratch)) {
      err << "; gxdata.daf was left untouched, it may hold the only copy of the database";
    }
    err << ".\n";
    if (!missing && !why.empty()) err << "gxdata.dat cannot be opened: " << why << ".\n";
    if (missing) {
      err << "datatrim looked for gxdata.dat in " << where
          << "; run it in the game's directory or give that with --dir DIR.\n";
    }
    return kExitRefused;
  }
  if (const std::optional<context::LockRefused> refused = context::lock_refused(
          storage::lock_at_name(fs, kDatabase, storage::OpenMode::kUpdate, database))) {
    err << refused->line;
    return refused->try_later ? kExitTryLater : kExitRefused;
  }
  return std::nullopt;
}

// Under the lock: a journal with committed work is Orvantis's to recover first; trimming
// under it would cut away records that the journal still writes.
Ended refuse_pending_journal(storage::FileSystem& fs, std::ostream& err) {
  storage::JournalDoubt doubt;
  if (!storage::journal_has_committed_work(fs, &doubt)) return std::nullopt;
  const std::string why = context::journal_doubt_words(doubt);
  if (why.empty()) {
    err << "orvantis.jnl holds the work of a run of Orvantis that did not finish; run "
           "Orvantis first to recover it. gxdata.dat was left as it was.\n";
  } else {
    err << "orvantis.jnl, the journal of a run of Orvantis, is there but " << why
        << "; run Orvantis first to recover it. gxdata.dat was left as it was.\n";
  }
  return kExitRefused;
}

// A database shorter than its 1702 records is no whole one, and is not cut.
Ended refuse_short_database(storage::File& database, std::ostream& err) {
  std::optional<std::uint64_t> size = database.size();
  if (!size) {
    err << "cannot find the length of gxdata.dat; it was left as it was.\n";
    return kExitTrouble;
  }
  if (*size < kDatabaseSize) {
    err << "gxdata.dat holds " << *size << " bytes, fewer than the " << kRecordCount
        << " records of " << kRecordSize << " bytes (" << kDatabaseSize
        << ") of a whole database; it was left as it was.\n";
    return kExitRefused;
  }
  return std::nullopt;
}

// The first 1702 records of database written to gxdata.daf, which then replaces gxdata.dat
// (which stays open, and locked, while it is replaced). Returns the exit status.
int replace_with_trimmed_copy(storage::FileSystem& fs, storage::File& database, std::ostream& err) {
  storage::ScratchFile scratch(fs, kScratch, kDatabase);
  if (const storage::Status made = scratch.create(); !made.ok()) {
    err << "cannot create gxdata.daf" << storage::because(made)
        << "; gxdata.dat was left as it was.\n";
    return kExitTrouble;
  }
  std::vector<unsigned char> records(kDatabaseSize);
  if (database.read_at(0, records.data(), records.size()) != static_cast<long>(records.size())) {
    return give_up(scratch, err, "cannot read gxdata.dat");
  }
  if (storage::Status written = scratch.file().write_at(0, records.data(), records.size());
      !written.ok()) {
    return give_up(scratch, err, "cannot write gxdata.daf", written);
  }
  if (storage::Status closed = scratch.close(); !closed.ok()) {
    return give_up(scratch, err, "cannot close gxdata.daf", closed);
  }
  const storage::Replacement replaced = scratch.commit();
  switch (replaced.outcome) {
    case storage::Replaced::kDone:
      break;
    case storage::Replaced::kOwnerNotKept:
      return give_up(scratch, err, "cannot give gxdata.daf the owner, group and mode of gxdata.dat",
                     replaced.status);
    case storage::Replaced::kNotSynced:
      return give_up(scratch, err, "cannot sync gxdata.daf", replaced.status);
    case storage::Replaced::kNotRenamed:
      return give_up(scratch, err, "cannot rename gxdata.daf to gxdata.dat", replaced.status);
    case storage::Replaced::kNotDurable:
      err << "cannot sync the directory after gxdata.dat was replaced by its trimmed copy"
          << storage::because(replaced.status)
          << "; the replacement may not survive a power failure.\n";
      return kExitTrouble;
  }
  return kExitTrimmed;
}

}  // namespace

int trim_database(storage::FileSystem& fs, std::ostream& err, const std::string& where) {
  if (Ended ended = refuse_links(fs, err)) return *ended;
  std::unique_ptr<storage::File> database;
  if (Ended ended = open_and_lock(fs, err, where, database)) return *ended;
  if (Ended ended = refuse_pending_journal(fs, err)) return *ended;
  if (Ended ended = refuse_short_database(*database, err)) return *ended;
  return replace_with_trimmed_copy(fs, *database, err);
}

}  // namespace datatrim

int datatrim_main(int argc, char** argv) {
  using namespace datatrim;
  const CommandLine line = read_command_line(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case Action::kHelp:
      std::cout << kUsage;
      return kExitTrimmed;
    case Action::kVersion:
      std::cout << kVersion;
      return kExitTrimmed;
    case Action::kUsageError:
      std::cerr << line.error << "\n" << kUsage;
      return kExitRefused;
    case Action::kTrim:
      break;
  }
  const std::string dir = line.dir.empty() ? std::string(".") : line.dir;
  std::error_code ec;
  // The directory as a sysop finds it again: absolute, with no "." or ".." and no symlink.
  const std::filesystem::path shown = std::filesystem::weakly_canonical(dir, ec);
  std::unique_ptr<storage::FileSystem> fs = storage::make_real_file_system(dir);
  return trim_database(*fs, std::cerr, ec ? dir : shown.string());
}
