#pragma once
// BruskScr: packs a 16384-byte picture of PMD 85 video RAM (C000h..FFFFh), the shown bytes of a
// range of lines, in the permitted modes, keeps the smallest result and writes a PTP file, a
// binary with the screen unpack routine, or the packed data with their length field.
#include <iosfwd>
#include <string>

namespace zv::tapetools {

// Failures, reported as the negated exit status.
enum BruskScrError {
    kScrUsage = -1,            // -h: usage printed
    kScrVersion = -2,          // -v: banner printed
    kScrBadMode = -4,
    kScrOpenInput = -5,
    kScrAccessInput = -6,
    kScrNoInputLength = -7,
    kScrInputLength = -8,
    kScrReadInput = -9,
    kScrOpenOutput = -10,
    kScrAccessOutput = -11,
    kScrWriteOutput = -12,
    kScrBadAddress = -13,
    kScrBadLine = -14,
    kScrLinesReversed = -15,
    kScrIneffective = -16,
    kScrNoInput = -17,
    kScrSecondInput = -18,
    kScrSecondOutput = -19,
    kScrTapeTooLarge = -20,    // the PTP tape would pass the largest the tape windows open
    kScrTapeNotReadBack = -21, // the PTP tape would not read back as written (a tape it appends to stops reading)
};

struct ScreenOptions {
    std::string inputName;
    std::string outputName;
    bool verbose = false;
    bool append = false;
    bool ptp = false;
    int modeMask = 15;          // bit i = mode i + 1
    int routineAddress = -1;    // -1: no unpack routine
    int firstLine = 0;
    int lastLine = 255;
};

// Reads the arguments (argv[0] excluded) into options and checks them. Returns 0, kScrUsage or
// kScrVersion after printing to out, or an error code; `detail` receives what the error
// message names (the option or value as typed).
int parseScreenOptions(int argc, const char* const* argv, ScreenOptions& options, std::string& detail,
                       std::ostream& out);

// The message of an error code, as printed before the empty line.
std::string screenErrorMessage(int code, const std::string& detail);

// The whole program: arguments (argv[0] excluded), console streams; returns the exit status.
// When the output file is the program's own standard output, the reports go to err.
int runBruskScr(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace zv::tapetools
