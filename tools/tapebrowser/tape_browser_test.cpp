#include "tape_browser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IifTape.h"
#include "common/app_paths.h"
#include "common/command_guard.h"
#include "common/lang_text.h"
#include "common/reader_suite.h"
#include "common/test_support.h"
#include "tape_browser_test_support.h"
#include "tape_record.h"

namespace {

using namespace tape_browser_testing;

// ---- The list ----

TEST_F(TapeBrowserTest, ListsBlocksWithTheirFaults)
{
    Bytes tape = Ptp({{true, {1, 2, 3, 4}, "PROG", 5, '>', 0x2401}, {false, {1, 2, 3, 4}}});
    PtpHeader badHeader = MakePtpHeader(12, 'A', 0x10, 0, "X");
    badHeader.checksum ^= 1;
    AppendHeaderRecord(tape, badHeader);
    const Bytes one = WithSum({0x11});
    AppendPtpRecord(tape, one.data(), one.size());
    // a header of 4 data bytes whose body record holds 2 and a sum
    AppendHeaderRecord(tape, MakePtpHeader(2, 'B', 0x20, 3, "SHORT"));
    const Bytes shortBody = WithSum({1, 2});
    AppendPtpRecord(tape, shortBody.data(), shortBody.size());
    AppendHeaderRecord(tape, MakePtpHeader(3, 'C', 0x30, 1, "SUM"));
    const Bytes badSum = {1, 2, 0x55};
    AppendPtpRecord(tape, badSum.data(), badSum.size());

    TapeBrowser browser(ui);
    browser.OpenTapeFile(Tape("faults.ptp", tape));

    ASSERT_EQ(browser.BlockCount(), 5);
    std::vector<TapeBrowser::Row> rows;
    for (int i = 0; i < browser.BlockCount(); ++i)
        rows.push_back(browser.RowAt(i));
    EXPECT_EQ(rows[0].file, "05/> PROG    ");
    EXPECT_EQ(rows[0].start, "9217 (2401h)");
    EXPECT_EQ(rows[0].length, "3 (0003h)");
    EXPECT_EQ(rows[0].stateImage, TapeBrowser::kNoImage);
    EXPECT_EQ(rows[1].file, "...");
    EXPECT_EQ(rows[1].start, "");
    EXPECT_EQ(rows[1].length, "4 (0004h)");
    EXPECT_EQ(rows[2].file, "12/A X       ");
    EXPECT_EQ(rows[2].stateImage, TapeBrowser::kHeaderSumBad);
    EXPECT_EQ(rows[3].stateImage, TapeBrowser::kBodyLengthBad);
    EXPECT_EQ(rows[4].stateImage, TapeBrowser::kBodySumBad);

    EXPECT_EQ(browser.InfoTip(0), "");
    EXPECT_EQ(browser.InfoTip(2), "Bad header sum");
    EXPECT_EQ(browser.InfoTip(3), "Body length - 1 (0001h)");
    EXPECT_EQ(browser.InfoTip(4), "Bad body sum");
    EXPECT_EQ(browser.Caption(), "Tape - faults.ptp");
    EXPECT_EQ(browser.PlayIndex(), 0);
}

TEST_F(TapeBrowserTest, AnEmptyOrMissingTapeListsNothingAndCannotPlay)
{
    TapeBrowser browser(ui);
    const std::string missing = dir / "missing.ptp";
    browser.OpenTapeFile(missing);
    EXPECT_EQ(browser.CurrentTapeFile(), missing);
    EXPECT_EQ(browser.BlockCount(), 0);
    EXPECT_EQ(browser.Caption(), "Tape");
    EXPECT_EQ(browser.PlayIndex(), -1);
    EXPECT_FALSE(browser.GetControls().play);
    EXPECT_FALSE(browser.Play());
}

// ---- A tape that cannot be read

struct RefusedTapeCase {
    const char* name;
    void (*make)(const std::string& path);
    const char* title = "err.OpenTape.Title";   // the refusal's box
    std::string limit = {};                     // its second argument
};

class RefusedTape : public TapeBrowserTest, public ::testing::WithParamInterface<RefusedTapeCase> {};

// A name that is there but holds no tape is refused with the tape's error, from the shell (the
// File menu, the command line) and from the open button alike: the tape shown, and the one the
// settings keep for the next start, stay.
TEST_P(RefusedTape, ShowsTheErrorAndKeepsThePreviousTape)
{
    const std::string kept = Tape("four.ptp", Ptp(kFourBlocks));
    const std::string bad = dir / "bad.ptp";
    GetParam().make(bad);
    pugi::xml_document doc;
    const pugi::xml_node element = doc.append_child("TapeBrowser");
    TapeBrowser browser(ui);
    ASSERT_TRUE(browser.OpenTapeFile(kept));
    browser.ReadSettings(element);
    for (const bool button : {false, true}) {
        ui.errors.clear();
        ui.files = {bad};
        EXPECT_FALSE(button ? browser.InsertTape() : browser.OpenTapeFile(bad)) << button;
        ASSERT_EQ(ui.errors.size(), 1u) << button;
        EXPECT_EQ(ui.errors[0].title, GetParam().title);
        EXPECT_EQ(ui.errors[0].arg, bad);
        EXPECT_EQ(ui.errors[0].arg2, GetParam().limit);
        EXPECT_EQ(browser.CurrentTapeFile(), kept);
        EXPECT_EQ(browser.BlockCount(), 4);
        EXPECT_EQ(browser.Caption(), "Tape - four.ptp");
        EXPECT_EQ(browser.PlayIndex(), 0);
    }
    browser.WriteSettings(element, 0, 0, 300);
    EXPECT_EQ(element.text().get(), kept);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedTape,
    ::testing::Values(RefusedTapeCase{"NamedPipe", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); }},
                      RefusedTapeCase{"Folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
                      RefusedTapeCase{"NoBlock", [](const std::string& path) { WriteWholeFile(path, "no tape"); }},
                      // Whole headless records of 65535 bytes, a tape but for its size: the box
                      // tells the limit.
                      RefusedTapeCase{"AboveTheSizeLimit",
                                      [](const std::string& path) {
                                          WriteBytes(path, {});
                                          std::filesystem::resize_file(path, kLargestTapeFile + 1);
                                          std::FILE* file = std::fopen(path.c_str(), "r+b");
                                          for (int64_t at = 0; at + 65537 <= kLargestTapeFile; at += 65537) {
                                              std::fseek(file, static_cast<long>(at), SEEK_SET);
                                              std::fputc(0xFF, file);
                                              std::fputc(0xFF, file);
                                          }
                                          std::fclose(file);
                                      },
                                      "err.LargeTape.Title", std::to_string(kLargestTapeFile)}),
    [](const ::testing::TestParamInfo<RefusedTapeCase>& info) { return std::string(info.param.name); });

struct ZerosCase {
    const char* name;
    int64_t size;
    int blocks;
};

class ATapeOfZeros : public TapeBrowserTest, public ::testing::WithParamInterface<ZerosCase> {};

