// The writes of a commit's changed ranges: alone, or merged with those that follow closely.
#include "storage/write_plan.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace storage {

// merged_bytes_ keeps its count here, since its bound spans files; clear() also gives the vector
// that take_writes() moved from a known state.
void WritePlanner::begin_file(std::uint64_t last_end) {
  writes_.clear();
  last_end_ = last_end;
  write_at_ = write_end_ = 0;
}

std::vector<PlannedWrite> WritePlanner::take_writes() {
  complete_last();
  return std::move(writes_);
}

std::vector<PlannedWrite> WritePlanner::take_complete() {
  std::vector<PlannedWrite> done;
  if (writes_.size() < 2) return done;
  // The last write stays, so write_at_ and write_end_ still describe it; add() already trimmed the
  // ones before it.
  const auto last = std::prev(writes_.end());
  done.assign(std::make_move_iterator(writes_.begin()), std::make_move_iterator(last));
  writes_.erase(writes_.begin(), last);
  return done;
}

void WritePlanner::complete_last() {
  if (writes_.empty()) return;
  std::string& merged = writes_.back().merged;
  // Shrinking may copy the string, so slack of up to 4096 bytes is left.
  if (merged.capacity() > merged.size() + 4096) merged.shrink_to_fit();
}

bool WritePlanner::joins(std::uint64_t offset, std::uint64_t size, bool inside) const {
  // Ruling out offset < write_end_ first keeps the unsigned subtractions below from wrapping.
  if (writes_.empty() || !inside || offset < write_end_) return false;
  // A write of one range so far becomes a merged one: its bytes count too.
  const std::uint64_t merged_now = writes_.back().merged.empty() ? write_end_ - write_at_ : 0;
  const std::uint64_t end = offset + size;
  return offset - write_end_ < kWriteGap && end - write_at_ <= max_write_ &&
         merged_bytes_ + merged_now + (end - write_end_) <= kMergedBytes;
}

void WritePlanner::add(std::uint64_t offset, std::string_view bytes,
                       std::optional<std::string_view> between) {
  const std::uint64_t end = offset + bytes.size();
  if (!between) {
    complete_last();
    writes_.push_back(PlannedWrite{offset, bytes, std::string()});
    write_at_ = offset;
    write_end_ = end;
    return;
  }
  PlannedWrite& last = writes_.back();
  // Taken before merged is filled, as an empty merged is what marks the write as still alone.
  const std::uint64_t merged_now = last.merged.empty() ? write_end_ - write_at_ : 0;
  if (last.merged.empty()) {
    // Room for all it may come to at once.
    const std::uint64_t room =
        std::min({max_write_, last_end_ - write_at_, kMergedBytes - merged_bytes_});
    last.merged.reserve(static_cast<std::size_t>(room));
    last.merged.assign(last.alone);
    last.alone = {};
  }
  last.merged.append(*between);
  last.merged.append(bytes);
  // Needs the old write_end_: 4 bytes at 100 joined by 2 at 110 count 4 + (112 - 104) = 12, gap
  // included; a further range adds only its gap and its own bytes.
  merged_bytes_ += merged_now + (end - write_end_);
  write_end_ = end;
}

}  // namespace storage
