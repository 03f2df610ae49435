#pragma once
// The keyboard-map window: a picture of where the PMD 85 keys lie on the PC keyboard. A tool
// window that stays on top while the user types into the emulator, moved by its small title
// bar or by dragging the picture with any mouse button. Created once at start-up, then only
// shown and hidden. The stored picture of the PC keyboard is decoded once; each show paints the
// PMD 85 legends over a copy of it for the keyboard options of the moment.

#include <functional>
#include <vector>

#include <QImage>
#include <QWidget>

#include "KeyboardCaps.h"

class QLabel;

class TFormKeyMap : public QWidget {
    Q_OBJECT
public:
    explicit TFormKeyMap(QWidget* parent = nullptr);

    // Where a show reads the keyboard options; without one the defaults are drawn.
    void SetOptionsSource(std::function<KeyMapOptions()> source) { optionsSource_ = std::move(source); }
    // The keys as the picture shows them.
    const std::vector<KeyCap>& Caps() const { return caps_; }

    // Dragging, in the picture's coordinates
    void ImageKeyboardMouseDown(int x, int y);
    void ImageKeyboardMouseMove(int x, int y);
    void ImageKeyboardMouseUp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void DrawPicture();

    QLabel* ImageKeyboard;
    QImage storedPicture_;
    std::function<KeyMapOptions()> optionsSource_;
    std::vector<KeyCap> caps_;
    bool dragging_ = false;
    int grabX_ = 0, grabY_ = 0;   // the picture's point under the mouse when the drag began
    bool placed_ = false;         // centred on the screen at the first show
};

// The window created at start-up.
extern TFormKeyMap* FormKeyMap;
