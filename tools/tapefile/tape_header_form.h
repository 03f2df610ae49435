#pragma once
// The tape header dialog's logic, without a window: the start and length values with their
// display forms in the dialog's radix, the radix switch, the three checks made when the
// dialog closes with OK, and the header its fields make. The window owns the fields and
// shows the messages; a check only tells which fault it found (FaultKeys gives the language
// keys of the emulator's own messages).
//
// Field texts are UTF-8. The length is shown but never edited: the form keeps the length it
// was given, and showing the dialog or switching the radix re-reads only the start.

#include <cstdint>
#include <string>
#include <string_view>

#include "tape_record.h"

class TapeHeaderForm {
public:
    enum class Fault {
        kNone,
        kTypeMissing,        // "err.FileType1"
        kTypeNotPrintable,   // "err.FileType2"
        kNameMissing,        // "err.FileName1"
        kNameNotPrintable,   // "err.FileName2"
        kBadValues,          // "err.Values"
    };
    struct FaultTexts {
        const char* titleKey;
        const char* messageKey;
    };
    // The emulator's message for a fault, from the dialog's language section; none for kNone.
    static FaultTexts FaultKeys(Fault fault);

    // A word as the dialog shows it: "#2401" in hexadecimal, "09217" in decimal.
    static std::string ValueText(int value, bool hex);

    bool Hex() const { return hex_; }
    // Keeps both values; the window then shows StartText and LengthText.
    void SetValues(int start, int length);
    std::string StartText() const { return ValueText(start_, hex_); }
    std::string LengthText() const { return ValueText(length_, hex_); }

    // The radix becomes hex. startText is the start field as it stands, still written in
    // the radix the texts had (textsHex); a start that does not parse becomes 0. The
    // window then shows both values again.
    void SwitchRadix(bool hex, std::string_view startText, bool textsHex);

    // The values as OK takes them: the start read from startText in the current radix (0
    // and false when it does not parse) and the length at least 1.
    bool CheckValues(std::string_view startText);
    // Up to date once the dialog closed with OK.
    void GetValues(uint16_t& start, uint16_t& length) const;

    // The type field, trimmed of spaces at both ends in place: one printable character
    // (21h-7Eh) leading it.
    static Fault CheckType(std::string& typeText);
    // The name field, trimmed in place: not empty, printable characters (20h-7Eh) only.
    static Fault CheckName(std::string& nameText);
    // The three checks of OK in their order, stopping at the first fault.
    Fault CheckAll(std::string& typeText, std::string& nameText, std::string_view startText);

    // The header the fields make: the number read as decimal digits (blanks as 0, low 8
    // bits), the type's first character, the values, the name cut or padded with spaces to 8
    // characters, and the checksum.
    static PtpHeader MakeHeader(std::string_view numberText, std::string_view typeText, std::string_view nameText,
                                uint16_t start, uint16_t length);

    // Field texts from a header: the number with two digits, the type character, and the
    // name's bytes up to the first zero byte, trimmed.
    static std::string NumberText(uint8_t number);
    static std::string TypeText(uint8_t type);
    static std::string NameText(const uint8_t (&name)[kPtpNameLength]);
    // The name offered for a file added to a tape: the one the tape tools make of a file name
    // (DefaultTapeName), which CheckName takes, in upper case as Pellam writes it, trimmed.
    static std::string NameForFile(std::string_view path);

private:
    bool hex_ = true;
    int start_ = 0;
    int length_ = 0;
};
