// The echo lines of served messages, put straight into the buffer of the output stream (no
// formatting layer between: each piece is copied into the buffer as it is).
#include "gamedb/echo.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "gamedb/control_characters.h"

namespace gamedb {
namespace {

// shown_in_caret_notation for each of the 256 bytes, looked up without a test per kind.
constexpr std::array<bool, 256> kShownInCaretNotation = [] {
  std::array<bool, 256> shown{};
  for (std::size_t c = 0; c < shown.size(); ++c) {
    shown[c] = shown_in_caret_notation(static_cast<char>(c));
  }
  return shown;
}();

// True whenever one of the eight bytes of word is a control character (the tab among them),
// and now and then when none is: the quick look of the echo, whose answer true is followed by
// a look at each character. A byte b below 32 borrows in b - 32 (the lowest such byte is
// always found: a borrow starts only at one); 127 + 1 sets the top bit, and a carry from a
// byte 255 below it only adds to that (a byte 126 after a 255 is the "now and then"). The
// bytes whose own top bit is set are none of them.
bool may_hold_control_character(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kTops = 0x8080808080808080u;
  return (((word - kOnes * 32) | (word + kOnes)) & ~word & kTops) != 0;
}

// may_hold_control_character of either of two words, in one test.
bool may_hold_control_character(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kTops = 0x8080808080808080u;
  return (((((a - kOnes * 32) | (a + kOnes)) & ~a) | (((b - kOnes * 32) | (b + kOnes)) & ~b)) &
          kTops) != 0;
}

// Eight characters of text as one word.
std::uint64_t word_at(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The place of the first character of s[from, to) that caret notation shows, or to.
std::size_t first_shown(std::string_view s, std::size_t from, std::size_t to) {
  for (; from < to; ++from) {
    if (kShownInCaretNotation[static_cast<unsigned char>(s[from])]) return from;
  }
  return to;
}

// The place of the first character of s from at on that caret notation shows, or s.size():
// eight characters at a time while none of them is a control character (nearly all text),
// one at a time through the eight that hold one. The last one to eight characters are
// looked at as the word of the last eight, which may take in some already looked at: only a
// tab can be among those, and the characters are then looked at one at a time.
std::size_t next_shown_in_caret_notation(std::string_view s, std::size_t at) {
  const std::size_t n = s.size();
  if (n - at < 8) return first_shown(s, at, n);
  for (; n - at > 8; at += 8) {
    if (!may_hold_control_character(word_at(s.data() + at))) continue;
    const std::size_t found = first_shown(s, at, at + 8);
    if (found != at + 8) return found;
  }
  if (!may_hold_control_character(word_at(s.data() + n - 8))) return n;
  return first_shown(s, at, n);
}

// One echo line, put together here and then put into the stream's buffer in one piece (a
// longer one in pieces of the size of this one); the stream is marked bad when the buffer
// does not take it all.
class Line {
 public:
  explicit Line(std::ostream& out) : out_(out) {}

  Line& text(std::string_view s) {
    append(s.data(), s.size());
    return *this;
  }
  // s with each control character but the tab in caret notation, as caret_notation gives it:
  // the runs between them (nearly always the whole of s) copied whole.
  Line& caret_notation(std::string_view s) {
    if (copied_whole(s)) return *this;
    return in_runs(s);
  }
  Line& number(int n) {
    if (held_ + kNumberMax > buffer_.size()) send();
    held_ = static_cast<std::size_t>(
        std::to_chars(buffer_.data() + held_, buffer_.data() + buffer_.size(), n).ptr -
        buffer_.data());
    return *this;
  }
  void send() {
    const auto size = static_cast<std::streamsize>(held_);
    std::streambuf* buf = out_.rdbuf();
    if (held_ != 0 && (buf == nullptr || buf->sputn(buffer_.data(), size) != size)) {
      out_.setstate(std::ios::badbit);
    }
    held_ = 0;
  }

 private:
  static constexpr std::size_t kNumberMax = 11;  // "-2147483648"

  // caret_notation of a text that copied_whole did not take: the runs between the characters
  // shown in caret notation copied whole.
  Line& in_runs(std::string_view s) {
    std::size_t run = 0;
    for (;;) {
      const std::size_t at = next_shown_in_caret_notation(s, run);
      append(s.data() + run, at - run);
      if (at == s.size()) return *this;
      const char caret[2] = {'^', caret_partner(s[at])};
      append(caret, 2);
      run = at + 1;
    }
  }

  void append(const char* s, std::size_t n) {
    if (n == 0) return;  // an empty piece may have no bytes at all (s null)
    // Nearly every piece fits in what is left.
    if (n <= buffer_.size() - held_) {
      std::memcpy(buffer_.data() + held_, s, n);
      held_ += n;
      return;
    }
    while (n != 0) {
      if (held_ == buffer_.size()) send();
      const std::size_t piece = std::min(n, buffer_.size() - held_);
      std::memcpy(buffer_.data() + held_, s, piece);
      held_ += piece;
      s += piece;
      n -= piece;
    }
  }

  // Copies s into the line sixteen characters at a time while looking at them, when s is
  // eight characters or more, fits in what is left of the line and holds no control character
  // (a tab included): nearly every name and text. The last one to eight characters go as the
  // word of the last eight, over the same characters copied already. False, with nothing
  // added (the bytes past the line's end may have changed), for any other s.
  bool copied_whole(std::string_view s) {
    const std::size_t n = s.size();
    if (n < 8 || n > buffer_.size() - held_) return false;
    char* out = buffer_.data() + held_;
    std::size_t at = 0;
    for (; n - at > 16; at += 16) {
      const std::uint64_t a = word_at(s.data() + at), b = word_at(s.data() + at + 8);
      if (may_hold_control_character(a, b)) return false;
      std::memcpy(out + at, &a, sizeof a);
      std::memcpy(out + at + 8, &b, sizeof b);
    }
    if (n - at > 8) {
      const std::uint64_t word = word_at(s.data() + at);
      if (may_hold_control_character(word)) return false;
      std::memcpy(out + at, &word, sizeof word);
    }
    const std::uint64_t last = word_at(s.data() + n - 8);
    if (may_hold_control_character(last)) return false;
    std::memcpy(out + n - 8, &last, sizeof last);
    held_ += n;
    return true;
  }

  std::ostream& out_;
  std::array<char, 512> buffer_;
  std::size_t held_ = 0;
};

// The reply's shown text and whether a line feed that ends it is the end of its line.
std::string_view shown_line(std::string_view reply_text, bool& line_end) {
  std::string_view text = shown_text(reply_text);
  // The line feed that ends the grudge report is the end of its line, no character of it.
  line_end = !text.empty() && text.back() == '\n';
  if (line_end) text.remove_suffix(1);
  return text;
}

}  // namespace

void echo_incoming(std::ostream& out, std::string_view sender_name, std::string_view command) {
  // A stream that failed takes nothing more, as with the stream's own output operations.
  if (!out.good()) return;
  Line(out)
      .text("\nMessage from ")
      .caret_notation(sender_name)
      .text(":\n")
      .caret_notation(command)
      .text("\n")
      .send();
}

void echo_reply(std::ostream& out, int to, std::string_view reply_text) {
  if (!out.good()) return;
  bool line_end = false;
  const std::string_view text = shown_line(reply_text, line_end);
  Line(out)
      .text("Message to ")
      .number(to)
      .text(":\n")
      .caret_notation(text)
      .text(line_end ? "\n\n" : "\n")
      .send();
}

std::string shown_reply(std::string_view reply_text) {
  bool line_end = false;
  std::string_view text = shown_line(reply_text, line_end);
  return caret_notation(text) + (line_end ? "\n" : "");
}

std::string_view shown_text(std::string_view reply_text) {
  if (reply_text.size() >= 2 && reply_text[0] == '~') return reply_text.substr(2);
  return reply_text;
}

EchoBuffer::EchoBuffer(std::FILE* target) : target_(target) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

EchoBuffer::~EchoBuffer() { drain(); }

bool EchoBuffer::drain() {
  const std::size_t held = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return held == 0 || std::fwrite(buffer_.data(), 1, held, target_) == held;
}

EchoBuffer::int_type EchoBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize EchoBuffer::xsputn(const char* s, std::streamsize n) {
  // Nearly every piece (an echo line) fits in what is left.
  if (n <= epptr() - pptr()) {
    if (n > 0) std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }
  std::streamsize done = 0;
  while (done < n) {
    if (pptr() == epptr() && !drain()) break;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize piece = std::min(room, n - done);
    std::memcpy(pptr(), s + done, static_cast<std::size_t>(piece));
    pbump(static_cast<int>(piece));
    done += piece;
  }
  return done;
}

int EchoBuffer::sync() { return drain() && std::fflush(target_) == 0 ? 0 : -1; }

}  // namespace gamedb
