#pragma once
// A flat 64 KB RAM for processor tests, and a helper that places code in it.

#include <cstring>
#include <initializer_list>

#include "ChipMemory.h"

class FlatMemory : public ChipMemory {
public:
    FlatMemory() : ChipMemory(4, 65536) { RefreshFastTables(); }
    void Reset() override {}
    void EndReset() override {}
    uint8_t* VideoRam() override { return ram.get() + 0xC000; }
    uint8_t* Ram() { return ram.get(); }
    void Put(int address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            ram[address++ & 0xFFFF] = b;
    }

protected:
    int MapChecked(int address, int length, uint8_t** pointer, int) override
    {
        *pointer = ram.get() + address;
        return std::min(length, 0x10000 - address);
    }
};
