#pragma once
#include <optional>
#include <string_view>

namespace zv::tapetools {

// Reads a number in decimal, octal (leading 0) or hexadecimal (leading 0x), with an optional
// sign. Characters after a non-zero number are ignored ("12x" is 12); a text that reads as 0
// must be the number alone ("x", "0x" and "08" are refused). Values outside the signed 32-bit
// range are refused.
std::optional<long> parseNumber(std::string_view text);

// An option's value (none when the option ended the arguments) read by parseNumber and
// accepted when it lies in lo..hi; value is left alone otherwise.
bool parseNumberInRange(const char* text, long lo, long hi, int& value);

// The -m value of the packing tools: digits 1 to 4, each at most once, as a mask with bit i for
// mode i + 1.
bool parseModeMask(const char* text, int& mask);

}  // namespace zv::tapetools
