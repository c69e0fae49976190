// Scratch directories and whole files for tests.
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace test_support {

// Gives tests a scratch directory that lives as long as its object, and plain helpers to read and
// write files whole or in part. The constructor tries random names until one is free and throws
// when none can be made; the destructor removes the tree.
TempDir::TempDir() {
  // create_directory makes the directory only when no other has the name: a name taken by
  // another test (or another run) is passed over.
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  std::random_device random;
  for (int attempt = 0; !ec && attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "orvantis-test-%08x", static_cast<unsigned>(random()));
    const std::filesystem::path dir = base / name;
    // A name already taken gives false with ec clear, so the loop tries another; a real failure
    // sets ec, which ends the loop.
    if (std::filesystem::create_directory(dir, ec)) {
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
      path_ = dir.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed removal here instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::uint8_t> read_bytes(const std::string& path, std::uint64_t offset, std::size_t n) {
  std::string all = read_file(path);
  std::vector<std::uint8_t> out;
  for (std::uint64_t i = offset; i < offset + n && i < all.size(); ++i) {
    out.push_back(static_cast<std::uint8_t>(all[i]));
  }
  return out;
}

void write_bytes(const std::string& path, std::uint64_t offset, const void* data, std::size_t n) {
  // Opening for both reading and writing keeps the bytes around the written range; an output
  // stream alone would empty the file.
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!f) throw std::runtime_error("cannot open " + path);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

}  // namespace test_support
