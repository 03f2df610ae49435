#include "common/ui/number_edit.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "common/number_text.h"

namespace {

bool IsHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

int MaxValue(NumberWidth width) { return width == NumberWidth::Word ? 0xFFFF : 0xFF; }

}  // namespace

NumberEdit::NumberEdit(QLineEdit* edit, NumberWidth width, bool hex)
    : QObject(edit), edit_(edit), width_(width), hex_(hex) {
    setObjectName(QStringLiteral("NumberEdit"));
}

NumberEdit* NumberEdit::Attach(QLineEdit* edit, NumberWidth width, bool hex) {
    if (edit == nullptr) return nullptr;
    if (NumberEdit* old = Of(edit)) {
        edit->removeEventFilter(old);
        delete old;
    }
    auto* helper = new NumberEdit(edit, width, hex);
    edit->installEventFilter(helper);
    edit->setInputMask(Mask(width, hex));
    helper->SetValue(0);
    return helper;
}

NumberEdit* NumberEdit::Of(const QLineEdit* edit) {
    return edit ? edit->findChild<NumberEdit*>(QStringLiteral("NumberEdit"), Qt::FindDirectChildrenOnly) : nullptr;
}

QString NumberEdit::Mask(NumberWidth width, bool hex) {
    // ">" shows letters in upper case, "\#" is the literal "#", "h" an optional hex digit,
    // "0" an optional decimal digit; after ";" the character shown in an empty position.
    const bool word = width == NumberWidth::Word;
    if (hex) return word ? QStringLiteral(">\\#hhhh;0") : QStringLiteral(">\\#hh;0");
    return word ? QStringLiteral("00000;0") : QStringLiteral("000;0");
}

int NumberEdit::Value() const {
    // The display text holds the mask's literal and shows empty positions as "0"; a blank
    // that slips in reads as "0" as well.
    QString text = edit_->displayText();
    text.replace(QLatin1Char(' '), QLatin1Char('0'));
    const int value = ParseHexWord(text.toStdString(), hex_);
    return value > MaxValue(width_) ? -1 : value;
}

void NumberEdit::SetValue(int value) {
    NumberStyle style = (width_ == NumberWidth::Word ? NumberStyle::Word : NumberStyle::Byte) | NumberStyle::ZeroPad;
    if (hex_) style = style | NumberStyle::Hex | NumberStyle::HashPrefix;
    edit_->setText(QString::fromStdString(FormatNumber(value, style)));
}

void NumberEdit::SetHex(bool hex) {
    if (hex == hex_) return;
    int value = Value();
    if (value < 0) value = MaxValue(width_);
    hex_ = hex;
    edit_->setInputMask(Mask(width_, hex));
    SetValue(value);
}

bool NumberEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Editing keys (Backspace, Delete, arrows, shortcuts) carry no printable character.
        if (!text.isEmpty() && text.at(0) >= QLatin1Char(' ') && text.at(0) != QChar(0x7F) && !IsHexDigit(text.at(0)))
            return true;
    }
    return QObject::eventFilter(watched, event);
}
