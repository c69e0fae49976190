// A file system for tests that wraps another, counts every call of the file layer and can
// make one of them fail, or stop all calls from one on as if the process had died there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/forwarding_file.h"

namespace storage {

class FaultyFileSystem : public ForwardingFileSystem {
 public:
  enum class Mode {
    kFailOne,     // call number fail_at fails; every other call goes through
    kCrashFrom,   // call number fail_at and every later one fail, and nothing more reaches
                  // the disk: what is on disk is what a process killed there would leave
    kShortWrite,  // as kFailOne, but when call fail_at is a write that makes the file
                  // longer, its bytes up to half of the growth reach the file before it
                  // fails, as on a disk that is full
  };

  // Wraps inner, which must outlive this object. fail_at counts from 1; 0 fails nothing.
  FaultyFileSystem(FileSystem& inner, std::uint64_t fail_at = 0, Mode mode = Mode::kFailOne)
      : ForwardingFileSystem(inner), fail_at_(fail_at), mode_(mode) {}

  using FileSystem::open;
  Status open(const std::string& name, OpenMode mode, std::unique_ptr<File>& file) override;
  Status remove(const std::string& name) override;
  Status rename(const std::string& from, const std::string& to) override;
  bool exists(const std::string& name) override;
  Status sync_dir() override;
  std::optional<FileIdentity> identity(const std::string& name) override;
  Status copy_owner(const std::string& from, const std::string& to,
                    Permissions permissions) override;
  bool make_dir(const std::string& name, const std::string& like, std::string* why) override;
  std::optional<std::vector<FolderEntry>> list_dir(const std::string& name) override;
  bool remove_dir(const std::string& name) override;
  Status remove_folder(const std::string& name) override;
  std::optional<std::uint64_t> free_space(const std::string& name) override;
  bool sync_folder(const std::string& name) override;
  Copied copy_file(const std::string& from, const std::string& to, std::string* why) override;

  // The reason a failed call gives, as the system's words would ("No space left on device");
  // "an injected failure" unless set.
  void fail_with(std::string reason) { reason_ = std::move(reason); }

  // The number of calls made so far, failed ones included.
  std::uint64_t calls() const { return calls_; }
  // What each call was, in order ("open gxdata.dat", "read gxdata.dat 126@252", ...).
  const std::vector<std::string>& log() const { return log_; }
  void keep_log(bool on) { keep_log_ = on; }

  bool short_writes() const { return mode_ == Mode::kShortWrite; }
  // True once the calls stopped in kCrashFrom mode.
  bool crashing() const { return mode_ == Mode::kCrashFrom && fail_at_ != 0 && calls_ >= fail_at_; }

  // Counts one call described by what; false when that call is to fail.
  bool pass(const std::string& what);
  // Counts one call described by what: a failure with the reason set when that call is to
  // fail, else ok.
  Status check(const std::string& what);

 private:
  std::uint64_t fail_at_;
  Mode mode_;
  std::uint64_t calls_ = 0;
  bool keep_log_ = false;
  std::vector<std::string> log_;
  std::string reason_ = "an injected failure";
};

}  // namespace storage
