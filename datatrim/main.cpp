// The program entry of datatrim. It takes no arguments.
#include "datatrim/datatrim.h"

int main() { return datatrim_main(); }
