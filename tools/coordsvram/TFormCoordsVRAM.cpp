/*
 * Builds the Qt side of the VRAM coordinates window and leaves the rest to CoordsVram. The grid's
 * handlers pass the current row to the logic. The logic calls back through CellChanged,
 * RowsChanged and RowSelected to rewrite cells, reset the row count or move the selection. Window
 * placement is restored from the settings node on the first show. It is stored on close and on
 * destruction, but only once it has been restored.
 */
#include "TFormCoordsVRAM.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/settings_xml.h"
#include "common/ui/form_translation.h"
#include "common/ui/window_frame.h"
#include "common/ui/window_position.h"

// The destructor clears this pointer only while it still points to the window being destroyed.
TFormCoordsVRAM* FormCoordsVRAM = nullptr;

namespace {

constexpr const char* kElement = "CoordsVram";
// Pixel widths of Col, PixX, PixY and VRAM; the grid's fixed width is their sum plus the scrollbar
// and the frame.
constexpr int kColumnWidths[CoordsVram::kColumns] = {55, 55, 55, 65};
constexpr int kRowHeight = 16;

}  // namespace

// `logic_` gets this window as its view, so its callbacks must not reach StrGrid before the
// constructor creates it.
TFormCoordsVRAM::TFormCoordsVRAM(QWidget* parent)
    : QWidget(parent, kToolWindowCloseOnly),
      logic_(*this)
{
    setObjectName(QStringLiteral("FormCoordsVRAM"));
    setWindowTitle(QStringLiteral("Súradnice VRAM"));
    // The keys stay with the emulator's window while the pointer is tracked over it.
    setAttribute(Qt::WA_ShowWithoutActivating);

    StrGrid = new QTableWidget(0, CoordsVram::kColumns, this);
    StrGrid->setObjectName(QStringLiteral("StrGrid"));
    StrGrid->setHorizontalHeaderLabels({QStringLiteral("Col"), QStringLiteral("PixX"), QStringLiteral("PixY"),
                                        QStringLiteral("VRAM")});
    StrGrid->verticalHeader()->hide();
    StrGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StrGrid->verticalHeader()->setMinimumSectionSize(kRowHeight);
    StrGrid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    StrGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    StrGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    StrGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StrGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    StrGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StrGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Width = scrollbar + both frame edges + 55+55+55+65 = 230 for the columns, fixed because the
    // horizontal scrollbar is off.
    int width = StrGrid->verticalScrollBar()->sizeHint().width() + 2 * StrGrid->frameWidth();
    for (int column = 0; column < CoordsVram::kColumns; ++column) {
        StrGrid->setColumnWidth(column, kColumnWidths[column]);
        width += kColumnWidths[column];
    }
    StrGrid->setFixedWidth(width);
    // Room for the header and eight rows of 16 pixels.
    StrGrid->setMinimumHeight(StrGrid->horizontalHeader()->sizeHint().height() + 8 * kRowHeight);
    // Fills the grid with whatever rows the logic already holds.
    RowsChanged();

    LblNewRow = new QLabel(QStringLiteral("Alt+Q - nový riadok"), this);
    LblNewRow->setObjectName(QStringLiteral("LblNewRow"));
    QFont bold = LblNewRow->font();
    bold.setBold(true);
    LblNewRow->setFont(bold);
    CheckNewRow = new QCheckBox(QStringLiteral("Click v obrazovke pre nový riadok"), this);
    CheckNewRow->setObjectName(QStringLiteral("CheckNewRow"));
    CheckUpdateSelected = new QCheckBox(QString::fromUtf8("Aktualizovať vybraný riadok"), this);
    CheckUpdateSelected->setObjectName(QStringLiteral("CheckUpdateSelected"));
    BtnDelRow = new QPushButton(QString::fromUtf8("Zmazať riadok"), this);
    BtnDelRow->setObjectName(QStringLiteral("BtnDelRow"));
    BtnClearAll = new QPushButton(QString::fromUtf8("Zmazať všetko"), this);
    BtnClearAll->setObjectName(QStringLiteral("BtnClearAll"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnDelRow);
    buttons->addWidget(BtnClearAll);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StrGrid, 1);
    layout->addWidget(LblNewRow);
    layout->addWidget(CheckNewRow);
    layout->addWidget(CheckUpdateSelected);
    layout->addLayout(buttons);

    connect(StrGrid, &QTableWidget::currentCellChanged, this, [this] { StrGridSelectCell(); });
    connect(BtnDelRow, &QPushButton::clicked, this, [this] { BtnDelRowClick(); });
    connect(BtnClearAll, &QPushButton::clicked, this, [this] { BtnClearAllClick(); });
    connect(CheckUpdateSelected, &QCheckBox::clicked, this, [this] { CheckUpdateSelectedClick(); });

    // Runs after every text is set, so it can translate them all.
    TranslateWindow(this);
}

