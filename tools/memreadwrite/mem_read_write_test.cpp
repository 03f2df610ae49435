/*
 * Tests the memory load and save window (MemReadWrite) against running memory maps. Each test
 * builds a map past its reset, drives a window through Setup, a file name and the four field
 * values, then calls Transfer and checks the Result, the file's bytes, the memory and what the
 * fake UI recorded. The fixture points AppDir at a fresh temporary folder for each test and
 * restores it afterwards, so relative names and every written file stay inside that folder. Tables
 * cover round trips and field parsing; single tests cover switched maps, failures, XML settings
 * and one writer-suite case.
 */
#include "mem_read_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChipMemory.h"
#include "common/app_paths.h"
#include "common/test_support.h"
#include "common/writer_suite.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Result = MemReadWrite::Result;

constexpr int kModel2 = 1;
constexpr int kModel2A = 2;
constexpr int kModel3 = 3;
constexpr int kModelConsul2717 = 7;
constexpr int kLoad = 0;
constexpr int kSave = 1;

// Answers replace prompts from a queue and records every path it was asked about and every warning
// title, so a test can assert both the prompts and the messages.
class FakeUi : public MemReadWriteUi {
public:
    std::deque<bool> replies;
    std::vector<std::string> asked;
    std::vector<std::string> warnings;

    bool AskReplace(const std::string& path) override
    {
        asked.push_back(path);
        // An empty queue reads as no, so a test that queues no reply never overwrites a file.
        const bool yes = !replies.empty() && replies.front();
        if (!replies.empty())
            replies.pop_front();
        return yes;
    }
    // Only the title is kept; tests compare it with keys such as "err.OpenFile.Title".
    void ShowWarning(std::string_view title, std::string_view) override { warnings.emplace_back(title); }
};

// Byte i is (7*i + i/251 + seed) mod 256, e.g. seed 3 gives 3, 10, 17, ... The i/251 term breaks
// the 256-byte period of 7*i, so data landing a multiple of 256 bytes off still fails to compare
// equal.
Bytes Pattern(size_t n, int seed = 0)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>((i * 7 + i / 251 + seed) & 0xFF);
    return b;
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    // Views the byte vector as chars for WriteWholeFile without copying it.
    WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Bytes ReadBytes(const std::string& path)
{
    const std::string text = ReadWholeFile(path);
    // Converts each char of the file text back to one byte.
    return Bytes(text.begin(), text.end());
}

// A map past its reset, as a running machine has it.
template <class Map, class... Args>
std::unique_ptr<ChipMemory> Running(Args... args)
{
    auto memory = std::make_unique<Map>(args...);
    memory->EndReset();
    return memory;
}

MemReadWrite::Fields FieldsOf(int start, int length, int page = 0, int run = 0)
{
    // Fields are start, length, page, run in that order. The length is cut to 16 bits, so 0x10000
    // becomes 0, which the window reads as 64K (see the ZeroLengthIs64K case).
    return {start, length & 0xFFFF, page, run};
}

class MemReadWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved here and restored in TearDown, so later tests see the original AppDir.
        savedAppDir_ = AppDir;
        AppDir = dir.Path();
    }
    void TearDown() override { AppDir = savedAppDir_; }

    // A fresh window per call, so nothing from an earlier transfer carries over; the sourceRam and
    // remapping fields supply the options.
    Result Save(ChipMemory& memory, int model, const std::string& path, int start, int length, int page = 0)
    {
        MemReadWrite window;
        window.Setup(model, &memory, kSave);
        window.SetFileName(path);
        window.SetSourceRam(sourceRam);
        window.SetRemapping(remapping);
        return window.Transfer(FieldsOf(start, length, page), ui);
    }

    // Loads as the window does for a file it is given: the length is the file's.
    Result Load(ChipMemory& memory, int model, const std::string& path, int start, int page = 0)
    {
        MemReadWrite window;
        window.Setup(model, &memory, kLoad);
        // Must come before LengthFieldValue, which takes its value from the file prepared here.
        window.PrepareLoadFile(path);
        window.SetRemapping(remapping);
        return window.Transfer(FieldsOf(start, window.LengthFieldValue(), page), ui);
    }

    TempDir dir;
    FakeUi ui;
    // Saves read RAM unless a test clears this; remapping stays off unless a test sets it.
    bool sourceRam = true;
    bool remapping = false;

