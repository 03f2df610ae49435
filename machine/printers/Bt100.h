#pragma once
// The BT-100 needle printer on a port of the GPIO board: the computer drives the head motor
// (left, right), the paper feed and the needle through the port's bits, and reads back the
// head's left-end switch, column marker and step pulses and the paper step pulse in the port C
// half of that side. The mechanics run on the processor clock.
//
// Bt100Lpt passes the same signals to a BT-100 on the host's real parallel port instead.

#include <cstdint>

#include "BoundCallback.h"
#include "PrinterDevice.h"

class IifGPIO;

class Bt100 : public PrinterDevice {
public:
    static constexpr int kHeadStepClocks = 1136;   // pulse low, then high for the rest of a step
    static constexpr int kPulseHighClocks = 568;
    static constexpr int kPaperStepClocks = 33552;
    static constexpr int kLeftEnd = -16;
    static constexpr int kRightEnd = 515;
    static constexpr int kPaperEnd = 820;

    Bt100(IifGPIO* board, int port);   // port 0 A, 1 B
    ~Bt100() override;
    void Detach();

    // Clock listener; answers the cycles that may pass before the next change of a status line.
    int Tick(int clock, int cycles);

    const char* GetName() const override { return "BT-100"; }
    int GetPaperWidth() const override { return 640; }
    int GetPaperHeight() const override { return 820; }
    int GetOriginY() const override { return 50; }
    int GetOriginX() const override { return 91; }
    int GetAreaWidth() const override { return 480; }
    int GetAreaHeight() const override { return 720; }
    bool IsYInverted() const override { return false; }
    int GetDotSize() const override { return 2; }
    uint32_t GetFlags() const override { return 0; }

    // Mechanics as the tests and the state view see them
    int HeadX() const { return x; }
    int PaperY() const { return y; }
    uint8_t StatusNibble() const;

protected:
    void ResetState() override;

private:
    void OnPortWrite();
    void OnStatusRead();
    bool HeadDriven() const;
    int QuietCycles() const;

    IifGPIO* board;
    int port;
    PortCallback previousWrite, previousRead;

    int x = 80, y = 50;
    int headClock = 0, paperClock = 0;
    bool leftEnd = false, columnMarker = false, headPulse = false, paperPulse = false;
    bool moveLeft = false, moveRight = false, paperFeed = false, needleDown = false;
};

class Bt100Lpt {
public:
    Bt100Lpt(IifGPIO* board, int port);
    ~Bt100Lpt();
    void Detach();

private:
    void OnPortWrite();
    void OnStatusRead();

    IifGPIO* board;
    int port;
    PortCallback previousWrite, previousRead;
};
