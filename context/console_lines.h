// The run's error stream as lines: every message the run writes there starts on a line of its
// own, also when it follows a DEBUG line that is still open (the game writes some in pieces,
// "DEBUG : Zorplanetsector: 12 " then " 40 ") or a progress line that a terminal rewrites in
// place (it ends with a carriage return). The texts themselves are written as they are; only
// a line feed is put between a line left open and a message of another kind.
#pragma once

#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace context {

class ConsoleLines : public std::streambuf {
 public:
  // What a piece of text written to the stream is.
  enum class Kind {
    kMessage,   // any line of the run but a DEBUG line: the banner, progress, failures
    kDebug,     // a piece of a DEBUG line; it goes on a DEBUG line left open
    kProgress,  // a progress line that ends with a carriage return on a terminal
  };

  // Writes to target, through its own write so that what target is tied to (standard
  // output, for standard error) is flushed first.
  explicit ConsoleLines(std::ostream& target) : target_(target) {}

  // Writes text as a piece of kind to target, after a line feed when a line of another kind
  // was left open (a progress line ended by a carriage return counts as open but for another
  // progress line) and text does not begin with a line feed itself. Whatever goes to the
  // stream otherwise is a kMessage.
  void write(Kind kind, std::string_view text);

  // Keeps the first line of message text (kMessage, not empty, without its line feed) that
  // is written from now on, forgetting one kept before: what a refused start-up said first.
  void watch_first_line();
  // The line kept since the last watch_first_line; nothing while none has ended yet.
  const std::optional<std::string>& first_line() const { return first_line_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // The line the last piece left: ended by a line feed (or none yet), open after a piece of a
  // kind, or a progress line ended by a carriage return.
  enum class Open { kNone, kMessage, kDebug, kProgressReturn };

  // Takes the message text into the first line watched for, while one is.
  void watch(std::string_view text);

  std::ostream& target_;
  Open open_ = Open::kNone;
  bool watching_ = false;
  std::string watched_;  // the part of the watched line written so far
  std::optional<std::string> first_line_;
};

// An output stream over its own ConsoleLines.
class ConsoleLinesStream : public std::ostream {
 public:
  explicit ConsoleLinesStream(std::ostream& target) : std::ostream(nullptr), lines_(target) {
    rdbuf(&lines_);
  }
  ConsoleLines& lines() { return lines_; }

 private:
  ConsoleLines lines_;
};

}  // namespace context
