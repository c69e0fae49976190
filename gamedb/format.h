// printf-style formatting into a Text, checked by the compiler. Texts that come from players
// or files are only ever arguments, never the format.
#pragma once

#include "gamedb/text.h"

namespace gamedb {

// The formatted text: one pass into the Text's own buffer while it fits (every reply,
// notice and console line of the game does), no heap.
Text format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace gamedb
