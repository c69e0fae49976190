// Formatting into a Text: vsnprintf straight into the inline buffer, and again into the
// spill string only for a text longer than the buffer.
#include "gamedb/format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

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

Text format(const char* fmt, ...) {
  Text out;
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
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
