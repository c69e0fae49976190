// A short text held in place: a reply, a notice or a console line of up to 255 characters
// lives inside the object, so that building one touches no heap; a longer one spills over
// into a std::string.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace gamedb {

class Text {
 public:
  static constexpr std::size_t kInline = 255;

  Text() { inline_[0] = '\0'; }
  Text(const Text& other) { assign(other.view()); }
  Text& operator=(const Text& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  // Replaces the text with s (a literal, a std::string, a view).
  Text& operator=(std::string_view s) {
    assign(s);
    return *this;
  }

  const char* c_str() const { return spilled_ ? spill_.c_str() : inline_.data(); }
  const char* data() const { return c_str(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {c_str(), size_}; }
  operator std::string_view() const { return view(); }
  // A copy as a std::string, for the callers that keep one (not the path of a served
  // message).
  operator std::string() const { return std::string(view()); }

  // Adds s at the end; s may view this text. A text that outgrows the buffer spills over, as
  // one assigned does. For the replies built of fixed pieces, numbers and names, where format
  // would walk its format string.
  Text& append(std::string_view s);
  // Adds n in decimal, as "%d" (or "%u" for a value that fits) writes it.
  Text& append_decimal(long long n);

  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const Text& t) { return out << t.view(); }

  // The formatting behind format(): writes up to kInline characters into the object in one
  // pass; a longer text is formatted again into the spill string.
  friend Text format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

 private:
  void assign(std::string_view s);

  // Only the first size_ characters and the zero after them are set: a text is made without
  // filling the buffer.
  std::array<char, kInline + 1> inline_;
  std::size_t size_ = 0;
  bool spilled_ = false;
  std::string spill_;
};

}  // namespace gamedb
