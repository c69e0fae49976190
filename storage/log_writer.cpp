// The journal's framing written: blocks, record heads and the salted CRC.
#include "storage/log_writer.h"

#include <cassert>
#include <cstring>

#include "storage/log_reader.h"

namespace storage {

std::size_t LogWriter::open_record(std::size_t least) {
  assert(!open_ && least <= kBlock - kHead);
  if (left() < kHead + least) {
    // The record does not fit in the block: zeros end it, and the record starts the next.
    const std::size_t zeros = left();
    std::memset(room(zeros), 0, zeros);
    ready_ = used_;
  }
  const std::size_t payload_room = left() - kHead;
  record_at_ = used_;
  std::memset(room(kHead), 0, kHead);
  open_ = true;
  return payload_room;
}

void LogWriter::close_record(std::uint8_t type) {
  assert(open_);
  const std::string_view payload(out_.data() + record_at_ + kHead, used_ - record_at_ - kHead);
  assert(payload.size() <= kBlock - kHead);
  const std::uint32_t crc = journal_record_crc(salt_, type, payload);
  for (std::size_t i = 0; i < 4; ++i) {
    out_[record_at_ + i] = static_cast<char>((crc >> (8 * i)) & 0xffu);
  }
  out_[record_at_ + 4] = static_cast<char>(payload.size() & 0xffu);
  out_[record_at_ + 5] = static_cast<char>(payload.size() >> 8);
  out_[record_at_ + 6] = static_cast<char>(type);
  ready_ = used_;
  open_ = false;
}

void LogWriter::add_record(std::uint8_t type, std::string_view payload) {
  open_record(payload.size());
  append(payload);
  close_record(type);
}

void LogWriter::take_ready() {
  base_ += ready_;
  std::memmove(out_.data(), out_.data() + ready_, used_ - ready_);
  used_ -= ready_;
  if (open_) record_at_ -= ready_;
  ready_ = 0;
}

}  // namespace storage