// Two zero bytes are an empty headless record: a file of zeros is a tape of them, up to the
// tape's size limit, each a block but the last two bytes, which are no record.
TEST_P(ATapeOfZeros, OpensWithABlockForEveryRecord)
{
    const std::string path = dir / "zeros.ptp";
    WriteBytes(path, {});
    std::filesystem::resize_file(path, GetParam().size);
    TapeBrowser browser(ui);
    ASSERT_TRUE(browser.OpenTapeFile(path));
    EXPECT_TRUE(ui.errors.empty());
    ASSERT_EQ(browser.BlockCount(), GetParam().blocks);
    for (const int row : {0, GetParam().blocks - 1}) {
        EXPECT_EQ(browser.RowAt(row).file, "...");
        EXPECT_EQ(browser.RowAt(row).length, "0 (0000h)");
    }
    EXPECT_EQ(browser.Caption(), "Tape - zeros.ptp");
}

INSTANTIATE_TEST_SUITE_P(Table, ATapeOfZeros,
                         ::testing::Values(ZerosCase{"OneMegabyte", 1 << 20, (1 << 19) - 1},
                                           ZerosCase{"AtTheSizeLimit", kLargestTapeFile, (1 << 23) - 1}),
                         [](const ::testing::TestParamInfo<ZerosCase>& info) { return std::string(info.param.name); });

struct EmptyTapeCase {
    const char* name;
    bool fileThere;   // an empty file, else a name nothing has yet
};

class AnEmptyTape : public TapeBrowserTest, public ::testing::WithParamInterface<EmptyTapeCase> {};

// An empty file holds no block yet, but it is a tape: the one a recording fills. So is a name
// nothing has yet. Either takes the place of the tape shown, so that what is shown is what a
// recording adds to; opening it makes no file.
TEST_P(AnEmptyTape, BecomesTheTapeToRecordInto)
{
    const std::string empty = dir / "empty.ptp";
    if (GetParam().fileThere)
        WriteBytes(empty, {});
    pugi::xml_document doc;
    const pugi::xml_node element = doc.append_child("TapeBrowser");
    TapeBrowser browser(ui);
    ASSERT_TRUE(browser.OpenTapeFile(Tape("four.ptp", Ptp(kFourBlocks))));
    browser.ReadSettings(element);
    EXPECT_TRUE(browser.OpenTapeFile(empty));
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(browser.CurrentTapeFile(), empty);
    EXPECT_EQ(browser.BlockCount(), 0);
    EXPECT_EQ(browser.Caption(), "Tape");
    EXPECT_EQ(browser.PlayIndex(), -1);
    EXPECT_FALSE(browser.GetControls().play);
    EXPECT_EQ(std::filesystem::exists(empty), GetParam().fileThere);
    browser.WriteSettings(element, 0, 0, 300);
    EXPECT_EQ(element.text().get(), empty);
}

INSTANTIATE_TEST_SUITE_P(Table, AnEmptyTape,
                         ::testing::Values(EmptyTapeCase{"EmptyFile", true}, EmptyTapeCase{"NewName", false}),
                         [](const ::testing::TestParamInfo<EmptyTapeCase>& info) { return std::string(info.param.name); });

// A tape is read at offsets: only a regular file, never waited on.
INSTANTIATE_TEST_SUITE_P(
    TapeBrowser, ReaderInput,
    ::testing::Values(ReaderCase{.reader = "OpenTapeFile",
                                 .prepare = [](const std::string& folder) {
                                     WriteBytes(folder + "four.ptp", Ptp(kFourBlocks));
                                     return std::string("four.ptp");
                                 },
                                 .run = [](const std::string&, const std::string& input) {
                                     FakeUi ui;
                                     TapeBrowser browser(ui);
                                     return browser.OpenTapeFile(input) && browser.BlockCount() == 4 ? 0 : 1;
                                 },
                                 .failureStatus = 1}));

// ---- Settings ----

struct AutoStopCase {
    const char* xml;
    int want;
};

class AutoStopSetting : public ::testing::TestWithParam<AutoStopCase> {};

TEST_P(AutoStopSetting, SelectsItsChoice)
{
    FakeUi ui;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(GetParam().xml));
    TapeBrowser browser(ui);
    browser.ReadSettings(doc.first_child());
    EXPECT_EQ(browser.GetAutoStop(), GetParam().want) << GetParam().xml;
}

INSTANTIATE_TEST_SUITE_P(Table, AutoStopSetting,
                         ::testing::Values(AutoStopCase{"<TapeBrowser/>", TapeBrowser::kStopAtCursor},
                                           AutoStopCase{"<TapeBrowser auto-stop='next-head'/>", TapeBrowser::kStopAtNextHeader},
                                           AutoStopCase{"<TapeBrowser auto-stop='off'/>", TapeBrowser::kStopAtEnd},
                                           AutoStopCase{"<TapeBrowser auto-stop='Off'/>", TapeBrowser::kStopAtCursor}));

TEST_F(TapeBrowserTest, SettingsAreWrittenOnlyOnceRead)
{
    const std::string tape = Tape("tapes/game.ptp", Ptp(kFourBlocks));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<TapeBrowser monitoring='true' flash='true' auto-stop='off'/>"));
    pugi::xml_node element = doc.first_child();
    element.text().set("tapes/game.ptp");

    const std::string savedAppDir = AppDir;
    AppDir = dir.Path();
    TapeBrowser browser(ui, "tapes/game.ptp");
    EXPECT_EQ(browser.CurrentTapeFile(), tape);
    EXPECT_EQ(browser.BlockCount(), 0) << "the tape loads at the first showing";

    pugi::xml_document untouched;
    untouched.append_child("TapeBrowser");
    browser.WriteSettings(untouched.first_child(), 1, 2, 300);
    EXPECT_FALSE(untouched.first_child().first_attribute()) << "never shown, never played";

    browser.ReadSettings(element);
    EXPECT_TRUE(browser.Monitoring());
    EXPECT_TRUE(browser.FlashLoad());
    EXPECT_EQ(browser.BlockCount(), 4);
    browser.SetAutoStop(TapeBrowser::kStopAtNextHeader);
    browser.ToggleMonitoring();
    browser.WriteSettings(element, 10, 20, 300);
    AppDir = savedAppDir;

    EXPECT_EQ(element.attribute("x").as_int(), 10);
    EXPECT_EQ(element.attribute("y").as_int(), 20);
    EXPECT_EQ(element.attribute("height").as_int(), 300);
    EXPECT_STREQ(element.attribute("monitoring").value(), "false");
    EXPECT_STREQ(element.attribute("flash").value(), "true");
    EXPECT_STREQ(element.attribute("auto-stop").value(), "next-head");
    EXPECT_STREQ(element.text().get(), "tapes/game.ptp");
}

// ---- Edit mode ----

struct LeaveCase {
    const char* name;
    Answer answer;
    const char* saveAs;      // the save dialog's answer: "" cancels, "missing/x.ptp" cannot be written
    bool wantEditMode;
    bool wantSaved;
    const char* wantError;
};

class LeavingEditMode : public TapeBrowserTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingEditMode, FollowsTheAnswerToTheChangedTapeQuestion)
{
    const LeaveCase& c = GetParam();
    const Bytes original = Ptp(kFourBlocks);
    const std::string path = Tape("tape.ptp", original);
    TapeBrowser browser(ui);
    browser.OpenTapeFile(path);
    browser.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    ASSERT_TRUE(browser.IsEditMode());
    browser.SetChanged();

    const std::string target = *c.saveAs ? dir / c.saveAs : std::string();
    ui.answers = {c.answer};
    ui.files = {target};
    browser.ToggleEditMode(TapeBrowser::EditRequest::kButton);

