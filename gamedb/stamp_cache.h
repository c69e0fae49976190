// The time and date stamps of replies, worked out once for each second of the clock: a walk
// stamps thousands of replies a second, and the local calendar time and its two texts are the
// same for all of them.
#pragma once

#include <ctime>
#include <functional>
#include <optional>

#include "gamedb/message_record.h"

namespace gamedb {

class StampCache {
 public:
  // Stamps rec as stamp_message(rec, local_time(now)) does; local_time is called only when
  // now is not the second of the previous call.
  void stamp(MessageRecord& rec, std::time_t now,
             const std::function<std::tm(std::time_t)>& local_time);

 private:
  std::optional<std::time_t> second_;
  MessageRecord last_;  // holds the time and date of second_
};

}  // namespace gamedb
