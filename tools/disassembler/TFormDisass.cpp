/*
 * Builds the disassembler window's widgets in code, shows its area list lazily from the
 * Disassembler held in logic_, and passes each button on to that object. That object calls back
 * through the DisassemblerUi methods at the end of the file for file dialogs, message boxes and
 * the busy cursor. The address fields, the list rows and the output options follow the radix and
 * letter case the debugger hands over in DebuggerShown. Every change to the area list is followed
 * by RefreshList. Before writing, the memory is read from the debugger's machine inside
 * WithMachine.
 */
#include "TFormDisass.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "ChipMemory.h"
#include "common/lang_text.h"
#include "common/ui/column_fit.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/form_translation.h"
#include "common/ui/lazy_list_model.h"
#include "common/ui/message_box.h"
#include "common/ui/named_label.h"
#include "common/ui/number_edit.h"
#include "common/ui/window_frame.h"
#include "debugger.h"

// The destructor clears this pointer only when it points to the window being destroyed.
TFormDisass* FormDisass = nullptr;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Every address field is a word-wide NumberEdit, read with FieldValue and switched between radices
// by SetRadix.
QLineEdit* AddressField(QWidget* owner, const char* name, const char* hint)
{
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::fromLatin1(name));
    if (hint)
        edit->setToolTip(QString::fromUtf8(hint));
    NumberEdit::Attach(edit, NumberWidth::Word, true);
    return edit;
}

QPushButton* Button(QWidget* owner, const char* name, const char* caption, const char* hint)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), owner);
    button->setObjectName(QString::fromLatin1(name));
    if (hint)
        button->setToolTip(QString::fromUtf8(hint));
    return button;
}

// Value() is below 0 when the field holds no word. SetRadix turns that into FFFFh, while
// BtnAddClick passes it on to Add unchanged.
int FieldValue(const QLineEdit* edit) { return NumberEdit::Of(edit)->Value(); }

}  // namespace

