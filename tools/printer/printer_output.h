#pragma once
// The printer output window's logic without a window: the sheet of paper the attached printer
// or plotter draws on, the drain of its dot queue onto it, the lamps with the paper-out blink,
// the pen position, following the pen, the paper feed steps, the new sheet and the pen switch,
// and the picture format of a saved sheet. TFormPrinter shows it.
//
// Threads: all of it runs on the GUI thread. The device appends to its queue on the emulation
// thread, which the drain empties without a lock (one producer, one consumer); the window's
// calls that change the device (new sheet, pen switch, feed) run under the machine lock and
// carry the request out at once, so a plotter moves though the guest is idle and no dot of the
// old sheet follows a new one.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class PrinterDevice;

// The sheet: one byte per dot, 255 white and 0 black, in rows of Stride() bytes.
class PrinterPaper {
public:
    static constexpr uint8_t kWhite = 255, kBlack = 0;

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }
    const uint8_t* Pixels() const { return pixels_.data(); }
    bool IsBlack(int x, int y) const { return pixels_[size_t(y) * stride_ + x] == kBlack; }
    int BlackDots() const;

    // A new size: what was drawn stays, the area added is white.
    void Resize(int width, int height);
    void Clear();
    // The size x size square from (x - size / 2, y - size / 2), clipped to the sheet.
    void Dot(int x, int y, int size);
    void Line(int x1, int y1, int x2, int y2, int size);

private:
    int width_ = 0, height_ = 0, stride_ = 0;
    std::vector<uint8_t> pixels_;
};

// The controls the window shows for a device's capability flags.
struct PrinterControls {
    bool penPosition = false;   // the X and Y labels and "Sleduj pero"
    bool paperOutLamp = false;
    bool readyLamp = false;
    bool penLamp = false;
    bool penButton = false;
    bool upButton = false;
    bool downButton = false;
};
PrinterControls ControlsForFlags(uint32_t flags);

// The pictures of the lamps.
enum PrinterLampImage : int { kLampOff = 0, kLampReady = 1, kLampPaperOut = 2, kLampPen = 3 };

class PrinterOutput {
public:
    enum Lamp : int { kPaperOut = 0, kPen = 1, kReady = 2, kLamps = 3 };
    static constexpr int kFollowMargin = 50;
    static constexpr int kBlinkTicks = 3;

    // Runs an action holding the machine lock.
    using MachineLock = std::function<void(const std::function<void()>&)>;
    void SetMachineLock(MachineLock lock) { lock_ = std::move(lock); }

    // The device (none: nothing is drawn and the sheet stays as it is). The sheet takes the
    // device's paper size, keeping what was drawn.
    void SetDevice(PrinterDevice* device);
    PrinterDevice* Device() const { return device_; }
    PrinterPaper& Paper() { return paper_; }
    const PrinterPaper& Paper() const { return paper_; }

    // The controls of the device, as the window shows them from now on; the lamps go grey.
    PrinterControls ShowControls();
    const PrinterControls& Shown() const { return shown_; }
    int LampImage(int lamp) const { return lamps_[lamp]; }

    // What a tick asks of the window: the pen labels and lamps that change, the host's beep.
    struct TickChanges {
        std::optional<int> penX, penY;
        std::array<std::optional<int>, kLamps> lamps;
        bool beep = false;
        bool drawn = false;   // the sheet has new dots
    };
    // The 200 ms tick: pen position, lamps, the Centronics beep, then the drain. Nothing
    // without a device.
    TickChanges Tick();
    // Every queued event onto the sheet; true when something was drawn.
    bool Drain();

    // Where the view goes to keep the pen in sight: a position stays unless the pen comes
    // within 50 dots of the view's edge, then it centres the pen.
    static int FollowAxis(int position, int viewSize, int pen);
    // The pen's place on the sheet (from the top, also for an inverted y).
    int PenPaperX() const;
    int PenPaperY() const;

    // The buttons. NewPaper also whitens the sheet.
    void NewPaper();
    void SwitchPen(bool on);
    void Feed(int dots);
    // The step of a feed button after a mouse press: its sign, times 8 with Shift or 16 with
    // Ctrl for a left single click; a click by keyboard keeps the last step.
    static int FeedStepAfterPress(int step, bool leftButton, bool doubleClick, bool shift, bool ctrl);

    // "PNG" for a name ending in ".png" in any case, else "BMP".
    static const char* PictureFormat(std::string_view path);

private:
    void WithMachine(const std::function<void()>& action);
    void ChangeLamp(int lamp, int image, TickChanges& changes);

    MachineLock lock_;
    PrinterDevice* device_ = nullptr;
    PrinterPaper paper_;
    int penWidth_ = 1;
    PrinterControls shown_;
    std::array<int, kLamps> lamps_{};
    int shownPenX_ = 0, shownPenY_ = 0;
    int blinkCount_ = kBlinkTicks;
    bool blinkOn_ = false;
};
