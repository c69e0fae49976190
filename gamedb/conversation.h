// The persona's conversation file convo.dat: entries appended to it.
#pragma once

#include <string_view>

#include "storage/file.h"
#include "storage/trouble.h"

namespace gamedb {

// Appends one entry to convo.dat: the speaker line "~1Zor Menth~2:\r\n" and then speech,
// byte for byte but for any character 26, which is left out. convo.dat is never created: when
// it is missing the entry is skipped and false returned without a report; an existing file
// that cannot be opened, and a failed write, are reported.
bool append_conversation(storage::FileSystem& fs, storage::Trouble& trouble,
                         std::string_view speech);

}  // namespace gamedb
