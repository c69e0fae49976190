// The start of the sysop's read-only tools, one for all of them.
#include "sysop/read_only_run.h"

#include "context/exit_status.h"
#include "context/start_up.h"
#include "storage/overlay_file_system.h"

namespace sysop {

int read_only_run(const ReadOnlyRun& run, const std::function<int(context::RunContext&)>& look) {
  // Every write is kept in memory: the directory cannot change, whatever is read.
  storage::OverlayFileSystem overlay(run.fs);
  context::RunContext ctx(overlay, run.out, run.err);
  ctx.dir_shown = run.dir_shown;
  ctx.dir_path = run.dir_path;
  if (run.prepare) run.prepare(ctx);
  int status = context::kExitClean;
  // The journal is recovered in the overlay's memory alone: the lines say it is pending.
  switch (context::start_run(ctx, context::Debug::kOff, context::SetAsideJournal::kNo,
                             context::JournalTold::kPending)) {
    case context::StartUp::kReady:
      status = look(ctx);
      if (status == context::kExitClean && ctx.trouble.damaged()) status = context::kExitTrouble;
      break;
    case context::StartUp::kRefused:
    case context::StartUp::kFailed:  // recovery in memory failed part way (said on err)
      status = context::kExitRefused;
      break;
    case context::StartUp::kInUse:
      status = context::kExitTryLater;
      break;
  }
  context::end_run(ctx);  // the lock goes with gxdata.dat
  return status;
}

}  // namespace sysop