    EXPECT_EQ(ui.questions, 1);
    EXPECT_EQ(browser.IsEditMode(), c.wantEditMode);
    EXPECT_EQ(browser.IsChanged(), c.wantEditMode) << "edits are kept while edit mode stays";
    EXPECT_EQ(std::filesystem::exists(target), c.wantSaved);
    if (c.wantSaved) {
        EXPECT_EQ(ReadBytes(target), original);
        EXPECT_EQ(browser.CurrentTapeFile(), target);
    } else {
        EXPECT_EQ(browser.CurrentTapeFile(), path);
    }
    if (*c.wantError) {
        ASSERT_EQ(ui.errors.size(), 1u);
        EXPECT_EQ(ui.errors[0].title, c.wantError);
    } else {
        EXPECT_TRUE(ui.errors.empty());
    }
    EXPECT_EQ(ReadBytes(path), original);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeavingEditMode,
    ::testing::Values(LeaveCase{"CancelKeepsEditing", Answer::kCancel, "", true, false, ""},
                      LeaveCase{"NoLeavesWithoutSaving", Answer::kNo, "", false, false, ""},
                      LeaveCase{"YesSavesToTheChosenFile", Answer::kYes, "saved.ptp", false, true, ""},
                      LeaveCase{"YesWithTheDialogCancelledKeepsEditing", Answer::kYes, "", true, false, ""},
                      LeaveCase{"AFailedSaveKeepsEditing", Answer::kYes, "missing/x.ptp", true, false,
                                "err.CreateFile.Title"}),
    [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

struct CloseCase {
    const char* name;
    bool editMode;
    bool changed;
    Answer answer;
    bool wantClosed;
};

class Closing : public TapeBrowserTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(Closing, IsRefusedWhileEditModeStaysOn)
{
    const CloseCase& c = GetParam();
    TapeBrowser browser(ui);
    browser.OpenTapeFile(Tape("tape.ptp", Ptp(kFourBlocks)));
    if (c.editMode)
        browser.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    if (c.changed)
        browser.SetChanged();
    ui.answers = {c.answer};
    EXPECT_EQ(browser.CloseRequested(), c.wantClosed);
    EXPECT_EQ(browser.IsEditMode(), !c.wantClosed);
    EXPECT_EQ(ui.questions, c.changed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Closing,
                         ::testing::Values(CloseCase{"NotEditing", false, false, Answer::kCancel, true},
                                           CloseCase{"EditingWithoutChanges", true, false, Answer::kCancel, false},
                                           CloseCase{"ChangesDiscarded", true, true, Answer::kNo, true},
                                           CloseCase{"QuestionCancelled", true, true, Answer::kCancel, false}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(TapeBrowserTest, EditModeSetsTheControls)
{
    TapeBrowser browser(ui);
    browser.OpenTapeFile(Tape("tape.ptp", Ptp(kFourBlocks)));
    TapeBrowser::Controls normal = browser.GetControls({1});
    EXPECT_TRUE(normal.play && normal.stop && normal.insertTape && normal.options);
    EXPECT_FALSE(normal.add || normal.remove || normal.editDown);

    browser.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    TapeBrowser::Controls editing = browser.GetControls({1, 2});
    EXPECT_FALSE(editing.play || editing.stop || editing.insertTape || editing.options || editing.saveTape);
    EXPECT_TRUE(editing.add && editing.remove && editing.up && editing.down && editing.editDown);
    EXPECT_FALSE(browser.Play());

    TapeBrowser::Controls split = browser.GetControls({0, 2});
    EXPECT_TRUE(split.remove);
    EXPECT_FALSE(split.up || split.down) << "a selection that is not one run moves neither way";
    TapeBrowser::Controls ends = browser.GetControls({0, 1, 2, 3});
    EXPECT_FALSE(ends.up || ends.down);
}

// ---- Playing ----

struct PlayCase {
    const char* name;
    int autoStop;
    int listCursor;
    int startAt;
    bool fast;
    std::vector<int> wantPlayed;
    int wantCursor;
};

class Playing : public TapeBrowserTest, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(Playing, SendsBlocksUntilTheAutoStopPoint)
{
    const PlayCase& c = GetParam();
    TapeBrowser browser(ui);
    Deck deck(browser);
    browser.SetTapeInterface(&deck.tape);
    browser.OpenTapeFile(Tape("four.ptp", Ptp(kFourBlocks)));
    browser.MovePlayCursor(c.startAt);
    browser.SetAutoStop(c.autoStop);
    browser.SetListCursor(c.listCursor);
    if (c.fast)
        browser.ToggleFlashLoad();

    ASSERT_TRUE(browser.Play());
    EXPECT_FALSE(browser.GetControls().editTape) << "no editing while a tape plays";
    EXPECT_FALSE(browser.ToggleFlashLoad()) << "the option is frozen while playing";
    ASSERT_TRUE(deck.PlayToStop(kBlockCycles * 4));

    Bytes want;
    for (int i : c.wantPlayed) {
        const Bytes b = TapeBytes(kFourBlocks[i]);
        want.insert(want.end(), b.begin(), b.end());
    }
    EXPECT_EQ(deck.received, want);
    EXPECT_EQ(browser.PlayIndex(), c.wantCursor);
    EXPECT_EQ(deck.tape.PlayPhase(), IifTape::kPlayIdle);
    EXPECT_TRUE(browser.GetControls().editTape);
    EXPECT_TRUE(ui.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Playing,
    ::testing::Values(PlayCase{"NextHeaderStopsAfterOneBlock", TapeBrowser::kStopAtNextHeader, -1, 0, false, {0}, 1},
                      PlayCase{"NextHeaderPlaysAHeadlessBlockInOnePart", TapeBrowser::kStopAtNextHeader, -1, 2, false, {2}, 3},
                      PlayCase{"TheEndWrapsToTheFirstBlock", TapeBrowser::kStopAtEnd, -1, 3, false, {3}, 0},
                      PlayCase{"TheListCursorStopsPlaying", TapeBrowser::kStopAtCursor, 2, 0, false, {0, 1}, 2},
                      PlayCase{"FastLoadingSendsTheSameBytes", TapeBrowser::kStopAtCursor, 3, 0, true, {0, 1, 2}, 3}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.name); });

// A header whose body record holds other than it says is marked so and plays the body as found,
// as a save writes it: never bytes of the record after it, and the tape's last block as well as
// any other. An empty body gives the machine nothing, and the next block follows; so does an
// empty headless block that Play starts on.
TEST_F(TapeBrowserTest, ABodyThatDisagreesWithItsHeaderPlaysAsFound)
{
    const Bytes bodies[] = {Bytes(50, 0x5A), {}, {0x77}};
    const Bytes headless = {7, 7, 7};
    Bytes tape;
    Bytes want;
    for (const Bytes& body : bodies) {
        const PtpHeader header = MakePtpHeader(1, '?', 0x8000, 99, "CUT");
        AppendHeaderRecord(tape, header);
        AppendPtpRecord(tape, body.data(), body.size());
        AppendHeaderBytes(want, header);
        want.insert(want.end(), body.begin(), body.end());
        if (body.size() == 50) {
            AppendPtpRecord(tape, headless.data(), headless.size());
            want.insert(want.end(), headless.begin(), headless.end());
        }
    }
    for (const int emptyFirst : {0, 1}) {
        SCOPED_TRACE(emptyFirst ? "an empty headless block first" : "the cut blocks alone");
        Bytes file;
        if (emptyFirst)
            AppendPtpRecord(file, headless.data(), 0);
        file.insert(file.end(), tape.begin(), tape.end());
        TapeBrowser browser(ui);
        Deck deck(browser);
        browser.SetTapeInterface(&deck.tape);
        ASSERT_TRUE(browser.OpenTapeFile(Tape("cut.ptp", file)));
        ASSERT_EQ(browser.BlockCount(), 4 + emptyFirst);
        for (const int row : {0, 2, 3})
            EXPECT_EQ(browser.RowAt(row + emptyFirst).stateImage, TapeBrowser::kBodyLengthBad) << row;
        browser.SetAutoStop(TapeBrowser::kStopAtEnd);
        ASSERT_TRUE(browser.Play());
        ASSERT_TRUE(deck.PlayToStop(kBlockCycles * 6));
        EXPECT_EQ(deck.received, want);
        EXPECT_EQ(browser.PlayIndex(), 0);
        EXPECT_TRUE(ui.errors.empty());
    }
}

TEST_F(TapeBrowserTest, PlayWhileARecordIsSentStartsTheBlockAnew)
{
    TapeBrowser browser(ui);
    Deck deck(browser);
    browser.SetTapeInterface(&deck.tape);
    browser.OpenTapeFile(Tape("four.ptp", Ptp(kFourBlocks)));
    browser.SetAutoStop(TapeBrowser::kStopAtNextHeader);
    ASSERT_TRUE(browser.Play());
    while (deck.received.size() < 65)   // into block A's body
        deck.Step();

    ASSERT_TRUE(browser.Play());
    while (deck.tape.PlayPhase() != IifTape::kPlayLeader)   // the old record stopped, the new one begun
        deck.Step();
    // A byte cut short may still come in; the new leader is far longer than a byte.
    deck.Run(int64_t{1000} * IifTape::kFlipCycles);
    deck.received.clear();
    ASSERT_TRUE(deck.PlayToStop(kBlockCycles * 2));
    EXPECT_EQ(deck.received, TapeBytes(kFourBlocks[0]));
    EXPECT_EQ(browser.PlayIndex(), 1);
}

TEST_F(TapeBrowserTest, OpeningATapeWhilePlayingStopsFirst)
{
    TapeBrowser browser(ui);
    Deck deck(browser);
    browser.SetTapeInterface(&deck.tape);
    browser.OpenTapeFile(Tape("four.ptp", Ptp(kFourBlocks)));
    browser.MovePlayCursor(1);
    ASSERT_TRUE(browser.Play());
    while (deck.received.size() < 10)
        deck.Step();

    ui.files = {Tape("other.ptp", Ptp({{true, {4}, "OTHER"}}))};
    ASSERT_TRUE(browser.InsertTape());
    EXPECT_FALSE(browser.IsPlayDown());
    EXPECT_EQ(browser.BlockCount(), 1);
    EXPECT_EQ(browser.PlayIndex(), 0);
    deck.Step();
    EXPECT_EQ(deck.tape.PlayPhase(), IifTape::kPlayIdle);
    deck.Run(kBlockCycles);
    EXPECT_EQ(deck.tape.PlayPhase(), IifTape::kPlayIdle) << "nothing plays on";
}

TEST_F(TapeBrowserTest, TheShellOpeningATapeWhilePlayingStopsFirst)
{
    TapeBrowser browser(ui);
    Deck deck(browser);
    browser.SetTapeInterface(&deck.tape);
    browser.OpenTapeFile(Tape("four.ptp", Ptp(kFourBlocks)));
    ASSERT_TRUE(browser.Play());
    deck.Run(IifTape::kFlipCycles * 10);
    browser.OpenTapeFile(Tape("other.ptp", Ptp({{true, {4}, "OTHER"}})));
    EXPECT_FALSE(browser.IsPlayDown());
    EXPECT_TRUE(browser.GetControls().editTape);
    deck.Step();
    EXPECT_EQ(deck.tape.PlayPhase(), IifTape::kPlayIdle);
}

TEST_F(TapeBrowserTest, MovingThePlayCursorStopsPlaying)
{
    TapeBrowser browser(ui);
    Deck deck(browser);
    browser.SetTapeInterface(&deck.tape);
    browser.OpenTapeFile(Tape("four.ptp", Ptp(kFourBlocks)));
    ASSERT_TRUE(browser.Play());
    deck.Run(IifTape::kFlipCycles * 10);
    browser.MovePlayCursor(3);
    EXPECT_FALSE(browser.IsPlayDown());
    EXPECT_EQ(browser.PlayIndex(), 3);
    deck.Step();
    EXPECT_EQ(deck.tape.PlayPhase(), IifTape::kPlayIdle);
}

// A PMD tape of one normal block and one whose body (FFFEh + 2 bytes) no record can carry.
Bytes TapeWithTooLongBlock()
{
    Bytes tape = Pmd({{true, {1, 2}, "OK"}});
    AppendHeaderBytes(tape, MakePtpHeader(2, '?', 0, 0xFFFE, "LONG"));
    tape.resize(tape.size() + 0x10000, 0);
    return tape;
}

class TooLongBlock : public TapeBrowserTest, public ::testing::WithParamInterface<int> {};

TEST_P(TooLongBlock, IsRefusedWithAMessage)
{
    TapeBrowser browser(ui);
    Deck deck(browser);
    browser.SetTapeInterface(&deck.tape);
    browser.OpenTapeFile(Tape("long.pmd", TapeWithTooLongBlock()));
    ASSERT_EQ(browser.BlockCount(), 2);
    browser.SetAutoStop(TapeBrowser::kStopAtEnd);
    browser.MovePlayCursor(GetParam());

    browser.Play();
    ASSERT_TRUE(deck.PlayToStop(kBlockCycles * 2));
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].title, "err.LongBlock.Title");
    EXPECT_EQ(ui.errors[0].arg, "LONG    ");
    EXPECT_EQ(deck.received, GetParam() == 0 ? TapeBytes({true, {1, 2}, "OK"}) : Bytes{});
    deck.Run(kBlockCycles);
    EXPECT_EQ(deck.tape.PlayPhase(), IifTape::kPlayIdle);
}

// 0: reached while playing, on the emulation side; 1: at Play
INSTANTIATE_TEST_SUITE_P(Table, TooLongBlock, ::testing::Values(0, 1));

// What the emulation side leaves for the GUI, an error that stopped the tape or the restart of
// Play, waits while a command's box is open: no box and no start inside it, Play staying down;
// the first step after the box takes it up.
struct PlayNewsCase {
    const char* name;
    bool restart;   // else an error
};

class PlayNewsUnderABox : public TapeBrowserTest, public ::testing::WithParamInterface<PlayNewsCase> {};

TEST_P(PlayNewsUnderABox, WaitsForTheBox)
{
    const bool restart = GetParam().restart;
    TapeBrowser browser(ui);
    Deck deck(browser);
    browser.SetTapeInterface(&deck.tape);
    if (restart) {
        browser.OpenTapeFile(Tape("four.ptp", Ptp(kFourBlocks)));
        browser.SetAutoStop(TapeBrowser::kStopAtNextHeader);
        ASSERT_TRUE(browser.Play());
        while (deck.received.size() < 65)   // into block A's body
            deck.Step();
        ASSERT_TRUE(browser.Play());        // starts anew once the record being sent has stopped
    } else {
        browser.OpenTapeFile(Tape("long.pmd", TapeWithTooLongBlock()));
        browser.SetAutoStop(TapeBrowser::kStopAtEnd);
        ASSERT_TRUE(browser.Play());
    }
    {
        const CommandUnderWay box;
        deck.Run(kBlockCycles * 2);
        EXPECT_EQ(deck.tape.PlayPhase(), IifTape::kPlayIdle);
        EXPECT_TRUE(browser.IsPlayDown());
        EXPECT_TRUE(ui.errors.empty());
    }
    deck.received.clear();
    browser.SyncPlayState();
    if (restart) {
        ASSERT_TRUE(deck.PlayToStop(kBlockCycles * 2));
        EXPECT_EQ(deck.received, TapeBytes(kFourBlocks[0]));
        EXPECT_TRUE(ui.errors.empty());
    } else {
        ASSERT_EQ(ui.errors.size(), 1u);
        EXPECT_EQ(ui.errors[0].title, "err.LongBlock.Title");
        EXPECT_FALSE(browser.IsPlayDown());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PlayNewsUnderABox,
                         ::testing::Values(PlayNewsCase{"AnError", false}, PlayNewsCase{"TheRestartOfPlay", true}),
                         [](const ::testing::TestParamInfo<PlayNewsCase>& info) { return std::string(info.param.name); });

struct ChangedFileCase {
    const char* name;
    void (*change)(const std::string& path);
};

void PrintTo(const ChangedFileCase& c, std::ostream* os) { *os << c.name; }

class ATapeWhoseFileChanged : public TapeBrowserTest, public ::testing::WithParamInterface<ChangedFileCase> {};

// The list holds the bytes its blocks were loaded with: what becomes of the file afterwards
// changes nothing of what plays, and nothing on the emulation thread reads or waits on it.
TEST_P(ATapeWhoseFileChanged, PlaysTheBytesTheListHolds)
{
    TapeBrowser browser(ui);
    Deck deck(browser);
    browser.SetTapeInterface(&deck.tape);
    const std::string path = Tape("four.ptp", Ptp(kFourBlocks));
    browser.OpenTapeFile(path);
    GetParam().change(path);
    browser.SetAutoStop(TapeBrowser::kStopAtEnd);
    ASSERT_TRUE(browser.Play());
    ASSERT_TRUE(deck.PlayToStop(kBlockCycles * 4));
    Bytes want;
    for (const TestBlock& block : kFourBlocks) {
        const Bytes b = TapeBytes(block);
        want.insert(want.end(), b.begin(), b.end());
    }
    EXPECT_EQ(deck.received, want);
    EXPECT_TRUE(ui.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ATapeWhoseFileChanged,
    ::testing::Values(ChangedFileCase{"Removed", [](const std::string& path) { std::filesystem::remove(path); }},
                      ChangedFileCase{"BecameANamedPipe",
                                      [](const std::string& path) {
                                          std::filesystem::remove(path);
                                          ::mkfifo(path.c_str(), 0600);
                                      }},
                      ChangedFileCase{"Rewritten",
                                      [](const std::string& path) {
                                          WriteBytes(path, Ptp({{true, {4, 4, 4}, "X"}, {false, {8, 8, 8, 8}}}));
                                      }}),
    [](const ::testing::TestParamInfo<ChangedFileCase>& info) { return std::string(info.param.name); });

TEST_F(TapeBrowserTest, ResetOfTheInterfaceStopsPlaying)
{
    TapeBrowser browser(ui);
    Deck deck(browser);
    browser.SetTapeInterface(&deck.tape);
    browser.OpenTapeFile(Tape("four.ptp", Ptp(kFourBlocks)));
    ASSERT_TRUE(browser.Play());
    deck.Run(IifTape::kFlipCycles * 10);
    deck.tape.Reset();   // on the GUI thread, answered in place
    EXPECT_FALSE(browser.IsPlayDown());
    deck.Step();
    EXPECT_EQ(deck.tape.PlayPhase(), IifTape::kPlayIdle);
}

// ---- Recording ----

const TestBlock kSaved = {true, {0x41, 0x42}, "SAVE", 3, '?', 0x9000};

Bytes SavedRecords()
{
    return Ptp({kSaved});
}

TEST_F(TapeBrowserTest, ABlockSavedByTheMachineIsAppendedToTheOpenPtpTape)
{
    const Bytes original = Ptp(kFourBlocks);
    const std::string path = Tape("four.ptp", original);
    TapeBrowser browser(ui);
    Deck deck(browser);
    browser.SetTapeInterface(&deck.tape);
    browser.OpenTapeFile(path);

    deck.Save(TapeBytes(kSaved));
    EXPECT_TRUE(ui.dialogStarts.empty()) << "a PTP tape that starts with a header takes it without a question";
    Bytes want = original;
    const Bytes records = SavedRecords();
    want.insert(want.end(), records.begin(), records.end());
    EXPECT_EQ(ReadBytes(path), want);
    EXPECT_EQ(browser.BlockCount(), 5);
}

// Outside edit mode a new tape leaves none: not for the machine's next save, which asks where
// to record, and not for the next start.
TEST_F(TapeBrowserTest, ANewTapeOutsideEditModeLeavesNoTape)
{
    const Bytes original = Ptp(kFourBlocks);
    const std::string path = Tape("four.ptp", original);   // would take a recording without a question
    pugi::xml_document doc;
    pugi::xml_node element = doc.append_child("TapeBrowser");
    element.text().set(path.c_str());
    TapeBrowser browser(ui, element.text().get());
    Deck deck(browser);
    browser.SetTapeInterface(&deck.tape);
    browser.ReadSettings(element);
    ASSERT_EQ(browser.BlockCount(), 4);
    ASSERT_FALSE(browser.IsEditMode());
    ASSERT_TRUE(browser.GetControls().newTape);

    browser.NewTape();
    EXPECT_EQ(browser.BlockCount(), 0);
    EXPECT_TRUE(browser.CurrentTapeFile().empty());
    EXPECT_FALSE(browser.IsEditMode());
    browser.WriteSettings(element, 0, 0, 300);
    EXPECT_STREQ(element.text().get(), "");
    {
        TapeBrowser restarted(ui, element.text().get());
        restarted.ReadSettings(element);
        EXPECT_EQ(restarted.BlockCount(), 0);
        EXPECT_TRUE(restarted.CurrentTapeFile().empty());
    }

    const std::string target = dir / "new.ptp";
    ui.files = {target};
    deck.Save(TapeBytes(kSaved));
    EXPECT_EQ(ui.dialogStarts.size(), 1u) << "the browser asks where to record";
    EXPECT_EQ(ReadBytes(target), SavedRecords());
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(browser.CurrentTapeFile(), target);
}

// A tape kept shown after a save into a pipe is not what the current tape file holds (here
// there is none, after a new tape): the machine's next save asks where to record.
TEST_F(TapeBrowserTest, AfterASaveIntoAPipeTheMachinesSaveAsksWhereToRecord)
{
    TapeBrowser browser(ui);
    Deck deck(browser);
    browser.SetTapeInterface(&deck.tape);
    browser.OpenTapeFile(Tape("four.ptp", Ptp(kFourBlocks)));
    browser.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    browser.NewTape();
    ui.files = {Tape("other.ptp", Ptp(kFourBlocks))};
    ASSERT_TRUE(browser.AddTape());
    const std::string pipe = dir / "pipe.ptp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    PipeReader reader(pipe);
    ui.answers = {Answer::kYes};
    ui.files = {pipe};
    browser.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    reader.Finish();
    ASSERT_FALSE(browser.IsEditMode());
    ASSERT_EQ(browser.BlockCount(), 4);
    ASSERT_TRUE(browser.CurrentTapeFile().empty());

    const std::string target = dir / "new.ptp";
    ui.dialogStarts.clear();
    ui.files = {target};
    deck.Save(TapeBytes(kSaved));
    EXPECT_EQ(ui.dialogStarts.size(), 1u) << "the browser asks where to record";
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(ReadBytes(target), SavedRecords());
    EXPECT_EQ(browser.CurrentTapeFile(), target);
}

struct RecordTapeCase {
    const char* name;
    bool pmdOpen;          // else a PTP tape that begins with a headless block
    bool existingTarget;   // the chosen file already holds a PTP tape
    Answer addToIt;        // the answer to the question whether the block goes after that tape
};

class RecordTapeQuestion : public TapeBrowserTest, public ::testing::WithParamInterface<RecordTapeCase> {};

// The record tape's dialog asks nothing of an existing file, which is added to, never replaced:
// the question says so, and only Yes adds the block after the tape the file holds.
TEST_P(RecordTapeQuestion, IsAskedAndTheBlockGoesToTheChosenFile)
{
    const RecordTapeCase& c = GetParam();
    const Bytes openBytes = c.pmdOpen ? Pmd(kFourBlocks) : Ptp({{false, {1, 2, 3}}, {true, {4}, "H"}});
    const std::string open = Tape(c.pmdOpen ? "open.pmd" : "open.ptp", openBytes);
    const Bytes existing = Ptp({{true, {8, 8}, "OLD"}});
    const std::string target = c.existingTarget ? Tape("target.ptp", existing) : dir / "new.ptp";

    TapeBrowser browser(ui);
    Deck deck(browser);
    browser.SetTapeInterface(&deck.tape);
    browser.OpenTapeFile(open);
    const int shown = browser.BlockCount();
    ui.files = {target};
    ui.saveAnswers = {c.addToIt};
    deck.Save(TapeBytes(kSaved));

    ASSERT_EQ(ui.dialogStarts.size(), 1u);
    EXPECT_EQ(ui.recordDialogs, 1) << "the dialog that asks nothing of an existing file";
    EXPECT_EQ(ui.dialogStarts[0], open) << "the dialog starts at the open tape";
    if (c.existingTarget) {
        ASSERT_EQ(ui.saveQuestions.size(), 1u);
        EXPECT_EQ(ui.saveQuestions[0].message, "err.RecordAppend.Message");
        EXPECT_EQ(ui.saveQuestions[0].arg, target);
    } else {
        EXPECT_TRUE(ui.saveQuestions.empty());
    }
    const bool added = !c.existingTarget || c.addToIt == Answer::kYes;
    Bytes want = c.existingTarget ? existing : Bytes{};
    const Bytes records = SavedRecords();
    if (added)
        want.insert(want.end(), records.begin(), records.end());
    EXPECT_EQ(ReadBytes(target), want);
    EXPECT_EQ(ReadBytes(open), openBytes);
    EXPECT_EQ(browser.CurrentTapeFile(), added ? target : open);
    EXPECT_EQ(browser.BlockCount(), !added ? shown : c.existingTarget ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Table, RecordTapeQuestion,
                         ::testing::Values(RecordTapeCase{"PmdTapeOpen", true, false, Answer::kCancel},
                                           RecordTapeCase{"HeadlessFirstBlock", false, false, Answer::kCancel},
                                           RecordTapeCase{"ExistingTapeIsAppendedTo", true, true, Answer::kYes},
                                           RecordTapeCase{"ExistingTapeKeptOnNo", true, true, Answer::kNo}),
                         [](const ::testing::TestParamInfo<RecordTapeCase>& info) { return std::string(info.param.name); });

TEST_F(TapeBrowserTest, ARecordingWithNoTapeChosenIsDropped)
{
    TapeBrowser browser(ui);
    Deck deck(browser);
    browser.SetTapeInterface(&deck.tape);
    ui.files = {""};
    deck.Save(TapeBytes(kSaved));
    EXPECT_EQ(ui.dialogStarts.size(), 1u);
    deck.Run(int64_t{IifTape::kSilenceLimit} * IifTape::kFlipCycles);
    EXPECT_EQ(deck.tape.GetState(), 0) << "the interface dropped the block";
    EXPECT_TRUE(browser.CurrentTapeFile().empty());
}

TEST_F(TapeBrowserTest, APmdFileIsRefusedAsTheRecordTapeAndForAppending)
{
    const Bytes pmd = Pmd(kFourBlocks);
    const std::string pmdPath = Tape("old.pmd", pmd);
    TapeBrowser browser(ui);
    ui.files = {pmdPath};
    EXPECT_FALSE(browser.ChooseRecordTape());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].title, "err.RecordPmd.Title");
    EXPECT_EQ(ReadBytes(pmdPath), pmd);

    browser.OpenTapeFile(pmdPath);
    const Bytes records = SavedRecords();
    EXPECT_FALSE(browser.AppendToTape(records.data(), static_cast<int>(records.size())));
    ASSERT_EQ(ui.errors.size(), 2u);
    EXPECT_EQ(ui.errors[1].title, "err.RecordPmd.Title");
    EXPECT_EQ(ui.errors[1].arg, pmdPath);
    EXPECT_EQ(ReadBytes(pmdPath), pmd);
}

TEST_F(TapeBrowserTest, NothingIsRecordedInEditMode)
{
    const Bytes original = Ptp(kFourBlocks);
    const std::string path = Tape("four.ptp", original);
    TapeBrowser browser(ui);
    Deck deck(browser);
    browser.SetTapeInterface(&deck.tape);
    browser.OpenTapeFile(path);
    browser.ToggleEditMode(TapeBrowser::EditRequest::kButton);

    deck.Save(TapeBytes(kSaved));
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].title, "err.SaveTape.Title");
    EXPECT_EQ(ui.errors[0].arg, path);
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_FALSE(browser.ChooseRecordTape());
}

// A tape of the blocks followed by headless records of zeros, size bytes in all.
void WriteTapeOfSize(const std::string& path, const std::vector<TestBlock>& blocks, int64_t size)
{
    const Bytes start = Ptp(blocks);
    WriteBytes(path, start);
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    for (auto at = static_cast<int64_t>(start.size()); size - at >= 2;) {
        const int64_t count = std::min<int64_t>(kPtpMaxRecordLength, size - at - 2);
        ::fseeko(file, at, SEEK_SET);
        std::fputc(static_cast<int>(count & 0xFF), file);
        std::fputc(static_cast<int>(count >> 8), file);
        at += 2 + count;
    }
    std::fclose(file);
}

// A tape grows only as far as a tape file is read: a block that would take it past the limit is
// refused with the limit's box, the tape as it was. A file that another program took past the
// limit leaves the list with the blocks it holds, and the box of a tape above the limit: never
// an empty list in place of the tape.
TEST_F(TapeBrowserTest, ATapeStaysWithinTheSizeLimit)
{
    const std::string path = dir / "full.ptp";
    WriteTapeOfSize(path, kFourBlocks, kLargestTapeFile - 8);
    TapeBrowser browser(ui);
    ASSERT_TRUE(browser.OpenTapeFile(path));
    const int blocks = browser.BlockCount();
    const Bytes before = ReadBytes(path);
    const Bytes records = SavedRecords();
    EXPECT_FALSE(browser.AppendToTape(records.data(), static_cast<int>(records.size())));
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].title, "err.OverTapeLimit.Title");
    EXPECT_EQ(ui.errors[0].arg, path);
    EXPECT_EQ(ui.errors[0].arg2, std::to_string(kLargestTapeFile));
    EXPECT_TRUE(ReadBytes(path) == before);
    EXPECT_EQ(browser.BlockCount(), blocks);

