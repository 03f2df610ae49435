#include "CpmHarness.h"

#include <algorithm>
#include <cstring>

#include "ChipCpu8080.h"

// 64 KB of plain RAM.
class CpmMemory : public ChipMemory {
public:
    CpmMemory() : ChipMemory(4, 65536) { RefreshFastTables(); }
    void Reset() override {}
    void EndReset() override {}
    uint8_t* VideoRam() override { return ram.get() + 0xC000; }
    uint8_t* Ram() { return ram.get(); }

protected:
    int MapChecked(int address, int length, uint8_t** pointer, int) override
    {
        *pointer = ram.get() + address;
        return std::min(length, 0x10000 - address);
    }
};

CpmHarness::CpmHarness(bool pmdTiming)
    : memory(std::make_unique<CpmMemory>()), cpu(std::make_unique<ChipCpu8080P>(*memory))
{
    cpu->SetPmdTiming(pmdTiming);
}

CpmHarness::~CpmHarness() = default;

bool CpmHarness::Load(const std::vector<uint8_t>& program)
{
    if (program.empty() || program.size() > size_t(kBdosAddress - kLoadAddress))
        return false;
    uint8_t* ram = memory->Ram();
    std::memset(ram, 0, 0x10000);
    std::memcpy(ram + kLoadAddress, program.data(), program.size());
    // 0000h: warm boot; 0005h: JMP to the BDOS, whose address tells programs the top of memory.
    const uint8_t page0[] = {0xC3, 0x00, 0x00, 0x00, 0x00, 0xC3, uint8_t(kBdosAddress), uint8_t(kBdosAddress >> 8)};
    std::memcpy(ram, page0, sizeof page0);
    ram[kBdosAddress] = 0xC9;   // RET, should anything reach it
    cpu->Reset();
    cpu->PC = kLoadAddress;
    // As under CP/M, a program that ends with RET returns to the warm boot at 0000h.
    cpu->SP = kBdosAddress - 2;
    cycles = 0;
    instructions = 0;
    return true;
}

void CpmHarness::Bdos()
{
    ChipCpu8080& c = *cpu;
    const uint8_t function = uint8_t(c.BC);
    if (function == 2) {
        if (output)
            output(char(c.DE & 0xFF));
    } else if (function == 9) {
        // A string without its "$" ends at the top of memory rather than running forever.
        for (int a = c.DE; a <= 0xFFFF; ++a) {
            const char ch = char(memory->ReadByte(a));
            if (ch == '$')
                break;
            if (output)
                output(ch);
        }
    }
    c.PC = memory->ReadWord(c.SP);   // return to the caller
    c.SP = uint16_t(c.SP + 2);
}

CpmHarness::Stop CpmHarness::Run(uint64_t maxInstructions)
{
    ChipCpu8080P& c = *cpu;
    // Stop before the BDOS trap and at the warm boot.
    uint8_t stops[8192] = {};
    stops[0] = 0x01 | 0x20;
    for (;;) {
        if (c.PC == 0x0005) {
            Bdos();
            continue;
        }
        int64_t budget = int64_t(1) << 24;
        if (maxInstructions) {
            if (instructions >= maxInstructions)
                return Stop::Limit;
            // An instruction takes at least one cycle, so this budget never overshoots the limit.
            budget = std::min<int64_t>(budget, int64_t(maxInstructions - instructions));
        }
        const ChipCpu8080::RunResult run = c.Run(budget, stops);
        cycles += uint64_t(run.cycles);
        instructions += uint64_t(run.instructions);
        if (c.PC == 0x0000 && run.instructions > 0)
            return Stop::WarmBoot;
        if (c.halted && !c.inte)
            return Stop::Halted;
    }
}
