// The journal's framing written: blocks, record heads and the salted CRC.
#include "storage/log_writer.h"

#include <cassert>

#include "storage/log_reader.h"

namespace storage {

std::size_t LogWriter::open_record(std::size_t least) {
  assert(!open_ && least <= kBlock - kHead);
  if (left() < kHead + least) {
    // The record does not fit in the block: zeros end it, and the record starts the next.
    out_.append(left(), '\0');
    ready_ = out_.size();
  }
  const std::size_t room = left() - kHead;
  record_at_ = out_.size();
  out_.append(kHead, '\0');
  open_ = true;
  return room;
}

char* LogWriter::extend(std::size_t n) {
  const std::size_t was = out_.size();
  out_.resize(was + n);
  return out_.data() + was;
}

void LogWriter::close_record(std::uint8_t type) {
  assert(open_);
  const std::string_view payload = std::string_view(out_).substr(record_at_ + kHead);
  assert(payload.size() <= kBlock - kHead);
  const std::uint32_t crc = journal_record_crc(salt_, type, payload);
  for (std::size_t i = 0; i < 4; ++i) {
    out_[record_at_ + i] = static_cast<char>((crc >> (8 * i)) & 0xffu);
  }
  out_[record_at_ + 4] = static_cast<char>(payload.size() & 0xffu);
  out_[record_at_ + 5] = static_cast<char>(payload.size() >> 8);
  out_[record_at_ + 6] = static_cast<char>(type);
  ready_ = out_.size();
  open_ = false;
}

void LogWriter::add_record(std::uint8_t type, std::string_view payload) {
  open_record(payload.size());
  out_.append(payload);
  close_record(type);
}

void LogWriter::take_ready() {
  base_ += ready_;
  out_.erase(0, ready_);
  if (open_) record_at_ -= ready_;
  ready_ = 0;
}

}  // namespace storage
