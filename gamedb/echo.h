// The echo of each served message on standard output: the command as it came and the reply.
#pragma once

#include <ostream>
#include <string_view>

namespace gamedb {

// The echo lines on standard output: "\nMessage from %s:\n%s" and "\nMessage to %d:\n%s\n".
// They are not flushed line by line (a large base would cost two writes per message): the
// program's standard output is flushed before each line on standard error, to which it is
// tied, and when the program ends.
void echo_incoming(std::ostream& out, std::string_view sender_name, std::string_view command);
void echo_reply(std::ostream& out, int to, std::string_view reply_text_from_third);

}  // namespace gamedb
