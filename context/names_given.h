// The names given in one night, for the callers' bulletin: the first few kept as they were
// given, every one counted, so that a night of any length holds the same few bytes for them.
#pragma once

#include <cstddef>
#include <initializer_list>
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

// The names given, in the order they were given: the first kKept of them kept (the bulletin
// lists no more), all of them counted.
class NamesGiven {
 public:
  static constexpr std::size_t kKept = 60;

  NamesGiven() = default;
  NamesGiven(std::initializer_list<NameGiven> names);

  // Counts a name given after the others, and keeps it while fewer than kKept are kept (a
  // name counted only is not copied).
  void add(NameGiven::Kind kind, int number, std::string_view name);
  void push_back(const NameGiven& given) { add(given.kind, given.number, given.name); }
  void clear();

  // How many names were given (kept or not).
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // The first n names kept (all that are kept when n is more).
  std::vector<NameGiven> first(std::size_t n) const;
  const std::vector<NameGiven>& kept() const { return kept_; }

  bool operator==(const NamesGiven&) const = default;

 private:
  std::vector<NameGiven> kept_;
  std::size_t count_ = 0;
};

}  // namespace context
