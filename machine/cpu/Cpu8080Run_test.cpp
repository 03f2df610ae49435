// Run against Step, cycle for cycle: two machines alike, one run by Run in slices as the
// emulation loop runs it, the other by Step instruction by instruction, must end every slice
// with the same registers, flip-flops, clock, totals, memory, and the same listener and device
// events at the same cycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ChipCpu8080.h"
#include "Cpu8080TestSupport.h"
#include "IifTape.h"
#include "IifTimer.h"

namespace {

// 64 KB of RAM in two banks; a bank switch changes the mapping of 0000h-3FFFh.
class BankMemory : public ChipMemory {
public:
    BankMemory() : ChipMemory(4, 0x14000) { RefreshFastTables(); }
    void Reset() override {}
    void EndReset() override {}
    uint8_t* VideoRam() override { return ram.get() + 0xC000; }
    uint8_t* Ram() { return ram.get(); }
    void SetBank(bool second)
    {
        bank = second;
        RefreshFastTables();
    }
    bool Bank() const { return bank; }

protected:
    int MapChecked(int address, int length, uint8_t** pointer, int) override
    {
        if (address < 0x4000) {
            *pointer = ram.get() + (bank ? 0x10000 : 0) + address;
            return std::min(length, 0x4000 - address);
        }
        *pointer = ram.get() + address;
        return std::min(length, 0x10000 - address);
    }

private:
    bool bank = false;
};

struct Condition {
    const char* name;
    bool pmdTiming;
    int budget;          // per slice; odd budgets leave odd clocks to the next slice
    int period;          // cycles between the metronome's ticks
    bool interrupts;     // each tick asks for an interrupt
    bool plainListener;  // a listener that hears every instruction beside it
    bool stops;          // stop addresses in the main loop and the interrupt routine
    bool recorder;
    int resetEvery;      // ticks between resets the metronome asks for; 0: none
    bool bankSwitch;     // each tick switches the bank the code runs in
    // The timer's counter 1 as the tape USART's baud clock, as the emulator wires them, and a
    // program that leaves the USART idle for a while and then sends a byte, over and over.
    bool tapeUsart = false;
};

void PrintTo(const Condition& c, std::ostream* os) { *os << c.name; }

// A quiet listener that ticks every period cycles and logs what it sees then.
struct Metronome {
    ChipCpu8080* cpu = nullptr;
    BankMemory* memory = nullptr;
    const Condition* condition = nullptr;
    std::vector<std::string>* log = nullptr;
    int period = 0;
    int accumulated = 0;
    int ticks = 0;