TFormDisass::TFormDisass(QWidget* parent)
    : QWidget(parent, kToolWindowCloseOnly)
{
    setObjectName(QStringLiteral("FormDisass"));
    setWindowTitle(QString::fromUtf8("Disassembling do súboru"));

    MeFrom = AddressField(this, "MeFrom", "Aktuálna začiatočná adresa");
    LblFrom = NamedLabel(this, "LblFrom", "Od:", MeFrom);
    MeTo = AddressField(this, "MeTo", "Aktuálna koncová adresa");
    LblTo = NamedLabel(this, "LblTo", "Do:", MeTo);
    MeOffset = AddressField(this, "MeOffset", "Posun proti originálnemu umiestneniu");
    LblOffset = NamedLabel(this, "LblOffset", "Posun:", MeOffset);
    CbAs = new QComboBox(this);
    CbAs->setObjectName(QStringLiteral("CbAs"));
    CbAs->setToolTip(QString::fromUtf8("Spôsob disassemblingu"));
    // The combo box index is used as the area kind (kAreaCode, kAreaWords), so currentIndex goes
    // straight to Add and to CbAsSelect's comparison.
    for (const std::string& name : logic_.TypeNames())
        CbAs->addItem(Q(name));
    LblAs = NamedLabel(this, "LblAs", "Ako:", CbAs);
    CheckDwLabel = new QCheckBox(QString::fromUtf8("Hodnoty ako návestia"), this);
    CheckDwLabel->setObjectName(QStringLiteral("CheckDwLabel"));
    // CbAsSelect enables it only while the words kind is chosen.
    CheckDwLabel->setEnabled(false);

    // The rows are made as the view shows them, all of one height: a list of many areas shows
    // at once, and a change of radix makes only the rows in view again.
    LvList = new LazyListView(this);
    LvList->setObjectName(QStringLiteral("LvList"));
    LvList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LvList->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows_ = new LazyListModel({QStringLiteral("Od"), QStringLiteral("Do"), QStringLiteral("Posun"), QStringLiteral("Ako"),
                               QString::fromUtf8("DW návestia")},
                              {}, {[this](int row, int column) { return AreaText(row, column); }, {}, {}}, this);
    // The three address columns fit "#FFFF" and the kind column fits "DB 'text'"; the last column
    // takes the remaining width.
    const int number = CellWidth(LvList, QStringLiteral("#FFFF"));
    ShowLazyList(LvList, rows_, {number, number, number, CellWidth(LvList, QStringLiteral("DB 'text'"))});
    LvList->header()->setStretchLastSection(true);
    LvList->setMinimumHeight(160);

    BtnAdd = Button(this, "BtnAdd", "Pridať", "Zaradí novú položku podľa začiatočnej adresy");
    BtnDel = Button(this, "BtnDel", "Zmazať", "Zmaže vybrané položky");
    BtnSave = Button(this, "BtnSave", "Uložiť zoznam", "Uloží zoznam do súboru");
    BtnLoad = Button(this, "BtnLoad", "Otvoriť zoznam", "Otvoriť zoznam zo súboru");
    BtnDisass = Button(this, "BtnDisass", "Vykonaj", nullptr);
    RbAddrs = new QRadioButton(QStringLiteral("adresy"), this);
    RbAddrs->setObjectName(QStringLiteral("RbAddrs"));
    RbLabels = new QRadioButton(QString::fromUtf8("návestia"), this);
    RbLabels->setObjectName(QStringLiteral("RbLabels"));
    // Labels are the default, so the hex-dump box starts disabled; RbAdrLabClick enables it only
    // while addresses are chosen.
    RbLabels->setChecked(true);
    CheckHexDump = new QCheckBox(QStringLiteral("Pridať Hex Dump"), this);
    CheckHexDump->setObjectName(QStringLiteral("CheckHexDump"));
    CheckHexDump->setEnabled(false);

    auto* fields = new QGridLayout;
    fields->addWidget(LblFrom, 0, 0);
    fields->addWidget(MeFrom, 0, 1);
    fields->addWidget(LblTo, 0, 2);
    fields->addWidget(MeTo, 0, 3);
    fields->addWidget(LblOffset, 0, 4);
    fields->addWidget(MeOffset, 0, 5);
    fields->addWidget(LblAs, 1, 0);
    fields->addWidget(CbAs, 1, 1, 1, 3);
    fields->addWidget(CheckDwLabel, 1, 4, 1, 2);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(BtnAdd);
    listButtons->addWidget(BtnDel);
    listButtons->addStretch();
    listButtons->addWidget(BtnSave);
    listButtons->addWidget(BtnLoad);
    auto* output = new QHBoxLayout;
    output->addWidget(RbAddrs);
    output->addWidget(RbLabels);
    output->addWidget(CheckHexDump);
    output->addStretch();
    output->addWidget(BtnDisass);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(listButtons);
    layout->addWidget(LvList, 1);
    layout->addLayout(output);

    connect(CbAs, &QComboBox::currentIndexChanged, this, [this] { CbAsSelect(); });
    // Only RbAddrs is connected. Checking either radio button of the pair toggles it, so the
    // handler runs for both.
    connect(RbAddrs, &QRadioButton::toggled, this, [this] { RbAdrLabClick(); });
    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    connect(BtnDel, &QPushButton::clicked, this, [this] { BtnDelClick(); });
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnLoad, &QPushButton::clicked, this, [this] { BtnLoadClick(); });
    connect(BtnDisass, &QPushButton::clicked, this, [this] { BtnDisassClick(); });

    TranslateWindow(this);
}

TFormDisass::~TFormDisass()
{
    // The list view and its model read the areas: they go first.
    delete LvList;
    delete rows_;
    // A pointer to another window is left as it is.
    if (FormDisass == this)
        FormDisass = nullptr;
}

void TFormDisass::SetRadix(bool decimal)
{
    // Each field is read while it still uses the old radix, then switched and written back. For
    // example, "#8000" shows as 32768 in decimal. A field holding no word, such as "70000", comes
    // back as FFFFh, even when the radix stays the same.
    for (QLineEdit* edit : {MeFrom, MeTo, MeOffset}) {
        NumberEdit* number = NumberEdit::Of(edit);
        int value = number->Value();
        if (value < 0)
            value = 0xFFFF;
        number->SetHex(!decimal);
        number->SetValue(value);
    }
    logic_.SetDecimal(decimal);
    // A hidden window skips the reset; FormShow refreshes the list when the window is next shown.
    if (isVisible())
        RefreshList();
}

void TFormDisass::DebuggerShown(Debugger& debugger)
{
    debugger_ = &debugger;
    // debugger_ is kept for BtnDisassClick, which takes the Zilog notation and the memory from it.
    SetRadix(debugger.Decimal());
    SetUpperCase(debugger.UpperCase());
}

// ---------------------------------------------------------------- handlers

void TFormDisass::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only show events the program caused, such as a call to show(), run FormShow. Spontaneous
    // ones coming from the window system do not.
    if (!event->spontaneous())
        FormShow();
}

void TFormDisass::FormShow()
{
    logic_.ApplyCodeTypeName();
    // ApplyCodeTypeName may rename the code kind, so the text of that one combo box item is set
    // again.
    CbAs->setItemText(kAreaCode, Q(logic_.TypeNames()[kAreaCode]));
    // Also when the list is not empty: the radix may have changed while the window was hidden.
    RefreshList();
}

