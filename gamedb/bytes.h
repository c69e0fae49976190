// Fixed-size records held as their bytes, with little-endian field access, so that every
// byte no accessor names is carried through a read and a write unchanged.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gamedb {

inline std::int16_t get_i16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
inline void put_i16(std::uint8_t* p, std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<std::uint8_t>(u & 0xff);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}

// v held to the range of a signed 16-bit field, so that a count that would pass it stops at
// its end instead of wrapping.
inline std::int16_t clamp_i16(std::int32_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, INT16_MIN, INT16_MAX));
}

// The text of the length-prefixed string whose length byte is at p, in a field of width
// bytes: as many characters as the length byte gives, never more than the field holds.
inline std::string_view lstring_at(const std::uint8_t* p, std::size_t width) {
  std::size_t len = std::min<std::size_t>(p[0], width - 1);
  return std::string_view(reinterpret_cast<const char*>(p + 1), len);
}

template <std::size_t N>
struct ByteRecord {
  static constexpr std::size_t kSize = N;
  std::array<std::uint8_t, N> bytes{};

  std::int16_t i16(std::size_t off) const { return get_i16(&bytes[off]); }
  void set_i16(std::size_t off, std::int16_t v) { put_i16(&bytes[off], v); }

  // The text of the length-prefixed string whose length byte is at off, in a field of width
  // bytes: as many characters as the length byte gives, never more than the field holds.
  std::string lstring(std::size_t off, std::size_t width) const {
    return std::string(lstring_view(off, width));
  }
  // The same characters where they lie in the record (valid while the record is).
  std::string_view lstring_view(std::size_t off, std::size_t width) const {
    return lstring_at(&bytes[off], width);
  }
  // Stores text as the length byte at off and its characters, cut to max_chars, followed by
  // a zero byte when the field has room for it. Bytes after that keep what they held.
  void set_lstring(std::size_t off, std::size_t width, std::size_t max_chars,
                   std::string_view text) {
    std::size_t len = std::min({text.size(), max_chars, width - 1});
    bytes[off] = static_cast<std::uint8_t>(len);
    std::copy_n(text.begin(), len, bytes.begin() + static_cast<std::ptrdiff_t>(off + 1));
    if (off + 1 + len < off + width) bytes[off + 1 + len] = 0;
  }

  bool operator==(const ByteRecord&) const = default;
};

}  // namespace gamedb

// A signed 16-bit field at a fixed offset of a ByteRecord: field() and set_field(v).
#define GAMEDB_I16(field, off)                    \
  std::int16_t field() const { return i16(off); } \
  void set_##field(std::int16_t v) { set_i16(off, v); }
