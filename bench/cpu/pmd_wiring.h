#pragma once
// What the processor benchmarks share: the busy instruction mix, the timer's setup as the monitor
// leaves it, and a PMD 85's own devices wired as the emulator's assembly wires them (system port,
// timer with counter 1 as the tape USART's baud clock, tape interface version 2), run in the
// runtime's slices.

#include <cstdint>

#include "ChipCpu8080.h"
#include "IifTape.h"
#include "IifTimer.h"
#include "SystemPIO.h"

namespace pmd_bench {

// Loads and stores through HL, ALU and rotate instructions, a call with PUSH PSW and POP PSW,
// three nested counted loops; at 0100h.
inline constexpr uint8_t kBusyMix[] = {
    0x31, 0x00, 0x70,   // 0100 LXI SP,7000h
    0x3E, 0xC8,         // 0103 MVI A,200
    0x32, 0x00, 0x30,   // 0105 STA 3000h
    0x06, 0x00,         // 0108 MVI B,0
    0x21, 0x00, 0x20,   // 010A outer: LXI H,2000h
    0x0E, 0x00,         // 010D MVI C,0
    0x7E,               // 010F inner: MOV A,M
    0x81,               // 0110 ADD C
    0x07,               // 0111 RLC
    0xA8,               // 0112 XRA B
    0x77,               // 0113 MOV M,A
    0xCD, 0x30, 0x01,   // 0114 CALL 0130h
    0x23,               // 0117 INX H
    0x0D,               // 0118 DCR C
    0xC2, 0x0F, 0x01,   // 0119 JNZ inner
    0x05,               // 011C DCR B
    0xC2, 0x0A, 0x01,   // 011D JNZ outer
    0x3A, 0x00, 0x30,   // 0120 LDA 3000h
    0x3D,               // 0123 DCR A
    0x32, 0x00, 0x30,   // 0124 STA 3000h
    0xC2, 0x08, 0x01,   // 0127 JNZ 0108h
    0xC3, 0x00, 0x01,   // 012A JMP 0100h: start again
    0x00, 0x00, 0x00,   // 012D
    0xF5,               // 0130 PUSH PSW
    0x5F,               // 0131 MOV E,A
    0xE6, 0x0F,         // 0132 ANI 0Fh
    0x83,               // 0134 ADD E
    0x57,               // 0135 MOV D,A
    0xF1,               // 0136 POP PSW
    0xC9,               // 0137 RET
};

// Programs the timer as the monitor leaves it (counter 1 in mode 3 as the 1200 Bd clock, x16),
// then jumps to the program at 0100h; at 0080h, its jump at 008Bh.
inline constexpr uint8_t kTimerSetup[] = {
    0x3E, 0x76,         // 0080 MVI A,76h: counter 1, both bytes, mode 3
    0xD3, 0x5F,         // 0082 OUT 5Fh
    0x3E, 0x6B,         // 0084 MVI A,107
    0xD3, 0x5D,         // 0086 OUT 5Dh
    0xAF,               // 0088 XRA A
    0xD3, 0x5D,         // 0089 OUT 5Dh
    0xC3, 0x00, 0x01,   // 008B JMP 0100h
};
inline constexpr uint16_t kAfterTimerSetup = 0x008B;

struct SoundSink {
    int64_t changes = 0;
    void SetSourceLevel(int source, bool level, int clock) { changes += source + level + (clock & 1); }
};

// The quiet baud clock where the timer board offers it, as the emulator's assembly wires it (a
// template, so that the benchmarks also build against older boards, for a before and after).
template <typename Timer, typename Tape>
void WireUsartQuiet(Timer& timer, Tape& tape)
{
    if constexpr (requires {
                      timer.SetUsartQuietCallbacks(MakeCallback<&Tape::TransmitQuietEdges>(&tape),
                                                   MakeCallback<&Tape::SkipTransmitEdges>(&tape));
                  })
        timer.SetUsartQuietCallbacks(MakeCallback<&Tape::TransmitQuietEdges>(&tape),
                                     MakeCallback<&Tape::SkipTransmitEdges>(&tape));
}

// A PMD 85's own devices (model 0 the PMD 85-1, 2 the 85-2A, 3 the 85-3) on the processor's
// ports and clock, their sound into the sink.
struct ModelDevices {
    ModelDevices(int model, ChipCpu8080& cpu, ChipMemory& memory, SoundSink& sink)
        : pio(model, &memory), timer(model, &cpu), tape(model, IifTape::kVersion2)
    {
        pio.SetSoundCallback(MakeCallback<&SoundSink::SetSourceLevel>(&sink));
        tape.SetSoundCallback(MakeCallback<&SoundSink::SetSourceLevel>(&sink));
        cpu.AddIoDevice(0x84, 0x8C, &pio, true);
        cpu.AddIoDevice(0x5C, 0xFC, &timer, false);
        cpu.AddIoDevice(0x1C, 0xFC, &tape, true);
        cpu.AddCycleListener(MakeCallback<&SystemPIO::Clock>(&pio));
        cpu.AddCycleListener(MakeCallback<&IifTimer::Clock>(&timer));
        cpu.AddCycleListener(MakeCallback<&IifTape::Clock>(&tape));
        if (model != 0) {
            timer.SetUsartClockCallback(MakeCallback<&IifTape::TransmitClock>(&tape));
            WireUsartQuiet(timer, tape);
        }
    }
    SystemPIO pio;
    IifTimer timer;
    IifTape tape;
};

// The runtime's slices: each runs to the budget, the overshoot carried into the next one. For
// callgrind, it alone holds the emulation: --toggle-collect='*RunSlices*'.
[[gnu::noinline]] inline int64_t RunSlices(ChipCpu8080& cpu, int slices)
{
    constexpr int kSlice = 4096;
    for (int i = 0; i < slices; ++i) {
        while (cpu.clock < kSlice)
            cpu.Run(kSlice - cpu.clock);
        cpu.clock -= kSlice;
    }
    return int64_t(slices) * kSlice;
}

}  // namespace pmd_bench
