#include "datatrim/datatrim.h"
int datatrim_main() { return 0; }
