#pragma once
// The XY 41xx plotter on the GPIO board: port B steps the pen (bit 0 the step, bit 1 the axis,
// 1 = Y), port C's lower half gives the direction (PC1, 1 = forward) and lowers the pen (PC2
// high), and PC0 reads back "not ready". After power-on the computer must step the pen left to
// its home position and pull PC0 low before the plotter draws. The window's pen button enables
// the pen and its paper buttons move the paper, which makes the plotter not ready again.

#include <atomic>
#include <cstdint>

#include "BoundCallback.h"
#include "PrinterDevice.h"

class IifGPIO;

class XY41xx : public PrinterDevice {
public:
    static constexpr int kMinX = 125, kMaxX = 1975;
    static constexpr int kMinY = 185, kMaxY = 2785;

    explicit XY41xx(IifGPIO* board);
    ~XY41xx() override;
    void Detach();

    const char* GetName() const override { return "XY 41xx"; }
    int GetPaperWidth() const override { return 2100; }
    int GetPaperHeight() const override { return 2970; }
    int GetOriginY() const override { return 185; }
    int GetOriginX() const override { return 125; }
    int GetAreaWidth() const override { return 1850; }
    int GetAreaHeight() const override { return 2600; }
    bool IsYInverted() const override { return false; }
    int GetPenX() const override { return x.load(std::memory_order_relaxed) - 125; }
    int GetPenY() const override { return y.load(std::memory_order_relaxed) - 185; }
    int GetDotSize() const override { return 3; }
    uint32_t GetFlags() const override
    {
        return kPenPosition | kPenLamp | kReadyLamp | kPenButton | kPaperUpButton | kPaperDownButton;
    }
    bool QueryFlag(uint32_t bit) const override;
    void SetControl(uint32_t bit) override;
    void ClearControl(uint32_t bit) override;
    void FeedPaper(int dots) override;

    // The board's closures
    void OnPortBWrite();
    void OnPortCWrite();
    void OnStatusRead();

protected:
    void ResetState() override;
    void ApplyFeed(int dots) override;
    void ApplyPenSwitch(bool on) override;

private:
    void QueueDot() { queue.PushDot(x.load(std::memory_order_relaxed), y.load(std::memory_order_relaxed)); }

    IifGPIO* board;
    PortCallback previousBWrite, previousCWrite, previousCRead;

    std::atomic<bool> ready{false};
    std::atomic<bool> penEnabled{true};
    std::atomic<int> x{kMinX}, y{kMinY};
    bool home = false;
    bool stepLevel = false;
    bool penDown = false;
    bool axisY = false;
    bool forward = false;
};
