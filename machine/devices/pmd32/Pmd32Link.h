#pragma once
// The computer's side of the PMD 32 link, for the tests and the fuzz target: the GPIO board's
// port A in mode 2 driven through the processor's ports, the unit stepped until it answers.

#include <cstdint>
#include <numeric>
#include <vector>

#include "IifGPIO.h"
#include "Pmd32.h"

class Pmd32Link {
public:
    using Bytes = std::vector<uint8_t>;

    Pmd32Link()
    {
        board.Reset();
        board.WritePort(0x4F, 0xC0, 0);   // group A in mode 2
    }

    static uint8_t Xor(const Bytes& bytes, uint8_t start = 0)
    {
        return std::accumulate(bytes.begin(), bytes.end(), start, [](uint8_t a, uint8_t b) { return uint8_t(a ^ b); });
    }

    // Port C: IBF, the unit offers a byte; /OBF high, the unit took the computer's last byte.
    bool Offered() { return board.ReadPort(0x4E, 0) & 0x20; }
    bool Taken() { return board.ReadPort(0x4E, 0) & 0x80; }
    void Step() { unit.ExecuteCommand(0, Pmd32::kStepClocks); }

    // Runs the unit until it offers a byte, and takes it; -1 when none comes.
    int Read(int steps = 20000)
    {
        for (int i = 0; i < steps; ++i) {
            if (Offered())
                return board.ReadPort(0x4C, 0);
            Step();
        }
        return -1;
    }
    // The byte to the unit; false, sending nothing, while it has not taken the last one.
    bool Send(uint8_t byte)
    {
        if (!Taken())
            return false;
        board.WritePort(0x4C, byte, 0);
        return true;
    }
    // A command with its parameters and the checksum byte; true when the unit accepts it (33h).
    bool Command(const Bytes& bytes)
    {
        for (uint8_t b : bytes)
            if (!Send(b))
                return false;
        return Send(Xor(bytes)) && Read() == 0x33;
    }

    IifGPIO board;
    Pmd32 unit{&board};
};
