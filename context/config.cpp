// The configuration reader: orvantis.cfg is read line by line, each line a keyword and its
// value, with comments after a semicolon.
#include "context/config.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "context/decimal.h"
#include "gamedb/control_characters.h"
#include "gamedb/format.h"

namespace context {

namespace {

constexpr std::size_t kPieceMax = 199;  // characters read as one line at most
constexpr std::size_t kWordsMax = 40;   // words on a line at most
constexpr std::size_t kTextMax = 41;    // characters kept of name and bbs
constexpr std::size_t kPfilMax = 79;    // characters kept of pfil
constexpr char kEndOfText = 26;         // the DOS end-of-file mark

enum class Value { kText, kWord, kInt16, kInt32, kPlant, kFlag, kFileName };

struct Key {
  const char* word;
  Value value;
  std::string Config::*text = nullptr;
  std::int16_t Config::*int16 = nullptr;
  std::int32_t Config::*int32 = nullptr;
};

constexpr Key text_key(const char* w, std::string Config::*f, Value v) { return {w, v, f}; }
constexpr Key int16_key(const char* w, std::int16_t Config::*f, Value v = Value::kInt16) {
  return {w, v, nullptr, f};
}
constexpr Key int32_key(const char* w, std::int32_t Config::*f) {
  return {w, Value::kInt32, nullptr, nullptr, f};
}

// The keywords in the order in which they are tried.
const Key kKeys[] = {
    text_key("name", &Config::persona_name, Value::kText),
    text_key("bbs", &Config::board_name, Value::kText),
    text_key("pfil", &Config::persona_file, Value::kWord),
    int16_key("rec", &Config::persona_trader),
    int16_key("toll", &Config::toll),
    int16_key("fuel", &Config::fuel_ore_price),
    int16_key("org", &Config::organics_price),
    int16_key("equ", &Config::equipment_price),
    int16_key("col", &Config::colonists_price),
    int16_key("shld", &Config::shield_price_tens),
    int16_key("fght", &Config::fighter_price),
    int32_key("plan", &Config::planet_name_price),
    int32_key("port", &Config::port_name_price),
    int32_key("nebu", &Config::sector_name_price),
    int32_key("rent", &Config::alien_rent_price),
    int32_key("hire", &Config::ferrengi_hire_price),
    int16_key("prec", &Config::persona_planet_number),
    {"move", Value::kFlag},
    int16_key("leave", &Config::fighters_left_chance),
    int16_key("lmin", &Config::fighters_left_min),
    int16_key("lmax", &Config::fighters_left_bound),
    int16_key("tax", &Config::transfer_tax),
    int16_key("intr", &Config::savings_interest),
    int16_key("loan", &Config::loan_interest),
    int16_key("plant", &Config::repossessed_planet_owner, Value::kPlant),
    int16_key("repp", &Config::fleet_rumour_chance),
    int16_key("repn", &Config::fleet_fighters_min),
    int16_key("backups", &Config::backups_kept),
    text_key("bulletin", &Config::bulletin_name, Value::kFileName),
};

// Why a bulletin name cannot be taken: it holds a character or a part that could lead out of
// the game directory on some platform (the file the game's group may write must never lead a
// root run elsewhere). Nothing when it is a plain file name.
const char* bulletin_name_refused(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return "a slash";
  if (name.find('\\') != std::string_view::npos) return "a backslash";
  if (name.find(':') != std::string_view::npos) return "a colon";
  if (name.find("..") != std::string_view::npos) return "\"..\"";
  for (char c : name) {
    if (gamedb::is_control_character(c)) return "a control character";
  }
  return nullptr;
}

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == kEndOfText;
}

std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_separator(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !is_separator(line[i])) ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// True when word begins with keyword, compared without regard to case.
bool begins_with_keyword(std::string_view word, std::string_view keyword) {
  if (word.size() < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(word[i])) != keyword[i]) return false;
  }
  return true;
}

// The keyword that word selects: the first in table order that it begins with, except that a
// longer keyword that also fits wins (plant over plan). Nothing when none fits.
const Key* find_key(std::string_view word) {
  const Key* found = nullptr;
  for (const Key& k : kKeys) {
    std::string_view kw = k.word;
    if (begins_with_keyword(word, kw) &&
        (found == nullptr || kw.size() > std::string_view(found->word).size())) {
      found = &k;
    }
  }
  return found;
}

std::int16_t low_16_bits(std::int32_t v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v)));
}

// The transfer tax in percent as the run takes it, unsigned.
unsigned tax_percent(const Config& config) {
  return static_cast<std::uint16_t>(config.transfer_tax);
}

// Keys whose number is taken unsigned: their range is 0 to 65535.
bool taken_unsigned(std::string_view word) {
  return word == "tax" || word == "intr" || word == "loan" || word == "repn";
}

