// A small file held whole in a transaction: the bytes written in one buffer of the file's
// length (nothing where nothing was written: the file below holds those) and a bit for each byte
// written, so that a write is a copy and a few words of bits wherever it lands, and the
// changed ranges are found again at the commit as the runs of set bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/held_bytes.h"

namespace storage {

class HeldImage {
 public:
  // An image of size bytes, none written (what data() holds there is unspecified until it
  // is); the memory of an earlier image is reused.
  void start(std::size_t size);
  // Gives up the bytes and bits, keeping their memory.
  void clear();
  void swap(HeldImage& other) noexcept {
    bytes_.swap(other.bytes_);
    bits_.swap(other.bits_);
  }

  std::size_t size() const { return bytes_.size(); }
  char* data() { return bytes_.data(); }
  const char* data() const { return bytes_.data(); }
  std::size_t capacity() const { return bytes_.capacity(); }

  // Writes bytes at offset (at most size()), the image growing to hold them; the result is
  // how many of the bytes were not written before.
  std::uint64_t write(std::size_t offset, std::string_view bytes);
  // Shortens the image to size (at most size()); the result is how many written bytes went.
  std::uint64_t cut(std::size_t size);
  // How many bytes are written.
  std::uint64_t written() const;

  // The written bytes inside [begin, end) (end at most size()) as ranges apart and not
  // touching, in the order of their offsets: each one's offset and bytes handed to f, the
  // bytes valid until the next change.
  template <typename F>
  void each_range(std::uint64_t begin, std::uint64_t end, F&& f) const {
    const auto last = static_cast<std::size_t>(end);
    for (std::size_t from = next_written(static_cast<std::size_t>(begin), last); from < last;) {
      const std::size_t to = next_unwritten(from, last);
      f(static_cast<std::uint64_t>(from), std::string_view(bytes_.data() + from, to - from));
      from = next_written(to, last);
    }
  }

 private:
  // Sets the bits of [from, to) (from < to), the result how many were clear.
  std::uint64_t mark(std::size_t from, std::size_t to);
  // The first written byte from at on, end (at most size()) when there is none before it.
  std::size_t next_written(std::size_t at, std::size_t end) const;
  // The first unwritten byte from at on, end (at most size()) when there is none before it.
  std::size_t next_unwritten(std::size_t at, std::size_t end) const;

  HeldBytes bytes_;
  std::vector<std::uint64_t> bits_;  // a bit a byte: bit i % 64 of word i / 64
};

}  // namespace storage
