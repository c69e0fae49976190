// The echo of each served message on standard output: the command as it came and the reply.
#pragma once

#include <array>
#include <cstdio>
#include <ostream>
#include <streambuf>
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
// tied, and when the program ends. Each piece is put straight into the stream's buffer (in the
// program, an EchoBuffer of 64 KiB), with no formatting layer between; a stream that failed
// takes nothing more.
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

// The buffer of the program's standard output when it goes to a file or a pipe: 64 KiB, into
// which the echo's pieces are copied, written to target (an unbuffered C stream, so that the
// bytes go out in one write) when it is full and when it is flushed. A write that fails makes
// the flush fail, which marks the stream over it bad.
class EchoBuffer : public std::streambuf {
 public:
  static constexpr std::size_t kSize = 1 << 16;

  explicit EchoBuffer(std::FILE* target);
  // Writes what is still held (the stream over it flushes it first, to see whether it went).
  ~EchoBuffer() override;
  EchoBuffer(const EchoBuffer&) = delete;
  EchoBuffer& operator=(const EchoBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Writes the bytes held to target and empties the buffer; false when they did not all go.
  bool drain();

  std::FILE* target_;
  std::array<char, kSize> buffer_;
};

}  // namespace gamedb
