/*
 * Tests every memory model against a table of expected bytes, using a ROM in which each kilobyte
 * is tagged, so a read tells which ROM kilobyte, RAM or nothing is mapped. MakeMap builds a model,
 * loads the tagged ROM, applies the split flag and resets. Further tests cover RAM aliases, writes
 * beneath ROM, the Consul 2717 exchange, the paging register, word wrap, ROM loading, size
 * clamping and block copies. A final sweep checks that the cached byte path agrees with Map at
 * every address.
 */
#include "ChipMemory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each kilobyte of the test ROM reads 80h + its number, so a read tells which ROM kilobyte is
// mapped; fresh RAM reads 00h and nothing reads FFh.
std::vector<uint8_t> TaggedRom(int kb)
{
    // Byte i holds 80h plus its kilobyte number, so 0C00h of the image holds 83h.
    std::vector<uint8_t> rom(kb * 1024);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = uint8_t(0x80 + (i >> 10));
    return rom;
}

enum Model { k12, k2A, k2AEx, k3, k3Ex, kC2717, kMato };

std::unique_ptr<ChipMemory> MakeMap(Model model, int romKB, bool split)
{
    std::unique_ptr<ChipMemory> m;
    switch (model) {
    case k12: m = std::make_unique<ChipMemory12>(romKB); break;
    case k2A: m = std::make_unique<ChipMemory2A>(romKB); break;
    case k2AEx: m = std::make_unique<ChipMemory2AEx>(romKB); break;
    case k3: m = std::make_unique<ChipMemory3>(romKB); break;
    case k3Ex: m = std::make_unique<ChipMemory3Ex>(romKB); break;
    case kC2717: m = std::make_unique<ChipMemoryC2717>(romKB); break;
    case kMato: m = std::make_unique<ChipMemoryMato>(romKB, true); break;
    }
    // RomKB() is used rather than the argument because the constructor clamps it, so the image
    // always has the size LoadRom accepts.
    auto rom = TaggedRom(m->RomKB());
    EXPECT_TRUE(m->LoadRom(rom.data(), int(rom.size())));
    // The constructors already reset before the split flag is set, so the explicit Reset is what
    // applies it.
    m->SetSplit8k(split);
    m->Reset();
    return m;
}

struct ReadCase {
    Model model;
    int romKB;
    bool split;
    bool ended;    // after EndReset
    bool allRam;
    int address;
    int want;
};
class MapRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MapRead, ReadsTheMappedByte)
{
    const ReadCase& c = GetParam();
    auto m = MakeMap(c.model, c.romKB, c.split);
    if (c.ended)
        m->EndReset();
    // The flag is set on every model, including ChipMemory12, whose MapChecked never reads it.
    m->SetAllRam(c.allRam);
    EXPECT_EQ(m->ReadByte(c.address), c.want) << std::hex << c.address;
}

