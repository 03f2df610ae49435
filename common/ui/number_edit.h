#pragma once
// Masked fields of the tool windows and settings pages: a line edit with an input mask whose
// positions are typed over.
//
// Number fields follow the window's radix: one byte or word, or eight byte groups ("#3E #FF
// ..." or "062 255 ...", a blank between groups). Hexadecimal shows "#" and upper-case digits,
// decimal 3 or 5 digits; empty positions show and read as "0". Typed characters other than 0-9,
// A-F and a-f are dropped before the mask sees them.
//
// Text fields hold free characters: a fixed prefix (an address and its blanks, say), then
// positions side by side or every few characters with blanks between, the character an empty
// position shows (a blank or "."), and a forced letter case. They take the characters 20h-7Eh,
// or every character the mask takes.
//
// With overtype on, the caret stands on one selected character, which the next typed
// character replaces (SelectAt places it).

#include <QObject>
#include <QString>

class QEvent;
class QLineEdit;

enum class NumberWidth { Byte, Word, EightBytes };

enum class LetterCase { AsTyped, Lower, Upper };

struct TextField {
    int count = 8;          // free positions
    int spacing = 1;        // characters from one position to the next; blanks between
    QChar blank = QLatin1Char(' ');   // what an empty position shows
    QString prefix;         // fixed text before the positions
    LetterCase letterCase = LetterCase::AsTyped;
    bool printableOnly = true;        // only 20h-7Eh pass; else what the mask takes
};

class NumberEdit : public QObject {
    Q_OBJECT
public:
    // Sets the edit's mask and key filter and shows 0. The helper belongs to the edit.
    static NumberEdit* Attach(QLineEdit* edit, NumberWidth width, bool hex, bool overtype = false);
    // A text field, shown empty (the prefix and blanks).
    static NumberEdit* AttachText(QLineEdit* edit, const TextField& field, bool overtype = true);

    // The helper attached to the edit, or none.
    static NumberEdit* Of(const QLineEdit* edit);

    // The Qt input mask of a field.
    static QString Mask(NumberWidth width, bool hex);
    static QString TextMask(const TextField& field);

    // The field's number, or -1 when its text is no number within the field's width (eight
    // groups and text fields hold no one number).
    int Value() const;

    // Shows the low 8 (byte) or 16 (word) bits of value with leading zeros.
    void SetValue(int value);

    bool IsHex() const { return hex_; }

    // Reads the field in the radix it had and shows the number in the new one; a text that
    // is no number within the field's width becomes the largest value. Byte groups are
    // attached again instead.
    void SetHex(bool hex);

    NumberWidth Width() const { return width_; }
    QLineEdit* Edit() const { return edit_; }

    // The caret on position with that one character selected.
    void SelectAt(int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Keys { HexDigits, Printable, Any };
    NumberEdit(QLineEdit* edit, NumberWidth width, bool hex, Keys keys, bool overtype);
    static NumberEdit* Install(NumberEdit* helper);
    bool Accepts(QChar c) const;
    bool HoldsOneNumber() const { return keys_ == Keys::HexDigits && width_ != NumberWidth::EightBytes; }

    QLineEdit* edit_;
    NumberWidth width_;
    bool hex_;
    Keys keys_;
    bool overtype_;
};
