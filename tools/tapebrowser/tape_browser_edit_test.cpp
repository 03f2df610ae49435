// The tape browser's editing commands, BASIC programs and header dialog use, on a scripted
// window.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "basic_program.h"
#include "common/writer_suite.h"
#include "tape_browser_test_support.h"
#include "tape_file_changes.h"
#include "tape_handshake.h"

namespace {

using namespace tape_browser_testing;
using SaveDialog = TapeBrowserUi::SaveDialog;
using HeaderFields = TapeBrowserUi::HeaderFields;
namespace fs = std::filesystem;

// Gives n bytes that differ from their neighbours, so a body read from the wrong offset or in the
// wrong order shows up in a byte comparison. Each byte is i*7+3 taken modulo 256: i=0 gives 3, i=1
// gives 10, and i=37 gives 262, which wraps to 6.
Bytes Counting(size_t n)
{
    Bytes data(n);
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    return data;
}

// Fixture for the editing tests. It owns the browser it builds, so the browser lives as long as
// the test does. It also watches the program's own temporary folder, which lets a test count the
// files an import leaves.
class TapeEditing : public TapeBrowserTest {
protected:
    // A browser in edit mode on the tape (none: a new, empty tape).
    TapeBrowser& Editing(const std::vector<TestBlock>& blocks = {}, const char* name = "tape.ptp")
    {
        // A fresh browser on the fixture's scripted window. A second call replaces the first
        // browser, whose destructor then runs.
        browser_ = std::make_unique<TapeBrowser>(ui);
        // With no blocks no file is opened, so edit mode starts on an empty, unnamed tape.
        if (!blocks.empty())
            browser_->OpenTapeFile(Tape(name, Ptp(blocks)));
        // The test fails here, not later, when the button does not enter edit mode (for example
        // when a question is left unanswered).
        browser_->ToggleEditMode(TapeBrowser::EditRequest::kButton);
        EXPECT_TRUE(browser_->IsEditMode());
        return *browser_;
    }

    // Gives the path of a file holding these bytes, made the same way the tapes are made.
    std::string File(const char* name, const Bytes& bytes) { return Tape(name, bytes); }

    TapeBrowser& browser() { return *browser_; }

