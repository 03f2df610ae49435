// The disassembler window's logic: adding areas from the fields, the list view's texts, the
// list file and the output file with their messages.

#include "disassembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/test_support.h"
#include "common/text_stream.h"
#include "common/writer_suite.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the window. It records each dialog's save flag, each box as its title key plus "
// (i)" for the information icon and its arguments, and each busy change. It hands out the queued
// answers in order.
class FakeUi : public DisassemblerUi {
public:
    bool ChooseFile(bool save, std::string& path) override
    {
        dialogs.push_back(save);
        // With no answer queued, or with an empty answer, the dialog counts as cancelled, but the
        // call is still recorded.
        if (answers.empty())
            return false;
        path = answers.front();
        answers.erase(answers.begin());
        return !path.empty();
    }
    void ShowMessage(std::string_view titleKey, std::string_view, bool information, std::string_view arg,
                     std::string_view arg2) override
    {
        messages.push_back(std::string(titleKey) + (information ? " (i)" : "") + (arg.empty() ? "" : " " + std::string(arg)) +
                           (arg2.empty() ? "" : " " + std::string(arg2)));
        // Lets a test inspect the disk at the moment a box appears.
        if (onMessage)
            onMessage();
    }
    void ShowBusy(bool busy) override { busyCalls.push_back(busy); }

    std::vector<std::string> answers;   // dialog answers; an empty one cancels
    std::vector<bool> dialogs;
    std::vector<std::string> messages;
    std::vector<bool> busyCalls;
    std::function<void()> onMessage;   // while the box shows
};

class DisassemblerLogic : public ::testing::Test {
protected:
    // AppDir points at the temporary folder, and the copied english.ini gives the language texts
    // such as "Code", "yes" and "no" that the rows are checked against.
    void SetUp() override
    {
        AppDir = dir.Path();
        fs::create_directories(dir / "Lang");
        fs::copy_file(ZV_SOURCE_DIR "/data/Lang/english.ini", dir / "Lang/english.ini");
        LoadLanguageStore("english");
    }
    void TearDown() override { FreeLanguage(); }

    TempDir dir;
    FakeUi ui;
    Disassembler logic;
};

struct AddCase {
    int from, to, offset;
};

TEST_F(DisassemblerLogic, AddingRefusesAMissingValueOrAStartAfterTheEnd)
{
    // These cover each field missing, the start after the end, and an end beyond FFFFh.
    for (AddCase bad : {AddCase{-1, 5, 0}, AddCase{0, -1, 0}, AddCase{0, 5, -1}, AddCase{6, 5, 0}, AddCase{0, 0x10000, 0}}) {
        ui.messages.clear();
        EXPECT_EQ(logic.Add(bad.from, bad.to, bad.offset, kAreaCode, false, ui), -1);
        EXPECT_EQ(ui.messages, std::vector<std::string>{"err.AddItem.Title"});
    }
    EXPECT_TRUE(logic.Areas().empty());

    // A one-byte area with offset FFFFh is accepted; the word area keeps its checked label flag.
    EXPECT_EQ(logic.Add(0x8000, 0x8000, 0xFFFF, kAreaWords, true, ui), 0);
    EXPECT_EQ(logic.Add(0x8000, 0x8001, 0, kAreaBytes, true, ui), 1);
    EXPECT_TRUE(logic.Areas()[0].dwLabel);
    EXPECT_FALSE(logic.Areas()[1].dwLabel);   // only a word area takes the box
}

