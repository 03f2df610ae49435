#pragma once
// Console texts shared by the tape tools.
#include <cstdio>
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

// "<name> v<major>.<minor> - <author and date>" and a line break.
std::string toolBanner(const char* name, int major, int minor);

// The closing lines of every tool's usage text, on how numbers may be written.
extern const char* const kNumericParametersHelp;

}  // namespace zv::tapetools
