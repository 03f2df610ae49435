#include "parse_number.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace zv::tapetools {

std::optional<long> parseNumber(std::string_view text) {
    const std::string s(text);
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(s.c_str(), &end, 0);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    if (value == 0 && (end == s.c_str() || *end != '\0')) return std::nullopt;
    return static_cast<long>(value);
}

}  // namespace zv::tapetools
