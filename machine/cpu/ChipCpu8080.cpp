#include "ChipCpu8080.h"

#include <algorithm>

namespace {

struct FlagTables {
    // S, Z, P and the always-set bit 1 of each result byte
    uint8_t szp[256];
    // DAA result indexed by A + 256 x CY + 512 x AC: new A high, new F low
    uint16_t daa[1024];
};

constexpr FlagTables BuildTables()
{
    FlagTables t{};
    for (int v = 0; v < 256; ++v) {
        int ones = 0;
        for (int b = 0; b < 8; ++b)
            ones += (v >> b) & 1;
        t.szp[v] = uint8_t((v & 0x80) | (v == 0 ? 0x40 : 0) | ((ones & 1) == 0 ? 0x04 : 0) | 0x02);
    }
    for (int index = 0; index < 1024; ++index) {
        int a = index & 0xFF;
        const bool cy = index & 0x100;
        const bool ac = index & 0x200;
        int newAc = 0, newCy = 0;
        if (ac || (a & 0x0F) > 9) {
            newAc = (a & 0x0F) > 9 ? 0x10 : 0;
            a += 6;
        }
        if (cy || a > 0x9F) {
            a += 0x60;
            newCy = 1;
        }
        a &= 0xFF;
        t.daa[index] = uint16_t((a << 8) | newAc | newCy | t.szp[a]);
    }
    return t;
}

constexpr FlagTables kTables = BuildTables();

// The mask that PUSH PSW and POP PSW apply: bits 3 and 5 read 0, bit 1 reads 1.
constexpr uint8_t kPswMask = 0xD5;

// The cycles of an instruction (taken: a conditional call or return that went): the 8080's own
// counts, or the PMD 85's, which take one cycle more for an instruction that starts on an odd clock.
template <bool kPmd>
[[gnu::always_inline]] inline int InstructionCycles(uint8_t opcode, bool taken, uint32_t clock)
{
    const bool isReturn = (opcode & 0xC7) == 0xC0;
    if constexpr (kPmd)
        return (taken ? (isReturn ? 13 : 20) : PmdCycleTable[opcode]) + int(clock & 1);
    else
        return taken ? (isReturn ? 11 : 17) : CycleTable[opcode];
}

}  // namespace

// The instruction loops are long: the compiler would otherwise leave helpers out of line and the
// registers they touch in memory.
#define ZV_ALWAYS_INLINE __attribute__((always_inline))

ChipCpu8080::ChipCpu8080(ChipMemory& mem) : memory(mem)
{
    Reset();
}

ChipCpu8080::~ChipCpu8080() = default;

void ChipCpu8080::Reset()
{
    resetRequest.store(false, std::memory_order_relaxed);
    inte = false;
    eiDelay1 = eiDelay2 = false;
    halted = false;
    intAck = false;
    PC = 0;
    // The devices reset below answer anew.
    listenersQuiet = listeners.empty() ? kQuietWithoutListeners : kNeverQuiet;
    memory.Reset();
    // By index: a device's reset may change the list.
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].resetWithCpu)
            devices[i].device->Reset();
}

bool ChipCpu8080::Interrupt()
{
    if (!inte)
        return false;   // lost: the board decides whether to ask again
    inte = false;
    eiDelay1 = eiDelay2 = false;
    intAck = true;
    return true;
}

void ChipCpu8080::SetInte(bool value)
{
    inte = value;
    eiDelay1 = eiDelay2 = false;
    halted = false;
    intAck = false;
}

int ChipCpu8080::GetCycles(uint8_t opcode, bool taken) const
{
    // Only a conditional return (C0h) or call (C4h) has a count when taken.
    if (taken && (opcode & 0xC3) != 0xC0)
        return 0;
    return InstructionCycles<false>(opcode, taken, 0);
}

int ChipCpu8080P::GetCycles(uint8_t opcode, bool taken) const
{
    if (!pmdTiming)
        return ChipCpu8080::GetCycles(opcode, taken);
    return InstructionCycles<true>(opcode, taken, uint32_t(clock));
}

// Step's own GetCycles, so the hot path makes no virtual call.
// An instruction that is no taken call or return takes the same road under both counts: a table
// chosen by the timing, and the PMD 85's odd-clock cycle masked by it.
inline int ChipCpu8080::CyclesFor(uint8_t opcode, bool taken) const
{
    static constexpr const int* kTables[2] = {CycleTable, PmdCycleTable};
    const uint32_t pmd = pmdTiming;
    if (!taken) [[likely]]
        return kTables[pmd][opcode] + int(uint32_t(clock) & pmd);
    return pmd ? InstructionCycles<true>(opcode, true, uint32_t(clock))
               : InstructionCycles<false>(opcode, true, uint32_t(clock));
}

int ChipCpu8080::SaveState(uint8_t* r) const
{
    if (!r)
        return kStateSize;
    r[0] = uint8_t((inte ? 1 : 0) | (eiDelay1 ? 2 : 0) | (eiDelay2 ? 4 : 0) | (halted ? 8 : 0) |
                   (intAck ? 16 : 0));
    const uint16_t words[6] = {AF(), BC, DE, HL, PC, SP};
    for (int i = 0; i < 6; ++i) {
        r[1 + 2 * i] = uint8_t(words[i]);
        r[2 + 2 * i] = uint8_t(words[i] >> 8);
    }
    return kStateSize;
}

void ChipCpu8080::LoadState(const uint8_t* r)
{
    if (!r)
        return;
    inte = r[0] & 1;
    eiDelay1 = r[0] & 2;
    eiDelay2 = r[0] & 4;
    halted = r[0] & 8;
    intAck = r[0] & 16;
    auto word = [r](int offset) { return uint16_t(r[offset] | (r[offset + 1] << 8)); };
    SetAF(word(1));
    BC = word(3);
    DE = word(5);
    HL = word(7);
    PC = word(9);
    SP = word(11);
}

void ChipCpu8080::AddIoDevice(uint8_t base, uint8_t mask, PeripheralDevice* device, bool resetWithCpu)
{
    if (!device || mask == 0)
        return;
    RemoveIoDevice(base);
    devices.push_back(IoDeviceEntry{base, mask, device, resetWithCpu});
}

void ChipCpu8080::RemoveIoDevice(uint8_t base)
{
    auto it = std::find_if(devices.begin(), devices.end(),
                           [base](const IoDeviceEntry& e) { return e.base == base; });
    if (it != devices.end())
        devices.erase(it);
}

PeripheralDevice* ChipCpu8080::FindIoDevice(uint8_t port) const
{
    for (const IoDeviceEntry& e : devices)
        if ((port & e.mask) == e.base)
            return e.device;
    return nullptr;
}

