#pragma once
// Address and value fields of the tool windows and settings pages: a line edit with an
// input mask that follows the window's radix. Hexadecimal shows "#" and 4 (word) or 2
// (byte) upper-case digits, decimal 5 or 3 digits; empty positions show and read as "0".
// Typed characters other than 0-9, A-F and a-f are dropped before the mask sees them.

#include <QObject>
#include <QString>

class QEvent;
class QLineEdit;

enum class NumberWidth { Byte, Word };

class NumberEdit : public QObject {
    Q_OBJECT
public:
    // Sets the edit's mask and key filter and shows 0. The helper belongs to the edit.
    static NumberEdit* Attach(QLineEdit* edit, NumberWidth width, bool hex);

    // The helper attached to the edit, or none.
    static NumberEdit* Of(const QLineEdit* edit);

    // The Qt input mask of a field.
    static QString Mask(NumberWidth width, bool hex);

    // The field's number, or -1 when its text is no number within the field's width.
    int Value() const;

    // Shows the low 8 (byte) or 16 (word) bits of value with leading zeros.
    void SetValue(int value);

    bool IsHex() const { return hex_; }

    // Reads the field in the radix it had and shows the number in the new one; a text that
    // is no number within the field's width becomes the largest value.
    void SetHex(bool hex);

    NumberWidth Width() const { return width_; }
    QLineEdit* Edit() const { return edit_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NumberEdit(QLineEdit* edit, NumberWidth width, bool hex);

    QLineEdit* edit_;
    NumberWidth width_;
    bool hex_;
};
