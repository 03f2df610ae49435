#pragma once
// The VRAM coordinates window's logic: where the mouse pointer stands on the emulated screen
// (byte column, pixel x and y, the video RAM address of the byte under it), written into the
// current row of a grid of four columns. A new row freezes the one before it, so that several
// points can be collected.
//
// The screen is 288 x 256 pixels, each line 48 bytes of 6 pixels, and the lines follow one
// another every 64 bytes from C000h. The main window gives the picture's scale and where its
// top-left corner lies in the window's client area, and pointer positions in client
// coordinates.
//
// Rows are counted from 0 (the grid's first row below its header). Only the cells whose value
// changed are written, so a row chosen to update keeps what does not change.

#include <array>
#include <optional>
#include <string>
#include <vector>

struct VramPoint {
    int column = 0;   // byte column, 0..47
    int pixelX = 0;
    int pixelY = 0;
    int address = 0;  // C000h..FFEFh
};

// The point under a pointer at (x, y), or none when the pointer is off the picture.
std::optional<VramPoint> PointerToVram(int x, int y, int zoom, int originX, int originY);

// What the grid shows as it changes.
class CoordsVramView {
public:
    virtual void CellChanged(int row, int column) = 0;
    virtual void RowsChanged() = 0;   // rows added or removed; every cell may differ
    // The row is selected; topRow is the first row to show.
    virtual void RowSelected(int row, int topRow) = 0;

protected:
    ~CoordsVramView() = default;
};

class CoordsVram {
public:
    static constexpr int kColumns = 4;   // "Col", "PixX", "PixY", "VRAM"
    using Row = std::array<std::string, kColumns>;

    explicit CoordsVram(CoordsVramView& view) : view_(view) {}

    const std::vector<Row>& Rows() const { return rows_; }
    int CurrentRow() const { return currentRow_; }

    void SetScreenGeometry(int zoom, int originX, int originY);
    // The pointer in client coordinates; (-1, -1) or any point off the picture empties the
    // current row.
    void TrackPointer(int x, int y);
    // The first row whose "Col" cell is empty, else a new row at the end, becomes the current
    // row and is filled completely by the next pointer position.
    void NewRow();
    // A row the user selected becomes the current row (while the window updates the selected
    // row); the values written last are kept, so only changed cells are rewritten.
    void ChooseRow(int row);
    // The selected row goes; the rows below it move up. The only row is emptied instead.
    void DeleteRow(int selected);
    // One empty row, the current one.
    void ClearAll();

private:
    void Forget() { last_ = {-1, -1, -1, -1}; }
    void Write(int column, int value, const std::string& text);
    void Select();

    CoordsVramView& view_;
    std::vector<Row> rows_ = std::vector<Row>(1);
    int currentRow_ = 0;
    bool busy_ = false;   // a row operation runs: pointer positions are ignored
    int zoom_ = 1;
    int originX_ = 0;
    int originY_ = 0;
    std::array<int, kColumns> last_ = {-1, -1, -1, -1};   // the values written last, -1 none
};
