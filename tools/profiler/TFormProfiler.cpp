/*
 * A Qt tool window in which the user defines subroutines and address ranges to profile, shows the
 * counters the Profiler core keeps for them in a grid, and rewrites only the rows whose counters
 * changed, on a timer whose period comes from the spin box. The widgets are built in code; on the
 * first showing they are sized to the texts they must show whole and the window takes its stored
 * size and place, which it writes back on close or destruction only once it has been shown. The
 * edit fields are read into fields_ in the radix hex_ they were typed in. Add, Reset and Delete
 * act on core_ first and then on the grid, so grid row r stays item r, with one empty row that
 * cannot be selected while core_ holds no items.
 */
#include "TFormProfiler.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/number_text.h"
#include "common/settings_xml.h"
#include "common/ui/column_fit.h"
#include "common/ui/form_translation.h"
#include "common/ui/message_box.h"
#include "common/ui/named_label.h"
#include "common/ui/number_edit.h"
#include "common/ui/window_position.h"

namespace {

constexpr const char* kSection = "FormProfiler";
constexpr const char* kElement = "Profiler";
// Each column's least width in pixels; FitToTexts widens the name column and the three cycle
// columns from kFirstCyclesColumn on.
constexpr int kColumnWidths[Profiler::kColumns] = {60, 55, 55, 55, 55, 100, 100, 100};
constexpr int kNameColumn = 0, kFirstCyclesColumn = 5;
// What the window shows whole at its default size: a name of 16 characters (in the grid and
// in its field), the longest cycle text under a second, six rows.
constexpr int kNameCharacters = 16, kLongCycles = 2047999, kRowsShown = 6;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The address as the start and end fields show it, in hex or decimal.
QString AddressText(int address, bool hex) { return Q(FormatFieldNumber(address, hex)); }

}  // namespace

// BuildWindow must run before TranslateWindow, which finds the controls by their object names. The
// timer is created last and has its interval set from the spin box's default (2 s) before it
// starts; it runs from construction, also while the window is hidden.
TFormProfiler::TFormProfiler(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FormProfiler"));
    setWindowTitle(QStringLiteral("Profiler"));
    BuildWindow();
    TranslateWindow(this);
    Timer = Named(new QTimer(this), "Timer");
    connect(Timer, &QTimer::timeout, this, &TFormProfiler::TimerTimer);
    SpinEditRefreshChange();
    Timer->start();
}

// The timer is stopped so that no refresh runs during teardown; SaveSettings does nothing if the
// window was never shown.
TFormProfiler::~TFormProfiler()
{
    Timer->stop();
    SaveSettings();
}

