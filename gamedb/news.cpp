// Lines appended to the news, with DOS line ends.
#include "gamedb/news.h"

#include <string>

#include "gamedb/control_characters.h"

namespace gamedb {

bool append_news(storage::File* gxopeng, storage::Trouble& trouble, std::string_view text) {
  std::string bytes;
  for (char c : text) {
    // Every control character but the line feed is left out (the character 26 among them).
    if (is_control_character(c) && c != '\n') continue;
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  if (gxopeng == nullptr || !storage::append(*gxopeng, bytes.data(), bytes.size()).ok()) {
    trouble.report("cannot write the news to gxopeng.dat.");
    return false;
  }
  return true;
}

}  // namespace gamedb
