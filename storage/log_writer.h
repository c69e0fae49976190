// The journal's framing written: records in 32 KiB blocks, each a 7-byte head (CRC-32C with
// the journal's salt, length, type) and its payload, the payloads being the journal's to fill.
// The bytes are laid out as storage/journal.h describes; storage/log_reader.h reads them back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace storage {

// Frames records into bytes for a journal file, one record open at a time. A record never
// crosses a block's end: one that does not fit in what is left of a block starts the next
// block, the rest of this one zeros. The bytes of whole records can be taken out as they come.
class LogWriter {
 public:
  static constexpr std::size_t kBlock = 32 * 1024;
  static constexpr std::size_t kHead = 7;

  // A writer of records with salt's CRCs, for a journal that holds at bytes now, in the
  // memory of buffer (what it holds does not count: a buffer that release() gave back).
  LogWriter(std::uint32_t salt, std::uint64_t at, std::string buffer = {})
      : salt_(salt), base_(at), out_(std::move(buffer)) {}

  // Begins a record whose payload holds at least least bytes (at most kBlock - kHead): when
  // fewer than the head and those are left in the block, zeros end the block first. Returns
  // the most payload bytes the record may hold (up to its block's end). No record may be open:
  // the caller closes each one it opens.
  std::size_t open_record(std::size_t least);
  // Room for n more payload bytes of the open record, at the returned place; the caller fills
  // them before the next call.
  char* extend(std::size_t n) { return room(n); }
  // Appends bytes to the open record's payload.
  void append(std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
  }
  // The open record's payload so far.
  std::size_t payload_size() const { return used_ - record_at_ - kHead; }
  // Ends the open record as one of type: its head gets the CRC, length and type, and its bytes
  // become ready.
  void close_record(std::uint8_t type);
  // A whole record of type with payload (of at most kBlock - kHead bytes).
  void add_record(std::uint8_t type, std::string_view payload);

  // The bytes of whole records (and the zeros between them) not taken yet.
  std::string_view ready() const { return std::string_view(out_.data(), ready_); }
  // Forgets the ready bytes (the caller has written them out).
  void take_ready();
  // Keeps room for n bytes, so that filling them moves nothing.
  void reserve(std::size_t n) { out_.reserve(n); }
  // The buffer's memory, for the next writer; this one is spent.
  std::string release() { return std::move(out_); }

 private:
  // The bytes left in the block where the next byte goes.
  std::size_t left() const { return kBlock - static_cast<std::size_t>((base_ + used_) % kBlock); }
  // The place of n more bytes at the end, their contents unset: out_ is only ever resized
  // up, doubling within its capacity, so that a span's bytes are not first set to zeros.
  char* room(std::size_t n) {
    if (used_ + n > out_.size()) {
      out_.resize(std::max(used_ + n, std::min(out_.capacity(), 2 * out_.size())));
    }
    char* const at = out_.data() + used_;
    used_ += n;
    return at;
  }

  std::uint32_t salt_;
  std::uint64_t base_;  // the journal's offset of out_[0]
  std::string out_;     // the bytes not taken yet, up to used_ (what follows unset)
  std::size_t used_ = 0;
  std::size_t ready_ = 0;      // out_'s bytes up to here are whole records
  bool open_ = false;          // a record is open
  std::size_t record_at_ = 0;  // where in out_ its head is
};

}  // namespace storage
