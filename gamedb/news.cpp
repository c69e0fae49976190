// Lines appended to the news, with DOS line ends.
#include "gamedb/news.h"

#include <string>

#include "gamedb/dos_text.h"

namespace gamedb {

bool append_news(storage::File* gxopeng, storage::Trouble& trouble, std::string_view text) {
  std::string bytes;
  for (char c : text) {
    if (c == kEndOfText) continue;
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  if (gxopeng == nullptr || !storage::append(*gxopeng, bytes.data(), bytes.size())) {
    trouble.report("cannot write the news to gxopeng.dat.");
    return false;
  }
  return true;
}

}  // namespace gamedb
