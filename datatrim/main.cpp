// The program entry of datatrim. It takes no arguments but its game directory.
#include "datatrim/datatrim.h"
#include "storage/console.h"

int main(int argc, char** argv) {
  storage::binary_console();
  return datatrim_main(argc, argv);
}
