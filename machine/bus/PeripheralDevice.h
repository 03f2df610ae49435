#pragma once
// A device that the processor addresses with IN and OUT. A board that carries a chip derives from
// PeripheralDevice first and from the chip class second, and maps its ports onto the chip's
// registers in WritePort and ReadPort.

#include <cstdint>

// What GetType reports, one number per kind of board.
enum DeviceType : int {
    kDeviceScreen = 0,         // ScreenPMD85
    kDeviceSystemPio = 1,      // SystemPIO
    kDeviceMemoryPaging = 2,   // ChipMemory2AEx, ChipMemory3Ex
    kDeviceTimer = 3,          // IifTimer
    kDeviceTape = 4,           // IifTape
    kDeviceMouse602 = 5,       // Mouse602
    kDeviceMousePoly08 = 6,    // MousePoly08
    kDeviceRomModule = 7,      // RomModule
    kDeviceRaomModule = 8,     // RaomModule
    kDeviceMusica = 9,         // IfMusica
    kDeviceMif85 = 10,         // Mif85
    kDeviceGpio = 11,          // IifGPIO
    kDeviceIms2 = 12,          // IifIMS2
    kDeviceRomMegaModule = 13, // RomMegaModule
    kDeviceApu = 14,           // IfAPU
    kDeviceMultiplier = 15,    // IfMultiplier
};

class PeripheralDevice {
public:
    // clock: the processor's slice clock at the start of the IN or OUT instruction
    virtual void WritePort(uint8_t port, uint8_t value, int clock) = 0;
    // A port the device does not decode reads FFh.
    virtual uint8_t ReadPort(uint8_t port, int clock) = 0;
    virtual void Reset() {}
    virtual int GetType() const = 0;
    virtual ~PeripheralDevice() = default;
};
