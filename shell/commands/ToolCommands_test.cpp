#include "ToolCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RomModule.h"
#include "common/app_paths.h"
#include "common/test_support.h"
#include "settings/logic/model_index.h"
#include "tape_file.h"

namespace {

std::vector<uint8_t> FixtureVram()
{
    std::vector<uint8_t> vram(kVramBytes);
    for (int i = 0; i < kVramBytes; ++i)
        vram[i] = uint8_t(i * 13 + (i >> 8));
    return vram;
}

uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

uint8_t Sum(const std::vector<uint8_t>& b, size_t from, size_t n)
{
    uint8_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s = uint8_t(s + b[from + i]);
    return s;
}

TEST(VramTapeBlock, HoldsTheHeaderAndBodyRecordsAtTheirOffsets)
{
    const std::vector<uint8_t> vram = FixtureVram();
    const std::vector<uint8_t> block = VramTapeBlock(vram.data(), "SHOT");
    ASSERT_EQ(block.size(), 16452u);
    EXPECT_EQ(Word(block, 0), 63);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(block[2 + i], 0xFF);
        EXPECT_EQ(block[18 + i], 0x00);
        EXPECT_EQ(block[34 + i], 0x55);
    }
    EXPECT_EQ(block[50], 0);
    EXPECT_EQ(block[51], 0x3F);
    EXPECT_EQ(Word(block, 52), 0xC000);
    EXPECT_EQ(Word(block, 54), 0x3FFF);
    EXPECT_EQ(std::string(block.begin() + 56, block.begin() + 64), "SHOT    ");
    EXPECT_EQ(block[64], Sum(block, 50, 14));
    EXPECT_EQ(Word(block, 65), 0x4001);
    EXPECT_TRUE(std::equal(vram.begin(), vram.end(), block.begin() + 67));
    EXPECT_EQ(block[16451], Sum(vram, 0, vram.size()));
}

TEST(VramTapeBlock, ReadsBackAsOneFaultFreeBlock)
{
    TempDir dir;
    const std::vector<uint8_t> vram = FixtureVram();
    const std::vector<uint8_t> block = VramTapeBlock(vram.data(), kOpenTapeVramName);
    WriteWholeFile(dir / "shot.ptp", std::string(block.begin(), block.end()));

    const TapeBlockList blocks = LoadTape(dir / "shot.ptp");
    ASSERT_EQ(blocks.size(), 1u);
    const TapeBlock& b = blocks.front();
    EXPECT_TRUE(b.hasHeader);
    EXPECT_FALSE(b.headerSumBad);
    EXPECT_FALSE(b.bodySumBad);
    EXPECT_EQ(b.actualLength, -1);
    EXPECT_EQ(b.type, 0x3F);
    EXPECT_EQ(b.start, 0xC000);
    EXPECT_EQ(b.length, 0x3FFF);
    EXPECT_EQ(std::string(b.name, b.name + 8), "VRAMBLK ");
    std::vector<uint8_t> body;
    ASSERT_TRUE(ReadBodyBytes(b, false, body).ok());
    ASSERT_EQ(body.size(), 16385u);
    EXPECT_TRUE(std::equal(vram.begin(), vram.end(), body.begin()));
}

struct NameCase {
    const char* path;
    const char* name;
};
class VramName : public ::testing::TestWithParam<NameCase> {};

TEST_P(VramName, IsTheFileNameInUpperCaseCutToEight)
{
    EXPECT_EQ(VramBlockName(GetParam().path), GetParam().name);
    // The header pads a shorter name with blanks.
    const std::vector<uint8_t> vram(kVramBytes);
    const std::vector<uint8_t> block = VramTapeBlock(vram.data(), VramBlockName(GetParam().path));
    std::string padded = GetParam().name;
    padded.resize(8, ' ');
    EXPECT_EQ(std::string(block.begin() + 56, block.begin() + 64), padded);
}

INSTANTIATE_TEST_SUITE_P(Table, VramName,
                         ::testing::Values(NameCase{"/tapes/x.ptp", "X.PTP"},
                                           NameCase{"/tapes/screenshot.ptp", "SCREENSH"},
                                           NameCase{"rel/dir.v2/abc", "ABC"},
                                           NameCase{"/t/Mačka.ptp", "MA\x0CKA.PT"},    // Č is 010Ch
                                           NameCase{"/t/\xE2\x82\xAC.ptp", "\xAC.PTP"}));   // € is 20ACh

TEST(CanAppendVramToTape, NeedsTheIdleBrowserAndItsFile)
{
    TempDir dir;
    const std::string tape = dir / "open.ptp";
    WriteWholeFile(tape, "");
    EXPECT_TRUE(CanAppendVramToTape(0, tape));
    EXPECT_FALSE(CanAppendVramToTape(6, tape));
    EXPECT_FALSE(CanAppendVramToTape(0, dir / "gone.ptp"));
    EXPECT_FALSE(CanAppendVramToTape(0, ""));
}

