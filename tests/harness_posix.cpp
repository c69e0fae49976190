// Starting a program on POSIX systems: fork and exec, and reading its two output pipes until
// both close.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "tests/harness.h"

namespace e2e {

namespace {

// Reads from fd into out; false once the pipe is closed.
bool drain(int fd, std::string& out) {
  char buf[4096];
  // Only an interrupted read is repeated; a successful one returns after at most 4096 bytes, so
  // the caller goes back to poll and neither pipe waits long while the other is read.
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the stream just as end of file does.
    return false;
  }
}

}  // namespace

void set_environment(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_environment(const std::string& name) { ::unsetenv(name.c_str()); }

bool posix_files() { return true; }

bool make_fifo(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

Ran run_program(const std::string& program, const std::vector<std::string>& words,
                const std::string& dir) {
  Ran ran;
  // Everything the child needs is made before the fork: after it, only exec-safe calls.
  std::vector<std::string> args;
  args.push_back(program);
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must be complete before this loop and stay
  // unchanged until execv.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  // The child's original pipe ends vanish at exec, while the copies dup2 makes on descriptors 1
  // and 2 stay open. If no pipe can be made, the status stays -1.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return ran;
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return ran;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
    // The change of directory comes first, so a relative program path is looked up from dir. execv
    // returns only on failure, so either failure falls through to the message and status 127.
    if (::chdir(dir.c_str()) == 0) ::execv(program.c_str(), argv.data());
    const char msg[] = "harness: cannot start the program\n";
    ssize_t ignored = ::write(STDERR_FILENO, msg, sizeof msg - 1);
    (void)ignored;
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (pid < 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return ran;
  }
  // End of file comes only once every write end is closed, which is why the parent has closed its
  // own two by now.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* into[2] = {&ran.out, &ran.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hangup can be reported while bytes are still in the pipe, so the descriptor is closed
      // only when drain finds no more.
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
          !drain(fds[i].fd, *into[i])) {
        ::close(fds[i].fd);
        fds[i].fd = -1;  // poll passes over negative descriptors
        --open_pipes;
      }
    }
  }
  for (pollfd& p : fds) {
    if (p.fd >= 0) ::close(p.fd);
  }
  // Waiting comes after the reading: a program blocked on a full pipe would never end.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  // An abort (signal 6) gives 134, for example.
  if (WIFSIGNALED(status)) ran.status = 128 + WTERMSIG(status);
  return ran;
}

}  // namespace e2e

namespace e2e {

namespace {

// True when every folder from the root down to path (itself included) lets others pass
// through it; where not, why names the first that does not.
bool others_reach(const std::filesystem::path& path, std::string& why) {
  std::filesystem::path at;
  // An absolute path yields its root first: /var/tmp is checked as /, /var and /var/tmp.
  for (const std::filesystem::path& part : path) {
    at /= part;
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0) {
      why = at.string() + ": " + std::strerror(errno);
      return false;
    }
    // Passing through a folder takes only the execute bit for others; their read bit is not asked
    // for.
    if ((st.st_mode & S_IXOTH) == 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
      why = at.string() + " is closed to others (mode " + mode + ")";
      return false;
    }
  }
  return true;
}

// The folder of the copies, made at the first call; removed when the test process ends.
struct CopiesFolder {
  std::string path;
  std::string why;  // when path is empty: what was tried
  CopiesFolder() {
    std::vector<std::string> bases;
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
      bases.push_back(tmp);
    }
    bases.push_back("/tmp");
    bases.push_back("/var/tmp");
    for (const std::string& base : bases) {
      std::string not_there;
      if (!others_reach(std::filesystem::absolute(base), not_there)) {
        why += (why.empty() ? "" : "; ") + not_there;
        continue;
      }
      std::string name = base + "/orvantis-programs-XXXXXX";
      // mkdtemp writes the chosen name over the X's in place and makes the folder with mode 0700,
      // hence the chmod that follows.
      if (::mkdtemp(name.data()) == nullptr) {
        why += (why.empty() ? "" : "; ") + std::string("cannot make a folder in ") + base + ": " +
               std::strerror(errno);
        continue;
      }
      if (::chmod(name.c_str(), 0755) != 0) {
        why += (why.empty() ? "" : "; ") + std::string("cannot open ") + name + " to others";
        std::filesystem::remove_all(name);
        continue;
      }
      path = name;
      return;
    }
  }
  ~CopiesFolder() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

std::string program_for_other_users(const std::string& program, std::string& why) {
  // Built once per process, so a failure to find a folder also holds for every later call.
  static CopiesFolder folder;
  static std::map<std::string, std::string> copies;
  if (folder.path.empty()) {
    why = "no folder that another user can reach for a copy of the programs (" + folder.why + ")";
    return {};
  }
  if (auto it = copies.find(program); it != copies.end()) return it->second;
  const std::string copy = folder.path + "/" + std::filesystem::path(program).filename().string();
  std::error_code ec;
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec || ::chmod(copy.c_str(), 0755) != 0) {
    why = "cannot copy " + program + " to " + copy + (ec ? ": " + ec.message() : "");
    return {};
  }
  // Noted only after both copy and chmod succeed, so a failed program is tried again at the next
  // call.
  copies[program] = copy;
  return copy;
}

}  // namespace e2e
