// The journal's framing, read block by block.
#include "storage/log_reader.h"

#include <optional>

#include "storage/crc32c.h"

namespace storage {
namespace {

constexpr std::size_t kBlock = 32 * 1024;
constexpr std::size_t kHead = 7;

std::uint32_t le(const char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
  return v;
}

}  // namespace

std::uint32_t journal_record_crc(std::uint32_t salt, std::uint8_t type, std::string_view payload) {
  char salted[5];
  for (int i = 0; i < 4; ++i) salted[i] = static_cast<char>((salt >> (8 * i)) & 0xffu);
  salted[4] = static_cast<char>(type);
  const std::uint32_t crc = crc32c(0, salted, sizeof salted);
  return crc32c(crc, payload.data(), payload.size());
}

bool LogReader::load(std::uint64_t index) {
  if (held_ == index) return true;
  block_.resize(kBlock);
  const long got = file_.read_at(index * kBlock, block_.data(), kBlock);
  if (got < 0) {
    block_.clear();
    held_ = UINT64_MAX;
    return false;
  }
  if (static_cast<std::size_t>(got) < kBlock) {
    // Fewer bytes than a block are the file's end, or a read that came short: the latter must
    // not pass for a journal that ends there, which would drop the committed work after it.
    const std::optional<std::uint64_t> length = file_.size();
    if (!length || *length > index * kBlock + static_cast<std::uint64_t>(got)) {
      block_.clear();
      held_ = UINT64_MAX;
      return false;
    }
  }
  block_.resize(static_cast<std::size_t>(got));
  held_ = index;
  return true;
}

LogReader::Next LogReader::next(LogRecord& out) {
  if (stuck_ != Next::kRecord) return stuck_;
  for (;;) {
    const std::uint64_t index = pos_ / kBlock;
    const auto at = static_cast<std::size_t>(pos_ % kBlock);
    if (kBlock - at < kHead) {
      // Too little left of the block for a head: the writer filled it with zeros.
      pos_ = (index + 1) * kBlock;
      continue;
    }
    if (!load(index)) return stuck_ = Next::kError;
    if (block_.size() < at + kHead) return stuck_ = Next::kEnd;
    const char* head = block_.data() + at;
    const std::uint32_t crc = le(head, 4);
    const std::size_t length = le(head + 4, 2);
    const auto type = static_cast<std::uint8_t>(head[6]);
    if (crc == 0 && length == 0 && type == 0) {
      // The zeros that end a block follow a record in it; a block that starts with zeros (a
      // file grown whose bytes never came, or made sparse) holds nothing more.
      if (!any_ || at == 0) return stuck_ = Next::kEnd;
      pos_ = (index + 1) * kBlock;
      continue;
    }
    if (length > kBlock - at - kHead || block_.size() < at + kHead + length) {
      return stuck_ = Next::kEnd;
    }
    const std::string_view payload(block_.data() + at + kHead, length);
    if (salted_ && journal_record_crc(salt_, type, payload) != crc) return stuck_ = Next::kEnd;
    out.offset = pos_;
    out.type = type;
    out.crc = crc;
    out.payload = payload;
    pos_ += kHead + length;
    any_ = true;
    return Next::kRecord;
  }
}

}  // namespace storage
