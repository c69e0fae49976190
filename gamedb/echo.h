// The echo of each served message on standard output: the command as it came and the reply.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace gamedb {

// The echo of one served message, "\nMessage from %s:\n%s" and "\nMessage to %d:\n%s\n",
// byte for byte on standard output. The line feed that ends the command's line is written
// with the command (echo_incoming) and not at the start of the reply's echo, so that a line
// on standard error between the two (a DEBUG line of the command) starts a line of its own
// when both streams go to one log; standard output alone holds the same bytes.
//
// The lines are not flushed one by one (a large base would cost two writes per message): the
// program's standard output is flushed before each line on standard error, to which it is
// tied, and when the program ends.
//
// The sender's name and the command are shown with their control characters in caret
// notation (gamedb/control_characters.h), the reply's text as shown_reply gives it.
void echo_incoming(std::ostream& out, std::string_view sender_name, std::string_view command);

// The reply's echo shows its text without the display code it begins with ("~5"); a text
// that begins with no display code (some replies, the bank's) is shown whole.
void echo_reply(std::ostream& out, int to, std::string_view reply_text);

// The text of a reply as its echo shows it: from its third character when it begins with a
// display code (a tilde and one character), otherwise whole.
std::string_view shown_text(std::string_view reply_text);

// The reply text as the console shows it: shown_text, its control characters in caret
// notation but for a line feed that ends it (the grudge report's).
std::string shown_reply(std::string_view reply_text);

}  // namespace gamedb
