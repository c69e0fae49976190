// Transactions over the game's files: writes held in memory, then journaled and written below.
#include "storage/transaction.h"

#include <algorithm>
#include <cstring>

namespace storage {
namespace {

// Ranges closer than this are read from the file below in one read at a commit.
constexpr std::uint64_t kReadSpan = 64 * 1024;

class TransactionFile : public ForwardingFile {
 public:
  TransactionFile(TransactionFileSystem& fs, std::unique_ptr<File> inner, std::string name,
                  bool writable)
      : ForwardingFile(std::move(inner)), fs_(fs), name_(std::move(name)), writable_(writable) {
    fs_.opened(name_, &this->inner(), writable_);
  }
  ~TransactionFile() override {
    if (!closed_) close();
  }
  TransactionFile(const TransactionFile&) = delete;
  TransactionFile& operator=(const TransactionFile&) = delete;

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    const TransactionFileSystem::Held* held = fs_.held(name_);
    if (!held) return inner().read_at(offset, buf, n);
    if (offset >= held->length) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, held->length - offset));
    char* out = static_cast<char*>(buf);
    // The file below, then the held ranges over it (they cover all of it past its length).
    long got = 0;
    if (offset < held->below_length) {
      const auto below =
          static_cast<std::size_t>(std::min<std::uint64_t>(n, held->below_length - offset));
      got = inner().read_at(offset, out, below);
      if (got < 0) return -1;
      // A short read of the file below is its error: the count read is the result.
      if (static_cast<std::size_t>(got) < below) n = static_cast<std::size_t>(got);
    }
    std::memset(out + got, 0, n - static_cast<std::size_t>(got));
    auto it = held->ranges.upper_bound(offset);
    if (it != held->ranges.begin()) --it;
    for (; it != held->ranges.end() && it->first < offset + n; ++it) {
      const std::uint64_t from = std::max(it->first, offset);
      const std::uint64_t to = std::min(it->first + it->second.size(), offset + n);
      if (from >= to) continue;
      std::memcpy(out + (from - offset), it->second.data() + (from - it->first),
                  static_cast<std::size_t>(to - from));
    }
    return static_cast<long>(n);
  }

  Status write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (Status refused = refusal("write"); !refused) return refused;
    if (!fs_.open_transaction()) return inner().write_at(offset, buf, n);
    TransactionFileSystem::Held* held = begun();
    if (!held) return Status::error("write " + name_, "its length cannot be had");
    std::string bytes;
    if (offset > held->length) {
      // The gap before the bytes reads as zeros, held like the bytes.
      bytes.assign(static_cast<std::size_t>(offset - held->length), '\0');
      offset = held->length;
    }
    bytes.append(static_cast<const char*>(buf), n);
    put(*held, offset, std::move(bytes));
    return {};
  }

  std::optional<std::uint64_t> size() override {
    if (const TransactionFileSystem::Held* held = fs_.held(name_)) return held->length;
    return inner().size();
  }

  Status truncate(std::uint64_t length) override {
    if (Status refused = refusal("truncate"); !refused) return refused;
    if (!fs_.open_transaction()) return inner().truncate(length);
    TransactionFileSystem::Held* held = begun();
    if (!held) return Status::error("truncate " + name_, "its length cannot be had");
    if (length >= held->length) {
      put(*held, held->length, std::string(static_cast<std::size_t>(length - held->length), '\0'));
      return {};
    }
    // Only what the transaction added can be cut away again.
    if (length < held->below_length) {
      return Status::error("truncate " + name_,
                           "a transaction cuts away only what it added to the file");
    }
    std::uint64_t cut = 0;
    for (auto it = held->ranges.lower_bound(length); it != held->ranges.end();) {
      cut += it->second.size();
      it = held->ranges.erase(it);
    }
    auto last = held->ranges.upper_bound(length);
    if (last != held->ranges.begin()) {
      --last;
      if (last->first + last->second.size() > length) {
        cut += last->first + last->second.size() - length;
        last->second.resize(static_cast<std::size_t>(length - last->first));
      }
    }
    fs_.drop_held(cut);
    held->length = length;
    return {};
  }

  Status close() override {
    if (closed_) return Status::error("close " + name_, "it is closed already");
    closed_ = true;
    fs_.closed(name_, &inner());
    return inner().close();
  }

 private:
  // Why a write or cut of the file is refused (call says which); ok when it is not.
  Status refusal(const char* call) const {
    if (!writable_) return Status::error(std::string(call) + " " + name_, "it is open for reading");
    if (fs_.failed()) {
      return Status::error(std::string(call) + " " + name_,
                           "a commit of the run failed: nothing more is written");
    }
    return {};
  }

  // What is held for the file, begun now when nothing is; nullptr when the file's length
  // cannot be had.
  TransactionFileSystem::Held* begun() {
    if (TransactionFileSystem::Held* held = fs_.held(name_)) return held;
    const std::optional<std::uint64_t> length = inner().size();
    if (!length) return nullptr;
    return &fs_.hold(name_, *length);
  }

  // Holds bytes at offset (at most the held length), merged with the held ranges they
  // overlap or touch.
  void put(TransactionFileSystem::Held& held, std::uint64_t offset, std::string bytes) {
    if (bytes.empty()) return;
    std::uint64_t start = offset, end = offset + bytes.size();
    auto first = held.ranges.upper_bound(offset);
    if (first != held.ranges.begin() &&
        std::prev(first)->first + std::prev(first)->second.size() >= offset) {
      --first;
      // Inside one range, or at its end and short of the next one (a walk's neighbouring
      // replies, an append after an append): written into it where it lies.
      auto next = std::next(first);
      if (next == held.ranges.end() || next->first > end) {
        std::string& range = first->second;
        const auto at = static_cast<std::size_t>(offset - first->first);
        if (at + bytes.size() > range.size()) {
          fs_.add_held(at + bytes.size() - range.size());
          range.resize(at + bytes.size());
        }
        std::memcpy(range.data() + at, bytes.data(), bytes.size());
        held.length = std::max(held.length, end);
        return;
      }
    }
    auto last = first;
    std::uint64_t was = 0;
    while (last != held.ranges.end() && last->first <= end) {
      start = std::min(start, last->first);
      end = std::max(end, last->first + last->second.size());
      was += last->second.size();
      ++last;
    }
    std::string merged(static_cast<std::size_t>(end - start), '\0');
    for (auto it = first; it != last; ++it) {
      std::memcpy(merged.data() + (it->first - start), it->second.data(), it->second.size());
    }
    std::memcpy(merged.data() + (offset - start), bytes.data(), bytes.size());
    held.ranges.erase(first, last);
    fs_.add_held(merged.size() - was);
    held.ranges.emplace(start, std::move(merged));
    held.length = std::max(held.length, end);
  }

  TransactionFileSystem& fs_;
  std::string name_;
  bool writable_;
  bool closed_ = false;
};

}  // namespace

