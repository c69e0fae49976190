// The echo lines of served messages.
#include "gamedb/echo.h"

namespace gamedb {

void echo_incoming(std::ostream& out, std::string_view sender_name, std::string_view command) {
  out << "\nMessage from " << sender_name << ":\n" << command;
}

void echo_reply(std::ostream& out, int to, std::string_view reply_text_from_third) {
  out << "\nMessage to " << to << ":\n" << reply_text_from_third << "\n";
}

}  // namespace gamedb
