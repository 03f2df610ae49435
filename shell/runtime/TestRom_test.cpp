// The test ROM on every model, headless: the pattern in video RAM and in the picture, a key
// reaching the screen, and tape blocks saved and loaded with and without the fast traps.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "RuntimeTestSupport.h"
#include "TapeTraps.h"

namespace {

const int kAllModels[] = {kModelPmd851, kModelPmd852, kModelPmd852A, kModelPmd853,
                          kModelMato, kModelAlfa, kModelAlfa2, kModelConsul2717};
const int kTapeModels[] = {kModelPmd851, kModelPmd852, kModelPmd852A, kModelPmd853,
                           kModelAlfa, kModelAlfa2, kModelConsul2717};

std::string ModelName(const ::testing::TestParamInfo<int>& info)
{
    std::string name = kModelNames[info.param];
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

class TestRomOnModel : public ::testing::TestWithParam<int> {};

TEST_P(TestRomOnModel, DrawsItsPatternIntoVideoRamAndThePicture)
{
    RomMachine rm(GetParam());
    rm.Build();
    ASSERT_TRUE(rm.RunUntilReady());
    const uint8_t* vram = rm.m().memory->VideoRam();
    for (int line : {0, 1, 100, 191})
        for (int column : {0, 47})
            EXPECT_EQ(vram[line * 64 + column], line % 2 ? 0x2A : 0x15) << line << "," << column;

    // Run on for a frame (ten 2 ms ticks hold one paint phase): its picture holds the pattern.
    rm.RunUntil([] { return false; }, 10);
    rm.m().screen->WithPicture([](const uint8_t* pixels, int width, int height) {
        ASSERT_GE(width, 288);
        ASSERT_GE(height, 192);
        // 15h lights pixels 0, 2 and 4 of a byte, 2Ah pixels 1, 3 and 5.
        const uint8_t lit = pixels[0];
        const uint8_t dark = pixels[1];
        EXPECT_NE(lit, dark);
        EXPECT_EQ(pixels[2], lit);
        EXPECT_EQ(pixels[width + 0], dark);
        EXPECT_EQ(pixels[width + 1], lit);
    });
}

TEST_P(TestRomOnModel, EchoesAPressedKeyOntoTheScreen)
{
    const int model = GetParam();
    RomMachine rm(model);
    rm.Build();
    ASSERT_TRUE(rm.RunUntilReady());
    // Q: column 0 bit 2 on the PMD 85 layout; column 1 bit 0 on the Mato, which the ROM reads
    // with port A selecting column 1.
    const int column = model == kModelMato ? 1 : 0;
    const uint8_t bit = model == kModelMato ? 0x01 : 0x04;
    const int echo = testrom::kEchoLine * 64 + column;
    EXPECT_EQ(rm.m().memory->VideoRam()[echo] & bit, 0);

    HostKeyState keys;
    keys.Set('Q', true);
    rm.runtime.ControlsStep(keys);
    ASSERT_TRUE(rm.RunUntil([&] { return (rm.m().memory->VideoRam()[echo] & bit) != 0; }, 20));

    keys.Set('Q', false);
    rm.runtime.ControlsStep(keys);
    EXPECT_TRUE(rm.RunUntil([&] { return (rm.m().memory->VideoRam()[echo] & bit) == 0; }, 20));
}

INSTANTIATE_TEST_SUITE_P(Models, TestRomOnModel, ::testing::ValuesIn(kAllModels), ModelName);

TEST(TestRomOnMato, ReportsThatItHasNoTapeInterface)
{
    RomMachine rm(kModelMato);
    rm.Build();
    ASSERT_TRUE(rm.RunUntilReady());
    EXPECT_FALSE(rm.browser.available);
    ASSERT_TRUE(rm.Command(testrom::kCmdLoad, 10));
    EXPECT_EQ(rm.Peek(testrom::kResult), testrom::kResultNoTape);
}

// Saves 64 bytes from 4000h through the ROM, checks the PTP records the tape interface
// recognised, then plays them back into a cleared 4000h and loads them through the ROM.
class TapeRoundTrip : public ::testing::TestWithParam<std::tuple<int, bool>> {
protected:
    static constexpr int kData = 0x4000;
    static constexpr int kLength = 64;

    static std::vector<uint8_t> Data()
    {
        std::vector<uint8_t> data(kLength);
        for (int i = 0; i < kLength; ++i)
            data[i] = uint8_t(i * 37 + 11);
        return data;
    }

    static std::vector<uint8_t> ExpectedRecords()
    {
        std::vector<uint8_t> header(48);
        std::fill(header.begin(), header.begin() + 16, 0xFF);
        std::fill(header.begin() + 16, header.begin() + 32, 0x00);
        std::fill(header.begin() + 32, header.end(), 0x55);
        const uint8_t fields[14] = {0, '?', kData & 0xFF, kData >> 8, kLength - 1, 0,
                                    'T', 'E', 'S', 'T', 'B', 'L', 'K', ' '};
        header.insert(header.end(), fields, fields + 14);
        header.push_back(std::accumulate(fields, fields + 14, uint8_t(0)));
        std::vector<uint8_t> body = Data();
        body.push_back(std::accumulate(body.begin(), body.end(), uint8_t(0)));
        std::vector<uint8_t> records = {63, 0};
        records.insert(records.end(), header.begin(), header.end());
        records.push_back(uint8_t(body.size()));
        records.push_back(0);
        records.insert(records.end(), body.begin(), body.end());
        return records;
    }
};

TEST_P(TapeRoundTrip, SavesABlockAndLoadsItBack)
{
    const auto [model, fast] = GetParam();
    RomMachine rm(model);
    rm.Build();
    ASSERT_TRUE(rm.RunUntilReady());
    ChipMemory& memory = *rm.m().memory;
    const std::vector<uint8_t> data = Data();
    for (int i = 0; i < kLength; ++i)
        memory.WriteByte(kData + i, data[i]);
    memory.WriteWord(testrom::kAddr, kData);
    memory.WriteWord(testrom::kLen, kLength);
    for (int i = 0; i < 8; ++i)
        memory.WriteByte(testrom::kName + i, "TESTBLK "[i]);

    ASSERT_TRUE(rm.Command(testrom::kCmdSave, 2000));
    EXPECT_EQ(rm.Peek(testrom::kResult), testrom::kResultOk);
    const std::vector<uint8_t> expected = ExpectedRecords();
    ASSERT_EQ(rm.browser.saved, expected);

    for (int i = 0; i < kLength; ++i)
        memory.WriteByte(kData + i, 0);
    IifTape& tape = *rm.m().tape;
    const uint8_t* header = expected.data() + 2;
    const uint8_t* body = expected.data() + 2 + 63 + 2;
    const int bodyLength = kLength + 1;
    const uint8_t done = rm.Peek(testrom::kDone);
    memory.WriteByte(testrom::kCmd, testrom::kCmdLoad);
    tape.StartBlock(header, 63, IifTape::HeaderRecord::kYes, IifTape::FastLoad::kOff, IifTape::StartedBy::kUser);
    ASSERT_TRUE(rm.RunUntil([&] { return tape.PlayPhase() == IifTape::kPlayIdle; }, 3000));
    // The body follows between two ticks, once the ROM waits for it in its block routine.
    rm.Tick();
    tape.StartBlock(body, bodyLength, IifTape::HeaderRecord::kNo,
                    fast ? IifTape::FastLoad::kOn : IifTape::FastLoad::kOff, IifTape::StartedBy::kBrowser);
    ASSERT_TRUE(rm.RunUntil([&] { return rm.Peek(testrom::kDone) != done; }, 3000));

    EXPECT_EQ(rm.Peek(testrom::kResult), testrom::kResultOk);
    for (int i = 0; i < kLength; ++i)
        ASSERT_EQ(memory.ReadByte(kData + i), data[i]) << i;
    // The block trap leaves DE at FFFFh; the ROM's own routine counts it down to 0.
    EXPECT_EQ(rm.PeekWord(testrom::kAfterDE), fast ? 0xFFFF : 0x0000);
}

std::string TapeCaseName(const ::testing::TestParamInfo<std::tuple<int, bool>>& info)
{
    return ModelName({std::get<0>(info.param), info.index}) + (std::get<1>(info.param) ? "_Fast" : "_Normal");
}

INSTANTIATE_TEST_SUITE_P(Models, TapeRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kTapeModels), ::testing::Bool()), TapeCaseName);

}  // namespace
