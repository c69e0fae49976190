// The backups of the game's files: made before a maintenance, kept to a number, listed, and
// put back by --restore.
#include "sysop/backups.h"

#include <algorithm>

#include "context/counted.h"
#include "context/exit_status.h"
#include "context/refusals.h"
#include "context/start_up.h"
#include "context/storage_lines.h"
#include "gamedb/control_characters.h"
#include "gamedb/format.h"
#include "storage/backup.h"
#include "storage/recovery.h"

namespace sysop {

using context::counted;
using context::RunContext;

const std::vector<std::string> kBackedUpFiles = {
    "gxdata.dat", "ferrengi.dat", "gxsmf.dat",   "aliens.dat",   "gxopeng.dat",
    "convo.dat",  "galabank.dat", "gxloans.dat", "fedbount.dat",
};

namespace {

// The game's file whose owner, group and mode the backups get.
constexpr const char* kOwnerModel = "gxdata.dat";

bool digits(const std::string& s, std::size_t from, std::size_t n) {
  if (from + n > s.size()) return false;
  return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(from),
                     s.begin() + static_cast<std::ptrdiff_t>(from + n),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// The game day of a backup's name, "YYYY-MM-DD-HHMMSS-dayN" or "...-dayN-K"; nothing when
// the name is not one.
std::optional<int> day_of_name(const std::string& name) {
  if (!digits(name, 0, 4) || name.size() < 22 || name[4] != '-' || !digits(name, 5, 2) ||
      name[7] != '-' || !digits(name, 8, 2) || name[10] != '-' || !digits(name, 11, 6) ||
      name.compare(17, 4, "-day") != 0) {
    return std::nullopt;
  }
  std::size_t at = 21, start = 21;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - start < 6) ++at;
  if (at == start) return std::nullopt;
  const int day = std::stoi(name.substr(start, at - start));
  if (at == name.size()) return day;
  // A second backup of the same second and day.
  if (name[at] != '-' || at + 1 == name.size() || name.size() - at > 6 ||
      !digits(name, at + 1, name.size() - at - 1)) {
    return std::nullopt;
  }
  return day;
}

std::string folder_of(const std::string& name) { return std::string(kBackupsFolder) + "/" + name; }

// The backup name given on the command line as a folder of orvantis-backups: the bare name, or
// the name after "orvantis-backups/" (with a closing slash or not); nothing when it is no name
// of a folder there.
std::optional<std::string> given_name(std::string name) {
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  for (const std::string& prefix :
       {std::string(kBackupsFolder) + "/", std::string(kBackupsFolder) + "\\"}) {
    if (name.starts_with(prefix)) name = name.substr(prefix.size());
  }
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\:") != std::string::npos) {
    return std::nullopt;
  }
  return name;
}

}  // namespace

std::vector<BackupKept> list_backups(storage::FileSystem& fs, std::vector<std::string>* others) {
  std::vector<BackupKept> kept;
  const std::optional<std::vector<storage::FolderEntry>> entries = fs.list_dir(kBackupsFolder);
  if (!entries) return kept;
  for (const storage::FolderEntry& e : *entries) {
    const std::optional<int> day = day_of_name(e.name);
    std::optional<std::vector<storage::ManifestEntry>> manifest;
    // A backup is Orvantis's own: a folder, manifest and copies that somebody else made (a
    // member of the game's group, in a folder that let them) are none, whatever they hold.
    if (day && e.kind == storage::EntryKind::kFolder &&
        fs.owned_alone(folder_of(e.name), kOwnerModel) &&
        fs.owned_alone(folder_of(e.name) + "/" + storage::kManifestName, kOwnerModel)) {
      manifest = storage::check_backup(fs, folder_of(e.name), kBackedUpFiles, nullptr);
      for (std::size_t i = 0; manifest && i < manifest->size(); ++i) {
        if (!fs.owned_alone(folder_of(e.name) + "/" + (*manifest)[i].name, kOwnerModel)) {
          manifest.reset();
        }
      }
    }
    if (!manifest) {
      if (others) others->push_back(e.name);
      continue;
    }
    BackupKept b{e.name, *day, {}};
    for (const storage::ManifestEntry& m : *manifest) b.files.push_back(m.name);
    kept.push_back(std::move(b));
  }
  // Their names sort as their times do (entries come sorted by name).
  return kept;
}

std::vector<std::string> backup_lines(const std::vector<BackupKept>& kept) {
  std::vector<std::string> lines;
  if (kept.empty()) {
    lines.push_back(std::string("orvantis: no backups in ") + kBackupsFolder + ".\n");
    return lines;
  }
  lines.push_back("orvantis: " + counted(kept.size(), "backup", "backups") + " in " +
                  kBackupsFolder + ", oldest first (orvantis --restore NAME puts one back):\n");
  for (const BackupKept& b : kept) {
    lines.push_back(gamedb::format("  %s  game day %d, %s\n",
                                   gamedb::caret_notation(b.name).c_str(), b.day,
                                   counted(b.files.size(), "file", "files").c_str()));
  }
  return lines;
}

