/*
 * Holds the model-independent part of the address space: buffer allocation, argument checks around
 * each model's MapChecked, the cache of 64 page pointers behind ReadByte and WriteByte, and block
 * copies built from Map runs. Models set their own tables and then call RefreshFastTables.
 * SetAllRam and SetRemap refresh the cache too, since both flags change what MapChecked returns.
 */
#include "ChipMemory.h"

#include <algorithm>
#include <cstring>

// The ROM size is clamped to 4-16 KB (1 becomes 4, 40 becomes 16). Members are initialized in
// declaration order (romKB, romSize, ramSize), so romSize already sees the clamped romKB.
ChipMemory::ChipMemory(int romKBArg, int ramSizeArg)
    : romKB(std::clamp(romKBArg, 4, kMaxRomKB)), romSize(romKB * 1024), ramSize(ramSizeArg)
{
    // The buffer is sized for the largest ROM whatever romKB is, so a mirrored or split page never
    // points past it.
    rom = std::make_unique<uint8_t[]>(kMaxRomKB * 1024);
    std::memset(rom.get(), 0xFF, kMaxRomKB * 1024);
    ram = std::make_unique<uint8_t[]>(ramSize);
    std::memset(ram.get(), 0x00, ramSize);
}

ChipMemory::~ChipMemory() = default;

int ChipMemory::Map(int address, int length, uint8_t** pointer, int mode)
{
    if (pointer)
        *pointer = nullptr;
    // These checks mean MapChecked only ever sees an address of 0000h-FFFFh, a length of 1-10000h
    // and a known mode.
    if (address < 0 || address > 0xFFFF || length < 1 || length > 0x10000)
        return -1;
    if (mode != kRead && mode != kWrite)
        return -1;
    uint8_t* p = nullptr;
    int run = MapChecked(address, length, &p, mode);
    // A model that returns 0 or no pointer counts as unmapped.
    if (run < 1 || !p)
        return -1;
    if (pointer)
        *pointer = p;
    return run;
}

void ChipMemory::RefreshFastTables()
{
    for (int i = 0; i < 64; ++i) {
        uint8_t* p = nullptr;
        // A page is cached only when one mapping covers all 1024 bytes from its start. A 4 KB
        // ChipMemory12 page gives min(1024, 1000h - offset) = 1024 and is cached, but the Consul
        // exchange gives at most 16 and stays on the slow path.
        fastRead[i] = MapChecked(i << 10, 1024, &p, kRead) == 1024 ? p : nullptr;
        p = nullptr;
        fastWrite[i] = MapChecked(i << 10, 1024, &p, kWrite) == 1024 ? p : nullptr;
    }
}

uint8_t ChipMemory::ReadSlow(int address)
{
    uint8_t* p = nullptr;
    // An unmapped read gives FFh.
    return MapChecked(address, 1, &p, kRead) >= 1 && p ? *p : 0xFF;
}

void ChipMemory::WriteSlow(int address, uint8_t value)
{
    uint8_t* p = nullptr;
    if (MapChecked(address, 1, &p, kWrite) >= 1 && p)
        *p = value;
}

bool ChipMemory::ReadBlock(uint8_t* destination, int address, int length)
{
    // Rejecting address + length > 10000h means a block never wraps past FFFFh, unlike ReadWord
    // and WriteWord.
    if (!destination || address < 0 || address > 0xFFFF || length < 1 || length > 0x10000 ||
        address + length > 0x10000)
        return false;
    while (length > 0) {
        uint8_t* p = nullptr;
        // Each run is at most length, so the loop ends; runs copied before a failing one stay
        // copied.
        int run = Map(address, length, &p, kRead);
        if (run < 0)
            return false;
        std::memcpy(destination, p, run);
        destination += run;
        address += run;
        length -= run;
    }
    return true;
}

bool ChipMemory::WriteBlock(int address, const uint8_t* source, int length)
{
    if (!source || address < 0 || address > 0xFFFF || length < 1 || length > 0x10000 ||
        address + length > 0x10000)
        return false;
    while (length > 0) {
        uint8_t* p = nullptr;
        int run = Map(address, length, &p, kWrite);
        if (run < 0)
            return false;
        std::memcpy(p, source, run);
        source += run;
        address += run;
        length -= run;
    }
    return true;
}

bool ChipMemory::LoadRom(const uint8_t* data, int length)
{
    if (!data || length < 1 || length > romSize)
        return false;
    std::memcpy(rom.get(), data, length);
    std::memset(rom.get() + length, 0xFF, kMaxRomKB * 1024 - length);
    return true;
}

void ChipMemory::SetSplit8k(bool on)
{
    // Only ROMs of 5 to 8 KB can be split. No tables are rebuilt here; the next Reset applies the
    // flag.
    split8k = on && romKB > 4 && romKB < 9;
}

void ChipMemory::SetAllRam(bool on)
{
    // An unchanged flag returns early, so the cache is not rebuilt for nothing.
    if (allRam == on)
        return;
    allRam = on;
    RefreshFastTables();
}

void ChipMemory::SetRemap(bool on)
{
    if (remap == on)
        return;
    remap = on;
    RefreshFastTables();
}
