/*
 * Keeps four parallel eight-slot arrays: the pattern byte, its mask, the character shown for it
 * and whether it is in use. It changes them one position at a time from whichever field was typed
 * into. Each *Edited method compares the field's new contents with the stored array, applies only
 * the first difference and reports whether it found one. A typed value or character marks the slot
 * used with a full FFh mask. A typed mask byte marks the slot used but keeps the mask byte it was
 * given.
 */
#include "find_pattern.h"

#include "debugger_text.h"

namespace {

bool Printable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

}  // namespace

bool FindPattern::CanFind() const
{
    for (uint8_t m : mask_)
        if (m)
            return true;
    return false;
}

// Groups are joined by one blank, giving the four-column groups that ScanByteGroups reads and
// TooLargeDigitColumn counts on.
std::string FindPattern::BytesText(const std::array<uint8_t, kSize>& bytes, bool decimal)
{
    std::string text;
    for (int i = 0; i < kSize; ++i) {
        if (i)
            text += ' ';
        text += PaddedByte(bytes[i], decimal);
    }
    return text;
}

std::string FindPattern::Text() const
{
    // The leading blank and the three blanks between characters put character i at column 1 + 4*i,
    // the column TextEdited reads back.
    std::string text = " ";
    for (int i = 0; i < kSize; ++i) {
        if (i)
            text += "   ";
        text += text_[i];
    }
    return text;
}

void FindPattern::SetUsed(int i, bool used)
{
    used_[i] = used;
    if (used) {
        mask_[i] = 0xFF;
    } else {
        pattern_[i] = 0;
        mask_[i] = 0;
        text_[i] = '.';
    }
}

void FindPattern::DropPartialMask()
{
    for (uint8_t& m : mask_)
        if (m)
            m = 0xFF;
}

void FindPattern::MarkUsed(int i, bool fromValue)
{
    // A position already in use keeps its mask, so retyping its value after a partial mask was set
    // does not reset the mask to FFh.
    if (used_[i])
        return;
    used_[i] = true;
    if (fromValue)
        mask_[i] = 0xFF;
}

void FindPattern::SetByte(int i, uint8_t byte)
{
    pattern_[i] = byte;
    text_[i] = Printable(byte) ? char(byte) : '.';
    MarkUsed(i, true);
}

bool FindPattern::ValuesEdited(const std::array<uint8_t, kSize>& bytes)
{
    for (int i = 0; i < kSize; ++i)
        if (bytes[i] != pattern_[i]) {
            SetByte(i, bytes[i]);
            return true;
        }
    return false;
}

bool FindPattern::MaskEdited(const std::array<uint8_t, kSize>& bytes)
{
    for (int i = 0; i < kSize; ++i)
        if (bytes[i] != mask_[i]) {
            mask_[i] = bytes[i];
            MarkUsed(i, false);
            return true;
        }
    return false;
}

bool FindPattern::TextEdited(std::string_view text)
{
    for (int i = 0; i < kSize; ++i) {
        const size_t at = size_t(1 + 4 * i);
        if (at >= text.size())
            break;
        if (text[at] != text_[i]) {
            text_[i] = text[at];
            pattern_[i] = uint8_t(text[at]);
            MarkUsed(i, true);
            return true;
        }
    }
    return false;
}

// Example: group 2 starts at column 8; 999 goes to column 8, 299 and 260 go to 9, and 259 goes to
// the units digit at 10.
int TooLargeDigitColumn(int group, int value)
{
    const int start = 4 * group;
    if (value > 299)
        return start;
    if (value >= 260)
        return start + 1;
    return start + 2;
}
