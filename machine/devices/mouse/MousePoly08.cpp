/*
 * Emulates a serial mouse that sends three-byte packets after an interrupt. Move, on the GUI
 * thread, adds movement to atomic counters and queues one status byte per button event. Tick, on
 * the emulation thread, takes the next packet when none is pending and asks the processor for an
 * interrupt each kPacketClocks. ReadPort then shifts out start bit, eight data bits and stop bit
 * per byte, and clears the pending flag after the third byte's stop bit.
 */
#include "MousePoly08.h"

#include <algorithm>

#include "ChipCpu8080.h"

namespace {
int ClampToByte(int v)
{
    return v < -128 ? -128 : v > 127 ? 127 : v;
}
}  // namespace

MousePoly08::MousePoly08(int scale, int originX, int originY) : MouseBase(scale, originX, originY) {}

void MousePoly08::Move(int x, int y, int middle, int right, int left)
{
    int dx, dy;
    TakeSteps(x, y, dx, dy);
    if (dx != 0)
        movedX.fetch_add(dx, std::memory_order_relaxed);
    if (dy != 0)
        movedY.fetch_add(dy, std::memory_order_relaxed);
    if (dx != 0 || dy != 0)
        moved.store(true, std::memory_order_release);

    // Buttons are active low: left bit 2, middle bit 1, right bit 0.
    uint8_t b = buttonState;
    // Active low: a press clears the bit and a release sets it, so 0x87 means no button is held.
    auto apply = [&b](int change, uint8_t bit) {
        if (change > 0)
            b &= ~bit;
        else if (change < 0)
            b |= bit;
    };
    apply(left, 0x04);
    apply(middle, 0x02);
    apply(right, 0x01);
    // Without a button change there is no packet here; movement alone is picked up by
    // TakeNextPacket.
    if (middle == 0 && right == 0 && left == 0)
        return;
    buttonState = b;
    // Every button event makes a packet, even one that changes nothing.
    const uint32_t t = buttonTail.load(std::memory_order_relaxed);
    // When 64 events are already waiting, this event is dropped, although buttonState has already
    // taken it.
    if (t - buttonHead.load(std::memory_order_acquire) < kButtonQueueSize) {
        buttonQueue[t % kButtonQueueSize] = b;
        buttonTail.store(t + 1, std::memory_order_release);
    }
}

void MousePoly08::TakeNextPacket()
{
    uint8_t status = lastButtons.load(std::memory_order_relaxed);
    bool want = false;
    const uint32_t h = buttonHead.load(std::memory_order_relaxed);
    if (h != buttonTail.load(std::memory_order_acquire)) {
        status = buttonQueue[h % kButtonQueueSize];
        buttonHead.store(h + 1, std::memory_order_release);
        lastButtons.store(status, std::memory_order_relaxed);
        want = true;
    }
    int x = 0, y = 0;
    // Example: an accumulated X of 300 sends 127 and leaves 173, and setting the flag again makes
    // the next packet carry it.
    if (moved.exchange(false, std::memory_order_acquire)) {
        x = ClampToByte(movedX.load(std::memory_order_relaxed));
        y = ClampToByte(movedY.load(std::memory_order_relaxed));
        movedX.fetch_sub(x, std::memory_order_relaxed);
        movedY.fetch_sub(y, std::memory_order_relaxed);
        // What did not fit in a signed byte goes with the next packet.
        if (movedX.load(std::memory_order_relaxed) != 0 || movedY.load(std::memory_order_relaxed) != 0)
            moved.store(true, std::memory_order_release);
        // Unchanged buttons plus zero movement send nothing.
        want = want || x != 0 || y != 0;
    }
    if (!want)
        return;
    packet = {status, uint8_t(int8_t(x)), uint8_t(int8_t(y))};
    pending = true;
}

int MousePoly08::Tick(int clock, int cycles)
{
    // True when this call may take a new packet, so the clock is capped only for a freshly found
    // one.
    const bool found = !pending;
    if (!pending)
        TakeNextPacket();
    if (!cpu || !pending)
        return kQuietNothingDue;
    interruptClock += cycles;
    if (found)
        interruptClock = StartCount(interruptClock, kPacketClocks);
    if (interruptClock > kPacketClocks) {
        interruptClock -= kPacketClocks;
        // Every period restarts the packet at its first byte, even if the computer stopped
        // partway.
        senderState = 1;
        byteIndex = 0;
        cpu->Interrupt();   // refused while interrupts are off; asked again 20 ms later
    }
    return std::max(kPacketClocks - interruptClock, 0);
}

uint8_t MousePoly08::ReadPort(uint8_t port, int clock)
{
    switch (senderState) {
    case 1:
        shift = packet[byteIndex];
        bitsLeft = 8;
        senderState = 2;
        // Start bit: the byte is loaded here and bit 7 reads low.
        return 0x00;
    case 2: {
        // Data goes least significant bit first; for example, status 0x87 reads high, high, high,
        // then four lows, then high.
        const uint8_t bit = (shift & 1) ? 0x80 : 0x00;
        shift >>= 1;
        if (--bitsLeft == 0)
            senderState = 3;
        return bit;
    }
    case 3:
        if (++byteIndex < 3) {
            senderState = 1;
        } else {
            senderState = 0;
            pending = false;
        }
        return 0x80;
    default:
        // Idle and stop bits read high.
        return 0x80;
    }
}
