/*
 * Parses option values for the packing tools. A number is read with strtoll in base 0, so the
 * prefix selects decimal, octal or hexadecimal; a mode mask is read from digits.
 */
#include "parse_number.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace zv::tapetools {

std::optional<long> parseNumber(std::string_view text) {
    // Copied into a std::string because a string_view need not end in a null byte, and strtoll
    // reads up to one.
    const std::string s(text);
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(s.c_str(), &end, 0);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    // strtoll returns 0 both for a real zero and when nothing was read. So a zero result is
    // accepted only when the whole text was consumed. For example "08" stops at '8' and is
    // refused, while "019" gives 1 and keeps its tail.
    if (value == 0 && (end == s.c_str() || *end != '\0')) return std::nullopt;
    return static_cast<long>(value);
}


bool parseNumberInRange(const char* text, long lo, long hi, int& value) {
    if (text == nullptr) return false;
    const std::optional<long> v = parseNumber(text);
    if (!v || *v < lo || *v > hi) return false;
    value = static_cast<int>(*v);
    return true;
}

bool parseModeMask(const char* text, int& mask) {
    if (text == nullptr || *text == '\0') return false;
    int m = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '1' || *p > '4') return false;
        // Digit '3' gives bit 4. A digit that repeats finds its bit already set and is refused.
        const int bit = 1 << (*p - '1');
        if (m & bit) return false;
        m |= bit;
    }
    // mask is written only after every character passed, so a failure leaves the caller's value as
    // it was.
    mask = m;
    return true;
}

}  // namespace zv::tapetools