    // Where the program makes its own files (an imported program, a kept tape).
    OwnTemporaryFolder temporary{dir / "tmp"};

private:
    // Owned here so that Editing can build a new browser on the fixture's window for each call.
    std::unique_ptr<TapeBrowser> browser_;
};

// ---- Adding files ----

struct AddCase {
    const char* name;
    int kind;
    size_t size;
    // A refused file leaves no row. The empty string is read through its first character, so the
    // test never compares it as a length.
    const char* wantLength;   // the new row's length column; "" when refused
    const char* wantError;
    const char* wantArg2;
};

class AddingAFile : public TapeEditing, public ::testing::WithParamInterface<AddCase> {};

// A file must fit in a block. A header block stores its length field as the file size minus one,
// so 4096 bytes show as 4095. A headless block shows the size itself, and 0 is allowed only for a
// headless block.
TEST_P(AddingAFile, TakesWhatABlockCanHold)
{
    const AddCase& c = GetParam();
    TapeBrowser& b = Editing();
    const std::string path = File("data.bin", Bytes(c.size, 0x11));
    ui.files = {path};
    // The result is true exactly when the case expects a row, because an empty wantLength has a
    // zero first character.
    EXPECT_EQ(b.AddFile(c.kind), *c.wantLength != 0);
    if (*c.wantLength) {
        ASSERT_EQ(b.BlockCount(), 1);
        EXPECT_EQ(b.RowAt(0).length, c.wantLength);
        EXPECT_TRUE(b.IsChanged());
        EXPECT_TRUE(b.GetControls().saveTape);
        // An accepted file also enables the save button, because the add counts as an edit and not
        // only as a change.
        EXPECT_TRUE(ui.errors.empty());
    } else {
        EXPECT_EQ(b.BlockCount(), 0);
        ASSERT_EQ(ui.errors.size(), 1u);
        EXPECT_EQ(ui.errors[0].title, c.wantError);
        // The warning names the chosen file. arg2 carries the limit for an oversized file, or
        // nothing for an empty one.
        EXPECT_EQ(ui.errors[0].arg, path);
        EXPECT_EQ(ui.errors[0].arg2, c.wantArg2);
        EXPECT_TRUE(ui.errors[0].warning);
        EXPECT_FALSE(b.GetControls().saveTape);
    }
    // The header dialog opens only for a header block of 1 to 65535 bytes. A file the size check
    // refuses never reaches it.
    EXPECT_EQ(ui.headers.size(), c.kind == TapeBrowser::kAddAsHeaderBlock && c.size > 0 && c.size < 65536 ? 1u : 0u);
    // Only a command that got as far as its dialog leaves the mailbox at kResume. A refusal before
    // the dialog leaves it idle.
    EXPECT_EQ(b.Handshake().TapeBrowserState(), *c.wantLength ? TapeHandshake::kResume : TapeHandshake::kIdle);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddingAFile,
    ::testing::Values(AddCase{"FourKilobytesAsAHeaderBlock", TapeBrowser::kAddAsHeaderBlock, 4096, "4095 (0FFFh)", "", ""},
                      AddCase{"TheLargestFile", TapeBrowser::kAddAsHeaderBlock, 65535, "65534 (FFFEh)", "", ""},
                      AddCase{"SixtyFourKilobytesAreTooMany", TapeBrowser::kAddAsHeaderBlock, 65536, "",
                              "err.AddFile.Title", "65535"},
                      AddCase{"AnEmptyFileHasNoHeader", TapeBrowser::kAddAsHeaderBlock, 0, "", "err.EmptyBlock.Title", ""},
                      AddCase{"AnEmptyHeadlessBlock", TapeBrowser::kAddAsHeadless, 0, "0 (0000h)", "", ""},
                      AddCase{"AHeadlessBlock", TapeBrowser::kAddAsHeadless, 100, "100 (0064h)", "", ""},
                      AddCase{"TooManyForAHeadlessBlock", TapeBrowser::kAddAsHeadless, 65536, "", "err.AddFile.Title",
                              "65535"}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

struct NameCase {
    const char* file;
    const char* want;
};

class OfferedName : public TapeEditing, public ::testing::WithParamInterface<NameCase> {};

// The name the header dialog offers is the one the tape tools make of the file's name, in upper
// case as Pellam writes it.
TEST_P(OfferedName, IsTheToolsNameOfTheFile)
{
    TapeBrowser& b = Editing();
    ui.files = {File(GetParam().file, {1, 2})};
    ui.editHeader = [](HeaderFields&) { return false; };
    EXPECT_FALSE(b.AddFile(TapeBrowser::kAddAsHeaderBlock));
    ASSERT_EQ(ui.headers.size(), 1u);
    // The case table shows the rules: upper case, no extension, and a leading space dropped. The
    // two leading bytes of the last name become one underscore.
    EXPECT_EQ(ui.headers[0].name, GetParam().want);
    EXPECT_EQ(ui.headers[0].number, "00");
    EXPECT_EQ(ui.headers[0].type, "?");
    EXPECT_EQ(ui.headers[0].start, 0);
    EXPECT_EQ(ui.headers[0].length, 1);
    EXPECT_TRUE(ui.headers[0].typeAndStartEnabled);
    EXPECT_EQ(b.BlockCount(), 0) << "Cancel adds nothing";
    // Even a cancelled dialog paused the emulation and now asks it to go on.
    EXPECT_EQ(b.Handshake().TapeBrowserState(), TapeHandshake::kResume);
}

INSTANTIATE_TEST_SUITE_P(Table, OfferedName,
                         ::testing::Values(NameCase{"game.bin", "GAME"}, NameCase{"program.bin", "PROGRAM"},
                                           NameCase{" x y.bin", "X Y"}, NameCase{"\xc5\xbe" "aba.bin", "_ABA"}));

// The file is read once, as it is added: the save writes the bytes it had then.
TEST_F(TapeEditing, AHeaderBlockFromAFileIsSavedWithItsBytesAndTheirSum)
{
    // The bytes are copied when the block is added. The file is overwritten afterwards to show
    // that the save does not read it again.
    TapeBrowser& b = Editing();
    const Bytes data = Counting(4096);
    const std::string file = File("game.bin", data);
    ui.files = {file};
    ui.editHeader = [](HeaderFields& f) {
        f.number = "07";
        f.type = "P";
        f.start = 0x8000;
        return true;
    };
    ASSERT_TRUE(b.AddFile(TapeBrowser::kAddAsHeaderBlock));
    // Ten new bytes in place of 4096. A save that read the file now would write a shorter body and
    // a different sum.
    WriteBytes(file, Counting(10));
    const std::string saved = dir / "saved.ptp";
    ui.files = {saved};
    ASSERT_TRUE(b.SaveTape());

    Bytes want;
    // The expected header takes the dialog's number, type and start. Its length 0FFFh is 4096 - 1,
    // and its name comes from the file's name.
    AppendHeaderRecord(want, MakePtpHeader(7, 'P', 0x8000, 0x0FFF, "GAME"));
    // The body record is the data followed by their sum, so 4096 data bytes give 4097.
    const Bytes body = WithSum(data);
    ASSERT_EQ(body.size(), 4097u);
    AppendPtpRecord(want, body.data(), body.size());
    EXPECT_EQ(ReadBytes(saved), want);
    EXPECT_EQ(b.CurrentTapeFile(), saved);
    EXPECT_TRUE(b.IsEditMode());
    EXPECT_FALSE(b.IsChanged());
    EXPECT_FALSE(b.GetControls().saveTape);
    // A header offset of 2 is the position after the first record's leading count in the saved
    // file, as the list read anew from that file gives it. A block still naming its source file
    // would not have it.
    EXPECT_EQ(b.Blocks().front().headerOffset, 2) << "the list is the saved file, read anew";
}

// The tape saved over itself with its blocks in a new order: their bodies are read from the
// file being saved. A second name of the tape has it written in place.
TEST_F(TapeEditing, TheTapeSavedOverItselfInPlaceKeepsEveryBlock)
{
    // Two header blocks of different sizes and starts, so a body read at the wrong offset changes
    // the bytes written.
    const TestBlock one{true, Counting(300), "ONE", 1};
    const TestBlock two{true, Counting(500), "TWO", 2, 'P', 0x9000};
    TapeBrowser& b = Editing({one, two});
    const std::string tape = b.CurrentTapeFile();
    const std::string secondName = dir / "second.ptp";
    // A hard link is a second name for the same file. Writing through one name changes what the
    // other reads, which shows the save rewrote the file in place.
    ASSERT_EQ(::link(tape.c_str(), secondName.c_str()), 0);
    // Read again: the new name changed the file, as another program's change would.
    b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    // Moving block 1 up puts TWO first. Its body now lies after ONE's in the file being
    // overwritten, so both must be read before the file is replaced.
    b.MoveBlocks({1}, false);
    ui.files = {tape};
    ASSERT_TRUE(b.SaveTape());
    EXPECT_EQ(ReadBytes(tape), Ptp({two, one}));
    // The second name sees the new order too, so the file kept its identity and was not replaced
    // by a new one.
    EXPECT_EQ(ReadBytes(secondName), Ptp({two, one}));
    EXPECT_EQ(b.BlockCount(), 2);
}

// ---- Converting and editing blocks ----

TEST_F(TapeEditing, AHeaderBlockMadeHeadlessAndBackGivesTheSameTape)
{
    // Eleven body bytes give a header length field of 10, one less than the count.
    const TestBlock block{true, Counting(11), "T", 1, '?', 0x8000};   // length 10
    TapeBrowser& b = Editing({block});
    const Bytes original = ReadBytes(b.CurrentTapeFile());
    // The headless block keeps reading its bytes from the same place in the file. Only the header
    // record is dropped from the block.
    const int64_t bodyOffset = b.Blocks().front().bodyOffset;

    b.ToHeadless(0);
    const TapeBlock& headless = b.Blocks().front();
    EXPECT_FALSE(headless.hasHeader);
    EXPECT_EQ(headless.length, 11);
    EXPECT_EQ(headless.bodyOffset, bodyOffset);
    // Headless rows show "..." in the file column, the marker the move test also uses.
    EXPECT_EQ(b.RowAt(0).file, "...");

    ui.editHeader = [](HeaderFields& f) {
        f.number = "01";
        f.name = "T";
        f.start = 0x8000;
        return true;
    };
    ASSERT_TRUE(b.ToHeader(0));
    ASSERT_EQ(ui.headers.size(), 1u);
    // Going back to a header offers the length as the headless byte count minus one: 11 becomes
    // 10.
    EXPECT_EQ(ui.headers[0].length, 10);
    // A headless block has no name of its own, so the dialog offers "HEADLESS". The test's answer
    // sets "T" back.
    EXPECT_EQ(ui.headers[0].name, "HEADLESS");
    EXPECT_EQ(ui.headers[0].type, "?");
    EXPECT_TRUE(ui.headers[0].typeAndStartEnabled);
    EXPECT_EQ(b.Handshake().TapeBrowserState(), TapeHandshake::kResume);

    const std::string saved = dir / "again.ptp";
    ui.files = {saved};
    ASSERT_TRUE(b.SaveTape());
    // Header dropped and then restored with the same fields, the saved file matches the original
    // byte for byte.
    EXPECT_EQ(ReadBytes(saved), original);
}

// A header whose body record is shorter than it says becomes a headless block of that record's
// bytes, and of no byte of the record after it.
TEST_F(TapeEditing, ABodyThatDisagreesBecomesHeadlessWithItsOwnBytes)
{
    Bytes tape;
    // The header promises 99 data bytes (101 with the sum), but the record after it holds only 50.
    AppendHeaderRecord(tape, MakePtpHeader(1, '?', 0x8000, 99, "SHORT"));
    const Bytes body = Counting(50);
    const Bytes next(200, 0x33);
    Bytes want;
    // The expected tape is the same two records without the header. The conversion must not borrow
    // bytes from the 200-byte record to make up the shortfall.
    for (const Bytes* record : {&body, &next}) {
        AppendPtpRecord(tape, record->data(), record->size());
        AppendPtpRecord(want, record->data(), record->size());
    }
    TapeBrowser b(ui);
    b.OpenTapeFile(File("short.ptp", tape));
    b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    ASSERT_TRUE(b.GetPopupItems({0}).toHeadless);
    b.ToHeadless(0);
    EXPECT_FALSE(b.Blocks().front().hasHeader);
    // The headless length is the record's own 50 bytes, not the 99 the header claimed.
    EXPECT_EQ(b.Blocks().front().length, 50);
    ui.files = {dir / "saved.ptp"};
    ASSERT_TRUE(b.SaveTape());
    EXPECT_EQ(ReadBytes(dir / "saved.ptp"), want);
}

TEST_F(TapeEditing, BlocksThatCannotBeConvertedAreNot)
{
    // a header block whose length is FFFFh: its data fill a whole 64 KB
    Bytes longBlock;
    // A length field of FFFFh means FFFFh + 2 = 10001h bytes of data and sum. In a PMD file these
    // follow the header directly.
    AppendHeaderBytes(longBlock, MakePtpHeader(0, '?', 0, 0xFFFF, "LONG"));
    longBlock.resize(longBlock.size() + 0x10001, 0);
    const std::string pmd = File("long.pmd", longBlock);

    // Block 0 is an empty headless block and block 1 holds 70 bytes. An empty body cannot carry a
    // header, since its length field would be -1.
    TapeBrowser& b = Editing({{false, {}}, {false, Bytes(70, 1)}});
    // Refused before any dialog: the warning is shown and no header fields are recorded.
    EXPECT_FALSE(b.ToHeader(0));
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].title, "err.EmptyBlock.Title");
    EXPECT_TRUE(ui.headers.empty()) << "no dialog for an empty block";

    ui.files = {pmd};
    ASSERT_TRUE(b.AddTape());
    ASSERT_EQ(b.BlockCount(), 3);
    // The LONG block would become a headless block of 10001h bytes, which is more than a block can
    // hold. The popup item is off, and calling the command anyway leaves the block as it was.
    EXPECT_FALSE(b.GetPopupItems({2}).toHeadless);
    b.ToHeadless(2);
    EXPECT_TRUE(b.Blocks().back().hasHeader);
    EXPECT_EQ(b.Blocks().back().length, 0xFFFF);
}

TEST_F(TapeEditing, AnEditedHeaderKeepsItsFaultMarkUntilTheTapeIsReadAgain)
{
    Bytes tape;
    PtpHeader bad = MakePtpHeader(3, '?', 0x1000, 1, "OLD");
    // Flipping one bit of the stored sum is enough to mark the header's sum as bad.
    bad.checksum ^= 0x40;
    AppendHeaderRecord(tape, bad);
    const Bytes body = WithSum({1, 2});
    AppendPtpRecord(tape, body.data(), body.size());
    const std::string path = File("bad.ptp", tape);
    TapeBrowser& b = Editing();
    b.OpenTapeFile(path);
    ui.editHeader = [](HeaderFields& f) {
        f.name = "NEW";
        f.start = 0x2000;
        return true;
    };
    // The dialog is offered the stored fields (number 03, name OLD, start 1000h) and the test's
    // answer changes the name and the start.
    ASSERT_TRUE(b.EditHeader(0));
    EXPECT_EQ(ui.headers[0].number, "03");
    EXPECT_EQ(ui.headers[0].name, "OLD");
    EXPECT_EQ(ui.headers[0].start, 0x1000);
    EXPECT_EQ(ui.headers[0].length, 1);
    // Only row 0 is redrawn; the list as a whole is not reloaded.
    EXPECT_EQ(ui.rowsChanged, std::vector<int>{0});
    EXPECT_EQ(b.RowAt(0).file, "03/? NEW     ");
    EXPECT_EQ(b.RowAt(0).start, "8192 (2000h)");
    // The mark comes from the file as it was read, so editing the header in memory does not clear
    // it.
    EXPECT_EQ(b.RowAt(0).stateImage, TapeBrowser::kHeaderSumBad);

    const std::string saved = dir / "fixed.ptp";
    ui.files = {saved};
    ASSERT_TRUE(b.SaveTape());
    // The save writes a header with a correct sum and reads the file again, so the mark goes.
    EXPECT_EQ(b.RowAt(0).stateImage, TapeBrowser::kNoImage) << "the header written is right";
}

TEST_F(TapeEditing, ARepairedBodySumIsWrittenAndTheMarkGoes)
{
    Bytes tape;
    AppendHeaderRecord(tape, MakePtpHeader(1, '?', 0, 1, "SUM"));
    // Two data bytes with a stored sum of 55h. Their real sum is 1 + 2 = 3, so the body is marked
    // bad.
    const Bytes badBody = {1, 2, 0x55};
    AppendPtpRecord(tape, badBody.data(), badBody.size());
    TapeBrowser& b = Editing();
    b.OpenTapeFile(File("sum.ptp", tape));
    ASSERT_TRUE(b.GetPopupItems({0}).repairBlockCrc);
    b.RepairBlockSum(0);
    EXPECT_EQ(b.RowAt(0).stateImage, TapeBrowser::kNoImage);
    EXPECT_TRUE(b.IsChanged());
    // The repair marks the tape as changed, but the save button stays off. Only edits that pass
    // enableSave turn it on.
    EXPECT_FALSE(b.GetControls().saveTape) << "the repair alone does not offer the save button";
    const std::string raw = dir / "raw.bin";
    ui.files = {raw};
    ASSERT_TRUE(b.SaveRawData(0));
    // The raw data now end with the repaired sum: 1, 2 and then 3.
    EXPECT_EQ(ReadBytes(raw), (Bytes{1, 2, 3}));
}

// ---- The list's buttons and popup ----

// 0 a BASIC program, 1 a header block with a bad body sum, 2 headless, 3 a header block
Bytes PopupTape()
{
    // Block 0 has type '>' and start 2401h, the same type and start the BASIC import gives its
    // programs, so the popup offers the text and ROM saves for it.
    Bytes tape = Ptp({{true, {0, 0}, "PROG", 0, '>', 0x2401}});
    AppendHeaderRecord(tape, MakePtpHeader(1, '?', 0, 1, "BAD"));
    const Bytes badBody = {1, 2, 0x55};
    AppendPtpRecord(tape, badBody.data(), badBody.size());
    const Bytes rest = Ptp({{false, {7, 7}}, {true, {5}, "C"}});
    tape.insert(tape.end(), rest.begin(), rest.end());
    return tape;
}

// The enabled items as letters: Header, headLess, Edit, Repair, to-headlesS, to-headeR,
// Delete, Ptp, pMd, raW, Txt, Create, rOm.
std::string Items(const TapeBrowser::PopupItems& p)
{
    std::string s;
    // Each enabled item adds its letter in a fixed order, so one string compares the whole menu
    // and shows which item differs.
    for (auto [on, letter] : {std::pair{p.addFileAsHeaderBlock, 'H'}, {p.addFileAsHeadless, 'L'}, {p.editHead, 'E'},
                              {p.repairBlockCrc, 'R'}, {p.toHeadless, 'S'}, {p.toHeader, 'r'}, {p.delSel, 'D'},
                              {p.saveAsPtp, 'P'}, {p.saveAsPmd, 'M'}, {p.saveAsRaw, 'W'}, {p.saveAsTxt, 'T'},
                              {p.createFromTxt, 'C'}, {p.saveAsRom, 'O'}})
        if (on)
            s += letter;
    return s;
}

struct PopupCase {
    bool edit;
    std::vector<int> selected;
    const char* want;
};

class PopupMenu : public TapeEditing, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(PopupMenu, OffersTheCommandsThatFitTheSelection)
{
    TapeBrowser b(ui);
    b.OpenTapeFile(File("popup.ptp", PopupTape()));
    if (GetParam().edit)
        b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    // The selection is given as list indices in list order, as the window would pass them.
    EXPECT_EQ(Items(b.GetPopupItems(GetParam().selected)), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Table, PopupMenu,
                         ::testing::Values(PopupCase{true, {0}, "HLESDPMWTCO"},
                                           PopupCase{true, {1}, "HLERSDPMWC"},
                                           PopupCase{true, {2}, "HLrDPWC"},
                                           PopupCase{true, {1, 2}, "HLDPMC"},      // a header, then headless
                                           PopupCase{true, {2, 3}, "HLDPC"},       // headless first
                                           PopupCase{true, {1, 2, 3}, "HLDPC"},    // a header after headless
                                           PopupCase{true, {}, "HLC"},
                                           PopupCase{false, {0}, "PMWTO"},
                                           PopupCase{false, {2}, "PW"},
                                           PopupCase{false, {}, ""}));

TEST_F(TapeEditing, TheButtonsFollowEditModeAndTheSelection)
{
    TapeBrowser b(ui);
    b.OpenTapeFile(File("four.ptp", Ptp(kFourBlocks)));
    // The popup button and the new-tape button are enabled outside edit mode. Save, add and delete
    // belong to edit mode.
    const TapeBrowser::Controls normal = b.GetControls({0});
    EXPECT_TRUE(normal.popUp);
    EXPECT_TRUE(normal.newTape) << "a new tape also outside edit mode";
    EXPECT_FALSE(normal.saveTape || normal.add || normal.remove);

    b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    const TapeBrowser::Controls first = b.GetControls({0, 1});
    EXPECT_TRUE(first.newTape && first.add && first.popUp && first.remove && first.down);
    // Up is off when the first selected block is block 0, because the run cannot move above it.
    // Down follows the same rule at the end of the list.
    EXPECT_FALSE(first.up) << "the selection holds the first block";
    const TapeBrowser::Controls last = b.GetControls({2, 3});
    EXPECT_TRUE(last.up);
    EXPECT_FALSE(last.down) << "the selection holds the last block";
    // Entering edit mode is not a change, so Save stays off until a command edits the list.
    EXPECT_FALSE(first.saveTape) << "nothing changed yet";
}

struct MoveCase {
    std::vector<int> selected;
    bool down;
    std::vector<int> wantSelected;
    // Index 5 of a header row's file column is the name's first letter, after "NN/T ". A headless
    // row counts as '.'.
    const char* wantOrder;   // the blocks' first letters after the move
};

class MovingBlocks : public TapeEditing, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MovingBlocks, MovesTheRunOnePlace)
{
    TapeBrowser& b = Editing(kFourBlocks);
    EXPECT_EQ(b.MoveBlocks(GetParam().selected, GetParam().down), GetParam().wantSelected);
    std::string order;
    for (int i = 0; i < b.BlockCount(); ++i)
        order += b.RowAt(i).file == "..." ? '.' : b.RowAt(i).file[5];
    EXPECT_EQ(order, GetParam().wantOrder);
}

INSTANTIATE_TEST_SUITE_P(Table, MovingBlocks,
                         ::testing::Values(MoveCase{{1, 2}, false, {0, 1}, "B.AC"}, MoveCase{{1, 2}, true, {2, 3}, "ACB."},
                                           MoveCase{{0}, false, {0}, "AB.C"}, MoveCase{{3}, true, {3}, "AB.C"},
                                           MoveCase{{0, 2}, true, {0, 2}, "AB.C"}));

TEST(FirstRowAfterMove, PutsTheRunInTheMiddleWhenItFits)
{
    // 10 visible rows minus 2 leave 8 free rows; half of them, 4, go above the run, so the first
    // row shown is 20 - 4 = 16.
    EXPECT_EQ(TapeBrowser::FirstRowAfterMove(20, 2, 10), 16);
    EXPECT_EQ(TapeBrowser::FirstRowAfterMove(20, 3, 10), 17) << "half of 7 free rows, towards zero";
    // 2 - 4 would be -2, so the first row is clamped to 0.
    EXPECT_EQ(TapeBrowser::FirstRowAfterMove(2, 2, 10), 0);
    // A run of 12 does not fit in 10 rows, so it is shown from its own first row.
    EXPECT_EQ(TapeBrowser::FirstRowAfterMove(20, 12, 10), 20);
}

// ---- Saving ----

TEST_F(TapeEditing, AFailedSaveKeepsTheListTheNameAndTheChanges)
{
    TapeBrowser& b = Editing(kFourBlocks);
    const std::string current = b.CurrentTapeFile();
    b.DeleteBlocks({1});
    // A folder that does not exist, so the file cannot be created and the save fails.
    ui.files = {dir / "missing/x.ptp"};
    EXPECT_FALSE(b.SaveTape());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].title, "err.CreateFile.Title");
    EXPECT_EQ(b.BlockCount(), 3);
    EXPECT_EQ(b.CurrentTapeFile(), current);
    EXPECT_TRUE(b.IsChanged());
    EXPECT_TRUE(b.GetControls().saveTape);
    // The dialog was a plain file choice, so no pause was requested and the mailbox stays idle.
    EXPECT_EQ(b.Handshake().TapeBrowserState(), TapeHandshake::kIdle);
}

