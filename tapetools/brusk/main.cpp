/*
 * Hands runBrusk the arguments after the program name and the standard streams, and returns its
 * result.
 */
#include <iostream>

#include "brusk.h"

int main(int argc, char** argv) {
    return zv::tapetools::runBrusk(argc - 1, argv + 1, std::cout, std::cerr, std::cin);
}
