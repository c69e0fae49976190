// The few platform calls outside the file layer: the local calendar time and binary console
// streams. Each platform has its own implementation (platform_posix.cpp, platform_win32.cpp).
#pragma once

#include <ctime>

namespace gamedb {

// The local calendar time of t, as the system's time zone has it; all zero when the system
// cannot give it.
std::tm local_time(std::time_t t);

// Makes standard output and standard error binary streams, so that every byte the program
// writes reaches them unchanged (where a text mode would turn LF into CR LF). Called first
// thing in main; does nothing where the streams are binary already.
void binary_console();

}  // namespace gamedb