    std::filesystem::resize_file(path, kLargestTapeFile + 1);
    browser.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    EXPECT_TRUE(browser.IsEditMode());
    EXPECT_EQ(browser.BlockCount(), blocks);
    EXPECT_EQ(browser.RowAt(0).file, "01/? A       ");
    ASSERT_EQ(ui.errors.size(), 2u);
    EXPECT_EQ(ui.errors[1].title, "err.LargeTape.Title");
    EXPECT_EQ(ui.errors[1].arg, path);
}

// A file above the limit added to a tape, or chosen to record into, is refused with the box that
// tells the limit; the tape and the tape recorded into stay.
TEST_F(TapeBrowserTest, AFileAboveTheSizeLimitIsRefusedAsATapeToAddOrRecordInto)
{
    const std::string kept = Tape("four.ptp", Ptp(kFourBlocks));
    const std::string large = dir / "large.ptp";
    WriteTapeOfSize(large, kFourBlocks, kLargestTapeFile + 1);
    TapeBrowser browser(ui);
    ASSERT_TRUE(browser.OpenTapeFile(kept));
    ui.files = {large};
    EXPECT_FALSE(browser.ChooseRecordTape());
    browser.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    ui.files = {large};
    EXPECT_FALSE(browser.AddTape());
    ASSERT_EQ(ui.errors.size(), 2u);
    for (const FakeUi::Shown& shown : ui.errors) {
        EXPECT_EQ(shown.title, "err.LargeTape.Title");
        EXPECT_EQ(shown.arg, large);
        EXPECT_EQ(shown.arg2, std::to_string(kLargestTapeFile));
    }
    EXPECT_EQ(browser.CurrentTapeFile(), kept);
    EXPECT_EQ(browser.BlockCount(), 4);
    EXPECT_FALSE(browser.GetControls().saveTape);
}

