// --restore: the backup put back, its line in the history and its dated line on the console.
#include "sysop/restore_record.h"

#include <optional>

#include "context/exit_status.h"
#include "context/start_up.h"
#include "gamedb/control_characters.h"
#include "gamedb/format.h"
#include "sysop/backups.h"
#include "sysop/history.h"

namespace sysop {

std::string restore_note(const std::string& name, int day) {
  return "restored " + name + ", undoing the night of game day " + std::to_string(day);
}

int restore_and_record(storage::FileSystem& fs, std::ostream& out, std::ostream& err,
                       const std::string& name, const std::string& dir_shown,
                       const std::function<void(context::RunContext&)>& prepare) {
  std::optional<RestoredBackup> restored;
  int status;
  std::time_t began;
  std::tm when;
  {
    context::RunContext ctx(fs, out, err);
    ctx.dir_shown = dir_shown;
    if (prepare) prepare(ctx);
    began = ctx.clock.now();
    when = ctx.clock.local_time(began);
    status = restore_main(ctx, name, &restored);
    context::end_run(ctx);
    ctx.files.settle();
    if (status == context::kExitClean && ctx.trouble.damaged()) status = context::kExitTrouble;
  }
  if (restored) {
    // The game as the restore left it, read as a run reads it at its start (under the lock
    // again: a run that came between is in the line's figures, as it is in the files).
    context::RunContext ctx(fs, out, err);
    ctx.dir_shown = dir_shown;
    if (prepare) prepare(ctx);
    if (context::start_run(ctx, context::Debug::kOff) == context::StartUp::kReady) {
      append_history(ctx, began, restore_note(restored->name, restored->day));
    } else {
      err << "orvantis: the game's files could not be read again after the restore (said "
             "above); its line was not added to "
          << kHistoryFile << ".\n";
      ctx.trouble.mark();
    }
    context::end_run(ctx);
    ctx.files.settle();
    if (ctx.trouble.damaged() && status == context::kExitClean) status = context::kExitTrouble;
  }
  std::string what;
  if (restored) {
    what = "restored " + restored->name + " (made before the maintenance of game day " +
           std::to_string(restored->day) + "): that night and every run after it are undone";
  } else if (status == context::kExitClean) {
    what = "the game's files already held the backup " + name + ", nothing was restored";
  } else {
    what = "the backup " + name + " was not restored";
  }
  err << gamedb::format("orvantis: %04d-%02d-%02d %02d:%02d:%02d ", when.tm_year + 1900,
                        when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec)
      << gamedb::caret_notation(dir_shown) << ": " << gamedb::caret_notation(what)
      << ", exit status " << status << ".\n";
  return status;
}

}  // namespace sysop
