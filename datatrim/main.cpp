// The program entry of datatrim. It takes no arguments but its game directory.
#include "datatrim/console.h"
#include "datatrim/datatrim.h"

int main(int argc, char** argv) {
  datatrim::binary_console();
  return datatrim_main(argc, argv);
}
