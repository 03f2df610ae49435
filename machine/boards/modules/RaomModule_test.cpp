/*
 * Tests the RAOM module through its ports: the address each version forms from the 8255 latches,
 * ROM loading and its bounds, and RAM windows loaded from and written back to a real temporary
 * file. It also covers the lock on the image, the fill bytes for short and unreadable files, and
 * failed write-backs.
 */
#include "RaomModule.h"

#include <gtest/gtest.h>

#include "common/output_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Sets the 8255 to control word `control` and the three port latches.
void SetAddress(RaomModule& module, uint8_t control, uint8_t a, uint8_t b, uint8_t c)
{
    // The mode word is written first because an 8255 mode write clears the output latches, so
    // writing it after them would lose the address.
    module.WritePort(0x9B, control, 0);
    module.WritePort(0x98, a, 0);
    module.WritePort(0x99, b, 0);
    module.WritePort(0x9A, c, 0);
}

// All outputs: the full 24-bit address A + B x 256 + C x 65536 on version 0.
void SetAddress0(RaomModule& module, uint32_t address)
{
    // Control 80h sets mode 0 with all three ports as outputs, and its zero bits 4-6 make Address
    // treat port A as an output.
    SetAddress(module, 0x80, uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16));
}

uint8_t Pattern(uint32_t offset)
{
    // Adding offset >> 8 and offset >> 14 makes bytes differ between 256-byte pages and 16 KB
    // windows, so data from a wrong page or window shows up.
    return uint8_t(offset * 7 + (offset >> 8) + (offset >> 14));
}

class RaomFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("raom_test_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string MakeFile(size_t size)
    {
        std::string path = (dir / "ram.bin").string();
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = Pattern(uint32_t(i));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
        return path;
    }

    static std::vector<uint8_t> ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir;
};

struct AddressCase {
    const char* name;
    int version;
    uint8_t control, a, b, c;
    uint32_t address;
};

class RaomAddress : public ::testing::TestWithParam<AddressCase> {};

// Port F8h reads the ROM at the address the ports form.
TEST_P(RaomAddress, PortsFormAddress)
{
    const AddressCase& tc = GetParam();
    RaomModule module(tc.version);
    std::vector<uint8_t> rom(size_t(module.RomSizeKB()) * 1024);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = Pattern(uint32_t(i));
    ASSERT_TRUE(module.LoadRomPages(0, module.RomSizeKB(), rom.data()));
    SetAddress(module, tc.control, tc.a, tc.b, tc.c);
    uint8_t want = tc.address < rom.size() ? Pattern(tc.address) : 0xFF;
    EXPECT_EQ(module.ReadPort(0xF8, 0), want);
}