Status TransactionFileSystem::open(const std::string& name, OpenMode mode,
                                   std::unique_ptr<File>& file) {
  Status opened = inner().open(name, mode, file);
  if (!file) return opened;
  if (mode == OpenMode::kCreate) {
    // A file made (or emptied) now: nothing held before counts any more.
    if (Held* old = held(name)) {
      for (const auto& [offset, bytes] : old->ranges) drop_held(bytes.size());
      held_.erase(name);
    }
  }
  file = std::make_unique<TransactionFile>(*this, std::move(file), name, mode != OpenMode::kRead);
  return opened;
}

Status TransactionFileSystem::remove(const std::string& name) {
  if (Held* old = held(name)) {
    for (const auto& [offset, bytes] : old->ranges) drop_held(bytes.size());
    held_.erase(name);
  }
  return inner().remove(name);
}

Status TransactionFileSystem::rename(const std::string& from, const std::string& to) {
  if (held(from) || held(to)) {
    return Status::error("rename " + from + " " + to, "a transaction holds changes of it");
  }
  return inner().rename(from, to);
}

void TransactionFileSystem::begin() { open_ = true; }

TransactionFileSystem::Held* TransactionFileSystem::held(const std::string& name) {
  auto at = held_.find(name);
  return at == held_.end() ? nullptr : &at->second;
}