    int Clock(int clock, int cycles)
    {
        accumulated += cycles;
        if (accumulated >= period) {
            accumulated -= period;
            ++ticks;
            std::string line = "tick @" + std::to_string(clock - accumulated) + " pc " + std::to_string(cpu->PC) +
                               " inte " + std::to_string(cpu->inte);
            if (condition->interrupts)
                line += cpu->Interrupt() ? " taken" : " lost";
            if (condition->resetEvery && ticks % condition->resetEvery == 0) {
                cpu->RequestReset();
                line += " reset";
            }
            if (condition->bankSwitch)
                memory->SetBank(!memory->Bank());
            log->push_back(line);
        }
        return std::max(period - 1 - accumulated, 0);
    }
};

struct PlainListener {
    std::vector<std::string>* log = nullptr;
    void OnClock(int clock, int cycles) { log->push_back("plain @" + std::to_string(clock) + " +" + std::to_string(cycles)); }
};

// Port 10h reads the metronome's count, which is stale unless it had every cycle before the IN;
// port 11h sets its period, which changes what it answers; port 12h switches the bank.
struct Probe : PeripheralDevice {
    Metronome* metronome = nullptr;
    BankMemory* memory = nullptr;
    std::vector<std::string>* log = nullptr;
    void WritePort(uint8_t port, uint8_t value, int clock) override
    {
        log->push_back("out " + std::to_string(port) + "=" + std::to_string(value) + " @" + std::to_string(clock));
        if (port == 0x11)
            metronome->period = 20 + value;
        if (port == 0x12)
            memory->SetBank(value & 1);
    }
    uint8_t ReadPort(uint8_t port, int clock) override
    {
        log->push_back("in " + std::to_string(port) + " @" + std::to_string(clock));
        return uint8_t(metronome->accumulated);
    }
    int GetType() const override { return kDeviceTimer; }
};

struct Recorder : CpuRecorder {
    std::vector<std::string>* log = nullptr;
    int64_t instructions = 0, cycles = 0;
    bool IsRecording() const override { return true; }
    bool IsPlaying() const override { return false; }
    void CountInstruction() override { ++instructions; }
    void CountCycles(int n) override { cycles += n; }
    void RecordEvent(uint8_t value) override
    {
        log->push_back("event " + std::to_string(value) + " after " + std::to_string(instructions) + "/" +
                       std::to_string(cycles));
    }
    uint8_t ReadPlaybackEvent() override { return 0; }
    void AdvancePlaybackClock(int) override {}
};

// Main loop at 0100h: memory sums with taken and untaken calls and returns, OUT, IN, HLT, DI
// and EI back to back; an interrupt routine at 38h that counts and reads the probe. Bank 1
// holds the same code with SUB C in place of ADD C.
const uint8_t kLow[] = {
    0x31, 0x00, 0xF0,   // 0000 LXI SP,F000h
    0xFB,               // 0003 EI
    0xC3, 0x00, 0x01,   // 0004 JMP 0100h
};
const uint8_t kInterrupt[] = {
    0xF5,               // 0038 PUSH PSW
    0x3A, 0x00, 0x30,   // 0039 LDA 3000h
    0x3C,               // 003C INR A
    0x32, 0x00, 0x30,   // 003D STA 3000h
    0xDB, 0x10,         // 0040 IN 10h
    0x32, 0x01, 0x30,   // 0042 STA 3001h
    0xF1,               // 0045 POP PSW
    0xFB,               // 0046 EI
    0xC9,               // 0047 RET
};
const uint8_t kMain[] = {
    0x21, 0x00, 0x60,   // 0100 LXI H,6000h
    0x0E, 0x05,         // 0103 MVI C,5
    0x7E,               // 0105 MOV A,M
    0x81,               // 0106 ADD C
    0x77,               // 0107 MOV M,A
    0x23,               // 0108 INX H
    0xCC, 0x40, 0x01,   // 0109 CZ 0140h
    0x0D,               // 010C DCR C
    0xC2, 0x05, 0x01,   // 010D JNZ 0105h
    0xE6, 0x1F,         // 0110 ANI 1Fh
    0xD3, 0x11,         // 0112 OUT 11h
    0xDB, 0x10,         // 0114 IN 10h
    0x32, 0x02, 0x30,   // 0116 STA 3002h
    0x76,               // 0119 HLT
    0xF3,               // 011A DI
    0x00,               // 011B NOP
    0xFB,               // 011C EI
    0x00,               // 011D NOP
    0xE6, 0x01,         // 011E ANI 1
    0xD3, 0x12,         // 0120 OUT 12h
    0xC3, 0x00, 0x01,   // 0122 JMP 0100h
};
// The timer's counter 1 at 1200 Bd x16, the USART in 8N1 x16, then bytes sent after idle
// stretches of eight lengths, each waited for through TxEMPTY and counted at 3003h.
const uint8_t kUsartMain[] = {
    0x3E, 0x76,         // 0100 MVI A,76h: counter 1, both bytes, mode 3
    0xD3, 0x5F,         // 0102 OUT 5Fh
    0x3E, 0x6B,         // 0104 MVI A,107
    0xD3, 0x5D,         // 0106 OUT 5Dh
    0xAF,               // 0108 XRA A
    0xD3, 0x5D,         // 0109 OUT 5Dh
    0x3E, 0x4E,         // 010B MVI A,4Eh: 8N1 x16
    0xD3, 0x1D,         // 010D OUT 1Dh
    0x3E, 0x21,         // 010F MVI A,21h: transmitter on, RTS
    0xD3, 0x1D,         // 0111 OUT 1Dh
    0x1E, 0x00,         // 0113 MVI E,0
    0x7B,               // 0115 loop: MOV A,E
    0xE6, 0x07,         // 0116 ANI 7
    0x47,               // 0118 MOV B,A
    0x0E, 0x30,         // 0119 MVI C,30h
    0x0B,               // 011B idle: DCX B
    0x78,               // 011C MOV A,B
    0xB1,               // 011D ORA C
    0xC2, 0x1B, 0x01,   // 011E JNZ idle
    0x7B,               // 0121 MOV A,E
    0xD3, 0x1C,         // 0122 OUT 1Ch
    0xDB, 0x1D,         // 0124 wait: IN 1Dh
    0xE6, 0x04,         // 0126 ANI 4
    0xCA, 0x24, 0x01,   // 0128 JZ wait
    0x1C,               // 012B INR E
    0x7B,               // 012C MOV A,E
    0x32, 0x03, 0x30,   // 012D STA 3003h
    0xC3, 0x15, 0x01,   // 0130 JMP loop
};
const uint8_t kCalled[] = {
    0xE5,   // 0140 PUSH H
    0xE1,   // 0141 POP H
    0xC0,   // 0142 RNZ
    0xC8,   // 0143 RZ
};

struct Machine {
    BankMemory memory;
    ChipCpu8080P cpu{memory};
    std::vector<std::string> log;
    Metronome metronome;
    PlainListener plain;
    Probe probe;
    Recorder recorder;
    IifTimer timer{2, &cpu};
    IifTape tape{2, IifTape::kVersion2};
    bool tapeUsart = false;

