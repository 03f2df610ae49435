#include <iostream>

#include "pellam.h"

int main(int argc, char** argv) {
    return zv::tapetools::runPellam(argc - 1, argv + 1, std::cout, std::cerr);
}
