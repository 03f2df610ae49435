/*
 * Implements the tape header dialog's logic: checks that trim the type and name fields in place
 * and report a fault, the start and length kept as ints cut or clamped to a word, and conversion
 * between header bytes and UTF-8 field texts. CheckAll runs CheckType, then CheckName, then
 * CheckValues, so the start is re-read only when both texts pass. MakeHeader turns field texts
 * into header bytes, keeping the low 8 bits of each code point. NumberText, TypeText and NameText
 * go the other way, through Cp1250ToUtf8.
 */
#include "tape_header_form.h"

#include <climits>
#include <cstdio>

#include "common/number_text.h"
#include "common/text_encoding.h"

namespace {

// Only the space character is removed, not tabs. An all-space text becomes empty, which CheckType
// and CheckName report as missing.
void TrimSpaces(std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    // The tail is erased first so that first still indexes the same character. For "  AB ", index
    // 4 is dropped to give "  AB", then the two leading spaces, giving "AB".
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

// A character a header can hold: the header keeps one byte per character, so a character
// beyond 7Eh would be stored as some other one.
bool InRange(char32_t c, char32_t low) { return c >= low && c <= 0x7E; }

}  // namespace

TapeHeaderForm::FaultTexts TapeHeaderForm::FaultKeys(Fault fault)
{
    switch (fault) {
    case Fault::kTypeMissing:
        return {"err.FileType1.Title", "err.FileType1.Message"};
    case Fault::kTypeNotPrintable:
        return {"err.FileType2.Title", "err.FileType2.Message"};
    case Fault::kNameMissing:
        return {"err.FileName1.Title", "err.FileName1.Message"};
    case Fault::kNameNotPrintable:
        return {"err.FileName2.Title", "err.FileName2.Message"};
    case Fault::kBadValues:
        return {"err.Values.Title", "err.Values.Message"};
    case Fault::kNone:
        break;
    }
    return {"", ""};
}

std::string TapeHeaderForm::ValueText(int value, bool hex) { return FormatFieldNumber(value, hex); }

void TapeHeaderForm::SetValues(int start, int length)
{
    // Only the low 16 bits are kept, so 70000 becomes 4464 and -1 becomes 65535.
    start_ = start & 0xFFFF;
    length_ = length & 0xFFFF;
}

void TapeHeaderForm::SwitchRadix(bool hex, std::string_view startText, bool textsHex)
{
    const int start = ParseHexWord(startText, textsHex);
    // A negative result means the text did not parse, and the start then falls back to 0 rather
    // than keeping its old value.
    start_ = start < 0 ? 0 : start;
    hex_ = hex;
}

bool TapeHeaderForm::CheckValues(std::string_view startText)
{
    const int start = ParseHexWord(startText, hex_);
    start_ = start < 0 ? 0 : start;
    // The length is never read from a field here, so a form given length 0 fails on every OK.
    return start >= 0 && length_ >= 1;
}

void TapeHeaderForm::GetValues(uint16_t& start, uint16_t& length) const
{
    start = static_cast<uint16_t>(start_);
    length = static_cast<uint16_t>(length_);
}

TapeHeaderForm::Fault TapeHeaderForm::CheckType(std::string& typeText)
{
    TrimSpaces(typeText);
    if (typeText.empty())
        return Fault::kTypeMissing;
    size_t pos = 0;
    // Only the first code point is tested, so "A9" passes whatever follows it.
    return InRange(NextCodePoint(typeText, pos), 0x21) ? Fault::kNone : Fault::kTypeNotPrintable;
}

TapeHeaderForm::Fault TapeHeaderForm::CheckName(std::string& nameText)
{
    TrimSpaces(nameText);
    if (nameText.empty())
        return Fault::kNameMissing;
    // NextCodePoint advances pos, so the loop steps one UTF-8 character at a time and stops at the
    // first rejected one.
    for (size_t pos = 0; pos < nameText.size();) {
        if (!IsTapeNameCharacter(NextCodePoint(nameText, pos)))
            return Fault::kNameNotPrintable;
    }
    return Fault::kNone;
}

TapeHeaderForm::Fault TapeHeaderForm::CheckAll(std::string& typeText, std::string& nameText,
                                               std::string_view startText)
{
    Fault fault = CheckType(typeText);
    if (fault == Fault::kNone)
        fault = CheckName(nameText);
    if (fault == Fault::kNone && !CheckValues(startText))
        fault = Fault::kBadValues;
    return fault;
}

PtpHeader TapeHeaderForm::MakeHeader(std::string_view numberText, std::string_view typeText,
                                     std::string_view nameText, uint16_t start, uint16_t length)
{
    int number = 0;
    for (char c : numberText) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : 0;
        // The number saturates at INT_MAX instead of overflowing, and non-digits count as 0. For
        // example, "1a5" reads as 1, then 10, then 105. Only the low 8 bits reach the header, so
        // 300 becomes 44.
        number = number > (INT_MAX - digit) / 10 ? INT_MAX : number * 10 + digit;
    }
    size_t pos = 0;
    const uint8_t type = typeText.empty() ? 0 : static_cast<uint8_t>(NextCodePoint(typeText, pos) & 0xFF);
    std::string name;
    // Stops after kPtpNameLength characters, each cut to its low byte.
    for (pos = 0; pos < nameText.size() && name.size() < kPtpNameLength;)
        name += static_cast<char>(NextCodePoint(nameText, pos) & 0xFF);
    return MakePtpHeader(static_cast<uint8_t>(number & 0xFF), type, start, length, name);
}

std::string TapeHeaderForm::NumberText(uint8_t number)
{
    char text[4];
    // Four bytes hold any uint8_t with "%02u": 7 gives "07" and 255 gives "255".
    std::snprintf(text, sizeof text, "%02u", number);
    return text;
}

std::string TapeHeaderForm::TypeText(uint8_t type)
{
    // Type 0 gives an empty field. Any other byte is read as CP1250 and converted to UTF-8.
    return type == 0 ? std::string() : Cp1250ToUtf8(std::string(1, static_cast<char>(type)));
}

std::string TapeHeaderForm::NameText(const uint8_t (&name)[kPtpNameLength])
{
    std::string bytes;
    // A zero byte ends the name. Without one, all kPtpNameLength bytes are used.
    for (uint8_t c : name) {
        if (c == 0)
            break;
        bytes += static_cast<char>(c);
    }
    std::string text = Cp1250ToUtf8(bytes);
    TrimSpaces(text);
    return text;
}

std::string TapeHeaderForm::NameForFile(std::string_view path)
{
    // Only ASCII is left to fold.
    std::string name = FoldCase(DefaultTapeName(path, kPtpNameLength));
    TrimSpaces(name);
    return name;
}
