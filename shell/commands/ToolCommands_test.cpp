/*
 * Tests the tool commands' rules and the reports they give. It checks the video RAM's PTP block
 * byte by byte and reads it back through the tape loader, then covers block names, the tape-append
 * rule, the recording look, the settings page choice, the monitor ROM states on real files, pipes
 * and links, and the MEGA page label. The CaptureEnd fixture runs a real Runtime with a test audio
 * back-end, a named pipe that never drains, and a CaptureView that records every message. Captures
 * that end on the emulation side then reach CheckCaptures through ControlsStep, and each report
 * can be counted.
 */
#include "ToolCommands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "HostKeyState.h"
#include "RomModule.h"
#include "Runtime.h"
#include "RuntimeTestSupport.h"
#include "SettingsApplier.h"
#include "TestAudioOutput.h"
#include "common/app_paths.h"
#include "common/messages.h"
#include "common/test_support.h"
#include "settings/logic/model_index.h"
#include "tape_file.h"

namespace {

// Neighbouring bytes differ, and byte 256 is 13·256 + 1 mod 256 = 1 while byte 0 is 0, so a
// shifted or misplaced copy fails the comparison.
std::vector<uint8_t> FixtureVram()
{
    std::vector<uint8_t> vram(kVramBytes);
    for (int i = 0; i < kVramBytes; ++i)
        vram[i] = uint8_t(i * 13 + (i >> 8));
    return vram;
}

// Little-endian, low byte first; the block's first word must read 63 this way.
uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// An 8-bit sum that wraps, the kind the header and body sums are compared against.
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
    // 16452 is kVramTapeBlockBytes: 2 + 63 + 2 + 16384 + 1.
    ASSERT_EQ(block.size(), 16452u);
    // The header record's length word: 63 bytes follow it, up to offset 64.
    EXPECT_EQ(Word(block, 0), 63);
    // Three runs of sixteen bytes, FFh, 00h and 55h, fill offsets 2 to 49 before the header's
    // fields.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(block[2 + i], 0xFF);
        EXPECT_EQ(block[18 + i], 0x00);
        EXPECT_EQ(block[34 + i], 0x55);
    }
    // File number 0, type 3Fh, start C000h and last offset 3FFFh, each at its fixed offset.
    EXPECT_EQ(block[50], 0);
    EXPECT_EQ(block[51], 0x3F);
    EXPECT_EQ(Word(block, 52), 0xC000);
    EXPECT_EQ(Word(block, 54), 0x3FFF);
    EXPECT_EQ(std::string(block.begin() + 56, block.begin() + 64), "SHOT    ");
    // The header sum covers the 14 bytes from the file number through the name, offsets 50 to 63.
    EXPECT_EQ(block[64], Sum(block, 50, 14));
    // The body record's length word: 16384 bytes plus the sum byte, 4001h.
    EXPECT_EQ(Word(block, 65), 0x4001);
    EXPECT_TRUE(std::equal(vram.begin(), vram.end(), block.begin() + 67));
    // The last byte, at 67 + 16384 = 16451, is the video RAM's own sum.
    EXPECT_EQ(block[16451], Sum(vram, 0, vram.size()));
}

TEST(VramTapeBlock, ReadsBackAsOneFaultFreeBlock)
{
    TempDir dir;
    const std::vector<uint8_t> vram = FixtureVram();
    const std::vector<uint8_t> block = VramTapeBlock(vram.data(), kOpenTapeVramName);
    // The block alone makes the whole tape file, so the loader must find exactly one block in it.
    WriteWholeFile(dir / "shot.ptp", std::string(block.begin(), block.end()));

    const TapeBlockList blocks = LoadTape(dir / "shot.ptp");
    ASSERT_EQ(blocks.size(), 1u);
    const TapeBlock& b = blocks.front();
    EXPECT_TRUE(b.hasHeader);
    // Both sums must check, so the sums written agree with the loader's.
    EXPECT_FALSE(b.headerSumBad);
    EXPECT_FALSE(b.bodySumBad);
    EXPECT_EQ(b.actualLength, -1);
    EXPECT_EQ(b.type, 0x3F);
    EXPECT_EQ(b.start, 0xC000);
    EXPECT_EQ(b.length, 0x3FFF);
    // The open tape's fixed name: seven letters and a blank.
    EXPECT_EQ(std::string(b.name, b.name + 8), "VRAMBLK ");
    std::vector<uint8_t> body;
    ASSERT_TRUE(ReadBodyBytes(b, false, body).ok());
    // The body read back holds the 16384 video bytes and then the sum byte.
    ASSERT_EQ(body.size(), 16385u);
    EXPECT_TRUE(std::equal(vram.begin(), vram.end(), body.begin()));
}