private:
    std::string savedAppDir_;
};

// ---- Round trips ----

struct RoundTripCase {
    const char* name;
    size_t fileSize;
    int start;
    // The length the window settles on, which is also how many leading file bytes the save must
    // give back.
    int wantLength;
};

class RoundTrip : public MemReadWriteTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrip, LoadsTheFileAndSavesItBack)
{
    const RoundTripCase& c = GetParam();
    auto memory = Running<ChipMemory2A>(4);
    const Bytes file = Pattern(c.fileSize, 3);
    const std::string in = dir / "in.bin";
    WriteBytes(in, file);

    MemReadWrite window;
    window.Setup(kModel2A, memory.get(), kLoad);
    window.PrepareLoadFile(in);
    EXPECT_EQ(window.Length(), c.wantLength);
    EXPECT_EQ(window.FileName(), "in.bin") << "below the program folder the name is relative";
    // For Exactly64K the length field 0x10000 is masked to 0 by FieldsOf and still loads all 64K.
    ASSERT_EQ(window.Transfer(FieldsOf(c.start, window.LengthFieldValue()), ui), Result::kDone);
    EXPECT_EQ(window.Length(), c.wantLength);

    const std::string out = dir / "out.bin";
    ASSERT_EQ(Save(*memory, kModel2A, out, c.start, c.wantLength), Result::kDone);
    // Only the first wantLength bytes come back: for LongerThan64K that is 0x10000 of the 70000
    // bytes.
    EXPECT_EQ(ReadBytes(out), Bytes(file.begin(), file.begin() + c.wantLength));
    EXPECT_TRUE(ui.warnings.empty());
}

