// The program entry of gxhost, the stand-in for the host game.
#include <ctime>
#include <iostream>

#include "gxhost/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  return gxhost::gxhost_main(words, std::cout, std::cerr, [] {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
  });
}