struct NameCase {
    const char* path;
    const char* name;
};
// Each case pairs a path with the name its block must get.
class VramName : public ::testing::TestWithParam<NameCase> {};

TEST_P(VramName, IsTheFileNameInUpperCaseCutToEight)
{
    // Beyond the name itself, the header's eight-byte field must carry it.
    EXPECT_EQ(VramBlockName(GetParam().path), GetParam().name);
    // The header pads a shorter name with blanks.
    const std::vector<uint8_t> vram(kVramBytes);
    const std::vector<uint8_t> block = VramTapeBlock(vram.data(), VramBlockName(GetParam().path));
    std::string padded = GetParam().name;
    padded.resize(8, ' ');
    EXPECT_EQ(std::string(block.begin() + 56, block.begin() + 64), padded);
}

// A short name keeps its extension, a long one is cut at eight bytes, only the last slash counts,
// and characters outside ASCII leave the low byte of their code.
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
    // An empty file is enough, since the rule asks only that the file exists.
    WriteWholeFile(tape, "");
    EXPECT_TRUE(CanAppendVramToTape(0, tape));
    // Any state other than 0 refuses, here state 6.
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

TEST(CurrentMonitorRom, TellsWhetherTheCurrentModelsFileIsThereAndReadsAsARom)
{
    TempDir dir;
    // The stored names are relative, and the files they name are made in this temporary directory,
    // which is set as AppDir.
    AppDir = dir.Path();
    WriteWholeFile(dir / "mon.bin", std::string(4096, '\x55'));
    WriteWholeFile(dir / "empty.bin", "");
    std::filesystem::create_directory(dir / "folder");
    // A pipe, a link to a device and a link to nothing show that existence alone is not enough.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "device");
    std::filesystem::create_symlink(dir / "gone.bin", dir / "dangling");
    pugi::xml_document doc;
    // Model-3 holds a usable ROM while the current Model-2A's entry changes per case, so reading
    // the wrong model would show up.
    pugi::xml_node models = doc.append_child("Zoravex").append_child("Model");
    models.append_attribute("current") = "Model-2A";
    pugi::xml_node rom = models.append_child("Model-2A").append_child("RomFile");
    models.append_child("Model-3").append_child("RomFile").text() = "mon.bin";

    // The dangling link counts as Missing; the link to /dev/zero counts as Unreadable, like the
    // folder, the pipe and the empty file.
    struct Case {
        const char* stored;
        MonitorRomState state;
    } cases[] = {{"mon.bin", MonitorRomState::Usable},        {"gone.bin", MonitorRomState::Missing},
                 {"dangling", MonitorRomState::Missing},      {"empty.bin", MonitorRomState::Unreadable},
                 {"folder", MonitorRomState::Unreadable},     {"pipe", MonitorRomState::Unreadable},
                 {"device", MonitorRomState::Unreadable},     {"", MonitorRomState::NotChosen}};
    // Each case expects the model index and the stored name back unchanged, the empty name
    // included.
    for (const Case& c : cases) {
        rom.text() = c.stored;
        int model = -1;
        std::string file = "?";
        EXPECT_EQ(CurrentMonitorRom(doc.child("Zoravex"), model, file), c.state) << c.stored;
        EXPECT_EQ(model, kModelPmd852A);
        EXPECT_EQ(file, c.stored);
    }
    // Only the current model counts.
    models.attribute("current") = "Model-3";
    int model = -1;
    std::string file;
    // Model-2A's entry is still empty here, so only a read of Model-3 can give Usable.
    EXPECT_EQ(CurrentMonitorRom(doc.child("Zoravex"), model, file), MonitorRomState::Usable);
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
    // The first step 0 always shows, because the label starts with nothing shown.
    const MegaCase& c = GetParam();
    RomMegaModule module;
    module.SetPage(c.page);
    MegaPageLabel label;
    ASSERT_TRUE(label.Show(&module, 0));
    // Show returns true only when the shown page moved; at 0 with -1 and at 31 with +1 it stays
    // put and the register keeps its page.
    EXPECT_EQ(label.Show(&module, c.step), c.shown != c.page);
    EXPECT_EQ(label.Shown(), c.shown);
    EXPECT_EQ(module.Page(), c.register_);
    EXPECT_EQ(label.Caption(), c.caption);
}

