// The message base: records read, replies in place, appended messages.
#include "gamedb/message_base.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "gamedb/dos_text.h"

namespace gamedb {

namespace {

// Whether the text of rec holds a character 26 (one a player typed and a reply quotes):
// nearly every text has none, and is looked at where it lies.
bool holds_end_of_text(const MessageRecord& rec) {
  return rec.lstring_view(0, 161).find(kEndOfText) != std::string_view::npos;
}

// rec as it goes to gxsmf.dat when its text holds a character 26: that character left out,
// and the characters freed at the end of the text made zeros. Made only for such a text:
// the write of any other goes from rec itself, with no second record made.
MessageRecord as_written(const MessageRecord& rec) {
  const std::string text = rec.text();
  const std::string kept = without_end_of_text(text);
  MessageRecord out = rec;
  out.set_text(kept);
  std::fill(out.bytes.begin() + 1 + static_cast<std::ptrdiff_t>(kept.size()),
            out.bytes.begin() + 1 + static_cast<std::ptrdiff_t>(text.size()), 0);
  return out;
}

}  // namespace

std::uint64_t MessageBase::count() {
  storage::File* file = source_();
  std::optional<std::uint64_t> length = file ? file->size() : std::nullopt;
  if (!length) {
    trouble_->report("cannot find the length of gxsmf.dat.");
    return 0;
  }
  return *length / kMessageSize;
}

bool MessageBase::read_message(std::uint64_t k, MessageRecord& out) {
  storage::File* file = source_();
  // From where the record lies in the run's cache, in one copy; else read.
  if (file != nullptr) {
    const std::span<const std::uint8_t> held = file->view(k * kMessageSize, kMessageSize);
    if (held.size() == kMessageSize) {
      std::memcpy(out.bytes.data(), held.data(), kMessageSize);
      return true;
    }
  }
  out = MessageRecord();
  if (file == nullptr || file->read_at(k * kMessageSize, out.bytes.data(), kMessageSize) !=
                             static_cast<long>(kMessageSize)) {
    trouble_->report("cannot read message " + std::to_string(k) + " of gxsmf.dat.");
    return false;
  }
  return true;
}

bool MessageBase::write_reply_in_place(std::uint64_t k, const MessageRecord& rec) {
  if (holds_end_of_text(rec)) return write_reply_in_place(k, as_written(rec));
  storage::File* file = source_();
  if (file == nullptr || !file->write_at(k * kMessageSize, rec.bytes.data(), kMessageSize).ok()) {
    trouble_->report("cannot write message " + std::to_string(k) + " of gxsmf.dat.");
    return false;
  }
  return true;
}

bool MessageBase::append_message(const MessageRecord& rec) {
  if (holds_end_of_text(rec)) return append_message(as_written(rec));
  storage::File* file = source_();
  if (file == nullptr || !storage::append_record(*file, rec.bytes.data(), kMessageSize).ok()) {
    trouble_->report("cannot append a message to gxsmf.dat.");
    return false;
  }
  return true;
}

}  // namespace gamedb
