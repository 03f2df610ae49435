#pragma once
// Pellam: wraps one file into a PTP tape file for the PMD 85: a binary as a header record and
// its data record, or as one headless record; a BASIC program given as text, tokenised, as a
// header block of type ">" at 2401h.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace zv::tapetools {

// Failures, reported as the negated exit status.
enum PellamError {
    kPellamUsage = -1,           // -h: usage printed
    kPellamVersion = -2,         // -v: banner printed
    kPellamBadCombination = -3,
    kPellamOpenInput = -4,
    kPellamAccessInput = -5,
    kPellamNoInputLength = -6,
    kPellamInputLength = -7,     // also a tokenised program too long for a tape block
    kPellamReadInput = -8,
    kPellamOpenOutput = -9,
    kPellamAccessOutput = -10,
    kPellamWriteOutput = -11,
    kPellamNoInput = -12,
    kPellamSecondInput = -13,
    kPellamSecondOutput = -14,
    kPellamBadAddress = -15,
    kPellamBadNumber = -16,
    kPellamBadType = -17,
    kPellamBadName = -18,        // also a -m name holding a character outside space to "~"
    kPellamTapeTooLarge = -19,   // the tape would pass the largest the tape windows open
    kPellamTapeNotReadBack = -20,   // the tape would not read back as written (a tape it appends to stops reading)
};

// Longest binary, and longest tokenised program, that Pellam stores.
constexpr size_t kPellamMaxData = 65533;
// Sizes a BASIC text may have.
constexpr size_t kPellamMinText = 5;
constexpr size_t kPellamMaxText = 65535;

struct PellamOptions {
    std::string inputName;
    std::string outputName;      // empty: the input name with ".ptp" appended
    std::string tapeName;        // as given by -m
    bool haveTapeName = false;
    bool append = false;
    bool headless = false;
    bool basic = false;
    int start = -1;              // -1: not given (0 for a binary, 2401h for BASIC)
    int number = -1;             // -1: not given (0)
    int type = -1;               // -1: not given ('?' for a binary, '>' for BASIC)
};

// Reads the arguments (argv[0] excluded) into options and checks them. Returns 0,
// kPellamUsage or kPellamVersion after printing to out, or an error code; `detail` receives
// what the error message names (the option as typed).
int parsePellamOptions(int argc, const char* const* argv, PellamOptions& options, std::string& detail,
                       std::ostream& out);

// The message of an error code, as printed before the empty line; for kPellamInputLength the
// one of a binary.
std::string pellamErrorMessage(int code, const std::string& detail);

// The 8-character tape name: from -m, or from the output file's name (after its folder, its
// first 8 characters cut at their last "."), in upper case and padded with spaces.
std::string pellamTapeName(const PellamOptions& options, const std::string& outputName);

// A BASIC text cut into lines: pieces of at most 126 bytes up to and with a line feed (a longer
// line goes on as a further line), a zero byte ending its piece's text, CR and LF removed from
// the end, empty lines skipped. Bytes stay as they are.
std::vector<std::string> basicTextLines(std::string_view text);

// Tokenises the lines into a program loaded at 2401h, reporting each line and its problems on
// out. False, with the program incomplete, as soon as it grows beyond kPellamMaxData bytes.
bool importBasic(const std::vector<std::string>& lines, std::vector<uint8_t>& program, std::ostream& out);

// The whole program: arguments (argv[0] excluded), console streams; returns the exit status.
// When the output file is the program's own standard output, the reports go to err.
int runPellam(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace zv::tapetools
