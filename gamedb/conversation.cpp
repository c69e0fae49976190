// Entries appended to the persona's conversation file.
#include "gamedb/conversation.h"

#include <memory>
#include <string>

#include "gamedb/dos_text.h"

namespace gamedb {

bool append_conversation(storage::FileSystem& fs, storage::Trouble& trouble,
                         std::string_view speech) {
  std::unique_ptr<storage::File> convo;
  const storage::Status opened = fs.open("convo.dat", storage::OpenMode::kUpdate, convo);
  if (!convo) {
    // A missing convo.dat is the game's choice; one that is there and cannot be opened (a
    // symbolic link that leads round in a loop among them) loses the entry, which the sysop
    // has to hear of.
    if (!opened.is_not_found() || fs.exists("convo.dat")) {
      trouble.report("cannot open convo.dat for update" + storage::because(opened) + ".");
    }
    return false;
  }
  const std::string entry = "~1Zor Menth~2:\r\n" + without_end_of_text(speech);
  if (storage::Status written = storage::append(*convo, entry.data(), entry.size());
      !written.ok()) {
    trouble.report("cannot write to convo.dat" + storage::because(written) + ".");
    return false;
  }
  return true;
}

}  // namespace gamedb
