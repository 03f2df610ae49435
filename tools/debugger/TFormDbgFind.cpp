/*
 * Builds the find window, which edits one FindPattern through three linked fields (byte values,
 * ASCII text and an optional mask) plus one check box per pattern position for the bytes that are
 * compared. Each field's handler parses its text into pattern_ and rewrites the other fields from
 * it, with updating_ set so the text changes this causes do not re-enter the handlers. ShowPattern
 * and ShowChecks redraw from pattern_, and the find button is enabled only while
 * pattern_.CanFind(). Pressing it hides the window and calls the find callback; beep_ reports text
 * that cannot be parsed.
 */
#include "TFormDbgFind.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/ui/form_translation.h"
#include "common/ui/number_edit.h"
#include "common/ui/window_frame.h"
#include "debugger.h"
#include "memory_tools.h"

namespace {

// The text field: one character at 1, 5, ..., 29, "." where nothing is typed.
TextField PatternText()
{
    // The count of characters equals the pattern size, one per position, four apart after a
    // one-space prefix.
    TextField field;
    field.count = FindPattern::kSize;
    field.spacing = 4;
    field.prefix = QStringLiteral(" ");
    field.blank = QLatin1Char('.');
    return field;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TFormDbgFind::TFormDbgFind(std::function<void()> find, std::function<void()> beep, QWidget* parent)
    : QWidget(parent, kToolWindowCloseOnly), find_(std::move(find)), beep_(std::move(beep))
{
    setObjectName(QStringLiteral("FormDbgFind"));
    setWindowTitle(QString::fromUtf8("Vyhľadávanie"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    auto* checks = new QHBoxLayout;
    checks->setSpacing(0);
    // Each check box is as wide as "#00 " in the fixed font, with no spacing, so the boxes follow
    // the spacing of one byte group.
    const int groupWidth = QFontMetrics(fixed).horizontalAdvance(QStringLiteral("#00 "));
    for (int i = 0; i < FindPattern::kSize; ++i) {
        CheckVal[i] = new QCheckBox(this);
        CheckVal[i]->setObjectName(QStringLiteral("CheckVal%1").arg(i + 1));
        CheckVal[i]->setProperty("Tag", i);
        CheckVal[i]->setFixedWidth(groupWidth);
        checks->addWidget(CheckVal[i]);
        connect(CheckVal[i], &QCheckBox::clicked, this, [this, i] { CheckValClick(i); });
    }
    checks->addStretch();

    // Each field gets the fixed font and this window as its event filter, which places the caret
    // on a click.
    auto edit = [&](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setFont(fixed);
        e->setToolTip(QString::fromUtf8("Zmena hodnôt"));
        e->installEventFilter(this);
        return e;
    };
    RadioValues = new QRadioButton(QStringLiteral("Hodnoty"), this);
    RadioValues->setObjectName(QStringLiteral("RadioValues"));
    // Values is the initial choice, so the ASCII field starts disabled; the mask field stays
    // disabled until CheckMask is ticked, and the button until ShowChecks enables it.
    RadioValues->setChecked(true);
    MeEditValues = edit("MeEditValues");
    RadioAscii = new QRadioButton(QStringLiteral("Ascii"), this);
    RadioAscii->setObjectName(QStringLiteral("RadioAscii"));
    MeEditAscii = edit("MeEditAscii");
    MeEditAscii->setEnabled(false);
    CheckMask = new QCheckBox(QStringLiteral("Maska"), this);
    CheckMask->setObjectName(QStringLiteral("CheckMask"));
    MeEditMask = edit("MeEditMask");
    MeEditMask->setEnabled(false);
    BtnFind = new QPushButton(QString::fromUtf8("Vyhľadať"), this);
    BtnFind->setObjectName(QStringLiteral("BtnFind"));
    BtnFind->setEnabled(false);
    // The ASCII layout is attached once here, whereas the number fields get theirs in SetRadix,
    // because only they depend on the radix.
    NumberEdit::AttachText(MeEditAscii, PatternText());

    auto* grid = new QGridLayout;
    grid->addLayout(checks, 0, 1);
    grid->addWidget(RadioValues, 1, 0);
    grid->addWidget(MeEditValues, 1, 1);
    grid->addWidget(RadioAscii, 2, 0);
    grid->addWidget(MeEditAscii, 2, 1);
    grid->addWidget(CheckMask, 3, 0);
    grid->addWidget(MeEditMask, 3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(BtnFind, 0, Qt::AlignRight);

    // Both radio buttons go to one handler, which reads only RadioValues' state.
    connect(RadioValues, &QRadioButton::clicked, this, &TFormDbgFind::RadioValuesClick);
    connect(RadioAscii, &QRadioButton::clicked, this, &TFormDbgFind::RadioValuesClick);
    connect(CheckMask, &QCheckBox::clicked, this, &TFormDbgFind::CheckMaskClick);
    // textChanged also fires on setText, which the updating_ guard in the handler filters out;
    // editingFinished parses the text again when the field is left.
    connect(MeEditValues, &QLineEdit::textChanged, this, &TFormDbgFind::MeEditValuesChange);
    connect(MeEditValues, &QLineEdit::editingFinished, this, &TFormDbgFind::MeEditValuesChange);
    connect(MeEditMask, &QLineEdit::textChanged, this, &TFormDbgFind::MeEditMaskChange);
    connect(MeEditMask, &QLineEdit::editingFinished, this, &TFormDbgFind::MeEditMaskChange);
    connect(MeEditAscii, &QLineEdit::textChanged, this, &TFormDbgFind::MeEditAsciiChange);
    connect(BtnFind, &QPushButton::clicked, this, &TFormDbgFind::BtnFindClick);
    // The find button is the window's default: Enter in a field presses it.
    for (QLineEdit* e : {MeEditValues, MeEditAscii, MeEditMask})
        connect(e, &QLineEdit::returnPressed, this, [this] {
            // Enter does nothing while the pattern cannot be searched for.
            if (BtnFind->isEnabled())
                BtnFindClick();
        });
    // Attaches the hexadecimal layout and shows the initial pattern.
    SetRadix(false);
    TranslateWindow(this);
}

void TFormDbgFind::DebuggerShown(Debugger& debugger) { SetRadix(debugger.Decimal()); }

void TFormDbgFind::SetRadix(bool decimal)
{
    // Re-attaching and ShowPattern both set texts; the guard keeps those from reaching the
    // handlers.
    updating_ = true;
    decimal_ = decimal;
    NumberEdit::Attach(MeEditValues, NumberWidth::EightBytes, !decimal, true);
    NumberEdit::Attach(MeEditMask, NumberWidth::EightBytes, !decimal, true);
    ShowPattern();
    updating_ = false;
}

void TFormDbgFind::ShowPattern()
{
    // The previous state is restored rather than cleared, so a call inside SetRadix leaves
    // SetRadix's guard on until SetRadix drops it.
    const bool was = updating_;
    updating_ = true;
    MeEditValues->setText(Q(pattern_.ValuesText(decimal_)));
    MeEditMask->setText(Q(pattern_.MaskText(decimal_)));
    MeEditAscii->setText(Q(pattern_.Text()));
    ShowChecks();
    updating_ = was;
}

void TFormDbgFind::ShowChecks()
{
    for (int i = 0; i < FindPattern::kSize; ++i)
        CheckVal[i]->setChecked(pattern_.Used(i));
    // The button follows the pattern each time the checks are redrawn.
    BtnFind->setEnabled(pattern_.CanFind());
}

void TFormDbgFind::FocusAt(QLineEdit* edit, int column)
{
    edit->setFocus();
    // Only a field with a NumberEdit attached gets a selection; otherwise it merely takes focus.
    if (NumberEdit* field = NumberEdit::Of(edit))
        field->SelectAt(column);
}

bool TFormDbgFind::ParseBytes(QLineEdit* edit, std::array<uint8_t, FindPattern::kSize>& bytes)
{
    const ByteGroups groups = ScanByteGroups(edit->displayText().toStdString(), decimal_);
    // Incomplete text beeps without moving the caret, and bytes stays unchanged.
    if (!groups.Complete()) {
        beep_();
        return false;
    }
    const int tooLarge = groups.FirstTooLarge();
    if (tooLarge >= 0) {
        // The caret goes to the column TooLargeDigitColumn returns for the first group out of
        // range.
        FocusAt(edit, TooLargeDigitColumn(tooLarge, groups.values[tooLarge]));
        beep_();
        return false;
    }
    for (int i = 0; i < FindPattern::kSize; ++i)
        bytes[i] = uint8_t(groups.values[i]);
    return true;
}

// ---------------------------------------------------------------- handlers

void TFormDbgFind::CheckValClick(int i)
{
    if (updating_)
        return;
    pattern_.SetUsed(i, CheckVal[i]->isChecked());
    // The whole pattern is shown again because a position's use may change what the values, mask
    // and text fields display.
    ShowPattern();
}

void TFormDbgFind::RadioValuesClick()
{
    if (updating_)
        return;
    const bool values = RadioValues->isChecked();
    MeEditValues->setEnabled(values);
    MeEditAscii->setEnabled(!values);
    // The caret goes to the first value group, or to column 1, the first ASCII character after its
    // prefix.
    if (values)
        FocusAt(MeEditValues, GroupColumn(0, decimal_));
    else
        FocusAt(MeEditAscii, 1);
}

void TFormDbgFind::CheckMaskClick()
{
    if (updating_)
        return;
    const bool on = CheckMask->isChecked();
    MeEditMask->setEnabled(on);
    if (on) {
        // Ticking only enables the field; pattern_ changes only when the mask text is edited.
        FocusAt(MeEditMask, GroupColumn(0, decimal_));
        return;
    }
    // A partial mask is dropped; the positions in use stay compared.
    pattern_.DropPartialMask();
    ShowPattern();
}

void TFormDbgFind::MeEditValuesChange()
{
    if (updating_)
        return;
    updating_ = true;
    std::array<uint8_t, FindPattern::kSize> bytes{};
    // The values field itself is not rewritten, so the text being typed stays; the other fields
    // change only after a successful parse that ValuesEdited reports as a change.
    if (ParseBytes(MeEditValues, bytes) && pattern_.ValuesEdited(bytes)) {
        MeEditMask->setText(Q(pattern_.MaskText(decimal_)));
        MeEditAscii->setText(Q(pattern_.Text()));
        ShowChecks();
    }
    updating_ = false;
}

void TFormDbgFind::MeEditMaskChange()
{
    if (updating_)
        return;
    updating_ = true;
    std::array<uint8_t, FindPattern::kSize> bytes{};
    if (ParseBytes(MeEditMask, bytes))
        pattern_.MaskEdited(bytes);
    // The checks are redrawn even when the parse failed.
    ShowChecks();
    updating_ = false;
}

void TFormDbgFind::MeEditAsciiChange()
{
    if (updating_)
        return;
    updating_ = true;
    // The text is converted to Latin-1; Qt turns characters outside Latin-1 into '?'.
    if (pattern_.TextEdited(MeEditAscii->displayText().toLatin1().toStdString())) {
        MeEditValues->setText(Q(pattern_.ValuesText(decimal_)));
        MeEditMask->setText(Q(pattern_.MaskText(decimal_)));
        ShowChecks();
    }
    updating_ = false;
}

void TFormDbgFind::BtnFindClick()
{
    // The window is hidden before the callback runs, and an empty callback only hides it.
    hide();
    if (find_)
        find_();
}

bool TFormDbgFind::eventFilter(QObject* watched, QEvent* event)
{
    // A click puts the caret on the start of its group, one character selected.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && edit->isEnabled()) {
            const int position = edit->cursorPositionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            // ASCII characters sit 4 columns apart from column 1: position 6 gives 6 / 4 * 4 + 1 =
            // 5, the second character. For the number fields, position / 4 is the group index
            // passed to GroupColumn.
            const int column = edit == MeEditAscii ? position / 4 * 4 + 1 : GroupColumn(position / 4, decimal_);
            FocusAt(edit, column);
        }
    }
    // The event is not consumed, so the line edit still handles the release itself.
    return QWidget::eventFilter(watched, event);
}