// A value word read wide: an optional sign and digits, held at +-2^62 so that a range can be
// told; where the digits end; whether there were any.
struct WideNumber {
  std::int64_t value = 0;
  std::size_t end = 0;
  bool digits = false;
};

WideNumber read_wide(std::string_view word) {
  WideNumber n;
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  constexpr std::int64_t kHeld = std::int64_t{1} << 62;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
    n.digits = true;
    if (n.value < kHeld) n.value = n.value * 10 + (word[i] - '0');
  }
  if (n.value > kHeld) n.value = kHeld;
  if (negative) n.value = -n.value;
  n.end = i;
  return n;
}

// Warns on err when the value of a number key is read other than it was written: without a
// value, with anything after its digits, or outside the key's range. read is what the key
// now holds, as the run uses it (a key taken unsigned shown from 0 to 65535).
void check_number(const Key& key, const std::vector<std::string>& words, std::int64_t read,
                  int line, std::ostream& err) {
  const std::string_view kw = key.word;
  if (words.size() < 2) {
    err << gamedb::format("orvantis.cfg line %d: %s has no value; it is read as 0.\n", line,
                          key.word);
    return;
  }
  const std::string& word = words[1];
  const WideNumber n = read_wide(word);
  std::int64_t lo = -32768, hi = 32767;
  if (key.value == Value::kInt32) lo = INT32_MIN, hi = INT32_MAX;
  if (taken_unsigned(kw)) lo = 0, hi = 65535;
  std::vector<std::string> why;
  if (n.end < word.size()) {
    why.push_back(n.digits ? "the number ends before \"" + word.substr(n.end) + "\""
                           : std::string("it holds no number"));
  }
  if (key.value == Value::kPlant) {
    if (read != parse_decimal(word)) {
      why.push_back("plant is -1 or -2, any other number stores -2");
    }
  } else if (n.value < lo || n.value > hi) {
    why.push_back(gamedb::format("%s keeps %d bits, %lld to %lld", key.word,
                                 key.value == Value::kInt32 ? 32 : 16, static_cast<long long>(lo),
                                 static_cast<long long>(hi)));
  }
  if (why.empty()) return;
  std::string reasons;
  for (const std::string& w : why) reasons += (reasons.empty() ? "" : "; ") + w;
  err << "orvantis.cfg line " << line << ": " << key.word << " \"" << word << "\" is read as "
      << read << " (" << reasons << ").\n";
}

void apply_key(const Key& key, const std::vector<std::string>& words, Config& config) {
  std::int32_t number = words.size() > 1 ? parse_decimal(words[1]) : 0;
  switch (key.value) {
    case Value::kText: {
      std::string text;
      for (std::size_t i = 1; i < words.size(); ++i) {
        if (i > 1) text += ' ';
        text += words[i];
      }
      config.*key.text = text.substr(0, kTextMax);
      break;
    }
    case Value::kWord:
      config.*key.text = words.size() > 1 ? words[1].substr(0, kPfilMax) : std::string();
      break;
    case Value::kInt16:
      config.*key.int16 = low_16_bits(number);
      break;
    case Value::kInt32:
      config.*key.int32 = number;
      break;
    case Value::kPlant:
      config.*key.int16 = number == -1 ? std::int16_t{-1} : std::int16_t{-2};
      break;
    case Value::kFlag:
      config.persona_planet_moves = true;
      break;
    case Value::kFileName:
      // Taken whole: a name cut short would be another file. One that is refused is no name.
      config.*key.text =
          words.size() > 1 && bulletin_name_refused(words[1]) == nullptr ? words[1] : std::string();
      break;
  }
}

