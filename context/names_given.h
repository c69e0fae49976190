// The names given in one night, kept packed: a long night of naming commands holds them in
// a few blocks of a fixed size, never in one array that doubles (and is moved) as it grows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace context {

// A name given tonight by PO, NE or PL: what was named (a port by its sector's number, a
// sector, a planet by its number) and the name as it was stored.
struct NameGiven {
  enum class Kind { kPort, kSector, kPlanet };
  Kind kind = Kind::kPort;
  int number = 0;
  std::string name;
  bool operator==(const NameGiven&) const = default;
};

// The names given, in the order they were added. Each takes six bytes and its characters
// (a name is at most kNameMax characters: the game's slots hold 40), packed one after
// another in blocks of kBlockSize bytes; memory grows a block at a time and nothing held is
// ever moved.
class NamesGiven {
 public:
  static constexpr std::size_t kNameMax = 255;
  static constexpr std::size_t kBlockSize = 4096;

  NamesGiven() = default;
  NamesGiven(std::initializer_list<NameGiven> names);
  NamesGiven(const NamesGiven& other);
  NamesGiven& operator=(const NamesGiven& other);
  NamesGiven(NamesGiven&&) noexcept = default;
  NamesGiven& operator=(NamesGiven&&) noexcept = default;

  // Adds a name after the others; its characters past kNameMax are left out.
  void push_back(const NameGiven& given);
  void add(NameGiven::Kind kind, int number, std::string_view name);
  void clear();

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // The first n names (all of them when there are fewer), as values.
  std::vector<NameGiven> first(std::size_t n) const;
  std::vector<NameGiven> all() const { return first(count_); }

  bool operator==(const NamesGiven& other) const { return all() == other.all(); }
  bool operator==(const std::vector<NameGiven>& names) const { return all() == names; }

 private:
  using Block = std::array<char, kBlockSize>;
  // The bytes of an entry before its name: the kind, the number (four bytes, least
  // significant first) and the name's length.
  static constexpr std::size_t kHead = 6;

  std::vector<std::unique_ptr<Block>> blocks_;
  std::size_t used_ = 0;  // bytes used in the last block
  std::size_t count_ = 0;
};

}  // namespace context
