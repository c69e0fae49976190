// The news file gxopeng.dat, which the game reads as DOS text: lines appended to it.
#pragma once

#include <string_view>

#include "storage/file.h"
#include "storage/trouble.h"

namespace gamedb {

// Writes text at the end of the open gxopeng.dat, each line feed stored as carriage return and
// line feed (the game reads the news as a DOS text file) and every other control character
// (the character 26 among them) left out.
// False (reported) on a failure.
bool append_news(storage::File* gxopeng, storage::Trouble& trouble, std::string_view text);

}  // namespace gamedb