// R and E name the ended field in the table rows.
constexpr bool R = false, E = true;   // reset map, ended
// For example, in the first PMD 85-1 rows the reset map shows ROM kilobyte 0 at 0000h (80h),
// nothing at 1000h (FFh), upper RAM at 4000h (00h) and kilobyte 3 at 8FFFh (83h). After EndReset,
// 0000h is RAM and 8000h and A000h both show kilobyte 0. A 12 KB image fills 8000h-AFFFh, so A000h
// is kilobyte 8 (88h) and B000h reads FFh.
INSTANTIATE_TEST_SUITE_P(Table, MapRead, ::testing::Values(
    // PMD 85-1 with a 4 KB ROM
    ReadCase{k12, 4, false, R, false, 0x0000, 0x80}, ReadCase{k12, 4, false, R, false, 0x1000, 0xFF},
    ReadCase{k12, 4, false, R, false, 0x2000, 0x80}, ReadCase{k12, 4, false, R, false, 0x4000, 0x00},
    ReadCase{k12, 4, false, R, false, 0x8FFF, 0x83}, ReadCase{k12, 4, false, R, false, 0xB000, 0xFF},
    ReadCase{k12, 4, false, E, false, 0x0000, 0x00}, ReadCase{k12, 4, false, E, false, 0x8000, 0x80},
    ReadCase{k12, 4, false, E, false, 0xA000, 0x80}, ReadCase{k12, 4, false, E, false, 0x9000, 0xFF},
    ReadCase{k12, 4, false, E, true, 0x8000, 0x80},   // all-RAM does not exist on this map
    ReadCase{k12, 12, false, E, false, 0xA000, 0x88}, ReadCase{k12, 12, false, E, false, 0xB000, 0xFF},
    ReadCase{k12, 16, false, E, false, 0xBC00, 0x8F},
    ReadCase{k12, 8, true, R, false, 0x2000, 0x84}, ReadCase{k12, 8, true, E, false, 0x8000, 0x80},
    ReadCase{k12, 8, true, E, false, 0xA000, 0x84}, ReadCase{k12, 8, true, E, false, 0x9000, 0xFF},
    // PMD 85-2A
    ReadCase{k2A, 8, false, R, false, 0x0C00, 0x83}, ReadCase{k2A, 8, false, R, false, 0x1000, 0x00},
    ReadCase{k2A, 8, false, R, false, 0x2000, 0x80}, ReadCase{k2A, 8, false, R, false, 0x9C00, 0x87},
    ReadCase{k2A, 8, false, R, false, 0xA000, 0x80}, ReadCase{k2A, 8, false, R, true, 0x8000, 0x80},
    ReadCase{k2A, 8, false, E, false, 0x0000, 0x00}, ReadCase{k2A, 8, false, E, false, 0x8000, 0x80},
    ReadCase{k2A, 8, false, E, true, 0x8000, 0x00},
    ReadCase{k2A, 6, false, E, false, 0x9800, 0x00}, ReadCase{k2A, 6, false, E, false, 0xA400, 0x81},
    ReadCase{k2A, 16, false, E, false, 0xBC00, 0x8F},
    ReadCase{k2A, 8, true, R, false, 0x2000, 0x84}, ReadCase{k2A, 8, true, R, false, 0x9000, 0x00},
    ReadCase{k2A, 8, true, E, false, 0xA000, 0x84}, ReadCase{k2A, 8, true, E, false, 0xB000, 0x00},
    // A 5 KB split ROM shows FFh past its image, never bytes beyond the buffer.
    ReadCase{k2A, 5, true, R, false, 0x2400, 0xFF},
    ReadCase{k2AEx, 8, false, R, false, 0x0000, 0x80}, ReadCase{k2AEx, 8, false, E, false, 0x0000, 0x00},
    ReadCase{k2AEx, 8, false, E, false, 0xA000, 0x80}, ReadCase{k2AEx, 8, false, E, true, 0xA000, 0x00},
    // PMD 85-3
    ReadCase{k3, 8, false, R, false, 0x0000, 0x80}, ReadCase{k3, 8, false, R, false, 0x2000, 0x80},
    ReadCase{k3, 8, false, R, false, 0xFC00, 0x87}, ReadCase{k3, 8, false, R, true, 0xE000, 0x80},
    ReadCase{k3, 8, false, E, false, 0x0000, 0x00}, ReadCase{k3, 8, false, E, false, 0xE000, 0x80},
    ReadCase{k3, 8, false, E, true, 0xE000, 0x00},
    ReadCase{k3Ex, 8, false, R, false, 0x4000, 0x80}, ReadCase{k3Ex, 8, false, E, false, 0xC000, 0x00},
    ReadCase{k3Ex, 8, false, E, false, 0xE000, 0x80},
    // Consul 2717 and Mato
    ReadCase{kC2717, 16, false, R, false, 0x0000, 0x80}, ReadCase{kC2717, 16, false, R, false, 0x3C00, 0x8F},
    ReadCase{kC2717, 16, false, R, false, 0x4000, 0x00}, ReadCase{kC2717, 16, false, R, true, 0x8400, 0x81},
    ReadCase{kC2717, 16, false, E, false, 0x0000, 0x00}, ReadCase{kC2717, 16, false, E, false, 0x8400, 0x81},
    ReadCase{kC2717, 16, false, E, true, 0x8400, 0x00}, ReadCase{kMato, 16, false, E, false, 0xBFFF, 0x8F}
));

TEST(ChipMemory, Pmd1AliasesUpperRamAndDropsRomWrites)
{
    // In the PMD 85-1 reset map, 4000h and C000h both point into RAM at 8000h, which is also the
    // start of the video RAM.
    auto m = MakeMap(k12, 4, false);
    m->WriteByte(0x4000, 0x11);
    EXPECT_EQ(m->ReadByte(0xC000), 0x11);
    EXPECT_EQ(m->VideoRam()[0], 0x11);
    m->EndReset();
    // After EndReset, 8000h is read-only ROM, so the write is dropped and the read still shows
    // kilobyte 0.
    m->WriteByte(0x8000, 0x22);
    EXPECT_EQ(m->ReadByte(0x8000), 0x80);
    EXPECT_EQ(m->ReadByte(0xC000), 0x11);
}

