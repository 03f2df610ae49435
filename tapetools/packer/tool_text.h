#pragma once
// Console texts shared by the tape tools.
#include <cstdio>
#include <iosfwd>
#include <string>

namespace zv::tapetools {

// printf-style formatting into a string.
template <class... Args>
std::string formatText(const char* format, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    std::string s(static_cast<size_t>(n), '\0');
    std::snprintf(s.data(), s.size() + 1, format, args...);
    return s;
}

// Prints a failure's message and the empty line after it to the tool's error stream; returns
// the code.
int printToolError(std::ostream& err, int code, const std::string& message);

// "<name> v<major>.<minor> - <author and date>" and a line break.
std::string toolBanner(const char* name, int major, int minor);

// The closing lines of every tool's usage text, on how numbers may be written.
extern const char* const kNumericParametersHelp;

// The messages the tools share, each under its own codes; "%s" is the file or the option as
// typed (the tool's name in kTextNoInput).
inline constexpr const char* kTextBadMode = "Bad packing mode specified: '%s'!";
inline constexpr const char* kTextOpenInput = "Can't open input file '%s'!";
inline constexpr const char* kTextAccessInput = "Can't access input file '%s'!";
inline constexpr const char* kTextNoInputLength = "Can't retrieve length of the input file '%s'!";
inline constexpr const char* kTextReadInput = "Can't read from the input file '%s'!";
inline constexpr const char* kTextOpenOutput = "Can't open output file '%s'!";
inline constexpr const char* kTextAccessOutput = "Can't access output file '%s'!";
inline constexpr const char* kTextWriteOutput = "Can't write to the output file '%s'!";
inline constexpr const char* kTextBadAddress = "After '%s' must follow address in range 0 to 65535!";
inline constexpr const char* kTextIneffective = "Packing ineffective!";
inline constexpr const char* kTextNoInput = "Input file not specified!\nTry '%s -h' for help.";
inline constexpr const char* kTextSecondInput = "Only one input file can be specified!";
inline constexpr const char* kTextSecondOutput = "Only one output file can be specified!";
// "%lld" is the limit.
inline constexpr const char* kTextTapeTooLarge =
    "The tape '%s' would be larger than the tape limit of %lld bytes! Nothing was written.";
// A tape name holding other characters than a PTP header's name takes.
inline constexpr const char* kTextNameCharacters =
    "Bad tape name '%s': it may hold only ASCII characters from space to '~'!";
// A PTP tape that would not read back as written, each case in its own words. "%lld": where the
// bytes that make no whole record begin (kTextTapeStrayBytes); the bytes of a file that gives no
// block (kTextNoTape); where the header record left without its body begins (kTextTapeOpenHeader);
// the size and the least one (kTextTapeTooShort); where the records written would read otherwise,
// and the size (kTextTapeNotReadBack).
inline constexpr const char* kTextTapeStrayBytes =
    "The tape '%s' has bytes that make no whole record from byte %lld on: a block appended after them would "
    "not be read back! Nothing was written.";
inline constexpr const char* kTextNoTape =
    "The file '%s' holds no tape: its %lld bytes read as no block, and a block appended after them would not "
    "be read back! Nothing was written.";
inline constexpr const char* kTextTapeOpenHeader =
    "The tape '%s' ends in a header record without its body, from byte %lld on: a block appended after it would "
    "be read as that body! Nothing was written.";
inline constexpr const char* kTextTapeNotReadBack =
    "The tape '%s' would not read back as written: from byte %lld on of its %lld bytes it would read as other "
    "blocks! Nothing was written.";
inline constexpr const char* kTextTapeTooShort =
    "The tape '%s' would be %lld bytes long, and a tape under %lld bytes reads as no block! Nothing was written.";
inline constexpr const char* kTextPmdTape =
    "The tape '%s' is a PMD tape: blocks can be appended only to a PTP tape! Nothing was written.";

}  // namespace zv::tapetools
