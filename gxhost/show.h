// Readable views of a game directory, for people and for scripts: records as one
// "field: value" line each, messages, news and conversation with their line ends shown as
// line ends and their display codes taken out (or kept, on request).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "storage/file.h"

namespace gxhost {

enum class DisplayCodes { kStrip, kKeep };

// text made readable: each display code (a tilde and the character after it) taken out
// unless codes is kKeep; CR LF, a lone CR and a lone LF become one line feed; any other
// byte below 32 or above 126 is shown as \xNN.
std::string readable(std::string_view text, DisplayCodes codes);

// Which messages to show: those to trader to and from trader from, when given.
struct MessageFilter {
  std::optional<int> to, from;
};

// The messages of gxsmf.dat that pass filter: each with its index, sender, addressee, time
// and date, then its text indented. False (with a message on err) when gxsmf.dat is missing.
bool show_messages(storage::FileSystem& fs, const MessageFilter& filter, DisplayCodes codes,
                   std::ostream& out, std::ostream& err);

// The record of a kind: "header", "state", "trader", "sector", "port", "planet" (numbered in
// gxdata.dat) or "alien", "ferrengi" (records 0 to 40 of their rosters). False (with a
// message on err) for an unknown kind, a number outside its table or a missing file.
bool show_record(storage::FileSystem& fs, const std::string& kind, int n, std::ostream& out,
                 std::ostream& err);

// A text file of the game (gxopeng.dat, convo.dat) made readable. False (with a message on
// err) when it is missing.
bool show_text_file(storage::FileSystem& fs, const std::string& name, DisplayCodes codes,
                    std::ostream& out, std::ostream& err);

}  // namespace gxhost
