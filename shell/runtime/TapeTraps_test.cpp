/*
 * Tests the tape traps by calling them directly. Each test builds a TrapRig with a model's memory
 * map and a ROM that holds or lacks the signature bytes. It then plays a short block and sets the
 * PC and registers. Finally it checks registers, memory and the bytes left on the tape. The table
 * cases cover each model's block results, the conditions that make the block trap decline, the
 * models without a byte trap, and the compatibility jump with the ROM visible or replaced by RAM.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ChipCpu8080.h"
#include "IifTape.h"
#include "Machine.h"
#include "TapeTraps.h"

namespace {

// A model's memory map whose monitor ROM carries the bytes the traps check, a processor and a
// tape interface playing a fast block (version 2 offers it to the traps at once).
struct TrapRig {
    explicit TrapRig(int model, bool romMatches = true) : model(model), tape(model, IifTape::kVersion2)
    {
        // The filler FFh never equals a signature byte, so a ROM built without them fails every
        // check.
        std::vector<uint8_t> rom(16384, 0xFF);
        if (romMatches) {
            // Offsets within the ROM image; the traps read them at page + D3h, page + E1h, pc and
            // page + 9Bh of the mapped ROM.
            rom[0x0DD3] = 0x23;   // INX H
            rom[0x0DE1] = 0xC9;   // RET
            rom[0x0B6C] = 0xC5;   // PUSH B
            rom[0x0B9B] = 0xC9;   // RET
        }
        switch (model) {
        case kModelPmd852A:
            memory = std::make_unique<ChipMemory2A>(4);
            break;
        case kModelPmd853:
            memory = std::make_unique<ChipMemory3>(8);
            break;
        case kModelConsul2717:
            memory = std::make_unique<ChipMemoryC2717>(16);
            break;
        // Any model without its own case, such as the PMD 85-1, PMD 85-2 or the Didaktik machines,
        // uses ChipMemory12.
        default:
            memory = std::make_unique<ChipMemory12>(4);
            break;
        }
        memory->LoadRom(rom.data(), memory->RomSize());
        cpu = std::make_unique<ChipCpu8080P>(*memory);   // resets the map
        // EndReset must come after the CPU is built, since building it resets the map.
        memory->EndReset();
    }

    void Play(std::vector<uint8_t> bytes)
    {
        // The rig keeps the bytes so the pointer handed to StartBlock stays valid while the tape
        // plays them.
        block = std::move(bytes);
        tape.StartBlock(block.data(), int(block.size()), IifTape::HeaderRecord::kNo, IifTape::FastLoad::kOn,
                        IifTape::StartedBy::kBrowser);
    }

    int model;
    std::unique_ptr<ChipMemory> memory;
    std::unique_ptr<ChipCpu8080P> cpu;
    IifTape tape;
    std::vector<uint8_t> block;
};

// 10 + 20 + 30 + 40 = 100 matches the checksum for DE 3. The trailing 7 is left behind, so a
// correct block trap leaves one byte remaining.
const std::vector<uint8_t> kBlock = {10, 20, 30, 40, 100, 7};   // data, checksum, one more byte

struct BlockCase {
    int model;
    uint16_t pc;
    uint8_t c;              // 0: nothing is stored
    uint8_t storedSum;
    uint8_t wantA;
    uint16_t wantHL;
    uint8_t wantF;
};

class BlockTrapCases : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockTrapCases, CopiesTheBlockAndLeavesTheRoutinesResults)
{
    const BlockCase& c = GetParam();
    TrapRig rig(c.model);
    if (c.pc < 0xE000 && c.model == kModelPmd853) {
        // The PMD 85-3 traps 8DC4h too, where its RAM lies.
        rig.memory->WriteByte(0x8DD3, 0x23);
        rig.memory->WriteByte(0x8DE1, 0xC9);
    }
    std::vector<uint8_t> block = kBlock;
    // A stored sum of 99 against the computed 100 gives the mismatch flags, 01h.
    block[4] = c.storedSum;
    rig.Play(block);
    ChipCpu8080& cpu = *rig.cpu;
    cpu.PC = c.pc;
    cpu.HL = 0x4000;
    // DE 3 copies four bytes and reads the checksum at index 4; B's 55h must be replaced by the
    // sum.
    cpu.DE = 3;
    cpu.BC = 0x5500 | c.c;

    ASSERT_TRUE(BlockTrap(cpu, *rig.memory, rig.tape, c.model, c.pc));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rig.memory->ReadByte(0x4000 + i), c.c ? kBlock[i] : 0) << i;
    EXPECT_EQ(cpu.A, c.wantA);
    EXPECT_EQ(cpu.F, c.wantF);
    EXPECT_EQ(cpu.HL, c.wantHL);
    EXPECT_EQ(cpu.BC, 100 * 256 + c.c);   // B the sum, C kept
    EXPECT_EQ(cpu.DE, 0xFFFF);
    EXPECT_EQ(cpu.PC, (c.pc & 0xFF00) + 0xE1);
    EXPECT_EQ(rig.tape.BytesRemaining(), 1);   // the data and its checksum were taken
}

INSTANTIATE_TEST_SUITE_P(Table, BlockTrapCases, ::testing::Values(
    // the PMD 85-1's routine ends with the checksum in A and HL after the data
    BlockCase{kModelPmd851, 0x8DC4, 1, 100, 100, 0x4004, 0x40},
    BlockCase{kModelPmd851, 0x8DC4, 1, 99, 99, 0x4004, 0x01},
    // the others end with A 0 and HL at the start
    BlockCase{kModelPmd852A, 0x8DC4, 1, 100, 0, 0x4000, 0x40},
    BlockCase{kModelPmd852A, 0x8DC4, 1, 99, 0, 0x4000, 0x01},
    BlockCase{kModelPmd852A, 0x8DC4, 0, 100, 0, 0x4000, 0x40},   // C = 0: summed, not stored
    BlockCase{kModelPmd853, 0xEDC4, 1, 100, 0, 0x4000, 0x40},
    BlockCase{kModelPmd853, 0x8DC4, 1, 100, 0, 0x4000, 0x40},
    BlockCase{kModelConsul2717, 0x8DC4, 1, 100, 0, 0x4000, 0x40}));

TEST(BlockTrap, LeavesEverythingAloneWhenItsConditionsFail)
{
    struct Case {
        const char* what;
        int model;
        uint16_t pc;
        bool romMatches;
        uint16_t de;
        bool playing;
    };
    const Case cases[] = {
        {"another ROM", kModelPmd852A, 0x8DC4, false, 3, true},
        {"block shorter than DE + 2", kModelPmd852A, 0x8DC4, true, 5, true},
        {"no block offered", kModelPmd852A, 0x8DC4, true, 3, false},
        {"EDC4h off the PMD 85-3", kModelPmd852A, 0xEDC4, true, 3, true},
        {"another address", kModelPmd852A, 0x8DC5, true, 3, true},
    };
    for (const Case& c : cases) {
        TrapRig rig(c.model, c.romMatches);
        if (c.playing)
            rig.Play(kBlock);
        rig.cpu->PC = c.pc;
        rig.cpu->DE = c.de;
        rig.cpu->HL = 0x4000;
        rig.cpu->BC = 1;
        EXPECT_FALSE(BlockTrap(*rig.cpu, *rig.memory, rig.tape, c.model, c.pc)) << c.what;
        EXPECT_EQ(rig.cpu->PC, c.pc) << c.what;
        EXPECT_EQ(rig.cpu->DE, c.de) << c.what;
        EXPECT_EQ(rig.memory->ReadByte(0x4000), 0) << c.what;
        // An unchanged count shows a declined trap took nothing from the tape.
        EXPECT_EQ(rig.tape.BytesRemaining(), c.playing ? int(kBlock.size()) : 0) << c.what;
    }
}

struct ByteCase {
    int model;
    uint16_t pc;
    bool fires;
};

class ByteTrapCases : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ByteTrapCases, GivesTheNextByteWithCarryOnTheModelsThatHaveIt)
{
    const ByteCase& c = GetParam();
    TrapRig rig(c.model);
    rig.Play(kBlock);
    rig.cpu->PC = c.pc;
    EXPECT_EQ(ByteTrap(*rig.cpu, *rig.memory, rig.tape, c.model, c.pc), c.fires);
    if (c.fires) {
        // A is kBlock's first byte, 10, and F is 01h, the carry for success.
        EXPECT_EQ(rig.cpu->AF(), 10 * 256 + 0x01);
        EXPECT_EQ(rig.cpu->PC, (c.pc & 0xFF00) + 0x9B);
        EXPECT_EQ(rig.tape.BytesRemaining(), int(kBlock.size()) - 1);
    } else {
        EXPECT_EQ(rig.cpu->PC, c.pc);
        EXPECT_EQ(rig.tape.BytesRemaining(), int(kBlock.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ByteTrapCases, ::testing::Values(
    ByteCase{kModelPmd851, 0x8B6C, false},   // never on the PMD 85-1
    ByteCase{kModelAlfa, 0x8B6C, false},     // nor on the Didaktik Alfa
    ByteCase{kModelPmd852, 0x8B6C, true},
    ByteCase{kModelPmd852A, 0x8B6C, true},
    ByteCase{kModelPmd853, 0xEB6C, true},
    ByteCase{kModelAlfa2, 0x8B6C, true},
    ByteCase{kModelConsul2717, 0x8B6C, true},
    ByteCase{kModelPmd852A, 0xEB6C, false}));

TEST(ByteTrap, WithoutAByteReturnsCarryClearAndAnotherRomIsNeverPatched)
{
    TrapRig idle(kModelPmd852A);
    idle.cpu->PC = 0x8B6C;
    // With no block playing the trap still fires and jumps to the RET; only the carry reports the
    // failure.
    ASSERT_TRUE(ByteTrap(*idle.cpu, *idle.memory, idle.tape, kModelPmd852A, 0x8B6C));
    EXPECT_EQ(idle.cpu->F & 0x01, 0);
    EXPECT_EQ(idle.cpu->PC, 0x8B9B);

    TrapRig other(kModelPmd852A, false);
    other.Play(kBlock);
    other.cpu->PC = 0x8B6C;
    EXPECT_FALSE(ByteTrap(*other.cpu, *other.memory, other.tape, kModelPmd852A, 0x8B6C));
    EXPECT_EQ(other.cpu->PC, 0x8B6C);
}

TEST(CompatibilityTrap, JumpsToFFF0OnlyOnThePmd853WithItsRomVisible)
{
    TrapRig pmd3(kModelPmd853);
    EXPECT_TRUE(CompatibilityTrap(*pmd3.cpu, *pmd3.memory, kModelPmd853, 0xE04C));
    EXPECT_EQ(pmd3.cpu->PC, 0xFFF0);

    pmd3.cpu->PC = 0xE04C;
    // Mapping all RAM hides the ROM, so the same call at E04Ch must now decline.
    pmd3.memory->SetAllRam(true);
    EXPECT_FALSE(CompatibilityTrap(*pmd3.cpu, *pmd3.memory, kModelPmd853, 0xE04C));
    EXPECT_EQ(pmd3.cpu->PC, 0xE04C);

    TrapRig pmd2a(kModelPmd852A);
    pmd2a.cpu->PC = 0xE04C;
    EXPECT_FALSE(CompatibilityTrap(*pmd2a.cpu, *pmd2a.memory, kModelPmd852A, 0xE04C));
    EXPECT_EQ(pmd2a.cpu->PC, 0xE04C);
}

}  // namespace
