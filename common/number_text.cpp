/*
 * Converts between ints and the NumberStyle text forms: FormatNumber masks the value and prints
 * it, and FormatFieldNumber picks the masked-field style. The parsers read signed or hex-prefixed
 * whole numbers, or leading decimal digits. ParseHexWord builds a string for TextToInt, which does
 * every range check in 64 bits.
 */
#include "common/number_text.h"

#include <climits>
#include <cstdint>
#include <cstdio>

std::string FormatNumber(int value, NumberStyle style) {
    const bool word = HasStyle(style, NumberStyle::Word);
    // Masking comes first, so -1 as a word prints FFFF and 0x1FF as a byte prints FF.
    const unsigned v = static_cast<unsigned>(value) & (word ? 0xFFFFu : 0xFFu);
    char buf[16];
    if (HasStyle(style, NumberStyle::Hex))
        std::snprintf(buf, sizeof buf, "%s%0*X", HasStyle(style, NumberStyle::HashPrefix) ? "#" : "",
                      word ? 4 : 2, v);
    else if (HasStyle(style, NumberStyle::ZeroPad))
        std::snprintf(buf, sizeof buf, "%0*u", word ? 5 : 3, v);
    else
        std::snprintf(buf, sizeof buf, "%u", v);
    std::string text = buf;
    if (HasStyle(style, NumberStyle::AsmSuffix)) {
        // The check looks at the value, not the radix, so a decimal word above 0x9FFF also gets
        // the zero: 49152 gives "049152H".
        if (v > (word ? 0x9FFFu : 0x9Fu)) text.insert(text.begin(), '0');
        text += 'H';
    }
    return text;
}

std::string FormatFieldNumber(int value, bool hex, NumberStyle width) {
    NumberStyle style = width | NumberStyle::ZeroPad;
    if (hex) style = style | NumberStyle::Hex | NumberStyle::HashPrefix;
    return FormatNumber(value, style);
}

namespace {

int DigitValue(char c, int base) {
    int d;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else
        return -1;
    // A letter digit beyond the base, such as 'A' in decimal, counts as invalid.
    return d < base ? d : -1;
}

}  // namespace

bool TextToInt(std::string_view text, int& value, bool allowHex) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (allowHex) {
        if (!text.empty() && text[0] == '$') {
            base = 16;
            text.remove_prefix(1);
        } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
        }
    }
    if (text.empty()) return false;
    int64_t v = 0;
    for (char c : text) {
        const int d = DigitValue(c, base);
        if (d < 0) return false;
        v = v * base + d;
        // The bound INT_MAX+1 lets "-2147483648" through; "2147483648" then fails the check after
        // the sign is applied.
        if (v > int64_t{INT_MAX} + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    value = static_cast<int>(v);
    return true;
}

int ParseHexWord(std::string_view text, bool hasPrefix) {
    std::string s;
    if (hasPrefix) {
        // The mask's first character is replaced by "0x", so TextToInt reads the rest as hex; a
        // lone "#" becomes "0x" and fails.
        s = "0x";
        if (!text.empty()) text.remove_prefix(1);
    }
    s += text;
    for (char& c : s)
        if (c == ' ') c = '0';
    int v;
    if (!TextToInt(s, v, true) || v < 0 || v > 0xFFFF) return -1;
    return v;
}

int ParseLeadingNumber(std::string& text) {
    size_t n = 0;
    int value = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
        const int d = text[n] - '0';
        // Saturates at INT_MAX instead of overflowing, but keeps consuming digits.
        value = value > (INT_MAX - d) / 10 ? INT_MAX : value * 10 + d;
        ++n;
    }
    if (n == 0) return -1;
    // When at most one character follows the digits, the whole text is cleared, so both "12" and
    // "12," leave "".
    if (n + 1 >= text.size())
        text.clear();
    else
        text.erase(0, n);
    return value;
}