// V0PortAInput forms 00h + 34h × 256 + 12h × 65536 = 123400h, which is shifted right by 8 to
// 1234h. V1AllOutputs gives 34h + 12h × 256 + 3 × 65536 = 031234h. V1BeyondRom reaches 40000h, the
// 256 KB ROM's size, so it reads FFh.
INSTANTIATE_TEST_SUITE_P(Table, RaomAddress, ::testing::Values(
    AddressCase{"V0AllOutputs", 0, 0x80, 0x34, 0x12, 0x00, 0x001234},
    AddressCase{"V0BeyondRom", 0, 0x80, 0x34, 0x12, 0x01, 0x011234},
    AddressCase{"V0PortAInput", 0, 0x90, 0x00, 0x34, 0x12, 0x001234},
    AddressCase{"V1AllOutputs", 1, 0x80, 0x03, 0x34, 0x12, 0x031234},
    AddressCase{"V1PortAInput", 1, 0x90, 0x00, 0x34, 0x12, 0x001234},
    AddressCase{"V1BeyondRom", 1, 0x80, 0x04, 0x00, 0x00, 0x040000}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

TEST(RaomModule, RomPagesAndSizesByVersion)
{
    // Version 7 is not 1, so it counts as version 0.
    RaomModule v0(0), v1(1), other(7);
    EXPECT_EQ(v0.GetType(), 8);
    EXPECT_EQ(v0.RomSizeKB(), 64);
    EXPECT_EQ(v1.RomSizeKB(), 256);
    EXPECT_EQ(other.Version(), 0);
    std::vector<uint8_t> data(2048, 0x11);
    // Slot 63 with two pages would end at 65 KB, past the 64 KB ROM. One page fits, and so do
    // pages 254-255 on the 256 KB ROM.
    EXPECT_FALSE(v0.LoadRomPages(63, 2, data.data()));
    EXPECT_TRUE(v0.LoadRomPages(63, 1, data.data()));
    EXPECT_TRUE(v1.LoadRomPages(254, 2, data.data()));
    SetAddress0(v0, 0xFFFF);
    // On version 0 the data port reads ROM below 10000h, even with no file open.
    EXPECT_EQ(v0.ReadPort(0x88, 0), 0x11);
    v0.ClearRom();
    EXPECT_EQ(v0.ReadPort(0x88, 0), 0xFF);
}

TEST(RaomModule, WithoutFileRamReadsFFAndIgnoresWrites)
{
    RaomModule module(0);
    EXPECT_FALSE(module.OpenFile(""));
    EXPECT_FALSE(module.OpenFile("/nonexistent/raom.bin"));
    SetAddress0(module, 0x10000);
    // With no file the write returns before touching anything, and the read gives FFh with no
    // error.
    module.WritePort(0x88, 0x12, 0);
    EXPECT_EQ(module.ReadPort(0x88, 0), 0xFF);
    EXPECT_EQ(module.TakeError(), RaomError::kNone);
}

TEST_F(RaomFile, Version0RamFollowsRomAndRomIsNotWritable)
{
    std::string path = MakeFile(196608);
    RaomModule module(0);
    std::vector<uint8_t> rom(1024, 0xEE);
    module.LoadRomPages(63, 1, rom.data());
    ASSERT_TRUE(module.OpenFile(path));
    SetAddress0(module, 0xFFFF);
    EXPECT_EQ(module.ReadPort(0x88, 0), 0xEE);
    module.WritePort(0x88, 0x00, 0);
    EXPECT_EQ(module.ReadPort(0xE8, 0), 0xEE);
    SetAddress0(module, 0x10000);
    EXPECT_EQ(module.ReadPort(0x88, 0), Pattern(0));
    // RAM offset 196608 equals the RAM size, so this reads FFh without touching the file.
    SetAddress0(module, 0x10000 + 196608);
    EXPECT_EQ(module.ReadPort(0x88, 0), 0xFF);   // beyond the RAM
    module.CloseFile();
    EXPECT_EQ(ReadAll(path)[0], Pattern(0));
}

TEST_F(RaomFile, WritesReachFileWhenWindowChangesOrFileCloses)
{
    std::string path = MakeFile(262144);
    {
        RaomModule module(1);
        ASSERT_TRUE(module.OpenFile(path));
        SetAddress(module, 0x80, 0x00, 0x10, 0x00);   // 000010h
        module.WritePort(0x88, 0xA1, 0);
        // 03FFFFh lies in the window at 3C000h, so leaving window 0 writes the A1h back to the
        // file before this read.
        SetAddress(module, 0x80, 0x03, 0xFF, 0xFF);   // 03FFFFh, the last byte
        EXPECT_EQ(module.ReadPort(0x88, 0), Pattern(0x3FFFF));
        EXPECT_EQ(ReadAll(path)[0x10], 0xA1);          // written back on the window change
        module.WritePort(0xE8, 0xB2, 0);
        SetAddress(module, 0x80, 0x00, 0x10, 0x00);
        // Returning to window 0 writes the window holding B2h back and reloads window 0 from the
        // file, which shows that both writes reached it.
        EXPECT_EQ(module.ReadPort(0x88, 0), 0xA1);
        SetAddress(module, 0x80, 0x03, 0xFF, 0xFF);
        EXPECT_EQ(module.ReadPort(0x88, 0), 0xB2);
    }   // closing writes the last window
    std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 262144u);
    for (uint32_t i = 0; i < bytes.size(); ++i) {
        uint8_t want = i == 0x10 ? 0xA1 : i == 0x3FFFF ? 0xB2 : Pattern(i);
        ASSERT_EQ(bytes[i], want) << "offset " << i;
    }

    RaomModule reopened(1);
    ASSERT_TRUE(reopened.OpenFile(path));
    SetAddress(reopened, 0x80, 0x03, 0xFF, 0xFF);
    EXPECT_EQ(reopened.ReadPort(0x88, 0), 0xB2);
}

// The module keeps its RAM in the image: no writer of the suite replaces it or adds to it
// meanwhile, and another module (or the PMD 32, or a disk tool) cannot take it at the same time.
TEST_F(RaomFile, TheImageIsHeldUnderALockWhileOpen)
{
    std::string path = MakeFile(262144);
    const std::vector<uint8_t> before = ReadAll(path);
    RaomModule module(1);
    ASSERT_TRUE(module.OpenFile(path));
    RaomModule second(1);
    // The first module holds the image under its exclusive lock, so a second open, a replacing
    // write and an append all fail, and the bytes stay unchanged.
    EXPECT_FALSE(second.OpenFile(path));
    EXPECT_FALSE(WriteReplacingFile(path, "replacement"));
    OutputFile appended(path, OutputFile::Mode::kAppend);
    EXPECT_FALSE(appended.IsOpen());
    EXPECT_EQ(ReadAll(path), before);
    module.CloseFile();
    EXPECT_TRUE(second.OpenFile(path));
}

TEST_F(RaomFile, ShortFileFillsWindowTailWith55AndKeepsIt)
{
    std::string path = MakeFile(20000);
    RaomModule module(1);
    ASSERT_TRUE(module.OpenFile(path));
    // On version 1 with port A output 0, the address is B + C × 256 = 1Fh + 4E00h = 19999.
    SetAddress(module, 0x80, 0x00, 0x1F, 0x4E);   // 4E1Fh = 19999, the last file byte
    EXPECT_EQ(module.ReadPort(0x88, 0), Pattern(19999));
    SetAddress(module, 0x80, 0x00, 0x20, 0x4E);   // 20000: past the end
    EXPECT_EQ(module.ReadPort(0x88, 0), 0x55);
    // 7FFFh is the last byte of the second window, 16384-32767, whose tail past the file's 20000
    // bytes was filled with 55h.
    SetAddress(module, 0x80, 0x00, 0xFF, 0x7F);
    EXPECT_EQ(module.ReadPort(0x88, 0), 0x55);
    module.WritePort(0x88, 0x77, 0);
    module.CloseFile();
    EXPECT_EQ(module.TakeError(), RaomError::kNone);

    std::vector<uint8_t> bytes = ReadAll(path);
    // Writing the whole window back extends the 20000-byte file to 32768 bytes, keeping the filled
    // 55h bytes.
    ASSERT_EQ(bytes.size(), 32768u);
    for (uint32_t i = 16384; i < 20000; ++i)
        ASSERT_EQ(bytes[i], Pattern(i)) << "offset " << i;
    for (uint32_t i = 20000; i < 32767; ++i)
        ASSERT_EQ(bytes[i], 0x55) << "offset " << i;
    EXPECT_EQ(bytes[32767], 0x77);
}

// A pipe cannot seek: the window is filled with AAh, and what the machine writes into it never
// reaches the file; the loss is reported.
TEST_F(RaomFile, UnreadableWindowIsNeverWrittenBack)
{
    std::string path = (dir / "pipe").string();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // A reader is opened first, without blocking, so the FIFO has a read end when the module opens
    // it.
    int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        RaomModule module(1);
        ASSERT_TRUE(module.OpenFile(path));
        SetAddress(module, 0x80, 0x00, 0x00, 0x05);
        // Seeking a FIFO fails, so the window at offset 0, which holds address 0500h, was filled
        // with AAh and never marked loaded.
        EXPECT_EQ(module.ReadPort(0x88, 0), 0xAA);
        module.WritePort(0x88, 0x42, 0);
        module.CloseFile();
        EXPECT_EQ(module.TakeError(), RaomError::kWriteBack);
        EXPECT_EQ(module.TakeError(), RaomError::kNone);
    }
    uint8_t byte;
    // Nothing was written into the pipe, so the read returns no byte.
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
}

TEST(RaomModule, FailedWriteBackIsReported)
{
    if (access("/dev/full", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    RaomModule module(0);
    // /dev/full reads as zeros and refuses every write.
    ASSERT_TRUE(module.OpenFile("/dev/full"));
    SetAddress0(module, 0x10000);
    EXPECT_EQ(module.ReadPort(0x88, 0), 0x00);
    module.WritePort(0x88, 0x01, 0);
    SetAddress0(module, 0x14000);   // another window: the write-back fails
    // The failed write-back leaves the window dirty, but loading the next window clears that flag.
    // The 01h is therefore dropped after one reported error.
    module.ReadPort(0x88, 0);
    EXPECT_EQ(module.TakeError(), RaomError::kWriteBack);
    module.WritePort(0x88, 0x02, 0);
    module.CloseFile();
    EXPECT_EQ(module.TakeError(), RaomError::kWriteBack);
    EXPECT_FALSE(module.HasFile());
}

}  // namespace
