/*
 * Maps the PMD 85-1 and PMD 85-2 as sixteen 4 KB entries, each a base pointer with an access mask.
 * Reset and EndReset rewrite every entry through SetPage and then refresh the cache. MapChecked
 * ANDs the mask with the mode, so kRead (1) and kWrite (2) each test their own bit.
 */
#include "ChipMemory.h"

namespace {
constexpr uint8_t kNone = 0, kR = 1, kRW = 3;
}

ChipMemory12::ChipMemory12(int romKBArg) : ChipMemory(romKBArg, 49152)
{
    Reset();
}

void ChipMemory12::SetPage(int index, uint8_t* base, uint8_t acc)
{
    // The pair stays consistent: no access gives a null pointer and a null base gives access 0, so
    // MapChecked never returns a run behind a null pointer.
    pages[index] = acc ? base : nullptr;
    access[index] = base ? acc : kNone;
}

void ChipMemory12::Reset()
{
    resetMap = true;
    uint8_t* r0 = rom.get();
    uint8_t* r1 = split8k ? rom.get() + 0x1000 : r0;
    // In the reset map 4000h-7FFFh and C000h-FFFFh both show the upper 16 KB of RAM, so a byte
    // written at 4000h reads back at C000h.
    uint8_t* upperRam = ram.get() + 0x8000;
    SetPage(0, r0, kR);
    SetPage(1, nullptr, kNone);
    SetPage(2, r1, kR);
    SetPage(3, nullptr, kNone);
    for (int i = 0; i < 4; ++i) {
        SetPage(4 + i, upperRam + i * 0x1000, kRW);
        SetPage(12 + i, upperRam + i * 0x1000, kRW);
    }
    SetPage(8, r0, kR);
    SetPage(9, nullptr, kNone);
    SetPage(10, r1, kR);
    SetPage(11, nullptr, kNone);
    RefreshFastTables();
}

void ChipMemory12::EndReset()
{
    if (!resetMap)
        return;
    resetMap = false;
    for (int i = 0; i < 8; ++i)
        SetPage(i, ram.get() + i * 0x1000, kRW);
    for (int i = 8; i < 12; ++i)
        SetPage(i, nullptr, kNone);
    if (split8k) {
        SetPage(8, rom.get(), kR);
        SetPage(10, rom.get() + 0x1000, kR);
    } else {
        // The page count rounds up, so 6 KB needs 2 pages. An image of up to 8 KB is mirrored at
        // A000h; 12 KB fills 8000h-AFFFh and leaves B000h unmapped.
        const int romPages = (romKB + 3) / 4;
        for (int i = 0; i < romPages; ++i) {
            SetPage(8 + i, rom.get() + i * 0x1000, kR);
            if (romKB <= 8)
                SetPage(10 + i, rom.get() + i * 0x1000, kR);
        }
    }
    RefreshFastTables();
}

int ChipMemory12::MapChecked(int address, int length, uint8_t** pointer, int mode)
{
    const int index = address >> 12;
    // Access 0 fails both modes, and ROM (1) fails a write.
    if (!(access[index] & mode))
        return -1;
    const int offset = address & 0xFFF;
    *pointer = pages[index] + offset;
    return std::min(length, 0x1000 - offset);
}
