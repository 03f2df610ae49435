// The profiler window over its rows, offscreen: adding and deleting rows in the grid, the
// empty row, the edit fields in either radix, the cells it writes, its size and settings.

#include "TFormProfiler.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "common/ui/number_edit.h"
#include "common/ui/test_app.h"
#include "common/ui/tool_window_test_support.h"

namespace {

class ProfilerWindow : public ::testing::Test {
protected:
    // The stored height of 150 lies below the window's least height, which a test relies on.
    // Showing the window runs FormShow, so each test starts with the sized and placed window.
    void SetUp() override
    {
        TestApp();
        settings = std::make_unique<ToolWindowTestSettings>(dir, R"(<Profiler x="30" y="40" width="700" height="150"/>)");
        ASSERT_TRUE(settings->Opened());
        form = std::make_unique<TFormProfiler>();
        form->show();
    }
    // The form is destroyed first, so its destructor's SaveSettings still writes into the open
    // settings.
    void TearDown() override
    {
        form.reset();
        settings.reset();
    }

    // Clears the field and types key by key, so the field's mask and key filter act as they do on
    // real input; with the cursor at 0 the keys fill a masked field from its first position.
    void Type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        edit->setCursorPosition(0);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Adds a row through the fields as the user does.
    void Add(const char* name, int type, const char* start, const char* end = "")
    {
        form->EditName->setText(QString::fromUtf8(name));
        form->CbType->setCurrentIndex(type);
        form->CbTypeChange();
        Type(form->MeStart, QString::fromLatin1(start));
        if (type == ProfilerItem::kRange)
            Type(form->MeEnd, QString::fromLatin1(end));
        form->BtnAdd->click();
    }
    // An empty string for a cell with no item, as in the empty row.
    QString Cell(int row, int column)
    {
        QTableWidgetItem* item = form->StrGrid->item(row, column);
        return item ? item->text() : QString();
    }
    std::vector<QString> Names()
    {
        std::vector<QString> names;
        for (int row = 0; row < form->StrGrid->rowCount(); ++row)
            names.push_back(Cell(row, 0));
        return names;
    }
    // Selects whole rows from code; itemSelectionChanged still fires, so the buttons follow.
    void SelectRows(int first, int last)
    {
        form->StrGrid->setRangeSelected(QTableWidgetSelectionRange(first, 0, last, Profiler::kColumns - 1), true);
    }

    const std::vector<std::string>& Boxes() const { return settings->boxes; }