void ChipCpu8080::AddCycleListener(ClockListener listener)
{
    if (listener.IsEmpty())
        return;
    listeners.push_back(CycleListener{listener, {}});
    ++plainListeners;
    listenersQuiet = kNeverQuiet;
}

void ChipCpu8080::RemoveCycleListener(ClockListener listener)
{
    auto it = std::find_if(listeners.begin(), listeners.end(),
                           [&](const CycleListener& l) { return !l.plain.IsEmpty() && l.plain == listener; });
    if (it != listeners.end()) {
        listeners.erase(it);
        --plainListeners;
    }
}

void ChipCpu8080::AddQuietListener(QuietClockListener listener)
{
    if (listener.IsEmpty())
        return;
    listeners.push_back(CycleListener{{}, listener});
    listenersQuiet = kNeverQuiet;
}

void ChipCpu8080::RemoveQuietListener(QuietClockListener listener)
{
    auto it = std::find_if(listeners.begin(), listeners.end(),
                           [&](const CycleListener& l) { return !l.quiet.IsEmpty() && l.quiet == listener; });
    if (it != listeners.end())
        listeners.erase(it);
}

// Every listener called, none asked: no answer can be used while a listener hears every
// instruction, nor after a Step outside Run. The plain callback is tested first: one test for a
// plain listener, as when every listener was plain. listenersQuiet is left as it is: adding a
// plain listener set it to kNeverQuiet, nothing that writes it runs while one is attached, and
// Run sets it afresh when it starts.
inline void ChipCpu8080::CallEveryListener(int atClock, int cycles)
{
    for (size_t i = 0; i < listeners.size(); ++i) {
        if (const ClockListener plain = listeners[i].plain) {
            plain(atClock, cycles);
        } else {
            const QuietClockListener answers = listeners[i].quiet;
            // Never empty: an entry holds one listener, and an empty one is never added.
            if (answers.IsEmpty())
                __builtin_unreachable();
            answers(atClock, cycles);
        }
    }
}

inline int ChipCpu8080::CallListeners(int atClock, int cycles)
{
    if (plainListeners > 0) {
        // No answer can be used while a listener hears every instruction.
        for (size_t i = 0; i < listeners.size(); ++i) {
            if (const QuietClockListener answers = listeners[i].quiet) {
                answers(atClock, cycles);
            } else {
                const ClockListener plain = listeners[i].plain;
                plain(atClock, cycles);
            }
        }
        listenersQuiet = kNeverQuiet;
        return kNeverQuiet;
    }
    int quiet = kQuietWithoutListeners;
    // By index, and each callback copied before its call: a listener may change the list.
    for (size_t i = 0; i < listeners.size(); ++i) {
        if (const QuietClockListener answers = listeners[i].quiet) {
            quiet = std::min(quiet, std::max(answers(atClock, cycles), 0));
        } else {
            const ClockListener plain = listeners[i].plain;
            plain(atClock, cycles);
            quiet = kNeverQuiet;
        }
    }
    listenersQuiet = quiet;
    return quiet;
}

uint8_t ChipCpu8080::PortIn(uint8_t port)
{
    uint8_t value;
    if (recorder && recorder->IsPlaying()) {
        value = recorder->ReadPlaybackEvent();
    } else {
        PeripheralDevice* device = FindIoDevice(port);
        value = device ? device->ReadPort(port, clock) : 0xFF;
    }
    if (recorder && recorder->IsRecording())
        recorder->RecordEvent(value);
    return value;
}

void ChipCpu8080::PortOut(uint8_t port, uint8_t value)
{
    if (PeripheralDevice* device = FindIoDevice(port))
        device->WritePort(port, value, clock);
}

