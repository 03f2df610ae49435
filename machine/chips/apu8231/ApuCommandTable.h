#pragma once
// The 8231A command codes (bit 7, the service request, stripped) with their execution times in
// processor clock cycles.

#include <cstdint>

struct ApuCommandInfo {
    uint8_t code;
    const char* name;
    int cycles;
    int altCycles;   // the short or error case where the command has one, else 0
};

// nullptr for a code the chip does not know
const ApuCommandInfo* FindApuCommand(uint8_t code);
