#pragma once
// The 4004/482 joystick interface on the GPIO board: one joystick on port A (read while PC4 is
// high), one on port B (read while PC0 is high), or both. A joystick's byte is active low:
// bit 0 down, 1 up, 2 right, 3 left, 4 fire; bits 5-7 stay 1.
//
// Threads: Poll, Open and Close run on the GUI thread (its 50 ms timer and the pause); the
// emulation thread only reads each joystick's byte in the port's read closure. Deleting the
// interface gives the board back the read closures it replaced, so the joystick must go before
// its board.

#include <atomic>
#include <cstdint>

#include "BoundCallback.h"
#include "GamePad.h"
#include "JoyConfig.h"

class HostKeyState;
class IifGPIO;

class Joy4004482 {
public:
    enum Mode { kPortAOnly = 0, kPortBOnly = 1, kBothPorts = 2 };

    // With both ports, configs holds the record of port A followed by that of port B. A
    // record's device is a position in the controller list as it stands now; the joystick
    // keeps that controller from then on, whatever later rebuilds of the list put there.
    Joy4004482(IifGPIO* board, int mode, const JoyConfig* configs);
    ~Joy4004482();
    Joy4004482(const Joy4004482&) = delete;
    Joy4004482& operator=(const Joy4004482&) = delete;
    void Detach();

    void Open();                // opens the game controllers the configurations name
    void Close(bool release);   // closes them (the pause); release on deletion
    void Poll(const HostKeyState& keys);

    uint8_t PortValue(int slot) const { return connectors[slot].value.load(std::memory_order_relaxed); }

    // Direction 0-7 clockwise from up, or -1: the stick's X and Y (-128..128, Y down) when it
    // is pushed at least threshold per cent of the way; a hat's hundredths of a degree.
    static int AxisDirection(int32_t x, int32_t y, int threshold);
    static int HatDirection(uint32_t pov);
    // FFh with the bits of a direction cleared
    static uint8_t DirectionValue(int direction);

private:
    struct Slot {
        JoyConfig config;
        int32_t instanceId = -1;   // the controller the record named, or -1
        JoyController controller;
        std::atomic<uint8_t> value{0xFF};
    };

    void OnPortARead();
    void OnPortBRead();
    uint8_t ReadKeys(const JoyConfig& c, const HostKeyState& keys) const;
    static uint8_t ReadButtons(const JoyConfig& c, const JoyState& state);
    static uint8_t ReadStick(const JoyConfig& c, const JoyState& state);

    IifGPIO* board;
    int mode;
    Slot connectors[2];
    int slotCount;
    bool shared = false;   // both joysticks on one controller
    bool disabled = true;
    JoyState lastState;
    PortCallback previousA, previousB;
};
