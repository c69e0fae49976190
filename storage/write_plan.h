// The writes of a commit, planned on plain buffers: each changed range of a file goes below
// whole, in one write; a range that starts fewer than kWriteGap bytes (a page, which the
// system writes back whole anyway) after the end of the file's last write, inside the bytes
// the file held, goes out in that write, with the file's own unchanged bytes between them,
// while the write stays within kMaxWrite bytes and the merged writes of the commit within
// kMergedBytes (what is merged is held twice until the commit's writes are done).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

// One write below: the bytes of one range (alone), or those of the ranges it merges and the
// file's bytes between them (merged), from offset on.
struct PlannedWrite {
  std::uint64_t offset = 0;
  std::string_view alone;
  std::string merged;
  std::string_view bytes() const { return merged.empty() ? alone : std::string_view(merged); }
  friend bool operator==(const PlannedWrite&, const PlannedWrite&) = default;
};

// Plans the writes of the files of one commit, a file at a time, its changed ranges in the
// order of their offsets, apart.
class WritePlanner {
 public:
  static constexpr std::uint64_t kWriteGap = 4096;
  static constexpr std::uint64_t kMaxWrite = 256 * 1024;
  static constexpr std::uint64_t kMergedBytes = 512 * 1024;

  // A planner whose writes hold at most max_write bytes (kMaxWrite for a commit's; recovery
  // writes smaller ones), a range longer than that being a write of its own.
  explicit WritePlanner(std::uint64_t max_write = kMaxWrite) : max_write_(max_write) {}

  // Begins the writes of another file, whose last changed range ends at last_end; the merged
  // bytes are counted over the whole commit. A merged write takes the room it may come to at
  // once (up to that end, its most bytes and what the commit's merged bytes have left), not grown
  // and copied range by range, and gives back what it did not use once it is complete.
  void begin_file(std::uint64_t last_end);
  // Whether the changed range at offset, size bytes long, would go out with the file's last
  // write: inside says it starts inside the bytes the file held.
  bool joins(std::uint64_t offset, std::uint64_t size, bool inside) const;
  // Where the file's last write ends (the file's bytes between it and a range that joins it
  // start there); 0 before the first.
  std::uint64_t write_end() const { return write_end_; }
  // Plans the write of the changed range bytes at offset (which must outlive the plan): with
  // the file's last write when between is given (joins() was true, and between holds the
  // file's bytes from write_end() to offset), else as a write of its own.
  void add(std::uint64_t offset, std::string_view bytes,
           std::optional<std::string_view> between = std::nullopt);
  // The file's writes, in the order of their offsets; the planner begins no other file's
  // writes until begin_file().
  std::vector<PlannedWrite> take_writes();
  // The writes no later range can join (all but the last), for a caller that writes them as
  // it goes; the last stays planned (its bytes, when alone, must outlive it still).
  std::vector<PlannedWrite> take_complete();

 private:
  // Gives back the memory the last write took and did not use.
  void complete_last();

  std::uint64_t max_write_;
  std::vector<PlannedWrite> writes_;
  std::uint64_t last_end_ = 0;
  std::uint64_t write_at_ = 0, write_end_ = 0;  // the bytes of the file's last write so far
  std::uint64_t merged_bytes_ = 0;              // in the merged writes of the commit so far
};

}  // namespace storage
