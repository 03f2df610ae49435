#pragma once
// Brusk: packs one binary in the permitted modes, keeps the smallest result, adds an 8080 or
// Z80 unpack routine and writes a PTP file, a TAP file, a plain binary or the bare stream.
#include <iosfwd>
#include <string>

namespace zv::tapetools {

// Failures, reported as the negated exit status.
enum BruskError {
    kErrUsage = -1,            // -h: usage printed
    kErrVersion = -2,          // -v: banner printed
    kErrOutOfMemory = -3,
    kErrBadCombination = -4,
    kErrBadMode = -5,
    kErrOpenInput = -6,
    kErrAccessInput = -7,
    kErrInputLength = -8,
    kErrReadInput = -9,
    kErrOpenOutput = -10,
    kErrAccessOutput = -11,
    kErrWriteOutput = -12,
    kErrBadColour = -13,
    kErrBadAddress = -14,
    kErrVramAddress = -15,
    kErrIneffective = -16,
    kErrNoInput = -17,
    kErrSecondInput = -18,
    kErrSecondOutput = -19,
    kErrBadExpandSize = -20,
    kErrBadTapeName = -21,     // also a PTP tape name holding a character outside space to "~"
    kErrTooLongForTape = -22,
    kErrTapeTooLarge = -23,    // the PTP tape would pass the largest the tape windows open
    kErrTapeNotReadBack = -24, // the PTP tape would not read back as written (a tape it appends to stops reading)
};

constexpr int kMaxSourceLength = 65536;

struct PackerOptions {
    std::string inputName;
    std::string outputName;
    std::string tapeName;
    bool verbose = false;
    bool append = false;
    bool i8080 = false;
    bool vram = false;
    bool ptp = false;
    bool z80 = false;
    bool tap = false;
    bool basicLoader = false;
    bool d80 = false;
    bool headerPoke = false;
    bool expandIneffective = false;
    bool expandAtOnce = false;
    bool force = false;
    bool prolog = false;
    int expandMax = kMaxSourceLength;
    int modeMask = 15;               // bit i = mode i + 1
    int border = 0, paper = 0, ink = 7;
    int clearAddress = -1;           // -1 until given or defaulted
    int runAddress = -1;             // the loader's USR address
    int startAddress = -1;
    int routineAddress = -1;
    int jumpAddress = -1;
    int stackAddress = -1;
};

// Reads the arguments (argv[0] excluded) into options, checks them and fills the defaults.
// Returns 0, kErrUsage or kErrVersion after printing to out, or an error code; `detail`
// receives what the error message names (the option or value as typed).
int parseOptions(int argc, const char* const* argv, PackerOptions& options, std::string& detail,
                 std::ostream& out, std::istream& in);

// The message of an error code, as printed before the empty line.
std::string errorMessage(int code, const std::string& detail);

// The whole program: arguments (argv[0] excluded), console streams; returns the exit status.
// When the output file is the program's own standard output, the reports go to err.
int runBrusk(int argc, const char* const* argv, std::ostream& out, std::ostream& err, std::istream& in);

}  // namespace zv::tapetools
