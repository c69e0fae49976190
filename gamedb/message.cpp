// The message base, the news and the conversation file.
#include "gamedb/message.h"

#include <algorithm>

#include "gamedb/format.h"

namespace gamedb {

namespace {

// The character 26 ends a DOS text where it stands: Orvantis never writes it, so that no
// name or quoted text in a message, a news line or a conversation entry can hide what
// follows it from the game.
constexpr char kEndOfText = '\x1a';

// rec as it goes to gxsmf.dat: a character 26 in the text (one a player typed and a reply
// quotes) is left out, and the characters freed at the end of the text become zeros.
MessageRecord as_written(const MessageRecord& rec) {
  const std::string text = rec.text();
  if (text.find(kEndOfText) == std::string::npos) return rec;
  std::string kept;
  for (char c : text) {
    if (c != kEndOfText) kept += c;
  }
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
  // Where append_record would put it, but written through the records held ahead.
  std::optional<std::uint64_t> boundary =
      file_ ? next_record_at(*file_, kMessageSize) : std::nullopt;
  if (!boundary || !write_through(*boundary, out.bytes.data(), kMessageSize)) {
    trouble_->report("cannot append a message to gxsmf.dat.");
    return false;
  }
  return true;
}

void stamp_message(MessageRecord& rec, const std::tm& local) {
  std::string time = format("%02dh %02dm %02ds", local.tm_hour, local.tm_min, local.tm_sec);
  // The game reads the day of the month one higher and the year counted from 1988. The
  // field holds two digits of year: from 2088 on they start again at 00.
  std::string date = format("%02d/%02d/%02d", local.tm_mon + 1, local.tm_mday + 1,
                            (local.tm_year + 1900 - 1988) % 100);
  rec.set_lstring(165, 12, 11, time);
  rec.set_lstring(177, 9, 8, date);
}

bool append_news(File* gxopeng, Trouble& trouble, std::string_view text) {
  std::string bytes;
  for (char c : text) {
    if (c == kEndOfText) continue;
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  if (gxopeng == nullptr || !append(*gxopeng, bytes.data(), bytes.size())) {
    trouble.report("cannot write the news to gxopeng.dat.");
    return false;
  }
  return true;
}

bool append_conversation(FileSystem& fs, Trouble& trouble, std::string_view speech) {
  std::unique_ptr<File> convo = fs.open("convo.dat", OpenMode::kUpdate);
  if (!convo) {
    // A missing convo.dat is the game's choice; one that is there and cannot be opened (a
    // symbolic link that leads round in a loop among them) loses the entry, which the sysop
    // has to hear of.
    const std::string why = fs.open_failure();
    if (!why.empty()) {
      trouble.report("cannot open convo.dat for update: " + why + ".");
    } else if (fs.exists("convo.dat")) {
      trouble.report("cannot open convo.dat for update.");
    }
    return false;
  }
  std::string entry = "~1Zor Menth~2:\r\n";
  for (char c : speech) {
    if (c != kEndOfText) entry += c;
  }
  if (!append(*convo, entry.data(), entry.size())) {
    trouble.report("cannot write to convo.dat.");
    return false;
  }
  return true;
}

void echo_incoming(std::ostream& out, std::string_view sender_name, std::string_view command) {
  out << "\nMessage from " << sender_name << ":\n" << command;
}

void echo_reply(std::ostream& out, int to, std::string_view reply_text_from_third) {
  out << "\nMessage to " << to << ":\n" << reply_text_from_third << "\n";
}

}  // namespace gamedb
