/*
 * A modal tool dialog edits a tape block's header: number, one-character type, name, start address
 * and a length that is only shown, the values in hex or decimal. The values and their checks are
 * held by form_; ShowValues puts them into the fields under the mask of the current radix, and
 * CheckHexClick has form_ switch radix from the start field's text. OK goes through
 * FormCloseQuery, which lets form_ check and rewrite the type and name. It accepts only when no
 * fault is found, otherwise showing a box and focusing the field at fault. Run either execs the
 * dialog or hands it to a runner set through SetRunner.
 */
#include "TFormEditTapeHeader.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "tarnwick_boxes.h"
#include "tarnwick_texts.h"
#include "common/command_guard.h"

namespace {

// A function-local static: one runner shared by every dialog, empty until SetRunner fills it.
TFormEditTapeHeader::Runner& CurrentRunner()
{
    static TFormEditTapeHeader::Runner runner;
    return runner;
}

// The hint becomes a tooltip only when one is given.
QLineEdit* NewField(QWidget* owner, const char* name, int maxLength, const char* hint = nullptr)
{
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    if (hint)
        edit->setToolTip(QString::fromUtf8(hint));
    return edit;
}

// displayText, not text: the mask's empty places are included as its blank character '0'.
std::string FieldText(const QLineEdit* edit) { return edit->displayText().toStdString(); }

// The message of a fault: refused values warn, a refused type or name is a plain box.
TarnwickBox FaultBox(TapeHeaderForm::Fault fault)
{
    using Fault = TapeHeaderForm::Fault;
    using namespace tarnwick_text;
    // Every fault shares the error title; only kBadValues sets the warning icon. kNone leaves the
    // text empty, and FormCloseQuery never shows a box for it.
    TarnwickBox box;
    box.title = kErrorTitle;
    switch (fault) {
    case Fault::kTypeMissing:
        box.text = kTypeMissing;
        break;
    case Fault::kTypeNotPrintable:
        box.text = kTypeNotPrintable;
        break;
    case Fault::kNameMissing:
        box.text = kNameMissing;
        break;
    case Fault::kNameNotPrintable:
        box.text = kNameNotPrintable;
        break;
    case Fault::kBadValues:
        box.text = kBadValues;
        box.icon = TapeManagerUi::Icon::kWarning;
        break;
    case Fault::kNone:
        break;
    }
    return box;
}

}  // namespace

