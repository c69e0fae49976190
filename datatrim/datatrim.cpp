// The trim of gxdata.dat. There is never a moment without a whole gxdata.dat: the copy is
// written and synced beside it and only then renamed into its place.
#include "datatrim/datatrim.h"

#include <iostream>
#include <string>
#include <vector>

namespace datatrim {

namespace {

const char* const kDatabase = "gxdata.dat";
const char* const kScratch = "gxdata.daf";

// A failure after the scratch copy was made: it is removed, the database stays as it was.
int give_up(Disk& disk, std::unique_ptr<DiskFile>& scratch, std::ostream& err,
            const std::string& what) {
  scratch.reset();
  disk.remove(kScratch);
  err << what << "; gxdata.dat was left as it was.\n";
  return 1;
}

}  // namespace

int trim_database(Disk& disk, std::ostream& err) {
  std::unique_ptr<DiskFile> database = disk.open(kDatabase, OpenMode::kUpdate);
  if (!database) {
    bool missing = !disk.exists(kDatabase);
    err << (missing ? "cannot find gxdata.dat" : "cannot open gxdata.dat for update");
    // A scratch copy without its database may be the only copy left by a run that was cut
    // short: it is not touched.
    if (disk.exists(kScratch)) {
      err << "; gxdata.daf was left untouched, it may hold the only copy of the database";
    }
    err << ".\n";
    return 1;
  }
  if (!database->try_lock()) {
    err << "gxdata.dat is in use by another run of Orvantis or datatrim; nothing was changed.\n";
    return 1;
  }
  std::optional<std::uint64_t> size = database->size();
  if (!size) {
    err << "cannot find the length of gxdata.dat; it was left as it was.\n";
    return 1;
  }
  if (*size < kDatabaseSize) {
    err << "gxdata.dat holds " << *size << " bytes, fewer than the " << kRecordCount
        << " records of " << kRecordSize << " bytes (" << kDatabaseSize
        << ") of a whole database; it was left as it was.\n";
    return 1;
  }

  std::unique_ptr<DiskFile> scratch = disk.open(kScratch, OpenMode::kCreate);
  if (!scratch) {
    err << "cannot create gxdata.daf; gxdata.dat was left as it was.\n";
    return 1;
  }
  std::vector<unsigned char> records(kDatabaseSize);
  if (database->read_at(0, records.data(), records.size()) != static_cast<long>(records.size())) {
    return give_up(disk, scratch, err, "cannot read gxdata.dat");
  }
  if (!scratch->write_at(0, records.data(), records.size())) {
    return give_up(disk, scratch, err, "cannot write gxdata.daf");
  }
  if (!scratch->close()) return give_up(disk, scratch, err, "cannot close gxdata.daf");
  // gxdata.dat stays open, and locked, while it is replaced.
  switch (disk.replace(kScratch, kDatabase)) {
    case Replaced::kDone:
      break;
    case Replaced::kOwnerNotKept:
      return give_up(disk, scratch, err,
                     "cannot give gxdata.daf the owner, group and mode of gxdata.dat");
    case Replaced::kNotSynced:
      return give_up(disk, scratch, err, "cannot sync gxdata.daf");
    case Replaced::kNotRenamed:
      return give_up(disk, scratch, err, "cannot rename gxdata.daf to gxdata.dat");
    case Replaced::kNotDurable:
      err << "cannot sync the directory after gxdata.dat was replaced by its trimmed copy; "
             "the replacement may not survive a power failure.\n";
      return 1;
  }
  return 0;
}

}  // namespace datatrim

int datatrim_main() {
  std::unique_ptr<datatrim::Disk> disk = datatrim::make_real_disk(".");
  return datatrim::trim_database(*disk, std::cerr);
}
