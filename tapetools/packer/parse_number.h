#pragma once
#include <optional>
#include <string_view>

namespace zv::tapetools {

// Reads a number in decimal, octal (leading 0) or hexadecimal (leading 0x), with an optional
// sign. Characters after a non-zero number are ignored ("12x" is 12); a text that reads as 0
// must be the number alone ("x", "0x" and "08" are refused). Values outside the signed 32-bit
// range are refused.
std::optional<long> parseNumber(std::string_view text);

}  // namespace zv::tapetools
