// Word splitting and number reading of command texts.
#include <cctype>

#include "service/command.h"

namespace service {
namespace {

bool word_delimiter(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\x1a';
}
bool rest_delimiter(char c) { return c == '\t' || c == '\r' || c == '\n' || c == '\x1a'; }

}  // namespace

std::optional<std::string> Args::word() {
  while (pos_ < text_.size() && word_delimiter(text_[pos_])) ++pos_;
  if (pos_ >= text_.size()) return std::nullopt;
  std::size_t start = pos_;
  while (pos_ < text_.size() && !word_delimiter(text_[pos_])) ++pos_;
  std::string w(text_.substr(start, pos_ - start));
  if (pos_ < text_.size()) ++pos_;
  return w;
}

std::optional<std::string> Args::rest() {
  while (pos_ < text_.size() && rest_delimiter(text_[pos_])) ++pos_;
  if (pos_ >= text_.size()) return std::nullopt;
  std::size_t start = pos_;
  while (pos_ < text_.size() && !rest_delimiter(text_[pos_])) ++pos_;
  std::string r(text_.substr(start, pos_ - start));
  if (pos_ < text_.size()) ++pos_;
  return r;
}

std::optional<std::string> Args::name_word() {
  std::optional<std::string> w = word();
  if (w && w->size() > kNameMax) w->resize(kNameMax);
  return w;
}

std::optional<std::string> Args::name_rest() {
  std::optional<std::string> r = rest();
  if (r && r->size() > kNameMax) r->resize(kNameMax);
  return r;
}

std::int32_t Args::number() {
  std::optional<std::string> w = word();
  return w ? parse_number(*w) : 0;
}

int Args::currency() { return lookup_currency(word()); }

std::int32_t parse_number(std::string_view word) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  std::uint64_t value = 0;
  for (; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); ++i) {
    value = value * 10 + static_cast<std::uint64_t>(word[i] - '0');  // wraps: low bits kept
  }
  if (negative) value = ~value + 1;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

int lookup_currency(const std::optional<std::string>& token) {
  static const char* const kCodes[] = {"FU", "OR", "EQ", "CO", "FT", "SH", "CR"};
  if (!token || token->size() < 2) return -1;
  for (int i = 0; i < 7; ++i) {
    if (std::toupper(static_cast<unsigned char>((*token)[0])) == kCodes[i][0] &&
        std::toupper(static_cast<unsigned char>((*token)[1])) == kCodes[i][1]) {
      return i;
    }
  }
  return -1;
}

}  // namespace service
