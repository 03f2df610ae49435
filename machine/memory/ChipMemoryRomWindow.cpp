#include "ChipMemory.h"

#include <algorithm>

ChipMemoryRomWindow::ChipMemoryRomWindow(int romKBArg, bool exchanges)
    : ChipMemory(romKBArg, 65536), exchangesVideoArea(exchanges)
{
    allRamSwitchable = true;
}

ChipMemoryC2717::ChipMemoryC2717(int romKBArg) : ChipMemoryRomWindow(romKBArg, true)
{
    Reset();
}

ChipMemoryMato::ChipMemoryMato(int romKBArg, bool switchable) : ChipMemoryRomWindow(romKBArg, false)
{
    allRamSwitchable = switchable;
    Reset();
}

void ChipMemoryRomWindow::Reset()
{
    resetMap = true;
    RefreshFastTables();
}

void ChipMemoryRomWindow::EndReset()
{
    if (!resetMap)
        return;
    resetMap = false;
    RefreshFastTables();
}

int ChipMemoryRomWindow::MapChecked(int a, int length, uint8_t** pointer, int mode)
{
    const bool exchange = exchangesVideoArea && remap;
    if (exchange && a >= 0xC000) {
        // The Consul 2717 shows the bytes 48-63 of each 64-byte video line, which the screen
        // leaves out, as one area from C000h: address bits 4-5 and 12-13 trade places, inverted.
        a = (a & 0xCFCF) | ((~a >> 4 & 3) << 12) | ((~a >> 12 & 3) << 4);
        *pointer = ram.get() + a;
        return std::min(length, 16 - (a & 15));
    }

    const bool romActive = !allRam || resetMap;
    const bool inRom = romActive && ((a >= 0x8000 && a < 0xC000) || (resetMap && a < 0x4000));
    if (inRom) {
        if (mode == kWrite)
            return -1;
        *pointer = rom.get() + (a & 0x3FFF);
        return std::min(length, 0x4000 - (a & 0x3FFF));
    }

    int end = 0x10000;
    if (romActive && a < 0x8000)
        end = 0x8000;
    else if (exchange && a < 0xC000)
        end = 0xC000;   // a run never reaches into the exchanged area
    *pointer = ram.get() + a;
    return std::min(length, end - a);
}
