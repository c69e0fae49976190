// Fuzz target: the configuration reader on any text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

#include "context/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  context::Config config;
  std::ostringstream err;
  context::parse_configuration(std::string_view(reinterpret_cast<const char*>(data), size),
                              config, err);
  // The text fields stay within their limits whatever the input.
  if (config.name.size() > 41 || config.bbs.size() > 41 || config.pfil.size() > 79) __builtin_trap();
  if (config.plant != 0 && config.plant != -1 && config.plant != -2) __builtin_trap();
  return 0;
}
