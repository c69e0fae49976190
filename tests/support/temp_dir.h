// Scratch directories and whole-file reads and writes for tests, done with the standard
// library alone, beside the file layer that the tests check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// A new directory of its own under the system's temporary directory (TMPDIR or /tmp on
// POSIX systems, %TEMP% on Windows), removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // The path of the file name in it.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);  // empty when missing
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// n bytes of a file at offset (fewer at its end).
std::vector<std::uint8_t> read_bytes(const std::string& path, std::uint64_t offset, std::size_t n);
// Writes bytes into a file at offset, growing it as needed (the file must exist).
void write_bytes(const std::string& path, std::uint64_t offset, const void* data, std::size_t n);

}  // namespace test_support
