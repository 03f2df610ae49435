/*
 * Builds the special-breakpoint window: one group box of kRows memory rows (active, address, byte
 * or word) and one of kRows I/O rows (active, port, mask, In, Out or In/Out), and writes every
 * edit straight into the debugger's MemBreakpointTable and IoBreakpointTable. DebuggerShown hands
 * over the tables and then the radix, RefreshFromTables copies the tables into the controls, and
 * each handler copies a single control back into its table entry. Every handler checks its table
 * pointer, so before SetTables the controls change only themselves. EnableRow keeps a row's fields
 * enabled only while that row's check box is ticked.
 */
#include "TFormDbgBreakpoint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "common/ui/form_translation.h"
#include "common/ui/number_edit.h"
#include "common/ui/window_frame.h"
#include "debugger.h"

namespace {

// The caption is read as UTF-8 and the object name as Latin-1; the label is owned by parent.
QLabel* Label(QWidget* parent, const char* name, const char* caption)
{
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Object names count rows from 1 (row 0 gets suffix "1"), whereas the "Tag" property holds the
// 0-based index that the handlers take.
template <typename T>
T* Numbered(QWidget* parent, const char* name, int row)
{
    auto* control = new T(parent);
    control->setObjectName(QString::fromLatin1(name) + QString::number(row + 1));
    control->setProperty("Tag", row);
    return control;
}

}  // namespace

TFormDbgBreakpoint::TFormDbgBreakpoint(QWidget* parent) : QWidget(parent, kToolWindowCloseOnly)
{
    setObjectName(QStringLiteral("FormDbgBreakpoint"));
    setWindowTitle(QString::fromUtf8("Špeciálne breakpointy"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    auto* memGroup = new QGroupBox(QString::fromUtf8("Breakpoint pri zmene hodnoty v pamäti"), this);
    memGroup->setObjectName(QStringLiteral("GbMem"));
    auto* memGrid = new QGridLayout(memGroup);
    memGrid->addWidget(Label(memGroup, "LblAdrMem", "Adresa"), 0, 1);
    memGrid->addWidget(Label(memGroup, "LblTypeMem", "Typ"), 0, 2);
    auto* ioGroup = new QGroupBox(QStringLiteral("I/O Breakpoint"), this);
    ioGroup->setObjectName(QStringLiteral("GbIo"));
    auto* ioGrid = new QGridLayout(ioGroup);
    ioGrid->addWidget(Label(ioGroup, "LblPortIo", "Port"), 0, 1);
    ioGrid->addWidget(Label(ioGroup, "LblMaskIo", "Maska"), 0, 2);
    ioGrid->addWidget(Label(ioGroup, "LblTypeIo", "Typ"), 0, 3);

    for (int row = 0; row < kRows; ++row) {
        CheckActiveBpMem[row] = Numbered<QCheckBox>(memGroup, "CheckActiveBpMem", row);
        MeAdrBpMem[row] = Numbered<QLineEdit>(memGroup, "MeAdrBpMem", row);
        CbTypeBpMem[row] = Numbered<QComboBox>(memGroup, "CbTypeBpMem", row);
        // Index 0 is byte and 1 is word; CbTypeBpMemSelect and RefreshFromTables depend on that
        // order.
        CbTypeBpMem[row]->addItems({QStringLiteral("byte"), QStringLiteral("word")});
        CheckActiveBpIo[row] = Numbered<QCheckBox>(ioGroup, "CheckActiveBpIo", row);
        MePortBpIo[row] = Numbered<QLineEdit>(ioGroup, "MePortBpIo", row);
        MeMaskBpIo[row] = Numbered<QLineEdit>(ioGroup, "MeMaskBpIo", row);
        CbTypeBpIo[row] = Numbered<QComboBox>(ioGroup, "CbTypeBpIo", row);
        // Index 0 is In, 1 is Out and 2 is In/Out; CbTypeBpIoSelect maps these to onIn and onOut
        // and RefreshFromTables maps them back.
        CbTypeBpIo[row]->addItems({QStringLiteral("In"), QStringLiteral("Out"), QStringLiteral("In/Out")});
        for (QLineEdit* edit : {MeAdrBpMem[row], MePortBpIo[row], MeMaskBpIo[row]})
            edit->setFont(fixed);
        // The fields start in hexadecimal until SetRadix attaches them again; the mask starts at
        // FFh.
        NumberEdit::Attach(MeAdrBpMem[row], NumberWidth::Word, true);
        NumberEdit::Attach(MePortBpIo[row], NumberWidth::Byte, true);
        NumberEdit::Attach(MeMaskBpIo[row], NumberWidth::Byte, true)->SetValue(0xFF);

        memGrid->addWidget(CheckActiveBpMem[row], row + 1, 0);
        memGrid->addWidget(MeAdrBpMem[row], row + 1, 1);
        memGrid->addWidget(CbTypeBpMem[row], row + 1, 2);
        ioGrid->addWidget(CheckActiveBpIo[row], row + 1, 0);
        ioGrid->addWidget(MePortBpIo[row], row + 1, 1);
        ioGrid->addWidget(MeMaskBpIo[row], row + 1, 2);
        ioGrid->addWidget(CbTypeBpIo[row], row + 1, 3);

        // row is captured by value so each control reports its own row. Qt emits clicked,
        // textEdited and activated only for user actions, not for setChecked, SetValue's text or
        // setCurrentIndex, so RefreshFromTables does not write back into the tables.
        connect(CheckActiveBpMem[row], &QCheckBox::clicked, this, [this, row] { CheckActiveBpMemClick(row); });
        connect(MeAdrBpMem[row], &QLineEdit::textEdited, this, [this, row] { MeAdrBpMemChange(row); });
        connect(CbTypeBpMem[row], &QComboBox::activated, this, [this, row] { CbTypeBpMemSelect(row); });
        connect(CheckActiveBpIo[row], &QCheckBox::clicked, this, [this, row] { CheckActiveBpIoClick(row); });
        connect(MePortBpIo[row], &QLineEdit::textEdited, this, [this, row] { MePortBpIoChange(row); });
        connect(MeMaskBpIo[row], &QLineEdit::textEdited, this, [this, row] { MeMaskBpIoChange(row); });
        connect(CbTypeBpIo[row], &QComboBox::activated, this, [this, row] { CbTypeBpIoSelect(row); });
        // Check boxes start unticked, so each row's fields start disabled.
        EnableRow(row);
    }
    auto* memNote = Label(memGroup, "LblNoteMem",
                          "K zastaveniu dôjde za inštrukciou, ktorá spôsobila zmenu hodnoty v pamäti.");
    memNote->setWordWrap(true);
    // The note goes below the last breakpoint row and spans all three columns; the I/O note below
    // spans four.
    memGrid->addWidget(memNote, kRows + 1, 0, 1, 3);
    auto* ioNote = Label(ioGroup, "LblNoteIo", "K zastaveniu dôjde na samotnej inštrukcii IN alebo OUT.");
    ioNote->setWordWrap(true);
    ioGrid->addWidget(ioNote, kRows + 1, 0, 1, 4);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memGroup);
    layout->addWidget(ioGroup);
    // Runs after every child exists, so the whole window is covered.
    TranslateWindow(this);
}

void TFormDbgBreakpoint::SetTables(IoBreakpointTable* io, MemBreakpointTable* mem)
{
    // The tables are neither owned nor shown here; SetRadix or RefreshFromTables displays them.
    io_ = io;
    mem_ = mem;
}

void TFormDbgBreakpoint::SetRadix(bool decimal)
{
    decimal_ = decimal;
    for (int row = 0; row < kRows; ++row) {
        // Each field is attached again with the new radix; the third argument is true for
        // hexadecimal.
        NumberEdit::Attach(MeAdrBpMem[row], NumberWidth::Word, !decimal);
        NumberEdit::Attach(MePortBpIo[row], NumberWidth::Byte, !decimal);
        NumberEdit::Attach(MeMaskBpIo[row], NumberWidth::Byte, !decimal);
    }
    RefreshFromTables();
}

void TFormDbgBreakpoint::RefreshFromTables()
{
    // Without both tables the controls keep what they show.
    if (!io_ || !mem_)
        return;
    for (int row = 0; row < kRows; ++row) {
        const MemBreakpoint& m = (*mem_)[row];
        CheckActiveBpMem[row]->setChecked(mem_->Active(row));
        NumberEdit::Of(MeAdrBpMem[row])->SetValue(m.address);
        CbTypeBpMem[row]->setCurrentIndex(m.isWord ? 1 : 0);
        const IoBreakpoint& b = (*io_)[row];
        CheckActiveBpIo[row]->setChecked(io_->Active(row));
        NumberEdit::Of(MePortBpIo[row])->SetValue(b.port);
        NumberEdit::Of(MeMaskBpIo[row])->SetValue(b.mask);
        // Both flags give 2, Out alone gives 1, and anything else gives 0, including neither flag
        // set, which then displays as In.
        CbTypeBpIo[row]->setCurrentIndex(b.onIn && b.onOut ? 2 : b.onOut ? 1 : 0);
        // Needed because setChecked emits no clicked, so CheckActiveBp*Click does not run to
        // enable the fields.
        EnableRow(row);
    }
}

void TFormDbgBreakpoint::DebuggerShown(Debugger& debugger)
{
    // The tables must be set before SetRadix, which refreshes the controls from them.
    SetTables(&debugger.IoBreakpoints(), &debugger.MemBreakpoints());
    SetRadix(debugger.Decimal());
}

void TFormDbgBreakpoint::EnableRow(int row)
{
    const bool mem = CheckActiveBpMem[row]->isChecked();
    MeAdrBpMem[row]->setEnabled(mem);
    CbTypeBpMem[row]->setEnabled(mem);
    const bool io = CheckActiveBpIo[row]->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(MePortBpIo[row]), static_cast<QWidget*>(MeMaskBpIo[row]),
                             static_cast<QWidget*>(CbTypeBpIo[row])})
        control->setEnabled(io);
}