namespace {

// The name of a backup made now, before a second one of it gets "-2".
std::string base_name(RunContext& ctx) {
  const std::tm t = ctx.local_now();
  return gamedb::format("%04d-%02d-%02d-%02d%02d%02d-day%d", t.tm_year + 1900, t.tm_mon + 1,
                        t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                        static_cast<int>(ctx.state.current_day()));
}

// "a", "a and b", "a, b and c", each shown in caret notation.
std::string listed(const std::vector<std::string>& names) {
  std::vector<std::string> shown;
  for (const std::string& name : names) shown.push_back(gamedb::caret_notation(name));
  return context::listed(shown);
}

// The partial folders left in orvantis-backups by runs that did not finish, among others (names
// there), are removed when they hold only what a backup holds (unless a dry run: remove is
// false); what is left of others is named in one line, and left alone.
void sweep_others(RunContext& ctx, std::vector<std::string> others, bool remove) {
  std::vector<std::string> left;
  for (const std::string& name : others) {
    const std::string partial_suffix = storage::kPartialSuffix;
    const bool partial =
        name.ends_with(partial_suffix) &&
        day_of_name(name.substr(0, name.size() - partial_suffix.size())).has_value();
    if (remove && partial && storage::partial_is_ours(ctx.fs, folder_of(name), kBackedUpFiles) &&
        storage::remove_folder(ctx.fs, folder_of(name))) {
      ctx.err << "orvantis: " << kBackupsFolder << "/" << name
              << ", a backup a run did not finish, removed.\n";
      continue;
    }
    left.push_back(name);
  }
  if (left.empty()) return;
  ctx.err << "orvantis: " << kBackupsFolder << " holds what is no backup of this Orvantis "
          << "(no valid manifest: a backup of an earlier build, or something else), left alone: "
          << listed(left) << ".\n";
}

}  // namespace

std::string backup_name(RunContext& ctx) {
  const std::string base = base_name(ctx);
  std::vector<std::string> there;
  if (std::optional<std::vector<storage::FolderEntry>> entries = ctx.fs.list_dir(kBackupsFolder)) {
    for (const storage::FolderEntry& e : *entries) there.push_back(e.name);
  }
  auto taken = [&](const std::string& name) {
    return std::find(there.begin(), there.end(), name) != there.end();
  };
  std::string name = base;
  for (int n = 2; taken(name); ++n) name = base + "-" + std::to_string(n);
  return name;
}

bool back_up_before_maintenance(RunContext& ctx) {
  const int keep = ctx.config.backups_kept;
  if (keep <= 0) return true;
  // A backups folder that an earlier build made with gxdata.dat's mode lets the game's group
  // plant folders in it that pass for backups; it is made Orvantis's own, as a new one is.
  if (ctx.fs.list_dir(kBackupsFolder)) {
    if (storage::Status owned =
            ctx.fs.copy_owner(kOwnerModel, kBackupsFolder, storage::Permissions::kOwn);
        !owned.ok()) {
      ctx.err << "orvantis: warning: cannot give " << kBackupsFolder << " the owner of "
              << kOwnerModel << " without write for the group and others" << storage::because(owned)
              << "; whoever may write it can put folders there that pass for backups.\n";
    }
  }
  // The backup takes the next free name after the bare one itself ("-2", ...).
  const std::string folder = folder_of(base_name(ctx));
  const storage::BackupMade made =
      storage::make_backup(ctx.fs, folder, kBackedUpFiles, kOwnerModel);
  for (const std::string& partial : made.left_alone) {
    ctx.err << "orvantis: " << gamedb::caret_notation(partial)
            << " holds what no backup holds; it is left alone, and the backup takes another "
               "name.\n";
  }
  if (!made.made) {
    ctx.trouble.report(
        "orvantis: cannot make the backup " + folder +
        " before the maintenance: " + context::backup_failure_words(made) +
        ". The maintenance did not run and nothing was changed; make room for the backup, or "
        "set backups 0 in orvantis.cfg to run without one.");
    return false;
  }
  std::string line = "orvantis: backup " + made.folder +
                     " made before the maintenance: " + counted(made.files, "file", "files") +
                     ", " + std::to_string(made.bytes) + " bytes";
  if (made.shared == made.files && made.files > 0) {
    line += " (copies that share the files' blocks on the disk)";
  }
  ctx.err << line << ".\n";
  for (const std::string& name : made.left_out) {
    ctx.err << "orvantis: " << name
            << " is not a regular file (a symbolic link, a folder or a device); the backup "
               "holds no copy of it.\n";
  }
  std::vector<std::string> others;
  std::vector<BackupKept> kept = list_backups(ctx.fs, &others);
  const std::size_t limit = static_cast<std::size_t>(keep);
  for (std::size_t k = 0; k + limit < kept.size(); ++k) {
    const std::string old = folder_of(kept[k].name);
    if (storage::remove_folder(ctx.fs, old)) {
      ctx.err << "orvantis: backup " << old << " removed: " << keep << (keep == 1 ? " is" : " are")
              << " kept (backups in orvantis.cfg).\n";
    } else {
      ctx.trouble.report("orvantis: cannot remove the old backup " + old +
                         " (something in it is not a file of a backup, or cannot be removed); "
                         "remove it by hand.");
    }
  }
  // The partials passed over were named already.
  std::erase_if(others, [&](const std::string& name) {
    return std::find(made.left_alone.begin(), made.left_alone.end(), folder_of(name)) !=
           made.left_alone.end();
  });
  sweep_others(ctx, std::move(others), true);
  return true;
}