void TFormProfiler::BuildWindow()
{
    setMinimumSize(kMinWidth, kMinHeight);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    CheckEnableProfiling = Named(new QCheckBox(QString::fromUtf8("Povoliť profilovanie"), this), "CheckEnableProfiling");
    LblRefresh = Named(new QLabel(QString::fromUtf8("Obnovovať (s):"), this), "LblRefresh");
    SpinEditRefresh = Named(new QSpinBox(this), "SpinEditRefresh");
    // Seconds between refreshes, 1 to 60; SpinEditRefreshChange turns them into milliseconds.
    SpinEditRefresh->setRange(1, 60);
    SpinEditRefresh->setValue(2);
    BtnReset = Named(new QPushButton(QString::fromUtf8("Vynulovať vybrané"), this), "BtnReset");
    top->addWidget(CheckEnableProfiling);
    top->addStretch(1);
    top->addWidget(LblRefresh);
    top->addWidget(SpinEditRefresh);
    top->addWidget(BtnReset);
    layout->addLayout(top);

    // The grid starts with one row: the empty row shown while core_ has no items.
    StrGrid = Named(new QTableWidget(1, Profiler::kColumns, this), "StrGrid");
    StrGrid->setHorizontalHeaderLabels({QString::fromUtf8("Názov"), QStringLiteral("Typ"), QString::fromUtf8("Štart"),
                                        QStringLiteral("Koniec"), QString::fromUtf8("Počet"), QStringLiteral("Min"),
                                        QStringLiteral("Priemer"), QStringLiteral("Max")});
    StrGrid->verticalHeader()->hide();
    // Cells are written only by RefreshRow; the user cannot edit them.
    StrGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A cycle text broken after its count would lose its time below the row.
    StrGrid->setWordWrap(false);
    layout->addWidget(StrGrid, 1);

    auto* fields = new QGridLayout;
    LblName = Named(new QLabel(QString::fromUtf8("Názov:"), this), "LblName");
    EditName = Named(new QLineEdit(this), "EditName");
    EditName->setMaxLength(Profiler::kMaxName);
    LblType = Named(new QLabel(QStringLiteral("Typ:"), this), "LblType");
    CbType = Named(new QComboBox(this), "CbType");
    // The combo's index is used as the ProfilerItem type, so these two items must stay in the
    // order of kSubroutine and kRange.
    CbType->addItems({QStringLiteral("Rutina"), QStringLiteral("Rozsah")});
    LblStart = Named(new QLabel(QString::fromUtf8("Štart:"), this), "LblStart");
    MeStart = Named(new QLineEdit(this), "MeStart");
    LblEnd = Named(new QLabel(QStringLiteral("Koniec:"), this), "LblEnd");
    MeEnd = Named(new QLineEdit(this), "MeEnd");
    CheckHex = Named(new QCheckBox(QStringLiteral("Hexa hodnoty"), this), "CheckHex");
    BtnAdd = Named(new QPushButton(QString::fromUtf8("Pridať"), this), "BtnAdd");
    BtnDelete = Named(new QPushButton(QString::fromUtf8("Zmazať vybrané"), this), "BtnDelete");
    fields->addWidget(LblName, 0, 0);
    fields->addWidget(EditName, 1, 0);
    fields->addWidget(LblType, 0, 1);
    fields->addWidget(CbType, 1, 1);
    fields->addWidget(LblStart, 0, 2);
    fields->addWidget(MeStart, 1, 2);
    fields->addWidget(LblEnd, 0, 3);
    fields->addWidget(MeEnd, 1, 3);
    fields->addWidget(CheckHex, 1, 4);
    fields->addWidget(BtnAdd, 1, 5);
    fields->addWidget(BtnDelete, 1, 6);
    fields->setColumnStretch(0, 1);
    layout->addLayout(fields);

    // Only the start field filters its keys; both take their masks from the radix.
    NumberEdit::Attach(MeStart, NumberWidth::Word, false);
    MeEnd->setInputMask(NumberEdit::Mask(NumberWidth::Word, false));
    // The decimal form of 0 for a word-sized field, five digits.
    MeEnd->setText(QStringLiteral("00000"));
    // No items yet, so the empty row must not be selectable.
    SetWholeRowSelection(false);

    // Profiling is switched on the core directly, so it goes on while the window is hidden.
    connect(CheckEnableProfiling, &QCheckBox::toggled, this, [this](bool on) { core_.SetEnabled(on); });
    connect(SpinEditRefresh, &QSpinBox::valueChanged, this, &TFormProfiler::SpinEditRefreshChange);
    connect(CheckHex, &QCheckBox::toggled, this, &TFormProfiler::CheckHexClick);
    // activated fires only on a user's choice, not on setCurrentIndex, so code that sets the index
    // calls CbTypeChange itself, as FormShow does.
    connect(CbType, &QComboBox::activated, this, &TFormProfiler::CbTypeChange);
    connect(BtnAdd, &QPushButton::clicked, this, &TFormProfiler::BtnAddClick);
    connect(BtnReset, &QPushButton::clicked, this, &TFormProfiler::BtnResetClick);
    connect(BtnDelete, &QPushButton::clicked, this, &TFormProfiler::BtnDeleteClick);
    connect(StrGrid, &QTableWidget::itemSelectionChanged, this, &TFormProfiler::StrGridClick);
    // Nor is the empty row ever the current cell, which the grid marks much as a selected one
    // while it has the focus.
    connect(StrGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // While core_ holds no items, any current cell is the empty row's, so it is cleared at
        // once.
        if (current.isValid() && core_.Count() == 0)
            StrGrid->selectionModel()->clearCurrentIndex();
    });
}

// ---------------------------------------------------------------- show and close

void TFormProfiler::setVisible(bool visible)
{
    // The first showing sizes and places the window before the window system has it, so that
    // the window manager puts its frame there.
    if (visible)
        FormShow();
    // FormShow runs first, so the size and place are set before the base class shows the window.
    QWidget::setVisible(visible);
}

// Runs once. FitToTexts sets the least size before the resize, so a stored size below it is
// raised: a stored height of 150 becomes at least 220, and a missing width or height reads as 0
// and becomes the least size. The fields then start as a subroutine at 0, and StrGridClick sets
// the buttons for the empty selection. Clearing firstShow_ last lets SaveSettings write from now
// on.
void TFormProfiler::FormShow()
{
    if (!firstShow_)
        return;
    FitToTexts();
    const pugi::xml_node element = XmlFindNode(SettingsNodes, kElement);
    resize(std::max(XmlReadInt(element, "width", 0), minimumWidth()),
           std::max(XmlReadInt(element, "height", 0), minimumHeight()));
    RestoreWindowPosition(this, element);
    StrGrid->clearSelection();
    SetWholeRowSelection(core_.Count() > 0);
    fields_.start = 0;
    fields_.end = 0;
    CbType->setCurrentIndex(ProfilerItem::kSubroutine);
    CbTypeChange();
    ShowRadix();
    StrGridClick();
    firstShow_ = false;
}

