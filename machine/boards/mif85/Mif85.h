#pragma once
// The MIF 85 sound board: a Philips SAA1099 on ports ECh-EFh. ECh bit 0 enables the board (and
// with it the timer board's interrupt, which the board gates), EEh writes the selected SAA1099
// register, EFh selects one; EDh is not decoded. The board keeps a copy of the 32 registers
// for snapshots. Its samples reach the sound driver as source 2 through Generate.
//
// Ports and Generate run on the emulation thread (Generate from the driver's mix); LoadState
// with the emulation paused.

#include <array>
#include <cstdint>

#include "ChipSAA1099.h"
#include "PeripheralDevice.h"

class Mif85 : public PeripheralDevice {
public:
    static constexpr int kRegisters = 32;

    Mif85();

    void WritePort(uint8_t port, uint8_t value, int clock) override;
    uint8_t ReadPort(uint8_t port, int clock) override { return 0xFF; }
    void Reset() override;
    int GetType() const override { return kDeviceMif85; }

    // The timer board's interrupt gate: its counter 0 interrupts only while this is true.
    bool IsEnabled() const { return enable_ & 1; }
    uint8_t EnableByte() const { return enable_; }
    uint8_t Address() const { return address_; }

    // The sound driver's generator: count interleaved stereo frames at 44100 Hz.
    void Generate(int16_t* frames, int count) { chip_.GenerateMany(frames, count); }

    // Snapshot state: the register copy (returns 32), and its restoring, which writes every
    // register to the chip in order 0 to 31 and then sets the enable byte.
    int GetRegisters(uint8_t* out) const;
    void LoadState(uint8_t enable, const uint8_t* registers);

private:
    ChipSAA1099 chip_;
    uint8_t enable_ = 0;
    std::array<uint8_t, kRegisters> reg_{};
    uint8_t address_ = 0;
};
