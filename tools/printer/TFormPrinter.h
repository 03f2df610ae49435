#pragma once
// The printer output window over PrinterOutput (printer_output.h): the sheet of the attached
// printer or plotter in a scroll box, drained every 200 ms, and the tool panel with the new
// sheet, the plotter's pen switch and paper feed, the lamps, the pen position with "Sleduj
// pero", copying to the clipboard and saving as a picture.
//
// Created once at start-up; the main window gives it the device (SetDevice, none before the
// device or its machine goes) and shows or hides it (Alt+O). Typed keys go on to the main
// window, its parent, so typing reaches the emulated keyboard.

#include <QWidget>

#include <functional>
#include <string>

#include "ToolHooks.h"
#include "printer_output.h"

class QCheckBox;
class QFrame;
class QImage;
class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QTimer;
class QWheelEvent;

class TFormPrinter : public QWidget, public PrinterOutputHook {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 660, kClientHeight = 548;
    static constexpr int kMinSide = 200;
    static constexpr int kTimerMs = 200;

    explicit TFormPrinter(QWidget* parent = nullptr);
    ~TFormPrinter() override;

    PrinterOutput& Output() { return output_; }
    // The runtime's machine lock, under which the buttons change the device.
    void SetMachineLock(PrinterOutput::MachineLock lock) { output_.SetMachineLock(std::move(lock)); }
    // Runs an action with the emulation paused (Runtime::RunPaused); the save runs in it.
    void SetRunPaused(std::function<void(const std::function<void()>&)> runPaused) { runPaused_ = std::move(runPaused); }
    // The host's beep; QApplication::beep unless replaced (tests count it).
    void SetBeeper(std::function<void()> beeper) { beeper_ = std::move(beeper); }

    // PrinterOutputHook: the device whose sheet is drawn; none keeps caption and sheet.
    void SetDevice(PrinterDevice* device) override;

    void setVisible(bool visible) override;

    // ---- Handlers ----
    void FormShow();
    void TimerPrintTimer();
    void BtnClearClick();
    void BtnPenClick();
    void BtnUpDownMouseDown(QPushButton* button, Qt::MouseButton mouseButton, bool doubleClick,
                            Qt::KeyboardModifiers modifiers);
    void BtnUpDownClick(QPushButton* button);
    void BtnCopyClick();
    void BtnSaveClick();
    // Writes the sheet to the file, PNG or BMP by its name; false when it could not be written
    // (the old file stays).
    bool SavePaper(const std::string& path);
    // Alt+O hides the window; a typed key goes to the main window. True when taken.
    bool FormShortCut(QKeyEvent* event);
    // True when the wheel scrolled the sheet.
    bool FormMouseWheel(QWheelEvent* event);

    // The sheet as a picture (sharing the sheet's pixels).
    QImage PaperImage() const;

    // Controls, named as the language files know them. The Tag of a lamp or button is its
    // "Tag" property.
    QScrollArea* ScrollBox;
    QWidget* ImgPaper;
    QFrame* PanelTool;
    QToolButton* BtnClear;
    QToolButton* BtnPen;
    QPushButton* BtnUp;
    QPushButton* BtnDown;
    QLabel* LblPosX;
    QLabel* LblValPosX;
    QLabel* LbLPosY;
    QLabel* LblValPosY;
    QCheckBox* CheckFollowPen;
    QLabel* LblReady;
    QLabel* ImageLedReady;
    QLabel* LblPen;
    QLabel* ImageLedPenDown;
    QLabel* LblPaper;
    QLabel* ImageLedPaper;
    QToolButton* BtnCopy;
    QToolButton* BtnSave;
    QTimer* TimerPrint;

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void ShowCaption();
    void ShowDeviceControls();
    void ShowLamp(QLabel* lamp, int image);
    void ScrollTo(int x, int y);

    PrinterOutput output_;
    std::function<void(const std::function<void()>&)> runPaused_;
    std::function<void()> beeper_;
    bool firstShow_ = true;
};