TEST(ChipMemory, Pmd2AWritesReachRamBeneathRom)
{
    auto m = MakeMap(k2A, 8, false);
    // The write table is all RAM even in the reset map, so this lands in the RAM beneath the ROM
    // window.
    m->WriteByte(0x8000, 0x33);
    m->SetAllRam(true);
    // allRam counts only outside the reset map.
    EXPECT_EQ(m->ReadByte(0x8000), 0x80);   // no effect in the reset map
    m->EndReset();
    EXPECT_EQ(m->ReadByte(0x8000), 0x33);
    m->SetAllRam(false);
    EXPECT_EQ(m->ReadByte(0x8000), 0x80);
}

TEST(ChipMemory, MatoIgnoresWritesToTheActiveRomWindow)
{
    auto m = MakeMap(kMato, 16, false);
    m->EndReset();
    // The active ROM window refuses writes, so the RAM there stays 00h until allRam exposes it.
    m->WriteByte(0x9000, 0x44);
    m->SetAllRam(true);
    EXPECT_EQ(m->ReadByte(0x9000), 0x00);
    m->WriteByte(0x9000, 0x44);
    EXPECT_EQ(m->ReadByte(0x9000), 0x44);
    m->SetAllRam(false);
    EXPECT_EQ(m->ReadByte(0x9000), 0x84);
}

TEST(ChipMemory, ConsulExchangesTheVideoAreaAddressBits)
{
    auto m = MakeMap(kC2717, 16, false);
    m->EndReset();
    // The start of the RAM buffer follows from the video RAM being at C000h.
    uint8_t* ram = m->VideoRam() - 0xC000;
    m->SetRemap(true);
    // C000h has 0 in bits 4-5 and in bits 12-13. Inverted and traded, that gives (C000h & CFCFh) |
    // 3000h | 30h = F030h. For C010h, bits 4-5 hold 1, which inverts to 2 in bits 12-13 and gives
    // E030h.
    m->WriteByte(0xC000, 0x55);
    m->WriteByte(0xC010, 0x66);
    m->WriteByte(0x4000, 0x77);
    EXPECT_EQ(ram[0xF030], 0x55);
    EXPECT_EQ(ram[0xE030], 0x66);
    EXPECT_EQ(ram[0x4000], 0x77);
    EXPECT_EQ(m->ReadByte(0xC000), 0x55);

    uint8_t* p = nullptr;
    // C004h maps to F034h, and the run stops at the 16-byte boundary: 16 - (F034h & 15) = 12.
    EXPECT_EQ(m->Map(0xC004, 100, &p, ChipMemory::kRead), 12);
    EXPECT_EQ(p, ram + 0xF034);
    // A run below the exchanged area stops where the exchange begins.
    m->SetAllRam(true);
    // With allRam the ROM is inactive, so the run from BF00h is cut at C000h: 100h bytes.
    EXPECT_EQ(m->Map(0xBF00, 0x1000, &p, ChipMemory::kRead), 0x100);

    // The exchanged area, copied as a block, is the hidden bytes 48-63 of the video lines.
    std::vector<uint8_t> block(64);
    // ReadBlock copies 16-byte runs, so block[0] comes from F030h and block[16] from E030h.
    ASSERT_TRUE(m->ReadBlock(block.data(), 0xC000, 64));
    EXPECT_EQ(block[0], 0x55);
    EXPECT_EQ(block[16], 0x66);
}

class Paging : public ::testing::TestWithParam<Model> {};

