// Pointer positions to screen coordinates, and the rules of the rows.

#include "coords_vram.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One table entry: the pointer position, zoom and picture origin, whether the position lands on
// the picture, and the point expected when it does.
struct PointCase {
    int x, y, zoom, originX, originY;
    bool on;
    VramPoint point;
};

class Pointer : public ::testing::TestWithParam<PointCase> {};

TEST_P(Pointer, GivesTheByteUnderIt)
{
    const PointCase& c = GetParam();
    const std::optional<VramPoint> p = PointerToVram(c.x, c.y, c.zoom, c.originX, c.originY);
    // ASSERT stops the case when presence differs, so the fields are compared only for a point
    // that both sides expect.
    ASSERT_EQ(p.has_value(), c.on);
    if (p) {
        EXPECT_EQ(p->column, c.point.column);
        EXPECT_EQ(p->pixelX, c.point.pixelX);
        EXPECT_EQ(p->pixelY, c.point.pixelY);
        EXPECT_EQ(p->address, c.point.address);
    }
}

// With zoom 2, origin plus 2 * 287 + 1 still rounds down to pixel 287. (8 + 13, 30 + 7) at zoom 2
// is pixel (6, 3), byte column 1, C0C1h. x 7 and y 29 lie one pixel left of or above the origin.
INSTANTIATE_TEST_SUITE_P(
    Table, Pointer,
    ::testing::Values(PointCase{8, 30, 1, 8, 30, true, {0, 0, 0, 0xC000}},
                      PointCase{8 + 287, 30 + 255, 1, 8, 30, true, {47, 287, 255, 0xFFEF}},
                      PointCase{8 + 2 * 287 + 1, 30 + 2 * 255 + 1, 2, 8, 30, true, {47, 287, 255, 0xFFEF}},
                      PointCase{8 + 13, 30 + 7, 2, 8, 30, true, {1, 6, 3, 0xC0C1}},
                      PointCase{863, 0, 3, 0, 0, true, {47, 287, 0, 0xC02F}},
                      PointCase{864, 0, 3, 0, 0, false, {}},
                      PointCase{0, 3 * 256, 3, 0, 0, false, {}},
                      PointCase{7, 40, 1, 8, 30, false, {}},
                      PointCase{20, 29, 1, 8, 30, false, {}},
                      PointCase{-1, -1, 2, 0, 0, false, {}}));

class CountingView : public CoordsVramView {
public:
    // Each change is recorded as row * 10 + column, so {0, 1, 2, 3} means every cell of row 0;
    // this encoding holds only while there are fewer than 10 columns.
    void CellChanged(int row, int column) override { cells.push_back(row * 10 + column); }
    void RowsChanged() override { ++rowChanges; }
    void RowSelected(int row, int topRow) override { selections.push_back({row, topRow}); }

    std::vector<int> cells;
    int rowChanges = 0;
    std::vector<std::pair<int, int>> selections;
};

class Rows : public ::testing::Test {
protected:
    // With zoom 1 and origin (0, 0), client coordinates are screen pixels directly.
    Rows() { logic.SetScreenGeometry(1, 0, 0); }

    CountingView view;
    CoordsVram logic{view};
};