void TFormProfiler::FitToTexts()
{
    // A name of the widest letters; which of them is widest depends on the font.
    QString name;
    // 16 of each letter is measured in the grid's font and the wider string is kept.
    for (const QChar letter : {QLatin1Char('M'), QLatin1Char('W')}) {
        const QString candidate(kNameCharacters, letter);
        if (name.isEmpty() || CellWidth(StrGrid, candidate) > CellWidth(StrGrid, name))
            name = candidate;
    }
    // Formatted with the same decimal separator the cells use, so the measured text matches what
    // the cycle columns will show.
    const QString cycles = Q(FormatCycles(kLongCycles, Look().decimalSeparator));
    std::vector<int> floors(std::begin(kColumnWidths), std::end(kColumnWidths));
    floors[kNameColumn] = std::max(floors[kNameColumn], CellWidth(StrGrid, name));
    for (int column = kFirstCyclesColumn; column < Profiler::kColumns; ++column)
        floors[size_t(column)] = std::max(floors[size_t(column)], CellWidth(StrGrid, cycles));
    const int columns = FitColumns(StrGrid, StrGrid->horizontalHeader(), floors);
    // Six rows of the default height, plus the header and the frame on both sides, give the grid's
    // least height.
    const int rows = kRowsShown * StrGrid->verticalHeader()->defaultSectionSize();
    StrGrid->setMinimumSize(ViewWidthFor(StrGrid, columns),
                            StrGrid->horizontalHeader()->sizeHint().height() + rows + 2 * StrGrid->frameWidth());
    // The field's frame and margins: what its size hint adds to the 17 characters it is made for.
    const QFontMetrics metrics = EditName->fontMetrics();
    // The name's width plus the field's own frame and margins; for example a hint of 150 with
    // 7-pixel x's adds 150 - 119 = 31 pixels to the name's width.
    EditName->setMinimumWidth(metrics.horizontalAdvance(name) + EditName->sizeHint().width() -
                              17 * metrics.horizontalAdvance(QLatin1Char('x')));
    // Never below 630 x 220, but larger when the layout's least size needs it.
    setMinimumSize(QSize(kMinWidth, kMinHeight).expandedTo(layout()->totalMinimumSize()));
}

// Stores the geometry when the user closes the window; the destructor stores it once more.
void TFormProfiler::closeEvent(QCloseEvent* event)
{
    SaveSettings();
    event->accept();
}

// Before the first showing the window has only its default geometry, which would overwrite the
// stored one.
void TFormProfiler::SaveSettings()
{
    if (firstShow_)
        return;
    StoreWindowGeometry(this, XmlFindNode(SettingsNodes, kElement));
}

// ---------------------------------------------------------------- fields

bool TFormProfiler::ReadFields(bool hex, bool report)
{
    // Uses displayText, so the masks' blanks are part of what is parsed. fields_ takes what could
    // be read also when the entry is invalid; CheckHexClick relies on that to carry the values
    // into the new radix.
    const bool valid = ReadProfilerEntry(EditName->text().toStdString(), CbType->currentIndex(),
                                         MeStart->displayText().toStdString(), MeEnd->displayText().toStdString(), hex,
                                         fields_);
    if (!valid && report)
        ShowLangMessage(this, kSection, "err.Values.Title", "err.Values.Message", BoxIcon::Warning);
    return valid;
}

void TFormProfiler::ShowRadix()
{
    // The start field gets its key filter again for the new radix; the end field only changes its
    // mask.
    NumberEdit::Attach(MeStart, NumberWidth::Word, hex_);
    MeStart->setText(AddressText(fields_.start, hex_));
    MeEnd->setInputMask(NumberEdit::Mask(NumberWidth::Word, hex_));
    // The end field shows a value only for a range; for a subroutine it stays empty.
    if (CbType->currentIndex() == ProfilerItem::kRange)
        MeEnd->setText(AddressText(fields_.end, hex_));
    else
        MeEnd->clear();
}

void TFormProfiler::CheckHexClick()
{
    // The fields are read in the radix they were typed in; what cannot be read becomes 0.
    ReadFields(hex_, false);
    // hex_ changes only after the read, so the fields are parsed in the radix they were typed in;
    // reading after the change would take decimal text as hex.
    hex_ = CheckHex->isChecked();
    ShowRadix();
}

