// The program entry of gxhost, the stand-in for the host game.
#include <ctime>
#include <iostream>

#include "gamedb/platform.h"
#include "gxhost/cli.h"

int main(int argc, char** argv) {
  gamedb::binary_console();
  std::vector<std::string> words(argv + 1, argv + argc);
  return gxhost::gxhost_main(words, std::cout, std::cerr,
                             [] { return gamedb::local_time(std::time(nullptr)); });
}
