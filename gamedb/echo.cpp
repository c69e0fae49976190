// The echo lines of served messages.
#include "gamedb/echo.h"

#include "gamedb/control_characters.h"

namespace gamedb {

void echo_incoming(std::ostream& out, std::string_view sender_name, std::string_view command) {
  out << "\nMessage from " << caret_notation(sender_name) << ":\n"
      << caret_notation(command) << "\n";
}

void echo_reply(std::ostream& out, int to, std::string_view reply_text) {
  out << "Message to " << to << ":\n" << shown_reply(reply_text) << "\n";
}

std::string shown_reply(std::string_view reply_text) {
  std::string_view text = shown_text(reply_text);
  // The line feed that ends the grudge report is the end of its line, no character of it.
  const bool line_end = !text.empty() && text.back() == '\n';
  if (line_end) text.remove_suffix(1);
  return caret_notation(text) + (line_end ? "\n" : "");
}

std::string_view shown_text(std::string_view reply_text) {
  if (reply_text.size() >= 2 && reply_text[0] == '~') return reply_text.substr(2);
  return reply_text;
}

}  // namespace gamedb
