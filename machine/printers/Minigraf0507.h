#pragma once
// The Minigraf 0507 plotter on port A of the GPIO board: two stepper motors driven by phase
// numbers (bits 0-2 X, bits 3-5 Y) and the pen (bit 7). It has no clock of its own; everything
// happens on the computer's writes. Its y counts up from the bottom of the paper.

#include <atomic>
#include <cstdint>

#include "BoundCallback.h"
#include "PrinterDevice.h"

class IifGPIO;

class Minigraf0507 : public PrinterDevice {
public:
    static constexpr int kMinX = 90, kMaxX = 1590;
    static constexpr int kMinY = 138, kMaxY = 2238;

    explicit Minigraf0507(IifGPIO* board);
    ~Minigraf0507() override;
    void Detach();

    const char* GetName() const override { return "Minigraf 0507"; }
    int GetPaperWidth() const override { return 1680; }
    int GetPaperHeight() const override { return 2376; }
    int GetOriginY() const override { return 138; }
    int GetOriginX() const override { return 90; }
    int GetAreaWidth() const override { return 1500; }
    int GetAreaHeight() const override { return 2100; }
    bool IsYInverted() const override { return true; }
    int GetPenX() const override { return x.load(std::memory_order_relaxed) - 90; }
    int GetPenY() const override { return y.load(std::memory_order_relaxed) - 138; }
    int GetDotSize() const override { return 3; }
    uint32_t GetFlags() const override { return kPenPosition; }

    // A write of port A (the computer's side), for the board's closure and the tests.
    void OnPortChange();

protected:
    void ResetState() override;

private:
    // Steps a motor from its stored phase to p: +-1 or +-2 steps, anything else is ignored.
    static int Steps(int& phase, int p);

    IifGPIO* board;
    PortCallback previousWrite;
    uint8_t last = 0xFF;
    std::atomic<int> x{kMinX}, y{kMaxY};
    int xPhase = 0, yPhase = 0;
};