void TFormDbgBreakpoint::CheckActiveBpMemClick(int row)
{
    if (mem_)
        mem_->SetActive(row, CheckActiveBpMem[row]->isChecked());
    EnableRow(row);
}

void TFormDbgBreakpoint::MeAdrBpMemChange(int row)
{
    // A negative Value, from text that is no number of the field's width, leaves the table entry
    // unchanged.
    const int value = NumberEdit::Of(MeAdrBpMem[row])->Value();
    if (mem_ && value >= 0)
        (*mem_)[row].address = uint16_t(value);
}

void TFormDbgBreakpoint::CbTypeBpMemSelect(int row)
{
    if (mem_)
        (*mem_)[row].isWord = CbTypeBpMem[row]->currentIndex() == 1;
}

void TFormDbgBreakpoint::CheckActiveBpIoClick(int row)
{
    if (io_)
        io_->SetActive(row, CheckActiveBpIo[row]->isChecked());
    EnableRow(row);
}

void TFormDbgBreakpoint::MePortBpIoChange(int row)
{
    const int value = NumberEdit::Of(MePortBpIo[row])->Value();
    if (io_ && value >= 0)
        (*io_)[row].port = uint8_t(value);
}

void TFormDbgBreakpoint::MeMaskBpIoChange(int row)
{
    const int value = NumberEdit::Of(MeMaskBpIo[row])->Value();
    if (io_ && value >= 0)
        (*io_)[row].mask = uint8_t(value);
}

void TFormDbgBreakpoint::CbTypeBpIoSelect(int row)
{
    if (!io_)
        return;
    // Type 0 sets In only, 1 sets Out only, and 2 sets both.
    const int type = CbTypeBpIo[row]->currentIndex();
    (*io_)[row].onIn = type != 1;
    (*io_)[row].onOut = type != 0;
}
