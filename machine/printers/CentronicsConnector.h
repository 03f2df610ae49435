#pragma once
// The Centronics connector's handshake, shared by the printer and the capture file. On the GPIO
// board the port (A or B) runs in 8255 mode 1 output: the computer's write pulls /OBF low (PC7
// for port A, PC1 for port B) and the printer answers with a pulse on /ACK (PC6, PC2). On the
// IMS-2 interface a rising edge of line 7 strobes the byte off the bus and the printer drops
// line 1 (ready) until 30 clocks after its acknowledge.
// The hooks are set at the board's reset, as the board's reset would clear the 8255's mode.

#include <cstdint>

#include "BoundCallback.h"

class IifGPIO;
class IifIMS2;

class CentronicsConnector {
public:
    using ByteCallback = BoundCallback<void(uint8_t)>;
    static constexpr int kReadyClocks = 30;

    // board or ims2 (one of them); port 0 A, 1 B; the received bytes go to onByte.
    CentronicsConnector(IifGPIO* board, int port, bool invertData, IifIMS2* ims2, ByteCallback onByte);
    ~CentronicsConnector();
    CentronicsConnector(const CentronicsConnector&) = delete;
    CentronicsConnector& operator=(const CentronicsConnector&) = delete;

    void Detach();   // forgets both boards
    void Acknowledge();
    void Tick(int cycles);   // the ready countdown
    // Cycles that may pass before the ready countdown runs out.
    int QuietCycles() const { return readyCountdown > 0 ? readyCountdown - 1 : kQuietNothingDue; }
    // Strobe level and countdown cleared, the IMS-2 ready line set.
    void ResetHandshake();

    bool Connected() const { return connected; }

private:
    void Connect();
    void Disconnect();
    void OnControlWord(uint8_t control);
    void OnStrobe();

    IifGPIO* board;
    int port;
    bool invert;
    IifIMS2* ims2;
    ByteCallback onByte;

    bool connected = false;
    bool obfWasLow = false;
    bool imsStrobe = false;
    int readyCountdown = 0;

    BoundCallback<void()> previousBefore, previousAfter, previousStrobe, previousImsStrobe;
    BoundCallback<void(uint8_t)> previousControl;
};
