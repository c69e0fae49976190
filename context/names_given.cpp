// The names given in a night, packed in blocks.
#include "context/names_given.h"

#include <algorithm>
#include <cstring>

namespace context {
namespace {

// The kind byte that ends a block's entries when the next entry did not fit in what was left.
constexpr unsigned char kBlockEnd = 0xff;

}  // namespace

NamesGiven::NamesGiven(std::initializer_list<NameGiven> names) {
  for (const NameGiven& n : names) push_back(n);
}

NamesGiven::NamesGiven(const NamesGiven& other) { *this = other; }

NamesGiven& NamesGiven::operator=(const NamesGiven& other) {
  if (this == &other) return *this;
  blocks_.clear();
  for (const std::unique_ptr<Block>& b : other.blocks_) {
    blocks_.push_back(std::make_unique<Block>(*b));
  }
  used_ = other.used_;
  count_ = other.count_;
  return *this;
}

void NamesGiven::push_back(const NameGiven& given) { add(given.kind, given.number, given.name); }

void NamesGiven::add(NameGiven::Kind kind, int number, std::string_view name) {
  name = name.substr(0, kNameMax);
  const std::size_t size = kHead + name.size();
  if (blocks_.empty() || kBlockSize - used_ < size) {
    if (!blocks_.empty() && used_ < kBlockSize) {
      (*blocks_.back())[used_] = static_cast<char>(kBlockEnd);
    }
    blocks_.push_back(std::make_unique<Block>());
    used_ = 0;
  }
  char* at = blocks_.back()->data() + used_;
  const auto u = static_cast<std::uint32_t>(number);
  at[0] = static_cast<char>(kind);
  for (int i = 0; i < 4; ++i) at[1 + i] = static_cast<char>((u >> (8 * i)) & 0xff);
  at[5] = static_cast<char>(name.size());
  if (!name.empty()) std::memcpy(at + kHead, name.data(), name.size());
  used_ += size;
  ++count_;
}

void NamesGiven::clear() {
  blocks_.clear();
  used_ = 0;
  count_ = 0;
}

std::vector<NameGiven> NamesGiven::first(std::size_t n) const {
  std::vector<NameGiven> out;
  out.reserve(std::min(n, count_));
  for (std::size_t b = 0; b < blocks_.size() && out.size() < n; ++b) {
    const char* block = blocks_[b]->data();
    const std::size_t end = b + 1 == blocks_.size() ? used_ : kBlockSize;
    std::size_t at = 0;
    while (out.size() < n && end - at >= kHead &&
           static_cast<unsigned char>(block[at]) != kBlockEnd) {
      std::uint32_t u = 0;
      for (std::size_t i = 0; i < 4; ++i) {
        u |= std::uint32_t{static_cast<unsigned char>(block[at + 1 + i])} << (8 * i);
      }
      const std::size_t length = static_cast<unsigned char>(block[at + 5]);
      out.push_back({static_cast<NameGiven::Kind>(block[at]), static_cast<std::int32_t>(u),
                     std::string(block + at + kHead, length)});
      at += kHead + length;
    }
  }
  return out;
}

}  // namespace context
