// The real file system behind the file layer on POSIX systems: files in one directory,
// reached by pread, pwrite, fsync, flock and rename.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "storage/file.h"

namespace storage {
namespace {

FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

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

  bool truncate(std::uint64_t length) override {
    return ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
  }

  bool sync() override { return ::fsync(fd_) == 0; }

  // flock locks are advisory: readers never trip on them.
  bool try_lock() override { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

  std::optional<FileIdentity> identity() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return identity_of(st);
  }

  bool regular() override {
    struct stat st;
    return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  }

  bool close() override {
    if (fd_ < 0) return false;
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;  // the descriptor is gone even when close reports an error
  }

 private:
  int fd_;
};

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(std::string root) : root_(std::move(root)) {}

  std::unique_ptr<File> open(const std::string& name, OpenMode mode) override {
    // Never waits: a FIFO in the place of a file opens at once (and is then not regular).
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
      case OpenMode::kUpdate:
        flags |= O_RDWR;
        break;
      case OpenMode::kCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
    }
    int fd = ::open(path(name).c_str(), flags, 0666);
    if (fd < 0) {
      open_failure_ = errno == ENOENT ? std::string() : std::string(std::strerror(errno));
      return nullptr;
    }
    open_failure_.clear();
    return std::make_unique<PosixFile>(fd);
  }

  std::string open_failure() const override { return open_failure_; }

  bool remove(const std::string& name) override { return ::unlink(path(name).c_str()) == 0; }

  bool rename(const std::string& from, const std::string& to) override {
    return ::rename(path(from).c_str(), path(to).c_str()) == 0;
  }

  bool exists(const std::string& name) override {
    struct stat st;
    return ::stat(path(name).c_str(), &st) == 0;
  }

  bool sync_dir() override {
    int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }

  std::optional<FileIdentity> identity(const std::string& name) override {
    struct stat st;
    if (::stat(path(name).c_str(), &st) != 0) return std::nullopt;
    return identity_of(st);
  }

  // The owner goes first: a change of owner clears the set-id bits that the mode restores.
  bool copy_owner(const std::string& from, const std::string& to) override {
    struct stat want;
    if (::stat(path(from).c_str(), &want) != 0) return errno == ENOENT;
    int fd = ::open(path(to).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat have;
    bool ok = ::fstat(fd, &have) == 0;
    if (ok && (have.st_uid != want.st_uid || have.st_gid != want.st_gid)) {
      ok = ::fchown(fd, want.st_uid, want.st_gid) == 0;
    }
    if (ok) ok = ::fchmod(fd, want.st_mode & 07777) == 0;
    ::close(fd);
    return ok;
  }

 private:
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  std::string root_;
  std::string open_failure_;
};

}  // namespace

std::unique_ptr<FileSystem> make_real_file_system(const std::string& root) {
  return std::make_unique<PosixFileSystem>(root);
}

}  // namespace storage