// In the last case, a second step 0 returns false because page 10 is already shown.
INSTANTIATE_TEST_SUITE_P(Table, MegaPage,
                         ::testing::Values(MegaCase{0, -1, 0, 0, "0"}, MegaCase{0, 1, 1, 1, "1"},
                                           MegaCase{30, 1, 31, 31, "1F"}, MegaCase{31, 1, 31, 31, "1F"},
                                           MegaCase{31, -1, 30, 30, "1E"}, MegaCase{10, 0, 10, 10, "A"}));

TEST(MegaPageLabel, StepZeroFollowsThePageTheProgramSet)
{
    RomMegaModule module;
    MegaPageLabel label;
    // With no module, nothing is shown and shown_ stays -1, so the next call still counts as a
    // change.
    EXPECT_FALSE(label.Show(nullptr, 0));
    EXPECT_TRUE(label.Show(&module, 0));
    EXPECT_EQ(label.Caption(), "0");
    EXPECT_FALSE(label.Show(&module, 0));   // unchanged: nothing to show
    // The program writes 25h to the page port, and the next step 0 shows page 5.
    module.WritePort(RomMegaModule::kPagePort, 0x25, 0);
    EXPECT_TRUE(label.Show(&module, 0));
    EXPECT_EQ(label.Caption(), "5");
    // Shown anew after the module comes back: the same page shows again.
    label.Forget();
    EXPECT_EQ(label.Shown(), -1);
    // After Forget, the same page 5 counts as a change again.
    EXPECT_TRUE(label.Show(&module, 0));
    EXPECT_EQ(label.Shown(), 5);
}

// ---------------------------------------------------------------- captures that end by themselves

// What the main window shows of the sound recording and of the captures' ends.
class CaptureView : public ToolCommandsView {
public:
    // An empty wave name makes the dialog decline, as a cancel would.
    bool ChooseWaveFile(std::string& path) override
    {
        path = wave;
        return !wave.empty();
    }
    // Every look is kept, so a test can count how often the item changed.
    void ShowSoundRecording(const SoundRecordingLook& look) override { looks.push_back(look); }
    void ShowCreateFileError(const std::string& path) override { createErrors.push_back(path); }
    void ShowSoundCaptureError(const std::string& path) override { soundErrors.push_back(path); }
    void ShowSoundCaptureFull(const std::string& path) override { soundFull.push_back(path); }
    void ShowPrinterFileError(const std::string& path) override { printerErrors.push_back(path); }
    void ShowPrinterFileOpenError(const std::string& path) override { printerOpenErrors.push_back(path); }

    std::string wave;
    std::vector<SoundRecordingLook> looks;
    std::vector<std::string> createErrors, soundErrors, soundFull, printerErrors, printerOpenErrors;
};

// The main window's part of the controls step: it has the tool commands look at the captures.
class PollingShell : public RecordingView {
public:
    // Each ControlsStep in the tests reaches CheckCaptures through this override.
    void PollCaptures() override
    {
        if (tools)
            tools->CheckCaptures();
    }
    ToolCommands* tools = nullptr;
};

