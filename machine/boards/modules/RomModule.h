#pragma once
// ROM cartridge modules read through an 8255: port B (address bits 0-7) and port C (bits 8-15)
// select a byte of the 32 KB window, which the processor then reads from port A. The module
// answers on every port whose number AND 8Fh is 88h-8Bh. Addresses from 8000h up read FFh.
//   RomModule: 32 KB.
//   RomMegaModule: 1 MB in 32 pages of 32 KB; a write to port 6Fh selects the page.

#include <atomic>
#include <cstdint>
#include <vector>

#include "ChipPIO8255.h"
#include "PeripheralDevice.h"

class RomModuleBase : public PeripheralDevice, public ChipPIO8255 {
public:
    ~RomModuleBase() override = default;

    void WritePort(uint8_t port, uint8_t value, int clock) override;
    uint8_t ReadPort(uint8_t port, int clock) override;
    void Reset() override;

    // Copies count kilobytes of data to kilobyte slot; refused (false, nothing copied) unless
    // count is at least 1 and the kilobytes lie inside the ROM.
    bool LoadPages(int slot, int count, const uint8_t* data);
    void Clear();   // all FFh
    int SizeKB() const { return int(rom.size() / 1024); }

protected:
    explicit RomModuleBase(int size);
    // Where the 32 KB window starts in the ROM.
    virtual int WindowOffset() const { return 0; }

private:
    void OnReadPortA();

    std::vector<uint8_t> rom;
};

class RomModule final : public RomModuleBase {
public:
    static constexpr int kRomSize = 32768;
    RomModule() : RomModuleBase(kRomSize) {}
    int GetType() const override { return kDeviceRomModule; }
};

class RomMegaModule final : public RomModuleBase {
public:
    static constexpr int kRomSize = 1048576;
    static constexpr int kPages = 32;
    static constexpr uint8_t kPagePort = 0x6F;

    RomMegaModule() : RomModuleBase(kRomSize) {}
    int GetType() const override { return kDeviceRomMegaModule; }

    void WritePort(uint8_t port, uint8_t value, int clock) override;
    void Reset() override;   // also back to page 0

    // The page register. The emulated program writes it on the emulation thread; the main
    // window shows and sets it on the GUI thread.
    int Page() const { return page.load(std::memory_order_relaxed); }
    void SetPage(int value) { page.store(value & (kPages - 1), std::memory_order_relaxed); }

protected:
    int WindowOffset() const override { return Page() * 32768; }

private:
    std::atomic<int> page{0};
};