// One instruction on the registers in r. Always inlined into Step and Run, so the registers
// stay in host registers: stores through the memory map's byte pointers cannot alias them.
template <bool kFreeLoop>
[[gnu::always_inline]] inline ChipCpu8080::Outcome ChipCpu8080::ExecuteOpcode(ChipMemory& mem, RegRefs r, uint8_t op)
{
    uint8_t& a = r.a;
    uint8_t& f = r.f;
    uint16_t& bc = r.bc;
    uint16_t& de = r.de;
    uint16_t& hl = r.hl;
    uint16_t& sp = r.sp;
    uint16_t& pc = r.pc;
    bool taken = false;

    auto Spill = [&]() ZV_ALWAYS_INLINE {
        A = a;
        F = f;
        BC = bc;
        DE = de;
        HL = hl;
        SP = sp;
        PC = pc;
    };
    auto Imm8 = [&]() ZV_ALWAYS_INLINE {
        uint8_t v = mem.ReadByte(pc);
        pc = uint16_t(pc + 1);
        return v;
    };
    auto Imm16 = [&]() ZV_ALWAYS_INLINE {
        uint16_t v = mem.ReadWord(pc);
        pc = uint16_t(pc + 2);
        return v;
    };
    auto Push = [&](uint16_t v) ZV_ALWAYS_INLINE {
        sp = uint16_t(sp - 2);
        mem.WriteWord(sp, v);
    };
    auto Pop = [&]() ZV_ALWAYS_INLINE {
        uint16_t v = mem.ReadWord(sp);
        sp = uint16_t(sp + 2);
        return v;
    };
    // AC is the carry out of bit 3. A subtraction adds the complement, so its AC is set when
    // no borrow leaves bit 3; CY is bit 8 of the 16-bit result.
    auto Add = [&](uint8_t v, int carry) ZV_ALWAYS_INLINE {
        unsigned r = unsigned(a) + v + carry;
        f = uint8_t(kTables.szp[r & 0xFF] | ((r >> 8) & 1) | ((a ^ v ^ r) & kAC));
        a = uint8_t(r);
    };
    auto Sub = [&](uint8_t v, int borrow) ZV_ALWAYS_INLINE {
        unsigned r = unsigned(a) - v - borrow;
        f = uint8_t(kTables.szp[r & 0xFF] | ((r >> 8) & 1) | (~(a ^ v ^ r) & kAC));
        a = uint8_t(r);
    };
    auto Cmp = [&](uint8_t v) ZV_ALWAYS_INLINE {
        unsigned r = unsigned(a) - v;
        f = uint8_t(kTables.szp[r & 0xFF] | ((r >> 8) & 1) | (~(a ^ v ^ r) & kAC));
    };
    auto Ana = [&](uint8_t v) ZV_ALWAYS_INLINE {
        uint8_t r = a & v;
        f = uint8_t(kTables.szp[r] | (((a | v) & 0x08) << 1));
        a = r;
    };
    auto Xra = [&](uint8_t v) ZV_ALWAYS_INLINE {
        a ^= v;
        f = kTables.szp[a];
    };
    auto Ora = [&](uint8_t v) ZV_ALWAYS_INLINE {
        a |= v;
        f = kTables.szp[a];
    };
    auto Inr = [&](uint8_t v) ZV_ALWAYS_INLINE {
        uint8_t r = uint8_t(v + 1);
        f = uint8_t((f & kCY) | kTables.szp[r] | ((r & 0x0F) == 0 ? kAC : 0));
        return r;
    };
    auto Dcr = [&](uint8_t v) ZV_ALWAYS_INLINE {
        uint8_t r = uint8_t(v - 1);
        f = uint8_t((f & kCY) | kTables.szp[r] | ((v & 0x0F) != 0 ? kAC : 0));
        return r;
    };
    auto SetCarryOnly = [&](unsigned cy) ZV_ALWAYS_INLINE { f = uint8_t((f & 0xD4) | kBit1 | cy); };
    auto Dad = [&](uint16_t v) ZV_ALWAYS_INLINE {
        unsigned r = unsigned(hl) + v;
        hl = uint16_t(r);
        SetCarryOnly(r >> 16);
    };
    auto Halt = [&](uint16_t& pcRef) ZV_ALWAYS_INLINE {
        pcRef = uint16_t(pcRef - 1);   // stays on the HLT opcode
        if (!halted) {
            halted = true;
            lastCycles = CyclesFor(0x76, false);
        } else {
            lastCycles = 1;
        }
    };

    switch (op) {
    case 0x01:  // LXI
        bc = Imm16();
        break;
    case 0x03:  // INX
        bc = uint16_t(bc + 1);
        break;
    case 0x04:  // INR B
        bc = uint16_t((bc & 0x00FF) | ((Inr(uint8_t(bc >> 8))) << 8));
        break;
    case 0x05:  // DCR B
        bc = uint16_t((bc & 0x00FF) | ((Dcr(uint8_t(bc >> 8))) << 8));
        break;
    case 0x06:  // MVI B
        bc = uint16_t((bc & 0x00FF) | ((Imm8()) << 8));
        break;
    case 0x09:  // DAD
        Dad(bc);
        break;
    case 0x0B:  // DCX
        bc = uint16_t(bc - 1);
        break;
    case 0x0C:  // INR C
        bc = uint16_t((bc & 0xFF00) | (Inr(uint8_t(bc))));
        break;
    case 0x0D:  // DCR C
        bc = uint16_t((bc & 0xFF00) | (Dcr(uint8_t(bc))));
        break;
    case 0x0E:  // MVI C
        bc = uint16_t((bc & 0xFF00) | (Imm8()));
        break;
    case 0x11:  // LXI
        de = Imm16();
        break;
    case 0x13:  // INX
        de = uint16_t(de + 1);
        break;
    case 0x14:  // INR D
        de = uint16_t((de & 0x00FF) | ((Inr(uint8_t(de >> 8))) << 8));
        break;
    case 0x15:  // DCR D
        de = uint16_t((de & 0x00FF) | ((Dcr(uint8_t(de >> 8))) << 8));
        break;
    case 0x16:  // MVI D
        de = uint16_t((de & 0x00FF) | ((Imm8()) << 8));
        break;
    case 0x19:  // DAD
        Dad(de);
        break;
    case 0x1B:  // DCX
        de = uint16_t(de - 1);
        break;
    case 0x1C:  // INR E
        de = uint16_t((de & 0xFF00) | (Inr(uint8_t(de))));
        break;
    case 0x1D:  // DCR E
        de = uint16_t((de & 0xFF00) | (Dcr(uint8_t(de))));
        break;
    case 0x1E:  // MVI E
        de = uint16_t((de & 0xFF00) | (Imm8()));
        break;
    case 0x21:  // LXI
        hl = Imm16();
        break;
    case 0x23:  // INX
        hl = uint16_t(hl + 1);
        break;
    case 0x24:  // INR H
        hl = uint16_t((hl & 0x00FF) | ((Inr(uint8_t(hl >> 8))) << 8));
        break;
    case 0x25:  // DCR H
        hl = uint16_t((hl & 0x00FF) | ((Dcr(uint8_t(hl >> 8))) << 8));
        break;
    case 0x26:  // MVI H
        hl = uint16_t((hl & 0x00FF) | ((Imm8()) << 8));
        break;
    case 0x29:  // DAD
        Dad(hl);
        break;
    case 0x2B:  // DCX
        hl = uint16_t(hl - 1);
        break;
    case 0x2C:  // INR L
        hl = uint16_t((hl & 0xFF00) | (Inr(uint8_t(hl))));
        break;
    case 0x2D:  // DCR L
        hl = uint16_t((hl & 0xFF00) | (Dcr(uint8_t(hl))));
        break;
    case 0x2E:  // MVI L
        hl = uint16_t((hl & 0xFF00) | (Imm8()));
        break;
    case 0x31:  // LXI
        sp = Imm16();
        break;
    case 0x33:  // INX
        sp = uint16_t(sp + 1);
        break;
    case 0x34:  // INR M
        { uint8_t v = Inr(mem.ReadByte(hl)); mem.WriteByte(hl, v); }
        break;
    case 0x35:  // DCR M
        { uint8_t v = Dcr(mem.ReadByte(hl)); mem.WriteByte(hl, v); }
        break;
    case 0x36:  // MVI M
        mem.WriteByte(hl, Imm8());
        break;
    case 0x39:  // DAD
        Dad(sp);
        break;
    case 0x3B:  // DCX
        sp = uint16_t(sp - 1);
        break;
    case 0x3C:  // INR A
        a = Inr(a);
        break;
    case 0x3D:  // DCR A
        a = Dcr(a);
        break;
    case 0x3E:  // MVI A
        a = Imm8();
        break;
    case 0x40:  // MOV B,B
        break;
    case 0x41:  // MOV B,C
        bc = uint16_t((bc & 0x00FF) | ((uint8_t(bc)) << 8));
        break;
    case 0x42:  // MOV B,D
        bc = uint16_t((bc & 0x00FF) | ((uint8_t(de >> 8)) << 8));
        break;
    case 0x43:  // MOV B,E
        bc = uint16_t((bc & 0x00FF) | ((uint8_t(de)) << 8));
        break;
    case 0x44:  // MOV B,H
        bc = uint16_t((bc & 0x00FF) | ((uint8_t(hl >> 8)) << 8));
        break;
    case 0x45:  // MOV B,L
        bc = uint16_t((bc & 0x00FF) | ((uint8_t(hl)) << 8));
        break;
    case 0x46:  // MOV B,M
        bc = uint16_t((bc & 0x00FF) | ((mem.ReadByte(hl)) << 8));
        break;
    case 0x47:  // MOV B,A
        bc = uint16_t((bc & 0x00FF) | ((a) << 8));
        break;
    case 0x48:  // MOV C,B
        bc = uint16_t((bc & 0xFF00) | (uint8_t(bc >> 8)));
        break;
    case 0x49:  // MOV C,C
        break;
    case 0x4A:  // MOV C,D
        bc = uint16_t((bc & 0xFF00) | (uint8_t(de >> 8)));
        break;
    case 0x4B:  // MOV C,E
        bc = uint16_t((bc & 0xFF00) | (uint8_t(de)));
        break;
    case 0x4C:  // MOV C,H
        bc = uint16_t((bc & 0xFF00) | (uint8_t(hl >> 8)));
        break;
    case 0x4D:  // MOV C,L
        bc = uint16_t((bc & 0xFF00) | (uint8_t(hl)));
        break;
    case 0x4E:  // MOV C,M
        bc = uint16_t((bc & 0xFF00) | (mem.ReadByte(hl)));
        break;
    case 0x4F:  // MOV C,A
        bc = uint16_t((bc & 0xFF00) | (a));
        break;
    case 0x50:  // MOV D,B
        de = uint16_t((de & 0x00FF) | ((uint8_t(bc >> 8)) << 8));
        break;
    case 0x51:  // MOV D,C
        de = uint16_t((de & 0x00FF) | ((uint8_t(bc)) << 8));
        break;
    case 0x52:  // MOV D,D
        break;
    case 0x53:  // MOV D,E
        de = uint16_t((de & 0x00FF) | ((uint8_t(de)) << 8));
        break;
    case 0x54:  // MOV D,H
        de = uint16_t((de & 0x00FF) | ((uint8_t(hl >> 8)) << 8));
        break;
    case 0x55:  // MOV D,L
        de = uint16_t((de & 0x00FF) | ((uint8_t(hl)) << 8));
        break;
    case 0x56:  // MOV D,M
        de = uint16_t((de & 0x00FF) | ((mem.ReadByte(hl)) << 8));
        break;
    case 0x57:  // MOV D,A
        de = uint16_t((de & 0x00FF) | ((a) << 8));
        break;
    case 0x58:  // MOV E,B
        de = uint16_t((de & 0xFF00) | (uint8_t(bc >> 8)));
        break;
    case 0x59:  // MOV E,C
        de = uint16_t((de & 0xFF00) | (uint8_t(bc)));
        break;
    case 0x5A:  // MOV E,D
        de = uint16_t((de & 0xFF00) | (uint8_t(de >> 8)));
        break;
    case 0x5B:  // MOV E,E
        break;
    case 0x5C:  // MOV E,H
        de = uint16_t((de & 0xFF00) | (uint8_t(hl >> 8)));
        break;
    case 0x5D:  // MOV E,L
        de = uint16_t((de & 0xFF00) | (uint8_t(hl)));
        break;
    case 0x5E:  // MOV E,M
        de = uint16_t((de & 0xFF00) | (mem.ReadByte(hl)));
        break;
    case 0x5F:  // MOV E,A
        de = uint16_t((de & 0xFF00) | (a));
        break;
    case 0x60:  // MOV H,B
        hl = uint16_t((hl & 0x00FF) | ((uint8_t(bc >> 8)) << 8));
        break;
    case 0x61:  // MOV H,C
        hl = uint16_t((hl & 0x00FF) | ((uint8_t(bc)) << 8));
        break;
    case 0x62:  // MOV H,D
        hl = uint16_t((hl & 0x00FF) | ((uint8_t(de >> 8)) << 8));
        break;
    case 0x63:  // MOV H,E
        hl = uint16_t((hl & 0x00FF) | ((uint8_t(de)) << 8));
        break;
    case 0x64:  // MOV H,H
        break;
    case 0x65:  // MOV H,L
        hl = uint16_t((hl & 0x00FF) | ((uint8_t(hl)) << 8));
        break;
    case 0x66:  // MOV H,M
        hl = uint16_t((hl & 0x00FF) | ((mem.ReadByte(hl)) << 8));
        break;
    case 0x67:  // MOV H,A
        hl = uint16_t((hl & 0x00FF) | ((a) << 8));
        break;
    case 0x68:  // MOV L,B
        hl = uint16_t((hl & 0xFF00) | (uint8_t(bc >> 8)));
        break;
    case 0x69:  // MOV L,C
        hl = uint16_t((hl & 0xFF00) | (uint8_t(bc)));
        break;
    case 0x6A:  // MOV L,D
        hl = uint16_t((hl & 0xFF00) | (uint8_t(de >> 8)));
        break;
    case 0x6B:  // MOV L,E
        hl = uint16_t((hl & 0xFF00) | (uint8_t(de)));
        break;
    case 0x6C:  // MOV L,H
        hl = uint16_t((hl & 0xFF00) | (uint8_t(hl >> 8)));
        break;
    case 0x6D:  // MOV L,L
        break;
    case 0x6E:  // MOV L,M
        hl = uint16_t((hl & 0xFF00) | (mem.ReadByte(hl)));
        break;
    case 0x6F:  // MOV L,A
        hl = uint16_t((hl & 0xFF00) | (a));
        break;
    case 0x70:  // MOV M,B
        mem.WriteByte(hl, uint8_t(bc >> 8));
        break;
    case 0x71:  // MOV M,C
        mem.WriteByte(hl, uint8_t(bc));
        break;
    case 0x72:  // MOV M,D
        mem.WriteByte(hl, uint8_t(de >> 8));
        break;
    case 0x73:  // MOV M,E
        mem.WriteByte(hl, uint8_t(de));
        break;
    case 0x74:  // MOV M,H
        mem.WriteByte(hl, uint8_t(hl >> 8));
        break;
    case 0x75:  // MOV M,L
        mem.WriteByte(hl, uint8_t(hl));
        break;
    case 0x76:  // HLT
        if constexpr (kFreeLoop)
            return kLeftToStep;
        Halt(pc);
        break;
    case 0x77:  // MOV M,A
        mem.WriteByte(hl, a);
        break;
    case 0x78:  // MOV A,B
        a = uint8_t(bc >> 8);
        break;
    case 0x79:  // MOV A,C
        a = uint8_t(bc);
        break;
    case 0x7A:  // MOV A,D
        a = uint8_t(de >> 8);
        break;
    case 0x7B:  // MOV A,E
        a = uint8_t(de);
        break;
    case 0x7C:  // MOV A,H
        a = uint8_t(hl >> 8);
        break;
    case 0x7D:  // MOV A,L
        a = uint8_t(hl);
        break;
    case 0x7E:  // MOV A,M
        a = mem.ReadByte(hl);
        break;
    case 0x7F:  // MOV A,A
        break;
    case 0x80:  // ADD B
        Add(uint8_t(bc >> 8), 0);
        break;
    case 0x81:  // ADD C
        Add(uint8_t(bc), 0);
        break;
    case 0x82:  // ADD D
        Add(uint8_t(de >> 8), 0);
        break;
    case 0x83:  // ADD E
        Add(uint8_t(de), 0);
        break;
    case 0x84:  // ADD H
        Add(uint8_t(hl >> 8), 0);
        break;
    case 0x85:  // ADD L
        Add(uint8_t(hl), 0);
        break;
    case 0x86:  // ADD M
        Add(mem.ReadByte(hl), 0);
        break;
    case 0x87:  // ADD A
        Add(a, 0);
        break;
    case 0x88:  // ADC B
        Add(uint8_t(bc >> 8), f & kCY);
        break;
    case 0x89:  // ADC C
        Add(uint8_t(bc), f & kCY);
        break;
    case 0x8A:  // ADC D
        Add(uint8_t(de >> 8), f & kCY);
        break;
    case 0x8B:  // ADC E
        Add(uint8_t(de), f & kCY);
        break;
    case 0x8C:  // ADC H
        Add(uint8_t(hl >> 8), f & kCY);
        break;
    case 0x8D:  // ADC L
        Add(uint8_t(hl), f & kCY);
        break;
    case 0x8E:  // ADC M
        Add(mem.ReadByte(hl), f & kCY);
        break;
    case 0x8F:  // ADC A
        Add(a, f & kCY);
        break;
    case 0x90:  // SUB B
        Sub(uint8_t(bc >> 8), 0);
        break;
    case 0x91:  // SUB C
        Sub(uint8_t(bc), 0);
        break;
    case 0x92:  // SUB D
        Sub(uint8_t(de >> 8), 0);
        break;
    case 0x93:  // SUB E
        Sub(uint8_t(de), 0);
        break;
    case 0x94:  // SUB H
        Sub(uint8_t(hl >> 8), 0);
        break;
    case 0x95:  // SUB L
        Sub(uint8_t(hl), 0);
        break;
    case 0x96:  // SUB M
        Sub(mem.ReadByte(hl), 0);
        break;
    case 0x97:  // SUB A
        Sub(a, 0);
        break;
    case 0x98:  // SBB B
        Sub(uint8_t(bc >> 8), f & kCY);
        break;
    case 0x99:  // SBB C
        Sub(uint8_t(bc), f & kCY);
        break;
    case 0x9A:  // SBB D
        Sub(uint8_t(de >> 8), f & kCY);
        break;
    case 0x9B:  // SBB E
        Sub(uint8_t(de), f & kCY);
        break;
    case 0x9C:  // SBB H
        Sub(uint8_t(hl >> 8), f & kCY);
        break;
    case 0x9D:  // SBB L
        Sub(uint8_t(hl), f & kCY);
        break;
    case 0x9E:  // SBB M
        Sub(mem.ReadByte(hl), f & kCY);
        break;
    case 0x9F:  // SBB A
        Sub(a, f & kCY);
        break;
    case 0xA0:  // ANA B
        Ana(uint8_t(bc >> 8));
        break;
    case 0xA1:  // ANA C
        Ana(uint8_t(bc));
        break;
    case 0xA2:  // ANA D
        Ana(uint8_t(de >> 8));
        break;
    case 0xA3:  // ANA E
        Ana(uint8_t(de));
        break;
    case 0xA4:  // ANA H
        Ana(uint8_t(hl >> 8));
        break;
    case 0xA5:  // ANA L
        Ana(uint8_t(hl));
        break;
    case 0xA6:  // ANA M
        Ana(mem.ReadByte(hl));
        break;
    case 0xA7:  // ANA A
        Ana(a);
        break;
    case 0xA8:  // XRA B
        Xra(uint8_t(bc >> 8));
        break;
    case 0xA9:  // XRA C
        Xra(uint8_t(bc));
        break;
    case 0xAA:  // XRA D
        Xra(uint8_t(de >> 8));
        break;
    case 0xAB:  // XRA E
        Xra(uint8_t(de));
        break;
    case 0xAC:  // XRA H
        Xra(uint8_t(hl >> 8));
        break;
    case 0xAD:  // XRA L
        Xra(uint8_t(hl));
        break;
    case 0xAE:  // XRA M
        Xra(mem.ReadByte(hl));
        break;
    case 0xAF:  // XRA A
        Xra(a);
        break;
    case 0xB0:  // ORA B
        Ora(uint8_t(bc >> 8));
        break;
    case 0xB1:  // ORA C
        Ora(uint8_t(bc));
        break;
    case 0xB2:  // ORA D
        Ora(uint8_t(de >> 8));
        break;
    case 0xB3:  // ORA E
        Ora(uint8_t(de));
        break;
    case 0xB4:  // ORA H
        Ora(uint8_t(hl >> 8));
        break;
    case 0xB5:  // ORA L
        Ora(uint8_t(hl));
        break;
    case 0xB6:  // ORA M
        Ora(mem.ReadByte(hl));
        break;
    case 0xB7:  // ORA A
        Ora(a);
        break;
    case 0xB8:  // CMP B
        Cmp(uint8_t(bc >> 8));
        break;
    case 0xB9:  // CMP C
        Cmp(uint8_t(bc));
        break;
    case 0xBA:  // CMP D
        Cmp(uint8_t(de >> 8));
        break;
    case 0xBB:  // CMP E
        Cmp(uint8_t(de));
        break;
    case 0xBC:  // CMP H
        Cmp(uint8_t(hl >> 8));
        break;
    case 0xBD:  // CMP L
        Cmp(uint8_t(hl));
        break;
    case 0xBE:  // CMP M
        Cmp(mem.ReadByte(hl));
        break;
    case 0xBF:  // CMP A
        Cmp(a);
        break;
    case 0xC0:  // RNZ
        if (!(f & kZ)) {
            pc = Pop();
            taken = true;
        }
        break;
    case 0xC1:  // POP
        bc = Pop();
        break;
    case 0xC2:  // JNZ
        { uint16_t target = Imm16(); if (!(f & kZ)) pc = target; }
        break;
    case 0xC4:  // CNZ
        {
            uint16_t target = Imm16();
            if (!(f & kZ)) {
                Push(pc);
                pc = target;
                taken = true;
            }
        }
        break;
    case 0xC5:  // PUSH
        Push(bc);
        break;
    case 0xC6:  // ADI
        Add(Imm8(), 0);
        break;
    case 0xC7:  // RST 0
        Push(pc);
        pc = 0x0000;
        break;
    case 0xC8:  // RZ
        if ((f & kZ)) {
            pc = Pop();
            taken = true;
        }
        break;
    case 0xCA:  // JZ
        { uint16_t target = Imm16(); if ((f & kZ)) pc = target; }
        break;
    case 0xCC:  // CZ
        {
            uint16_t target = Imm16();
            if ((f & kZ)) {
                Push(pc);
                pc = target;
                taken = true;
            }
        }
        break;
    case 0xCE:  // ACI
        Add(Imm8(), f & kCY);
        break;
    case 0xCF:  // RST 1
        Push(pc);
        pc = 0x0008;
        break;
    case 0xD0:  // RNC
        if (!(f & kCY)) {
            pc = Pop();
            taken = true;
        }
        break;
    case 0xD1:  // POP
        de = Pop();
        break;
    case 0xD2:  // JNC
        { uint16_t target = Imm16(); if (!(f & kCY)) pc = target; }
        break;
    case 0xD4:  // CNC
        {
            uint16_t target = Imm16();
            if (!(f & kCY)) {
                Push(pc);
                pc = target;
                taken = true;
            }
        }
        break;
    case 0xD5:  // PUSH
        Push(de);
        break;
    case 0xD6:  // SUI
        Sub(Imm8(), 0);
        break;
    case 0xD7:  // RST 2
        Push(pc);
        pc = 0x0010;
        break;
    case 0xD8:  // RC
        if ((f & kCY)) {
            pc = Pop();
            taken = true;
        }
        break;
    case 0xDA:  // JC
        { uint16_t target = Imm16(); if ((f & kCY)) pc = target; }
        break;
    case 0xDC:  // CC
        {
            uint16_t target = Imm16();
            if ((f & kCY)) {
                Push(pc);
                pc = target;
                taken = true;
            }
        }
        break;
    case 0xDE:  // SBI
        Sub(Imm8(), f & kCY);
        break;
    case 0xDF:  // RST 3
        Push(pc);
        pc = 0x0018;
        break;
    case 0xE0:  // RPO
        if (!(f & kP)) {
            pc = Pop();
            taken = true;
        }
        break;
    case 0xE1:  // POP
        hl = Pop();
        break;
    case 0xE2:  // JPO
        { uint16_t target = Imm16(); if (!(f & kP)) pc = target; }
        break;
    case 0xE4:  // CPO
        {
            uint16_t target = Imm16();
            if (!(f & kP)) {
                Push(pc);
                pc = target;
                taken = true;
            }
        }
        break;
    case 0xE5:  // PUSH
        Push(hl);
        break;
    case 0xE6:  // ANI
        Ana(Imm8());
        break;
    case 0xE7:  // RST 4
        Push(pc);
        pc = 0x0020;
        break;
    case 0xE8:  // RPE
        if ((f & kP)) {
            pc = Pop();
            taken = true;
        }
        break;
    case 0xEA:  // JPE
        { uint16_t target = Imm16(); if ((f & kP)) pc = target; }
        break;
    case 0xEC:  // CPE
        {
            uint16_t target = Imm16();
            if ((f & kP)) {
                Push(pc);
                pc = target;
                taken = true;
            }
        }
        break;
    case 0xEE:  // XRI
        Xra(Imm8());
        break;
    case 0xEF:  // RST 5
        Push(pc);
        pc = 0x0028;
        break;
    case 0xF0:  // RP
        if (!(f & kS)) {
            pc = Pop();
            taken = true;
        }
        break;
    case 0xF1:  // POP PSW
        { uint16_t v = Pop(); a = uint8_t(v >> 8); f = uint8_t((v & kPswMask) | kBit1); }
        break;
    case 0xF2:  // JP
        { uint16_t target = Imm16(); if (!(f & kS)) pc = target; }
        break;
    case 0xF4:  // CP
        {
            uint16_t target = Imm16();
            if (!(f & kS)) {
                Push(pc);
                pc = target;
                taken = true;
            }
        }
        break;
    case 0xF5:  // PUSH PSW
        f = uint8_t((f & kPswMask) | kBit1);
        Push(uint16_t((a << 8) | f));
        break;
    case 0xF6:  // ORI
        Ora(Imm8());
        break;
    case 0xF7:  // RST 6
        Push(pc);
        pc = 0x0030;
        break;
    case 0xF8:  // RM
        if ((f & kS)) {
            pc = Pop();
            taken = true;
        }
        break;
    case 0xFA:  // JM
        { uint16_t target = Imm16(); if ((f & kS)) pc = target; }
        break;
    case 0xFC:  // CM
        {
            uint16_t target = Imm16();
            if ((f & kS)) {
                Push(pc);
                pc = target;
                taken = true;
            }
        }
        break;
    case 0xFE:  // CPI
        Cmp(Imm8());
        break;
    case 0xFF:  // RST 7
        Push(pc);
        pc = 0x0038;
        break;
    case 0x00:  // NOP and its aliases
    case 0x08:
    case 0x10:
    case 0x18:
    case 0x20:
    case 0x28:
    case 0x30:
    case 0x38:
        break;
    case 0x02:  // STAX B
        mem.WriteByte(bc, a);
        break;
    case 0x12:  // STAX D
        mem.WriteByte(de, a);
        break;
    case 0x0A:  // LDAX B
        a = mem.ReadByte(bc);
        break;
    case 0x1A:  // LDAX D
        a = mem.ReadByte(de);
        break;
    case 0x22:  // SHLD
        mem.WriteWord(Imm16(), hl);
        break;
    case 0x2A:  // LHLD
        hl = mem.ReadWord(Imm16());
        break;
    case 0x32:  // STA
        mem.WriteByte(Imm16(), a);
        break;
    case 0x3A:  // LDA
        a = mem.ReadByte(Imm16());
        break;
    case 0x07: {  // RLC
        uint8_t cy = a >> 7;
        a = uint8_t((a << 1) | cy);
        SetCarryOnly(cy);
        break;
    }
    case 0x0F: {  // RRC
        uint8_t cy = a & 1;
        a = uint8_t((a >> 1) | (cy << 7));
        SetCarryOnly(cy);
        break;
    }
    case 0x17: {  // RAL
        uint8_t cy = a >> 7;
        a = uint8_t((a << 1) | (f & kCY));
        SetCarryOnly(cy);
        break;
    }
    case 0x1F: {  // RAR
        uint8_t cy = a & 1;
        a = uint8_t((a >> 1) | ((f & kCY) << 7));
        SetCarryOnly(cy);
        break;
    }
    case 0x27: {  // DAA
        uint16_t v = kTables.daa[a | ((f & kCY) << 8) | ((f & kAC) << 5)];
        a = uint8_t(v >> 8);
        f = uint8_t(v);
        break;
    }
    case 0x2F:  // CMA
        a = uint8_t(~a);
        break;
    case 0x37:  // STC
        SetCarryOnly(1);
        break;
    case 0x3F:  // CMC
        SetCarryOnly((f & kCY) ^ 1);
        break;
    case 0xC3:  // JMP
    case 0xCB:
        pc = Imm16();
        break;
    case 0xC9:  // RET
    case 0xD9:
        pc = Pop();
        break;
    case 0xCD:  // CALL
    case 0xDD:
    case 0xED:
    case 0xFD: {
        uint16_t target = Imm16();
        Push(pc);
        pc = target;
        break;
    }
    case 0xD3: {  // OUT
        if constexpr (kFreeLoop)
            return kPortAccess;
        uint8_t port = Imm8();
        Spill();
        PortOut(port, a);
        break;
    }
    case 0xDB: {  // IN
        if constexpr (kFreeLoop)
            return kPortAccess;
        uint8_t port = Imm8();
        Spill();
        a = PortIn(port);
        break;
    }
    case 0xE3: {  // XTHL
        uint16_t v = mem.ReadWord(sp);
        mem.WriteWord(sp, hl);
        hl = v;
        break;
    }
    case 0xE9:  // PCHL
        pc = hl;
        break;
    case 0xEB: {  // XCHG
        uint16_t v = de;
        de = hl;
        hl = v;
        break;
    }
    case 0xF3:  // DI
        if constexpr (kFreeLoop)
            return kLeftToStep;
        inte = false;
        eiDelay1 = eiDelay2 = false;
        halted = false;
        intAck = false;
        break;
    case 0xF9:  // SPHL
        sp = hl;
        break;
    case 0xFB:  // EI
        if constexpr (kFreeLoop)
            return kLeftToStep;
        eiDelay1 = true;
        eiDelay2 = false;
        break;
    }

    return taken ? kTaken : kDone;
}

