// A disk for tests that wraps another, counts every call of datatrim's file layer and can
// make one of them fail, or stop all calls from one on as if the process had died there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datatrim/forwarding_disk.h"

namespace datatrim {

class FaultyDisk : public ForwardingDisk {
 public:
  enum class Mode {
    kFailOne,    // call number fail_at fails; every other call goes through
    kCrashFrom,  // call number fail_at and every later one fail and reach nothing: what is
                 // left on disk is what a process killed there would leave
  };

  // Wraps inner, which must outlive this object. fail_at counts from 1; 0 fails nothing.
  explicit FaultyDisk(Disk& inner, std::uint64_t fail_at = 0, Mode mode = Mode::kFailOne)
      : ForwardingDisk(inner), fail_at_(fail_at), mode_(mode) {}

  std::unique_ptr<DiskFile> open(const std::string& name, OpenMode mode) override;
  std::string open_failure() const override { return open_failure_; }
  bool exists(const std::string& name) override;
  bool remove(const std::string& name) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool sync_dir() override;
  std::optional<FileIdentity> identity(const std::string& name) override;
  bool copy_owner(const std::string& from, const std::string& to) override;

  // The calls made so far, failed ones included, each described ("open gxdata.dat", ...).
  const std::vector<std::string>& log() const { return log_; }
  std::uint64_t calls() const { return log_.size(); }
  // True once the calls stopped in kCrashFrom mode.
  bool crashing() const {
    return mode_ == Mode::kCrashFrom && fail_at_ != 0 && calls() >= fail_at_;
  }
  // Counts one call described by what; false when that call is to fail.
  bool pass(const std::string& what);

 private:
  std::uint64_t fail_at_;
  Mode mode_;
  std::vector<std::string> log_;
  std::string open_failure_;
};

}  // namespace datatrim
