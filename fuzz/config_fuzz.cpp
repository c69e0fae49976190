// Fuzz target: the configuration reader on any text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

#include "context/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  context::Config config;
  std::ostringstream err;
  context::parse_configuration(std::string_view(reinterpret_cast<const char*>(data), size), config,
                               err);
  // The text fields stay within their limits whatever the input.
  if (config.persona_name.size() > 41 || config.board_name.size() > 41 ||
      config.persona_file.size() > 79)
    __builtin_trap();
  if (config.repossessed_planet_owner != 0 && config.repossessed_planet_owner != -1 &&
      config.repossessed_planet_owner != -2)
    __builtin_trap();
  return 0;
}
