// Every file of a directory by name, to show what a run changed and what it left alone.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "storage/backup.h"
#include "sysop/backups.h"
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

// The backups in dir/orvantis-backups by folder name, each as the snapshot of its folder
// without its manifest (what is left is the files it holds).
inline std::map<std::string, std::map<std::string, std::string>> backups(const std::string& dir) {
  std::map<std::string, std::map<std::string, std::string>> all;
  const std::filesystem::path folder = std::filesystem::path(dir) / sysop::kBackupsFolder;
  std::error_code none;
  if (!std::filesystem::is_directory(folder, none)) return all;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    auto& files = all[entry.path().filename().string()] = snapshot(entry.path().string());
    files.erase(storage::kManifestName);
  }
  return all;
}

// The files of a snapshot that a backup holds: the game files a run may change, those that
// are regular files.
inline std::map<std::string, std::string> backed_up(
    const std::map<std::string, std::string>& files) {
  std::map<std::string, std::string> kept;
  for (const std::string& name : sysop::kBackedUpFiles) {
    auto it = files.find(name);
    if (it != files.end() && it->second != kNotAFile) kept.insert(*it);
  }
  return kept;
}

}  // namespace test_support
