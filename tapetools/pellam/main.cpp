/*
 * Calls two setup routines, then runs Pellam on the arguments after argv[0] with the console
 * streams.
 */
#include <iostream>

#include "pellam.h"
#include "common/output_files.h"

int main(int argc, char** argv) {
    CatchFileSizeLimit();
    UndoOutputsOnStop();
    return zv::tapetools::runPellam(argc - 1, argv + 1, std::cout, std::cerr);
}
