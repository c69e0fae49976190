#include "datatrim/datatrim.h"
int main() { return datatrim_main(); }