TEST_F(DisassemblerLogic, RowsShowTheRadixTheKindAndTheLabelFlagOfWordAreas)
{
    // Each record is from, to, offset, kind and label flag, in decimal.
    MemoryStream file("32768,33023,0,0,0\r\n1,2,65535,1,1\r\n0,1,0,3,1\r\n0,1,0,3,0\r\n");
    ASSERT_EQ(logic.List().Load(file), AreaFileRead{});
    using Row = std::array<std::string, 5>;
    EXPECT_EQ(logic.RowTexts(0), (Row{"#8000", "#80FF", "#0000", "", ""}));
    EXPECT_EQ(logic.RowTexts(1), (Row{"#0001", "#0002", "#FFFF", "DB n8", ""}));
    EXPECT_EQ(logic.RowTexts(2), (Row{"#0000", "#0001", "#0000", "DW n16", "yes"}));
    EXPECT_EQ(logic.RowTexts(3)[4], "no");
    logic.SetDecimal(true);
    logic.ApplyCodeTypeName();
    // Row 0's kind, empty before, takes the language's code name once ApplyCodeTypeName runs.
    EXPECT_EQ(logic.RowTexts(0), (Row{"32768", "33023", "00000", "Code", ""}));
}

TEST_F(DisassemblerLogic, ListFileSavedAndLoadedBack)
{
    // The empty list is refused without any dialog.
    EXPECT_FALSE(logic.SaveList(ui));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"err.Disass1.Title"});
    EXPECT_TRUE(ui.dialogs.empty());

    logic.Add(0x8000, 0x80FF, 0, kAreaCode, false, ui);
    logic.Add(0, 2, 0, kAreaWords, true, ui);
    // The empty answer cancels the save dialog.
    ui.answers = {""};
    EXPECT_FALSE(logic.SaveList(ui));
    ui.answers = {dir / "areas.txt"};
    EXPECT_TRUE(logic.SaveList(ui));
    // The file follows the list's order, which puts the area at 0 first although it was added
    // second.
    EXPECT_EQ(ReadWholeFile(dir / "areas.txt"), "0,2,0,3,1\r\n32768,33023,0,0,0\r\n");

    // A file that is not there leaves the list alone.
    ui.messages.clear();
    ui.answers = {dir / "missing.txt"};
    EXPECT_FALSE(logic.LoadList(ui));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"err.OpenList1.Title"});
    EXPECT_EQ(logic.Areas().size(), 2u);

    // A bad third record keeps the two before it and names its line.
    WriteWholeFile(dir / "bad.txt", "1,1,0,2,0\r\n2,2,0,4,0\r\n\r\n3,3\r\n");
    ui.messages.clear();
    ui.answers = {dir / "bad.txt"};
    EXPECT_FALSE(logic.LoadList(ui));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"err.OpenList2.Title 4"});
    ASSERT_EQ(logic.Areas().size(), 2u);
    // The second record's kind 4 is a space area.
    EXPECT_EQ(logic.Areas()[1].type, kAreaSpace);

    ui.answers = {dir / "areas.txt"};
    EXPECT_TRUE(logic.LoadList(ui));
    EXPECT_EQ(logic.List().FileText(), "0,2,0,3,1\r\n32768,33023,0,0,0\r\n");
}

TEST_F(DisassemblerLogic, DisassemblyGoesToTheChosenFileFromTheMemoryCopiedAfterTheDialog)
{
    // The check makes sure the copy runs after the single save dialog; C9h at 100h disassembles as
    // ret.
    auto copy = [this](MemoryImage& image) {
        EXPECT_EQ(ui.dialogs.size(), 1u);
        image.Bytes()[0x100] = 0xC9;
    };
    EXPECT_FALSE(logic.Disassemble(ui, {}, copy));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"err.Disass1.Title"});

    logic.Add(0x100, 0x100, 0, kAreaCode, false, ui);
    ui.messages.clear();
    ui.answers = {dir / "out.asm"};
    DisassOptions options;
    options.labels = false;
    EXPECT_TRUE(logic.Disassemble(ui, options, copy));
    // ret is followed by one empty line for the block end and another for the area end.
    EXPECT_EQ(ReadWholeFile(dir / "out.asm"), "0100   ret\r\n\r\n\r\n");
    EXPECT_EQ(ui.messages, std::vector<std::string>{"err.Disass3.Title (i)"});
    EXPECT_EQ(ui.busyCalls, (std::vector<bool>{true, false}));
}

