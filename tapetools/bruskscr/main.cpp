/*
 * Makes two setup calls, then passes the arguments after the program name and the standard streams
 * to runBruskScr, returning its result as the exit status.
 */
#include <iostream>

#include "bruskscr.h"
#include "common/output_files.h"

int main(int argc, char** argv) {
    CatchFileSizeLimit();
    UndoOutputsOnStop();
    return zv::tapetools::runBruskScr(argc - 1, argv + 1, std::cout, std::cerr);
}