inline ChipCpu8080::Regs ChipCpu8080::LoadRegs() const
{
    return Regs{A, F, BC, DE, HL, SP, PC};
}

inline void ChipCpu8080::StoreRegs(const Regs& r)
{
    A = r.a;
    F = r.f;
    BC = r.bc;
    DE = r.de;
    HL = r.hl;
    SP = r.sp;
    PC = r.pc;
}

// Steps 5 to 7 of an instruction: the EI delay, its cycles, the slice clock and the total.
[[gnu::always_inline]] inline int ChipCpu8080::FinishInstruction(uint8_t op, bool taken, bool wrap)
{
    // EI takes effect after the instruction that follows it.
    if (eiDelay2) {
        eiDelay2 = false;
        inte = true;
    }
    if (eiDelay1) {
        eiDelay1 = false;
        eiDelay2 = true;
    }

    if (!halted) {
        lastCycles = CyclesFor(op, taken);
    } else if (op != 0x76) {
        // A halted state restored over code that is no HLT: the processor runs that code (it
        // would otherwise count the cycles of no instruction and its clock would stand still).
        halted = false;
        lastCycles = CyclesFor(op, taken);
    }
    const int cycles = lastCycles;

    clock = int32_t(uint32_t(clock) + uint32_t(cycles));
    if (wrap && clock >= 4096)
        clock -= 4096;
    uint32_t total = uint32_t(totalCycles) + uint32_t(cycles);
    if (int32_t(total) < 0)
        total += 0x7FFFFFFFu;
    totalCycles = int32_t(total);
    return cycles;
}