// A sound driver on the test back-end, the emulation running, and a named pipe whose reader
// holds it open and takes nothing.
class CaptureEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings come from the runtime test data directory.
        AppDir = std::string(ZV_RUNTIME_TEST_DATA_DIR) + "/";
        ASSERT_TRUE(doc.load_file((AppDir + "settings.xml").c_str()));
        // The shell must be the runtime's view before any step, or no poll reaches the tool
        // commands.
        runtime.SetView(&shell);
        applier = std::make_unique<SettingsApplier>(runtime, doc.child("Zoravex"), nullptr, nullptr);
        tools = std::make_unique<ToolCommands>(runtime, *applier, doc.child("Zoravex"), &view);
        shell.tools = tools.get();
        auto output = std::make_unique<TestAudioOutput>();
        audio = output.get();
        const int volumes[] = {100, 100};
        // A driver on the test output replaces the machine's, so recording needs no real device.
        runtime.GetMachine().sound = std::make_unique<SoundDriver>(std::move(output), 0, 2, volumes);
        runtime.SetRunState(Runtime::kRunning, true);
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        // Opened for reading without blocking, since no writer exists yet. The reader never reads,
        // so a capture into the pipe fills it and then ends.
        reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
    }
    void TearDown() override
    {
        // The shell drops its pointer to the tools first, then the machine drops the parts that
        // write files, and only then is the reader closed.
        shell.tools = nullptr;
        runtime.GetMachine().sound.reset();
        runtime.GetMachine().centronicsFile.reset();
        runtime.GetMachine().raomModule.reset();
        if (reader >= 0)
            close(reader);
    }

    // The emulation thread's mixing, the device playing what fills the ring, until the pipe
    // takes no more and the capture has ended.
    void MixUntilTheCaptureEnds()
    {
        SoundDriver& sound = *runtime.GetMachine().sound;
        // Each mixed chunk is pulled by the test device, for up to 100000 rounds; the assertion
        // fails the caller when the capture never ends.
        for (int i = 0; i < 100000 && sound.IsCapturing(); ++i)
            if (sound.MixChunk())
                audio->Pull(AudioOutput::kFramesPerBuffer);
        ASSERT_FALSE(sound.IsCapturing());
    }
    void ControlsSteps(int n)
    {
        for (int i = 0; i < n; ++i)
            runtime.ControlsStep(keys);
    }

    TempDir dir;
    const std::string pipe = dir / "pipe";
    int reader = -1;
    pugi::xml_document doc;
    PollingShell shell;
    CaptureView view;
    HostKeyState keys;
    Runtime runtime;
    std::unique_ptr<SettingsApplier> applier;
    std::unique_ptr<ToolCommands> tools;
    TestAudioOutput* audio = nullptr;
};

TEST_F(CaptureEnd, ASoundRecordingThatEndsIsToldOnceAndShowsNotRecording)
{
    view.wave = pipe;
    // The first look shown is the recording one, with Tag 13.
    tools->RecordSound(true);
    ASSERT_TRUE(tools->IsRecordingSound());
    ASSERT_EQ(view.looks.back().tag, 13);
    // Two steps while the pipe still takes bytes report nothing.
    ControlsSteps(2);
    EXPECT_TRUE(view.soundErrors.empty());

    ASSERT_NO_FATAL_FAILURE(MixUntilTheCaptureEnds());
    // Three steps after the end report it once and restore the idle look, the second look in all.
    ControlsSteps(3);
    EXPECT_EQ(view.soundErrors, std::vector<std::string>{pipe});
    EXPECT_FALSE(tools->IsRecordingSound());
    ASSERT_EQ(view.looks.size(), 2u);
    EXPECT_EQ(view.looks.back().tag, 0);
    EXPECT_EQ(view.looks.back().captionKey, "menuItem.MiRecordSound.Caption");
    EXPECT_EQ(view.looks.back().lampImage, 0);
    // The end of all recordings finds none left.
    tools->StopSoundRecording();
    // The flag is already cleared, so neither a look nor a message is added.
    EXPECT_EQ(view.looks.size(), 2u);
    EXPECT_EQ(view.soundErrors.size(), 1u);
}

// The user stops the recording before the controls step has seen that it ended.
TEST_F(CaptureEnd, AnEndBeforeTheStopIsToldByTheStopAlone)
{
    view.wave = pipe;
    tools->RecordSound(true);
    ASSERT_NO_FATAL_FAILURE(MixUntilTheCaptureEnds());
    // The stop reads the end the driver noted, reports it and shows the idle look.
    tools->RecordSound(false);
    EXPECT_EQ(view.soundErrors, std::vector<std::string>{pipe});
    EXPECT_EQ(view.looks.back().tag, 0);
    // The later steps find both flags already taken and report nothing.
    ControlsSteps(3);
    EXPECT_EQ(view.soundErrors.size(), 1u);
}

