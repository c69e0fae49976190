// The few platform calls outside the file layer: the local calendar time and the console
// streams (binary, a terminal or not, a closed pipe). Each platform has its own implementation
// (platform_posix.cpp, platform_win32.cpp).
#pragma once

#include <cstdio>
#include <ctime>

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

}  // namespace storage
