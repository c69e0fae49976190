// The few platform calls outside the file layer: the local calendar time, the console
// streams (binary, a terminal or not, a closed pipe) and whose a file is that the run may not
// use. Each platform has its own implementation (platform_posix.cpp, platform_win32.cpp).
#pragma once

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

namespace storage {

// The local calendar time of t, as the system's time zone has it; all zero when the system
// cannot give it.
std::tm local_time(std::time_t t);

// Makes standard output and standard error binary streams, so that every byte the program
// writes reaches them unchanged (where a text mode would turn LF into CR LF). Called first
// thing in main; does nothing where the streams are binary already.
void binary_console();

// True when stream (stdout, stderr) is a terminal that a person watches, false when it goes
// to a file or a pipe.
bool is_terminal(std::FILE* stream);

// Makes a write to a closed pipe fail with an error instead of ending the process (POSIX's
// SIGPIPE); does nothing where such a write fails anyway (Windows).
void ignore_broken_pipe();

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
