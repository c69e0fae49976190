// floor PLAN: the floor of a run of `orvantis maint`, done with bare system calls in the
// current directory (a fresh copy of the same game): every file read once, whole, where the
// run first reads it (the message base in windows of 1 MiB), each changed record written with
// one pwrite, the syncs, renames and the lock of the run, and as many bytes on standard output
// and standard error as the run wrote there, in pieces of 64 KiB. Nothing is computed. The
// plan comes from bench_plan. This tool of the benchmark calls the operating system directly:
// measuring those calls bare is its purpose.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kWindow = 1 << 20;        // bytes per read of a large file
constexpr std::size_t kConsolePiece = 1 << 16;  // bytes per write on the console

std::vector<char> read_buffer(kWindow);
std::vector<char> write_buffer(kWindow, ' ');
std::map<std::string, int> open_files;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

int file(const std::string& name, int extra_flags = 0) {
  auto at = open_files.find(name);
  if (at != open_files.end() && extra_flags == 0) return at->second;
  if (at != open_files.end()) ::close(at->second);
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | extra_flags, 0666);
  if (fd < 0) fail("open " + name);
  open_files[name] = fd;
  return fd;
}

void read_whole(const std::string& name, std::uint64_t size) {
  int fd = file(name);
  for (std::uint64_t at = 0; at < size;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size - at));
    ssize_t got = ::pread(fd, read_buffer.data(), n, static_cast<off_t>(at));
    if (got <= 0) fail("read " + name);
    at += static_cast<std::uint64_t>(got);
  }
}

void write_piece(const std::string& name, std::uint64_t offset, std::uint64_t n) {
  int fd = file(name);
  for (std::uint64_t done = 0; done < n;) {
    std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, n - done));
    ssize_t put = ::pwrite(fd, write_buffer.data(), piece, static_cast<off_t>(offset + done));
    if (put <= 0) fail("write " + name);
    done += static_cast<std::uint64_t>(put);
  }
}

void console(int fd, std::uint64_t n) {
  for (std::uint64_t done = 0; done < n;) {
    std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kConsolePiece, n - done));
    ssize_t put = ::write(fd, write_buffer.data(), piece);
    if (put <= 0) fail("console");
    done += static_cast<std::uint64_t>(put);
  }
}

// The words of the plan, one after another (the plan is parsed as fast as it can be, so that
// the floor's time is its calls).
class Words {
 public:
  explicit Words(std::string_view text) : text_(text) {}
  bool next(std::string_view& word) {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n')) ++pos_;
    if (pos_ >= text_.size()) return false;
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != ' ' && text_[end] != '\n') ++end;
    word = text_.substr(pos_, end - pos_);
    pos_ = end;
    return true;
  }
  std::string name() {
    std::string_view w;
    next(w);
    return std::string(w);
  }
  std::uint64_t number() {
    std::string_view w;
    std::uint64_t v = 0;
    if (next(w)) std::from_chars(w.data(), w.data() + w.size(), v);
    return v;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: floor PLAN   (in a fresh copy of the game the plan is of)\n");
    return 2;
  }
  std::string plan;
  {
    int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) fail(argv[1]);
    plan.resize(static_cast<std::size_t>(st.st_size));
    if (::read(fd, plan.data(), plan.size()) != static_cast<ssize_t>(plan.size())) fail(argv[1]);
    ::close(fd);
  }
  Words lines(plan);
  std::string name, other;  // the file names of the current step
  for (std::string_view op; lines.next(op);) {
    std::uint64_t a = 0, b = 0;
    if (op == "read") {
      name = lines.name();
      a = lines.number();
      read_whole(name, a);
    } else if (op == "write") {
      name = lines.name();
      a = lines.number();
      b = lines.number();
      write_piece(name, a, b);
    } else if (op == "create") {
      name = lines.name();
      file(name, O_TRUNC);
    } else if (op == "sync") {
      name = lines.name();
      if (::fsync(file(name)) != 0) fail("sync " + name);
    } else if (op == "syncdir") {
      int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0 || ::fsync(fd) != 0) fail("sync the directory");
      ::close(fd);
    } else if (op == "lock") {
      name = lines.name();
      if (::flock(file(name), LOCK_EX | LOCK_NB) != 0) fail("lock " + name);
    } else if (op == "truncate") {
      name = lines.name();
      a = lines.number();
      if (::ftruncate(file(name), static_cast<off_t>(a)) != 0) fail("truncate " + name);
    } else if (op == "remove") {
      name = lines.name();
      if (::unlink(name.c_str()) != 0) fail("remove " + name);
      auto at = open_files.find(name);
      if (at != open_files.end()) {
        ::close(at->second);
        open_files.erase(at);
      }
    } else if (op == "rename") {
      name = lines.name();
      other = lines.name();
      if (::rename(name.c_str(), other.c_str()) != 0) fail("rename " + name);
      auto from = open_files.find(name);
      if (from != open_files.end()) {
        auto to = open_files.find(other);
        if (to != open_files.end()) ::close(to->second);
        open_files[other] = from->second;
        open_files.erase(name);
      }
    } else if (op == "out" || op == "err") {
      a = lines.number();
      console(op == "out" ? 1 : 2, a);
    } else {
      std::fprintf(stderr, "floor: %s: unknown step %.*s\n", argv[1], static_cast<int>(op.size()),
                   op.data());
      return 1;
    }
  }
  for (const auto& [open_name, fd] : open_files) {
    if (::close(fd) != 0) fail("close " + open_name);
  }
  return 0;
}