// A save that would make a tape larger than a tape is read is refused with the limit's box before
// anything is written, by every command that saves a list; the edits stay in edit mode.
TEST_F(TapeBrowserTest, ASaveAboveTheSizeLimitWritesNothing)
{
    const std::string path = dir / "half.ptp";
    // Twice this is above the limit also without the record counts, as PMD.
    WriteTapeOfSize(path, kFourBlocks, kLargestTapeFile / 2 + 4096);
    const Bytes original = ReadBytes(path);
    TapeBrowser browser(ui);
    ASSERT_TRUE(browser.OpenTapeFile(path));
    browser.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    ui.files = {path};
    ASSERT_TRUE(browser.AddTape());
    const int blocks = browser.BlockCount();
    std::vector<int> all(static_cast<size_t>(blocks));
    for (int i = 0; i < blocks; ++i)
        all[static_cast<size_t>(i)] = i;
    const std::string other = dir / "other.ptp";

    ui.files = {path, other, other, other, path};
    ui.answers = {Answer::kYes};
    EXPECT_FALSE(browser.SaveTape());
    EXPECT_FALSE(browser.SaveTape());
    EXPECT_FALSE(browser.SaveSelection(all, TapeFormat::kPtp));
    EXPECT_FALSE(browser.SaveSelection(all, TapeFormat::kPmd));
    browser.ToggleEditMode(TapeBrowser::EditRequest::kButton);   // Yes: save the changes
    ASSERT_EQ(ui.errors.size(), 5u);
    const std::vector<std::string> targets = {path, other, other, other, path};
    for (size_t i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(ui.errors[i].title, "err.OverTapeLimit.Title") << i;
        EXPECT_EQ(ui.errors[i].arg, targets[i]) << i;
        EXPECT_EQ(ui.errors[i].arg2, std::to_string(kLargestTapeFile)) << i;
    }
    EXPECT_TRUE(ReadBytes(path) == original);
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_TRUE(browser.IsEditMode());
    EXPECT_TRUE(browser.IsChanged());
    EXPECT_EQ(browser.BlockCount(), blocks);
    EXPECT_TRUE(ui.replaceQuestions.empty());
}

