/*
 * Checks both ROM modules through ReadRom, which sets up the 8255, writes the address to ports B
 * and C and reads port A. It covers window reads, port mirroring, clearing, LoadPages bounds from
 * a table and the mega module's page register.
 */
#include "RomModule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Port A input, ports B and C output: the address set-up the cartridge ROM expects.
uint8_t ReadRom(RomModuleBase& module, int address, uint8_t base = 0x88)
{
    module.WritePort(uint8_t(base + 3), 0x90, 0);
    module.WritePort(uint8_t(base + 1), uint8_t(address), 0);
    module.WritePort(uint8_t(base + 2), uint8_t(address >> 8), 0);
    return module.ReadPort(base, 0);
}

std::vector<uint8_t> Kilobytes(int count, uint8_t first)
{
    std::vector<uint8_t> data(size_t(count) * 1024);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(first + i / 1024);
    return data;
}

TEST(RomModule, ReadsRomThroughThe8255)
{
    RomModule module;
    EXPECT_EQ(module.GetType(), 7);
    std::vector<uint8_t> data = Kilobytes(32, 0x40);
    data[0x7FFF] = 0xA5;
    ASSERT_TRUE(module.LoadPages(0, 32, data.data()));
    EXPECT_EQ(ReadRom(module, 0x0000), 0x40);
    EXPECT_EQ(ReadRom(module, 0x7FFF), 0xA5);
    EXPECT_EQ(ReadRom(module, 0x8000), 0xFF);
    EXPECT_EQ(ReadRom(module, 0x0400, 0xF8), 0x41);   // any port whose AND 8Fh is 88h-8Bh
    EXPECT_EQ(module.ReadPort(0x8C, 0), 0xFF);
    module.Clear();
    EXPECT_EQ(ReadRom(module, 0x0000), 0xFF);
}

struct PagesCase {
    int sizeKB;   // 32 the ROM module, 1024 the ROM MEGA module
    int slot, count;
    bool accepted;
};

class RomModulePages : public ::testing::TestWithParam<PagesCase> {};

TEST_P(RomModulePages, LoadsOnlyWhatFits)
{
    const PagesCase& tc = GetParam();
    RomModule rom;
    RomMegaModule mega;
    RomModuleBase& module = tc.sizeKB == 32 ? static_cast<RomModuleBase&>(rom) : mega;
    EXPECT_EQ(module.SizeKB(), tc.sizeKB);
    // A zero count still gets one kilobyte, so only the count causes the refusal.
    std::vector<uint8_t> data = Kilobytes(tc.count > 0 ? tc.count : 1, 0x10);
    EXPECT_EQ(module.LoadPages(tc.slot, tc.count, data.data()), tc.accepted);
    // Only slots below 32 lie in the page-0 window that ReadRom reaches; slot 31 reads address
    // 7C00h.
    if (tc.accepted && tc.slot < 32) {
        EXPECT_EQ(ReadRom(module, tc.slot * 1024), 0x10);
    }
}

// Slot 31 plus 2 overruns 32 KB by one kilobyte; slot 5 plus 1019 ends exactly at 1024.
INSTANTIATE_TEST_SUITE_P(Table, RomModulePages, ::testing::Values(
    PagesCase{32, 31, 2, false},
    PagesCase{32, 31, 1, true},
    PagesCase{32, 0, 32, true},
    PagesCase{32, 0, 0, false},
    PagesCase{32, 32, 1, false},
    PagesCase{32, -1, 1, false},
    PagesCase{1024, 1023, 1, true},
    PagesCase{1024, 1023, 2, false},
    PagesCase{1024, 5, 1019, true}));

TEST(RomModule, RefusesMissingData)
{
    RomModule module;
    EXPECT_FALSE(module.LoadPages(0, 1, nullptr));
}

TEST(RomMegaModule, PageRegisterSelectsWindow)
{
    RomMegaModule module;
    EXPECT_EQ(module.GetType(), 13);
    std::vector<uint8_t> data(1024, 0x00);
    data[0x234] = 0x5C;
    ASSERT_TRUE(module.LoadPages(5 * 32 + 4, 1, data.data()));   // kilobyte 4 of page 5
    // SetPage keeps five bits: 25h & 1Fh is page 5.
    module.WritePort(RomMegaModule::kPagePort, 0x25, 0);
    EXPECT_EQ(module.Page(), 5);
    // Address 1234h in page 5 is kilobyte 4 of that page, byte 234h.
    EXPECT_EQ(ReadRom(module, 0x1234), 0x5C);
    module.SetPage(0);
    // Page 0 shows the unloaded ROM's FFh fill.
    EXPECT_EQ(ReadRom(module, 0x1234), 0xFF);
    module.SetPage(37);
    EXPECT_EQ(module.Page(), 5);
    module.Reset();
    EXPECT_EQ(module.Page(), 0);
    EXPECT_EQ(module.ReadPort(0x8B, 0), 0x9B);
}

}  // namespace
