/*
 * Emulates ROM cartridge modules read through the inherited 8255. Matching ports reach its four
 * registers, and a read of port A first fetches the ROM byte that ports B and C address, inside
 * the window a subclass places. The mega module adds a page register.
 */
#include "RomModule.h"

#include <algorithm>
#include <cstring>

RomModuleBase::RomModuleBase(int size) : rom(size_t(size), 0xFF)
{
    SetReadClosure(kPortA, MakeCallback<&RomModuleBase::OnReadPortA>(this));
}

void RomModuleBase::WritePort(uint8_t port, uint8_t value, int clock)
{
    // Masking ignores port bits 4-6, so F8h acts like 88h.
    if ((port & 0x8F) >= 0x88 && (port & 0x8F) <= 0x8B)
        Write(port & 3, value);
}

uint8_t RomModuleBase::ReadPort(uint8_t port, int clock)
{
    if ((port & 0x8F) < 0x88 || (port & 0x8F) > 0x8B)
        return 0xFF;
    return Read(port & 3);
}

void RomModuleBase::Reset()
{
    ChipPIO8255::Reset(false);
}

bool RomModuleBase::LoadPages(int slot, int count, const uint8_t* data)
{
    // Comparing count with SizeKB() - slot avoids overflow from a huge count.
    if (!data || count < 1 || slot < 0 || slot >= SizeKB() || count > SizeKB() - slot)
        return false;
    std::memcpy(rom.data() + size_t(slot) * 1024, data, size_t(count) * 1024);
    return true;
}

void RomModuleBase::Clear()
{
    std::fill(rom.begin(), rom.end(), uint8_t(0xFF));
}

// Port A's input is the ROM byte at the address that ports B and C present.
void RomModuleBase::OnReadPortA()
{
    int address = GetOutput(1) | (GetOutput(2) << 8);
    SetInput(0, address < 0x8000 ? rom[size_t(WindowOffset() + address)] : 0xFF);
}

void RomMegaModule::WritePort(uint8_t port, uint8_t value, int clock)
{
    if (port == kPagePort) {
        SetPage(value);
        return;
    }
    RomModuleBase::WritePort(port, value, clock);
}

void RomMegaModule::Reset()
{
    RomModuleBase::Reset();
    SetPage(0);
}
