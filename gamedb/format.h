// printf-style formatting into a std::string, checked by the compiler. Texts that come from
// players or files are only ever arguments, never the format.
#pragma once

#include <string>

namespace gamedb {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace gamedb
