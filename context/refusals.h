// The lines a program of Orvantis (the run, --restore, datatrim) says when the game directory
// refuses it before it changes anything: gxdata.dat that cannot be locked, a game file that is
// a link. Phrased here once from storage's outcomes; this header and its source include
// storage alone, so that datatrim, which has no game code, shares them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "storage/file.h"

namespace context {

// Why the lock on gxdata.dat was not taken, as the sysop is told it.
struct LockRefused {
  std::string line;  // ends in a line feed; says that nothing was changed
  // Another run holds the lock, or gxdata.dat keeps being replaced: the same run may work a
  // moment later (exit status 75). Otherwise the run is refused (exit status 2).
  bool try_later = false;
};

// The refusal for the outcome of locking gxdata.dat; nothing for kLocked.
std::optional<LockRefused> lock_refused(storage::LockAtName found);

// The line (ending in a line feed) for the game file name, found to be a link of kind link,
// through which program ("Orvantis", "datatrim") writes nothing; nothing for Link::kNone.
std::optional<std::string> link_refused(std::string_view name, storage::Link link,
                                        std::string_view program);

}  // namespace context
