// Starting a program on POSIX systems: fork and exec, and reading its two output pipes until
// both close.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/harness.h"

namespace e2e {

namespace {

// Reads from fd into out; false once the pipe is closed.
bool drain(int fd, std::string& out) {
  char buf[4096];
  for (;;) {
    // One read per call: poll has just reported the descriptor, so this read does not block, but a
    // second might wait here while the other pipe fills up.
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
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
  // These pointers reach into the strings of args, so args must not change or go away before the
  // exec.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the pipes' own descriptors out of the started program; the copies dup2
  // makes on 1 and 2 do not inherit the flag and stay open.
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
    // The directory changes first, so a relative program path is looked up from dir.
    if (::chdir(dir.c_str()) == 0) ::execv(program.c_str(), argv.data());
    const char msg[] = "harness: cannot start the program\n";
    // Standard error is the pipe by now, so this line ends up in the parent's ran.err; the - 1
    // leaves out the closing NUL.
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
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* into[2] = {&ran.out, &ran.err};
  int open_pipes = 2;
  // Both pipes are served in turn, since a program blocked on writing to a full one would never
  // close the other. The loop can end because the parent has closed its own write ends.
  while (open_pipes > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up may come with output still unread, so the pipe is closed only once drain finds
      // its end.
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
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  // A program killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) ran.status = 128 + WTERMSIG(status);
  return ran;
}

}  // namespace e2e
