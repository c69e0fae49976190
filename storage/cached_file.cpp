// The write-through block cache: reads from memory, every write at once to the file.
#include "storage/cached_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace storage {

CachedFile::CachedFile(std::unique_ptr<File> inner, std::size_t block_size, std::size_t max_blocks)
    : ForwardingFile(std::move(inner)),
      block_size_(std::max<std::size_t>(block_size, 1)),
      max_blocks_(std::max<std::size_t>(max_blocks, 1)) {}

std::optional<std::uint64_t> CachedFile::size() {
  if (!size_) size_ = inner().size();
  return size_;
}

const CachedFile::Block* CachedFile::find(std::uint64_t index) const {
  for (const Block& b : blocks_) {
    if (b.index == index) return &b;
  }
  return nullptr;
}

CachedFile::Block* CachedFile::find(std::uint64_t index) {
  return const_cast<Block*>(std::as_const(*this).find(index));
}

CachedFile::Block* CachedFile::held(std::uint64_t index) {
  for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
    if (it->index != index) continue;
    // The most recently used goes last.
    if (it + 1 != blocks_.end()) std::rotate(it, it + 1, blocks_.end());
    return &blocks_.back();
  }
  return nullptr;
}

CachedFile::Block* CachedFile::block(std::uint64_t index, std::uint64_t length) {
  if (Block* b = held(index)) return b;
  const std::uint64_t start = index * block_size_;
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(block_size_, length - start));
  Block fresh{index, {}};
  if (blocks_.size() == max_blocks_) {
    // The least recently used block gives up its memory to the new one, which the read fills:
    // a walk through a large file reuses the same memory instead of new memory for each block
    // that must first be zeroed.
    fresh.bytes = std::move(blocks_.front().bytes);
    blocks_.erase(blocks_.begin());
  }
  fresh.bytes.resize(size);
  ++file_reads_;
  if (inner().read_at(start, fresh.bytes.data(), fresh.bytes.size()) !=
      static_cast<long>(fresh.bytes.size())) {
    return nullptr;
  }
  blocks_.push_back(std::move(fresh));
  return &blocks_.back();
}

long CachedFile::read_at(std::uint64_t offset, void* buf, std::size_t n) {
  // Nearly every read is of a record in the block used last: copied at once.
  if (size_ && !blocks_.empty()) {
    const Block& last = blocks_.back();
    const std::uint64_t start = last.index * block_size_;
    if (offset >= start && offset - start <= last.bytes.size() &&
        n <= last.bytes.size() - (offset - start)) {
      if (n != 0) std::memcpy(buf, last.bytes.data() + (offset - start), n);
      return static_cast<long>(n);
    }
  }
  std::optional<std::uint64_t> length = size();
  if (!length) return -1;
  if (offset >= *length || n == 0) return 0;
  const std::uint64_t end = std::min<std::uint64_t>(*length, offset + n);
  auto* out = static_cast<std::uint8_t*>(buf);
  for (std::uint64_t at = offset; at < end;) {
    const std::uint64_t index = at / block_size_;
    const std::uint64_t start = index * block_size_;
    const std::uint64_t upto = std::min<std::uint64_t>(end, start + block_size_);
    const Block* b = block(index, *length);
    if (b == nullptr) {
      // The file did not give the block it holds: an error, whatever part of it came in.
      return at == offset ? -1 : static_cast<long>(at - offset);
    }
    // Never more than the block holds, whatever length was reported: a block read when the
    // file was shorter ends where the file did then.
    const std::uint64_t held_end = start + b->bytes.size();
    if (held_end <= at) return at == offset ? -1 : static_cast<long>(at - offset);
    const std::uint64_t copy_end = std::min(upto, held_end);
    std::memcpy(out + (at - offset), b->bytes.data() + (at - start),
                static_cast<std::size_t>(copy_end - at));
    if (copy_end < upto) return static_cast<long>(copy_end - offset);
    at = upto;
  }
  return static_cast<long>(end - offset);
}

