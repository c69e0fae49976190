// Reply stamps, copied from the last one while the clock shows the same second.
#include "gamedb/stamp_cache.h"

#include <algorithm>

namespace gamedb {

namespace {
// The time field's length byte, at the start of the two stamp fields, which run to the end of
// the record.
constexpr std::size_t kStampAt = 165;
}  // namespace

void StampCache::stamp(MessageRecord& rec, std::time_t now,
                       const std::function<std::tm(std::time_t)>& local_time) {
  if (second_ != now) {
    stamp_message(last_, local_time(now));
    second_ = now;
  }
  std::copy(last_.bytes.begin() + kStampAt, last_.bytes.end(), rec.bytes.begin() + kStampAt);
}

}  // namespace gamedb
