// The floor of a run: the least file work that one run of `orvantis maint` must do, found by
// running it in-process over a file system that writes down every call. The floor program
// then does just that work with bare system calls, so that the benchmark can put the two side
// by side.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "storage/forwarding_file.h"

namespace bench {

// One step of the floor, as a line of the plan:
//   read NAME SIZE            the file's SIZE bytes, read once where the run first reads it
//   write NAME OFFSET SIZE    one changed record (or piece of text) written at OFFSET
//   create NAME               a file created or emptied (opened for writing from nothing)
//   sync NAME | syncdir | lock NAME | truncate NAME LENGTH | remove NAME | rename FROM TO
//   out BYTES | err BYTES     what the run wrote on standard output and standard error
struct PlanStep {
  std::string line;
};

// A file system that passes every call to inner and writes down the floor's steps. A write
// that leaves the file's bytes as they were is no step. The writes after a read of gxsmf.dat
// or a reply written in place there, up to the next reply, belong to one served command, and
// a record such a command writes more than once counts once.
class PlanRecorder : public storage::ForwardingFileSystem {
 public:
  // Wraps inner, which must outlive this object.
  explicit PlanRecorder(storage::FileSystem& inner) : ForwardingFileSystem(inner) {}

  using storage::FileSystem::open;
  storage::Status open(const std::string& name, storage::OpenMode mode,
                       std::unique_ptr<storage::File>& file) override;
  storage::Status remove(const std::string& name) override;
  storage::Status rename(const std::string& from, const std::string& to) override;
  storage::Status sync_dir() override;

  // The steps so far, the writes of the current command included.
  std::vector<PlanStep> steps();

  // Called by the recorded files.
  void read_seen(const std::string& name, std::uint64_t size);
  void write_seen(const std::string& name, std::uint64_t offset, std::size_t n);
  void step(const std::string& line);

 private:
  struct Write {
    std::string name;
    std::uint64_t offset;
    std::size_t n;
  };
  // Ends the current command: its writes become steps, each (file, offset, size) once when
  // merge is true.
  void flush(bool merge);

  std::vector<PlanStep> steps_;
  std::vector<Write> command_;
  std::vector<std::string> read_;        // files already read once
  std::uint64_t messages_at_start_ = 0;  // the length of gxsmf.dat when first opened
  bool messages_seen_ = false;
};

// Runs `orvantis maint` in-process on the files in directory dir (which it changes) and
// returns the plan of its floor, the console's byte counts last. exit_status gets the run's
// status.
std::vector<PlanStep> plan_floor(const std::string& dir, int& exit_status);

}  // namespace bench