    void OnTxd() { log.push_back("txd " + std::to_string(tape.TxD()) + " @" + std::to_string(cpu.clock)); }

    explicit Machine(const Condition& c) : tapeUsart(c.tapeUsart)
    {
        for (int bank = 0; bank < 2; ++bank) {
            uint8_t* base = memory.Ram() + bank * 0x10000;
            std::copy(std::begin(kLow), std::end(kLow), base);
            std::copy(std::begin(kInterrupt), std::end(kInterrupt), base + 0x38);
            if (c.tapeUsart)
                std::copy(std::begin(kUsartMain), std::end(kUsartMain), base + 0x100);
            else
                std::copy(std::begin(kMain), std::end(kMain), base + 0x100);
            std::copy(std::begin(kCalled), std::end(kCalled), base + 0x140);
            if (bank == 1)
                base[0x106] = 0x91;   // SUB C
        }
        cpu.SetPmdTiming(c.pmdTiming);
        metronome = Metronome{&cpu, &memory, &c, &log, c.period};
        plain.log = &log;
        probe.metronome = &metronome;
        probe.memory = &memory;
        probe.log = &log;
        recorder.log = &log;
        cpu.AddIoDevice(0x10, 0xFC, &probe, false);
        if (c.plainListener)
            cpu.AddCycleListener(MakeCallback<&PlainListener::OnClock>(&plain));
        cpu.AddCycleListener(MakeCallback<&Metronome::Clock>(&metronome));
        if (c.recorder)
            cpu.SetRecorder(&recorder);
        if (c.tapeUsart) {
            cpu.AddIoDevice(0x5C, 0xFC, &timer, false);
            cpu.AddIoDevice(0x1C, 0xFC, &tape, true);
            cpu.AddCycleListener(MakeCallback<&IifTimer::Clock>(&timer));
            cpu.AddCycleListener(MakeCallback<&IifTape::Clock>(&tape));
            timer.SetUsartClockCallback(MakeCallback<&IifTape::TransmitClock>(&tape));
            timer.SetUsartQuietCallbacks(MakeCallback<&IifTape::TransmitQuietEdges>(&tape),
                                         MakeCallback<&IifTape::SkipTransmitEdges>(&tape));
            tape.SetChangeClosure(ChipUSART8251::kTxD, MakeCallback<&Machine::OnTxd>(this));
        }
    }

