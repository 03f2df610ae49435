/*
 * Maps pointer positions on the scaled emulated screen to a byte column, pixel coordinates and a
 * video RAM address, and keeps those values in the rows of a grid reported through CoordsVramView.
 * TrackPointer converts a client position with the geometry stored by SetScreenGeometry and writes
 * only the cells whose value differs from last_. Forget resets last_ so that the next position
 * fills the row completely. NewRow, DeleteRow and ClearAll keep busy_ set through BusyScope, so
 * TrackPointer and ChooseRow return at once while they run, and each of them ends by reporting the
 * selected row through Select.
 */
#include "coords_vram.h"

#include <algorithm>

#include "common/number_text.h"

namespace {

constexpr int kScreenWidth = 288;
constexpr int kScreenHeight = 256;
constexpr int kBytePixels = 6;
constexpr int kLineBytes = 64;
constexpr int kVideoRam = 0xC000;
constexpr int kRowsAboveSelected = 4;   // a selected row is shown as the fifth

// Sets busy while a row operation runs.
class BusyScope {
public:
    // The flag is cleared in the destructor, so it also drops on an early return or an exception;
    // the referenced bool must outlive the scope.
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }

private:
    bool& busy_;
};

}  // namespace

std::optional<VramPoint> PointerToVram(int x, int y, int zoom, int originX, int originY)
{
    const int dx = x - originX;
    const int dy = y - originY;
    // Bounds are tested on the unscaled pixel: with zoom 3, x 863 gives pixel 287 (on) and 864
    // gives 288 (off). dx and dy are tested before dividing, because integer division truncates
    // toward zero and -1 / 2 would be 0. A zoom below 1 yields none.
    if (zoom < 1 || dx < 0 || dy < 0 || dx / zoom >= kScreenWidth || dy / zoom >= kScreenHeight)
        return std::nullopt;
    VramPoint p;
    p.pixelX = dx / zoom;
    p.pixelY = dy / zoom;
    p.column = p.pixelX / kBytePixels;
    // Example: pixel (6, 3) is column 6 / 6 = 1 and address C000h + 3 * 64 + 1 = C0C1h; the last
    // pixel (287, 255) gives C000h + 255 * 64 + 47 = FFEFh.
    p.address = kVideoRam + p.pixelY * kLineBytes + p.column;
    return p;
}

void CoordsVram::SetScreenGeometry(int zoom, int originX, int originY)
{
    zoom_ = zoom;
    originX_ = originX;
    originY_ = originY;
}

void CoordsVram::TrackPointer(int x, int y)
{
    if (busy_)
        return;
    const std::optional<VramPoint> p = PointerToVram(x, y, zoom_, originX_, originY_);
    if (!p) {
        // Only the non-empty cells of the current row are cleared and reported, so a row that is
        // already empty causes no CellChanged.
        for (int column = 0; column < kColumns; ++column) {
            if (!rows_[size_t(currentRow_)][size_t(column)].empty()) {
                rows_[size_t(currentRow_)][size_t(column)].clear();
                view_.CellChanged(currentRow_, column);
            }
        }
        // After the row was emptied, the pointer returning to the very same point must rewrite
        // every cell, which an unchanged last_ would prevent.
        Forget();
        return;
    }
    // Write compares the numeric value, not the text: pixel x changes at every pixel, while the
    // column changes only once every 6 pixels.
    Write(0, p->column, std::to_string(p->column));
    Write(1, p->pixelX, std::to_string(p->pixelX));
    Write(2, p->pixelY, std::to_string(p->pixelY));
    Write(3, p->address, FormatNumber(p->address, NumberStyle::Word | NumberStyle::Hex | NumberStyle::HashPrefix));
}

void CoordsVram::Write(int column, int value, const std::string& text)
{
    // After Forget, last_ holds -1, which no column, pixel or address equals, so the first write
    // after it always goes through.
    if (last_[size_t(column)] == value)
        return;
    last_[size_t(column)] = value;
    rows_[size_t(currentRow_)][size_t(column)] = text;
    view_.CellChanged(currentRow_, column);
}

void CoordsVram::NewRow()
{
    BusyScope busy(busy_);
    // A row counts as free when its "Col" cell is empty, so rows emptied by the pointer leaving
    // the picture are reused before the grid grows.
    const auto empty = std::find_if(rows_.begin(), rows_.end(), [](const Row& row) { return row[0].empty(); });
    if (empty != rows_.end()) {
        currentRow_ = static_cast<int>(empty - rows_.begin());
    } else {
        rows_.emplace_back();
        currentRow_ = static_cast<int>(rows_.size()) - 1;
        // RowsChanged is reported only when a row was appended; reusing a free row changes no row
        // count.
        view_.RowsChanged();
    }
    // Forget makes the next pointer position fill every cell of the new current row, even when it
    // is the point that filled the row before.
    Forget();
    Select();
}

void CoordsVram::ChooseRow(int row)
{
    // last_ is left as it was, so it still holds the values written into the previous row; the
    // chosen row then receives only the cells where the pointer differs from those values.
    if (busy_ || row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    currentRow_ = row;
}

void CoordsVram::DeleteRow(int selected)
{
    BusyScope busy(busy_);
    // With a single row, that row is emptied whatever index was passed.
    if (rows_.size() == 1) {
        rows_[0] = {};
        Forget();
    } else if (selected >= 0 && selected < static_cast<int>(rows_.size())) {
        rows_.erase(rows_.begin() + selected);
        // The current row keeps its place, unless that place is gone.
        if (currentRow_ >= static_cast<int>(rows_.size())) {
            currentRow_ = static_cast<int>(rows_.size()) - 1;
            Forget();
        }
    }
    view_.RowsChanged();
    Select();
}

void CoordsVram::ClearAll()
{
    BusyScope busy(busy_);
    // The grid returns to its initial state of one empty row.
    rows_.assign(1, Row{});
    currentRow_ = 0;
    Forget();
    view_.RowsChanged();
    Select();
}

// topRow is at most four rows above the selection, clamped at 0: rows 0 to 4 give top 0, and row 7
// gives top 3.
void CoordsVram::Select() { view_.RowSelected(currentRow_, std::max(0, currentRow_ - kRowsAboveSelected)); }
