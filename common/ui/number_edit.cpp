/*
 * Puts a filtering helper on a QLineEdit that holds a masked number or text field. Attach and
 * AttachText build the Qt input mask, install the helper as the edit's child and event filter, and
 * show the field's starting text; Of finds the helper again by its object name. Value and SetValue
 * convert between the displayed text and an int only for single byte or word hex-digit fields, and
 * SetHex rebuilds the mask in the other radix. The filter drops typed characters it does not
 * accept and, with overtype on, keeps one character selected.
 */
#include "common/ui/number_edit.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "common/number_text.h"

namespace {

bool IsHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

int MaxValue(NumberWidth width) { return width == NumberWidth::Byte ? 0xFF : 0xFFFF; }

}  // namespace

NumberEdit::NumberEdit(QLineEdit* edit, NumberWidth width, bool hex, Keys keys, bool overtype)
    : QObject(edit), edit_(edit), width_(width), hex_(hex), keys_(keys), overtype_(overtype) {
    // Install and Of find the helper by this name among the edit's direct children.
    setObjectName(QStringLiteral("NumberEdit"));
}

NumberEdit* NumberEdit::Install(NumberEdit* helper) {
    QLineEdit* edit = helper->edit_;
    // Attaching again to the same edit deletes any earlier helper, so only one filter acts on the
    // keys.
    for (NumberEdit* old : edit->findChildren<NumberEdit*>(QStringLiteral("NumberEdit"), Qt::FindDirectChildrenOnly)) {
        if (old == helper) continue;
        edit->removeEventFilter(old);
        delete old;
    }
    edit->installEventFilter(helper);
    return helper;
}

NumberEdit* NumberEdit::Attach(QLineEdit* edit, NumberWidth width, bool hex, bool overtype) {
    if (edit == nullptr) return nullptr;
    NumberEdit* helper = Install(new NumberEdit(edit, width, hex, Keys::HexDigits, overtype));
    edit->setInputMask(Mask(width, hex));
    // Byte groups hold no one number, and SetValue would leave them untouched, so they are cleared
    // to the mask's zeros instead.
    if (width == NumberWidth::EightBytes)
        edit->clear();
    else
        helper->SetValue(0);
    return helper;
}

NumberEdit* NumberEdit::AttachText(QLineEdit* edit, const TextField& field, bool overtype) {
    if (edit == nullptr) return nullptr;
    NumberEdit* helper =
        Install(new NumberEdit(edit, NumberWidth::Byte, false, field.printableOnly ? Keys::Printable : Keys::Any, overtype));
    edit->setInputMask(TextMask(field));
    edit->clear();
    return helper;
}

NumberEdit* NumberEdit::Of(const QLineEdit* edit) {
    return edit ? edit->findChild<NumberEdit*>(QStringLiteral("NumberEdit"), Qt::FindDirectChildrenOnly) : nullptr;
}

QString NumberEdit::Mask(NumberWidth width, bool hex) {
    // ">" shows letters in upper case, "\#" is the literal "#", "h" an optional hex digit,
    // "0" an optional decimal digit; after ";" the character shown in an empty position.
    switch (width) {
    case NumberWidth::Word:
        return hex ? QStringLiteral(">\\#hhhh;0") : QStringLiteral("00000;0");
    case NumberWidth::Byte:
        return hex ? QStringLiteral(">\\#hh;0") : QStringLiteral("000;0");
    case NumberWidth::EightBytes:
        break;
    }
    // Eight groups of the byte mask joined by literal blanks: in hex, ">\#hh \#hh ..." shows as
    // "#00 #00 ..." over 31 characters.
    QString mask = hex ? QStringLiteral(">") : QString();
    for (int group = 0; group < 8; ++group) {
        if (group) mask += QLatin1Char(' ');
        mask += hex ? QStringLiteral("\\#hh") : QStringLiteral("000");
    }
    return mask + QStringLiteral(";0");
}

QString NumberEdit::TextMask(const TextField& field) {
    // Every prefix character escaped stands for itself; "x" takes any character.
    QString mask;
    for (QChar c : field.prefix) {
        mask += QLatin1Char('\\');
        mask += c;
    }
    if (field.letterCase == LetterCase::Lower) mask += QLatin1Char('<');
    if (field.letterCase == LetterCase::Upper) mask += QLatin1Char('>');
    for (int i = 0; i < field.count; ++i) {
        // With spacing 4, this puts three literal blanks between positions, so eight positions
        // span 29 characters; spacing 1 adds none.
        if (i) mask += QString(field.spacing - 1, QLatin1Char(' '));
        mask += QLatin1Char('x');
    }
    return mask + QLatin1Char(';') + field.blank;
}

int NumberEdit::Value() const {
    if (!HoldsOneNumber()) return -1;
    // The display text holds the mask's literal and shows empty positions as "0"; a blank
    // that slips in reads as "0" as well.
    QString text = edit_->displayText();
    text.replace(QLatin1Char(' '), QLatin1Char('0'));
    const int value = ParseHexWord(text.toStdString(), hex_);
    // A number beyond the width reads as -1: "99999" in a decimal word field parses as 99999,
    // which is above FFFFh.
    return value > MaxValue(width_) ? -1 : value;
}

void NumberEdit::SetValue(int value) {
    if (!HoldsOneNumber()) return;
    // HoldsOneNumber has ruled out byte groups, so any width but Word is Byte here.
    const NumberStyle width = width_ == NumberWidth::Word ? NumberStyle::Word : NumberStyle::Byte;
    edit_->setText(QString::fromStdString(FormatFieldNumber(value, hex_, width)));
}

void NumberEdit::SetHex(bool hex) {
    if (hex == hex_ || !HoldsOneNumber()) return;
    // The number is read in the old radix before hex_ and the mask change. For example, "#1" reads
    // as #1000, which is 4096 and is then shown as "04096".
    int value = Value();
    if (value < 0) value = MaxValue(width_);
    hex_ = hex;
    edit_->setInputMask(Mask(width_, hex));
    SetValue(value);
}

void NumberEdit::SelectAt(int position) {
    edit_->setSelection(position, 1);
}

bool NumberEdit::Accepts(QChar c) const {
    switch (keys_) {
    case Keys::HexDigits:
        return IsHexDigit(c);
    case Keys::Printable:
        return c.unicode() >= 0x20 && c.unicode() <= 0x7E;
    case Keys::Any:
        break;
    }
    return true;
}

bool NumberEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Editing keys (Backspace, Delete, arrows, shortcuts) carry no printable character.
        const bool typed = !text.isEmpty() && text.at(0) >= QLatin1Char(' ') && text.at(0) != QChar(0x7F);
        // A rejected character is swallowed, so neither the mask nor the edit sees it.
        if (typed && !Accepts(text.at(0))) return true;
        if (typed && overtype_) {
            // The edit types the character over the selected one; the next one is selected then,
            // unless the edit's own handlers have placed the caret meanwhile.
            static_cast<QObject*>(edit_)->event(event);
            if (!edit_->hasSelectedText()) SelectAt(edit_->cursorPosition());
            // The edit has already handled the key once through the cast, so returning true keeps
            // it from typing the character a second time.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