std::span<const std::uint8_t> CachedFile::view(std::uint64_t offset, std::size_t n) {
  if (!size_ || n == 0 || blocks_.empty()) return {};
  // Nearly every view is of a record in the block used last.
  const Block* b = &blocks_.back();
  std::uint64_t start = b->index * block_size_;
  if (offset < start || offset - start >= b->bytes.size()) {
    b = held(offset / block_size_);
    if (b == nullptr) return {};
    start = b->index * block_size_;
  }
  const auto at = static_cast<std::size_t>(offset - start);
  if (at >= b->bytes.size() || n > b->bytes.size() - at) return {};  // past the file's end
  return {b->bytes.data() + at, n};
}

Status CachedFile::write_at(std::uint64_t offset, const void* buf, std::size_t n) {
  const auto* in = static_cast<const std::uint8_t*>(buf);
  const std::uint64_t end = offset + n;
  if (size_ && end <= *size_ && n > 0 && offset / block_size_ == (end - 1) / block_size_) {
    // Nearly every write is of a record or a reply inside the file and inside one block: that
    // block is found once, compared, and given the new bytes after the file took them.
    const std::uint64_t index = offset / block_size_;
    const auto at = static_cast<std::size_t>(offset - index * block_size_);
    Block* one = find(index);
    if (one == nullptr || at + n <= one->bytes.size()) {
      if (one && std::memcmp(one->bytes.data() + at, in, n) == 0) return {};
      if (Status s = inner().write_at(offset, buf, n); !s.ok()) {
        forget(offset, n);
        return s;
      }
      if (one) std::memcpy(one->bytes.data() + at, in, n);
      return {};
    }
  }
  if (size_ && end <= *size_ && n > 0) {
    // Every byte of the range held and equal: the file already holds them.
    bool same = true;
    for (std::uint64_t at = offset; same && at < end;) {
      const std::uint64_t index = at / block_size_;
      const std::uint64_t start = index * block_size_;
      const std::uint64_t upto = std::min<std::uint64_t>(end, start + block_size_);
      const Block* b = find(index);
      same = b != nullptr && std::memcmp(b->bytes.data() + (at - start), in + (at - offset),
                                         static_cast<std::size_t>(upto - at)) == 0;
      at = upto;
    }
    if (same) return {};
  }
  if (Status s = inner().write_at(offset, buf, n); !s.ok()) {
    forget(offset, n);
    return s;
  }
  if (!size_) {
    forget(offset, n);
    return {};
  }
  const std::uint64_t length = std::max(*size_, end);
  for (Block& b : blocks_) {
    const std::uint64_t start = b.index * block_size_;
    // A block that ended at the old end of the file grows with it (the gap reads as zeros).
    const std::uint64_t held_end = std::min<std::uint64_t>(length, start + block_size_);
    if (held_end > start + b.bytes.size())
      b.bytes.resize(static_cast<std::size_t>(held_end - start), 0);
    const std::uint64_t from = std::max(offset, start);
    const std::uint64_t upto = std::min(end, start + b.bytes.size());
    if (from < upto) {
      std::memcpy(b.bytes.data() + (from - start), in + (from - offset),
                  static_cast<std::size_t>(upto - from));
    }
  }
  size_ = length;
  return {};
}

Status CachedFile::truncate(std::uint64_t length) {
  if (Status s = inner().truncate(length); !s.ok()) {
    forget(0, UINT64_MAX);
    return s;
  }
  std::erase_if(blocks_, [&](const Block& b) { return b.index * block_size_ >= length; });
  for (Block& b : blocks_) {
    const std::uint64_t start = b.index * block_size_;
    // A cut shortens the blocks past it; one that lengthens the file grows the block that
    // ended at the old end with zeros, as the file reads there now.
    const std::uint64_t held_end = std::min<std::uint64_t>(length, start + block_size_);
    if (start + b.bytes.size() != held_end)
      b.bytes.resize(static_cast<std::size_t>(held_end - start), 0);
  }
  size_ = length;
  return {};
}

void CachedFile::forget(std::uint64_t offset, std::uint64_t n) {
  const std::uint64_t end = n > UINT64_MAX - offset ? UINT64_MAX : offset + n;
  std::erase_if(blocks_, [&](const Block& b) {
    const std::uint64_t start = b.index * block_size_;
    return b.bytes.size() < block_size_ || (start < end && offset < start + block_size_);
  });
  size_.reset();
}

std::unique_ptr<File> cached(std::unique_ptr<File> file) {
  if (!file) return nullptr;
  return std::make_unique<CachedFile>(std::move(file));
}

}  // namespace storage
