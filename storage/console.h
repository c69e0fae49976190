// The console's platform calls: the standard streams made binary, whether one is a terminal,
// and a write to a closed pipe made an error. Each platform has its own implementation
// (console_posix.cpp, console_win32.cpp).
#pragma once

#include <cstdio>

namespace storage {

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