// One instruction as Step runs it. Only Run uses what the listeners answer, and it asks them
// afresh when it starts: a Step outside Run calls every listener without asking.
template <bool kAsk>
[[gnu::always_inline]] inline int ChipCpu8080::StepWith(bool wrap)
{
    if (resetRequest.load(std::memory_order_relaxed)) {
        Reset();
        return 0;
    }

    Regs r = LoadRegs();
    uint8_t op;
    if (intAck) {
        // The interrupt executes RST 7; no controller supplies another opcode.
        if (halted) {
            halted = false;
            r.pc = uint16_t(r.pc + 1);
        }
        op = 0xFF;
        intAck = false;
    } else {
        prevPc = curPc;
        curPc = r.pc;
        op = memory.ReadByte(r.pc);
        r.pc = uint16_t(r.pc + 1);
        if (recorder && recorder->IsRecording())
            recorder->CountInstruction();
    }
    const bool taken = ExecuteOpcode<false>(memory, RegRefs{r.a, r.f, r.bc, r.de, r.hl, r.sp, r.pc}, op) == kTaken;
    StoreRegs(r);
    const int cycles = FinishInstruction(op, taken, wrap);

    if (recorder) {
        if (recorder->IsRecording())
            recorder->CountCycles(cycles);
        else if (recorder->IsPlaying())
            recorder->AdvancePlaybackClock(cycles);
    }

    if (!listeners.empty()) {
        if (kAsk)
            CallListeners(clock, cycles);
        else
            CallEveryListener(clock, cycles);
    }
    return cycles;
}

