#pragma once
// The main window's picture of the emulated screen. The emulation thread renders into the
// screen renderer and says when a frame changed; this widget then takes the changed rows of the
// renderer's picture on the GUI thread, turning their palette indexes into 32-bit pixels once,
// and paints them inside the black border, or, in full screen, where the renderer's placement
// puts the picture on the monitor. A paint only blits those pixels (scaled, nearest neighbour,
// in full screen) and blackens the rest of the widget: no conversion at a paint, and none on
// Qt's worker threads.

#include <QImage>
#include <QRect>
#include <QWidget>

class ScreenPMD85;
struct ScreenPicture;

// The picture in the screen's colours, as the clipboard takes it.
QImage ScreenPictureImage(const ScreenPicture& picture);

class ScreenView : public QWidget {
    Q_OBJECT
public:
    explicit ScreenView(QWidget* parent = nullptr);

    void SetScreen(ScreenPMD85* screen);
    void SetBorder(int pixels) { border_ = pixels; }
    void SetFullScreen(bool on) { fullScreen_ = on; }
    // Takes what changed in the renderer's picture (all of it after SetScreen) and repaints
    // that.
    void TakePicture();
    // The picture as painted, Format_RGB32.
    const QImage& Picture() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the picture goes in the widget and which part of it; false when nowhere.
    bool Placement(QRect& target, QRect& source) const;

    ScreenPMD85* screen_ = nullptr;
    QImage image_;
    QRect paintedTarget_;
    bool takeAll_ = true;
    int border_ = 0;
    bool fullScreen_ = false;
};
