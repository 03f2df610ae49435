#pragma once
// Numbers as the user interface shows and takes them: hexadecimal with the "#" prefix,
// decimal with or without leading zeros, or assembler style with a trailing "H".

#include <string>
#include <string_view>

enum class NumberStyle : unsigned {
    Byte = 0,
    Word = 1,        // a 16-bit value: 4 hexadecimal or 5 padded decimal digits
    ZeroPad = 2,     // decimal padded to 3 (byte) or 5 (word) digits
    HashPrefix = 4,  // "#" before hexadecimal digits
    AsmSuffix = 8,   // a "0" in front when the text would start with a letter, "H" after
    Hex = 16,
};
constexpr NumberStyle operator|(NumberStyle a, NumberStyle b) {
    return static_cast<NumberStyle>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool HasStyle(NumberStyle set, NumberStyle flag) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

// Only the low 8 bits (byte) or 16 bits (word) of value are shown.
std::string FormatNumber(int value, NumberStyle style);

// A number as the masked fields show it: a word as five decimal digits or "#" and four
// hexadecimal digits, a byte (width NumberStyle::Byte) as three or "#" and two.
std::string FormatFieldNumber(int value, bool hex, NumberStyle width = NumberStyle::Word);

// A word typed into a masked field. With hasPrefix the first character (the mask's "#") is
// dropped and the rest read as hexadecimal; without it the text is read as decimal, or as
// hexadecimal after "$" or "0x". Blanks count as "0". Returns 0 to FFFFh, or -1.
int ParseHexWord(std::string_view text, bool hasPrefix);

// Reads the decimal digits at the start of text and removes them; the separator after
// them stays for the caller to skip, and a lone character after the digits is dropped
// with them. -1, text unchanged, when text does not begin with a digit. A value beyond
// the largest int stops growing there.
int ParseLeadingNumber(std::string& text);

// A whole integer in 32 bits: an optional sign and decimal digits, with allowHex also
// hexadecimal digits after "$" or "0x". Nothing else may stand in the text.
bool TextToInt(std::string_view text, int& value, bool allowHex);
