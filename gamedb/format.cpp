// Formatting into a Text: the few conversions that nearly every text of the game uses are
// done here, straight into the inline buffer; any other, and a text longer than the buffer,
// go to vsnprintf (into the inline buffer, and again into the spill string for a long text).
#include "gamedb/format.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace gamedb {

void Text::assign(std::string_view s) {
  size_ = s.size();
  if (s.size() <= kInline) {
    // s may view this very buffer.
    std::memmove(inline_.data(), s.data(), s.size());
    inline_[s.size()] = '\0';
    spilled_ = false;
  } else {
    spill_.assign(s);
    spilled_ = true;
  }
}

Text& Text::append(std::string_view s) {
  if (!spilled_ && s.size() <= kInline - size_) {
    std::memmove(inline_.data() + size_, s.data(), s.size());
    size_ += s.size();
    inline_[size_] = '\0';
    return *this;
  }
  if (!spilled_) {
    // s may view the inline buffer, which stays as it is until the text is whole.
    std::string whole;
    whole.reserve(size_ + s.size());
    whole.append(inline_.data(), size_).append(s);
    spill_ = std::move(whole);
    spilled_ = true;
  } else {
    spill_.append(s);
  }
  size_ = spill_.size();
  return *this;
}

Text& Text::append_decimal(long long n) {
  // Straight into the buffer when the longest number (20 characters) fits there.
  constexpr std::size_t kLongest = 20;
  if (!spilled_ && kLongest <= kInline - size_) {
    char* end = std::to_chars(inline_.data() + size_, inline_.data() + size_ + kLongest, n).ptr;
    size_ = static_cast<std::size_t>(end - inline_.data());
    inline_[size_] = '\0';
    return *this;
  }
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  return append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

namespace {

// Writes fmt with its arguments into out, which has room for room characters and the zero
// after them, as vsnprintf would, and returns the length; nothing (out then holds any bytes)
// when fmt has a conversion other than %d, %u, %s and %%, each with at most a zero-padded
// width ("%02d"), or when the text does not fit.
std::optional<std::size_t> format_in_place(char* out, std::size_t room, const char* fmt,
                                           va_list args) {
  std::size_t n = 0;
  auto put = [&](const char* s, std::size_t len) {
    if (len > room - n) return false;
    std::memcpy(out + n, s, len);
    n += len;
    return true;
  };
  for (const char* p = fmt; *p != '\0';) {
    if (*p != '%') {
      const char* next = std::strchr(p, '%');
      const std::size_t len = next != nullptr ? static_cast<std::size_t>(next - p) : std::strlen(p);
      if (!put(p, len)) return std::nullopt;
      p += len;
      continue;
    }
    ++p;  // the '%'
    // A zero flag and a width, for numbers only.
    const bool zero_padded = *p == '0';
    std::size_t width = 0;
    if (zero_padded) {
      ++p;
      while (*p >= '0' && *p <= '9') {
        width = width * 10 + static_cast<std::size_t>(*p++ - '0');
        if (width > room) return std::nullopt;
      }
    }
    const char conversion = *p;
    if (conversion == '\0') return std::nullopt;
    ++p;
    if (conversion == '%' && !zero_padded) {
      if (!put("%", 1)) return std::nullopt;
    } else if (conversion == 's' && !zero_padded) {
      const char* s = va_arg(args, const char*);
      if (s == nullptr) return std::nullopt;
      if (!put(s, std::strlen(s))) return std::nullopt;
    } else if (conversion == 'd' || conversion == 'u') {
      // The digits, then zeros between the sign and the digits up to the width.
      char digits[16];
      char* end = conversion == 'd'
                      ? std::to_chars(digits, digits + sizeof digits, va_arg(args, int)).ptr
                      : std::to_chars(digits, digits + sizeof digits, va_arg(args, unsigned)).ptr;
      const char* first = digits;
      if (*first == '-') {
        if (!put("-", 1)) return std::nullopt;
        ++first;
      }
      const auto len = static_cast<std::size_t>(end - digits);
      for (std::size_t pad = len; pad < width; ++pad) {
        if (!put("0", 1)) return std::nullopt;
      }
      if (!put(first, static_cast<std::size_t>(end - first))) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  out[n] = '\0';
  return n;
}

}  // namespace

Text format(const char* fmt, ...) {
  Text out;
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  va_list in_place;
  va_copy(in_place, args);
  const std::optional<std::size_t> done =
      format_in_place(out.inline_.data(), Text::kInline, fmt, in_place);
  va_end(in_place);
  if (done) {
    va_end(args);
    va_end(again);
    out.size_ = *done;
    return out;
  }
  int n = std::vsnprintf(out.inline_.data(), out.inline_.size(), fmt, args);
  va_end(args);
  if (n < 0) {
    out.inline_[0] = '\0';
    n = 0;
  } else if (static_cast<std::size_t>(n) > Text::kInline) {
    // The rare long text: a second pass into the spill string.
    out.spill_.resize(static_cast<std::size_t>(n));
    std::vsnprintf(out.spill_.data(), out.spill_.size() + 1, fmt, again);
    out.spilled_ = true;
  }
  va_end(again);
  out.size_ = static_cast<std::size_t>(n);
  return out;
}

}  // namespace gamedb
