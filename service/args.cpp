// Word splitting and number reading of command texts.

#include <array>

#include "context/decimal.h"
#include "service/command.h"

namespace service {
namespace {

// Whether each of the 256 bytes ends a word (or a rest-of-text argument), looked up at once.
constexpr std::array<bool, 256> delimiters(bool blank_too) {
  std::array<bool, 256> is{};
  for (char c : {'\t', '\r', '\n', '\x1a'}) is[static_cast<unsigned char>(c)] = true;
  is[static_cast<unsigned char>(' ')] = blank_too;
  return is;
}
constexpr std::array<bool, 256> kWordDelimiters = delimiters(true);
constexpr std::array<bool, 256> kRestDelimiters = delimiters(false);

bool word_delimiter(char c) { return kWordDelimiters[static_cast<unsigned char>(c)]; }
bool rest_delimiter(char c) { return kRestDelimiters[static_cast<unsigned char>(c)]; }

// The piece of text that starts at pos after any delimiters and runs to the next delimiter,
// which is consumed with it; nothing when only delimiters are left. The piece views text.
// The scan works on a copy of pos in a local, stored once at the end: the characters read
// are chars, which the compiler must take to alias pos itself, so a scan through the
// reference would store pos at every character.
template <bool (*delimiter)(char)>
std::optional<std::string_view> take(std::string_view text, std::size_t& pos) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t at = pos;
  while (at < size && delimiter(data[at])) ++at;
  if (at >= size) {
    pos = at;
    return std::nullopt;
  }
  const std::size_t start = at;
  while (at < size && !delimiter(data[at])) ++at;
  const std::string_view piece(data + start, at - start);
  pos = at < size ? at + 1 : at;
  return piece;
}

std::optional<std::string> copied(std::optional<std::string_view> piece) {
  if (!piece) return std::nullopt;
  return std::string(*piece);
}

// A name argument holds at most 79 characters.
std::optional<std::string_view> cut_to_name(std::optional<std::string_view> name) {
  if (name && name->size() > Args::kNameMax) name->remove_suffix(name->size() - Args::kNameMax);
  return name;
}

}  // namespace

std::optional<std::string> Args::word() { return copied(word_view()); }

std::optional<std::string_view> Args::word_view() { return take<word_delimiter>(text_, pos_); }

std::optional<std::string> Args::rest() { return copied(take<rest_delimiter>(text_, pos_)); }

std::optional<std::string> Args::name_word() { return copied(name_word_view()); }

std::optional<std::string> Args::name_rest() { return copied(name_rest_view()); }

std::optional<std::string_view> Args::name_word_view() { return cut_to_name(word_view()); }

std::optional<std::string_view> Args::name_rest_view() {
  return cut_to_name(take<rest_delimiter>(text_, pos_));
}

// A number or a currency is read from the word where it lies in the text, never copied out.
std::int32_t Args::number() {
  std::optional<std::string_view> w = take<word_delimiter>(text_, pos_);
  return w ? parse_number(*w) : 0;
}

std::optional<Currency> Args::currency() {
  return lookup_currency(take<word_delimiter>(text_, pos_));
}

std::int32_t parse_number(std::string_view word) { return context::parse_decimal(word); }

}  // namespace service
