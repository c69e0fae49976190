// A watched gxdata.dat for tests: every record read and written is logged by number, and a
// chosen read or write of a chosen record can be made to fail.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "context/context.h"
#include "gamedb/record.h"
#include "storage/forwarding_file.h"
#include "tests/support/recording_file.h"

namespace test_support {

// One access of whole records: a read of count records from record, or a write of record.
struct RecordAccess {
  RecordAccess(Op op_, std::uint16_t record_, std::size_t count_ = 1)
      : op(op_), record(record_), count(count_) {}
  Op op;
  std::uint16_t record;
  std::size_t count;
  bool operator==(const RecordAccess&) const = default;
};
// "read 1563", "read 1563+4", "write 1563", for messages.
inline std::ostream& operator<<(std::ostream& out, const RecordAccess& a) {
  out << (a.op == Op::kWrite ? "write " : "read ") << a.record;
  if (a.count > 1) out << "+" << a.count;
  return out;
}

class RecordWatch : public storage::ForwardingFile {
 public:
  explicit RecordWatch(std::unique_ptr<storage::File> inner) : ForwardingFile(std::move(inner)) {}

  // Each whole-record access, in order; a read of several records at once is one access.
  std::vector<RecordAccess> log;
  // The writes only, by record number, in order.
  std::vector<std::uint16_t> writes;

  // Makes the nth (from 1) read or write of record n fail; the failed write writes nothing,
  // the failed read returns nothing.
  void fail_read(std::uint16_t n, int nth = 1) { fail_reads_[n] = nth; }
  void fail_write(std::uint16_t n, int nth = 1) { fail_writes_[n] = nth; }

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    std::uint16_t rec = record_of(offset);
    std::size_t count = n / gamedb::kRecordSize;
    log.push_back({Op::kRead, rec, count});
    if (hit(fail_reads_, reads_, rec)) return -1;
    return inner().read_at(offset, buf, n);
  }
  storage::Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    std::uint16_t rec = record_of(offset);
    log.push_back({Op::kWrite, rec});
    writes.push_back(rec);
    if (hit(fail_writes_, writes_seen_, rec)) {
      return storage::Status::error("write record " + std::to_string(rec), "a failure set up");
    }
    return inner().write_at(offset, buf, n);
  }

 private:
  static std::uint16_t record_of(std::uint64_t offset) {
    return static_cast<std::uint16_t>(offset / gamedb::kRecordSize);
  }
  static bool hit(const std::map<std::uint16_t, int>& fails, std::map<std::uint16_t, int>& seen,
                  std::uint16_t rec) {
    int k = ++seen[rec];
    auto it = fails.find(rec);
    return it != fails.end() && it->second == k;
  }
  std::map<std::uint16_t, int> fail_reads_, fail_writes_, reads_, writes_seen_;
};

// Puts a RecordWatch over the open gxdata.dat of ctx (which keeps owning it) and returns it.
inline RecordWatch& watch_records(context::RunContext& ctx) {
  RecordWatch* w = nullptr;
  ctx.game_files.wrap("gxdata.dat", [&](std::unique_ptr<storage::File> file) {
    auto watch = std::make_unique<RecordWatch>(std::move(file));
    w = watch.get();
    return watch;
  });
  return *w;
}

}  // namespace test_support
