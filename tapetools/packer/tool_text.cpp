/*
 * Console output the tape tools share: printing an error with its blank line, the version banner,
 * and the usage text's closing lines on how numbers are written.
 */
#include "tool_text.h"

#include <ostream>

namespace zv::tapetools {

int printToolError(std::ostream& err, int code, const std::string& message) {
    // The flush puts the message out at once, before the caller returns the code.
    err << message << "\n\n" << std::flush;
    return code;
}

std::string toolBanner(const char* name, int major, int minor) {
    return formatText("%s v%d.%d - %s\n", name, major, minor, "Zoravex team, 2024");
}

const char* const kNumericParametersHelp =
    "\nAll numeric parameters must be nonnegative integers and can be in three forms:\n"
    "  decimal (e.g. 12345)\n"
    "  octal (e.g. 01234)\n"
    "  hexadecimal (e.g. 0x1234)\n";

}  // namespace zv::tapetools