TFormEditTapeHeader::TFormEditTapeHeader(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FormEditTapeHeader"));
    setWindowTitle(QString::fromUtf8("Hlavička súboru"));
    setModal(true);

    // In a Qt mask "0" permits a digit without requiring it, so the number takes up to two digits.
    MeNumber = NewField(this, "MeNumber", 2);
    MeNumber->setInputMask(QStringLiteral("00;0"));
    EditType = NewField(this, "EditType", 1);
    EditType->setText(QStringLiteral("?"));
    EditName = NewField(this, "EditName", kPtpNameLength);
    // The masks alone limit what is typed: a letter beyond F is refused by the check.
    MeStart = NewField(this, "MeStart", 5, "Začiatočná adresa");
    MeLength = NewField(this, "MeLength", 5, "Dĺžka súboru");
    // The length is shown only: read-only and disabled, and never read back.
    MeLength->setReadOnly(true);
    MeLength->setEnabled(false);
    CheckHex = new QCheckBox(QString::fromUtf8("Hexa hodnoty"), this);
    CheckHex->setObjectName(QStringLiteral("CheckHex"));
    // The box starts checked, but ShowValues below follows form_.Hex(); showEvent brings the two
    // together.
    CheckHex->setChecked(true);

    auto* buttons = new QDialogButtonBox(this);
    BtnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = buttons->addButton(QString::fromUtf8("Zrušiť"), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto* form = new QFormLayout;
    const struct {
        const char* name;
        const char* caption;
        QLineEdit* field;
    } rows[] = {{"LblNumber", "Číslo:", MeNumber},
                {"LblType", "Typ:", EditType},
                {"LblName", "Meno:", EditName},
                {"LblStart", "Začiatok:", MeStart},
                {"LblLength", "Dĺžka:", MeLength}};
    for (const auto& row : rows) {
        auto* label = new QLabel(QString::fromUtf8(row.caption), this);
        label->setObjectName(QString::fromLatin1(row.name));
        label->setBuddy(row.field);
        form->addRow(label, row.field);
    }
    form->addRow(CheckHex);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(buttons);
    // Fixed at the layout's size, but never smaller than 164 by 189.
    setFixedSize(sizeHint().expandedTo(QSize(164, 189)));
    ShowValues();

    // clicked fires only on a user's click, not on setChecked, so this path always passes true.
    connect(CheckHex, &QCheckBox::clicked, this, [this] { CheckHexClick(true); });
    // Accepting does not close the dialog; FormCloseQuery decides whether accept() is called.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { FormCloseQuery(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TFormEditTapeHeader::Runner TFormEditTapeHeader::SetRunner(Runner runner)
{
    // Returns the runner it replaces, for the caller to put back.
    return std::exchange(CurrentRunner(), std::move(runner));
}

int TFormEditTapeHeader::Run()
{
    const CommandUnderWay underWay;
    // With a runner set, its return value stands in for exec's.
    return CurrentRunner() ? CurrentRunner()(*this) : exec();
}

QString TFormEditTapeHeader::ValueMask(bool hex)
{
    // A literal "#", then four letters or digits shown in upper case; or five digits. An empty
    // place shows as "0".
    return hex ? QStringLiteral("\\#>nnnn;0") : QStringLiteral("00000;0");
}

void TFormEditTapeHeader::SetValues(int start, int length)
{
    form_.SetValues(start, length);
    ShowValues();
}

void TFormEditTapeHeader::ShowValues()
{
    // Masks are set before the texts, so each text is fitted to the current radix's mask.
    for (QLineEdit* field : {MeStart, MeLength})
        field->setInputMask(ValueMask(form_.Hex()));
    MeStart->setText(QString::fromStdString(form_.StartText()));
    MeLength->setText(QString::fromStdString(form_.LengthText()));
}

void TFormEditTapeHeader::showEvent(QShowEvent* event)
{
    // On each show the form is brought in line with the box, passing false as the sender flag.
    CheckHexClick(false);
    QDialog::showEvent(event);
}

void TFormEditTapeHeader::CheckHexClick(bool bySender)
{
    const bool hex = CheckHex->isChecked();
    // The third argument is hex when shown and the opposite of hex when clicked: a click that
    // checks the box passes false, one that clears it passes true.
    form_.SwitchRadix(hex, FieldText(MeStart), hex != bySender);
    ShowValues();
}

void TFormEditTapeHeader::FormCloseQuery()
{
    // CheckAll takes type and name by reference and may rewrite them; they are written back to the
    // fields whatever the result.
    std::string type = EditType->text().toStdString();
    std::string name = EditName->text().toStdString();
    const TapeHeaderForm::Fault fault = form_.CheckAll(type, name, FieldText(MeStart));
    EditType->setText(QString::fromStdString(type));
    EditName->setText(QString::fromStdString(name));
    if (fault == TapeHeaderForm::Fault::kNone) {
        accept();
        return;
    }
    ShowBox(this, FaultBox(fault));
    // Focus goes to the field at fault; kBadValues, the only fault left for default since kNone
    // returned above, focuses the start field.
    switch (fault) {
    case TapeHeaderForm::Fault::kTypeMissing:
    case TapeHeaderForm::Fault::kTypeNotPrintable:
        EditType->setFocus();
        break;
    case TapeHeaderForm::Fault::kNameMissing:
    case TapeHeaderForm::Fault::kNameNotPrintable:
        EditName->setFocus();
        break;
    default:
        MeStart->setFocus();
        break;
    }
}
