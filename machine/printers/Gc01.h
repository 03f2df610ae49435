#pragma once
// The GAMACENTRUM 01 printer on the IMS-2 interface: a head with two needles 207 dots apart
// that sweeps the line forward and back, the paper feed, and a timing signal the computer reads
// on port B bit 4 to fire the needles in step with the head. Lines (IMS-2 port C bits) are
// active low: line 4 keeps the head at rest, line 5 fires needle 2, line 6 feeds the paper,
// line 7 fires needle 1.

#include <atomic>
#include <cstdint>

#include "BoundCallback.h"
#include "PrinterDevice.h"

class IifIMS2;

class Gc01 : public PrinterDevice {
public:
    static constexpr int kSlowStepClocks = 3413;
    static constexpr int kSignalHighClocks = 1706;
    static constexpr int kSignalLowClocks = 2268;
    static constexpr int kPaperStepClocks = 409;
    static constexpr int kNeedleClocks = 1365;
    static constexpr int kNeedle2Offset = 207;
    static constexpr int kTurnX = 294;
    static constexpr int kPaperOutY = 748;

    explicit Gc01(IifIMS2* board);
    ~Gc01() override;
    void Detach();

    // Clock listener; answers the cycles that may pass before a countdown runs out.
    int Tick(int clock, int cycles);

    const char* GetName() const override { return "GAMACENTRUM 01"; }
    int GetPaperWidth() const override { return 524; }
    int GetPaperHeight() const override { return 770; }
    int GetOriginY() const override { return 22; }
    int GetOriginX() const override { return 32; }
    int GetAreaWidth() const override { return 460; }
    int GetAreaHeight() const override { return 726; }
    bool IsYInverted() const override { return false; }
    int GetDotSize() const override { return 2; }
    uint32_t GetFlags() const override { return 0; }
    bool QueryFlag(uint32_t bit) const override;

    int HeadX() const { return x; }
    int PaperY() const { return y; }
    bool TimingSignal() const { return signal; }
    bool HeadRunning() const { return running; }

    // The board's closures
    void OnLinesChange();
    void OnPortBRead();

protected:
    void ResetState() override;

private:
    static bool InForwardZone(int x) { return x >= 33 && x < 263; }
    static bool InReturnZone(int x) { return x >= 32 && x < 262; }
    void StepHead();
    int QuietCycles() const;

    IifIMS2* board;
    PortCallback previousLines, previousRead;

    int x = 0;
    int headCountdown = 0;
    bool running = false, returning = false;
    int y = 22;
    int paperCountdown = 0;
    bool paperLatch = false;
    std::atomic<bool> paperOut{false};
    bool needle1 = false, needle2 = false;
    int needle1Countdown = 0, needle2Countdown = 0;
    bool signal = false;
};
