// datatrim's console streams: binary on every platform, so that its messages end in LF alone
// as on Linux. One implementation per platform (console_posix.cpp, console_win32.cpp).
#pragma once

namespace datatrim {

// Makes standard output and standard error binary streams (a text mode would turn LF into
// CR LF). Called first thing in main; does nothing where the streams are binary already.
void binary_console();

}  // namespace datatrim
