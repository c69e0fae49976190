// The real file system behind the file layer: POSIX calls on files in one directory.
#include "gamedb/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace gamedb {
namespace {

class RealFile : public File {
 public:
  explicit RealFile(int fd) : fd_(fd) {}
  ~RealFile() override { ::close(fd_); }
  RealFile(const RealFile&) = delete;
  RealFile& operator=(const RealFile&) = delete;

  long read_at(std::uint64_t offset, void* buf, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      ssize_t got = ::pread(fd_, static_cast<char*>(buf) + done, n - done,
                            static_cast<off_t>(offset + done));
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

  bool try_lock() override { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

  bool regular() override {
    struct stat st;
    return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  }

 private:
  int fd_;
};

class RealFileSystem : public FileSystem {
 public:
  explicit RealFileSystem(std::string root) : root_(std::move(root)) {}

  std::unique_ptr<File> open(const std::string& name, OpenMode mode) override {
    // Never waits: a FIFO in the place of a file opens at once (and is then not regular).
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
      case OpenMode::kUpdate: flags |= O_RDWR; break;
      case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
      case OpenMode::kRead: flags |= O_RDONLY; break;
    }
    int fd = ::open(path(name).c_str(), flags, 0666);
    if (fd < 0) {
      open_failure_ = errno == ENOENT ? std::string() : std::string(std::strerror(errno));
      return nullptr;
    }
    open_failure_.clear();
    return std::make_unique<RealFile>(fd);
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

 private:
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  std::string root_;
  std::string open_failure_;
};

}  // namespace

std::unique_ptr<FileSystem> make_real_file_system(const std::string& root) {
  return std::make_unique<RealFileSystem>(root);
}

bool append(File& file, const void* buf, std::size_t n) {
  std::optional<std::uint64_t> end = file.size();
  return end && file.write_at(*end, buf, n);
}

std::optional<std::uint64_t> next_record_at(File& file, std::size_t n) {
  std::optional<std::uint64_t> end = file.size();
  if (!end || n == 0) return std::nullopt;
  return (*end + n - 1) / n * n;
}

bool append_record(File& file, const void* buf, std::size_t n) {
  std::optional<std::uint64_t> boundary = next_record_at(file, n);
  return boundary && file.write_at(*boundary, buf, n);  // write_at fills the gap with zeros
}

}  // namespace gamedb