void TFormProfiler::CbTypeChange()
{
    // The end field is editable only for a range and then shows the end last read; after a
    // subroutine that is -1, which the hex field shows as #FFFF.
    const bool range = CbType->currentIndex() == ProfilerItem::kRange;
    MeEnd->setEnabled(range);
    if (range)
        MeEnd->setText(AddressText(fields_.end, hex_));
    else
        MeEnd->clear();
}

void TFormProfiler::SpinEditRefreshChange() { Timer->setInterval(SpinEditRefresh->value() * 1000); }

// ---------------------------------------------------------------- rows

ProfilerRowLook TFormProfiler::Look() const
{
    // The cells' look follows the checkbox, the combo's item texts (so the type names match what
    // the user picks from) and the current locale's decimal separator.
    ProfilerRowLook look;
    look.hex = CheckHex->isChecked();
    look.typeNames = {CbType->itemText(0).toStdString(), CbType->itemText(1).toStdString()};
    look.decimalSeparator = QLocale().decimalPoint().toStdString();
    return look;
}

void TFormProfiler::RefreshRow(int row)
{
    Profiler::Cells cells;
    // An out-of-range row, including the empty row, is skipped, as is a row whose counters have
    // not changed since its cells were last taken.
    if (row < 0 || row >= core_.Count() || !core_.TakeChangedRow(row, Look(), cells))
        return;
    for (int column = 0; column < Profiler::kColumns; ++column) {
        QTableWidgetItem* cell = StrGrid->item(row, column);
        // Items are created on first writing; the empty row never has any.
        if (!cell) {
            cell = new QTableWidgetItem;
            StrGrid->setItem(row, column, cell);
        }
        cell->setText(Q(cells[column]));
        // A longer text than the column was made for widens it.
        const int needed = CellWidth(StrGrid, cell->text());
        if (StrGrid->columnWidth(column) < needed)
            StrGrid->setColumnWidth(column, needed);
    }
}

void TFormProfiler::RefreshRows()
{
    for (int row = 0; row < core_.Count(); ++row)
        RefreshRow(row);
}

// Off: nothing can be selected. On: one run of whole rows.
void TFormProfiler::SetWholeRowSelection(bool on)
{
    // Without items the one empty row cannot be selected.
    StrGrid->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    StrGrid->setSelectionMode(on ? QAbstractItemView::ContiguousSelection : QAbstractItemView::NoSelection);
}

bool TFormProfiler::SelectedRows(int& first, int& last) const
{
    // The union of all selected ranges gives first and last; e.g. ranges 1..1 and 3..4 give 1..4.
    const QList<QTableWidgetSelectionRange> ranges = StrGrid->selectedRanges();
    if (ranges.isEmpty() || core_.Count() == 0)
        return false;
    first = ranges.front().topRow();
    last = ranges.front().bottomRow();
    for (const QTableWidgetSelectionRange& range : ranges) {
        first = std::min(first, range.topRow());
        last = std::max(last, range.bottomRow());
    }
    // A selection reaching past the last item is cut at it; false when nothing remains.
    last = std::min(last, core_.Count() - 1);
    return first <= last;
}

void TFormProfiler::BtnAddClick()
{
    if (!ReadFields(hex_, true))
        return;
    // The first item takes the empty row.
    const int row = core_.Count();
    if (row > 0)
        StrGrid->insertRow(row);
    core_.Add(fields_);
    SetWholeRowSelection(true);
    RefreshRow(row);
}

void TFormProfiler::BtnResetClick()
{
    int first = 0, last = 0;
    if (!SelectedRows(first, last))
        return;
    // Only rows whose counters the reset changed are rewritten.
    core_.Reset(first, last);
    for (int row = first; row <= last; ++row)
        RefreshRow(row);
}

void TFormProfiler::BtnDeleteClick()
{
    int first = 0, last = 0;
    if (!SelectedRows(first, last))
        return;
    core_.Delete(first, last);
    // Removed from the bottom up, so the rows still to remove keep their indexes.
    for (int row = last; row >= first; --row)
        StrGrid->removeRow(row);
    // One empty row always stays.
    if (StrGrid->rowCount() == 0)
        StrGrid->insertRow(0);
    StrGrid->clearSelection();
    // With no items left the empty row must again be unselectable.
    if (core_.Count() == 0)
        SetWholeRowSelection(false);
    // Updates the buttons for the cleared selection.
    StrGridClick();
}

void TFormProfiler::StrGridClick()
{
    // A selection in the empty row never counts; Reset and Delete are enabled only with selected
    // items.
    if (core_.Count() == 0)
        StrGrid->clearSelection();
    int first = 0, last = 0;
    const bool selected = SelectedRows(first, last);
    BtnReset->setEnabled(selected);
    BtnDelete->setEnabled(selected);
}
