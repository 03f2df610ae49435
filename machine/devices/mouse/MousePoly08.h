#pragma once
// The Poly-08 serial mouse: a packet of three bytes (status, X movement, Y movement) goes out bit
// by bit on bit 7 of port 8Ch, one bit per read, framed by a start bit (0) and a stop bit (1).
// While a packet waits, the mouse requests an interrupt every 20 ms and starts the packet over
// until the computer has read all 30 bits.
//
// Movement and button changes from the GUI thread are collected until the next packet: movement
// adds up (a packet carries at most a signed byte per axis, the rest follows in the next one) and
// button changes queue up, one per packet, so a click made while a packet waits is not lost.

#include <array>
#include <atomic>
#include <cstdint>

#include "MouseBase.h"

class ChipCpu8080;

class MousePoly08 : public MouseBase {
public:
    static constexpr int kPacketClocks = 40960;   // 20 ms
    static constexpr uint8_t kNoButtons = 0x87;   // bits 0-2 set: no button held; bit 7 set

    MousePoly08(int scale, int originX, int originY);

    uint8_t ReadPort(uint8_t port, int clock) override;
    int GetType() const override { return kDeviceMousePoly08; }
    int Tick(int clock, int cycles) override;
    void Move(int x, int y, int middle, int right, int left) override;

    void SetCpu(ChipCpu8080* processor) { cpu = processor; }

    bool PacketPending() const { return pending; }
    // The packet as the computer will read it: status, X, Y.
    std::array<uint8_t, 3> Packet() const { return packet; }

private:
    void TakeNextPacket();

    ChipCpu8080* cpu = nullptr;

    // Emulation thread
    std::array<uint8_t, 3> packet{kNoButtons, 0, 0};
    bool pending = false;
    int interruptClock = 0;
    int senderState = 0;   // 0 idle, 1 start bit, 2 data bits, 3 stop bit
    int byteIndex = 0;
    int bitsLeft = 0;
    uint8_t shift = 0;

    // GUI thread to emulation thread
    std::atomic<int> movedX{0}, movedY{0};
    std::atomic<bool> moved{false};
    uint8_t buttonState = kNoButtons;   // GUI thread's view
    std::atomic<uint8_t> lastButtons{kNoButtons};
    static constexpr int kButtonQueueSize = 64;
    std::array<uint8_t, kButtonQueueSize> buttonQueue{};
    std::atomic<uint32_t> buttonHead{0}, buttonTail{0};
};
