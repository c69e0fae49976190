// The time and date stamp of a message record.
#include "gamedb/message_record.h"

#include "gamedb/format.h"

namespace gamedb {

void stamp_message(MessageRecord& rec, const std::tm& local) {
  std::string time = format("%02dh %02dm %02ds", local.tm_hour, local.tm_min, local.tm_sec);
  // The game reads the day of the month one higher and the year counted from 1988. The
  // field holds two digits of year: from 2088 on they start again at 00.
  std::string date = format("%02d/%02d/%02d", local.tm_mon + 1, local.tm_mday + 1,
                            (local.tm_year + 1900 - 1988) % 100);
  rec.set_lstring(165, 12, 11, time);
  rec.set_lstring(177, 9, 8, date);
}

}  // namespace gamedb
