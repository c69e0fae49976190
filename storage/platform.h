// The one platform call outside the file layer, the console (console.h) and the local time
// (local_time.h): whose a file is that the run may not use. Each platform has its own
// implementation (platform_posix.cpp, platform_win32.cpp).
#pragma once

#include <optional>
#include <string>

namespace storage {

// Whose a file is that its permissions keep this process from reading and writing.
struct AccessDenial {
  // The owner's user name ("games"; on Windows "DOMAIN\games"), or its number when that user
  // has no name; empty when the owner cannot be found (a directory on the way is closed to
  // this process, or the system does not say).
  std::string owner;
  // True when the owner is the user this process runs as.
  bool own = false;
};

// Nothing when this process may read and write the file at path, or when it may not for
// another reason than the permissions (the file is missing, is a directory, lies on a
// read-only disk); otherwise whose the file is.
std::optional<AccessDenial> access_denial(const std::string& path);

}  // namespace storage
