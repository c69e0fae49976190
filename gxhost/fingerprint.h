// A fingerprint of a file's bytes (FNV-1a, 64 bits), for tests that pin what a seed makes.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace gxhost {

inline std::uint64_t fingerprint(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  return h;
}

// The fingerprint of every file of a snapshot, by name.
inline std::map<std::string, std::uint64_t> fingerprints(
    const std::map<std::string, std::string>& files) {
  std::map<std::string, std::uint64_t> out;
  for (const auto& [name, bytes] : files) out[name] = fingerprint(bytes);
  return out;
}

}  // namespace gxhost
