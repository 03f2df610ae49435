/*
 * Maps the PMD 85-3, with 64 KB or with 256 KB and paging, as eight 8 KB entries in separate read
 * and write tables. In the reset map every read entry points to the start of the ROM, so the 8 KB
 * monitor shows throughout, while writes reach RAM. EndReset gives entries 0-6 RAM reads again,
 * and entry 7 (E000h-FFFFh) keeps the monitor. With allRam outside the reset map, MapTables reads
 * through the write table.
 */
#include "ChipMemory.h"

#include <algorithm>

namespace {
constexpr int k8K = 0x2000;

int MapTables(uint8_t* const* readTable, uint8_t* const* writeTable, bool readFromWriteTable,
              int address, int length, uint8_t** pointer, int mode)
{
    uint8_t* const* table = (mode == ChipMemory::kWrite || readFromWriteTable) ? writeTable : readTable;
    // address >> 13 picks one of the eight 8 KB entries.
    uint8_t* base = table[address >> 13];
    if (!base)
        return -1;
    const int offset = address & (k8K - 1);
    *pointer = base + offset;
    return std::min(length, k8K - offset);
}
}  // namespace

// ---- PMD 85-3, 64 KB

ChipMemory3::ChipMemory3(int romKBArg) : ChipMemory(romKBArg, 65536)
{
    allRamSwitchable = true;
    Reset();
}

void ChipMemory3::Reset()
{
    resetMap = true;
    for (int i = 0; i < 8; ++i) {
        writeTable[i] = ram.get() + i * k8K;
        // Every entry shares one pointer, so 2000h reads the same byte as 0000h.
        readTable[i] = rom.get();   // the 8 KB monitor in every 8 KB of the address space
    }
    RefreshFastTables();
}

void ChipMemory3::EndReset()
{
    if (!resetMap)
        return;
    resetMap = false;
    // Entry 7 is left out, so E000h-FFFFh keeps the monitor ROM.
    for (int i = 0; i < 7; ++i)
        readTable[i] = ram.get() + i * k8K;
    RefreshFastTables();
}

int ChipMemory3::MapChecked(int address, int length, uint8_t** pointer, int mode)
{
    return MapTables(readTable, writeTable, allRam && !resetMap, address, length, pointer, mode);
}

// ---- PMD 85-3, 256 KB with paging

ChipMemory3Ex::ChipMemory3Ex(int romKBArg) : ChipMemoryPaged(romKBArg)
{
    Reset();
}

void ChipMemory3Ex::MapWindow(uint8_t** table, bool isReadTable, int w, int p)
{
    // Each 16 KB window covers two entries, and page p starts at p x 4000h: page 15 starts at
    // 3C000h, the last 16 KB of the 256 KB.
    table[2 * w] = ram.get() + p * 0x4000;
    if (!(isReadTable && w == 3))   // E000h-FFFFh keeps the monitor ROM for reads
        table[2 * w + 1] = ram.get() + p * 0x4000 + k8K;
}

void ChipMemory3Ex::Reset()
{
    resetMap = true;
    page = window = video = 0;
    for (int i = 0; i < 8; ++i) {
        // Reset sets the tables directly instead of through MapWindow: writes go to an identity
        // map of the first 64 KB and every read goes to the monitor.
        writeTable[i] = ram.get() + i * k8K;
        readTable[i] = rom.get();
    }
    RefreshFastTables();
}

void ChipMemory3Ex::EndReset()
{
    if (!resetMap)
        return;
    resetMap = false;
    // A page paged in during the reset map goes back, so the register and the tables agree again.
    MapWindow(writeTable, false, window, window);
    page = window = video = 0;
    for (int i = 0; i < 7; ++i)
        readTable[i] = ram.get() + i * k8K;
    RefreshFastTables();
}

int ChipMemory3Ex::MapChecked(int address, int length, uint8_t** pointer, int mode)
{
    return MapTables(readTable, writeTable, allRam && !resetMap, address, length, pointer, mode);
}
