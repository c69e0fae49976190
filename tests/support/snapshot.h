// Every file of a directory by name, to show what a run changed and what it left alone.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "tests/support/test_game.h"

namespace test_support {

// What stands in the place of an entry that is no regular file (a directory, a device, a
// symbolic link that leads nowhere or to a device), so that one appearing or vanishing shows.
inline const std::string kNotAFile = "<not a regular file>";

// The bytes of every regular file of dir by name; any other entry as kNotAFile.
inline std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::error_code no_file;
    files[entry.path().filename().string()] =
        entry.is_regular_file(no_file) ? gxhost::read_file(entry.path().string()) : kNotAFile;
  }
  return files;
}

}  // namespace test_support
