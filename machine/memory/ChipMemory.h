#pragma once
// The address space of the emulated processor: monitor ROM and RAM of one model, and for every
// address whether a read or a write reaches ROM, RAM or nothing. An unmapped read gives FFh and an
// unmapped write is dropped. After a reset every map shows its reset map, in which the monitor ROM
// is also visible at address 0 so that the processor starts in it; the system port ends it.
//
// Each model describes its mapping through Map; the processor's byte and word accesses go through
// a cache of 1 KB page pointers built from Map whenever the mapping changes, so the hot path is one
// table index. Pages that Map cannot give whole (unmapped, ROM on a write, the Consul 2717's
// exchanged video area) are left out of the cache and take the slow path through Map.

#include <cstdint>
#include <memory>

#include "PeripheralDevice.h"

class ChipMemory {
public:
    static constexpr int kRead = 1;
    static constexpr int kWrite = 2;
    static constexpr int kMaxRomKB = 16;

    virtual ~ChipMemory();
    ChipMemory(const ChipMemory&) = delete;
    ChipMemory& operator=(const ChipMemory&) = delete;

    virtual void Reset() = 0;        // turn the reset map on
    virtual void EndReset() = 0;     // turn it off; nothing when it is off
    virtual uint8_t* VideoRam() = 0; // start of the 16 KB video RAM in the RAM buffer
    virtual int GetPageReg() const { return 0; }
    virtual void SetPageReg(int value) {}

    // For 0 <= address <= FFFFh and 1 <= length <= 10000h: the number of bytes, at most length,
    // that lie contiguously behind *pointer with one mapping; -1 and no pointer when the address
    // is out of range, unmapped, or a write that no memory takes. mode: kRead or kWrite.
    int Map(int address, int length, uint8_t** pointer, int mode);

    // Always inlined: the processor's loops keep their registers in host registers only when
    // nothing of an instruction is left out of line.
    [[gnu::always_inline]] uint8_t ReadByte(int address)
    {
        if (static_cast<unsigned>(address) > 0xFFFF)
            return 0xFF;
        const uint8_t* page = fastRead[address >> 10];
        return page ? page[address & 0x3FF] : ReadSlow(address);
    }
    [[gnu::always_inline]] void WriteByte(int address, uint8_t value)
    {
        if (static_cast<unsigned>(address) > 0xFFFF)
            return;
        uint8_t* page = fastWrite[address >> 10];
        if (page)
            page[address & 0x3FF] = value;
        else
            WriteSlow(address, value);
    }
    [[gnu::always_inline]] uint16_t ReadWord(int address)
    {
        return uint16_t(ReadByte(address) | (ReadByte((address + 1) & 0xFFFF) << 8));
    }
    [[gnu::always_inline]] void WriteWord(int address, uint16_t value)
    {
        WriteByte(address, uint8_t(value));
        WriteByte((address + 1) & 0xFFFF, uint8_t(value >> 8));
    }

    // Copy run by run as Map gives them; false on bad arguments or at the first unmapped run
    // (the runs copied before it stay copied).
    bool ReadBlock(uint8_t* destination, int address, int length);
    bool WriteBlock(int address, const uint8_t* source, int length);

    // Copies the image to the start of the ROM and fills the rest with FFh; false for an empty or
    // too long image, which leaves the ROM as it was.
    bool LoadRom(const uint8_t* data, int length);
    // Monitor ROM split into two 4 KB halves (PMD 85-2, PMD 85-2A); takes effect at the next Reset.
    void SetSplit8k(bool on);

    // Flags. allRam: outside the reset map, reads see RAM in place of ROM. remap: the Consul 2717's
    // video-area address exchange.
    bool ResetMap() const { return resetMap; }
    bool AllRam() const { return allRam; }
    bool Remap() const { return remap; }
    bool Ram256k() const { return ram256k; }
    bool Split8k() const { return split8k; }
    bool AllRamSwitchable() const { return allRamSwitchable; }
    void SetAllRam(bool on);
    void SetRemap(bool on);

    int RomKB() const { return romKB; }
    int RomSize() const { return romSize; }
    int RamSize() const { return ramSize; }
    const uint8_t* RomData() const { return rom.get(); }

protected:
    ChipMemory(int romKBArg, int ramSizeArg);

    // The model's mapping for a checked address and length.
    virtual int MapChecked(int address, int length, uint8_t** pointer, int mode) = 0;
    // Every model calls this after it changes its tables.
    void RefreshFastTables();

    // The ROM buffer always spans the largest monitor ROM, filled with FFh past the image, so a
    // mapped page never reaches past it whatever the ROM size.
    std::unique_ptr<uint8_t[]> rom;
    std::unique_ptr<uint8_t[]> ram;
    int romKB;
    int romSize;
    int ramSize;

    bool resetMap = false;
    bool allRam = false;
    bool remap = false;
    bool ram256k = false;
    bool split8k = false;
    bool allRamSwitchable = false;

private:
    uint8_t ReadSlow(int address);
    void WriteSlow(int address, uint8_t value);

    uint8_t* fastRead[64] = {};
    uint8_t* fastWrite[64] = {};
};