TEST_F(TapeEditing, LeavingEditModeAfterASaveShowsTheTapeItBeganWith)
{
    TapeBrowser& b = Editing(kFourBlocks, "first.ptp");
    const std::string first = b.CurrentTapeFile();
    b.DeleteBlocks({0});
    ui.files = {dir / "second.ptp"};
    ASSERT_TRUE(b.SaveTape());
    // After the save the list is the second file read back: the three blocks that remain.
    EXPECT_EQ(b.BlockCount(), 3);
    b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    EXPECT_FALSE(b.IsEditMode());
    EXPECT_EQ(ui.questions, 0) << "nothing changed since the save";
    // Leaving edit mode returns to the tape the browser had before edit mode, not to the file just
    // saved, and it asks nothing because nothing changed since the save.
    EXPECT_EQ(b.CurrentTapeFile(), first);
    EXPECT_EQ(b.BlockCount(), 4);
}

// ---- A list its file would read back without blocks of ----

struct ReadBackCase {
    const char* name;
    bool fourBlocks;      // the four blocks first, else a new tape
    size_t added;         // the bytes of a headless block added last
    const char* told;     // what the question says of the blocks; "" for no question
    int shown;            // the blocks the file reads back as
};

class ReadBackSave : public TapeEditing, public ::testing::WithParamInterface<ReadBackCase> {
protected:
    // Builds the list for the case: the four blocks or an empty tape, with a headless block of
    // c.added bytes added last.
    TapeBrowser& EditedList()
    {
        const ReadBackCase& c = GetParam();
        TapeBrowser& b = c.fourBlocks ? Editing(kFourBlocks) : Editing();
        ui.files = {File("added.bin", Bytes(c.added, 0x11))};
        EXPECT_TRUE(b.AddFile(TapeBrowser::kAddAsHeadless));
        return b;
    }
    void ExpectQuestion(const std::string& saved, size_t count)
    {
        const ReadBackCase& c = GetParam();
        // A case with no question expects no question at all. Otherwise it expects one question
        // for each save tried.
        ASSERT_EQ(ui.saveQuestions.size(), *c.told ? count : 0u);
        if (*c.told) {
            EXPECT_EQ(ui.saveQuestions.back().title, "err.SaveReadsBack.Title");
            EXPECT_EQ(ui.saveQuestions.back().arg, saved);
            EXPECT_EQ(ui.saveQuestions.back().arg2, c.told);
        }
    }
    void ExpectShownAsTheFileHoldsIt(TapeBrowser& b, const std::string& saved)
    {
        EXPECT_TRUE(ui.errors.empty());
        EXPECT_EQ(b.BlockCount(), GetParam().shown);
        EXPECT_EQ(b.CurrentTapeFile(), saved);
        EXPECT_EQ(b.Caption(), "Tape - saved.ptp");
        EXPECT_FALSE(b.IsChanged());
        EXPECT_FALSE(b.GetControls().saveTape);
        // The count shown must equal what a fresh load of the file gives, so the list shown is the
        // file read back.
        EXPECT_EQ(static_cast<int>(LoadTape(saved).size()), GetParam().shown);
    }
};