// WrapsPastFFFFh puts 16 bytes at 0xFFF0..0xFFFF and the other 16 at 0x0000..0x000F; LongerThan64K
// shows a file above 64K clamped to 0x10000.
INSTANTIATE_TEST_SUITE_P(Table, RoundTrip,
                         ::testing::Values(RoundTripCase{"Small", 300, 0x1234, 300},
                                           RoundTripCase{"WrapsPastFFFFh", 0x20, 0xFFF0, 0x20},
                                           RoundTripCase{"Exactly64K", 0x10000, 0, 0x10000},
                                           RoundTripCase{"LongerThan64K", 70000, 0x4000, 0x10000}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// 16 bytes from 0xFFF8: eight from 0xFFF8..0xFFFF, then eight from 0x0000..0x0007 tagged 0x80+a so
// the two halves differ.
TEST_F(MemReadWriteTest, SavingARangePastFFFFhContinuesAtZero)
{
    auto memory = Running<ChipMemory2A>(4);
    for (int a = 0xFFF8; a <= 0xFFFF; ++a)
        memory->WriteByte(a, static_cast<uint8_t>(a & 0xFF));
    for (int a = 0; a < 8; ++a)
        memory->WriteByte(a, static_cast<uint8_t>(0x80 + a));
    const std::string out = dir / "wrap.bin";
    ASSERT_EQ(Save(*memory, kModel2A, out, 0xFFF8, 0x10), Result::kDone);
    EXPECT_EQ(ReadBytes(out), (Bytes{0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0x80, 0x81, 0x82, 0x83, 0x84,
                                     0x85, 0x86, 0x87}));
}

TEST_F(MemReadWriteTest, AShortFileLoadsWhatItHoldsAndKeepsThatLength)
{
    auto memory = Running<ChipMemory2A>(4);
    const std::string in = dir / "five.bin";
    WriteBytes(in, {1, 2, 3, 4, 5});
    memory->WriteByte(0x2005, 0xEE);
    MemReadWrite window;
    window.Setup(kModel2A, memory.get(), kLoad);
    window.SetFileName(in);
    // The fields ask for 0x1000 bytes but the file holds 5: Length drops to 5 and byte 0x2005
    // keeps its 0xEE, so nothing past the file is written.
    ASSERT_EQ(window.Transfer(FieldsOf(0x2000, 0x1000), ui), Result::kDone);
    EXPECT_EQ(window.Length(), 5);
    EXPECT_EQ(memory->ReadByte(0x2004), 5);
    EXPECT_EQ(memory->ReadByte(0x2005), 0xEE);
}

// ---- Switched maps ----

TEST_F(MemReadWriteTest, TheSourceChoiceReadsRomOrTheRamBeneathAndRestoresTheMap)
{
    // Both settings of the machine's all-RAM switch must give the same results and leave the
    // switch as it was.
    for (bool machineAllRam : {false, true}) {
        auto memory = Running<ChipMemory2A>(4);
        const Bytes rom = Pattern(4096, 1);
        ASSERT_TRUE(memory->LoadRom(rom.data(), static_cast<int>(rom.size())));
        for (int i = 0; i < 16; ++i)
            memory->WriteByte(0x8000 + i, static_cast<uint8_t>(0xA0 + i));   // the RAM beneath
        memory->SetAllRam(machineAllRam);

        // Separate names per pass, so the second pass never meets an existing file and a replace
        // prompt the fake UI would decline.
        const std::string romFile = dir / (machineAllRam ? "rom1.bin" : "rom0.bin");
        const std::string ramFile = dir / (machineAllRam ? "ram1.bin" : "ram0.bin");
        sourceRam = false;
        // Reading from ROM gives the ROM's first bytes at 0x8000 even when the machine runs with
        // all RAM.
        ASSERT_EQ(Save(*memory, kModel2A, romFile, 0x8000, 16), Result::kDone);
        EXPECT_EQ(ReadBytes(romFile), Bytes(rom.begin(), rom.begin() + 16)) << machineAllRam;
        sourceRam = true;
        ASSERT_EQ(Save(*memory, kModel2A, ramFile, 0x8000, 16), Result::kDone);
        // The last RAM byte written beneath the ROM is 0xA0 + 15 = 0xAF.
        EXPECT_EQ(ReadBytes(ramFile)[15], 0xAF) << machineAllRam;
        EXPECT_EQ(memory->AllRam(), machineAllRam);
    }
}

TEST_F(MemReadWriteTest, TheConsulRemapHoldsForTheCopyOnly)
{
    auto memory = Running<ChipMemoryC2717>(16);
    const Bytes file = Pattern(0x40, 9);
    const std::string in = dir / "remap.bin";
    WriteBytes(in, file);
    remapping = true;
    // Remapping stays true for the save below too, so the bytes go back out through the same remap
    // and match the file.
    ASSERT_EQ(Load(*memory, kModelConsul2717, in, 0xC000), Result::kDone);
    EXPECT_FALSE(memory->Remap());
    // Without the remap the bytes lie in the columns the screen does not show.
    EXPECT_NE(memory->ReadByte(0xC010), file[0x10]);

    ASSERT_EQ(Save(*memory, kModelConsul2717, dir / "back.bin", 0xC000, 0x40), Result::kDone);
    EXPECT_EQ(ReadBytes(dir / "back.bin"), file);
    // Neither the load nor the save leaves the map remapped.
    EXPECT_FALSE(memory->Remap());
}

TEST_F(MemReadWriteTest, ThePagingRegisterShowsThePageForTheCopyOnly)
{
    auto memory = Running<ChipMemory3Ex>(8);
    const Bytes file = Pattern(0x100, 5);
    const std::string in = dir / "page.bin";
    WriteBytes(in, file);
    memory->WriteByte(0x1000, 0x11);
    // Loads into page 5 while the register shows page 0; afterwards the register is 0 again.
    ASSERT_EQ(Load(*memory, kModel3, in, 0x1000, 5), Result::kDone);
    EXPECT_EQ(memory->GetPageReg(), 0);
    EXPECT_EQ(memory->ReadByte(0x1000), 0x11) << "page 0 is untouched";
    memory->SetPageReg(5);
    EXPECT_EQ(memory->ReadByte(0x1000), file[0]);
    // Back to page 0 before the save, so the check after it shows the save restores the register
    // it found.
    memory->SetPageReg(0);

    ASSERT_EQ(Save(*memory, kModel3, dir / "back.bin", 0x1000, 0x100, 5), Result::kDone);
    EXPECT_EQ(ReadBytes(dir / "back.bin"), file);
    EXPECT_EQ(memory->GetPageReg(), 0);
}

// ReadFrom is shown only when saving with model 2A; Remap only for the Consul 2717 model; Page
// only for model 3.
TEST_F(MemReadWriteTest, WhatTheWindowShowsFollowsTheModelAndTheDirection)
{
    auto plain = Running<ChipMemory2A>(4);
    auto paged = Running<ChipMemory3Ex>(8);
    MemReadWrite window;
    window.Setup(kModel2A, plain.get(), kSave);
    EXPECT_TRUE(window.ReadFromVisible());
    EXPECT_FALSE(window.RemapVisible());
    EXPECT_FALSE(window.PageVisible());
    window.Setup(kModel2A, plain.get(), kLoad);
    EXPECT_FALSE(window.ReadFromVisible());
    window.Setup(kModel2, plain.get(), kSave);
    EXPECT_FALSE(window.ReadFromVisible());
    window.Setup(kModelConsul2717, plain.get(), kLoad);
    EXPECT_TRUE(window.RemapVisible());
    window.Setup(kModel3, paged.get(), kLoad);
    EXPECT_TRUE(window.PageVisible());
}

// ---- Fields ----

struct FieldsCase {
    const char* name;
    MemReadWrite::Fields fields;
    bool paged;
    bool wantValid;
    // -1 in a field stands for one that holds no number.
    int wantStart, wantLength, wantPage, wantRun;
};

class ReadingFields : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(ReadingFields, ReplacesWhatIsInvalid)
{
    const FieldsCase& c = GetParam();
    auto plain = Running<ChipMemory2A>(4);
    auto paged = Running<ChipMemory3Ex>(8);
    MemReadWrite window;
    // The paged cases use model 3 with ChipMemory3Ex; the others use model 2A.
    window.Setup(c.paged ? kModel3 : kModel2A, c.paged ? paged.get() : plain.get(), kLoad);
    EXPECT_EQ(window.ReadValues(c.fields), c.wantValid);
    EXPECT_EQ(window.Start(), c.wantStart);
    EXPECT_EQ(window.Length(), c.wantLength);
    EXPECT_EQ(window.Page(), c.wantPage);
    EXPECT_EQ(window.RunAddress(), c.wantRun);
}

// NoNumbers falls back to start 0, length 1, page 0, run 0; PageAbove127 rejects page 128, resets
// it to 0 and keeps the rest; PageIgnoredWithoutPaging accepts -1 because model 2A has no page
// field.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadingFields,
    ::testing::Values(FieldsCase{"Valid", {0x100, 0x200, 3, 0x150}, true, true, 0x100, 0x200, 3, 0x150},
                      FieldsCase{"ZeroLengthIs64K", {0, 0, 0, 0}, false, true, 0, 0x10000, 0, 0},
                      FieldsCase{"NoNumbers", {-1, -1, -1, -1}, true, false, 0, 1, 0, 0},
                      FieldsCase{"PageAbove127", {1, 1, 128, 1}, true, false, 1, 1, 0, 1},
                      FieldsCase{"PageIgnoredWithoutPaging", {1, 1, -1, 1}, false, true, 1, 1, 0, 1}),
    [](const ::testing::TestParamInfo<FieldsCase>& info) { return std::string(info.param.name); });

TEST_F(MemReadWriteTest, InvalidFieldsKeepTheDialogOpen)
{
    auto memory = Running<ChipMemory2A>(4);
    MemReadWrite window;
    window.Setup(kModel2A, memory.get(), kLoad);
    window.SetFileName(dir / "x.bin");
    // A start of -1 makes Transfer return kInvalid and raise one warning.
    EXPECT_EQ(window.Transfer({-1, 1, 0, 0}, ui), Result::kInvalid);
    EXPECT_EQ(ui.warnings, std::vector<std::string>{"err.Values.Title"});
}

// ---- Failures ----

TEST_F(MemReadWriteTest, ALoadThatReadsNothingReportsItAndDoesNotRun)
{
    auto memory = Running<ChipMemory2A>(4);
    const std::string empty = dir / "empty.bin";
    WriteBytes(empty, {});
    // Both an empty file and a missing one leave Length at 1, fail the transfer and do not run
    // even with Run checked.
    for (const std::string& path : {empty, dir / "missing.bin"}) {
        MemReadWrite window;
        window.Setup(kModel2A, memory.get(), kLoad);
        window.SetRunChecked(true);
        window.PrepareLoadFile(path);
        EXPECT_EQ(window.Length(), 1);
        window.SetFileName(path);
        EXPECT_EQ(window.Transfer(FieldsOf(0x100, window.LengthFieldValue(), 0, 0x100), ui), Result::kFailed);
        EXPECT_FALSE(window.GetRunAfterLoad()) << path;
    }
    // One OpenFile warning per path.
    EXPECT_EQ(ui.warnings, (std::vector<std::string>{"err.OpenFile.Title", "err.OpenFile.Title"}));
}

TEST_F(MemReadWriteTest, ASuccessfulLoadRunsFromTheRunAddressWhenAsked)
{
    auto memory = Running<ChipMemory2A>(4);
    const std::string in = dir / "prog.bin";
    WriteBytes(in, {0xC3, 0x00, 0x01});
    MemReadWrite window;
    window.Setup(kModel2A, memory.get(), kLoad);
    window.PrepareLoadFile(in);
    // Running needs both the Run box checked and a successful load; the run address comes from the
    // fields' fourth value.
    window.SetRunChecked(true);
    ASSERT_EQ(window.Transfer(FieldsOf(0x100, 3, 0, 0x100), ui), Result::kDone);
    EXPECT_TRUE(window.GetRunAfterLoad());
    EXPECT_EQ(window.GetRunAddress(), 0x100);
    window.Setup(kModel2A, memory.get(), kSave);
    // Setup clears the run request of the previous showing.
    EXPECT_FALSE(window.GetRunAfterLoad()) << "a new showing starts without a load";
}

TEST_F(MemReadWriteTest, AnExistingFileIsReplacedOnlyAfterYes)
{
    auto memory = Running<ChipMemory2A>(4);
    const std::string out = dir / "old.bin";
    WriteBytes(out, {9, 9, 9});
    // First reply no, second yes: the first save is declined and the file is untouched; the second
    // replaces it with 16 bytes.
    ui.replies = {false, true};
    EXPECT_EQ(Save(*memory, kModel2A, out, 0, 16), Result::kDeclined);
    EXPECT_EQ(ReadBytes(out), (Bytes{9, 9, 9}));
    EXPECT_EQ(Save(*memory, kModel2A, out, 0, 16), Result::kDone);
    EXPECT_EQ(ReadBytes(out).size(), 16u);
    // The prompt is given the full path each time.
    EXPECT_EQ(ui.asked, (std::vector<std::string>{out, out}));
}

// The file-size limit cuts the write short: the old file stays whole.
TEST_F(MemReadWriteTest, AShortWriteFailsAndKeepsTheOldFile)
{
    auto memory = Running<ChipMemory2A>(4);
    const std::string out = dir / "old.bin";
    WriteBytes(out, {1, 2, 3});
    ui.replies = {true};

    // Lowers the soft file-size limit to 1000 bytes for a 0x4000-byte save. SIGXFSZ is ignored so
    // the oversized write fails with an error instead of ending the test process. Both are
    // restored straight after the save, before any assertion can return early.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result result = Save(*memory, kModel2A, out, 0, 0x4000);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, Result::kFailed);
    EXPECT_EQ(ui.warnings, std::vector<std::string>{"err.CreateFile.Title"});
    EXPECT_EQ(ReadBytes(out), (Bytes{1, 2, 3}));
    // Only old.bin may remain in the folder.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left";
}

// ---- Settings ----

TEST_F(MemReadWriteTest, SettingsAreReadOnceAndWrittenOnlyAfterThat)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<MemReadWrite x='5' y='6' start='4096' length='65536' runadr='256' source='ram' "
                                "radix='hex' remapping='true'>games/a.bin</MemReadWrite>"));
    pugi::xml_node element = doc.first_child();
    MemReadWrite window;

    pugi::xml_document untouched;
    untouched.append_child("MemReadWrite");
    // WriteSettings before any ReadSettings adds no attributes, so an unread element is never
    // overwritten with defaults.
    window.WriteSettings(untouched.first_child(), 1, 2);
    EXPECT_FALSE(untouched.first_child().first_attribute());

    window.ReadSettings(element);
    EXPECT_EQ(window.FileName(), "games/a.bin");
    EXPECT_EQ(window.Start(), 0x1000);
    // A length of 65536 reads back as 0x10000, not as 0.
    EXPECT_EQ(window.Length(), 0x10000);
    EXPECT_EQ(window.RunAddress(), 0x100);
    EXPECT_TRUE(window.SourceRam());
    EXPECT_TRUE(window.Hex());
    EXPECT_TRUE(window.Remapping());

    window.SetSourceRam(false);
    window.SetHex(false);
    // The file name text and the remapping flag are written back as read, the changed source and
    // radix as "rom" and "dec", and the length as 65536.
    window.WriteSettings(element, 7, 8);
    EXPECT_STREQ(element.text().get(), "games/a.bin");
    EXPECT_EQ(element.attribute("x").as_int(), 7);
    EXPECT_EQ(element.attribute("length").as_int(), 65536);
    EXPECT_STREQ(element.attribute("source").value(), "rom");
    EXPECT_STREQ(element.attribute("radix").value(), "dec");
    EXPECT_STREQ(element.attribute("remapping").value(), "true");
}