// PMD 85-1, PMD 85-2, Didaktik Alfa and Alfa 2: 48 KB RAM, 4 KB pages with an access mask each.
class ChipMemory12 : public ChipMemory {
public:
    explicit ChipMemory12(int romKB);
    void Reset() override;
    void EndReset() override;
    uint8_t* VideoRam() override { return ram.get() + 0x8000; }

protected:
    int MapChecked(int address, int length, uint8_t** pointer, int mode) override;

private:
    void SetPage(int index, uint8_t* base, uint8_t access);
    uint8_t* pages[16] = {};
    uint8_t access[16] = {};   // 1 read, 2 write, 3 both, 0 none
};

// PMD 85-2A: 64 KB RAM, 1 KB pages; writes always reach the RAM, also beneath the ROM.
class ChipMemory2A : public ChipMemory {
public:
    explicit ChipMemory2A(int romKB);
    void Reset() override;
    void EndReset() override;
    uint8_t* VideoRam() override { return ram.get() + 0xC000; }

protected:
    int MapChecked(int address, int length, uint8_t** pointer, int mode) override;

private:
    uint8_t* readTable[64] = {};
    uint8_t* writeTable[64] = {};
};

// The paging register of the 256 KB maps on port 6Dh:
// value = RAM page + 16 x window (which 16 KB quarter shows it) + 64 x video (video RAM in page 7).
// kEntries is the number of read and write table entries that cover the 64 KB address space.
template <int kEntries>
class ChipMemoryPaged : public ChipMemory, public PeripheralDevice {
public:
    uint8_t* VideoRam() override { return ram.get() + (video ? 0x1C000 : 0xC000); }
    int GetPageReg() const override { return page + 16 * window + 64 * video; }
    void SetPageReg(int value) override
    {
        MapWindow(readTable, true, window, window);
        MapWindow(writeTable, false, window, window);
        page = value & 0x0F;
        window = (value >> 4) & 3;
        video = (value >> 6) & 1;
        MapWindow(readTable, true, window, page);
        MapWindow(writeTable, false, window, page);
        RefreshFastTables();
    }

    void WritePort(uint8_t port, uint8_t value, int) override
    {
        if (port == 0x6D)
            SetPageReg(value);
    }
    uint8_t ReadPort(uint8_t port, int) override { return port == 0x6D ? uint8_t(GetPageReg()) : 0xFF; }
    int GetType() const override { return kDeviceMemoryPaging; }

protected:
    explicit ChipMemoryPaged(int romKBArg) : ChipMemory(romKBArg, 262144)
    {
        ram256k = true;
        allRamSwitchable = true;
    }
    // Shows RAM page p in window w of one table; the read table keeps the model's ROM in front.
    virtual void MapWindow(uint8_t** table, bool isReadTable, int w, int p) = 0;

    uint8_t* readTable[kEntries] = {};
    uint8_t* writeTable[kEntries] = {};
    int page = 0, window = 0, video = 0;
};

// PMD 85-2A with 256 KB RAM and the paging register.
class ChipMemory2AEx : public ChipMemoryPaged<64> {
public:
    explicit ChipMemory2AEx(int romKB);
    void Reset() override;   // also the device reset
    void EndReset() override;

protected:
    int MapChecked(int address, int length, uint8_t** pointer, int mode) override;
    void MapWindow(uint8_t** table, bool isReadTable, int window, int page) override;

private:
    bool IsRomEntry(int entryInWindow) const;
};

// PMD 85-3: 64 KB RAM, 8 KB pages; the monitor ROM stays at E000h-FFFFh.
class ChipMemory3 : public ChipMemory {
public:
    explicit ChipMemory3(int romKB = 8);
    void Reset() override;
    void EndReset() override;
    uint8_t* VideoRam() override { return ram.get() + 0xC000; }

protected:
    int MapChecked(int address, int length, uint8_t** pointer, int mode) override;

private:
    uint8_t* readTable[8] = {};
    uint8_t* writeTable[8] = {};
};

// PMD 85-3 with 256 KB RAM and the paging register.
class ChipMemory3Ex : public ChipMemoryPaged<8> {
public:
    explicit ChipMemory3Ex(int romKB = 8);
    void Reset() override;   // also the device reset
    void EndReset() override;

protected:
    int MapChecked(int address, int length, uint8_t** pointer, int mode) override;
    void MapWindow(uint8_t** table, bool isReadTable, int window, int page) override;
};

// Consul 2717 and Mato: 64 KB RAM and a 16 KB ROM window at 8000h-BFFFh (also at 0000h-3FFFh in
// the reset map), without page tables.
class ChipMemoryRomWindow : public ChipMemory {
public:
    void Reset() override;
    void EndReset() override;
    uint8_t* VideoRam() override { return ram.get() + 0xC000; }

protected:
    ChipMemoryRomWindow(int romKB, bool exchangesVideoArea);
    int MapChecked(int address, int length, uint8_t** pointer, int mode) override;

private:
    bool exchangesVideoArea;
};

class ChipMemoryC2717 : public ChipMemoryRomWindow {
public:
    explicit ChipMemoryC2717(int romKB = 16);
};

class ChipMemoryMato : public ChipMemoryRomWindow {
public:
    ChipMemoryMato(int romKB, bool allRamSwitchable);
};
