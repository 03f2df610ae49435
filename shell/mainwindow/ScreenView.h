#pragma once
// The main window's picture of the emulated screen. The emulation thread renders into the
// screen renderer; this widget copies the renderer's picture on the GUI thread when asked and
// paints it inside the black border, or, in full screen, where the renderer's placement puts it
// on the monitor.

#include <QImage>
#include <QWidget>

class ScreenPMD85;
struct ScreenPicture;

// The picture in the screen's colours, as the clipboard takes it.
QImage ScreenPictureImage(const ScreenPicture& picture);

class ScreenView : public QWidget {
    Q_OBJECT
public:
    explicit ScreenView(QWidget* parent = nullptr);

    void SetScreen(ScreenPMD85* screen) { screen_ = screen; }
    void SetBorder(int pixels) { border_ = pixels; }
    void SetFullScreen(bool on) { fullScreen_ = on; }
    // Copies the renderer's current picture and repaints.
    void TakePicture();
    const QImage& Picture() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScreenPMD85* screen_ = nullptr;
    QImage image_;
    int border_ = 0;
    bool fullScreen_ = false;
};