TEST(MemReadWriteSettings, MissingValuesReadAsTheirDefaults)
{
    pugi::xml_document doc;
    doc.append_child("MemReadWrite");
    MemReadWrite window;
    window.ReadSettings(doc.first_child());
    // An empty element gives length 1, ROM source, decimal radix, no remapping and an empty file
    // name.
    EXPECT_EQ(window.Length(), 1);
    EXPECT_FALSE(window.SourceRam()) << "ROM unless the text is \"ram\"";
    EXPECT_FALSE(window.Hex()) << "decimal unless the text is \"hex\"";
    EXPECT_FALSE(window.Remapping());
    EXPECT_EQ(window.FileName(), "");
}

// The memory save in the table every writer of a file the user names is run through: 16 KB of a
// running PMD 85-2A, an existing file replaced once asked.
class ReplacingUi : public MemReadWriteUi {
public:
    // Always yes, so an existing output file is replaced; warnings are dropped.
    bool AskReplace(const std::string&) override { return true; }
    void ShowWarning(std::string_view, std::string_view) override {}
};

INSTANTIATE_TEST_SUITE_P(MemorySave, WriterOutput, ::testing::Values(WriterCase{
    .writer = "memory save",
    .prepare = [](const std::string&) { return "memory.bin"; },
    .run = [](const std::string& folder, const std::string& output) {
        // A relative name in the field lies below the program folder.
        AppDir = folder.empty() ? "./" : folder;
        // Static, so one map is built and shared by every run of this case.
        static const std::unique_ptr<ChipMemory> memory = Running<ChipMemory2A>(4);
        MemReadWrite window;
        window.Setup(kModel2A, memory.get(), kSave);
        window.SetFileName(output);
        ReplacingUi ui;
        // kDone maps to status 0 and anything else to 1, the failureStatus declared below.
        return window.Transfer(FieldsOf(0x8000, 0x4000), ui) == Result::kDone ? 0 : 1;
    },
    .failureStatus = 1,
    .opensWithoutWaiting = true}));

}  // namespace
