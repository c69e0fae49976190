// A game file reached beside the run: held, or opened for reading.
#include "context/reach.h"

namespace context {

storage::File* reach_file(RunContext& ctx, const char* name, std::unique_ptr<storage::File>& opened,
                          const UnreachedLine& line) {
  if (storage::File* held = ctx.game_files.file(name)) return held;
  const storage::Status status = ctx.fs.open(name, storage::OpenMode::kRead, opened);
  if (!opened) {
    // Not found: the file is not there, which is no fault of the game.
    if (!status.is_not_found()) ctx.trouble.report(line(Unreached::kCannotOpen, name, status));
    return nullptr;
  }
  if (!opened->regular()) {
    ctx.trouble.report(line(Unreached::kNotRegular, name, status));
    opened.reset();
  }
  return opened.get();
}

}  // namespace context
