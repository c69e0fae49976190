// The echo lines of served messages.
#include "gamedb/echo.h"

namespace gamedb {

void echo_incoming(std::ostream& out, std::string_view sender_name, std::string_view command) {
  out << "\nMessage from " << sender_name << ":\n" << command << "\n";
}

void echo_reply(std::ostream& out, int to, std::string_view reply_text) {
  out << "Message to " << to << ":\n" << shown_text(reply_text) << "\n";
}

std::string_view shown_text(std::string_view reply_text) {
  if (reply_text.size() >= 2 && reply_text[0] == '~') return reply_text.substr(2);
  return reply_text;
}

}  // namespace gamedb