int ChipCpu8080::Step(bool wrap)
{
    return StepWith<false>(wrap);
}

int ChipCpu8080::StepInRun(bool wrap)
{
    return StepWith<true>(wrap);
}

void ChipCpu8080::AccessPort(uint8_t op)
{
    Regs r = LoadRegs();
    r.pc = uint16_t(r.pc + 1);
    // A constant opcode leaves only its own case of the instruction's semantics.
    if (op == 0xDB)
        ExecuteOpcode<false>(memory, RegRefs{r.a, r.f, r.bc, r.de, r.hl, r.sp, r.pc}, 0xDB);
    else
        ExecuteOpcode<false>(memory, RegRefs{r.a, r.f, r.bc, r.de, r.hl, r.sp, r.pc}, 0xD3);
    StoreRegs(r);
}

inline bool ChipCpu8080::NeedsStep() const
{
    return intAck || halted || eiDelay1 || eiDelay2 || recorder ||
           resetRequest.load(std::memory_order_relaxed);
}

template <bool kPmd, bool kStops>
void ChipCpu8080::RunFree(int64_t budget, const uint8_t* stopMap, RunResult& result)
{
    ChipMemory& mem = memory;
    uint8_t a = A, f = F;
    uint16_t bc = BC, de = DE, hl = HL, sp = SP, pc = PC;
    const RegRefs r{a, f, bc, de, hl, sp, pc};
    uint32_t clk = uint32_t(clock);
    int32_t prev = prevPc, cur = curPc;
    int64_t cycles = result.cycles;
    int64_t instructions = result.instructions;
    int64_t counted = cycles;   // the part of cycles already in totalCycles
    int pending = 0;            // cycles the listeners have not had
    int last = lastCycles;      // cycles of the last instruction run
    int quiet = listenersQuiet;

    auto writeBack = [&]() ZV_ALWAYS_INLINE {
        StoreRegs(Regs{a, f, bc, de, hl, sp, pc});
        clock = int32_t(clk);
        lastCycles = last;
        prevPc = prev;
        curPc = cur;
        AddToTotal(cycles - counted);
        counted = cycles;
        result.cycles = cycles;
        result.instructions = instructions;
    };
    // A listener takes the cycles of several instructions in one call with the same result,
    // as long as at most the last of them reaches past what it answered.
    auto deliver = [&]() ZV_ALWAYS_INLINE {
        quiet = CallListeners(int32_t(clk), pending);
        pending = 0;
    };
    auto reload = [&]() ZV_ALWAYS_INLINE {
        a = A, f = F, bc = BC, de = DE, hl = HL, sp = SP, pc = PC;
    };

    for (;;) {
        // Up to the end of the budget or the first instruction that reaches a cycle on which a
        // listener may act, whichever comes first.
        const int32_t until = int32_t(std::min<int64_t>(budget - cycles, int64_t(quiet) - pending + 1));
        int32_t ran = 0;
        bool leftToStep = false;
        bool portAccess = false;
        do {
            const uint16_t at = pc;
            const uint8_t op = mem.ReadByte(at);
            pc = uint16_t(at + 1);
            const Outcome outcome = ExecuteOpcode<true>(mem, r, op);
            if (outcome == kLeftToStep || outcome == kPortAccess) {
                pc = at;
                leftToStep = outcome == kLeftToStep;
                portAccess = !leftToStep;
                break;
            }
            prev = cur;
            cur = at;
            last = InstructionCycles<kPmd>(op, outcome == kTaken, clk);
            clk += uint32_t(last);
            ran += last;
            ++instructions;
            if constexpr (kStops) {
                if (stopMap[pc >> 3] >> (pc & 7) & 1)
                    break;
            }
        } while (ran < until);
        cycles += ran;
        pending += ran;

        if (pending > quiet || (portAccess && pending > 0)) {
            // The last instruction reached a cycle on which a listener may act, or a port access
            // follows it: the call comes after it, as Step makes it.
            writeBack();
            deliver();
            if (NeedsStep())
                return;
            // Taken again, so nothing a listener set through the processor is lost.
            reload();
        }
        if (portAccess) {
            // The listeners have had every cycle before it; they are asked again after it, as
            // an access may change what they answer.
            writeBack();
            const uint16_t at = pc;
            const uint8_t op = mem.ReadByte(at);
            AccessPort(op);
            reload();
            prev = cur;
            cur = at;
            last = InstructionCycles<kPmd>(op, false, clk);
            clk += uint32_t(last);
            cycles += last;
            pending = last;
            ++instructions;
            writeBack();
            deliver();
            if (NeedsStep())
                return;
            reload();
        }
        if (leftToStep) {
            // EI, DI or HLT: the listeners first have every cycle before it, then Step runs it.
            writeBack();
            if (pending > 0) {
                deliver();
                if (NeedsStep())
                    return;
            }
            cycles += StepInRun(false);
            ++instructions;
            counted = cycles;
            result.cycles = cycles;
            result.instructions = instructions;
            quiet = listenersQuiet;
            if (NeedsStep())
                return;
            reload();
            clk = uint32_t(clock);
            last = lastCycles;
            prev = prevPc;
            cur = curPc;
        }
        const bool stop = kStops && (stopMap[pc >> 3] >> (pc & 7) & 1);
        if (stop || cycles >= budget) {
            writeBack();
            if (pending > 0)
                deliver();
            return;
        }
    }
}

