// A file system for tests that wraps another and makes what it says seem other than it is, as
// another file system, another program or a device would have it: a file that is no regular
// file (a FIFO, a device), a file longer than it holds (a sparse tail of zeros, or a length its
// reads never reach), a free space of its own; and each file opened through a layer the test
// gives (the run's cache). The calls themselves go through; failing them is FaultyFileSystem's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "storage/forwarding_file.h"

namespace test_support {

// What a file says of itself that is not so.
struct Pose {
  bool irregular = false;               // regular() says false
  std::optional<std::uint64_t> length;  // size() says this many bytes
  std::uint64_t longer_by = 0;          // size() says this many bytes more than the file holds
  // With length: a read past the bytes the file holds gives zeros up to length, as a file
  // made sparse; without, reads give what the file holds and no more.
  bool zeros = false;

  // A file that is no regular file (a FIFO, a device).
  static Pose not_regular() {
    Pose p;
    p.irregular = true;
    return p;
  }
  // A file of length bytes whose reads give what it holds and no more.
  static Pose of_length(std::uint64_t length) {
    Pose p;
    p.length = length;
    return p;
  }
  // A file whose bytes go on as zeros up to length (or end there), as a file made sparse.
  static Pose sparse_to(std::uint64_t length) {
    Pose p = of_length(length);
    p.zeros = true;
    return p;
  }
  // A file whose length says more bytes than it holds.
  static Pose longer_by_bytes(std::uint64_t more) {
    Pose p;
    p.longer_by = more;
    return p;
  }
};

// A file that says what pose says; every call goes on to the file below.
class PosingFile : public storage::ForwardingFile {
 public:
  PosingFile(std::unique_ptr<storage::File> inner, Pose pose)
      : ForwardingFile(std::move(inner)), pose_(pose) {}
  long read_at(std::uint64_t offset, void* buf, std::size_t n) override;
  std::optional<std::uint64_t> size() override;
  bool regular() override { return !pose_.irregular && inner().regular(); }

 private:
  Pose pose_;
};

class PosingFileSystem : public storage::ForwardingFileSystem {
 public:
  using Layer = std::function<std::unique_ptr<storage::File>(std::unique_ptr<storage::File>)>;

  // Wraps inner, which must outlive this object; it poses nothing until told to.
  explicit PosingFileSystem(storage::FileSystem& inner) : ForwardingFileSystem(inner) {}

  // Each file opened at name (exactly) says what pose says. Each returns *this, to add more.
  PosingFileSystem& pose(std::string name, Pose pose);
  // free_space says free (nothing: the system cannot tell), whatever name it is asked of.
  PosingFileSystem& free_space_is(std::optional<std::uint64_t> free);
  // Each file opened (after its pose) is handed to layer, and what layer gives is opened.
  PosingFileSystem& open_through(Layer layer);

  using FileSystem::open;
  storage::Status open(const std::string& name, storage::OpenMode mode,
                       std::unique_ptr<storage::File>& file) override;
  std::optional<std::uint64_t> free_space(const std::string& name) override;

 private:
  std::map<std::string, Pose> poses_;
  std::optional<std::optional<std::uint64_t>> free_;  // unset: asked of the file system below
  Layer layer_;
};

}  // namespace test_support
