// A stand-in program for the harness's own test, the same on every platform: it writes its
// first word and a line end to standard output, its second to standard error, then the
// given counts of zero bytes to each in turn, and ends with the status of its third word.
//   harness_child OUT ERR STATUS [OUT_ZEROS ERR_ZEROS]
#include <cstdio>
#include <cstdlib>

#include "storage/console.h"

namespace {

void zeros(std::FILE* to, long count) {
  static const char block[4096] = {};
  for (long left = count; left > 0; left -= static_cast<long>(sizeof block)) {
    std::size_t n =
        left < static_cast<long>(sizeof block) ? static_cast<std::size_t>(left) : sizeof block;
    std::fwrite(block, 1, n, to);
  }
  std::fflush(to);
}

}  // namespace

int main(int argc, char** argv) {
  storage::binary_console();
  if (argc != 4 && argc != 6) return 99;
  std::fputs(argv[1], stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
  std::fputs(argv[2], stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  if (argc == 6) {
    zeros(stdout, std::strtol(argv[4], nullptr, 10));
    zeros(stderr, std::strtol(argv[5], nullptr, 10));
  }
  return static_cast<int>(std::strtol(argv[3], nullptr, 10));
}