void ChipCpu8080::AddToTotal(int64_t cycles)
{
    // The fold of a step at a time, for all the cycles at once: the total never passes
    // 7FFFFFFFh by more than an instruction before it is folded.
    int64_t total = int64_t(totalCycles) + cycles;
    while (total > INT32_MAX)
        total -= 0x80000001LL;
    totalCycles = int32_t(total);
}

void ChipCpu8080::RunHalted(int64_t budget, RunResult& result)
{
    // Each repeat is a one-cycle instruction at the HLT; the one that reaches past what the
    // listeners answered takes the call, so an interrupt it raises wakes the same repeat.
    const int repeats = int(std::min<int64_t>(budget - result.cycles, int64_t(listenersQuiet) + 1));
    prevPc = repeats > 1 ? PC : curPc;
    curPc = PC;
    if (recorder) {
        for (int i = 0; i < repeats; ++i) {
            if (recorder->IsRecording()) {
                recorder->CountInstruction();
                recorder->CountCycles(1);
            } else if (recorder->IsPlaying()) {
                recorder->AdvancePlaybackClock(1);
            }
        }
    }
    lastCycles = 1;
    clock = int32_t(uint32_t(clock) + uint32_t(repeats));
    AddToTotal(repeats);
    result.cycles += repeats;
    result.instructions += repeats;
    if (!listeners.empty())
        CallListeners(clock, repeats);
}