void TFormDisass::CbAsSelect() { CheckDwLabel->setEnabled(CbAs->currentIndex() == kAreaWords); }

void TFormDisass::RbAdrLabClick() { CheckHexDump->setEnabled(RbAddrs->isChecked()); }

void TFormDisass::BtnAddClick()
{
    // Add returns the new area's row in the list, which is ordered by start address. It returns
    // below 0 when it refuses the area, for example a start after the end, and a warning box is
    // then shown.
    const int index = logic_.Add(FieldValue(MeFrom), FieldValue(MeTo), FieldValue(MeOffset), CbAs->currentIndex(),
                                 CheckDwLabel->isChecked(), *this);
    if (index < 0)
        return;
    RefreshList();
    LvList->scrollTo(rows_->index(index, 0));
    // Both fields move to the address after the new area. A words area 8000h..8002h moves them to
    // 8004h, and an area ending at FFFFh moves the start field to 0000h.
    const int next = NextFreeAddress(logic_.Areas()[size_t(index)]);
    NumberEdit::Of(MeFrom)->SetValue(next);
    NumberEdit::Of(MeTo)->SetValue(next);
}

void TFormDisass::BtnDelClick()
{
    // Nothing is removed without a selection.
    const RowRuns rows = SelectedRows(LvList);
    if (rows.empty())
        return;
    logic_.List().Remove(rows.Rows());
    RefreshList();
}

void TFormDisass::BtnSaveClick() { logic_.SaveList(*this); }

void TFormDisass::BtnLoadClick()
{
    // A bad record keeps the ones before it: the list changes also when the reading failed.
    logic_.LoadList(*this);
    RefreshList();
}

void TFormDisass::BtnDisassClick()
{
    DisassOptions options;
    options.labels = RbLabels->isChecked();
    options.hexDump = CheckHexDump->isChecked();
    options.decimal = logic_.Decimal();
    options.upperCase = logic_.UpperCase();
    // Without a debugger, Zilog notation is off. The radix and letter case come from logic_, which
    // SetRadix and SetUpperCase set.
    options.zilog = debugger_ && debugger_->Zilog();
    // The callback copies all 64 KB into the image inside WithMachine, so the machine is held only
    // for the copy. Without a debugger or memory it writes nothing into the image.
    logic_.Disassemble(*this, options, [this](MemoryImage& image) {
        if (!debugger_)
            return;
        debugger_->WithMachine([&] {
            ChipMemory* memory = debugger_->Memory();
            if (!memory)
                return;
            // The addresses run from 0 to FFFFh inclusive, 65536 reads through the memory's
            // ReadByte.
            for (int address = 0; address <= 0xFFFF; ++address)
                image.Bytes()[size_t(address)] = memory->ReadByte(address);
        });
    });
}

// Resetting the row count makes the view ask AreaText again for the rows in view. This is how a
// change of radix or letter case reaches rows already shown.
void TFormDisass::RefreshList() { rows_->Reset(static_cast<int>(logic_.Areas().size())); }

QString TFormDisass::AreaText(int row, int column) const
{
    // A box about a list just read shows before the view is told of its new rows.
    if (row < 0 || row >= static_cast<int>(logic_.Areas().size()))
        return {};
    const std::array<std::string, 5> texts = logic_.RowTexts(row);
    // A column outside 0..4 gets an empty text.
    return column >= 0 && size_t(column) < texts.size() ? Q(texts[size_t(column)]) : QString();
}

// ---------------------------------------------------------------- DisassemblerUi

bool TFormDisass::ChooseFile(bool save, std::string& path)
{
    // Both dialogs take their title and filter from the disassembler's language section.
    const char* section = Disassembler::kSection;
    if (save)
        return ExecuteSaveDialog(this, LangText(section, "text.SaveDlg.Title"), LangText(section, "text.SaveDlg.Filter"),
                                 "", path, true);
    return ExecuteOpenDialog(this, LangText(section, "text.OpenDlg.Title"), LangText(section, "text.OpenDlg.Filter"), "",
                             path);
}

void TFormDisass::ShowMessage(std::string_view titleKey, std::string_view messageKey, bool information,
                              std::string_view arg, std::string_view arg2)
{
    // The message keys are looked up in the same section, and every box has only an OK button.
    ShowLangMessage(this, Disassembler::kSection, titleKey, messageKey,
                    information ? BoxIcon::Information : BoxIcon::Warning, BoxButtons::Ok, arg, arg2);
}

// Qt stacks override cursors, so each true must be followed by one false, or the wait cursor
// stays.
void TFormDisass::ShowBusy(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