// The areas of one disassembly together are 16 times the address space at most: a longer list
// is refused when Run is pressed, before the file is asked for, and nothing is written.
struct TotalLengthCase {
    const char* name;
    // Each of these covers 0..FFFFh, which is 10000h bytes.
    int wholeAreas;   // space areas of the whole address space
    int moreBytes;    // and another area of that many bytes
    bool written;
};

class DisassemblyLength : public DisassemblerLogic, public ::testing::WithParamInterface<TotalLengthCase> {};

TEST_P(DisassemblyLength, IsCheckedBeforeTheFileIsAskedFor)
{
    for (int i = 0; i < GetParam().wholeAreas; ++i)
        logic.List().Insert({0, 0xFFFF, 0, kAreaSpace, false});
    if (GetParam().moreBytes > 0)
        logic.List().Insert({0, GetParam().moreBytes - 1, 0, kAreaSpace, false});
    WriteWholeFile(dir / "out.asm", "the old listing");
    ui.answers = {dir / "out.asm"};
    // The empty copyMemory leaves the image untouched.
    EXPECT_EQ(logic.Disassemble(ui, {}, {}), GetParam().written) << GetParam().name;
    if (GetParam().written) {
        EXPECT_EQ(ui.messages, std::vector<std::string>{"err.Disass3.Title (i)"}) << GetParam().name;
        EXPECT_NE(ReadWholeFile(dir / "out.asm"), "the old listing");
    } else {
        // 1048576 is 100000h, the limit written in decimal.
        EXPECT_EQ(ui.messages, std::vector<std::string>{"err.Disass4.Title 1048576"}) << GetParam().name;
        EXPECT_TRUE(ui.dialogs.empty());
        EXPECT_EQ(ReadWholeFile(dir / "out.asm"), "the old listing");
    }
}

// 15 × 65536 + 65535 = 1048575 lies under the limit; 16 × 65536 + 1 = 1048577 lies over it.
INSTANTIATE_TEST_SUITE_P(Table, DisassemblyLength,
                         ::testing::Values(TotalLengthCase{"sixteen times the address space", 16, 0, true},
                                           TotalLengthCase{"fifteen times and 65535 bytes", 15, 0xFFFF, true},
                                           TotalLengthCase{"one byte more", 16, 1, false},
                                           TotalLengthCase{"500 whole areas", 500, 0, false}));

TEST_F(DisassemblerLogic, AFullListTakesNoMoreAreasAndALongerFileIsReadUpToIt)
{
    std::string text;
    // This writes one record more than the list can hold, so loading stops at record 65537 and
    // keeps 65536.
    for (int i = 0; i <= DisassAreaList::kMostAreas; ++i)
        text += "1,2,0,1,0\r\n";
    WriteWholeFile(dir / "long.txt", text);
    ui.answers = {dir / "long.txt"};
    EXPECT_FALSE(logic.LoadList(ui));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"err.OpenList3.Title 65536 65537"});
    EXPECT_EQ(logic.Areas().size(), size_t(DisassAreaList::kMostAreas));

    ui.messages.clear();
    EXPECT_EQ(logic.Add(0, 0, 0, kAreaCode, false, ui), -1);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"err.ListFull.Title 65536"});
    EXPECT_EQ(logic.Areas().size(), size_t(DisassAreaList::kMostAreas));
}

TEST_F(DisassemblerLogic, AListFileIsReadUpToItsMostBytes)
{
    WriteWholeFile(dir / "blanks.txt", "1,2,0,1,0\r\n" + std::string(size_t(DisassAreaList::kMostBytes), ' '));
    ui.answers = {dir / "blanks.txt"};
    EXPECT_FALSE(logic.LoadList(ui));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"err.OpenList4.Title " + std::to_string(DisassAreaList::kMostBytes) + " 2"});
    EXPECT_EQ(logic.Areas().size(), 1u);
}

