// The message base: reads ahead, replies in place, appended messages.
#include "gamedb/message_base.h"

#include <algorithm>
#include <string>

#include "gamedb/dos_text.h"

namespace gamedb {

namespace {

// rec as it goes to gxsmf.dat: a character 26 in the text (one a player typed and a reply
// quotes) is left out, and the characters freed at the end of the text become zeros.
MessageRecord as_written(const MessageRecord& rec) {
  const std::string text = rec.text();
  if (text.find(kEndOfText) == std::string::npos) return rec;
  const std::string kept = without_end_of_text(text);
  MessageRecord out = rec;
  out.set_text(kept);
  std::fill(out.bytes.begin() + 1 + static_cast<std::ptrdiff_t>(kept.size()),
            out.bytes.begin() + 1 + static_cast<std::ptrdiff_t>(text.size()), 0);
  return out;
}

}  // namespace

std::uint64_t MessageBase::count() {
  std::optional<std::uint64_t> length = file_ ? file_->size() : std::nullopt;
  if (!length) {
    trouble_->report("cannot find the length of gxsmf.dat.");
    return 0;
  }
  known_ = *length / kMessageSize;
  return known_;
}

bool MessageBase::read_message(std::uint64_t k, MessageRecord& out) {
  out = MessageRecord();
  if (k < first_ || k >= first_ + held_) {
    if (k != unreadable_) {
      // A read that does not follow the last one starts the read-ahead afresh.
      if (k != first_ + held_) run_from_ = k;
      std::uint64_t want = std::clamp<std::uint64_t>(k - run_from_, 1, kReadAhead);
      if (k < known_) want = std::min(want, known_ - k);
      ahead_.resize(want * kMessageSize);
      long got =
          file_ == nullptr ? -1 : file_->read_at(k * kMessageSize, ahead_.data(), ahead_.size());
      first_ = k;
      held_ = got < 0 ? 0 : static_cast<std::uint64_t>(got) / kMessageSize;
      unreadable_ = held_ < want ? std::optional<std::uint64_t>(k + held_) : std::nullopt;
    }
    if (k == unreadable_) {
      trouble_->report("cannot read message " + std::to_string(k) + " of gxsmf.dat.");
      return false;
    }
  }
  std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>((k - first_) * kMessageSize),
              kMessageSize, out.bytes.begin());
  return true;
}

bool MessageBase::write_through(std::uint64_t offset, const void* buf, std::size_t n) {
  if (file_ == nullptr || !file_->write_at(offset, buf, n)) {
    held_ = 0;
    return false;
  }
  // The part of the write that falls on records held ahead.
  std::uint64_t begin = std::max(offset, first_ * kMessageSize);
  std::uint64_t end = std::min(offset + n, (first_ + held_) * kMessageSize);
  if (begin < end) {
    std::copy_n(static_cast<const std::uint8_t*>(buf) + (begin - offset), end - begin,
                ahead_.begin() + static_cast<std::ptrdiff_t>(begin - first_ * kMessageSize));
  }
  return true;
}

bool MessageBase::write_reply_in_place(std::uint64_t k, const MessageRecord& rec) {
  const MessageRecord out = as_written(rec);
  if (!write_through(k * kMessageSize, out.bytes.data(), kMessageSize)) {
    trouble_->report("cannot write message " + std::to_string(k) + " of gxsmf.dat.");
    return false;
  }
  return true;
}

bool MessageBase::append_message(const MessageRecord& rec) {
  const MessageRecord out = as_written(rec);
  // No record held ahead lies at or past the end of the file, where the new one goes: only
  // whole records that were read are held.
  if (file_ == nullptr || !append_record(*file_, out.bytes.data(), kMessageSize)) {
    held_ = 0;
    trouble_->report("cannot append a message to gxsmf.dat.");
    return false;
  }
  return true;
}

}  // namespace gamedb
