// Whose a file is that the run may not use, on POSIX systems.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "storage/platform.h"

namespace storage {

std::optional<AccessDenial> access_denial(const std::string& path) {
  // Asked as the effective user, the one that opens the files.
  if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return std::nullopt;
  if (errno != EACCES && errno != EPERM) return std::nullopt;
  AccessDenial denial;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return denial;  // a directory on the way is closed
  if (S_ISDIR(st.st_mode)) return std::nullopt;
  denial.own = st.st_uid == ::geteuid();
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0') {
    denial.owner = found->pw_name;
  } else {
    denial.owner = std::to_string(st.st_uid);
  }
  return denial;
}

}  // namespace storage