TEST_F(DisassemblerLogic, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    logic.Add(0x0000, 0x0FFF, 0, kAreaCode, false, ui);
    WriteWholeFile(dir / "out.asm", "the old listing");
    WriteWholeFile(dir / "areas.txt", "the old list");
    // Both outputs run under a file size limit of 100, which the disassembly of 0..FFFh and the
    // longer list each exceed; the lambda's result carries the checks out of that run.
    EXPECT_TRUE(InChildWithFileSizeLimit(100, [&] {
        // The disk is full: the disassembly's file and the list's were made and could not be
        // written, each told so. What was written of them is gone before their boxes show.
        std::vector<long> filesAtTheBox;
        // Lang, out.asm and areas.txt make 3 entries, so a count of 3 at each box means no partly
        // written file remains.
        ui.onMessage = [&] { filesAtTheBox.push_back(std::distance(fs::directory_iterator(dir.Path()), {})); };
        ui.answers = {dir / "out.asm", dir / "areas.txt"};
        const bool disassembled = logic.Disassemble(ui, {}, {});
        // Twenty more text areas make the list file longer than the limit.
        logic.List().Insert({0, 0, 0, kAreaCode, false});
        for (int n = 0; n < 20; ++n)
            logic.List().Insert({1, 1, 1, kAreaText, false});
        const bool saved = logic.SaveList(ui);
        return !disassembled && !saved &&
               ui.messages == std::vector<std::string>{"err.Disass5.Title", "err.Disass5.Title"} &&
               filesAtTheBox == std::vector<long>{3, 3};
    }));
    EXPECT_EQ(ReadWholeFile(dir / "out.asm"), "the old listing");
    EXPECT_EQ(ReadWholeFile(dir / "areas.txt"), "the old list");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 3);   // and Lang/

    // A file that cannot be made at all.
    ui.answers = {dir / "no/such/folder/out.asm"};
    // The missing folder means the file cannot be made at all, which shows err.Disass2 rather than
    // err.Disass5.
    EXPECT_FALSE(logic.Disassemble(ui, {}, {}));
    EXPECT_EQ(ui.messages.back(), "err.Disass2.Title");
}

// The area list and the disassembly in the table every writer of a file the user names is run
// through; the box that tells of a failure gives the status.
WriterCase DisassemblerRow(const char* writer, const char* output, bool disassembly)
{
    // Each row prepares only the output name; run builds a two-area list, answers the dialog with
    // the given path, and returns 1 when an err.Disass2 or err.Disass5 box appeared.
    return WriterCase{.writer = writer,
                      .prepare = [output](const std::string&) { return std::string(output); },
                      .run = [disassembly](const std::string&, const std::string& path) {
                          FakeUi ui;
                          Disassembler logic;
                          logic.Add(0x0000, 0x0FFF, 0, kAreaCode, false, ui);
                          logic.Add(0x1000, 0x10FF, 0, kAreaBytes, false, ui);
                          ui.answers = {path};
                          if (disassembly)
                              logic.Disassemble(ui, {}, [](MemoryImage& image) { image.Bytes()[0x100] = 0xC9; });
                          else
                              logic.SaveList(ui);
                          const auto failures = std::count(ui.messages.begin(), ui.messages.end(), "err.Disass2.Title") +
                                                std::count(ui.messages.begin(), ui.messages.end(), "err.Disass5.Title");
                          return failures == 0 ? 0 : 1;
                      },
                      .failureStatus = 1,
                      .opensWithoutWaiting = true};
}

// Runs the list save and the disassembly through the shared table of file writers.
INSTANTIATE_TEST_SUITE_P(Disassembler, WriterOutput, ::testing::Values(
    DisassemblerRow("area list", "areas.txt", false),
    DisassemblerRow("disassembly", "out.asm", true)));

}  // namespace