TEST_F(Rows, OnlyTheCellsThatChangeAreWritten)
{
    // x 6 is the first pixel of byte column 1, so the address is C001h.
    logic.TrackPointer(6, 0);
    EXPECT_EQ(view.cells, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(logic.Rows()[0], (CoordsVram::Row{"1", "6", "0", "#C001"}));
    view.cells.clear();
    logic.TrackPointer(7, 0);   // the same byte
    // Pixel 7 is still in byte column 1, so only the PixX cell is written.
    EXPECT_EQ(view.cells, std::vector<int>{1});
    view.cells.clear();
    logic.TrackPointer(7, 1);   // the line below
    // One line down changes PixY and moves the address by 64 bytes, while Col and PixX stay.
    EXPECT_EQ(view.cells, (std::vector<int>{2, 3}));
    EXPECT_EQ(logic.Rows()[0], (CoordsVram::Row{"1", "7", "1", "#C041"}));
}

TEST_F(Rows, NewRowReusesTheRowThePointerEmptied)
{
    logic.TrackPointer(0, 0);
    // Row 0 is filled, so no free row exists and row 1 is appended.
    logic.NewRow();
    EXPECT_EQ(logic.CurrentRow(), 1);
    ASSERT_EQ(logic.Rows().size(), 2u);
    logic.TrackPointer(0, 0);   // the same point fills the new row completely
    EXPECT_EQ(logic.Rows()[1], (CoordsVram::Row{"0", "0", "0", "#C000"}));
    logic.TrackPointer(-1, -1);
    EXPECT_EQ(logic.Rows()[1], CoordsVram::Row{});
    logic.NewRow();
    // Row 1 was emptied by the pointer leaving, so it is reused; rowChanges stays at the single
    // append.
    EXPECT_EQ(logic.CurrentRow(), 1);
    EXPECT_EQ(logic.Rows().size(), 2u);
    EXPECT_EQ(view.rowChanges, 1);
}

TEST_F(Rows, NewRowsScrollToBeTheFifthVisibleRow)
{
    // Every iteration fills the current row first, so each NewRow appends one row, and selection n
    // reports row n + 1.
    for (int n = 0; n < 7; ++n) {
        logic.TrackPointer(n, 0);
        logic.NewRow();
    }
    EXPECT_EQ(view.selections.front(), std::make_pair(1, 0));
    EXPECT_EQ(view.selections[3], std::make_pair(4, 0));
    // Row 7 is kept fifth from the top, so the first row shown is 3.
    EXPECT_EQ(view.selections.back(), std::make_pair(7, 3));
}

TEST_F(Rows, DeletingMovesTheRowsBelowUpAndEmptiesTheOnlyOne)
{
    logic.TrackPointer(0, 0);
    // The only row is emptied rather than removed.
    logic.DeleteRow(0);
    ASSERT_EQ(logic.Rows().size(), 1u);
    EXPECT_EQ(logic.Rows()[0], CoordsVram::Row{});
    // Everything is written again after the only row was emptied.
    logic.TrackPointer(0, 0);
    // DeleteRow forgot the last values, so the same point (0, 0) writes its address again.
    EXPECT_EQ(logic.Rows()[0][3], "#C000");

    // Fills row 1 with byte column 1 and row 2 with byte column 2.
    for (int n = 1; n <= 2; ++n) {
        logic.NewRow();
        logic.TrackPointer(6 * n, 0);
    }
    // rows 0, 1, 2 (current); deleting row 0 moves the others up
    logic.DeleteRow(0);
    ASSERT_EQ(logic.Rows().size(), 2u);
    EXPECT_EQ(logic.Rows()[0][0], "1");
    EXPECT_EQ(logic.Rows()[1][0], "2");
    EXPECT_EQ(logic.CurrentRow(), 1);
    EXPECT_EQ(view.selections.back().first, 1);
    // the current row was beyond the end: it is the last one and takes every value again
    logic.TrackPointer(12, 0);
    // The current row moved after the erase, and last_ was forgotten, so all four cells are
    // written although PixY was 0 before.
    EXPECT_EQ(logic.Rows()[1], (CoordsVram::Row{"2", "12", "0", "#C002"}));
}

TEST_F(Rows, AChosenRowGetsOnlyTheCellsThatChange)
{
    logic.TrackPointer(0, 0);
    logic.NewRow();
    logic.TrackPointer(6, 0);
    // last_ still holds row 1's values (column 1, x 6, y 0, C001h), so at (6, 1) only PixY and
    // VRAM differ, and row 0 keeps "0" in Col and PixX.
    logic.ChooseRow(0);
    logic.TrackPointer(6, 1);
    EXPECT_EQ(logic.Rows()[0], (CoordsVram::Row{"0", "0", "1", "#C041"}));
    logic.ClearAll();
    EXPECT_EQ(logic.Rows().size(), 1u);
    EXPECT_EQ(logic.CurrentRow(), 0);
    EXPECT_EQ(logic.Rows()[0], CoordsVram::Row{});
}

}  // namespace