// Hours of sound reach the most a WAV file holds: the recording ends at its last whole chunk
// within it, told once, and the file is whole, its two sizes true. The hours pass at once as a
// hole in the file.
TEST_F(CaptureEnd, ASoundRecordingEndsWholeAtTheMostAWavFileHolds)
{
    constexpr int64_t kHeader = SoundDriver::kWavHeaderSize, kChunk = SoundDriver::kChunkBytes;
    // The header plus as many whole chunks as fit below the largest WAV file.
    constexpr int64_t kLast = kHeader + (SoundDriver::kLargestWavFile - kHeader) / kChunk * kChunk;
    view.wave = dir / "long.wav";
    tools->RecordSound(true);
    SoundDriver& sound = *runtime.GetMachine().sound;
    ASSERT_TRUE(sound.IsCapturing());
    // Two chunks short of the limit, so exactly two real chunks fit before it.
    sound.GrowWavCaptureForTest(kLast - 2 * kChunk);
    sound.SetSourceLevel(0, true, 0);   // chunks that are no hole
    ASSERT_NO_FATAL_FAILURE(MixUntilTheCaptureEnds());
    ControlsSteps(3);
    EXPECT_EQ(view.soundFull, std::vector<std::string>{view.wave});
    EXPECT_TRUE(view.soundErrors.empty());
    EXPECT_FALSE(tools->IsRecordingSound());
    EXPECT_EQ(view.looks.back().tag, 0);

    const int fd = open(view.wave.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    // The file ends exactly at the last whole chunk, with nothing partial after it.
    EXPECT_EQ(st.st_size, kLast);
    uint8_t header[kHeader], last[kChunk];
    ASSERT_EQ(pread(fd, header, sizeof header, 0), ssize_t(sizeof header));
    ASSERT_EQ(pread(fd, last, sizeof last, kLast - kChunk), ssize_t(sizeof last));
    close(fd);
    auto le32 = [&](int at) {
        return uint32_t(header[at] | header[at + 1] << 8 | header[at + 2] << 16 | uint32_t(header[at + 3]) << 24);
    };
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 4), "RIFF");
    // The RIFF size leaves out its first 8 bytes and the data size leaves out the header; both
    // must match the final size.
    EXPECT_EQ(le32(4), uint64_t(kLast - 8));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header + 36), 4), "data");
    EXPECT_EQ(le32(40), uint64_t(kLast - kHeader));
    // The last chunk holds sound, not the zeros of the hole.
    EXPECT_NE(std::count(last, last + kChunk, 0), kChunk);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 2);
}

TEST_F(CaptureEnd, APrinterFileThatEndsIsToldOnce)
{
    // The printer capture writes into the pipe, which takes bytes until its buffer is full.
    runtime.GetMachine().centronicsFile = std::make_unique<CentronicsFile>(nullptr, 0, false, pipe, nullptr);
    CentronicsFile& capture = *runtime.GetMachine().centronicsFile;
    ASSERT_TRUE(capture.IsOpen());
    // Bytes are sent until the capture closes itself, at most a million of them.
    for (int i = 0; i < 1000000 && capture.IsOpen(); ++i)
        capture.Receive('x');
    ASSERT_FALSE(capture.IsOpen());
    ControlsSteps(3);
    // One report with the pipe's name, and neither the open error nor a sound message.
    EXPECT_EQ(view.printerErrors, std::vector<std::string>{pipe});
    EXPECT_TRUE(view.printerOpenErrors.empty());
    EXPECT_TRUE(view.soundErrors.empty());
}