    TempDir dir;
    std::unique_ptr<ToolWindowTestSettings> settings;
    std::unique_ptr<TFormProfiler> form;
};

// The first item fills the empty row, so the count stays 1; before any pass its counter is 0 and
// its cycle cells show "-".
TEST_F(ProfilerWindow, TheFirstAddFillsTheEmptyRowAndTheNextOneAppends)
{
    ASSERT_EQ(form->StrGrid->rowCount(), 1);
    Add("loop", ProfilerItem::kRange, "00256", "00300");
    EXPECT_EQ(form->StrGrid->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("loop"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Rozsah"));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("00256"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("00300"));
    EXPECT_EQ(Cell(0, 4), QStringLiteral("0"));
    for (int column = 5; column < 8; ++column)
        EXPECT_EQ(Cell(0, column), QStringLiteral("-"));
    Add("sub", ProfilerItem::kSubroutine, "00512");
    EXPECT_EQ(form->StrGrid->rowCount(), 2);
    EXPECT_EQ(Names(), (std::vector<QString>{"loop", "sub"}));
    EXPECT_TRUE(Boxes().empty());
}

// The two calls are 2048 cycles apart (2148 - 100), which the min column shows. The core learns
// the end 0x1234, yet a subroutine row still shows "-" for it.
TEST_F(ProfilerWindow, ASubroutineRowShowsNoEndAlsoOnceItsEndIsLearned)
{
    Add("sub", ProfilerItem::kSubroutine, "00512");
    form->CheckEnableProfiling->setChecked(true);
    form->Core().ProfileInstruction(512, 0x1234, 100);
    form->Core().ProfileInstruction(0x1234, 0, 2148);
    form->TimerTimer();
    EXPECT_EQ(form->Core().Item(0).end, 0x1234);
    EXPECT_EQ(Cell(0, 3), QStringLiteral("-"));
    EXPECT_EQ(Cell(0, 4), QStringLiteral("1"));
    EXPECT_EQ(Cell(0, 5).toStdString(), FormatCycles(2048, QLocale().decimalPoint().toStdString()));
}

// Item i (from 0) starts at 100 * (i + 1), typed as five digits such as "00100", and gets i + 1
// passes, so the counts are 1 to 5; after deleting B the remaining rows keep 1, 3, 4 and 5.
TEST_F(ProfilerWindow, DeletingRow2OfFiveMovesTheOthersUpWithTheirCounters)
{
    form->CheckEnableProfiling->setChecked(true);
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; ++i) {
        Add(names[i], ProfilerItem::kSubroutine, QByteArray::number(100 * (i + 1)).rightJustified(5, '0').constData());
        for (int pass = 0; pass <= i; ++pass) {
            form->Core().ProfileInstruction(uint16_t(100 * (i + 1)), 7, 0);
            form->Core().ProfileInstruction(7, 0, 10);
        }
    }
    form->RefreshRows();
    SelectRows(1, 1);
    ASSERT_TRUE(form->BtnDelete->isEnabled());
    form->BtnDelete->click();
    EXPECT_EQ(Names(), (std::vector<QString>{"A", "C", "D", "E"}));
    const char* counts[] = {"1", "3", "4", "5"};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(Cell(row, 4), QString::fromLatin1(counts[row])) << row;
    EXPECT_FALSE(form->BtnDelete->isEnabled());   // the selection is cleared
}

TEST_F(ProfilerWindow, DeletingEveryRowLeavesOneEmptyRowThatCannotBeSelected)
{
    // Before any row too.
    form->StrGrid->selectRow(0);
    // With no items the grid has no selection mode, so selecting the empty row selects nothing.
    EXPECT_TRUE(form->StrGrid->selectedRanges().isEmpty());
    EXPECT_FALSE(form->BtnReset->isEnabled());
    EXPECT_FALSE(form->BtnDelete->isEnabled());

    Add("A", ProfilerItem::kSubroutine, "00001");
    Add("B", ProfilerItem::kSubroutine, "00002");
    Add("C", ProfilerItem::kSubroutine, "00003");
    SelectRows(0, 2);
    EXPECT_TRUE(form->BtnReset->isEnabled());
    form->BtnDelete->click();
    EXPECT_EQ(form->StrGrid->rowCount(), 1);
    EXPECT_EQ(Names(), std::vector<QString>{QString()});
    EXPECT_EQ(form->Core().Count(), 0);
    form->StrGrid->selectRow(0);
    EXPECT_TRUE(form->StrGrid->selectedRanges().isEmpty());
    EXPECT_FALSE(form->BtnReset->isEnabled());
    EXPECT_FALSE(form->BtnDelete->isEnabled());
    Add("D", ProfilerItem::kSubroutine, "00004");
    EXPECT_EQ(Names(), std::vector<QString>{"D"});
}

// Whether the user clicks it, tabs into the grid or moves with the keys, the empty row is
// drawn as the grid's background, before the first row and after the last one is deleted.
TEST_F(ProfilerWindow, TheEmptyRowIsNeverDrawnAsSelected)
{
    QTableWidget* grid = form->StrGrid;
    form->activateWindow();
    // Grabs the grid's picture and counts pixels that differ from the base colour inside each cell
    // of row 0, inset by 2 so the grid lines are not counted; a selected or current cell would be
    // drawn in another colour.
    auto expectPlainRow = [grid](const char* after) {
        QApplication::processEvents();
        EXPECT_FALSE(grid->currentIndex().isValid()) << after;
        EXPECT_TRUE(grid->selectedRanges().isEmpty()) << after;
        const QImage image = grid->viewport()->grab().toImage();
        const QRgb base = grid->palette().color(QPalette::Base).rgb();
        for (int column = 0; column < Profiler::kColumns; ++column) {
            const QRect cell = grid->visualRect(grid->model()->index(0, column)).adjusted(2, 2, -2, -2);
            int marked = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    marked += image.pixel(x, y) != base;
            EXPECT_EQ(marked, 0) << after << ", column " << column;
        }
    };
    // The first pass checks the empty row before any item, the second after deleting the only
    // item.
    for (const bool deletedRows : {false, true}) {
        if (deletedRows) {
            Add("A", ProfilerItem::kSubroutine, "00001");
            grid->setFocus(Qt::TabFocusReason);
            SelectRows(0, 0);
            form->BtnDelete->click();
        }
        const char* when = deletedRows ? "after the delete" : "before any row";
        form->EditName->setFocus(Qt::OtherFocusReason);
        grid->setFocus(Qt::TabFocusReason);
        expectPlainRow(when);
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Right);
        expectPlainRow(when);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        expectPlainRow(when);
    }
}

TEST_F(ProfilerWindow, ResetSelectedClearsTheCountersOfTheSelectedRows)
{
    form->CheckEnableProfiling->setChecked(true);
    Add("A", ProfilerItem::kRange, "00001", "00002");
    Add("B", ProfilerItem::kRange, "00003", "00004");
    // Pc 1 to 4, each once, with cycles pc * 10: each range sees one pass, so both counts are 1
    // before the reset.
    for (uint16_t pc : {1, 2, 3, 4})
        form->Core().ProfileInstruction(pc, 0, pc * 10);
    form->RefreshRows();
    SelectRows(1, 1);
    form->BtnReset->click();
    EXPECT_EQ(Cell(0, 4), QStringLiteral("1"));
    EXPECT_EQ(Cell(1, 4), QStringLiteral("0"));
    EXPECT_EQ(Cell(1, 6), QStringLiteral("-"));
}

TEST_F(ProfilerWindow, AnInvalidEntryIsRefusedWithTheValuesBox)
{
    // An empty name and a range whose start equals its end are both refused, each with one box,
    // and nothing is added.
    Add("", ProfilerItem::kSubroutine, "00001");
    Add("same", ProfilerItem::kRange, "00005", "00005");
    EXPECT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(form->Core().Count(), 0);
    EXPECT_EQ(form->MeStart->displayText(), QStringLiteral("00005"));   // the fields keep their text
}

TEST_F(ProfilerWindow, TheHexEndFieldTakesHexDigitsOnlyAndTheStartFieldFiltersItsKeys)
{
    form->CheckHex->setChecked(true);
    form->CbType->setCurrentIndex(ProfilerItem::kRange);
    form->CbTypeChange();
    // The hex mask refuses G and Z as they are typed.
    Type(form->MeEnd, QStringLiteral("00GZ"));
    EXPECT_FALSE(form->MeEnd->displayText().contains(QLatin1Char('G')));
    EXPECT_EQ(form->MeEnd->inputMask(), NumberEdit::Mask(NumberWidth::Word, true));
    EXPECT_EQ(form->MeStart->inputMask(), NumberEdit::Mask(NumberWidth::Word, true));
    // Only the start field has a NumberEdit attached; the end field has just the mask.
    EXPECT_NE(NumberEdit::Of(form->MeStart), nullptr);
    EXPECT_EQ(NumberEdit::Of(form->MeEnd), nullptr);
}

TEST_F(ProfilerWindow, SwitchingTheRadixConvertsTheFieldsAndMakesAnInvalidValue0Silently)
{
    form->CbType->setCurrentIndex(ProfilerItem::kRange);
    form->CbTypeChange();
    // 70000 is beyond a word's 65535, so it reads as 0 without a box, while 255 converts to #00FF
    // and back to 00255.
    Type(form->MeStart, QStringLiteral("70000"));
    Type(form->MeEnd, QStringLiteral("00255"));
    form->CheckHex->setChecked(true);
    EXPECT_EQ(form->MeStart->displayText(), QStringLiteral("#0000"));
    EXPECT_EQ(form->MeEnd->displayText(), QStringLiteral("#00FF"));
    EXPECT_TRUE(Boxes().empty());
    form->CheckHex->setChecked(false);
    EXPECT_EQ(form->MeEnd->displayText(), QStringLiteral("00255"));
}

TEST_F(ProfilerWindow, ARangeAfterASubroutineShowsTheEndLastReadAsFFFF)
{
    form->CheckHex->setChecked(true);
    // Typed in hex; reading the subroutine sets the end last read to -1, which the range then
    // shows as #FFFF.
    Add("sub", ProfilerItem::kSubroutine, "1234");
    EXPECT_EQ(form->LastRead().end, -1);
    EXPECT_FALSE(form->MeEnd->isEnabled());
    form->CbType->setCurrentIndex(ProfilerItem::kRange);
    form->CbTypeChange();
    EXPECT_TRUE(form->MeEnd->isEnabled());
    EXPECT_EQ(form->MeEnd->displayText(), QStringLiteral("#FFFF"));
}

TEST_F(ProfilerWindow, KeepsItsMinimumSizeAndWritesItsPlaceWhenClosed)
{
    const QSize least = form->minimumSize();
    EXPECT_GE(least.width(), 630);
    EXPECT_GE(least.height(), 220);
    // The stored height of 150 was raised to the least height.
    EXPECT_EQ(form->height(), least.height());   // a stored height below the minimum
    EXPECT_GE(form->StrGrid->columnWidth(5), 100);
    form->resize(least.width() + 100, least.height() + 100);
    form->close();
    const pugi::xml_node element = XmlFindNode(SettingsNodes, "Profiler");
    EXPECT_EQ(XmlReadInt(element, "width", 0), least.width() + 100);
    EXPECT_EQ(XmlReadInt(element, "height", 0), least.height() + 100);
    // The header keeps its text after the window's translation.
    EXPECT_EQ(form->StrGrid->horizontalHeaderItem(6)->text(), QStringLiteral("Priemer"));
}

// At its least size: a name of 16 characters in the field and in the grid, cycle texts on one
// line, six rows in view; also with a name of the widest letters.
class ProfilerLeastSize : public ProfilerWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(ProfilerLeastSize, ShowsSixRowsLongNamesAndCycleTextsWhole)
{
    form->resize(form->minimumSize());
    form->CheckEnableProfiling->setChecked(true);
    const QString name = QString::fromLatin1(GetParam());
    // Eight rows, more than the six in view, so the grid must show exactly six whole rows at its
    // least size.
    for (int n = 0; n < 8; ++n)
        Add(GetParam(), ProfilerItem::kRange, "00256", "00512");
    // One pass of 825093 cycles in the first row.
    form->Core().ProfileInstruction(256, 0, 1000);
    form->Core().ProfileInstruction(512, 0, 1000 + 825093);
    form->RefreshRows();
    QApplication::processEvents();
    QTableWidget* grid = form->StrGrid;
    // 825093 cycles print as 402.877 ms, i.e. 2048 cycles to the millisecond, with the locale's
    // decimal separator.
    const QString cycles = QStringLiteral("825093T (402") + QLocale().decimalPoint() + QStringLiteral("877ms)");
    EXPECT_EQ(Cell(0, 5), cycles);
    EXPECT_EQ(Cell(7, 0), name);

    const QFontMetrics field = form->EditName->fontMetrics();
    form->EditName->setText(name);
    EXPECT_GE(form->EditName->width(), field.horizontalAdvance(name));
    EXPECT_FALSE(grid->wordWrap());
    for (int column : {0, 5, 6, 7})
        EXPECT_GE(grid->visualRect(grid->model()->index(0, column)).width(),
                  grid->sizeHintForIndex(grid->model()->index(0, column)).width()) << column;
    // Every column in view, no scrolling sideways; six whole rows.
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    EXPECT_LE(grid->columnViewportPosition(Profiler::kColumns - 1) + grid->columnWidth(Profiler::kColumns - 1),
              grid->viewport()->width());
    EXPECT_LE(grid->rowViewportPosition(5) + grid->rowHeight(5), grid->viewport()->height());
}

// One name is an ordinary identifier and the other uses the widest letters; the first character
// tells the test names apart.
INSTANTIATE_TEST_SUITE_P(Names, ProfilerLeastSize, ::testing::Values("CLEAR_SCREEN_ALL", "WWWWWWWWWWWWWWWW"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == 'W' ? "WidestLetters" : "Identifier");
                         });

}  // namespace