// The question tells what the file will read back as; No writes nothing and keeps the edits. Yes
// saves, and the list shown is the tape as the file holds it, named as the file: nothing more is
// asked or told, also as edit mode is left.
TEST_P(ReadBackSave, AsksFirstAndShowsWhatTheFileHolds)
{
    TapeBrowser& b = EditedList();
    const int listed = b.BlockCount();
    const std::string saved = dir / "saved.ptp";
    ui.files = {saved};
    ui.saveAnswers = {Answer::kNo};
    // With a question, No refuses and the save returns false. Without one, the single save
    // succeeds.
    EXPECT_EQ(b.SaveTape(), !*GetParam().told);
    if (*GetParam().told) {
        ExpectQuestion(saved, 1);
        // After No nothing is written, not even an empty file.
        EXPECT_FALSE(fs::exists(saved));
        EXPECT_TRUE(ui.errors.empty());
        EXPECT_TRUE(b.IsEditMode());
        EXPECT_TRUE(b.IsChanged());
        EXPECT_EQ(b.BlockCount(), listed);
        ui.files = {saved};
        ui.saveAnswers = {Answer::kYes};
        EXPECT_TRUE(b.SaveTape());
        ExpectQuestion(saved, 2);
    }
    EXPECT_TRUE(b.IsEditMode());
    ExpectShownAsTheFileHoldsIt(b, saved);
    // Yes made the saved file the current tape with nothing changed, so leaving edit mode asks
    // nothing.
    b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    EXPECT_FALSE(b.IsEditMode());
    EXPECT_EQ(ui.questions, 0);
    EXPECT_TRUE(ui.errors.empty());
}

