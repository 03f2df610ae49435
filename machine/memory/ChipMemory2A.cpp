/*
 * Maps the PMD 85-2A, with 64 KB or with 256 KB and paging, as 64 entries of 1 KB in separate read
 * and write tables. The write table always points into RAM, and the read table carries ROM
 * wherever it is visible. PlaceResetRom lays out both the reset map ROM and the ROM window;
 * EndReset puts RAM back only in 0000h-7FFFh, so the window at 8000h keeps its ROM. In MapTables,
 * allRam outside the reset map sends reads through the write table, so RAM beneath the ROM shows
 * without rebuilding the tables.
 */
#include "ChipMemory.h"

#include <algorithm>

namespace {
constexpr int kKB = 1024;

// The monitor ROM of the reset map and the ROM window at 8000h-BFFFh, shared by both PMD 85-2A maps.
void PlaceResetRom(uint8_t** readTable, uint8_t* rom, int romKB, bool split8k)
{
    // The reset map shows the first 4 KB at 0000h, and at 2000h (entries 8-11) either the second
    // half when split or the first 4 KB again.
    for (int k = 0; k < 4; ++k) {
        readTable[k] = rom + k * kKB;
        // With split the second half is always taken as kilobytes 4-7, even for a 5 KB image; the
        // FFh filler of the full-size buffer covers the rest.
        readTable[8 + k] = rom + (split8k ? 4 + k : k) * kKB;
    }
    // When split, the first 4 KB sits at 8000h and the remainder from A000h: a 6 KB image fills
    // 8000h-8FFFh and A000h-A7FFh, and 9000h stays RAM.
    if (split8k) {
        for (int k = 0; k < 4; ++k)
            readTable[32 + k] = rom + k * kKB;
        for (int k = 4; k < romKB; ++k)
            readTable[40 + k - 4] = rom + k * kKB;
    } else {
        // When not split, the image starts at 8000h and is mirrored at A000h if it is at most 8
        // KB. A 6 KB image fills 8000h-97FFh and A000h-B7FFh, so 9800h reads RAM.
        for (int k = 0; k < romKB; ++k) {
            readTable[32 + k] = rom + k * kKB;
            if (romKB <= 8)
                readTable[40 + k] = rom + k * kKB;
        }
    }
}

int MapTables(uint8_t* const* readTable, uint8_t* const* writeTable, bool readFromWriteTable,
              int address, int length, uint8_t** pointer, int mode)
{
    // Writes always use the write table.
    uint8_t* const* table = (mode == ChipMemory::kWrite || readFromWriteTable) ? writeTable : readTable;
    uint8_t* base = table[address >> 10];
    if (!base)
        return -1;
    const int offset = address & 0x3FF;
    *pointer = base + offset;
    // Runs end at 1 KB boundaries because each table entry can point anywhere.
    return std::min(length, kKB - offset);
}
}  // namespace

// ---- PMD 85-2A, 64 KB

ChipMemory2A::ChipMemory2A(int romKBArg) : ChipMemory(romKBArg, 65536)
{
    allRamSwitchable = true;
    Reset();
}

void ChipMemory2A::Reset()
{
    resetMap = true;
    for (int i = 0; i < 64; ++i) {
        writeTable[i] = ram.get() + i * kKB;
        readTable[i] = writeTable[i];
    }
    PlaceResetRom(readTable, rom.get(), romKB, split8k);
    RefreshFastTables();
}

void ChipMemory2A::EndReset()
{
    if (!resetMap)
        return;
    resetMap = false;
    // Only entries 0-31 go back to RAM; the ROM window entries set by PlaceResetRom stay.
    for (int i = 0; i < 32; ++i)
        readTable[i] = ram.get() + i * kKB;
    RefreshFastTables();
}

int ChipMemory2A::MapChecked(int address, int length, uint8_t** pointer, int mode)
{
    return MapTables(readTable, writeTable, allRam && !resetMap, address, length, pointer, mode);
}

// ---- PMD 85-2A, 256 KB with paging

ChipMemory2AEx::ChipMemory2AEx(int romKBArg) : ChipMemoryPaged(romKBArg)
{
    Reset();
}

// k is an entry inside window 2 (8000h-BFFFh), matching where PlaceResetRom puts ROM after the
// reset map. An unsplit 6 KB image gives entries 0-5 and 8-13; a split one gives 0-3 and 8-9; a 12
// KB image gives 0-11.
bool ChipMemory2AEx::IsRomEntry(int k) const
{
    if (split8k)
        return k < 4 || (k >= 8 && k < romKB + 4);
    if (romKB > 8)
        return k < romKB;
    return k < romKB || (k >= 8 && k < romKB + 8);
}

void ChipMemory2AEx::MapWindow(uint8_t** table, bool isReadTable, int w, int p)
{
    for (int k = 0; k < 16; ++k) {
        // Only the read table skips ROM entries, so writes into the window still reach the paged
        // RAM.
        if (isReadTable && w == 2 && IsRomEntry(k))
            continue;   // the ROM window stays in front of the page
        table[w * 16 + k] = ram.get() + p * 0x4000 + k * kKB;
    }
}

void ChipMemory2AEx::Reset()
{
    resetMap = true;
    // The register is zeroed and window w shows page w, so the 256 KB map starts out the same as
    // the 64 KB one.
    page = window = video = 0;
    for (int w = 0; w < 4; ++w) {
        MapWindow(readTable, true, w, w);
        MapWindow(writeTable, false, w, w);
    }
    // This runs after MapWindow so that the reset ROM overrides the RAM just mapped.
    PlaceResetRom(readTable, rom.get(), romKB, split8k);
    RefreshFastTables();
}

void ChipMemory2AEx::EndReset()
{
    if (!resetMap)
        return;
    resetMap = false;
    // A page paged in during the reset map goes back, so the register and the tables agree again.
    MapWindow(readTable, true, window, window);
    MapWindow(writeTable, false, window, window);
    page = window = video = 0;
    // Windows 0 and 1 of the read table are rebuilt from RAM because the reset ROM lies in entries
    // 0-3 and 8-11; window 2 keeps its ROM window.
    MapWindow(readTable, true, 0, 0);
    MapWindow(readTable, true, 1, 1);
    RefreshFastTables();
}

int ChipMemory2AEx::MapChecked(int address, int length, uint8_t** pointer, int mode)
{
    return MapTables(readTable, writeTable, allRam && !resetMap, address, length, pointer, mode);
}
