// The program entry of datatrim. It takes no arguments but its game directory.
#include "datatrim/datatrim.h"

int main(int argc, char** argv) { return datatrim_main(argc, argv); }
