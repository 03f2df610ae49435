#pragma once
// The 602 mouse: port 8Ch shows the quadrature phases of its two axes (bits 0-1 Y, bits 2-3 X)
// and its buttons (bit 6 left, bit 7 right). A move is queued as steps of four signal bytes,
// and the signals advance one byte every 1706 clocks.

#include <array>
#include <atomic>
#include <cstdint>

#include "MouseBase.h"

class Mouse602 : public MouseBase {
public:
    // Signal bytes the queue holds (four per step); a longer move loses the steps beyond.
    static constexpr int kQueueSize = 4096;
    static constexpr int kSignalClocks = 1706;

    Mouse602(int scale, int originX, int originY);

    uint8_t ReadPort(uint8_t port, int clock) override;
    int GetType() const override { return kDeviceMouse602; }
    int Tick(int clock, int cycles) override;
    void Move(int x, int y, int middle, int right, int left) override;

    // Steps of the two axes, in emulated pixels (positive right and down); queued as the
    // 602's interleaved run of combined and single steps.
    void QueueSteps(int sx, int sy);
    int QueuedSignals() const;

private:
    bool QueueStep(int xDir, int yDir);   // -1, 0, +1 each; false when the queue is full

    uint8_t signal = 0;
    std::atomic<uint8_t> buttons{0};
    int stepClock = 0;
    bool waiting = true;   // the queue was empty at the last call

    // Single producer (GUI thread), single consumer (emulation thread).
    std::array<uint8_t, kQueueSize> queue{};
    std::atomic<uint32_t> head{0};   // next to take
    std::atomic<uint32_t> tail{0};   // next free
};