void tell_dry_run_backup(RunContext& ctx) {
  if (ctx.config.backups_kept <= 0) return;
  std::size_t files = 0;
  if (std::optional<std::vector<storage::FolderEntry>> here = ctx.fs.list_dir(".")) {
    for (const storage::FolderEntry& e : *here) {
      if (std::find(kBackedUpFiles.begin(), kBackedUpFiles.end(), e.name) != kBackedUpFiles.end()) {
        ++files;
      }
    }
  }
  ctx.err << "orvantis: a real run would first back up " << counted(files, "file", "files")
          << " in " << folder_of(backup_name(ctx)) << " (keeping the last "
          << ctx.config.backups_kept << "); the dry run makes no backup.\n";
  tell_left_alone(ctx);
}

void tell_left_alone(RunContext& ctx) {
  std::vector<std::string> others;
  list_backups(ctx.fs, &others);
  sweep_others(ctx, std::move(others), false);
}

int restore_main(RunContext& ctx, const std::string& name,
                 std::optional<RestoredBackup>* restored) {
  const std::optional<std::string> given = given_name(name);
  const std::vector<BackupKept> kept = list_backups(ctx.fs);
  auto no_such = [&](const std::string& what) {
    ctx.err << "orvantis: there is no backup " << gamedb::caret_notation(what) << " in "
            << kBackupsFolder << "; nothing was changed.\n";
    for (const std::string& line : backup_lines(kept)) ctx.err << line;
    return context::kExitRefused;
  };
  if (!given) return no_such(name);
  // A folder named as a backup is handed to the restore even when it is not whole, so that the
  // line says what is wrong with it.
  const std::optional<std::vector<storage::FolderEntry>> there = ctx.fs.list_dir(kBackupsFolder);
  const bool named = there && day_of_name(*given) &&
                     std::any_of(there->begin(), there->end(), [&](const storage::FolderEntry& e) {
                       return e.name == *given && e.kind == storage::EntryKind::kFolder;
                     });
  if (!named) return no_such(*given);

  // The lock on gxdata.dat, as every run takes it.
  if (storage::Status opened; !ctx.game_files.open_for_run("gxdata.dat", &opened)) {
    ctx.err << "orvantis: cannot open gxdata.dat, on which a restore takes the lock"
            << storage::because(opened)
            << "; nothing was changed. Copy the backup's gxdata.dat into the game directory by "
               "hand first.\n";
    return context::kExitRefused;
  }
  if (const std::optional<context::LockRefused> refused =
          context::lock_refused(ctx.game_files.lock("gxdata.dat"))) {
    ctx.err << "orvantis: " << refused->line;
    return refused->try_later ? context::kExitTryLater : context::kExitRefused;
  }
  storage::JournalDoubt doubt;
  if (storage::journal_has_committed_work(ctx.fs, &doubt)) {
    const std::string why = context::journal_doubt_words(doubt);
    ctx.err << "orvantis: " << storage::kJournalName
            << " holds the work of a run that did not finish"
            << (why.empty() ? "" : " (" + why + ")")
            << "; run orvantis first to recover it (or set it aside with --set-aside-journal), "
               "then restore. Nothing was changed.\n";
    return context::kExitRefused;
  }
  const storage::RestoreOutcome done = storage::restore_backup(
      {ctx.fs, [&ctx](const std::string& file) { return ctx.game_files.hold(file); }},
      folder_of(*given), kBackedUpFiles, storage::new_journal_header(ctx.clock.now()));
  ctx.err << context::restore_lines(done, folder_of(*given));
  if (done.outcome == storage::Restored::kDone && restored) {
    *restored = RestoredBackup{*given, day_of_name(*given).value_or(0)};
  }
  switch (done.outcome) {
    case storage::Restored::kNothing:
    case storage::Restored::kDone:
      return context::kExitClean;
    case storage::Restored::kRefused:
      return context::kExitRefused;
    case storage::Restored::kFailed:
    case storage::Restored::kUnfinished:
      return context::kExitTrouble;
  }
  return context::kExitTrouble;
}

}  // namespace sysop