TFormCoordsVRAM::~TFormCoordsVRAM()
{
    // Also saved here, because the window may never get a close event before the program ends.
    SaveSettings();
    if (FormCoordsVRAM == this)
        FormCoordsVRAM = nullptr;
}

void TFormCoordsVRAM::setVisible(bool visible)
{
    // Placed before the window system has the window, for the window manager to put its frame
    // there.
    if (visible)
        FormShow();
    QWidget::setVisible(visible);
}

void TFormCoordsVRAM::FormShow()
{
    // Only the first show restores the position; later shows leave the window where it was.
    if (!settingsPending_)
        return;
    RestoreWindowPosition(this, XmlFindNode(SettingsNodes, kElement));
    settingsPending_ = false;
}

void TFormCoordsVRAM::closeEvent(QCloseEvent* event)
{
    SaveSettings();
    QWidget::closeEvent(event);
}

void TFormCoordsVRAM::SaveSettings()
{
    // Nothing is stored before the first restore, so a window never shown cannot overwrite the
    // saved placement with its default one.
    if (!settingsPending_)
        StoreWindowPosition(this, XmlFindNode(SettingsNodes, kElement));
}

// ---------------------------------------------------------------- handlers

void TFormCoordsVRAM::StrGridSelectCell()
{
    // While the box is ticked, moving to another row tells the logic which row the pointer
    // updates.
    if (CheckUpdateSelected->isChecked())
        logic_.ChooseRow(StrGrid->currentRow());
}

void TFormCoordsVRAM::CheckUpdateSelectedClick()
{
    // Ticking the box takes the current row at once, without waiting for the cell to change.
    if (CheckUpdateSelected->isChecked())
        logic_.ChooseRow(StrGrid->currentRow());
}

// The logic decides what deleting means; with one row left, it empties that row instead of
// removing it.
void TFormCoordsVRAM::BtnDelRowClick() { logic_.DeleteRow(StrGrid->currentRow()); }

// ---------------------------------------------------------------- CoordsVramView

void TFormCoordsVRAM::CellChanged(int row, int column)
{
    QTableWidgetItem* item = StrGrid->item(row, column);
    // Cells are created on their first write, since rows added by setRowCount have no items.
    if (!item) {
        item = new QTableWidgetItem;
        StrGrid->setItem(row, column, item);
    }
    // The text is taken from the logic's row, so a hand-edited cell keeps its text only until the
    // logic reports that cell as changed.
    item->setText(QString::fromStdString(logic_.Rows()[size_t(row)][size_t(column)]));
}

void TFormCoordsVRAM::RowsChanged()
{
    const int rows = static_cast<int>(logic_.Rows().size());
    // Every cell is rewritten, which drops any text that did not come from the logic.
    StrGrid->setRowCount(rows);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < CoordsVram::kColumns; ++column)
            CellChanged(row, column);
}

void TFormCoordsVRAM::RowSelected(int row, int topRow)
{
    StrGrid->setCurrentCell(row, 0);
    StrGrid->selectRow(row);
    // With per-item scrolling the scrollbar value is a row index, and setting it last makes the
    // logic's top row win over selectRow's own scrolling.
    StrGrid->verticalScrollBar()->setValue(topRow);
}
