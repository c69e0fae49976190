// The program entry of Orvantis.
#include "driver/run.h"

int main(int argc, char** argv) { return driver::orvantis_main(argc, argv); }