    std::vector<std::string> State()
    {
        // What the program writes: its counters, the sums and the stack.
        std::vector<std::string> state =
            CpuStateText(cpu, memory.Ram(), {{0x3000, 0x3004}, {0x6000, 0x6200}, {0xEF00, 0xF000}});
        state.push_back("bank " + std::to_string(memory.Bank()));
        state.push_back("recorded " + std::to_string(recorder.instructions) + "/" + std::to_string(recorder.cycles));
        if (tapeUsart) {
            uint8_t timerState[ChipPIT8253::kExtendedStateSize], usartState[ChipUSART8251::kExtendedStateSize];
            timer.SaveState(timerState, sizeof timerState);
            tape.SaveState(usartState, true);
            state.emplace_back("timer " + std::string(std::begin(timerState), std::end(timerState)));
            state.emplace_back("usart " + std::string(std::begin(usartState), std::end(usartState)) + " status " +
                               std::to_string(tape.Peek(0)));
        }
        return state;
    }
};

class RunMatchesStep : public ::testing::TestWithParam<Condition> {};

TEST_P(RunMatchesStep, SliceBySlice)
{
    const Condition& c = GetParam();
    Machine run(c), step(c);
    std::vector<uint8_t> stopMap(8192);
    for (uint16_t pc : {0x0105, 0x0038, 0x0119}) {
        if (c.stops)
            stopMap[pc >> 3] |= uint8_t(1u << (pc & 7));
    }
    const uint8_t* stops = c.stops ? stopMap.data() : nullptr;
    auto isStop = [&](uint16_t pc) { return stops && (stops[pc >> 3] >> (pc & 7) & 1); };

    for (int slice = 0; slice < 60; ++slice) {
        // The emulation loop's slice: runs to the budget, stepping over a stop address.
        while (run.cpu.clock < c.budget) {
            const int64_t budget = c.budget - run.cpu.clock;
            int64_t cycles = 0, instructions = 0;
            while (cycles < budget && !isStop(step.cpu.PC)) {
                cycles += step.cpu.Step(false);
                ++instructions;
            }
            const ChipCpu8080::RunResult result = run.cpu.Run(budget, stops);
            ASSERT_EQ(result.cycles, cycles) << "slice " << slice;
            ASSERT_EQ(result.instructions, instructions) << "slice " << slice;
            ASSERT_EQ(run.State(), step.State()) << "slice " << slice;
            ASSERT_EQ(run.log, step.log) << "slice " << slice;
            if (run.cpu.clock < c.budget) {
                run.cpu.Execute();
                step.cpu.Execute();
            }
        }
        run.cpu.clock -= c.budget;
        step.cpu.clock -= c.budget;
    }
    EXPECT_GT(run.metronome.ticks, 10);
    if (c.tapeUsart) {
        EXPECT_GE(run.memory.Ram()[0x3003], 3) << "bytes sent";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RunMatchesStep, ::testing::Values(
    Condition{"FlatTiming", false, 4096, 300, true, false, false, false, 0, false},
    Condition{"InterruptsPmdTimingOddSlices", true, 4097, 997, true, false, false, false, 0, false},
    Condition{"InterruptsAroundEiAndHlt", true, 1023, 37, true, false, false, false, 0, false},
    Condition{"BesideAPlainListener", true, 4096, 211, true, true, false, false, 0, false},
    Condition{"StopAddresses", true, 2049, 501, true, false, true, false, 0, false},
    Condition{"Recorder", true, 4096, 401, true, false, false, true, 0, false},
    Condition{"ResetAskedByAListener", true, 4095, 613, true, false, false, false, 3, false},
    Condition{"MappingChangedByAListener", false, 3001, 89, true, false, false, false, 0, true},
    Condition{"HaltHandedOverInBulk", true, 4096, 2999, true, false, false, false, 0, false},
    Condition{"HaltAtAStopAddressWithTheRecorder", true, 4095, 1999, true, false, true, true, 0, false},
    Condition{"PortAccessesInTheFreeLoop", false, 2047, 61, true, false, false, false, 0, false},
    Condition{"TapeUsartIdleThenSending", true, 4096, 997, true, false, false, false, 0, false, true},
    Condition{"TapeUsartOddSlicesWithResets", true, 4097, 1201, true, false, false, false, 120, false, true}),
    [](const ::testing::TestParamInfo<Condition>& info) { return std::string(info.param.name); });

}  // namespace
