// The error stream's lines kept apart.
#include "context/console_lines.h"

namespace context {

void ConsoleLines::write(Kind kind, std::string_view text) {
  if (text.empty()) return;
  const bool goes_on = (open_ == Open::kMessage && kind == Kind::kMessage) ||
                       (open_ == Open::kDebug && kind == Kind::kDebug) ||
                       (open_ == Open::kProgressReturn && kind == Kind::kProgress);
  if (open_ != Open::kNone && !goes_on && text.front() != '\n') target_.put('\n');
  target_.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (watching_ && kind == Kind::kMessage) watch(text);
  switch (text.back()) {
    case '\n':
      open_ = Open::kNone;
      break;
    case '\r':
      open_ = Open::kProgressReturn;
      break;
    default:
      // A progress piece left open is a DEBUG line like any other.
      open_ = kind == Kind::kMessage ? Open::kMessage : Open::kDebug;
      break;
  }
}

void ConsoleLines::watch_first_line() {
  watching_ = true;
  watched_.clear();
  first_line_.reset();
}

void ConsoleLines::watch(std::string_view text) {
  for (char c : text) {
    if (c != '\n' && c != '\r') {
      watched_ += c;
      continue;
    }
    if (watched_.empty()) continue;  // a blank line, or the end of a progress line
    first_line_ = std::move(watched_);
    watched_.clear();
    watching_ = false;
    return;
  }
}

ConsoleLines::int_type ConsoleLines::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  write(Kind::kMessage, std::string_view(&ch, 1));
  return c;  // a failure shows in target's state, which the end of the run checks
}

std::streamsize ConsoleLines::xsputn(const char* s, std::streamsize n) {
  write(Kind::kMessage, std::string_view(s, static_cast<std::size_t>(n)));
  return n;
}

int ConsoleLines::sync() {
  target_.flush();
  return 0;
}

}  // namespace context
