// The run's open game files, by name.
#include "context/game_files.h"

#include <algorithm>
#include <utility>

#include "storage/cached_file.h"

namespace context {

using storage::File;
using storage::OpenMode;

namespace {

// The names of the known files, in the order of GameFiles::Known.
constexpr std::array<const char*, GameFiles::kKnown> kKnownNames = {
    "gxdata.dat",  "gxsmf.dat",   "aliens.dat",  "ferrengi.dat",
    "gxopeng.dat", "gxloans.dat", "galabank.dat"};

}  // namespace

const char* GameFiles::name_of(Known k) { return kKnownNames[k]; }

// Names are compared with the known ones only when the entry is made; later calls return it with
// its slot already set.
GameFiles::Entry& GameFiles::entry(const std::string& name) {
  auto [at, made] = held_.try_emplace(name);
  if (made) {
    for (std::size_t k = 0; k < kKnown; ++k) {
      if (name == kKnownNames[k]) known_[k] = &at->second;
    }
  }
  return at->second;
}

std::unique_ptr<storage::File> GameFiles::keep(std::unique_ptr<storage::File> file) const {
  return caching_ == Caching::kOn ? storage::cached(std::move(file)) : std::move(file);
}

void GameFiles::open_into(const std::string& name, Entry& held, storage::Status* why) {
  std::unique_ptr<storage::File> file;
  storage::Status opened = fs_.open(name, storage::OpenMode::kUpdate, file);
  // After a failed open the entry stays null, which is what makes the next hold try again.
  held.file = keep(std::move(file));
  if (why) *why = std::move(opened);
}

storage::File* GameFiles::open_for_run(const std::string& name, storage::Status* why) {
  Entry& held = entry(name);
  // The place is given once, before the open, so a failed open or a later reopening does not
  // change the closing order.
  if (held.for_run < 0) held.for_run = opened_for_run_++;
  if (!held.file) open_into(name, held, why);
  return held.file.get();
}

storage::LockAtName GameFiles::lock(const std::string& name) {
  Entry& held = entry(name);
  // Kept for comparison only, since the lock may replace the file. An unchanged pointer means keep
  // has already handled it, and a second call would stack another cache on the first.
  storage::File* before = held.file.get();
  storage::LockAtName got = storage::lock_at_name(fs_, name, storage::OpenMode::kUpdate, held.file);
  // A file opened anew at the name comes straight from the file system.
  if (held.file && held.file.get() != before) held.file = keep(std::move(held.file));
  return got;
}

storage::File* GameFiles::file(const std::string& name) const {
  auto at = held_.find(name);
  return at == held_.end() ? nullptr : at->second.file.get();
}

std::function<storage::File*()> GameFiles::source(const std::string& name) {
  const Entry* held = &entry(name);
  // Captures the entry, not the file, so each call sees the current one. The function must not
  // outlive this object.
  return [held] { return held->file.get(); };
}

storage::File* GameFiles::hold(const std::string& name, storage::Status* why) {
  Entry& held = entry(name);
  if (!held.file) open_into(name, held, why);
  return held.file.get();
}

storage::Status GameFiles::release(const std::string& name) {
  auto at = held_.find(name);
  if (at == held_.end() || !at->second.file) return {};
  // Moved out first, so the entry is empty even when the close fails.
  std::unique_ptr<storage::File> file = std::move(at->second.file);
  return file->close();
}

std::vector<std::string> GameFiles::close_all() {
  std::vector<std::string> failed;
  auto close = [&](const std::string& name, Entry& held) {
    if (!held.file) return;
    std::unique_ptr<storage::File> file = std::move(held.file);
    if (!file->close().ok()) failed.push_back(name);
  };
  std::vector<std::pair<int, const std::string*>> for_run;
  // The map runs in name order, so galabank.dat closes before gxloans.dat; files with a place wait
  // for the sort.
  for (auto& [name, held] : held_) {
    if (held.for_run < 0) {
      close(name, held);
    } else {
      for_run.emplace_back(held.for_run, &name);
    }
  }
  // Places are distinct, so the sort never falls back on comparing the name pointers.
  std::sort(for_run.begin(), for_run.end());
  for (const auto& [place, name] : for_run) close(*name, held_.at(*name));
  return failed;
}

void GameFiles::wrap(
    const std::string& name,
    const std::function<std::unique_ptr<storage::File>(std::unique_ptr<storage::File>)>& wrap) {
  auto at = held_.find(name);
  if (at == held_.end() || !at->second.file) return;
  // The wrapper goes outside any cache, so it also sees reads that the cache answers. Existing
  // sources pick it up at their next call.
  at->second.file = wrap(std::move(at->second.file));
}

}  // namespace context