TEST(SoundRecordingLook, ItemTagCaptionAndLamp)
{
    const SoundRecordingLook idle = SoundRecordingLookFor(false);
    EXPECT_EQ(idle.tag, 0);
    EXPECT_EQ(idle.captionKey, "menuItem.MiRecordSound.Caption");
    EXPECT_EQ(idle.lampTag, 0);
    EXPECT_EQ(idle.lampImage, 0);
    const SoundRecordingLook recording = SoundRecordingLookFor(true);
    EXPECT_EQ(recording.tag, 13);
    EXPECT_EQ(recording.captionKey, "menuItem.MiRecordSoundEnd.Caption");
    EXPECT_EQ(recording.lampTag, 0x0C0D);
    EXPECT_EQ(recording.lampImage, 12);
}

TEST(SettingsPageFor, AnItemChoosesTheToolButtonKeepsTheLastPage)
{
    EXPECT_EQ(SettingsPageFor(3, 7), 3);
    EXPECT_EQ(SettingsPageFor(0, 7), 0);
    EXPECT_EQ(SettingsPageFor(std::nullopt, 7), 7);
    EXPECT_EQ(SettingsPageFor(-1, 7), 7);
}

TEST(MonitorRomMissing, NamesTheCurrentModelsFileWhenItIsNotThere)
{
    TempDir dir;
    AppDir = dir.Path();
    WriteWholeFile(dir / "mon.bin", std::string(4096, '\x55'));
    WriteWholeFile(dir / "empty.bin", "");
    pugi::xml_document doc;
    pugi::xml_node models = doc.append_child("Zoravex").append_child("Model");
    models.append_attribute("current") = "Model-2A";
    pugi::xml_node rom = models.append_child("Model-2A").append_child("RomFile");
    models.append_child("Model-3").append_child("RomFile").text() = "mon.bin";

    struct Case {
        const char* stored;
        bool missing;
    } cases[] = {{"mon.bin", false}, {"gone.bin", true}, {"empty.bin", true}, {"", true}};
    for (const Case& c : cases) {
        rom.text() = c.stored;
        int model = -1;
        std::string file = "?";
        EXPECT_EQ(MonitorRomMissing(doc.child("Zoravex"), model, file), c.missing) << c.stored;
        EXPECT_EQ(model, kModelPmd852A);
        EXPECT_EQ(file, c.stored);
    }
    // Only the current model counts.
    models.attribute("current") = "Model-3";
    int model = -1;
    std::string file;
    EXPECT_FALSE(MonitorRomMissing(doc.child("Zoravex"), model, file));
    EXPECT_EQ(model, kModelPmd853);
}

struct MegaCase {
    int page;       // the module's page before the step
    int step;
    int shown;      // the label's page afterwards
    int register_;  // the module's page afterwards
    const char* caption;
};
class MegaPage : public ::testing::TestWithParam<MegaCase> {};

TEST_P(MegaPage, SpinStopsAtBothEnds)
{
    const MegaCase& c = GetParam();
    RomMegaModule module;
    module.SetPage(c.page);
    MegaPageLabel label;
    ASSERT_TRUE(label.Show(&module, 0));
    EXPECT_EQ(label.Show(&module, c.step), c.shown != c.page);
    EXPECT_EQ(label.Shown(), c.shown);
    EXPECT_EQ(module.Page(), c.register_);
    EXPECT_EQ(label.Caption(), c.caption);
}

INSTANTIATE_TEST_SUITE_P(Table, MegaPage,
                         ::testing::Values(MegaCase{0, -1, 0, 0, "0"}, MegaCase{0, 1, 1, 1, "1"},
                                           MegaCase{30, 1, 31, 31, "1F"}, MegaCase{31, 1, 31, 31, "1F"},
                                           MegaCase{31, -1, 30, 30, "1E"}, MegaCase{10, 0, 10, 10, "A"}));

TEST(MegaPageLabel, StepZeroFollowsThePageTheProgramSet)
{
    RomMegaModule module;
    MegaPageLabel label;
    EXPECT_FALSE(label.Show(nullptr, 0));
    EXPECT_TRUE(label.Show(&module, 0));
    EXPECT_EQ(label.Caption(), "0");
    EXPECT_FALSE(label.Show(&module, 0));   // unchanged: nothing to show
    module.WritePort(RomMegaModule::kPagePort, 0x25, 0);
    EXPECT_TRUE(label.Show(&module, 0));
    EXPECT_EQ(label.Caption(), "5");
    // Shown anew after the module comes back: the same page shows again.
    label.Forget();
    EXPECT_EQ(label.Shown(), -1);
    EXPECT_TRUE(label.Show(&module, 0));
    EXPECT_EQ(label.Shown(), 5);
}

}  // namespace
