// One served message as its handler sees it: the sender, the arguments after the command
// word, and the reply being built. Every handler has the signature of Handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "context/context.h"
#include "gamedb/record.h"
#include "gamedb/text.h"
#include "service/currency.h"

namespace service {

// The words of a command text, taken one after another. A word ends at a blank, tab,
// carriage return, line feed or the character 26; the rest-of-text argument ends only at
// tab, carriage return, line feed or 26, so it keeps its blanks. The one delimiter that ends
// a word is consumed with it.
class Args {
 public:
  static constexpr std::size_t kNameMax = 79;
  explicit Args(std::string_view text = {}) : text_(text) {}
  // The next word, or nothing when the text has no more words.
  std::optional<std::string> word();
  // The same, where it lies in the text.
  std::optional<std::string_view> word_view();
  // The rest of the text up to its next tab, CR, LF or 26, or nothing when it is empty.
  std::optional<std::string> rest();
  // A name argument: the next word, or the rest of the text, cut to 79 characters.
  std::optional<std::string> name_word();
  std::optional<std::string> name_rest();
  // The same, where they lie in the text.
  std::optional<std::string_view> name_word_view();
  std::optional<std::string_view> name_rest_view();
  // The next word read as a number (see parse_number); 0 when missing.
  std::int32_t number();
  // The next word read as a number, its low 16 bits as a signed 16-bit number.
  std::int16_t number16() { return static_cast<std::int16_t>(number()); }
  // The next word looked up as a currency (lookup_currency); nothing when missing or unknown.
  std::optional<Currency> currency();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A decimal number with an optional sign, read up to the first character that is not a
// digit; no digits give 0. Its low 32 bits as a signed 32-bit number.
std::int32_t parse_number(std::string_view word);

struct Command {
  Command(context::RunContext& run, std::int16_t from) : ctx(run), sender(from) {}

  context::RunContext& ctx;
  std::int16_t sender;               // the trader who sent the message
  gamedb::TraderRecord sender_copy;  // the sender's record, read when the message is served
  Args args;                         // the command text after the command word
  std::int16_t reply_to = 0;         // the reply's addressee: the sender unless a handler says
  gamedb::Text reply_text;           // what the handler answers; empty: not recognised
  // Whether the command was carried out (the run's summary counts them); a handler calls
  // done() once the work is in place, and every refusal leaves it kRefused.
  enum class Outcome { kRefused, kDone } outcome = Outcome::kRefused;
  void done() { outcome = Outcome::kDone; }

  // One of the 12 insult words, drawn from the run's generator.
  const char* insult();
};

using Handler = void (*)(Command&);

}  // namespace service
