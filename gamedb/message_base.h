// The open message base gxsmf.dat: its records read, replies written in place and new
// messages appended.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "gamedb/message_record.h"
#include "storage/file.h"
#include "storage/trouble.h"

namespace gamedb {

// The open gxsmf.dat, record k at byte k * 186. Every read and write of the message base goes
// through this class. Each call is one call of the file: in a run the file is the run's cache
// (CachedFile), which walks the base through a window held in memory.
class MessageBase {
 public:
  // The base is the file source gives at each call (the run's open gxsmf.dat); null (no base
  // open) fails every call.
  MessageBase(std::function<storage::File*()> source, storage::Trouble& trouble)
      : source_(std::move(source)), trouble_(&trouble) {}
  // Over file, which stays the base; it may be null.
  MessageBase(storage::File* file, storage::Trouble& trouble)
      : MessageBase([file] { return file; }, trouble) {}
  // The number of whole records (a trailing partial record is not counted); 0 on an error,
  // which is reported.
  std::uint64_t count();
  // Reads record k into out, cleared first; false (reported) when 186 bytes do not arrive.
  bool read_message(std::uint64_t k, MessageRecord& out);
  // Writes rec over record k, any character 26 left out of its text; false (reported) on a
  // failed write.
  bool write_reply_in_place(std::uint64_t k, const MessageRecord& rec);
  // Writes rec as a new last record, as write_reply_in_place; false (reported) on a failed
  // write.
  bool append_message(const MessageRecord& rec);
  storage::File* file() { return source_(); }

 private:
  std::function<storage::File*()> source_;
  storage::Trouble* trouble_;
};

}  // namespace gamedb
