// The names given in a night: the first few kept, every one counted.
#include "context/names_given.h"

#include <algorithm>

namespace context {

NamesGiven::NamesGiven(std::initializer_list<NameGiven> names) {
  for (const NameGiven& n : names) push_back(n);
}

void NamesGiven::add(NameGiven::Kind kind, int number, std::string_view name) {
  ++count_;
  if (kept_.size() >= kKept) return;
  // Room for all that are kept at the first, so that the list never moves as it grows.
  if (kept_.empty()) kept_.reserve(kKept);
  kept_.push_back({kind, number, std::string(name)});
}

void NamesGiven::clear() {
  kept_.clear();
  count_ = 0;
}

std::vector<NameGiven> NamesGiven::first(std::size_t n) const {
  return std::vector<NameGiven>(
      kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(std::min(n, kept_.size())));
}

}  // namespace context
