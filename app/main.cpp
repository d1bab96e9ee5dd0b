/*
 * Hands the command line to program_main and returns its status.
 */
#include "app/program/entry.h"

int main(int argc, char** argv) { return quendral::program_main(argc, argv); }