// Handles one line (a piece of at most 199 characters) of orvantis.cfg, line number line.
// False after its message when the line holds more than 40 words.
bool parse_line(std::string_view line, int line_number, Config& config, std::ostream& err,
                ConfigLines* lines) {
  if (line.empty() || line[0] == ';' || line[0] == '\n') return true;
  std::size_t comment = line.find(';');
  if (comment != std::string_view::npos) line = line.substr(0, comment);
  std::vector<std::string> words = split_words(line);
  if (words.empty()) return true;
  if (words.size() > kWordsMax) {
    err << "\n!Too many arguments!\n";
    err << gamedb::format(
        "orvantis.cfg line %d: %d words, more than the 40 a line may hold; the run stops "
        "here.\n",
        line_number, static_cast<int>(words.size()));
    return false;
  }
  const Key* key = find_key(words[0]);
  if (key == nullptr) {
    err << gamedb::format("Unknown option : %s\n", words[0].c_str());
    err << gamedb::format("orvantis.cfg line %d: no key begins \"%s\"; the line is ignored.\n",
                          line_number, words[0].c_str());
    return true;
  }
  // The game takes a key by its first letters; a longer word is read the same way, but it
  // may have been meant as another key, or as none.
  if (words[0].size() != std::string_view(key->word).size()) {
    err << gamedb::format("orvantis.cfg line %d: \"%s\" is read as %s, the key it begins with.\n",
                          line_number, words[0].c_str(), key->word);
  }
  apply_key(*key, words, config);
  if (key->value == Value::kInt32) {
    check_number(*key, words, config.*key->int32, line_number, err);
  } else if (key->value == Value::kInt16 || key->value == Value::kPlant) {
    const std::int16_t stored = config.*key->int16;
    check_number(*key, words,
                 taken_unsigned(key->word) ? static_cast<std::uint16_t>(stored) : stored,
                 line_number, err);
  }
  if (key->int16 == &Config::transfer_tax && tax_percent(config) > 100) {
    err << gamedb::format(
        "orvantis.cfg line %d: tax %u is over 100 percent: a transfer then takes the whole "
        "shipment as tax and nothing arrives, though its reply says the goods were "
        "transferred.\n",
        line_number, tax_percent(config));
  }
  if (key->int16 == &Config::backups_kept && config.backups_kept < 0) {
    err << gamedb::format("orvantis.cfg line %d: backups %d is below 0; no backups are made.\n",
                          line_number, config.backups_kept);
  }
  if (key->value == Value::kFileName) {
    if (words.size() < 2) {
      err << gamedb::format("orvantis.cfg line %d: bulletin has no name; no bulletin is written.\n",
                            line_number);
    } else if (const char* why = bulletin_name_refused(words[1])) {
      err << gamedb::format(
          "orvantis.cfg line %d: the bulletin name \"%s\" holds %s: a bulletin is a plain file "
          "name in the game directory (--bulletin PATH writes one elsewhere); no bulletin is "
          "written.\n",
          line_number, gamedb::caret_notation(words[1]).c_str(), why);
    }
  }
  if (lines != nullptr) (*lines)[key->word] = line_number;
  return true;
}

}  // namespace

bool parse_configuration(std::string_view text, Config& config, std::ostream& err,
                         ConfigLines* lines) {
  // The file is read as DOS text: the end-of-file mark ends it, and a carriage return before a
  // line feed is part of the line end.
  if (std::size_t end = text.find(kEndOfText); end != std::string_view::npos) {
    text = text.substr(0, end);
  }
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }

  // Each line is taken in pieces of at most 199 characters, its line feed counted; every
  // piece is handled as a line of its own, except that a comment runs to the end of its line:
  // once a piece holds a semicolon, the later pieces of the same line are skipped.
  std::string_view rest = plain;
  bool in_comment = false;
  int line_number = 1;
  while (!rest.empty()) {
    std::size_t line_end = rest.find('\n');
    std::size_t len = line_end == std::string_view::npos ? rest.size() : line_end + 1;
    if (len > kPieceMax) len = kPieceMax;
    const std::string_view piece = rest.substr(0, len);
    if (!in_comment && !parse_line(piece, line_number, config, err, lines)) return false;
    if (piece.find(';') != std::string_view::npos) in_comment = true;
    if (piece.back() == '\n') {
      in_comment = false;
      ++line_number;
    }
    rest.remove_prefix(len);
  }
  return true;
}

bool read_configuration(storage::FileSystem& fs, Config& config, std::ostream& err,
                        ConfigLines* lines) {
  // Opened for reading only: a file the operator keeps read-only is read like any other.
  std::unique_ptr<storage::File> file;
  const storage::Status opened = fs.open("orvantis.cfg", storage::OpenMode::kRead, file);
  // A missing file needs no reason: the line says it cannot be found.
  const std::string why = opened.is_not_found() ? std::string() : opened.reason();
  // A directory, a FIFO or a device in its place is no configuration: it is not read (a FIFO
  // would wait for a writer, a device may never end).
  const bool regular = file && file->regular();
  std::optional<std::uint64_t> size = regular ? file->size() : std::nullopt;
  std::string text;
  if (size) {
    text.resize(static_cast<std::size_t>(*size));
    long got = file->read_at(0, text.data(), text.size());
    if (got < 0 || static_cast<std::uint64_t>(got) != *size) size.reset();
  }
  if (!size) {
    err << "\ncannot find/open orvantis.cfg\n";
    if (!why.empty()) err << "orvantis.cfg cannot be opened: " << why << ".\n";
    if (file && !regular) {
      err << "orvantis.cfg is not a regular file (a directory, a FIFO or a device).\n";
    }
    return false;
  }
  return parse_configuration(text, config, err, lines);
}

}  // namespace context