TEST_P(Paging, RegisterMapsPagesIntoWindows)
{
    // Both paged models run this test with an 8 KB ROM.
    auto m = MakeMap(GetParam(), 8, false);
    auto* dev = dynamic_cast<PeripheralDevice*>(m.get());
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->GetType(), kDeviceMemoryPaging);
    m->EndReset();
    // Window 1 starts on page 1, so 4000h is the first byte of page 1.
    m->WriteByte(0x4000, 0x01);   // page 1

    // 15h is page 5 plus 16 x window 1. Page 5 is still fresh, so 4000h then reads 00h.
    dev->WritePort(0x6D, 0x15, 0);   // page 5 into window 1 (page + 16 x window)
    EXPECT_EQ(m->GetPageReg(), 0x15);
    EXPECT_EQ(dev->ReadPort(0x6D, 0), 0x15);
    EXPECT_EQ(dev->ReadPort(0x6C, 0), 0xFF);
    EXPECT_EQ(m->ReadByte(0x4000), 0x00);
    m->WriteByte(0x4000, 0x05);
    // SetPageReg puts the old window back on its own page before mapping the new one, so 4000h
    // shows page 1 again.
    m->SetPageReg(0);
    EXPECT_EQ(m->ReadByte(0x4000), 0x01);   // window 1 back on page 1
    // 25h moves page 5 to window 2, and window 1 returns to page 1.
    m->SetPageReg(0x25);                    // page 5 into window 2
    EXPECT_EQ(m->ReadByte(0x4000), 0x01);
    // The write table maps window 2 to page 5, so the byte lands at the start of page 5 whatever
    // the read table shows there. Paging 5 back into window 1 reads it at 4000h.
    m->WriteByte(0x8000, 0x25);             // under the ROM window
    m->SetPageReg(0x15);
    EXPECT_EQ(m->ReadByte(0x4000), 0x25);

    // Page 15 into the top window: reads under the ROM stay ROM on the PMD 85-3.
    m->SetPageReg(0x3F);
    m->WriteByte(0xC000, 0x0F);
    EXPECT_EQ(m->ReadByte(0xC000), 0x0F);
    // 0Fh returns window 3 to page 3, whose C000h was never written.
    m->SetPageReg(0x0F);
    EXPECT_EQ(m->ReadByte(0xC000), 0x00);

    uint8_t* base = m->VideoRam();
    // 42h sets the video bit (64), which moves VideoRam from C000h to 1C000h, a difference of
    // 10000h.
    m->SetPageReg(0x42);
    EXPECT_EQ(m->VideoRam() - base, 0x10000);
    // This is the device interface's Reset; the register must clear and the reset map must be on
    // again.
    dev->Reset();
    EXPECT_EQ(m->GetPageReg(), 0);
    EXPECT_TRUE(m->ResetMap());
}

TEST_P(Paging, EndResetPutsAPagedWindowBack)
{
    auto m = MakeMap(GetParam(), 8, false);
    // The register is written during the reset map, so the write at 4000h goes to page 5.
    m->SetPageReg(0x15);
    m->WriteByte(0x4000, 0x05);
    // EndReset puts window 1 back on page 1 and zeroes the register, so 4000h reads the untouched
    // page 1.
    m->EndReset();
    EXPECT_EQ(m->GetPageReg(), 0);
    EXPECT_EQ(m->ReadByte(0x4000), 0x00);
    m->WriteByte(0x4000, 0x01);
    // Page 5 kept the 05h written during the reset map.
    m->SetPageReg(0x15);
    EXPECT_EQ(m->ReadByte(0x4000), 0x05);
}

INSTANTIATE_TEST_SUITE_P(Table, Paging, ::testing::Values(k2AEx, k3Ex));

TEST(ChipMemory, WordsWrapAtTheTopOfMemory)
{
    auto m = MakeMap(k2A, 8, false);
    m->EndReset();
    // The low byte goes to FFFFh and the high byte wraps to 0000h.
    m->WriteWord(0xFFFF, 0x1234);
    EXPECT_EQ(m->ReadByte(0xFFFF), 0x34);
    EXPECT_EQ(m->ReadByte(0x0000), 0x12);
    EXPECT_EQ(m->ReadWord(0xFFFF), 0x1234);
    // Addresses outside 0000h-FFFFh read FFh without consulting the tables.
    EXPECT_EQ(m->ReadByte(-1), 0xFF);
    EXPECT_EQ(m->ReadByte(0x10000), 0xFF);
    m->WriteByte(0x10000, 0x99);   // out of range, dropped
    EXPECT_EQ(m->ReadByte(0x0000), 0x12);
}

TEST(ChipMemory, LoadRomFillsTheRestWithFF)
{
    // The constructor has already reset, so the ROM shows at 0000h.
    ChipMemory12 m(4);
    std::vector<uint8_t> image(2048, 0x3C);
    EXPECT_FALSE(m.LoadRom(image.data(), 0));
    EXPECT_FALSE(m.LoadRom(nullptr, 10));
    std::vector<uint8_t> tooLong(4097, 0);
    // A 4 KB ROM gives RomSize 4096, so 4097 bytes are refused.
    EXPECT_FALSE(m.LoadRom(tooLong.data(), 4097));
    ASSERT_TRUE(m.LoadRom(image.data(), 2048));
    EXPECT_EQ(m.ReadByte(0x07FF), 0x3C);
    // 0800h lies past the 2 KB image and reads the FFh filler.
    EXPECT_EQ(m.ReadByte(0x0800), 0xFF);
    EXPECT_EQ(m.ReadByte(0x0FFF), 0xFF);
}

