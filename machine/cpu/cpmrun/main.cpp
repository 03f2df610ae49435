// cpm-run: runs a CP/M ".COM" program on the emulated 8080 and reports its clock cycles.
//   cpm-run [--pmd-timing] program.com
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "CpmHarness.h"

int main(int argc, char** argv)
{
    bool pmd = false;
    const char* path = nullptr;
    // --pmd-timing may stand anywhere; the first other argument is the program, and a second one
    // clears the path and ends the loop, so the usage message follows.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pmd-timing") == 0)
            pmd = true;
        else if (!path)
            path = argv[i];
        else
            path = nullptr, i = argc;
    }
    if (!path) {
        std::fprintf(stderr, "usage: cpm-run [--pmd-timing] program.com\n");
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only a stream that is neither good nor at its end counts as unreadable, such as a file that
    // failed to open.
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "cpm-run: cannot read %s\n", path);
        return 1;
    }

    CpmHarness harness(pmd);
    if (!harness.Load(program)) {
        std::fprintf(stderr, "cpm-run: %s is empty or too large\n", path);
        return 1;
    }
    // It starts as a line end, so a program that prints nothing gets no extra blank line before
    // the report.
    char last = '\n';
    harness.SetOutputSink([&last](char ch) {
        last = ch;
        std::fputc(ch, stdout);
        if (ch == '\n')
            std::fflush(stdout);
    });
    // Run gets no limit, so it ends only at the warm boot or at a halt with interrupts off.
    CpmHarness::Stop stop = harness.Run();
    if (last != '\n')
        std::printf("\n");
    if (stop == CpmHarness::Stop::Halted)
        std::printf("halted\n");
    std::printf("cycles: %llu\n", static_cast<unsigned long long>(harness.Cycles()));
    std::printf("instructions: %llu\n", static_cast<unsigned long long>(harness.Instructions()));
    return 0;
}
