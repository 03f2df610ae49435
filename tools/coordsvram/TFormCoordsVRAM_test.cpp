// The VRAM coordinates window on the offscreen platform: the grid's look, the cells the
// pointer writes, Alt+Q's row and deleting.

#include "TFormCoordsVRAM.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

#include "common/ui/test_app.h"

namespace {

class CoordsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        form = std::make_unique<TFormCoordsVRAM>();
        // Zoom 3 with the picture's corner at (8,30): screen pixel (x,y) lies at window point
        // (8+3x, 30+3y), and six pixels make one byte column.
        form->SetScreenGeometry(3, 8, 30);
        form->show();
    }
    QString Cell(int row, int column) const
    {
        const QTableWidgetItem* item = form->StrGrid->item(row, column);
        return item ? item->text() : QString();
    }
    QStringList Row(int row) const { return {Cell(row, 0), Cell(row, 1), Cell(row, 2), Cell(row, 3)}; }

    std::unique_ptr<TFormCoordsVRAM> form;
};

TEST_F(CoordsWindow, TheGridHasItsColumnsAndRows)
{
    QTableWidget* grid = form->StrGrid;
    EXPECT_EQ(grid->rowCount(), 1);
    const int widths[] = {55, 55, 55, 65};
    const char* headers[] = {"Col", "PixX", "PixY", "VRAM"};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(grid->columnWidth(column), widths[column]);
        EXPECT_EQ(grid->horizontalHeaderItem(column)->text(), QString::fromLatin1(headers[column]));
    }
    EXPECT_EQ(grid->rowHeight(0), 16);
}

TEST_F(CoordsWindow, ThePointerFillsTheCurrentRowAndLeavingEmptiesIt)
{
    // x = 863/3 = 287, column 287/6 = 47, y = 255, so the address is 0xC000 + 255*64 + 47 =
    // 0xFFEF.
    form->TrackPointer(8 + 863, 30 + 3 * 255);
    EXPECT_EQ(Row(0), (QStringList{"47", "287", "255", "#FFEF"}));
    // Only what changes is rewritten: a mark in the column cell stays.
    form->StrGrid->item(0, 0)->setText(QStringLiteral("mark"));
    // 862/3 is still 287, so no cell changes and the mark stays.
    form->TrackPointer(8 + 862, 30 + 3 * 255);
    EXPECT_EQ(Row(0), (QStringList{"mark", "287", "255", "#FFEF"}));
    // 860/3 = 286 changes PixX, but 286/6 is still column 47, so the mark stays.
    form->TrackPointer(8 + 860, 30 + 3 * 255);
    EXPECT_EQ(Row(0), (QStringList{"mark", "286", "255", "#FFEF"}));
    // 864/3 = 288 lies past the last pixel, so the current row is emptied.
    form->TrackPointer(8 + 864, 30);
    EXPECT_EQ(Row(0), (QStringList{"", "", "", ""}));
}

TEST_F(CoordsWindow, AltQRowsAndDeleting)
{
    form->TrackPointer(8, 30);
    // NewRow freezes row 0 and starts row 1, which becomes current.
    form->NewRow();
    EXPECT_EQ(form->StrGrid->rowCount(), 2);
    EXPECT_EQ(form->StrGrid->currentRow(), 1);
    // (-1,-1) is off the picture, so row 1 is empty and the next NewRow keeps it rather than
    // adding a row.
    form->TrackPointer(-1, -1);
    form->NewRow();   // the emptied row is reused
    EXPECT_EQ(form->StrGrid->rowCount(), 2);
    form->TrackPointer(8 + 3 * 13, 30 + 3 * 7);
    EXPECT_EQ(Row(1), (QStringList{"2", "13", "7", "#C1C2"}));

    form->StrGrid->setCurrentCell(0, 0);
    // Deleting row 0 moves row 1 up into its place.
    form->BtnDelRow->click();
    EXPECT_EQ(form->StrGrid->rowCount(), 1);
    EXPECT_EQ(Row(0), (QStringList{"2", "13", "7", "#C1C2"}));
    form->BtnDelRow->click();   // the only row is emptied, not removed
    EXPECT_EQ(form->StrGrid->rowCount(), 1);
    EXPECT_EQ(Row(0), (QStringList{"", "", "", ""}));
}

TEST_F(CoordsWindow, TheSelectedRowIsUpdatedWhileTheBoxIsTicked)
{
    form->TrackPointer(8, 30);
    form->NewRow();
    // Pixel 6 falls in byte column 1; row 1 now shows it.
    form->TrackPointer(8 + 18, 30);
    form->CheckUpdateSelected->click();
    // With the box ticked, choosing row 0 makes the pointer rewrite row 0 and leaves row 1 frozen.
    form->StrGrid->setCurrentCell(0, 0);
    form->TrackPointer(8 + 18, 30 + 3);
    // Pixel (6,1) gives column 1 and address 0xC000 + 64 + 1 = 0xC041.
    EXPECT_EQ(Row(0), (QStringList{"0", "0", "1", "#C041"}));
    EXPECT_EQ(Row(1), (QStringList{"1", "6", "0", "#C001"}));
}

}  // namespace
