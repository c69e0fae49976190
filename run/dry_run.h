// The report of a dry run: what a real run would have changed in the game directory, file by
// file, as the overlay that kept the run's writes tells it.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "storage/overlay_file_system.h"

namespace run {

// Writes the report on err: a first line naming the directory (dir_shown), then for each
// changed file one line with the records that change and those added (by number, in the
// file's record size), the messages of gxsmf.dat that would get replies or be added (to whom,
// and the text as the echo shows it), the lines added to the news and the conversation, and a
// last line that says the random draws follow the clock. Player text and names in the
// messages and lines shown have their control characters in caret notation. A run refused at
// the start (its reason said above) that changed nothing gets one line that says so in place
// of the report.
enum class DryRunEnd { kRan, kRefused };
void report_dry_run(const std::map<std::string, storage::OverlayFileSystem::Change>& changes,
                    const std::string& dir_shown, DryRunEnd end, std::ostream& err);

}  // namespace run
