#pragma once
// The keyboard-map window: a picture of where the PMD 85 keys lie on the PC keyboard. A tool
// window that stays on top while the user types into the emulator, moved by its small title
// bar or by dragging the picture with any mouse button. Created once at start-up, then only
// shown and hidden.

#include <QWidget>

class QLabel;

class TFormKeyMap : public QWidget {
    Q_OBJECT
public:
    explicit TFormKeyMap(QWidget* parent = nullptr);

    // Dragging, in the picture's coordinates
    void ImageKeyboardMouseDown(int x, int y);
    void ImageKeyboardMouseMove(int x, int y);
    void ImageKeyboardMouseUp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* ImageKeyboard;
    bool dragging_ = false;
    int grabX_ = 0, grabY_ = 0;   // the picture's point under the mouse when the drag began
    bool placed_ = false;         // centred on the screen at the first show
};

// The window created at start-up.
extern TFormKeyMap* FormKeyMap;
