#pragma once
// Intel 8255 programmable parallel interface: ports A, B and C in modes 0, 1 and 2, with the
// handshake lines of port C, bit set/reset and the interrupt enables.
// Register numbers follow the address lines: 0 port A, 1 port B, 2 port C, 3 control.
// The device on the pins drives the inputs with SetInput and reads the outputs with GetOutput;
// the chip tells it about writes, reads and mode changes through bound callbacks.

#include <cstdint>

#include "BoundCallback.h"

class ChipPIO8255 {
public:
    // Callback slots of SetWriteClosure and SetReadClosure
    enum Closure { kPortA = 0, kPortB = 1, kPortC = 2, kPortCUpper = 4, kPortCLower = 5 };

    static constexpr int kStateSize = 5;
    static constexpr int kExtendedStateSize = 10;

    // Without reset the registers stay undefined until the owning board resets the chip.
    explicit ChipPIO8255(bool reset = true);
    virtual ~ChipPIO8255() = default;
    ChipPIO8255(const ChipPIO8255&) = delete;
    ChipPIO8255& operator=(const ChipPIO8255&) = delete;

    // Mode 0 with all three ports input (control word 9Bh).
    void Reset(bool clearCallbacks);
    void ClearClosures();

    // CPU side
    void Write(int reg, uint8_t value);
    uint8_t Read(int reg);   // may run read callbacks and clear the input handshake

    // Callbacks; each setter returns the one it replaces
    PortCallback SetWriteClosure(int index, PortCallback cb);
    PortCallback SetReadClosure(int index, PortCallback cb);
    ModeCallback SetModeClosure(ModeCallback cb);

    // Peripheral side: the pins a board wires
    void SetInput(int port, uint8_t value);
    void SetInputBit(int port, int bit, bool level);
    uint8_t GetOutput(int port) const;
    bool GetOutputBit(int port, int bit) const;

    // State record: control, port C, output B, output A, interrupt enables;
    // the extended form adds the pins and input latches for the peripheral-state view.
    int SaveState(uint8_t* record, bool extended) const;
    void LoadState(const uint8_t* record);

    // Register view for tests and the state window
    uint8_t Control() const { return control; }
    uint8_t PortCLatch() const { return portC; }

private:
    int GroupAMode() const { return (control >> 5) & 3; }
    bool GroupBMode1() const { return control & 0x04; }
    bool PortAInput() const { return control & 0x10; }
    bool PortBInput() const { return control & 0x02; }
    bool UpperInput() const { return control & 0x08; }
    bool LowerInput() const { return control & 0x01; }

    void SetMode(uint8_t value);
    void BitSetReset(uint8_t value);
    void RecomputeIntrA();
    void NotifyPortC(uint8_t oldValue, uint8_t newValue);
    static int SlotOf(int index);

    uint8_t control = 0x9B;
    uint8_t inputA = 0xFF, inputB = 0xFF, inputC = 0xFF;
    uint8_t strobedA = 0, strobedB = 0;
    uint8_t outputA = 0, outputB = 0;
    // Output bits and, in modes 1 and 2, the handshake status: INTR A bit 3, IBF A bit 5,
    // OBF A bit 7 (1: output buffer free), INTR B bit 0, IBF/OBF B bit 1.
    uint8_t portC = 0;
    bool inteAIn = false, inteAOut = false, inteB = false;

    PortCallback writeClosures[5];   // A, B, C, C upper, C lower
    PortCallback readClosures[5];
    ModeCallback modeClosure;
};
