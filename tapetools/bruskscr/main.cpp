#include <iostream>

#include "bruskscr.h"

int main(int argc, char** argv) {
    return zv::tapetools::runBruskScr(argc - 1, argv + 1, std::cout, std::cerr);
}