// A recording whose file cannot be made is told with the file's name; one that does not start
// because no sound plays tells nothing. Neither changes the item or the lamp.
TEST_F(CaptureEnd, ASoundRecordingThatCannotStartIsToldOnlyForItsFile)
{
    // The folder does not exist, so the file cannot be made: one create error and no look.
    view.wave = dir / "missing/sound.wav";
    tools->RecordSound(true);
    EXPECT_FALSE(tools->IsRecordingSound());
    EXPECT_EQ(view.createErrors, std::vector<std::string>{view.wave});
    EXPECT_TRUE(view.looks.empty());

    const int volumes[] = {100, 100};
    runtime.GetMachine().sound =
        std::make_unique<SoundDriver>(std::make_unique<TestAudioOutput>(/*failOpen=*/true), 0, 2, volumes);
    view.wave = dir / "sound.wav";
    tools->RecordSound(true);
    EXPECT_FALSE(tools->IsRecordingSound());
    EXPECT_EQ(view.createErrors.size(), 1u);
    EXPECT_TRUE(view.looks.empty());
    EXPECT_FALSE(std::filesystem::exists(view.wave));
    ControlsSteps(3);
    // No end is pending either, so the steps report nothing.
    EXPECT_TRUE(view.soundErrors.empty());
}

// The capture's file cannot be opened at the computer's first byte: told once, with the text of
// a refused open, not again at the bytes that follow.
TEST_F(CaptureEnd, APrinterFileThatCannotBeOpenedIsToldOnce)
{
    // The folder is missing, so the open fails, but only once the first byte arrives.
    const std::string refused = dir / "missing/print.txt";
    runtime.GetMachine().centronicsFile = std::make_unique<CentronicsFile>(nullptr, 0, false, refused, nullptr);
    CentronicsFile& capture = *runtime.GetMachine().centronicsFile;
    // Before any byte, no open is tried and nothing is reported.
    ControlsSteps(2);
    EXPECT_TRUE(view.printerOpenErrors.empty());
    // Three bytes, each followed by steps, still give a single report.
    for (int i = 0; i < 3; ++i) {
        capture.Receive('x');
        ControlsSteps(2);
    }
    EXPECT_EQ(view.printerOpenErrors, std::vector<std::string>{refused});
    EXPECT_TRUE(view.printerErrors.empty());
}

// The RAOM module writes its RAM back on the emulation thread whenever the program moves to
// another 16 KB window; on a full disk every move fails. The first failure is told, in a box of
// its own, and the rest are not.
TEST_F(CaptureEnd, ARaomWriteBackThatFailsIsToldOnce)
{
    // /dev/full accepts opens but refuses writes, so every write-back fails.
    if (access("/dev/full", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    int told = 0;
    // An error counts 1 and any other icon 100, so a wrong icon or a second report changes the
    // total.
    const MessageReporter previous = SetMessageReporter([&](MessageIcon icon, const std::string&, const std::string&) {
        told += icon == MessageIcon::Error ? 1 : 100;
    });
    RaomModule& raom = *(runtime.GetMachine().raomModule = std::make_unique<RaomModule>(0));
    ASSERT_TRUE(raom.OpenFile("/dev/full"));
    raom.WritePort(0x9B, 0x80, 0);   // the address from ports A, B and C
    // Window 1 writes 1 to port 9Ah and 40h to port 99h, window 2 writes 1 and 80h; then 55h is
    // written through port 88h.
    auto writeInWindow = [&](uint8_t window) {
        raom.WritePort(0x9A, uint8_t(1 + window / 4), 0);
        raom.WritePort(0x99, uint8_t((window % 4) * 0x40), 0);
        raom.WritePort(0x88, 0x55, 0);
    };
    // The first window has nothing to write back yet, so nothing is reported.
    writeInWindow(0);
    ControlsSteps(2);
    const int beforeAnyFailure = told;
    writeInWindow(1);   // window 0 goes back, and fails
    ControlsSteps(2);
    const int afterTheFirst = told;
    // Windows 2 and 3 move away from failing windows again, but no further report follows.
    writeInWindow(2);
    writeInWindow(3);
    ControlsSteps(3);
    // The previous reporter is restored before the expectations run.
    SetMessageReporter(previous);
    EXPECT_EQ(beforeAnyFailure, 0);
    EXPECT_EQ(afterTheFirst, 1);
    EXPECT_EQ(told, 1);
}

}  // namespace
