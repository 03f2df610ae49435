/*
 * Builds the modal tool dialog that edits a tape file header: number, type, name, start, a
 * read-only length, a hex checkbox, and OK and Cancel. The field values and their radix live in
 * form_. ShowValues copies form_'s texts, with the current radix's mask, into the start and length
 * fields. CheckHexClick has form_ switch radix from the start text and then refreshes. BtnOKClick
 * lets form_ check type, name and start, writes type and name back, then either accepts or shows a
 * message and focuses the faulty field.
 */
#include "TFormEditTapeHeader.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ui/form_translation.h"
#include "common/ui/message_box.h"
#include "common/command_guard.h"
#include "common/ui/named_label.h"
#include "common/ui/number_edit.h"

namespace {

constexpr int kClientWidth = 164;
constexpr int kClientHeight = 189;

// One runner for every dialog, created empty on first use.
TFormEditTapeHeader::Runner& CurrentRunner()
{
    static TFormEditTapeHeader::Runner runner;
    return runner;
}

QLineEdit* Field(QWidget* owner, const char* name, int maxLength)
{
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    return edit;
}

QLineEdit* ValueField(QWidget* owner, const char* name, const char* hint)
{
    // Five characters fit "#" with four hex digits, as in "#1000".
    QLineEdit* edit = Field(owner, name, 5);
    edit->setToolTip(QString::fromUtf8(hint));
    // the mask and the key filter that lets only hexadecimal digits through
    NumberEdit::Attach(edit, NumberWidth::Word, true);
    return edit;
}

// displayText gives the field as shown, including mask blanks.
std::string Text(const QLineEdit* edit) { return edit->displayText().toStdString(); }

}  // namespace

TFormEditTapeHeader::TFormEditTapeHeader(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FormEditTapeHeader"));
    setWindowTitle(QString::fromUtf8("Hlavička súboru"));
    setModal(true);

    MeNumber = Field(this, "MeNumber", 2);
    // two optional digits, blanks shown as 0
    MeNumber->setInputMask(QStringLiteral("00;0"));
    EditType = Field(this, "EditType", 1);
    EditType->setText(QStringLiteral("?"));
    EditName = Field(this, "EditName", kPtpNameLength);
    MeStart = ValueField(this, "MeStart", "Začiatočná adresa");
    MeLength = ValueField(this, "MeLength", "Dĺžka súboru");
    // The length starts at #1000 and cannot be edited.
    MeLength->setText(QStringLiteral("#1000"));
    MeLength->setReadOnly(true);
    MeLength->setEnabled(false);
    CheckHex = new QCheckBox(QString::fromUtf8("Hexa hodnoty"), this);
    CheckHex->setObjectName(QStringLiteral("CheckHex"));
    CheckHex->setChecked(true);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QString::fromUtf8("Zrušiť"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    LblNumber = NamedLabel(this, "LblNumber", "Číslo:", MeNumber);
    LblType = NamedLabel(this, "LblType", "Typ:", EditType);
    LblName = NamedLabel(this, "LblName", "Meno:", EditName);
    LblStart = NamedLabel(this, "LblStart", "Štart:", MeStart);
    LblLength = NamedLabel(this, "LblLength", "Dĺžka:", MeLength);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(4);
    int row = 0;
    // Labels go in column 0 and fields in column 1, one row per pair; the checkbox spans both
    // columns on the next row.
    for (auto [label, field] : {std::pair<QLabel*, QLineEdit*>{LblNumber, MeNumber}, {LblType, EditType},
                                {LblName, EditName}, {LblStart, MeStart}, {LblLength, MeLength}}) {
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row++, 1);
    }
    grid->addWidget(CheckHex, row, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    setFixedSize(kClientWidth, kClientHeight);

    setTabOrder(MeNumber, EditType);
    setTabOrder(EditType, EditName);
    setTabOrder(EditName, MeStart);
    setTabOrder(MeStart, MeLength);
    setTabOrder(MeLength, CheckHex);
    setTabOrder(CheckHex, BtnOK);
    setTabOrder(BtnOK, BtnCancel);

    // clicked fires after the box has toggled, so bySender is true.
    connect(CheckHex, &QCheckBox::clicked, this, [this] { CheckHexClick(true); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });

    // Runs after every widget exists with its object name.
    TranslateWindow(this);
}

TFormEditTapeHeader::Runner TFormEditTapeHeader::SetRunner(Runner runner)
{
    // The previous runner is returned so the caller can put it back.
    Runner old = std::move(CurrentRunner());
    CurrentRunner() = std::move(runner);
    return old;
}

int TFormEditTapeHeader::Run()
{
    const CommandUnderWay underWay;
    // A set runner takes the dialog in place of exec and supplies the result; underWay lives for
    // either path.
    if (CurrentRunner())
        return CurrentRunner()(*this);
    return exec();
}

void TFormEditTapeHeader::SetValues(int start, int length)
{
    form_.SetValues(start, length);
    ShowValues();
}

void TFormEditTapeHeader::ShowValues()
{
    // The mask is set before the text so the new text is fitted to the radix's mask.
    const QString mask = NumberEdit::Mask(NumberWidth::Word, form_.Hex());
    MeStart->setInputMask(mask);
    MeLength->setInputMask(mask);
    MeStart->setText(QString::fromStdString(form_.StartText()));
    MeLength->setText(QString::fromStdString(form_.LengthText()));
}

void TFormEditTapeHeader::showEvent(QShowEvent* event)
{
    // On show, bySender is false, so the texts are taken as already being in the box's radix.
    CheckHexClick(false);
    QDialog::showEvent(event);
}

void TFormEditTapeHeader::CheckHexClick(bool bySender)
{
    // A click has already changed the box: the texts are still in the radix it had.
    const bool hex = CheckHex->isChecked();
    // The third argument is the radix the start text is in: on a click it is the opposite of the
    // box, on show it equals the box.
    form_.SwitchRadix(hex, Text(MeStart), hex != bySender);
    ShowValues();
}

void TFormEditTapeHeader::BtnOKClick()
{
    std::string type = EditType->text().toStdString();
    std::string name = EditName->text().toStdString();
    // type and name may be changed by the check and are written back, so the user sees what was
    // accepted.
    const TapeHeaderForm::Fault fault = form_.CheckAll(type, name, Text(MeStart));
    EditType->setText(QString::fromStdString(type));
    EditName->setText(QString::fromStdString(name));
    if (fault == TapeHeaderForm::Fault::kNone) {
        accept();
        return;
    }
    const TapeHeaderForm::FaultTexts texts = TapeHeaderForm::FaultKeys(fault);
    // Bad values get a warning icon and focus on the start field; type faults focus the type
    // field; any other fault focuses the name.
    const bool values = fault == TapeHeaderForm::Fault::kBadValues;
    ShowLangMessage(this, kSection, texts.titleKey, texts.messageKey, values ? BoxIcon::Warning : BoxIcon::None);
    if (values)
        MeStart->setFocus();
    else if (fault == TapeHeaderForm::Fault::kTypeMissing || fault == TapeHeaderForm::Fault::kTypeNotPrintable)
        EditType->setFocus();
    else
        EditName->setFocus();
}
