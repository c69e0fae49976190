// The run's one cache of the game's files: a wrapper of an open file that keeps what it has
// read in memory, in blocks, and writes every change through to the file at once. Reads are
// served from memory once a block has come in; the length is tracked, not asked for again;
// a write of the bytes the file already holds costs nothing. Small files (gxdata.dat among
// them) come in whole with one read; a large one (the message base) is walked one block at a
// time, so that it is never loaded whole and holds no more memory than a small one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "storage/forwarding_file.h"

namespace storage {

class CachedFile : public ForwardingFile {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;
  // At most 256 KiB held for one file: the walk's replies go where it has just read.
  static constexpr std::size_t kMaxBlocks = 1;

  // Wraps inner, which this object owns. Blocks are block_size bytes at multiples of
  // block_size; at most max_blocks are held (the least recently used goes first).
  explicit CachedFile(std::unique_ptr<File> inner, std::size_t block_size = kBlockSize,
                      std::size_t max_blocks = kMaxBlocks);

  // As File::read_at. The blocks the range lies in are read from the file the first time
  // (one read each) and from memory afterwards. A block whose read fails or comes up short of
  // the length is an error: the read returns -1 (or the count of the bytes before that
  // block), nothing of the block is kept, and the next read of it asks the file again. When
  // max_blocks are held, the least recently used is dropped first, to make room.
  long read_at(std::uint64_t offset, void* buf, std::size_t n) override;
  // As File::view: the bytes where they lie in a held block (counted as used, as a read of
  // them would be); empty when the range is not inside one held block or the length is not
  // known yet. Never reads the file.
  std::span<const std::uint8_t> view(std::uint64_t offset, std::size_t n) override;
  // As File::write_at, with one write_at of the file (none when the bytes held in memory for
  // the whole range are already these). The result is the file's. After a success memory
  // holds the new bytes (a gap before them reads as zeros); after a failure, whose effect on
  // the file is unknown, the blocks it touched and the length are dropped, to be read again.
  Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override;
  // The length: asked of the file once (and again after a failed write or cut), then
  // tracked through the writes and cuts made here.
  std::optional<std::uint64_t> size() override;
  // As File::truncate; memory follows the file.
  Status truncate(std::uint64_t length) override;

  // How many reads of the file this cache has made (for tests of its economy).
  std::uint64_t file_reads() const { return file_reads_; }

 private:
  struct Block {
    std::uint64_t index = 0;          // the block at byte index * block_size_
    std::vector<std::uint8_t> bytes;  // as many as the file holds there, up to block_size_
  };
  // The held block index of a file of length bytes, read in when it is not held; nullptr
  // when that read failed or came up short.
  Block* block(std::uint64_t index, std::uint64_t length);
  // The block index when it is held, now counted as the most recently used; nullptr when not.
  Block* held(std::uint64_t index);
  // The block index when it is held, without counting it as used; nullptr when it is not.
  const Block* find(std::uint64_t index) const;
  Block* find(std::uint64_t index);
  // Forgets what may no longer be the file's: the blocks overlapping [offset, offset + n),
  // every block that ends short of a whole block (the length is unknown now) and the length.
  void forget(std::uint64_t offset, std::uint64_t n);

  std::size_t block_size_, max_blocks_;
  std::optional<std::uint64_t> size_;
  std::vector<Block> blocks_;  // the least recently used first
  std::uint64_t file_reads_ = 0;
};

// Wraps file (when there is one) in a CachedFile of the standard shape.
std::unique_ptr<File> cached(std::unique_ptr<File> file);

}  // namespace storage
