// The real directory behind datatrim's file layer: POSIX calls.
#include "datatrim/disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace datatrim {
namespace {

class RealFile : public DiskFile {
 public:
  explicit RealFile(int fd) : fd_(fd) {}
  ~RealFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  RealFile(const RealFile&) = delete;
  RealFile& operator=(const RealFile&) = delete;

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      ssize_t got =
          ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
  }

  bool write_at(std::uint64_t offset, const void* buf, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      ssize_t put = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done,
                             static_cast<off_t>(offset + done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    return true;
  }

  std::optional<std::uint64_t> size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

  bool sync() override { return ::fsync(fd_) == 0; }

  bool try_lock() override { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

  bool close() override {
    if (fd_ < 0) return false;
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

class RealDisk : public Disk {
 public:
  explicit RealDisk(std::string dir) : dir_(std::move(dir)) {}

  std::unique_ptr<DiskFile> open(const std::string& name, OpenMode mode) override {
    int flags = O_RDWR | O_CLOEXEC;
    if (mode == OpenMode::kCreate) flags |= O_CREAT | O_TRUNC;
    int fd = ::open(path(name).c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<RealFile>(fd);
  }

  bool exists(const std::string& name) override {
    struct stat st;
    return ::stat(path(name).c_str(), &st) == 0;
  }

  bool remove(const std::string& name) override { return ::unlink(path(name).c_str()) == 0; }

  bool rename(const std::string& from, const std::string& to) override {
    return ::rename(path(from).c_str(), path(to).c_str()) == 0;
  }

  bool sync_dir() override {
    int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }

 private:
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

}  // namespace

std::unique_ptr<Disk> make_real_disk(const std::string& dir) {
  return std::make_unique<RealDisk>(dir);
}

}  // namespace datatrim
