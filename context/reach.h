// A game file read beside the run: the handle the run holds, or one opened for reading alone,
// for the readers that look at a file the run may not have opened (the bank's standing, the
// callers' bulletins).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "context/context.h"
#include "storage/file.h"
#include "storage/status.h"

namespace context {

// Why a file that is there could not be reached.
enum class Unreached {
  kCannotOpen,  // the open failed (the Status says why)
  kNotRegular,  // it is no regular file (a FIFO, a device, a folder): never read
};

// The line for the sysop on why name was not reached, without its line feed; each reader has
// its own words for what it does without the file.
using UnreachedLine =
    std::function<std::string(Unreached why, const char* name, const storage::Status& status)>;

// The file name as the run holds it; else name opened for reading through ctx.fs and kept in
// opened (the caller closes it). nullptr when name is not there (nothing said: a game without
// a bank has no bank files), cannot be opened or is no regular file (the line of line reported
// on ctx.trouble, and opened left empty).
storage::File* reach_file(RunContext& ctx, const char* name, std::unique_ptr<storage::File>& opened,
                          const UnreachedLine& line);

}  // namespace context
