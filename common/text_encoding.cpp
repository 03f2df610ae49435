/*
 * Decides whether bytes are UTF-8, reads them as Windows-1250 when they are not, and upper-cases
 * text letter by letter for comparisons that ignore case. DecodeUtf8At is the one decoder.
 * IsValidUtf8 walks a whole string with it. NextCodePoint falls back to a single raw byte where it
 * fails. FoldCase walks text through NextCodePoint, maps each code point with UpperCaseOf and
 * re-encodes only the changed ones with AppendUtf8.
 */
#include "common/text_encoding.h"

#include "common/cp1250_table.h"

namespace {

// Length of the UTF-8 sequence that starts at pos and its code point; 0 when the bytes
// there are no valid, shortest-form sequence of a code point outside the surrogates.
size_t DecodeUtf8At(std::string_view s, size_t pos, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    // The lead byte's high bits give the length and keep its payload bits. min is the smallest
    // code point that needs that length, so an overlong form such as C0 AF (0x2F, below 0x80) is
    // refused below.
    size_t len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the input is refused before any byte past the end is
    // read.
    if (pos + len > s.size()) return 0;
    for (size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits; E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    char32_t cp;
    for (size_t pos = 0; pos < bytes.size();) {
        const size_t len = DecodeUtf8At(bytes, pos, cp);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

// Picks the shortest form by size; 0x165 gives 0xC0|5 and 0x80|0x25, the bytes C5 A5.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Cp1250ToUtf8(std::string_view bytes) {
    std::string out;
    // Room for growth, as each byte from 0x80 up becomes two or three UTF-8 bytes.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 0x80 are the same in both encodings; the others are looked up in kCp1250High
        // by their offset from 0x80.
        AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kCp1250High[b - 0x80]});
    }
    return out;
}

std::string DecodeText(std::string_view bytes) {
    // Input that mixes UTF-8 with other bytes fails the check and is read wholly as Windows-1250.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return Cp1250ToUtf8(bytes);
}

char32_t NextCodePoint(std::string_view text, size_t& pos) {
    char32_t cp;
    const size_t len = DecodeUtf8At(text, pos, cp);
    if (len == 0) {
        // pos must be below text.size(), as DecodeUtf8At reads text[pos] unchecked.
        cp = static_cast<unsigned char>(text[pos]);
        pos += 1;
    } else {
        pos += len;
    }
    return cp;
}

char32_t UpperCaseOf(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
    // Latin-1 Supplement
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c == 0xB5) return 0x39C;
    // Latin Extended-A: pairs of capital and small letter, the capital first, except in
    // the two stretches that start on an odd code point.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c & 1) ? c - 1 : c;
    // In these stretches the capital is odd: 0x13E becomes 0x13D.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    // Greek
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
    // Final sigma takes the same capital as the ordinary sigma.
    if (c == 0x3C2) return 0x3A3;
    if (c == 0x3AC) return 0x386;
    // 0x3AD to 0x3AF become 0x388 to 0x38A.
    if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    // 0x3CD becomes 0x38E and 0x3CE becomes 0x38F.
    if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
    // Cyrillic
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    // 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return (c & 1) ? c - 1 : c;
    // Odd capitals again: 0x4C2 becomes 0x4C1.
    if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c : c - 1;
    return c;
}

std::string FoldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        const char32_t cp = NextCodePoint(text, pos);
        // A one-byte result at 0x80 or above is a raw byte that NextCodePoint fell back to.
        // Without this test, 0xE8 would be upper-cased to 0xC8 and re-encoded as two bytes.
        const bool stray = pos - start == 1 && cp >= 0x80;
        const char32_t up = stray ? cp : UpperCaseOf(cp);
        if (up == cp)
            out.append(text.substr(start, pos - start));  // keeps stray bytes as they are
        else
            AppendUtf8(out, up);
    }
    return out;
}
