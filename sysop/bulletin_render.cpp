// The ANSI and ASCII renderings of a bulletin, and the SAUCE record.
#include "sysop/bulletin_render.h"

#include <cstring>

#include "gamedb/format.h"

namespace sysop {

namespace {

// The SGR parameters of each tone: each begins with 0, so that one sequence gives the whole
// state, and none sets a background (a line end with a background colour in force paints the
// next line on some terminals).
const char* sgr_of(Tone tone) {
  switch (tone) {
    case Tone::kPlain:
      return "0;37";
    case Tone::kFrame:
      return "0;1;34";
    case Tone::kTitle:
      return "0;1;33";
    case Tone::kHeading:
      return "0;1;36";
    case Tone::kCode:
      return "0;1;32";
    case Tone::kFigure:
      return "0;1;37";
    case Tone::kVoice:
      return "0;33";
    case Tone::kName:
      return "0;1;35";
    case Tone::kAlarm:
      return "0;1;31";
  }
  return "0";
}

bool control(unsigned char b) { return b < 32 || b == 127; }

// An ASCII character for each code page 437 character the bulletin draws with; '?' for any
// other byte above 126.
char ascii_of(unsigned char b) {
  switch (b) {
    case 0xCD:  // ═
      return '=';
    case 0xBA:  // ║
      return '|';
    case 0xC9:  // ╔
    case 0xBB:  // ╗
    case 0xC8:  // ╚
    case 0xBC:  // ╝
      return '+';
    case 0xC4:  // ─
      return '-';
    case 0xFE:  // ■
      return '*';
    case 0xB0:  // ░
      return '.';
    case 0xB1:  // ▒
      return ':';
    case 0xB2:  // ▓
      return '#';
    default:
      return '?';
  }
}

void put_field(std::array<std::uint8_t, kSauceSize>& r, std::size_t at, std::size_t width,
               const std::string& text) {
  for (std::size_t i = 0; i < width; ++i) {
    unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    if (c < 32 || c > 126) c = '?';
    r[at + i] = c;
  }
}

void put_le(std::array<std::uint8_t, kSauceSize>& r, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    r[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::array<std::uint8_t, kSauceSize> sauce_record(const SauceFields& f) {
  std::array<std::uint8_t, kSauceSize> r{};
  std::memcpy(r.data(), "SAUCE00", 7);
  put_field(r, 7, 35, f.title);
  put_field(r, 42, 20, f.author);
  put_field(r, 62, 20, f.group);
  const int year = (f.date.tm_year + 1900) % 10000;
  put_field(r, 82, 8,
            gamedb::format("%04d%02d%02d", year < 0 ? 0 : year, f.date.tm_mon + 1, f.date.tm_mday));
  put_le(r, 90, f.file_size, 4);
  r[94] = 1;  // data type: character
  r[95] = 1;  // file type: ANSI
  put_le(r, 96, f.columns, 2);
  put_le(r, 98, f.lines, 2);
  // TInfo3 and TInfo4 (100 to 103), the comment count (104), the flags (105) and the 22 bytes
  // of TInfoS (106 to 127) stay 0.
  return r;
}

std::string render_ansi(const Bulletin& bulletin, const std::tm& made) {
  std::string out;
  const char* current = nullptr;
  for (const BulletinLine& line : bulletin.lines) {
    for (const Span& span : line.spans) {
      const char* sgr = sgr_of(span.tone);
      if (current == nullptr || std::strcmp(current, sgr) != 0) {
        out += "\x1b[";
        out += sgr;
        out += 'm';
        current = sgr;
      }
      for (char c : span.text) out += control(static_cast<unsigned char>(c)) ? '?' : c;
    }
    out += "\r\n";
  }
  out += "\x1b[0m";
  SauceFields fields;
  fields.title = gamedb::format("Orvantis bulletin, game day %d", bulletin.game_day);
  fields.date = made;
  fields.file_size = static_cast<std::uint32_t>(out.size());
  fields.lines = static_cast<std::uint16_t>(bulletin.lines.size());
  out += kSubstitute;
  const std::array<std::uint8_t, kSauceSize> sauce = sauce_record(fields);
  out.append(reinterpret_cast<const char*>(sauce.data()), sauce.size());
  return out;
}

std::string render_ascii(const Bulletin& bulletin) {
  std::string out;
  for (const BulletinLine& line : bulletin.lines) {
    for (const Span& span : line.spans) {
      for (char c : span.text) {
        const auto b = static_cast<unsigned char>(c);
        if (control(b)) {
          out += '?';
        } else if (b > 126) {
          out += span.source == Source::kPlayer ? '?' : ascii_of(b);
        } else {
          out += c;
        }
      }
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace sysop
