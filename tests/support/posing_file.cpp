// The files and the file system that say what is not so.
#include "tests/support/posing_file.h"

#include <algorithm>
#include <cstring>

namespace test_support {

long PosingFile::read_at(std::uint64_t offset, void* buf, std::size_t n) {
  // Only a pose with both length and zeros changes reads; a length alone leaves them to the file
  // below.
  if (!pose_.length || !pose_.zeros) return inner().read_at(offset, buf, n);
  if (offset >= *pose_.length) return 0;
  // Cut to the posed length: with 6 bytes held and 12 asked at 2, a length of 10 gives 4 held
  // bytes and 4 zeros, and a length of 4 gives 2 bytes.
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, *pose_.length - offset));
  const long got = inner().read_at(offset, buf, n);
  if (got < 0) return got;
  std::memset(static_cast<char*>(buf) + got, 0, n - static_cast<std::size_t>(got));
  return static_cast<long>(n);
}

std::optional<std::uint64_t> PosingFile::size() {
  // A set length wins over longer_by.
  if (pose_.length) return pose_.length;
  const std::optional<std::uint64_t> n = inner().size();
  if (!n) return n;
  return *n + pose_.longer_by;
}

PosingFileSystem& PosingFileSystem::pose(std::string name, Pose pose) {
  // Looked up when a file is opened, so files already open keep the pose they had.
  poses_[std::move(name)] = pose;
  return *this;
}

PosingFileSystem& PosingFileSystem::free_space_is(std::optional<std::uint64_t> free) {
  // Sets the outer optional even when free is empty, so an empty free is itself the answer and not
  // a return to asking below.
  free_ = free;
  return *this;
}

PosingFileSystem& PosingFileSystem::open_through(Layer layer) {
  layer_ = std::move(layer);
  return *this;
}

storage::Status PosingFileSystem::open(const std::string& name, storage::OpenMode mode,
                                       std::unique_ptr<storage::File>& file) {
  storage::Status opened = inner().open(name, mode, file);
  if (!file) return opened;
  if (const auto posed = poses_.find(name); posed != poses_.end()) {
    file = std::make_unique<PosingFile>(std::move(file), posed->second);
  }
  // Outermost, so the layer sees the file with its pose; a failed open reaches neither.
  if (layer_) file = layer_(std::move(file));
  return opened;
}

std::optional<std::uint64_t> PosingFileSystem::free_space(const std::string& name) {
  if (free_) return *free_;
  return inner().free_space(name);
}

}  // namespace test_support