struct RecordedIntoCase {
    const char* name;
    // Lays the tape recorded into at path (nothing: a free name), before it is opened and, with
    // afterOpen, after: as another program that changes it.
    void (*make)(const std::string& path);
    bool afterOpen = false;
};

class RecordedBlocks : public TapeBrowserTest, public ::testing::WithParamInterface<RecordedIntoCase> {};

// The blocks recorded into a tape are shown as its file then holds them, in the list a new open of
// the file gives, whether they come from the bytes appended or the file is read again; and the
// file is the tape's own after them: a save over it asks nothing.
TEST_P(RecordedBlocks, ShowAsTheFileHoldsThem)
{
    const std::string path = dir / "rec.ptp";
    if (!GetParam().afterOpen && GetParam().make)
        GetParam().make(path);
    TapeBrowser browser(ui);
    ASSERT_TRUE(browser.OpenTapeFile(path));
    if (GetParam().afterOpen)
        GetParam().make(path);
    const Bytes records = SavedRecords();
    Bytes headless;
    AppendPtpRecord(headless, kFourBlocks[2].data.data(), kFourBlocks[2].data.size());
    ASSERT_TRUE(browser.AppendToTape(records.data(), static_cast<int>(records.size())));
    ASSERT_TRUE(browser.AppendToTape(headless.data(), static_cast<int>(headless.size())));
    ASSERT_TRUE(browser.AppendToTape(records.data(), static_cast<int>(records.size())));

    FakeUi fresh;
    TapeBrowser opened(fresh);
    ASSERT_TRUE(opened.OpenTapeFile(path));
    ASSERT_EQ(browser.BlockCount(), opened.BlockCount());
    for (int i = 0; i < opened.BlockCount(); ++i) {
        EXPECT_EQ(browser.RowAt(i).file, opened.RowAt(i).file) << i;
        EXPECT_EQ(browser.RowAt(i).length, opened.RowAt(i).length) << i;
        EXPECT_EQ(browser.RowAt(i).stateImage, opened.RowAt(i).stateImage) << i;
    }
    EXPECT_EQ(browser.Caption(), opened.Caption());
    EXPECT_EQ(browser.PlayIndex(), 0);
    EXPECT_TRUE(ui.errors.empty());

    ui.files = {path};
    ASSERT_TRUE(browser.SaveSelection({browser.BlockCount() - 1}, TapeFormat::kPtp));
    EXPECT_TRUE(ui.replaceQuestions.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordedBlocks,
    ::testing::Values(
        RecordedIntoCase{"FreeName", nullptr},
        RecordedIntoCase{"EmptyFile", [](const std::string& path) { WriteBytes(path, {}); }},
        RecordedIntoCase{"Tape", [](const std::string& path) { WriteBytes(path, Ptp(kFourBlocks)); }},
        RecordedIntoCase{"TapeChangedAfterItWasRead",
                         [](const std::string& path) { WriteBytes(path, Ptp({kFourBlocks[1], kFourBlocks[0]})); },
                         true}),
    [](const ::testing::TestParamInfo<RecordedIntoCase>& info) { return std::string(info.param.name); });

struct UnreadTapeCase {
    const char* name;
    Bytes bytes;           // the file recorded into
    const char* message;   // the refusal's case
    int64_t at;            // the byte it names, or the file's size where it holds no tape
    bool chosen;           // chosen as the record tape; else shown first, then replaced by the file
};

void PrintTo(const UnreadTapeCase& c, std::ostream* os) { *os << c.name; }

class ATapeThatStopsReading : public TapeBrowserTest, public ::testing::WithParamInterface<UnreadTapeCase> {};

// A recorded block goes into a tape only where it would read back after the tape's blocks: a file
// that does not read as blocks to its end is refused when chosen as the record tape, and takes no
// block appended, with the box that names its case; it keeps its bytes. A file another
// program put in the place of the tape shown is the tape's no more: a save over it still asks.
TEST_P(ATapeThatStopsReading, TakesNoRecordedBlock)
{
    const UnreadTapeCase& c = GetParam();
    const std::string path = dir / "rec.ptp";
    TapeBrowser browser(ui);
    const Bytes records = SavedRecords();
    if (c.chosen) {
        WriteBytes(path, c.bytes);
        ui.files = {path};
        EXPECT_FALSE(browser.ChooseRecordTape());
    } else {
        WriteBytes(path, Ptp(kFourBlocks));
        ASSERT_TRUE(browser.OpenTapeFile(path));
        WriteBytes(dir / "new.ptp", c.bytes);
        std::filesystem::rename(dir / "new.ptp", path);
        EXPECT_FALSE(browser.AppendToTape(records.data(), static_cast<int>(records.size())));
    }
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].title, "err.AppendNotRead.Title");
    EXPECT_EQ(ui.errors[0].message, c.message);
    EXPECT_EQ(ui.errors[0].arg, path);
    EXPECT_EQ(ui.errors[0].arg2, std::to_string(c.at));
    EXPECT_EQ(ReadBytes(path), c.bytes);
    if (c.chosen)
        return;
    EXPECT_EQ(browser.BlockCount(), 4);
    browser.ToggleEditMode(TapeBrowser::EditRequest::kButton);
    ASSERT_TRUE(browser.IsEditMode());
    ui.files = {path};
    ui.replaceAnswers = {Answer::kNo};
    EXPECT_FALSE(browser.SaveTape());
    EXPECT_EQ(ui.replaceQuestions, std::vector<std::string>{path});
    EXPECT_EQ(ReadBytes(path), c.bytes);
}