ChipCpu8080::RunResult ChipCpu8080::Run(int64_t budget, const uint8_t* stopMap)
{
    RunResult result;
    auto isStop = [stopMap](uint16_t pc) { return stopMap && (stopMap[pc >> 3] >> (pc & 7) & 1); };
    // What the listeners last answered may no longer hold (a snapshot loaded, a setting or a
    // trap changed a device): the first instruction's cycles go to them alone.
    listenersQuiet = listeners.empty() ? kQuietWithoutListeners : kNeverQuiet;
    while (result.cycles < budget && !isStop(PC)) {
        // A plain listener hears every instruction, so no answer may stand for it.
        if (plainListeners == 0) {
            if (!NeedsStep()) {
                if (pmdTiming)
                    stopMap ? RunFree<true, true>(budget, stopMap, result) : RunFree<true, false>(budget, stopMap, result);
                else
                    stopMap ? RunFree<false, true>(budget, stopMap, result) : RunFree<false, false>(budget, stopMap, result);
                if (result.cycles >= budget || isStop(PC))
                    break;
            }
            if (halted && !intAck && !eiDelay1 && !eiDelay2 && !resetRequest.load(std::memory_order_relaxed) &&
                memory.ReadByte(PC) == 0x76) {
                RunHalted(budget, result);
                continue;
            }
        }
        result.cycles += StepInRun(false);
        ++result.instructions;
    }
    return result;
}
