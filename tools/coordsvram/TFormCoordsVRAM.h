#pragma once
// The VRAM coordinates window over CoordsVram (coords_vram.h), which holds its logic: the
// byte column, pixel coordinates and video RAM address under the mouse pointer, in rows that
// Alt+Q or a click on the screen freezes.
//
// The main window shows and hides it (Alt+W), passes the picture's geometry before showing it
// and whenever the picture changes size, and, while it is visible, the pointer positions
// (TrackPointer), Alt+Q and, with CheckNewRow ticked, its mouse clicks (NewRow). Created once
// at start-up; the rows live until the program ends.

#include <QWidget>

#include "coords_vram.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

class TFormCoordsVRAM : public QWidget, private CoordsVramView {
    Q_OBJECT
public:
    explicit TFormCoordsVRAM(QWidget* parent = nullptr);
    ~TFormCoordsVRAM() override;

    CoordsVram& Logic() { return logic_; }

    void setVisible(bool visible) override;

    // ---- What the main window calls ----
    void SetScreenGeometry(int zoom, int originX, int originY) { logic_.SetScreenGeometry(zoom, originX, originY); }
    void TrackPointer(int x, int y) { logic_.TrackPointer(x, y); }
    void NewRow() { logic_.NewRow(); }

    // ---- Handlers ----
    void FormShow();
    void StrGridSelectCell();
    void BtnDelRowClick();
    void BtnClearAllClick() { logic_.ClearAll(); }
    void CheckUpdateSelectedClick();

    QTableWidget* StrGrid;
    QLabel* LblNewRow;
    QCheckBox* CheckNewRow;
    QCheckBox* CheckUpdateSelected;
    QPushButton* BtnDelRow;
    QPushButton* BtnClearAll;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // CoordsVramView
    void CellChanged(int row, int column) override;
    void RowsChanged() override;
    void RowSelected(int row, int topRow) override;

    void SaveSettings();

    CoordsVram logic_;
    bool settingsPending_ = true;
};

// The window created at start-up.
extern TFormCoordsVRAM* FormCoordsVRAM;