Bytes WithAByteAfter(Bytes tape)
{
    tape.push_back(0x00);
    return tape;
}

Bytes WithAHeaderRecordLast(Bytes tape)
{
    AppendHeaderRecord(tape, MakePtpHeader(9, '?', 0, 1, "LONE"));
    return tape;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ATapeThatStopsReading,
    ::testing::Values(
        UnreadTapeCase{"AByteAfterItsLastRecord", WithAByteAfter(Ptp(kFourBlocks)), "err.AppendNotRead.StrayBytes",
                       static_cast<int64_t>(Ptp(kFourBlocks).size()), true},
        // The header record would take the block's first record as its body.
        UnreadTapeCase{"AHeaderRecordLast", WithAHeaderRecordLast(Ptp(kFourBlocks)), "err.AppendNotRead.OpenHeader",
                       static_cast<int64_t>(Ptp(kFourBlocks).size()), true},
        // A first record that runs past the end: no tape.
        UnreadTapeCase{"NoTapeChosen", Bytes(100, 0xEE), "err.AppendNotRead.NoTape", 100, true},
        UnreadTapeCase{"NoTapeInPlaceOfTheTapeShown", Bytes(100, 0xEE), "err.AppendNotRead.NoTape", 100, false}),
    [](const ::testing::TestParamInfo<UnreadTapeCase>& info) { return std::string(info.param.name); });

