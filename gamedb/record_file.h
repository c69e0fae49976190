// A file of fixed-size records with no header (record n at byte n * R::kSize): whole records
// read and written in place, and runs of records read in one block. gxdata.dat, the rosters
// and the loan ledger are such files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file.h"
#include "storage/trouble.h"

namespace gamedb {

// R is a ByteRecord: R::kSize bytes held in R::bytes. Every failure that is reported names
// the record and the file: "cannot read record 12 of aliens.dat.".
template <class R>
class RecordFile {
 public:
  // file may be null (the file is not open): every access then fails. name is the file's
  // name in reports and must outlive this object (a literal).
  RecordFile(storage::File* file, storage::Trouble& trouble, std::string_view name)
      : file_(file), trouble_(&trouble), name_(name) {}

  // Reads record n into out; false (reported, out unchanged) unless the whole record arrives.
  // A negative n is such a failure.
  bool read(std::int64_t n, R& out) {
    R rec;
    if (file_ == nullptr || n < 0 ||
        file_->read_at(offset(n), rec.bytes.data(), R::kSize) != static_cast<long>(R::kSize)) {
      report("read", n);
      return false;
    }
    out = rec;
    return true;
  }

  // Writes rec as record n; false (reported, with the system's reason when it gives one)
  // unless the whole record was stored.
  bool write(std::int64_t n, const R& rec) {
    if (file_ == nullptr || n < 0) {
      report("write", n);
      return false;
    }
    if (const storage::Status written = file_->write_at(offset(n), rec.bytes.data(), R::kSize);
        !written.ok()) {
      report("write", n, storage::because(written));
      return false;
    }
    return true;
  }

  // Reads records first, first + 1, ... into out with one read (in a run from the run's
  // cache, so from memory), without reporting anything; returns how many whole records
  // arrived (fewer than out.size() at the end of the file or on an error; 0 when first is
  // negative). The records of out past those that arrived may hold any bytes.
  std::size_t read_quietly(std::int64_t first, std::span<R> out) {
    if (out.empty() || file_ == nullptr || first < 0) return 0;
    static_assert(sizeof(R) == R::kSize, "a record is its bytes and nothing else");
    long got = file_->read_at(offset(first), out.data(), out.size() * R::kSize);
    return got < 0 ? 0 : static_cast<std::size_t>(got) / R::kSize;
  }

  // Reads like read_quietly; fewer than out.size() is reported with the first record missing.
  std::size_t read_block(std::int64_t first, std::span<R> out) {
    std::size_t whole = read_quietly(first, out);
    if (whole < out.size()) report("read", first + static_cast<std::int64_t>(whole));
    return whole;
  }

  // Reads like read_block; when the block comes up short, each later record that the file
  // holds is tried on its own (each failure reported), so that one bad record skips only
  // itself. Element i tells whether record first + i arrived.
  std::vector<bool> read_each(std::int64_t first, std::span<R> out) {
    std::vector<bool> arrived(out.size(), false);
    std::size_t whole = read_block(first, out);
    std::fill_n(arrived.begin(), whole, true);
    if (whole == out.size() || file_ == nullptr) return arrived;
    std::optional<std::uint64_t> length = file_->size();
    std::uint64_t held = length ? *length / R::kSize : 0;
    for (std::size_t i = whole; i < out.size(); ++i) {
      const std::int64_t n = first + static_cast<std::int64_t>(i);
      if (n < 0 || static_cast<std::uint64_t>(n) >= held) break;
      arrived[i] = read(n, out[i]);
    }
    return arrived;
  }

  storage::File* file() const { return file_; }
  storage::Trouble& trouble() const { return *trouble_; }

 private:
  static std::uint64_t offset(std::int64_t n) { return static_cast<std::uint64_t>(n) * R::kSize; }

  // "cannot write record 12 of aliens.dat: No space left on device.", the reason (from
  // storage::because) empty when there is none.
  void report(const char* what, std::int64_t n, const std::string& reason = {}) {
    trouble_->report(std::string("cannot ") + what + " record " + std::to_string(n) + " of " +
                     std::string(name_) + reason + ".");
  }

  storage::File* file_;
  storage::Trouble* trouble_;
  std::string_view name_;
};

}  // namespace gamedb