TEST(ChipMemory, RomSizeIsClampedAndSplitNeedsFiveToEightKB)
{
    EXPECT_EQ(ChipMemory12(1).RomKB(), 4);
    EXPECT_EQ(ChipMemory2A(40).RomKB(), 16);
    ChipMemory2A small(4), large(10), fits(6);
    // Split takes effect only for 5 to 8 KB, so 4 and 10 are refused and 6 is accepted.
    small.SetSplit8k(true);
    large.SetSplit8k(true);
    fits.SetSplit8k(true);
    EXPECT_FALSE(small.Split8k());
    EXPECT_FALSE(large.Split8k());
    EXPECT_TRUE(fits.Split8k());
    EXPECT_FALSE(ChipMemoryMato(16, false).AllRamSwitchable());
    EXPECT_TRUE(ChipMemoryMato(16, true).AllRamSwitchable());
    EXPECT_FALSE(ChipMemory12(4).AllRamSwitchable());
    EXPECT_TRUE(ChipMemory3Ex().Ram256k());
}

TEST(ChipMemory, BlocksCopyRunByRun)
{
    auto m = MakeMap(k12, 4, false);
    std::vector<uint8_t> buf(0x3000);
    // The first run (0000h-0FFFh, ROM) is copied, then 1000h is unmapped and the copy fails.
    EXPECT_FALSE(m->ReadBlock(buf.data(), 0x0000, 0x2000));   // 1000h is unmapped
    EXPECT_EQ(buf[0], 0x80);                                  // the first run was copied
    // F000h + 1001h passes 10000h and is refused before anything is copied.
    EXPECT_FALSE(m->ReadBlock(buf.data(), 0xF000, 0x1001));
    EXPECT_FALSE(m->ReadBlock(buf.data(), 0x0000, 0));
    EXPECT_FALSE(m->ReadBlock(nullptr, 0x4000, 1));

    std::vector<uint8_t> data(0x3000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    // In the reset map 4000h-6FFFh and C000h-EFFFh are the same RAM, so the data reads back from
    // C000h.
    EXPECT_TRUE(m->WriteBlock(0x4000, data.data(), 0x3000));
    std::vector<uint8_t> back(0x3000);
    EXPECT_TRUE(m->ReadBlock(back.data(), 0xC000, 0x3000));
    EXPECT_EQ(back, data);
    // 8000h is read-only ROM in the reset map, so Map fails the write.
    EXPECT_FALSE(m->WriteBlock(0x8000, data.data(), 16));   // ROM
}

// Byte reads and writes take a cached path; they must agree with Map in every state.
TEST(ChipMemory, ByteAccessAgreesWithMapEverywhere)
{
    for (Model model : {k12, k2A, k2AEx, k3, k3Ex, kC2717, kMato}) {
        for (int state = 0; state < 6; ++state) {
            // A 6 KB ROM on the PMD 85-1 and PMD 85-2A leaves partial ROM pages and lets the split
            // flag take effect; the other models use 8 KB.
            auto m = MakeMap(model, model == k12 || model == k2A ? 6 : 8, state & 1);
            if (state >= 2)
                m->EndReset();
            m->SetAllRam(state >= 4);
            // States: 0 reset, 1 reset and split, 2 ended, 3 ended, split and paged, 4 all-RAM, 5
            // all-RAM, split and remap.
            m->SetRemap(state == 5);
            // 2Bh is page 11 in window 2; on the unpaged models the base SetPageReg does nothing.
            if (state == 3)
                m->SetPageReg(0x2B);
            for (int a = 0; a < 0x10000; ++a) {
                uint8_t* p = nullptr;
                int run = m->Map(a, 1, &p, ChipMemory::kRead);
                // An unmapped read must give FFh on the cached path as well.
                int want = run == 1 ? *p : 0xFF;
                ASSERT_EQ(m->ReadByte(a), want) << model << " " << state << " " << std::hex << a;
                run = m->Map(a, 1, &p, ChipMemory::kWrite);
                // The write goes through the cache and is checked through the pointer Map gave;
                // when Map gives no write mapping, nothing is checked.
                m->WriteByte(a, uint8_t(a * 13));
                if (run == 1) {
                    ASSERT_EQ(*p, uint8_t(a * 13));
                }
            }
        }
    }
}

}  // namespace
