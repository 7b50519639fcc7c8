/*
 * Hands the command line to pacelot::run and exits with its status.
 */
#include "bin/pacelot/runner.h"

int main(int argc, char** argv) { return pacelot::run(argc, argv); }