TransactionFileSystem::Held& TransactionFileSystem::hold(const std::string& name,
                                                         std::uint64_t below_length) {
  Held& held = held_[name];
  held.length = held.below_length = below_length;
  return held;
}

void TransactionFileSystem::closed(const std::string& name, File* below) {
  auto [from, to] = handles_.equal_range(name);
  for (auto it = from; it != to; ++it) {
    if (it->second.file == below) {
      handles_.erase(it);
      return;
    }
  }
}

Status TransactionFileSystem::build(JournalTransaction& transaction) {
  for (auto& [name, held] : held_) {
    if (held.ranges.empty()) continue;
    // The bytes below the changes, read through a handle the run holds (or one opened now),
    // ranges near one another in one read.
    std::unique_ptr<File> own;
    File* below = nullptr;
    if (auto at = handles_.find(name); at != handles_.end()) {
      below = at->second.file;
    } else {
      if (Status opened = inner().open(name, OpenMode::kRead, own); !own) return opened;
      below = own.get();
    }
    for (auto it = held.ranges.begin(); it != held.ranges.end();) {
      auto end = it;
      std::uint64_t span_end = it->first + it->second.size();
      for (++end; end != held.ranges.end() && end->first < span_end + kReadSpan; ++end) {
        span_end = end->first + end->second.size();
      }
      const std::uint64_t span_start = it->first;
      std::string span;
      if (span_start < held.below_length) {
        span.resize(static_cast<std::size_t>(std::min(span_end, held.below_length) - span_start));
        // All of it is there: the file below has not changed since the transaction began.
        if (below->read_at(span_start, span.data(), span.size()) !=
            static_cast<long>(span.size())) {
          return Status::error("read " + name, name + " cannot be read again");
        }
      }
      for (; it != end; ++it) {
        const auto at = static_cast<std::size_t>(it->first - span_start);
        JournalChange change{name, it->first,
                             at < span.size() ? span.substr(at, it->second.size()) : std::string(),
                             std::move(it->second)};
        if (change.before != change.after) transaction.push_back(std::move(change));
      }
    }
  }
  return {};
}

Status TransactionFileSystem::apply(const JournalTransaction& transaction) {
  std::map<std::string, std::unique_ptr<File>> own;
  for (const JournalChange& change : transaction) {
    File* below = nullptr;
    auto [from, to] = handles_.equal_range(change.file);
    for (auto it = from; it != to && !below; ++it) {
      if (it->second.writable) below = it->second.file;
    }
    if (!below) {
      std::unique_ptr<File>& mine = own[change.file];
      if (!mine) {
        if (Status opened = inner().open(change.file, OpenMode::kUpdate, mine); !mine) {
          return opened;
        }
      }
      below = mine.get();
    }
    if (Status written = below->write_at(change.offset, change.after.data(), change.after.size());
        !written) {
      return written;
    }
  }
  for (auto& [name, file] : own) {
    if (Status closed = file->close(); !closed) return closed;
  }
  return {};
}

void TransactionFileSystem::drop() {
  held_.clear();
  held_bytes_ = 0;
}

Committed TransactionFileSystem::commit() {
  if (!open_) return Committed::kDone;
  open_ = false;
  JournalTransaction transaction;
  failure_status_ = build(transaction);
  drop();
  if (failure_status_ && journal_ && !transaction.empty() && !journal_->commit(transaction)) {
    failure_status_ = Status::error(std::string("write ") + kJournalName, "");
  }
  if (!failure_status_) {
    failure_ = Committed::kNotJournaled;
    return failure_;
  }
  failure_status_ = apply(transaction);
  if (!failure_status_) {
    failure_ = Committed::kNotApplied;
    return failure_;
  }
  return Committed::kDone;
}

}  // namespace storage