TEST_F(TapeBrowserTest, AnAppendThatCannotWriteReportsItAndReturnsFalse)
{
    TapeBrowser browser(ui);
    const std::string path = dir / "no/such/folder.ptp";
    browser.OpenTapeFile(path);
    const Bytes records = SavedRecords();
    EXPECT_FALSE(browser.AppendToTape(records.data(), static_cast<int>(records.size())));
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].title, "err.CreateFile.Title");
    EXPECT_EQ(ui.errors[0].arg, path);
}

// MGSV into a named pipe that nobody reads: the tape is read back after each block, so only a
// regular file takes one; the pipe is refused at once with the tape's error and stays a pipe. In
// a child process, so that an open which waits ends the child instead of the test.
TEST_F(TapeBrowserTest, AnAppendToANamedPipeFailsAtOnce)
{
    const std::string pipe = dir / "pipe.ptp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const ChildResult child = RunInChild(
        [&] {
            TapeBrowser browser(ui);
            // Chosen as the tape to record into: opened as a tape, a pipe is refused.
            ui.files = {pipe};
            if (!browser.ChooseRecordTape())
                return 2;
            const Bytes records = SavedRecords();
            const bool refused = !browser.AppendToTape(records.data(), static_cast<int>(records.size()));
            const bool reported = ui.errors.size() == 1 && ui.errors[0].title == "err.CreateFile.Title";
            return refused && reported ? 0 : 1;
        },
        {.timeoutSeconds = 20});
    EXPECT_EQ(child.status, 0) << "-1: an open waited for the pipe's reader";
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

// ---- Threads ----

// The emulation thread plays a tape of many short blocks again and again while the GUI thread
// reloads the list under it; the sanitizers catch a list read while it is being freed.
TEST_F(TapeBrowserTest, ReloadingWhileTheEmulationPlaysIsSafe)
{
    std::vector<TestBlock> blocks(40, TestBlock{false, {1}});
    const std::string path = Tape("many.ptp", Ptp(blocks));
    TapeBrowser browser(ui);
    IifTape tape(1, IifTape::kVersion2);
    std::mutex cpu;
    {
        std::lock_guard hold(cpu);
        browser.SetTapeInterface(&tape);
    }
    browser.OpenTapeFile(path);
    browser.SetAutoStop(TapeBrowser::kStopAtEnd);
    browser.ToggleFlashLoad();

    std::atomic<bool> done{false};
    std::thread emulation([&] {
        uint8_t byte = 0;
        while (!done) {
            std::lock_guard hold(cpu);
            for (int i = 0; i < 100; ++i) {
                tape.Clock(0, 10);
                tape.FastNextByte(byte);   // the monitor's byte trap
            }
        }
    });
    for (int round = 0; round < 200; ++round) {
        browser.Play();
        for (int i = 0; i < 20; ++i) {
            browser.SyncPlayState();
            std::this_thread::yield();
        }
        browser.ReloadTape();
    }
    done = true;
    emulation.join();
    browser.SetTapeInterface(nullptr);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_GT(ui.playChanged.load(), 0) << "the emulation thread went from block to block";
    EXPECT_EQ(browser.BlockCount(), 40);
}

}  // namespace