// Saved by the changed-tape question's Yes as edit mode is left: the same question first, and
// the tape shown after it the file's.
TEST_P(ReadBackSave, AsEditModeIsLeftShowsWhatTheFileHolds)
{
    TapeBrowser& b = EditedList();
    const std::string saved = dir / "saved.ptp";
    ui.files = {saved};
    // answers feeds the changed-tape question and saveAnswers feeds the read-back question. Both
    // are Yes, so the save goes through as edit mode is left.
    ui.answers = {Answer::kYes};
    ui.saveAnswers = {Answer::kYes};
    b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    ExpectQuestion(saved, 1);
    EXPECT_FALSE(b.IsEditMode());
    ExpectShownAsTheFileHoldsIt(b, saved);
    EXPECT_EQ(ui.questions, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadBackSave,
    ::testing::Values(ReadBackCase{"OneEmptyBlock", false, 0, "1 saved, 0 read. Lost 1.", 0},
                      ReadBackCase{"AShortFile", false, 62, "1 saved, 0 read. Lost 1.", 0},
                      ReadBackCase{"AFileOfTheLeastSize", false, 63, "", 1},
                      ReadBackCase{"AnEmptyLastBlock", true, 0, "5 saved, 4 read. Lost 5.", 4},
                      ReadBackCase{"ABlockOfOneByteLast", true, 1, "", 5}),
    [](const ::testing::TestParamInfo<ReadBackCase>& info) { return std::string(info.param.name); });

// The selected blocks saved as PMD, where the file would lose headless blocks: the question names
// them by their rows in the tape. No writes nothing; Yes writes the file as it reads back.
struct PmdSelectionCase {
    const char* name;
    // Headless blocks added after kFourBlocks, so they take indices 4 and up. The question names
    // them by one-based rows, so index 4 is row 5.
    std::vector<size_t> added;   // headless blocks added after the four
    RowRuns selected;
    const char* told;
    size_t readBack;
};

class PmdSelectionReadBack : public TapeEditing, public ::testing::WithParamInterface<PmdSelectionCase> {};

TEST_P(PmdSelectionReadBack, AsksFirstNamingTheRowsLost)
{
    const PmdSelectionCase& c = GetParam();
    TapeBrowser& b = Editing(kFourBlocks);
    for (size_t size : c.added) {
        ui.files = {File("added.bin", Bytes(size, 0x11))};
        ASSERT_TRUE(b.AddFile(TapeBrowser::kAddAsHeadless));
    }
    const std::string saved = dir / "part.pmd";
    ui.files = {saved};
    ui.saveAnswers = {Answer::kNo};
    // PMD keeps only what follows a header, so the headless blocks in the selection change the
    // file.
    EXPECT_FALSE(b.SaveSelection(c.selected, TapeFormat::kPmd));
    ASSERT_EQ(ui.saveQuestions.size(), 1u);
    EXPECT_EQ(ui.saveQuestions.back().arg, saved);
    EXPECT_EQ(ui.saveQuestions.back().arg2, c.told);
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_TRUE(ui.errors.empty());

    ui.files = {saved};
    ui.saveAnswers = {Answer::kYes};
    EXPECT_TRUE(b.SaveSelection(c.selected, TapeFormat::kPmd));
    // Yes writes the file as PMD lays it out, and a fresh load counts the blocks it reads back.
    EXPECT_EQ(LoadTape(saved).size(), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PmdSelectionReadBack,
    ::testing::Values(PmdSelectionCase{"TwoBlocksOf40000Bytes", {40000, 40000}, {0, 4, 5}, "3 saved, 1 read. Lost 5, 6.", 1},
                      PmdSelectionCase{"OneByteAfterAHeader", {1}, {1, 4}, "2 saved, 1 read. Lost 5.", 1},
                      PmdSelectionCase{"TwoHeadlessBlocksJoined", {1, 2}, {3, 4, 5}, "3 saved, 2 read. Lost 6. Changed 5.", 2}),
    [](const ::testing::TestParamInfo<PmdSelectionCase>& info) { return std::string(info.param.name); });

// The parameter is a way another program can change a file. A change that is null means the file
// stays as the browser read it.
class SaveOverTheTapesFile : public TapeEditing, public ::testing::WithParamInterface<TapeFileChange> {};

// A save over the tape's own file asks before it replaces what another program made of it since
// the tape was read: No leaves the file as that program left it, and the edits stay; Yes writes
// the list. The program's own saves are no change.
TEST_P(SaveOverTheTapesFile, AsksOnlyWhenAnotherProgramChangedIt)
{
    TapeBrowser& b = Editing(kFourBlocks);
    const std::string tape = b.CurrentTapeFile();
    // Moves C up (order ABC.) and writes the expected result of the save to a separate file for
    // comparison.
    b.MoveBlocks({3}, false);
    ASSERT_TRUE(WriteTape(dir / "list.ptp", b.Blocks(), TapeFormat::kPtp).ok());
    const Bytes list = ReadBytes(dir / "list.ptp");
    const bool changed = GetParam().change != nullptr;
    if (changed) {
        // The change is made after the tape was read, so the browser's record of the file no
        // longer matches.
        GetParam().change(tape);
        const Bytes left = ReadBytes(tape);
        ui.files = {tape};
        ui.replaceAnswers = {Answer::kNo};
        EXPECT_FALSE(b.SaveTape());
        EXPECT_EQ(ui.replaceQuestions, std::vector<std::string>{tape});
        // No leaves the file as the other program left it.
        EXPECT_EQ(ReadBytes(tape), left);
        EXPECT_TRUE(ui.errors.empty());
        EXPECT_TRUE(b.IsEditMode());
        EXPECT_TRUE(b.IsChanged());
        // After No the edits remain: C is still in row 2.
        EXPECT_EQ(b.RowAt(2).file, "01/? C       ");
    }
    ui.answers = {Answer::kYes};
    ui.files = {tape};
    // The changed-tape question and the replace question both get Yes as edit mode is left.
    // Without the change, replaceAnswers is never used.
    ui.replaceAnswers = {Answer::kYes};
    b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    EXPECT_FALSE(b.IsEditMode());
    EXPECT_EQ(ReadBytes(tape), list);
    // The replace question comes up twice only when the file was changed: once with No and once
    // with Yes. An unchanged file never asks.
    EXPECT_EQ(ui.replaceQuestions.size(), changed ? 2u : 0u);

    b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    // Moving C up again restores the original order. Each of the two saves writes over a file this
    // program wrote itself.
    b.MoveBlocks({3}, false);
    ui.files = {tape};
    ASSERT_TRUE(b.SaveTape());
    ui.files = {tape};
    ASSERT_TRUE(b.SaveTape());
    EXPECT_EQ(ui.replaceQuestions.size(), changed ? 2u : 0u) << "the program's own saves changed nothing";
    EXPECT_EQ(ReadBytes(tape), Ptp(kFourBlocks));
    EXPECT_TRUE(ui.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, SaveOverTheTapesFile, ::testing::ValuesIn(kTapeFileChanges),
                         [](const ::testing::TestParamInfo<TapeFileChange>& info) { return std::string(info.param.name); });

struct PipeSaveCase {
    const char* name;
    bool leavingEditMode;   // saved by the question's Yes as edit mode is left, else by Save
};

class SaveIntoAPipe : public TapeEditing, public ::testing::WithParamInterface<PipeSaveCase> {
protected:
    // The edited tape saved into a named pipe, by Save or by the question's Yes as edit mode is
    // left: what the pipe's reader got.
    std::string SaveIntoThePipe(TapeBrowser& b, const std::string& pipe)
    {
        // The pipe is opened for reading before the save, so the writer's open does not wait for a
        // reader.
        PipeReader reader(pipe);
        ui.files = {pipe};
        if (GetParam().leavingEditMode) {
            ui.answers = {Answer::kYes};
            b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
        } else {
            EXPECT_TRUE(b.SaveTape());
        }
        // Everything the save wrote, collected once the writer closed the pipe.
        return reader.Finish();
    }
};

// The pipe's reader gets the whole tape. What it took cannot be read back, so the edited tape
// stays shown and current, and counts as saved.
TEST_P(SaveIntoAPipe, KeepsTheEditedTapeShown)
{
    TapeBrowser& b = Editing(kFourBlocks);
    const std::string current = b.CurrentTapeFile();
    // Moves block 3 up and writes the result to copy.ptp, which is then compared with what the
    // pipe received.
    b.MoveBlocks({3}, false);
    ASSERT_TRUE(WriteTape(dir / "copy.ptp", b.Blocks(), TapeFormat::kPtp).ok());
    const std::string pipe = dir / "pipe.ptp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string got = SaveIntoThePipe(b, pipe);
    EXPECT_EQ(Bytes(got.begin(), got.end()), ReadBytes(dir / "copy.ptp"));
    EXPECT_TRUE(ui.errors.empty());
    // Save keeps edit mode on, and the question's Yes leaves it.
    EXPECT_NE(b.IsEditMode(), GetParam().leavingEditMode);
    ASSERT_EQ(b.BlockCount(), 4);
    EXPECT_EQ(b.RowAt(2).file, "01/? C       ") << "the moved block stays where it was moved to";
    // The caption still names the original tape; a pipe cannot be read back as the tape.
    EXPECT_EQ(b.Caption(), "Tape - tape.ptp");
    EXPECT_EQ(b.CurrentTapeFile(), current);
    EXPECT_FALSE(b.IsChanged());
    EXPECT_FALSE(b.GetControls().saveTape);
    // Play is enabled only outside edit mode, and the cursor stays on the first block.
    EXPECT_EQ(b.GetControls().play, GetParam().leavingEditMode);
    EXPECT_EQ(b.PlayIndex(), 0);
    EXPECT_EQ(b.Handshake().TapeBrowserState(), TapeHandshake::kIdle);
    // The fifo remains a fifo: the save wrote into it and did not replace it with a regular file.
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// Edit mode left and entered again, with the file its blocks came from gone meanwhile: the
// tape saved into the pipe stays the tape. It is shown, played and saved from a copy of its
// own, and edits dropped with No go back to it.
TEST_P(SaveIntoAPipe, StaysTheTapeThroughEditMode)
{
    TapeBrowser& b = Editing(kFourBlocks);
    const std::string current = b.CurrentTapeFile();
    b.MoveBlocks({3}, false);
    const std::string pipe = dir / "pipe.ptp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string got = SaveIntoThePipe(b, pipe);
    // Removing the original file shows that the list no longer needs it. The browser must already
    // hold the saved tape from a source of its own.
    fs::remove(current);
    if (!GetParam().leavingEditMode)
        b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    ASSERT_FALSE(b.IsEditMode());
    EXPECT_EQ(ui.questions, GetParam().leavingEditMode ? 1 : 0);
    ASSERT_EQ(b.BlockCount(), 4);
    EXPECT_EQ(b.RowAt(2).file, "01/? C       ");
    EXPECT_EQ(b.Caption(), "Tape - tape.ptp");
    EXPECT_EQ(b.CurrentTapeFile(), current);

    Deck deck(b);
    b.SetTapeInterface(&deck.tape);
    // The cursor is on the moved block C. Stopping at the end plays it and then the headless
    // block, in the order the list now has.
    b.MovePlayCursor(2);
    b.SetAutoStop(TapeBrowser::kStopAtEnd);
    ASSERT_TRUE(b.Play());
    // Steps the interface up to four blocks' worth of cycles and expects the automatic stop within
    // them.
    ASSERT_TRUE(deck.PlayToStop(kBlockCycles * 4));
    Bytes want = TapeBytes(kFourBlocks[3]);
    const Bytes headless = TapeBytes(kFourBlocks[2]);
    want.insert(want.end(), headless.begin(), headless.end());
    EXPECT_EQ(deck.received, want) << "the moved block, then the headless one";

    b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    ASSERT_TRUE(b.IsEditMode());
    ASSERT_EQ(b.BlockCount(), 4);
    EXPECT_EQ(b.RowAt(2).file, "01/? C       ");
    EXPECT_FALSE(b.IsChanged());
    // A deletion dropped with No goes back to the pipe's tape, not to the removed file.
    b.DeleteBlocks({2});
    ui.answers = {Answer::kNo};
    b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    EXPECT_FALSE(b.IsEditMode());
    ASSERT_EQ(b.BlockCount(), 4);
    EXPECT_EQ(b.RowAt(2).file, "01/? C       ");

    b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    ui.files = {dir / "again.ptp"};
    ASSERT_TRUE(b.SaveTape());
    // Saved again to a plain file, the tape equals what the pipe received.
    EXPECT_EQ(ReadBytes(dir / "again.ptp"), Bytes(got.begin(), got.end()));
    EXPECT_TRUE(ui.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, SaveIntoAPipe,
                         ::testing::Values(PipeSaveCase{"SaveButton", false}, PipeSaveCase{"LeavingEditMode", true}),
                         [](const ::testing::TestParamInfo<PipeSaveCase>& info) { return std::string(info.param.name); });

struct RawCase {
    const char* name;
    int block;      // of the raw tape below
    size_t wantSize;
};

// 0 a header block of 3 data bytes, 1 a headless block of 2, 2 a header block of length FFFFh
class RawData : public TapeEditing, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawData, IsTheBodyAsATapeHoldsIt)
{
    // Builds a PMD tape of header block A with three data bytes and its sum, then LONG with FFFFh
    // as its length and 10000h Counting bytes followed by their sum.
    Bytes tape = Pmd({{true, {1, 2, 3}, "A"}});
    AppendHeaderBytes(tape, MakePtpHeader(0, '?', 0, 0xFFFF, "LONG"));
    const Bytes big = Counting(0x10000);
    const Bytes bigBody = WithSum(big);
    tape.insert(tape.end(), bigBody.begin(), bigBody.end());
    TapeBrowser b(ui);
    b.OpenTapeFile(File("raw.pmd", tape));
    b.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    ui.files = {File("two.bin", {8, 9})};
    ASSERT_TRUE(b.AddFile(TapeBrowser::kAddAsHeadless));
    // Before the move the order is A, LONG, headless. Moving index 2 up puts the headless block in
    // the middle.
    b.MoveBlocks({2}, false);   // 0 A, 1 headless, 2 LONG
    const std::string raw = dir / "raw.bin";
    ui.files = {raw};
    ASSERT_TRUE(b.SaveRawData(GetParam().block)) << GetParam().name;
    const Bytes bytes = ReadBytes(raw);
    EXPECT_EQ(bytes.size(), GetParam().wantSize) << GetParam().name;
    EXPECT_EQ(ui.saveDialogs.back(), SaveDialog::kRawData);
    // Only LONG's bytes are compared in full: 10000h data bytes and their sum, 10001h in all.
    if (GetParam().block == 2) {
        EXPECT_EQ(bytes, bigBody);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RawData,
                         ::testing::Values(RawCase{"data and their sum", 0, 4}, RawCase{"headless data", 1, 2},
                                           RawCase{"length + 2 counted without wrapping", 2, 0x10001}),
                         [](const ::testing::TestParamInfo<RawCase>& info) { return "Case" + std::to_string(info.index); });

// A PMD tape whose last header announces more bytes than the file holds after it: the program
// cannot be given whole, and its raw data are the bytes found.
TEST_F(TapeEditing, ABodyCutShortIsNoProgramAndItsRawDataAreTheBytesFound)
{
    TapeBrowser b(ui);
    Bytes tape;
    // The header asks for 99 data bytes and their sum, but only ten bytes follow it in the file.
    AppendHeaderBytes(tape, MakePtpHeader(1, '>', 0x2401, 99, "A"));
    tape.resize(tape.size() + 10, 0x41);
    const std::string path = File("short.pmd", tape);
    b.OpenTapeFile(path);
    ASSERT_EQ(b.BlockCount(), 1);
    // A file with one byte already in it, to show that a refused save does not truncate it.
    const std::string old = File("old.bin", {0x42});
    ui.files = {old};
    EXPECT_FALSE(b.SaveBasicText(0));
    ui.files = {old};
    // Loader 2 is passed through unchanged. The ROM save gives up at the short body before it
    // writes anything.
    EXPECT_FALSE(b.SaveBasicRom(0, 2));
    ASSERT_EQ(ui.errors.size(), 2u);
    for (const FakeUi::Shown& shown : ui.errors) {
        EXPECT_EQ(shown.title, "err.OpenTape.Title");
        EXPECT_EQ(shown.arg, path);
    }
    // Neither refusal touched the existing file.
    EXPECT_EQ(ReadBytes(old), Bytes{0x42});
    ui.files = {old};
    EXPECT_TRUE(b.SaveRawData(0));
    // The raw data save writes whatever bytes there are, so the file now holds the ten found.
    EXPECT_EQ(ReadBytes(old), Bytes(10, 0x41));
}

// ---- BASIC ----

TEST_F(TapeEditing, ABasicTextBecomesABlockAndListsBack)
{
    TapeBrowser& b = Editing();
    const std::string text = File("prog.txt", {});
    WriteWholeFile(text, "10 PRINT \"HI\"\r\n");
    ui.files = {text};
    ASSERT_TRUE(b.ImportBasicText());
    ASSERT_EQ(ui.headers.size(), 1u);
    EXPECT_EQ(ui.headers[0].type, ">");
    EXPECT_EQ(ui.headers[0].start, 0x2401);
    EXPECT_EQ(ui.headers[0].name, "PROG");
    // The tokenised program is 13 bytes, so the header's length field is 12.
    EXPECT_EQ(ui.headers[0].length, 12);
    // The type and start of a BASIC program are fixed, so the dialog shows them disabled.
    EXPECT_FALSE(ui.headers[0].typeAndStartEnabled);
    EXPECT_TRUE(ui.logQuestions.empty());
    // busy counts ShowBusy(true) against ShowBusy(false); zero means every busy state was ended.
    EXPECT_EQ(ui.busy, 0);
    ASSERT_EQ(b.BlockCount(), 1);
    EXPECT_EQ(b.RowAt(0).file, "00/> PROG    ");
    EXPECT_EQ(b.Handshake().TapeBrowserState(), TapeHandshake::kResume);
    const std::vector<std::string> made = temporary.Files();
    ASSERT_EQ(made.size(), 1u);
    // The block's source is the temporary file the import made, the only file in the program's
    // folder.
    EXPECT_EQ(b.Blocks().front().SourceFile(), made[0]);
    EXPECT_EQ(ReadBytes(made[0]), (Bytes{0x0C, 0x24, 0x0A, 0x00, 0x96, 0x20, 0x22, 0x48, 0x49, 0x22, 0x00, 0x00, 0x00}));

    const std::string listing = dir / "listing.txt";
    ui.files = {listing};
    ASSERT_TRUE(b.SaveBasicText(0));
    EXPECT_EQ(ui.dialogStarts.back(), "prog.txt") << "the block's name in lower case";
    // The listing written back matches the text that was imported, CR LF included.
    EXPECT_EQ(ReadWholeFile(listing), "10 PRINT \"HI\"\r\n");

    const std::string rom = dir / "prog.rmm";
    ui.files = {rom};
    ASSERT_TRUE(b.SaveBasicRom(0, static_cast<int>(BasicRomLoader::kV1)));
    EXPECT_EQ(ui.dialogStarts.back(), "prog.rmm");
    const Bytes image = ReadBytes(rom);
    ASSERT_EQ(image.size(), 1024u);
    EXPECT_EQ(image[12], 0x0D);
    // The 16-bit field at bytes 12 and 13 is stored low byte first: 12 + 101h = 10Dh, which gives
    // 0Dh then 01h.
    EXPECT_EQ(image[13], 0x01) << "length 12 + 101h";
}

struct ImportLogCase {
    const char* name;
    Answer answer;
    bool viewerFound;
    bool wantBlock;
    bool wantOpened;
    bool wantToldWhere;   // the box that names the log's file
};

class ImportWithProblems : public TapeEditing, public ::testing::WithParamInterface<ImportLogCase> {};

TEST_P(ImportWithProblems, WritesTheLogAndAsks)
{
    TapeBrowser& b = Editing();
    const std::string text = dir / "bad.bas";
    WriteWholeFile(text, "30 PRINT\n20 A\n");
    ui.files = {text};
    ui.logAnswers = {GetParam().answer};
    ui.viewerFound = GetParam().viewerFound;
    EXPECT_EQ(b.ImportBasicText(), GetParam().wantBlock);
    const std::string log = text + ".log";
    // The log is written next to the text under its name plus ".log", and each line ends in CR LF.
    EXPECT_EQ(ReadWholeFile(log), "Line 20 after 30.\r\nLine 20 is short.\r\n");
    // The question receives the text and the log joined by "|".
    EXPECT_EQ(ui.logQuestions, std::vector<std::string>{text + "|" + log});
    // Only No opens the log in the viewer.
    EXPECT_EQ(ui.openedUrls, GetParam().wantOpened ? std::vector<std::string>{log} : std::vector<std::string>{});
    if (GetParam().wantToldWhere) {
        // With no viewer found, a box tells where the log is, so No still leads somewhere.
        ASSERT_EQ(ui.errors.size(), 1u);
        EXPECT_EQ(ui.errors[0].title, "err.ShowImportLog.Title");
        EXPECT_EQ(ui.errors[0].message, "err.ShowImportLog.Message");
        EXPECT_EQ(ui.errors[0].arg, log);
    } else {
        EXPECT_TRUE(ui.errors.empty());
    }
    EXPECT_EQ(b.BlockCount(), GetParam().wantBlock ? 1 : 0);
    // Yes keeps the program's temporary file for its block. No and Cancel leave none.
    EXPECT_EQ(temporary.Files().size(), GetParam().wantBlock ? 1u : 0u);
    EXPECT_EQ(b.Handshake().TapeBrowserState(), TapeHandshake::kResume);
}

INSTANTIATE_TEST_SUITE_P(Table, ImportWithProblems,
                         ::testing::Values(ImportLogCase{"YesGoesOn", Answer::kYes, true, true, false, false},
                                           ImportLogCase{"NoShowsTheLog", Answer::kNo, true, false, true, false},
                                           ImportLogCase{"NoWithoutAViewerTellsWhereTheLogIs", Answer::kNo, false,
                                                         false, true, true},
                                           ImportLogCase{"CancelEnds", Answer::kCancel, true, false, false, false}),
                         [](const ::testing::TestParamInfo<ImportLogCase>& info) { return std::string(info.param.name); });

TEST_F(TapeEditing, AProgramTooLargeForABlockIsRefusedAndItsFileGoes)
{
    TapeBrowser& b = Editing();
    std::string text;
    // Each line is about 70 characters of text, which together tokenise to more than a block
    // holds.
    for (int line = 1; line <= 1000; ++line)
        text += std::to_string(line) + " PRINT \"" + std::string(60, 'X') + "\"\n";
    const std::string path = dir / "big.txt";
    WriteWholeFile(path, text);
    ui.files = {path};
    EXPECT_FALSE(b.ImportBasicText());
    ASSERT_EQ(ui.errors.size(), 1u);
    // Told as the program's size, with the line of the text at which the import stopped.
    EXPECT_EQ(ui.errors[0].title, "err.BasicProgramTooLarge.Title");
    EXPECT_EQ(ui.errors[0].message, "err.BasicProgramTooLarge.Message");
    EXPECT_EQ(ui.errors[0].arg, path) << "the text the user chose, not the program's own file";
    // arg2 is the line of the text at which the import stopped, as the program grew too large.
    EXPECT_EQ(ui.errors[0].arg2, "950");
    // The partial program's file is removed, and the header dialog never opens.
    EXPECT_TRUE(temporary.Files().empty());
    EXPECT_TRUE(ui.headers.empty());
}

// A text the import refuses, before it reads it or at the line that stops it, makes no program
// and no log; the box names the text and why.
struct RefusedImportCase {
    const char* name;
    // Writes the case's text at path. Its assertion failures fail the test.
    std::function<void(const std::string& path)> write;
    const char* title;
    std::string arg2;
};

class RefusedImport : public TapeEditing, public ::testing::WithParamInterface<RefusedImportCase> {};

TEST_P(RefusedImport, SaysWhyAndMakesNothing)
{
    TapeBrowser& b = Editing();
    const std::string path = dir / "text.bas";
    GetParam().write(path);
    ui.files = {path};
    EXPECT_FALSE(b.ImportBasicText());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].title, GetParam().title);
    EXPECT_EQ(ui.errors[0].arg, path);
    EXPECT_EQ(ui.errors[0].arg2, GetParam().arg2);
    EXPECT_EQ(ui.busy, 0);
    EXPECT_TRUE(ui.logQuestions.empty());
    // No log is written for a text that is refused outright.
    EXPECT_FALSE(fs::exists(path + ".log"));
    EXPECT_TRUE(temporary.Files().empty());
    EXPECT_TRUE(ui.headers.empty());
    EXPECT_EQ(b.BlockCount(), 0);
    EXPECT_EQ(b.Handshake().TapeBrowserState(), TapeHandshake::kResume);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedImport,
    ::testing::Values(
        RefusedImportCase{"ATextOverItsLimit",
                          [](const std::string& path) {
                              // A gigabyte, sparse: it is refused by its size, none of it read.
                              WriteWholeFile(path, "10 PRINT\n");
                              // A sparse size of 1 GiB: the file is refused by its size without
                              // being read.
                              ASSERT_EQ(::truncate(path.c_str(), int64_t(1) << 30), 0);
                          },
                          "err.BasicTextTooLarge.Title", std::to_string(kBasicMostText)},
        RefusedImportCase{"AZeroByte",
                          [](const std::string& path) { WriteWholeFile(path, std::string("10 PRINT\r\n20 \0", 14)); },
                          "err.BasicZeroByte.Title", "2"},
        RefusedImportCase{"AProgramPastABlock",
                          [](const std::string& path) {
                              // Each line is just "0\n". The program grows past a block at the
                              // line the table gives, 13107.
                              std::string text;
                              for (int line = 0; line < 20000; ++line)
                                  text += "0\n";
                              WriteWholeFile(path, text);
                          },
                          "err.BasicProgramTooLarge.Title", "13107"}),
    [](const ::testing::TestParamInfo<RefusedImportCase>& info) { return std::string(info.param.name); });

TEST_F(TapeEditing, TheImportLogKeepsItsMostNotesAndCountsTheRest)
{
    TapeBrowser& b = Editing();
    const std::string path = dir / "short.bas";
    std::string text;
    // Each "5" line is a line with no statement, so it gives one "is short" note. There are
    // kBasicMostNotes + 5 such lines.
    for (size_t line = 0; line < kBasicMostNotes + 5; ++line)
        text += "5\n";
    WriteWholeFile(path, text);
    ui.files = {path};
    ui.logAnswers = {Answer::kCancel};
    EXPECT_FALSE(b.ImportBasicText());
    std::string want;
    for (size_t line = 0; line < kBasicMostNotes; ++line)
        want += "Line 5 is short.\r\n";
    // The first kBasicMostNotes notes are written out, and the 5 left over are counted in one last
    // line.
    EXPECT_EQ(ReadWholeFile(path + ".log"), want + "5 more.\r\n");
}

TEST_F(TapeEditing, AnImportedBlocksFileLastsAsLongAsTheList)
{
    TapeBrowser& b = Editing();
    const std::string text = dir / "prog.txt";
    WriteWholeFile(text, "10 PRINT \"HI\"\n");
    ui.files = {text};
    ASSERT_TRUE(b.ImportBasicText());
    const std::string program = b.Blocks().back().SourceFile();

    // saving a selection, then the whole tape, both from the temporary file
    ui.files = {dir / "part.pmd"};
    ASSERT_TRUE(b.SaveSelection({0}, TapeFormat::kPmd));
    EXPECT_EQ(ui.saveDialogs.back(), SaveDialog::kSelectionPmd);
    EXPECT_TRUE(fs::exists(program));
    ui.files = {dir / "whole.ptp"};
    ASSERT_TRUE(b.SaveTape());
    const TapeBlockList whole = LoadTape(dir / "whole.ptp");
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole.front().length, 12);
    EXPECT_FALSE(whole.front().bodySumBad);
    const TapeBlockList part = LoadTape(dir / "part.pmd");
    ASSERT_EQ(part.size(), 1u);
    EXPECT_FALSE(part.front().bodySumBad);
    // Saving the whole tape rereads the list from the saved file. No block names the temporary
    // file any more, so it is deleted.
    EXPECT_FALSE(fs::exists(program)) << "the saved tape was read anew";

    // an imported block deleted keeps its file until the list goes
    ui.files = {text};
    ASSERT_TRUE(b.ImportBasicText());
    const std::string second = b.Blocks().back().SourceFile();
    // The deleted block's file is listed among the discarded sources and stays until the list is
    // freed.
    b.DeleteBlocks({1});
    EXPECT_TRUE(fs::exists(second));
    b.NewTape();
    EXPECT_FALSE(fs::exists(second));
}

// What was left, before the import, at the names the program's file once took beside the text:
// the text's name, "-", a millisecond count and "-tmp.tmp", for each count of the next seconds.
struct PlantedCase {
    const char* name;
    // Links of another user's (nobody's), in a folder of theirs that all may write, to a file only
    // root may read; else second names of a file of this user's own.
    bool anotherUsersLinks;
};

class ImportBesidePlantedNames : public TapeEditing, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(ImportBesidePlantedNames, LeavesThemAndMakesTheProgramInTheTemporaryFolder)
{
    // The uid and gid given to the links when the test runs as root.
    constexpr uid_t kNobody = 65534;
    // kCounts names, one for each millisecond from now on, cover the names an import could pick
    // within the next ten seconds.
    constexpr int kCounts = 10000;
    const bool links = GetParam().anotherUsersLinks;
    if (links && ::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root to make";
    TapeBrowser& b = Editing();
    fs::create_directory(dir / "private");
    const std::string target = dir / "private/victim.cfg";
    WriteWholeFile(target, "secret");
    // Only the owner may read it, so nothing but a write through a link could alter it.
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const std::string shared = dir / "shared";
    fs::create_directory(shared);
    const std::string text = shared + "/a.bas";
    WriteWholeFile(text, "10 PRINT \"HI\"\n");
    using namespace std::chrono;
    const int64_t now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Each name is the text's path, "-", the millisecond count and "-tmp.tmp". Every name is a
    // link to the target.
    for (int64_t count = now; count < now + kCounts; ++count) {
        const std::string planted = text + "-" + std::to_string(count) + "-tmp.tmp";
        if (links) {
            ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
            ASSERT_EQ(::lchown(planted.c_str(), kNobody, kNobody), 0);
        } else {
            ASSERT_EQ(::link(target.c_str(), planted.c_str()), 0);
        }
    }
    if (links) {
        ASSERT_EQ(::chown(shared.c_str(), kNobody, kNobody), 0);
        // The shared folder is made world-writable with the sticky bit and given away, the setting
        // in which another user's links stand.
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    }
    ui.files = {text};
    ASSERT_TRUE(b.ImportBasicText());
    EXPECT_EQ(ReadWholeFile(target), "secret");
    // The folder holds the kCounts links and the text, and nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), kCounts + 1)
        << "nothing made beside the text";
    ASSERT_EQ(ui.headers.size(), 1u);
    EXPECT_EQ(ui.headers[0].name, "A") << "the text's name";
    ASSERT_EQ(b.BlockCount(), 1);
    const std::string program = b.Blocks().front().SourceFile();
    // The program is made in the program's own temporary folder, the only file there.
    EXPECT_EQ(temporary.Files(), std::vector<std::string>{program});
    EXPECT_EQ(ReadBytes(program), (Bytes{0x0C, 0x24, 0x0A, 0x00, 0x96, 0x20, 0x22, 0x48, 0x49, 0x22, 0x00, 0x00, 0x00}));
    b.NewTape();
    // NewTape frees the list and, with it, the program's temporary file.
    EXPECT_TRUE(temporary.Files().empty()) << "gone with the list";
    EXPECT_EQ(ReadWholeFile(target), "secret");
}

INSTANTIATE_TEST_SUITE_P(Table, ImportBesidePlantedNames,
                         ::testing::Values(PlantedCase{"AnotherUsersLinks", true},
                                           PlantedCase{"SecondNamesOfThisUsersFile", false}),
                         [](const ::testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

// ---- The emulation meanwhile ----

TEST_F(TapeEditing, AnEventOfTheEmulationWhileADialogIsOpenIsAnswered)
{
    TapeBrowser& b = Editing();
    TapeHandshake& handshake = b.Handshake();
    ui.files = {File("game.bin", {1, 2, 3})};
    int answer = -1;
    int stateAfterAnswer = -1;
    ui.editHeader = [&](HeaderFields&) {
        // The machine saves a header while the dialog is open; the 50 ms step answers.
        std::thread emulation([&] { answer = handshake.OnTapeEvent(TapeHandshake::kEventHeaderSaved); });
        // Waits until the emulation thread has posted its request in the mailbox.
        while (handshake.TapeBrowserState() != TapeHandshake::kChooseTape)
            std::this_thread::yield();
        // The first poll serves the dialog's pause; the choose-tape request waits behind it.
        handshake.Poll();   // the pause the dialog asked for
        EXPECT_EQ(handshake.TapeBrowserState(), TapeHandshake::kChooseTape) << "the request stays pending";
        handshake.Poll();   // the request
        emulation.join();
        stateAfterAnswer = handshake.TapeBrowserState();
        return true;
    };
    ASSERT_TRUE(b.AddFile(TapeBrowser::kAddAsHeaderBlock));
    // In edit mode the request is refused: OnTapeEvent returns 0 and a save error is shown.
    EXPECT_EQ(answer, 0) << "nothing is recorded in edit mode";
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].title, "err.SaveTape.Title");
    // The window's pause outlasts the answer. It ends only with the kResume the finished command
    // sets.
    EXPECT_EQ(stateAfterAnswer, TapeHandshake::kPaused) << "the window's pause stays";
    EXPECT_EQ(handshake.TapeBrowserState(), TapeHandshake::kResume);
    EXPECT_EQ(b.BlockCount(), 1);
}

TEST_F(TapeEditing, ANewTapeStopsPlayingBeforeTheListGoes)
{
    TapeBrowser b(ui);
    Deck deck(b);
    b.SetTapeInterface(&deck.tape);
    b.OpenTapeFile(File("four.ptp", Ptp(kFourBlocks)));
    ASSERT_TRUE(b.Play());
    // Runs the interface until ten bytes have arrived, so NewTape interrupts a record partway
    // through.
    while (deck.received.size() < 10)
        deck.Step();
    b.NewTape();
    EXPECT_FALSE(b.IsPlayDown());
    EXPECT_EQ(b.BlockCount(), 0);
    EXPECT_TRUE(b.CurrentTapeFile().empty());
    // A block's worth of cycles after the stop, the interface has finished and stays idle. No
    // record follows from the freed list.
    deck.Run(kBlockCycles);
    EXPECT_EQ(deck.tape.PlayPhase(), IifTape::kPlayIdle);
}

// ---- The browser's writers in the table every writer of a file the user names is run through ----

constexpr const char* kRowsTape = "rows.ptp";

// The four blocks and a BASIC program (block 4) to save from, and a BASIC text whose import has
// something to log. The log's lines are language texts.
std::string PrepareRows(const std::string& folder, const char* output)
{
    // Language texts for the log lines come from the test data folder's fixture store.
    AppDir = std::string(ZV_TEST_DATA_DIR) + "/";
    LoadLanguageStore("fixture");
    std::vector<TestBlock> blocks = kFourBlocks;
    // Block 4 is a BASIC program (its type and start as an import makes them), for the text and
    // ROM rows.
    blocks.push_back({true, {0x0C, 0x24, 0x0A, 0x00, 0x96, 0x20, 0x22, 0x48, 0x49, 0x22, 0x00, 0x00, 0x00}, "PROG", 0,
                      kBasicProgramType, 0x2401});
    WriteBytes(folder + kRowsTape, Ptp(blocks));
    WriteWholeFile(folder + "bad.bas", "30 PRINT\n20 A\n");
    return output;
}

// A browser in edit mode on the tape, whose dialogs answer the output; the command's status: 0,
// or 1 when it failed.
WriterCase BrowserRow(const char* writer, const char* output, std::function<bool(TapeBrowser&, FakeUi&)> save)
{
    // Each row builds its own browser and window in the folder the suite gives, and the command's
    // result becomes its status.
    return WriterCase{.writer = writer,
                      .prepare = [output](const std::string& folder) { return PrepareRows(folder, output); },
                      .run = [save](const std::string& folder, const std::string& path) {
                          // The browser reads a relative name below the program folder.
                          AppDir = folder.empty() ? "./" : folder;
                          FakeUi ui;
                          TapeBrowser browser(ui);
                          browser.OpenTapeFile(folder + kRowsTape);
                          browser.ToggleEditMode(TapeBrowser::EditRequest::kButton);
                          ui.files = {path};
                          // The dialog's answer is the path the suite is testing, so the command
                          // writes its output there.
                          return save(browser, ui) ? 0 : 1;
                      },
                      .failureStatus = 1,
                      .opensWithoutWaiting = true};
}

INSTANTIATE_TEST_SUITE_P(TapeBrowser, WriterOutput, ::testing::Values(
    BrowserRow("tape save", "saved.ptp", [](TapeBrowser& b, FakeUi&) { return b.SaveTape(); }),
    BrowserRow("blocks as PMD", "blocks.pmd", [](TapeBrowser& b, FakeUi&) { return b.SaveSelection({0, 1}, TapeFormat::kPmd); }),
    BrowserRow("raw data", "raw.bin", [](TapeBrowser& b, FakeUi&) { return b.SaveRawData(0); }),
    BrowserRow("BASIC text", "prog.txt", [](TapeBrowser& b, FakeUi&) { return b.SaveBasicText(4); }),
    BrowserRow("BASIC ROM image", "prog.rmm",
               [](TapeBrowser& b, FakeUi&) { return b.SaveBasicRom(4, static_cast<int>(BasicRomLoader::kV1)); }),
    [] {
        // The log lies beside the BASIC text, under its name: the import of "bad.bas" writes
        // "bad.bas.log". The import then ends at the question that follows the log.
        WriterCase log = BrowserRow("BASIC import log", "bad.bas.log", [](TapeBrowser& b, FakeUi& ui) {
            // The suite's path is the log's. Removing ".log" (4 characters) gives the text to
            // import: "bad.bas".
            const std::string logPath = ui.files.front();
            ui.files = {logPath.substr(0, logPath.size() - 4)};
            b.ImportBasicText();
            // The command does not report failure itself; the row fails only when writing the log
            // brought the create-file error.
            return std::none_of(ui.errors.begin(), ui.errors.end(),
                                [](const FakeUi::Shown& e) { return e.title == "err.CreateFile.Title"; });
        });
        // The import writes its log under the text's name, not a name from a save dialog.
        log.namesItsOutput = true;
        return log;
    }()));

}  // namespace
