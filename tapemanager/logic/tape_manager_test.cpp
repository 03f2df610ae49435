#include "tape_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <vector>

#include "fake_audio_backend.h"
#include "tape_file_changes.h"
#include "tape_header_form.h"
#include "tape_transfer.h"
#include "tarnwick_test_support.h"
#include "tarnwick_texts.h"
#include "common/reader_suite.h"
#include "common/test_support.h"
#include "common/writer_suite.h"

namespace {

using namespace tarnwick_test;
using Icon = TapeManagerUi::Icon;
using Answer = TapeManagerUi::Answer;
using Timer = TapeManagerUi::Timer;
using tarnwick_text::OverTapeLimit;
using tarnwick_text::ReplaceChanged;
using tarnwick_text::SaveReadsBack;
using tarnwick_text::TapeTooLarge;

// A window that answers from scripts and keeps what it was told.
struct FakeUi : TapeManagerUi {
    bool RunFileDialog(const FileDialog& dialog, std::string& chosen) override
    {
        dialogs.push_back(dialog);
        if (files.empty())
            return false;
        chosen = files.front();
        files.pop_front();
        return !chosen.empty();
    }
    bool EditHeader(HeaderFields& fields) override
    {
        shownHeaders.push_back(fields);
        // The dialog's own checks decide whether OK closes it.
        TapeHeaderForm form;
        form.SetValues(fields.start, fields.length);
        std::string type = fields.type, name = fields.name;
        if (!headerOk || form.CheckAll(type, name, form.StartText()) != TapeHeaderForm::Fault::kNone)
            return false;
        if (editFields)
            editFields(fields);
        return true;
    }
    Answer Ask(const std::string& text) override
    {
        questions.push_back(text);
        const Answer a = answers.empty() ? Answer::kCancel : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return a;
    }
    void ShowMessage(Icon icon, const std::string& text) override { messages.push_back({icon, text}); }
    void ListChanged() override { ++listChanges; }
    void RowChanged(int index) override { rowChanges.push_back(index); }
    void ControlsChanged() override {}
    void StatusChanged() override {}
    void ScrollToEnd() override { ++scrolls; }
    void SetTimer(Timer timer, bool on) override { timers[static_cast<int>(timer)] = on; }

    struct Message {
        Icon icon;
        std::string text;
        bool operator==(const Message&) const = default;
    };
    std::deque<std::string> files;        // "" cancels
    std::deque<Answer> answers;
    bool headerOk = true;
    std::function<void(HeaderFields&)> editFields;
    std::vector<FileDialog> dialogs;
    std::vector<HeaderFields> shownHeaders;
    std::vector<std::string> questions;
    std::vector<Message> messages;
    std::vector<int> rowChanges;
    int listChanges = 0;
    int scrolls = 0;
    bool timers[3] = {};
};

std::ostream& operator<<(std::ostream& os, const FakeUi::Message& m)
{
    return os << static_cast<int>(m.icon) << " " << m.text;
}

class TapeManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Bytes tape;
        AppendHeaderBlock(tape, 7, "GAME", Data(100, 1));
        AppendHeadless(tape, Data(20, 2));
        AppendHeaderBlock(tape, 42, "DATA", Data(32769, 3), 0x8000);
        WriteBytes(tapePath, tape);
        manager.Create();
    }

    void Open(const std::string& path)
    {
        ui.files = {path};
        manager.InsertTape();
    }

    void EnterEditMode()
    {
        manager.ToggleEditMode(true);
        ASSERT_TRUE(manager.IsEditMode());
    }

    TempDir dir;
    std::string tapePath = dir / "tape.ptp";
    FakeUi ui;
    FakeAudioBackend backend;
    TapeManager manager{ui, backend};
};

TEST_F(TapeManagerTest, ListsTheBlocksWithTheirMarksAndTips)
{
    Open(tapePath);
    ASSERT_EQ(manager.BlockCount(), 3);
    std::vector<TapeManager::Row> rows;
    for (int i = 0; i < manager.BlockCount(); ++i)
        rows.push_back(manager.RowAt(i));
    EXPECT_EQ(rows[0].file, "07/? GAME    ");
    EXPECT_EQ(rows[0].start, "9217 (2401h)");
    EXPECT_EQ(rows[0].length, "99 (0063h)");
    EXPECT_EQ(rows[1].file, "...");
    EXPECT_EQ(rows[1].start, "");
    EXPECT_EQ(rows[2].file, "42/? DATA    ");
    EXPECT_EQ(rows[2].start, "32768 (8000h)");
    EXPECT_EQ(manager.Caption(), "Páska - tape.ptp");
    EXPECT_EQ(manager.PlayIndex(), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[static_cast<size_t>(i)].stateImage, TapeManager::kNoImage);
        EXPECT_EQ(manager.InfoTip(i), "");
    }

    // faults: a header sum, a body that disagrees with its header, a body sum
    Bytes bad = FileBytes(tapePath);
    bad[2 + 48 + 14] ^= 1;                    // the first header's checksum
    bad[2 + 63 + 2 + 100] ^= 1;               // the first body's sum
    WriteBytes(dir / "bad.ptp", bad);
    Bytes shortBody;
    AppendHeaderRecord(shortBody, MakePtpHeader(1, '?', 0, 99, "SHORT"));
    const Bytes ten = Data(10, 1);
    AppendPtpRecord(shortBody, ten.data(), ten.size());
    WriteBytes(dir / "short.ptp", shortBody);

    Open(dir / "bad.ptp");
    EXPECT_EQ(manager.RowAt(0).stateImage, TapeManager::kHeaderSumBad);
    EXPECT_EQ(manager.InfoTip(0), "Chybné CRC hlavičky súboru");
    Bytes bodyOnly = FileBytes(tapePath);
    bodyOnly[2 + 63 + 2 + 100] ^= 1;
    WriteBytes(dir / "body.ptp", bodyOnly);
    Open(dir / "body.ptp");
    EXPECT_EQ(manager.RowAt(0).stateImage, TapeManager::kBodySumBad);
    EXPECT_EQ(manager.InfoTip(0), "Chybné CRC tela súboru");
    Open(dir / "short.ptp");
    EXPECT_EQ(manager.RowAt(0).stateImage, TapeManager::kBodyLengthBad);
    EXPECT_EQ(manager.InfoTip(0), "Chybná dĺžka tela súboru - 8 (0008h)");
}

TEST_F(TapeManagerTest, DialogsStartInTheTapesFolder)
{
    manager.InsertTape();   // no path yet: the program folder, no name
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].title, "Otvoriť pásku...");
    EXPECT_EQ(ui.dialogs[0].filter, "Súbory pások (*.ptp)|*.ptp;*.pmd|Všetky súbory (*.*)|*.*");
    EXPECT_FALSE(ui.dialogs[0].save);

    Open(tapePath);
    manager.InsertTape();
    EXPECT_EQ(ui.dialogs.back().folder, dir.Path());
    EXPECT_EQ(ui.dialogs.back().fileName, "tape.ptp") << "the open dialog presets the name";
    manager.SaveSelection({0}, TapeFormat::kPmd);
    EXPECT_TRUE(ui.dialogs.back().save);
    EXPECT_TRUE(ui.dialogs.back().overwritePrompt);
    EXPECT_EQ(ui.dialogs.back().folder, dir.Path());
    EXPECT_EQ(ui.dialogs.back().fileName, "") << "the save dialog offers no name";
    EXPECT_EQ(ui.dialogs.back().filter, "Všetky súbory (*.*)|*.*");
    EXPECT_EQ(ui.dialogs.back().defaultExt, "pmd");
}

// ---- Opening a name that holds no tape ----

struct RefusedOpenCase {
    const char* name;
    void (*make)(const std::string& path);
    bool aboveTheLimit = false;   // told by its own message
};

class RefusedOpen : public TapeManagerTest, public ::testing::WithParamInterface<RefusedOpenCase> {};

// The open's message comes, and the tape shown stays shown, playable and current.
TEST_P(RefusedOpen, ShowsTheMessageAndKeepsTheTape)
{
    Open(tapePath);
    const std::string bad = dir / "bad.ptp";
    GetParam().make(bad);
    Open(bad);
    const std::string text = GetParam().aboveTheLimit ? TapeTooLarge(bad, kLargestTapeFile)
                                                      : "Súbor '" + bad + "' sa nepodarilo otvoriť!";
    EXPECT_EQ(ui.messages, (std::vector<FakeUi::Message>{{Icon::kError, text}}));
    EXPECT_EQ(manager.CurrentTapeFile(), tapePath);
    EXPECT_EQ(manager.BlockCount(), 3);
    EXPECT_EQ(manager.Caption(), "Páska - tape.ptp");
    EXPECT_EQ(manager.PlayIndex(), 0);
    EXPECT_TRUE(manager.GetControls().play);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedOpen,
    ::testing::Values(RefusedOpenCase{"NamedPipe", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); }},
                      RefusedOpenCase{"Device",
                                      [](const std::string& path) { std::filesystem::create_symlink("/dev/null", path); }},
                      RefusedOpenCase{"Folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
                      RefusedOpenCase{"NoTape", [](const std::string& path) { WriteBytes(path, Data(100, 9)); }},
                      RefusedOpenCase{"AboveTheSizeLimit",
                                      [](const std::string& path) {
                                          Bytes tape;
                                          AppendHeaderBlock(tape, 1, "BIG", Data(10, 1));
                                          WriteBytes(path, tape);
                                          std::filesystem::resize_file(path, kLargestTapeFile + 1);
                                      },
                                      true}),
    [](const ::testing::TestParamInfo<RefusedOpenCase>& info) { return std::string(info.param.name); });

// An empty file is a tape without blocks, the one a recording fills; a name nothing has yet
// gives the empty list too.
TEST_F(TapeManagerTest, AnEmptyFileOrAMissingNameOpensAsAnEmptyTape)
{
    WriteBytes(dir / "empty.ptp", {});
    for (const std::string& path : {dir / "empty.ptp", dir / "missing.ptp"}) {
        Open(tapePath);
        Open(path);
        EXPECT_TRUE(ui.messages.empty()) << path;
        EXPECT_EQ(manager.CurrentTapeFile(), path);
        EXPECT_EQ(manager.BlockCount(), 0);
        EXPECT_EQ(manager.Caption(), "Páska");
        EXPECT_FALSE(manager.GetControls().play);
    }
}

// A tape is read at offsets: only a regular file, never waited on. 0: the tape is shown; 1: it
// was refused with the open's message, and the tape opened before stays.
INSTANTIATE_TEST_SUITE_P(
    Tarnwick, ReaderInput,
    ::testing::Values(ReaderCase{.reader = "open button",
                                 .prepare = [](const std::string& folder) {
                                     Bytes kept;
                                     AppendHeaderBlock(kept, 1, "KEPT", Data(10, 1));
                                     WriteBytes(folder + "kept.ptp", kept);
                                     Bytes tape;
                                     AppendHeaderBlock(tape, 7, "GAME", Data(100, 1));
                                     AppendHeadless(tape, Data(20, 2));
                                     WriteBytes(folder + "tape.ptp", tape);
                                     return std::string("tape.ptp");
                                 },
                                 .run = [](const std::string& folder, const std::string& input) {
                                     FakeUi ui;
                                     FakeAudioBackend backend;
                                     TapeManager manager{ui, backend};
                                     manager.Create();
                                     ui.files = {folder + "kept.ptp", input};
                                     manager.InsertTape();
                                     manager.InsertTape();
                                     if (manager.BlockCount() == 2 && manager.CurrentTapeFile() == input)
                                         return 0;
                                     const bool kept = manager.BlockCount() == 1 && ui.messages.size() == 1 &&
                                                       manager.CurrentTapeFile() == folder + "kept.ptp";
                                     return kept ? 1 : 2;
                                 },
                                 .failureStatus = 1}));

TEST_F(TapeManagerTest, LeavingEditModeWithYesSavesOrStaysWhenTheSaveFails)
{
    Open(tapePath);
    EnterEditMode();
    manager.DeleteBlocks({1});
    ASSERT_TRUE(manager.IsChanged());

    ui.answers = {Answer::kYes};
    ui.files = {dir / "no/folder/x.ptp"};
    manager.ToggleEditMode(true);
    EXPECT_TRUE(manager.IsEditMode());
    EXPECT_EQ(ui.messages.back(), (FakeUi::Message{Icon::kError, "Súbor '" + dir / "no/folder/x.ptp" + "' sa nepodarilo vytvoriť!"}));
    EXPECT_EQ(manager.BlockCount(), 2) << "the edits stay";
    EXPECT_EQ(manager.CurrentTapeFile(), tapePath);
    EXPECT_TRUE(manager.IsChanged());

    ui.answers = {Answer::kYes};
    ui.files = {""};
    manager.ToggleEditMode(true);
    EXPECT_TRUE(manager.IsEditMode()) << "a cancelled save dialog keeps edit mode";

    ui.answers = {Answer::kYes};
    ui.files = {dir / "saved.ptp"};
    manager.ToggleEditMode(true);
    EXPECT_FALSE(manager.IsEditMode());
    EXPECT_EQ(manager.CurrentTapeFile(), dir / "saved.ptp");
    EXPECT_EQ(manager.BlockCount(), 2);
    EXPECT_EQ(ui.questions, std::vector<std::string>(3, "Obsah pásky sa zmenil a nebol uložený. Uložiť?"));
}

TEST_F(TapeManagerTest, SavingKeepsEditModeAndShowsTheSavedFile)
{
    Open(tapePath);
    EnterEditMode();
    manager.MoveBlocks({2}, false);
    EXPECT_TRUE(manager.GetControls().saveTape);
    ui.files = {dir / "moved.ptp"};
    ASSERT_TRUE(manager.SaveTape());
    EXPECT_TRUE(manager.IsEditMode());
    EXPECT_FALSE(manager.IsChanged());
    EXPECT_FALSE(manager.GetControls().saveTape);
    EXPECT_EQ(manager.RowAt(1).file, "42/? DATA    ");
    manager.ToggleEditMode(true);
    EXPECT_EQ(manager.CurrentTapeFile(), dir / "moved.ptp") << "the saved file stays shown";
    EXPECT_TRUE(ui.questions.empty());
}

// ---- A list its file would read back without blocks of ----

struct ReadBackCase {
    const char* name;
    bool tape;            // the three blocks of the tape first, else a new tape
    size_t added;         // the bytes of a headless block added last
    bool asked;           // whether the save asks first, naming the block added as lost
    int shown;            // the blocks the file reads back as
};

class ReadBackSave : public TapeManagerTest, public ::testing::WithParamInterface<ReadBackCase> {
protected:
    void EditList()
    {
        const ReadBackCase& c = GetParam();
        if (c.tape)
            Open(tapePath);
        EnterEditMode();
        WriteBytes(dir / "added.bin", Bytes(c.added, 0x11));
        ui.files = {dir / "added.bin"};
        ASSERT_TRUE(manager.AddFile(TapeManager::kAddAsHeadless));
    }
    // The read-back question, as often as it was to be asked; the changed-tape question first.
    std::vector<std::string> Questions(const std::string& saved, size_t count, bool leaving = false) const
    {
        std::vector<std::string> want;
        if (leaving)
            want.push_back("Obsah pásky sa zmenil a nebol uložený. Uložiť?");
        const ReadBackCase& c = GetParam();
        const size_t listed = static_cast<size_t>(c.shown) + 1;
        if (c.asked)
            want.insert(want.end(), count,
                        SaveReadsBack(saved, listed, static_cast<size_t>(c.shown), std::to_string(listed), ""));
        return want;
    }
    void ExpectShownAsTheFileHoldsIt(const std::string& saved)
    {
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(manager.BlockCount(), GetParam().shown);
        EXPECT_EQ(manager.CurrentTapeFile(), saved);
        EXPECT_EQ(manager.Caption(), "Páska - saved.ptp");
        EXPECT_FALSE(manager.IsChanged());
        EXPECT_FALSE(manager.GetControls().saveTape);
        EXPECT_EQ(static_cast<int>(LoadTape(saved).size()), GetParam().shown);
    }
};

// The question tells what the file will read back as; No writes nothing and keeps the edits. Yes
// saves, and the list shown is the tape as the file holds it, named as the file: nothing more is
// asked or told, also as edit mode is left.
TEST_P(ReadBackSave, AsksFirstAndShowsWhatTheFileHolds)
{
    EditList();
    const int listed = manager.BlockCount();
    const std::string saved = dir / "saved.ptp";
    const bool asked = GetParam().asked;
    ui.files = {saved};
    ui.answers = {Answer::kNo};
    EXPECT_EQ(manager.SaveTape(), !asked);
    if (asked) {
        EXPECT_EQ(ui.questions, Questions(saved, 1));
        EXPECT_FALSE(std::filesystem::exists(saved));
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_TRUE(manager.IsEditMode());
        EXPECT_TRUE(manager.IsChanged());
        EXPECT_EQ(manager.BlockCount(), listed);
        ui.files = {saved};
        ui.answers = {Answer::kYes};
        EXPECT_TRUE(manager.SaveTape());
    }
    EXPECT_EQ(ui.questions, Questions(saved, 2));
    EXPECT_TRUE(manager.IsEditMode());
    ExpectShownAsTheFileHoldsIt(saved);
    manager.ToggleEditMode(true);
    EXPECT_FALSE(manager.IsEditMode());
    EXPECT_EQ(ui.questions, Questions(saved, 2));
    EXPECT_TRUE(ui.messages.empty());
}

// Saved by the changed-tape question's Yes as edit mode is left: the same question next, and the
// tape shown after it the file's.
TEST_P(ReadBackSave, AsEditModeIsLeftShowsWhatTheFileHolds)
{
    EditList();
    const std::string saved = dir / "saved.ptp";
    ui.files = {saved};
    ui.answers = {Answer::kYes, Answer::kYes};
    manager.ToggleEditMode(true);
    EXPECT_EQ(ui.questions, Questions(saved, 1, true));
    EXPECT_FALSE(manager.IsEditMode());
    ExpectShownAsTheFileHoldsIt(saved);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadBackSave,
    ::testing::Values(ReadBackCase{"OneEmptyBlock", false, 0, true, 0}, ReadBackCase{"AShortFile", false, 62, true, 0},
                      ReadBackCase{"AFileOfTheLeastSize", false, 63, false, 1},
                      ReadBackCase{"AnEmptyLastBlock", true, 0, true, 3},
                      ReadBackCase{"ABlockOfOneByteLast", true, 1, false, 4}),
    [](const ::testing::TestParamInfo<ReadBackCase>& info) { return std::string(info.param.name); });

// The selected blocks saved as PMD, where the file would keep the header alone: the question
// names the rows lost, and No writes nothing.
TEST_F(TapeManagerTest, ASelectionSavedAsPmdThatWouldLoseBlocksAsksFirst)
{
    Open(tapePath);
    EnterEditMode();
    WriteBytes(dir / "added.bin", Bytes(40000, 0x11));
    for (int i = 0; i < 2; ++i) {
        ui.files = {dir / "added.bin"};
        ASSERT_TRUE(manager.AddFile(TapeManager::kAddAsHeadless));
    }
    const std::string saved = dir / "part.pmd";
    ui.files = {saved};
    ui.answers = {Answer::kNo};
    EXPECT_FALSE(manager.SaveSelection({0, 3, 4}, TapeFormat::kPmd));
    EXPECT_EQ(ui.questions, (std::vector<std::string>{SaveReadsBack(saved, 3, 1, "4, 5", "")}));
    EXPECT_FALSE(std::filesystem::exists(saved));
    EXPECT_TRUE(ui.messages.empty());
}

// The tape saved over itself with its blocks in a new order: their bodies are read from the
// file being saved. A second name of the tape has it written in place.
TEST_F(TapeManagerTest, TheTapeSavedOverItselfInPlaceKeepsEveryBlock)
{
    ASSERT_EQ(::link(tapePath.c_str(), (dir / "second.ptp").c_str()), 0);
    Open(tapePath);
    EnterEditMode();
    manager.MoveBlocks({2}, false);
    ASSERT_TRUE(WriteTape(dir / "copy.ptp", manager.Blocks(), TapeFormat::kPtp).ok());
    ui.files = {tapePath};
    ASSERT_TRUE(manager.SaveTape());
    EXPECT_EQ(FileBytes(tapePath), FileBytes(dir / "copy.ptp"));
    EXPECT_EQ(FileBytes(dir / "second.ptp"), FileBytes(dir / "copy.ptp"));
    EXPECT_EQ(manager.BlockCount(), 3);
}

class SaveOverTheTapesFile : public TapeManagerTest, public ::testing::WithParamInterface<TapeFileChange> {};

// A save over the tape's own file asks before it replaces what another program made of it since
// the tape was read: No leaves the file as that program left it, and the edits stay; Yes writes
// the list. The program's own saves are no change.
TEST_P(SaveOverTheTapesFile, AsksOnlyWhenAnotherProgramChangedIt)
{
    const Bytes original = FileBytes(tapePath);
    Open(tapePath);
    EnterEditMode();
    manager.MoveBlocks({2}, false);
    ASSERT_TRUE(WriteTape(dir / "list.ptp", manager.Blocks(), TapeFormat::kPtp).ok());
    const Bytes list = FileBytes(dir / "list.ptp");
    const std::string replace = "Súbor '" + tapePath + "' od otvorenia pásky zmenil iný program. Nahradiť ho?";
    std::vector<std::string> asked;
    const bool changed = GetParam().change != nullptr;
    if (changed) {
        GetParam().change(tapePath);
        const Bytes left = FileBytes(tapePath);
        ui.files = {tapePath};
        ui.answers = {Answer::kNo};
        EXPECT_FALSE(manager.SaveTape());
        asked.push_back(replace);
        EXPECT_EQ(ui.questions, asked);
        EXPECT_EQ(FileBytes(tapePath), left);
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_TRUE(manager.IsEditMode());
        EXPECT_TRUE(manager.IsChanged());
        EXPECT_EQ(manager.RowAt(1).file, "42/? DATA    ");
    }
    ui.answers = {Answer::kYes, Answer::kYes};
    ui.files = {tapePath};
    manager.ToggleEditMode(true);
    EXPECT_FALSE(manager.IsEditMode());
    EXPECT_EQ(FileBytes(tapePath), list);
    asked.push_back("Obsah pásky sa zmenil a nebol uložený. Uložiť?");
    if (changed)
        asked.push_back(replace);
    EXPECT_EQ(ui.questions, asked);

    EnterEditMode();
    manager.MoveBlocks({2}, false);
    ui.answers.clear();
    ui.files = {tapePath};
    ASSERT_TRUE(manager.SaveTape());
    ui.files = {tapePath};
    ASSERT_TRUE(manager.SaveTape());
    EXPECT_EQ(ui.questions, asked) << "the program's own saves changed nothing";
    EXPECT_EQ(FileBytes(tapePath), original);
    EXPECT_TRUE(ui.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, SaveOverTheTapesFile, ::testing::ValuesIn(kTapeFileChanges),
                         [](const ::testing::TestParamInfo<TapeFileChange>& info) { return std::string(info.param.name); });

// A file that another program took past the size limit leaves the list with the blocks it
// holds, and the message of a tape above the limit: never an empty list in place of the tape.
TEST_F(TapeManagerTest, ATapeFileGrownPastTheSizeLimitLeavesTheList)
{
    Open(tapePath);
    std::filesystem::resize_file(tapePath, kLargestTapeFile + 1);
    EnterEditMode();
    EXPECT_EQ(manager.BlockCount(), 3);
    EXPECT_EQ(manager.RowAt(0).file, "07/? GAME    ");
    const std::vector<FakeUi::Message> told = {{Icon::kError, TapeTooLarge(tapePath, kLargestTapeFile)}};
    EXPECT_EQ(ui.messages, told);
    EXPECT_EQ(TapeTooLarge(tapePath, kLargestTapeFile),
              "Súbor '" + tapePath + "' je väčší ako limit pásky 16777216 bajtov a nemožno ho otvoriť ako pásku!");
}

// A file above the limit added to the tape, or chosen to record into, is refused with the
// message that tells the limit; the tape stays.
TEST_F(TapeManagerTest, AFileAboveTheSizeLimitIsRefusedAsATapeToAddOrRecordInto)
{
    const std::string large = dir / "large.ptp";
    WriteBytes(large, {});
    std::filesystem::resize_file(large, kLargestTapeFile + 1);
    manager.NewTape();
    ui.files = {large};
    manager.Record();
    EXPECT_FALSE(manager.IsRecording());
    EXPECT_FALSE(backend.IsOpen(StreamDirection::kInput));
    Open(tapePath);
    EnterEditMode();
    ui.files = {large};
    EXPECT_FALSE(manager.AddTape());
    const FakeUi::Message told{Icon::kError, TapeTooLarge(large, kLargestTapeFile)};
    EXPECT_EQ(ui.messages, (std::vector<FakeUi::Message>{told, told}));
    EXPECT_EQ(manager.CurrentTapeFile(), tapePath);
    EXPECT_EQ(manager.BlockCount(), 3);
    EXPECT_EQ(std::filesystem::file_size(large), static_cast<uintmax_t>(kLargestTapeFile + 1));
}

// A save that would make a tape larger than a tape is read is refused with its message before
// anything is written, by every command that saves a list; the edits stay in edit mode.
TEST_F(TapeManagerTest, ASaveAboveTheSizeLimitWritesNothing)
{
    // Headless records of 65535 bytes, added twice more than the limit also without their counts.
    Bytes half;
    const Bytes record(65535, 0x5A);
    while (static_cast<int64_t>(half.size()) <= kLargestTapeFile / 2 + 65536)
        AppendHeadless(half, record);
    const std::string path = dir / "half.ptp";
    WriteBytes(path, half);
    Open(path);
    EnterEditMode();
    ui.files = {path};
    ASSERT_TRUE(manager.AddTape());
    const int blocks = manager.BlockCount();
    std::vector<int> all(static_cast<size_t>(blocks));
    for (int i = 0; i < blocks; ++i)
        all[static_cast<size_t>(i)] = i;
    const std::string other = dir / "other.pmd";

    ui.files = {path, other, path};
    ui.answers = {Answer::kYes};
    EXPECT_FALSE(manager.SaveTape());
    EXPECT_FALSE(manager.SaveSelection(all, TapeFormat::kPmd));
    manager.ToggleEditMode(true);   // Yes: save the changes
    const std::vector<FakeUi::Message> told = {{Icon::kError, OverTapeLimit(path, kLargestTapeFile)},
                                               {Icon::kError, OverTapeLimit(other, kLargestTapeFile)},
                                               {Icon::kError, OverTapeLimit(path, kLargestTapeFile)}};
    EXPECT_EQ(ui.messages, told);
    EXPECT_EQ(OverTapeLimit(path, kLargestTapeFile),
              "Páska v súbore '" + path +
                  "' by bola väčšia ako limit pásky 16777216 bajtov a nedala by sa znova otvoriť; nič sa nezapísalo!");
    EXPECT_TRUE(FileBytes(path) == half);
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_TRUE(manager.IsEditMode());
    EXPECT_TRUE(manager.IsChanged());
    EXPECT_EQ(manager.BlockCount(), blocks);
}

struct PipeSaveCase {
    const char* name;
    bool leavingEditMode;   // saved by the question's Yes as edit mode is left, else by Save
};

class SaveIntoAPipe : public TapeManagerTest, public ::testing::WithParamInterface<PipeSaveCase> {
protected:
    // The edited tape saved into a named pipe, by Save or by the question's Yes as edit mode is
    // left: what the pipe's reader got.
    Bytes SaveIntoThePipe(const std::string& pipe)
    {
        PipeReader reader(pipe);
        ui.files = {pipe};
        if (GetParam().leavingEditMode) {
            ui.answers = {Answer::kYes};
            manager.ToggleEditMode(true);
        } else {
            EXPECT_TRUE(manager.SaveTape());
        }
        const std::string got = reader.Finish();
        return Bytes(got.begin(), got.end());
    }
};

// The pipe's reader gets the whole tape. What it took cannot be read back, so the edited tape
// stays shown and current, and counts as saved.
TEST_P(SaveIntoAPipe, KeepsTheEditedTapeShown)
{
    const std::string pipe = dir / "pipe.ptp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Open(tapePath);
    EnterEditMode();
    manager.MoveBlocks({2}, false);
    ASSERT_TRUE(WriteTape(dir / "copy.ptp", manager.Blocks(), TapeFormat::kPtp).ok());
    EXPECT_EQ(SaveIntoThePipe(pipe), FileBytes(dir / "copy.ptp"));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_NE(manager.IsEditMode(), GetParam().leavingEditMode);
    ASSERT_EQ(manager.BlockCount(), 3);
    EXPECT_EQ(manager.RowAt(1).file, "42/? DATA    ") << "the moved block stays where it was moved to";
    EXPECT_EQ(manager.Caption(), "Páska - tape.ptp");
    EXPECT_EQ(manager.CurrentTapeFile(), tapePath);
    EXPECT_FALSE(manager.IsChanged());
    EXPECT_FALSE(manager.GetControls().saveTape);
    EXPECT_EQ(manager.GetControls().play, GetParam().leavingEditMode);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

// Edit mode left and entered again, with the file its blocks came from gone meanwhile: the
// tape saved into the pipe stays the tape. It is shown, played and saved from a copy of its
// own, and edits dropped with No go back to it.
TEST_P(SaveIntoAPipe, StaysTheTapeThroughEditMode)
{
    const std::string pipe = dir / "pipe.ptp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Open(tapePath);
    EnterEditMode();
    manager.MoveBlocks({2}, false);
    const Bytes saved = SaveIntoThePipe(pipe);
    WriteBytes(dir / "saved.ptp", saved);
    std::filesystem::remove(tapePath);
    if (!GetParam().leavingEditMode)
        manager.ToggleEditMode(true);
    ASSERT_FALSE(manager.IsEditMode());
    EXPECT_EQ(ui.questions.size(), GetParam().leavingEditMode ? 1u : 0u);
    ASSERT_EQ(manager.BlockCount(), 3);
    EXPECT_EQ(manager.RowAt(1).file, "42/? DATA    ");
    EXPECT_EQ(manager.Caption(), "Páska - tape.ptp");
    EXPECT_EQ(manager.CurrentTapeFile(), tapePath);
    EXPECT_TRUE(manager.GetControls().play);
    // the first block, and the last one (the headless block), as the saved tape plays them
    for (const int first : {0, 2}) {
        EXPECT_EQ(PlayTape(manager.Blocks(), false, TapePlayer::kStopAtNextHeader, first),
                  PlayTape(LoadTape(dir / "saved.ptp"), false, TapePlayer::kStopAtNextHeader, first))
            << first;
    }

    EnterEditMode();
    ASSERT_EQ(manager.BlockCount(), 3);
    EXPECT_EQ(manager.RowAt(1).file, "42/? DATA    ");
    EXPECT_FALSE(manager.IsChanged());
    manager.DeleteBlocks({1});
    ui.answers = {Answer::kNo};
    manager.ToggleEditMode(true);
    EXPECT_FALSE(manager.IsEditMode());
    ASSERT_EQ(manager.BlockCount(), 3);
    EXPECT_EQ(manager.RowAt(1).file, "42/? DATA    ");

    EnterEditMode();
    ui.files = {dir / "again.ptp"};
    ASSERT_TRUE(manager.SaveTape());
    EXPECT_EQ(FileBytes(dir / "again.ptp"), saved);
    EXPECT_TRUE(ui.messages.empty());
}

// With nowhere to copy it (no temporary folder), the list saved into the pipe still stays shown
// as it was saved, without a message: the pipe's reader got the tape. The tape stays the file,
// which leaving edit mode shows.
TEST_F(TapeManagerTest, ASaveIntoAPipeWithNowhereToCopyItKeepsTheListShown)
{
    const std::string pipe = dir / "pipe.ptp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Open(tapePath);
    EnterEditMode();
    manager.MoveBlocks({2}, false);
    const char* folder = std::getenv("TMPDIR");
    const std::string temporary = folder ? folder : "";
    ::setenv("TMPDIR", (dir / "missing").c_str(), 1);
    PipeReader reader(pipe);
    ui.files = {pipe};
    const bool saved = manager.SaveTape();
    if (folder)
        ::setenv("TMPDIR", temporary.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_FALSE(reader.Finish().empty());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(manager.BlockCount(), 3);
    EXPECT_EQ(manager.RowAt(1).file, "42/? DATA    ");
    EXPECT_FALSE(manager.IsChanged());
    EXPECT_EQ(manager.CurrentTapeFile(), tapePath);
    manager.ToggleEditMode(true);
    ASSERT_EQ(manager.BlockCount(), 3);
    EXPECT_EQ(manager.RowAt(1).file, "...") << "the file's order";
}

INSTANTIATE_TEST_SUITE_P(Table, SaveIntoAPipe,
                         ::testing::Values(PipeSaveCase{"SaveButton", false}, PipeSaveCase{"LeavingEditMode", true}),
                         [](const ::testing::TestParamInfo<PipeSaveCase>& info) { return std::string(info.param.name); });

TEST_F(TapeManagerTest, AHeaderEditIsRightAtOnce)
{
    Bytes bad = FileBytes(tapePath);
    bad[2 + 48 + 14] ^= 1;
    WriteBytes(tapePath, bad);
    Open(tapePath);
    EnterEditMode();
    ASSERT_EQ(manager.RowAt(0).stateImage, TapeManager::kHeaderSumBad);
    ui.editFields = [](TapeManagerUi::HeaderFields& f) {
        f.number = "12";
        f.name = "RENAMED";
    };
    ASSERT_TRUE(manager.EditHeader(0));
    EXPECT_EQ(ui.shownHeaders.back().number, "07");
    EXPECT_EQ(ui.shownHeaders.back().name, "GAME");
    EXPECT_EQ(ui.shownHeaders.back().start, 0x2401);
    EXPECT_EQ(ui.shownHeaders.back().length, 99);
    EXPECT_EQ(ui.rowChanges, std::vector<int>{0});
    EXPECT_EQ(manager.RowAt(0).file, "12/? RENAMED ");
    EXPECT_EQ(manager.RowAt(0).stateImage, TapeManager::kNoImage);
    EXPECT_EQ(manager.InfoTip(0), "");
    EXPECT_TRUE(manager.GetControls().saveTape);
}

TEST_F(TapeManagerTest, RepairingMarksTheBlockWithoutEnablingSave)
{
    Bytes bad = FileBytes(tapePath);
    bad[2 + 63 + 2 + 100] ^= 1;
    WriteBytes(tapePath, bad);
    Open(tapePath);
    EnterEditMode();
    EXPECT_TRUE(manager.GetPopupItems({0}).repairBlockCrc);
    manager.RepairBlockSum(0);
    EXPECT_EQ(manager.RowAt(0).stateImage, TapeManager::kNoImage);
    EXPECT_TRUE(manager.IsChanged());
    EXPECT_FALSE(manager.GetControls().saveTape);
    EXPECT_TRUE(manager.Blocks().front().repaired);

    ui.files = {dir / "raw.bin"};
    ASSERT_TRUE(manager.SaveRawData(0));
    Bytes expected = Data(100, 1);
    expected.push_back(ByteSum(expected.data(), expected.size()));
    EXPECT_EQ(FileBytes(dir / "raw.bin"), expected) << "the computed sum";
}

TEST_F(TapeManagerTest, SavesRefuseWhatPtpCannotHold)
{
    const Bytes big(65535, 0x11);
    WriteBytes(dir / "big.bin", big);
    manager.ToggleEditMode(true);
    ui.files = {dir / "big.bin"};
    ASSERT_TRUE(manager.AddFile(TapeManager::kAddAsHeaderBlock));
    EXPECT_EQ(manager.Blocks().front().length, 0xFFFE);

    ui.files = {dir / "big.ptp"};
    EXPECT_FALSE(manager.SaveSelection({0}, TapeFormat::kPtp));
    EXPECT_EQ(ui.messages.back(), (FakeUi::Message{Icon::kError, "Súbor '" + dir / "big.ptp" + "' sa nepodarilo vytvoriť!"}));
    EXPECT_FALSE(std::filesystem::exists(dir / "big.ptp"));

    ui.files = {dir / "big.pmd"};
    ASSERT_TRUE(manager.SaveSelection({0}, TapeFormat::kPmd));
    EXPECT_EQ(std::filesystem::file_size(dir / "big.pmd"), 63u + 65536u);

    ui.files = {dir / "whole.ptp"};
    EXPECT_FALSE(manager.SaveTape());
    EXPECT_TRUE(manager.IsEditMode());
    EXPECT_EQ(manager.BlockCount(), 1);
}

// A PMD tape whose header announces more bytes than the file holds after it: its body, saved
// as the header says, cannot be given whole.
// A PMD tape whose last body is cut short is saved with the bytes found, its header unchanged: the
// file opens as the list showed it, so nothing is asked.
TEST_F(TapeManagerTest, APmdTapeWhoseLastBodyIsCutShortIsSavedAsFound)
{
    Bytes tape;
    const PtpHeader header = MakePtpHeader(1, '?', 0, 99, "SHORT");
    AppendHeaderBytes(tape, header);
    tape.resize(tape.size() + 10, 0x41);
    WriteBytes(dir / "short.pmd", tape);
    Open(dir / "short.pmd");
    manager.ToggleEditMode(true);
    ui.files = {dir / "out.ptp"};
    EXPECT_TRUE(manager.SaveTape());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.questions.empty());
    Bytes want;
    AppendHeaderRecord(want, header);
    AppendPtpRecord(want, Bytes(10, 0x41).data(), 10);
    EXPECT_EQ(FileBytes(dir / "out.ptp"), want);
    EXPECT_EQ(manager.CurrentTapeFile(), dir / "out.ptp");
    EXPECT_EQ(manager.InfoTip(0), "Chybná dĺžka tela súboru - 8 (0008h)");
}

// An added file is read once, as it is added: the save writes the bytes it had then, whatever
// became of it.
TEST_F(TapeManagerTest, AnAddedFileIsSavedWithTheBytesItHadWhenAdded)
{
    const Bytes data = Data(10, 1);
    WriteBytes(dir / "plain.bin", data);
    manager.ToggleEditMode(true);
    for (const int kind : {TapeManager::kAddAsHeaderBlock, TapeManager::kAddAsHeadless}) {
        ui.files = {dir / "plain.bin"};
        ASSERT_TRUE(manager.AddFile(kind));
    }
    WriteBytes(dir / "plain.bin", Data(30, 2));
    ui.files = {dir / "out.ptp"};
    ASSERT_TRUE(manager.SaveTape());
    Bytes want;
    AppendHeaderRecord(want, MakePtpHeader(0, '?', 0, 9, "PLAIN"));
    Bytes body = data;
    body.push_back(ByteSum(data.data(), data.size()));
    AppendPtpRecord(want, body.data(), body.size());
    AppendPtpRecord(want, data.data(), data.size());
    EXPECT_EQ(FileBytes(dir / "out.ptp"), want);
}

// A PTP header whose body record disagrees is saved with that record as it was read, never
// with more or fewer bytes from the body's offset; so are its raw data.
TEST_F(TapeManagerTest, AHeaderWhoseBodyDisagreesIsSavedAsItWasFound)
{
    Bytes tape;
    AppendHeaderRecord(tape, MakePtpHeader(1, '?', 0, 4, "ODD"));
    const Bytes body = Data(9, 1);
    AppendPtpRecord(tape, body.data(), body.size());
    WriteBytes(dir / "odd.ptp", tape);
    Open(dir / "odd.ptp");
    ASSERT_EQ(manager.Blocks().front().actualLength, 7);
    ui.files = {dir / "odd-copy.ptp"};
    ASSERT_TRUE(manager.SaveSelection({0}, TapeFormat::kPtp));
    EXPECT_EQ(FileBytes(dir / "odd-copy.ptp"), tape);
    EXPECT_TRUE(ui.questions.empty());
    ui.files = {dir / "odd.bin"};
    ASSERT_TRUE(manager.SaveRawData(0));
    EXPECT_EQ(FileBytes(dir / "odd.bin"), body);
}

TEST_F(TapeManagerTest, AnEmptyFileAsAHeaderBlockCannotPassTheDialog)
{
    WriteWholeFile(dir / "empty.bin", "");
    manager.ToggleEditMode(true);
    ui.files = {dir / "empty.bin"};
    EXPECT_FALSE(manager.AddFile(TapeManager::kAddAsHeaderBlock));
    ASSERT_EQ(ui.shownHeaders.size(), 1u);
    EXPECT_EQ(ui.shownHeaders[0].length, 0);
    EXPECT_EQ(ui.shownHeaders[0].name, "EMPTY");
    EXPECT_EQ(ui.shownHeaders[0].type, "?");
    EXPECT_EQ(ui.shownHeaders[0].number, "00");
    EXPECT_EQ(manager.BlockCount(), 0);

    ui.files = {dir / "empty.bin"};
    ASSERT_TRUE(manager.AddFile(TapeManager::kAddAsHeadless));
    EXPECT_EQ(manager.Blocks().front().length, 0);
}

// ---- Playing and recording on the fake device ----

constexpr auto kOut = StreamDirection::kOutput;
constexpr auto kIn = StreamDirection::kInput;

// The device plays frames, and the window's pump timer takes up its buffers meanwhile.
void Play(FakeAudioBackend& backend, TapeManager& manager, unsigned long frames)
{
    for (unsigned long done = 0; done < frames; done += 2048) {
        backend.Run(kOut, std::min(2048UL, frames - done));
        manager.PumpAudio();
    }
}

TEST_F(TapeManagerTest, PlaysTheTapeIntoTheDevice)
{
    Open(tapePath);
    manager.SetAutoStop(TapePlayer::kStopAtEnd);
    manager.Play();
    ASSERT_TRUE(manager.IsPlaying());
    EXPECT_EQ(backend.LastFormat(kOut), (StreamFormat{43200, 1, SampleType::kU8}));
    EXPECT_TRUE(ui.timers[static_cast<int>(Timer::kAudioPump)]);
    EXPECT_EQ(manager.TimePlayed(), "0:00");
    EXPECT_EQ(manager.TimeTotal(), "/ 0:04");
    EXPECT_TRUE(ui.timers[static_cast<int>(Timer::kTimeCounter)]);
    const TapeManager::Controls busy = manager.GetControls();
    EXPECT_FALSE(busy.editTape);
    EXPECT_FALSE(busy.record);
    EXPECT_FALSE(busy.checkPhase);
    EXPECT_TRUE(busy.insertTape);

    Play(backend, manager, 43200 * 3 + 100);
    manager.TimeCounterTick();
    EXPECT_EQ(manager.TimePlayed(), "0:03") << "counted from the output's time";

    while (manager.PumpAudio())
        backend.Run(kOut, 8192);
    EXPECT_FALSE(manager.IsPlaying()) << "the tape ended";
    EXPECT_EQ(manager.PlayIndex(), 0);
    EXPECT_EQ(manager.TimePlayed(), "0:00");
    EXPECT_EQ(manager.TimeTotal(), "/ 0:00");
    // the device got what the player gives, and nothing more than silence after it
    const Bytes expected = PlayTape(LoadTape(tapePath), false);
    ASSERT_GE(backend.played.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), backend.played.begin()));
    EXPECT_EQ(std::count(backend.played.begin() + static_cast<std::ptrdiff_t>(expected.size()), backend.played.end(), 0x80),
              static_cast<std::ptrdiff_t>(backend.played.size() - expected.size()));
}

TEST_F(TapeManagerTest, StopAndADoubleClickEndPlaying)
{
    Open(tapePath);
    manager.Play();
    Play(backend, manager, 10000);
    manager.Stop(true);
    EXPECT_FALSE(manager.IsPlaying());
    EXPECT_FALSE(backend.IsOpen(kOut)) << "cut at once";
    EXPECT_EQ(manager.TimeTotal(), "/ 0:00");

    manager.Play();
    Play(backend, manager, 10000);
    manager.MovePlayCursor(2);
    EXPECT_FALSE(manager.IsPlaying());
    EXPECT_TRUE(backend.IsOpen(kOut)) << "the queued buffers play out";
    EXPECT_EQ(manager.PlayIndex(), 2);
    for (int i = 0; i < 10 && manager.PumpAudio(); ++i)
        backend.Run(kOut, 8192);
    EXPECT_FALSE(backend.IsOpen(kOut));

    backend.refuseStart = true;
    manager.Play();
    EXPECT_FALSE(manager.IsPlaying());
    EXPECT_EQ(ui.messages.back(), (FakeUi::Message{Icon::kError, "Nepodarilo sa inicializovať prehrávacie audio zariadenie!"}));
}

// The list holds the bytes its blocks were loaded with: a tape whose file is gone plays as it
// was loaded.
TEST_F(TapeManagerTest, PlayingGoesOnFromTheListWhenTheFileIsGone)
{
    Open(tapePath);
    const Bytes expected = PlayTape(LoadTape(tapePath), false, TapePlayer::kStopAtEnd, 1);
    manager.SetAutoStop(TapePlayer::kStopAtEnd);
    manager.MovePlayCursor(1);
    std::filesystem::remove(tapePath);
    manager.Play();
    ASSERT_TRUE(manager.IsPlaying());
    while (manager.PumpAudio())
        backend.Run(kOut, 8192);
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_GE(backend.played.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), backend.played.begin()));
}

class Recording : public TapeManagerTest {
protected:
    // The device hears the records, then a pilot long enough to end the last one.
    void Hear(const std::vector<Bytes>& records)
    {
        RecordedLine line;
        for (const Bytes& record : records) {
            line.Record(record);
            line.End();
        }
        backend.recordSource.insert(backend.recordSource.end(), line.samples.begin(), line.samples.end());
    }
    void RunInput()
    {
        while (backend.recordPosition < backend.recordSource.size() && backend.Run(kIn, 8192)) {
            manager.PumpAudio();
            manager.ProcessQueueTick();
        }
        manager.PumpAudio();
        manager.ProcessQueueTick();
    }
};

TEST_F(Recording, AppendsRecordsToANewTape)
{
    const std::string target = dir / "rec.ptp";
    ui.files = {target};
    manager.Record();
    ASSERT_TRUE(manager.IsRecording());
    EXPECT_EQ(ui.dialogs.back().title, "Uložiť ako...");
    EXPECT_EQ(backend.LastFormat(kIn), (StreamFormat{36000, 1, SampleType::kU8}));
    EXPECT_TRUE(ui.timers[static_cast<int>(Timer::kProcessQueue)]);
    const TapeManager::Controls busy = manager.GetControls();
    EXPECT_FALSE(busy.play || busy.insertTape || busy.newTape || busy.editTape || busy.checkPhase || busy.autoStop);

    Bytes header;
    AppendHeaderBytes(header, MakePtpHeader(5, '?', 0x2401, 11, "GAME"));
    const Bytes body = Data(13, 1);
    const Bytes headless = Data(25, 2);
    Hear({header, body, headless});
    RunInput();
    EXPECT_EQ(manager.BlockCount(), 2);
    EXPECT_GE(ui.scrolls, 1);
    EXPECT_EQ(manager.PlayIndex(), -1) << "the cursor waits for the end of recording";

    manager.StopRecording();
    EXPECT_FALSE(manager.IsRecording());
    EXPECT_FALSE(ui.timers[static_cast<int>(Timer::kProcessQueue)]);
    EXPECT_EQ(manager.Decoder().GetLoadState(), TapeDecoder::LoadState::kIdle);
    EXPECT_EQ(manager.PlayIndex(), 0);
    Bytes expected = PtpRecord(header);
    for (const Bytes& b : {body, headless}) {
        const Bytes r = PtpRecord(b);
        expected.insert(expected.end(), r.begin(), r.end());
    }
    EXPECT_EQ(FileBytes(target), expected);

    // a PTP tape that begins with a header block takes further records without a question
    const size_t dialogs = ui.dialogs.size();
    manager.Record();
    EXPECT_EQ(ui.dialogs.size(), dialogs);
    Hear({Data(30, 3)});
    RunInput();
    manager.StopRecording();
    EXPECT_EQ(manager.BlockCount(), 3);
}

// A header record waits for its body, so that each append adds a whole block that reads back. A
// stop before its body ends writes it with the body found so far, none or a few bytes: a block
// marked as cut, after which the next recording is added as a block of its own.
TEST_F(Recording, AStopBeforeTheBodyEndsWritesTheBlockCutAndTakesTheNextRecording)
{
    for (const Bytes& heard : {Bytes{}, Data(4, 2)}) {
        SCOPED_TRACE(heard.size());
        const std::string target = dir / ("rec" + std::to_string(heard.size()) + ".ptp");
        manager.NewTape();
        ui.files = {target};
        manager.Record();
        ASSERT_TRUE(manager.IsRecording());
        Bytes header;
        AppendHeaderBytes(header, MakePtpHeader(5, '?', 0x2401, 11, "GAME"));
        RecordedLine line;
        line.Record(header);
        line.End();
        if (!heard.empty())
            line.Record(heard);   // the body's first bytes, and the stop
        backend.recordSource.insert(backend.recordSource.end(), line.samples.begin(), line.samples.end());
        RunInput();
        EXPECT_FALSE(std::filesystem::exists(target));
        manager.StopRecording();
        Bytes cut = PtpRecord(header);
        const Bytes body = PtpRecord(heard);
        cut.insert(cut.end(), body.begin(), body.end());
        EXPECT_EQ(FileBytes(target), cut);
        ASSERT_EQ(manager.BlockCount(), 1);
        EXPECT_EQ(manager.RowAt(0).stateImage, TapeManager::kBodyLengthBad);

        manager.Record();
        ASSERT_TRUE(manager.IsRecording());
        const Bytes next = Data(30, 3);
        Hear({next});
        RunInput();
        manager.StopRecording();
        const Bytes added = PtpRecord(next);
        cut.insert(cut.end(), added.begin(), added.end());
        EXPECT_EQ(FileBytes(target), cut);
        EXPECT_EQ(manager.BlockCount(), 2);
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST_F(Recording, RefusesAPmdTapeAsTarget)
{
    const Bytes pmd = PmdTape(5);
    WriteBytes(dir / "tape.pmd", pmd);
    Open(dir / "tape.pmd");
    ui.files = {dir / "tape.pmd"};
    manager.Record();
    EXPECT_FALSE(manager.IsRecording());
    EXPECT_EQ(ui.dialogs.back().title, "Uložiť ako...") << "a PMD tape asks for a target";
    EXPECT_EQ(ui.messages.back().icon, Icon::kError);
    EXPECT_EQ(ui.messages.back().text, "Súbor '" + dir / "tape.pmd" + "' je páska PMD, do ktorej sa záznam pridať nedá! Vyberte pásku PTP.");
    EXPECT_EQ(FileBytes(dir / "tape.pmd"), pmd);
    EXPECT_FALSE(backend.IsOpen(kIn));
}

// A tape kept shown after a save into a pipe is not what the current tape file holds: a
// recording asks for its tape, so that PTP records never go into the PMD tape it came from.
TEST_F(Recording, AfterASaveIntoAPipeAsksForItsTape)
{
    const Bytes pmd = PmdTape(5);
    WriteBytes(dir / "tape.pmd", pmd);
    Open(dir / "tape.pmd");
    EnterEditMode();
    ui.files = {tapePath};
    ASSERT_TRUE(manager.AddTape());
    manager.DeleteBlocks({0});
    const std::string pipe = dir / "pipe.ptp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    PipeReader reader(pipe);
    ui.answers = {Answer::kYes};
    ui.files = {pipe};
    manager.ToggleEditMode(true);
    reader.Finish();
    ASSERT_FALSE(manager.IsEditMode());
    ASSERT_EQ(manager.CurrentTapeFile(), dir / "tape.pmd");

    const size_t dialogs = ui.dialogs.size();
    ui.files = {""};
    manager.Record();
    EXPECT_EQ(ui.dialogs.size(), dialogs + 1);
    EXPECT_EQ(ui.dialogs.back().title, "Uložiť ako...");
    EXPECT_FALSE(manager.IsRecording());
    EXPECT_EQ(FileBytes(dir / "tape.pmd"), pmd);
}

// The records go into the tape's own file only: a file given its name meanwhile keeps its bytes,
// and the recording ends with the tape's error.
TEST_F(Recording, EndsWhenAnotherFileTakesTheTapesName)
{
    Open(tapePath);
    manager.Record();
    ASSERT_TRUE(manager.IsRecording());
    Hear({Data(30, 4)});
    RunInput();
    ASSERT_EQ(manager.BlockCount(), 4);

    Bytes other;
    AppendHeaderBlock(other, 9, "OTHER", Data(50, 6));
    WriteBytes(dir / "other.ptp", other);
    std::filesystem::rename(dir / "other.ptp", tapePath);
    Hear({Data(40, 5), Data(20, 7)});
    RunInput();
    EXPECT_FALSE(manager.IsRecording());
    EXPECT_FALSE(backend.IsOpen(kIn));
    const std::vector<FakeUi::Message> told = {{Icon::kError, "Súbor '" + tapePath + "' sa nepodarilo vytvoriť!"}};
    EXPECT_EQ(ui.messages, told);
    EXPECT_EQ(FileBytes(tapePath), other);
    EXPECT_EQ(manager.BlockCount(), 1) << "the file at the tape's name is shown";
}

TEST_F(Recording, AShortAppendLeavesTheTapeAsItWas)
{
    Open(tapePath);
    const Bytes before = FileBytes(tapePath);
    manager.Record();
    ASSERT_TRUE(manager.IsRecording());
    Hear({Data(300, 4)});
    Bytes after = before;
    const Bytes record = PtpRecord(Data(30, 5));
    after.insert(after.end(), record.begin(), record.end());
    EXPECT_TRUE(InChildWithFileSizeLimit(before.size() + 100, [&] {
        RunInput();
        const bool told = ui.messages.back() ==
                          FakeUi::Message{Icon::kError, "Súbor '" + tapePath + "' sa nepodarilo vytvoriť!"};
        const bool asItWas = FileBytes(tapePath) == before;
        // The tape cut back is still the recording's: a record that fits goes on into it.
        Hear({Data(30, 5)});
        RunInput();
        return told && asItWas && manager.IsRecording() && ui.messages.size() == 1 && FileBytes(tapePath) == after;
    }));
    EXPECT_EQ(FileBytes(tapePath), after);
    manager.StopRecording();
}

struct RecordedIntoCase {
    const char* name;
    Bytes (*tape)();
};

class RecordedBlocks : public Recording, public ::testing::WithParamInterface<RecordedIntoCase> {};

// The blocks recorded into a tape are shown as its file then holds them, in the list a new open
// of the file gives, whether they come from the bytes appended or the file is read again.
TEST_P(RecordedBlocks, ShowAsTheFileHoldsThem)
{
    WriteBytes(tapePath, GetParam().tape());
    Open(tapePath);
    manager.Record();
    ASSERT_TRUE(manager.IsRecording());
    Bytes header;
    AppendHeaderBytes(header, MakePtpHeader(5, '?', 0x2401, 11, "REC"));
    Hear({header, Data(13, 1), Data(25, 2), Data(12, 3)});
    RunInput();

    FakeUi freshUi;
    FakeAudioBackend freshBackend;
    TapeManager fresh{freshUi, freshBackend};
    fresh.Create();
    freshUi.files = {tapePath};
    fresh.InsertTape();
    ASSERT_EQ(manager.BlockCount(), fresh.BlockCount());
    for (int i = 0; i < fresh.BlockCount(); ++i) {
        EXPECT_EQ(manager.RowAt(i).file, fresh.RowAt(i).file) << i;
        EXPECT_EQ(manager.RowAt(i).length, fresh.RowAt(i).length) << i;
        EXPECT_EQ(manager.RowAt(i).stateImage, fresh.RowAt(i).stateImage) << i;
    }
    EXPECT_TRUE(ui.messages.empty());
    manager.StopRecording();
    EXPECT_EQ(manager.BlockCount(), fresh.BlockCount());
}

INSTANTIATE_TEST_SUITE_P(Table, RecordedBlocks,
                         ::testing::Values(RecordedIntoCase{"Tape",
                                                            [] {
                                                                Bytes tape;
                                                                AppendHeaderBlock(tape, 7, "GAME", Data(100, 1));
                                                                return tape;
                                                            }}),
                         [](const ::testing::TestParamInfo<RecordedIntoCase>& info) {
                             return std::string(info.param.name);
                         });

struct UnreadTapeCase {
    const char* name;
    Bytes (*tape)();
    std::string (*told)(const std::string& path);   // the refusal, naming its case
    bool shown;        // the tape shown, which takes records as it is; else chosen to record into
};

void PrintTo(const UnreadTapeCase& c, std::ostream* os) { *os << c.name; }

class RecordingRefused : public Recording, public ::testing::WithParamInterface<UnreadTapeCase> {};

// A block recorded into a tape that does not read as blocks to its end would not read back after
// them: the recording does not start, the message says why, and the file keeps its bytes.
TEST_P(RecordingRefused, IntoATapeThatStopsReading)
{
    const std::string path = dir / "rec.ptp";
    const Bytes tape = GetParam().tape();
    WriteBytes(path, tape);
    if (GetParam().shown)
        Open(path);
    else
        manager.NewTape();
    ui.files = {path};
    manager.Record();
    EXPECT_FALSE(manager.IsRecording());
    EXPECT_FALSE(backend.IsOpen(kIn));
    const std::vector<FakeUi::Message> told = {{Icon::kError, GetParam().told(path)}};
    EXPECT_EQ(ui.messages, told);
    EXPECT_EQ(FileBytes(path), tape);
}

Bytes GameTape()
{
    Bytes tape;
    AppendHeaderBlock(tape, 7, "GAME", Data(100, 1));
    return tape;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordingRefused,
    ::testing::Values(UnreadTapeCase{"AByteAfterTheTapeShown",
                                     [] {
                                         Bytes tape = GameTape();
                                         tape.push_back(0);
                                         return tape;
                                     },
                                     [](const std::string& path) {
                                         return "Páska v súbore '" + path +
                                                "' má od bajtu 168 bajty, ktoré netvoria celý záznam: blok pridaný za "
                                                "ne by sa späť neprečítal; nič sa nezapísalo!";
                                     },
                                     true},
                      UnreadTapeCase{"AHeaderWithoutItsBody",
                                     [] {
                                         Bytes tape = GameTape();
                                         AppendHeaderRecord(tape, MakePtpHeader(8, '?', 0, 10, "LONE"));
                                         return tape;
                                     },
                                     [](const std::string& path) {
                                         return "Páska v súbore '" + path +
                                                "' končí záznamom hlavičky bez tela, ktorý začína na bajte 168: blok "
                                                "pridaný zaň by sa prečítal ako jeho telo; nič sa nezapísalo!";
                                     },
                                     true},
                      // A first record that runs past the end: no tape.
                      UnreadTapeCase{"NoTapeChosen", [] { return Bytes(100, 0xEE); },
                                     [](const std::string& path) {
                                         return "Súbor '" + path +
                                                "' neobsahuje pásku (má 100 B a nečíta sa ako žiadny blok): blok "
                                                "pridaný na jeho koniec by sa späť neprečítal; nič sa nezapísalo!";
                                     },
                                     false}),
    [](const ::testing::TestParamInfo<UnreadTapeCase>& info) { return std::string(info.param.name); });

// A tape file chosen to record into is added to, never replaced: the dialog asks nothing of it,
// and a question says so before the recording starts; only Yes starts it.
TEST_F(Recording, IntoAChosenTapeAsksBeforeAddingToIt)
{
    // A tape that begins with a headless block takes no recording as it is shown.
    Bytes tape;
    AppendHeadless(tape, Data(70, 1));
    WriteBytes(tapePath, tape);
    for (const Answer answer : {Answer::kNo, Answer::kYes}) {
        manager.NewTape();
        ui.files = {tapePath};
        ui.answers = {answer};
        ui.questions.clear();
        manager.Record();
        EXPECT_FALSE(ui.dialogs.back().overwritePrompt);
        EXPECT_EQ(ui.questions, std::vector<std::string>{"Súbor '" + tapePath +
                                                         "' už obsahuje pásku: nahraté bloky sa pridajú na jej "
                                                         "koniec. Pridať ich?"});
        EXPECT_EQ(manager.IsRecording(), answer == Answer::kYes);
        manager.StopRecording();
        EXPECT_EQ(FileBytes(tapePath), tape);
    }
    EXPECT_TRUE(ui.messages.empty());
}

// A tape is read back after each block, so only a regular file takes one: a named pipe that
// nobody reads is refused at once with the tape's error, and it stays a pipe. In a child process,
// so that an open which waits ends the child instead of the test.
TEST_F(Recording, IntoANamedPipeFailsAtOnce)
{
    const std::string pipe = dir / "pipe.ptp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ui.files = {pipe};
    const ChildResult child = RunInChild(
        [&] {
            manager.Record();
            if (!manager.IsRecording())
                return 2;
            Hear({Data(30, 4)});
            RunInput();
            const bool refused = !ui.messages.empty() &&
                                 ui.messages.back() == FakeUi::Message{Icon::kError, "Súbor '" + pipe + "' sa nepodarilo vytvoriť!"};
            manager.StopRecording();
            return refused ? 0 : 1;
        },
        {.timeoutSeconds = 20});
    EXPECT_EQ(child.status, 0) << "-1: an open waited for the pipe's reader";
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

TEST_F(Recording, FailsWithoutADevice)
{
    backend.refuseStart = true;
    ui.files = {dir / "rec.ptp"};
    manager.Record();
    EXPECT_FALSE(manager.IsRecording());
    EXPECT_EQ(ui.messages.back(), (FakeUi::Message{Icon::kError, "Nepodarilo sa inicializovať záznamové audio zariadenie!"}));
    EXPECT_TRUE(manager.GetControls().record);
}

TEST_F(TapeManagerTest, ClosingStopsPlayingAndRecordingAtOnce)
{
    Open(tapePath);
    manager.Play();
    EXPECT_TRUE(manager.CloseRequested());
    EXPECT_FALSE(backend.IsOpen(kOut));

    manager.Record();
    ASSERT_TRUE(manager.IsRecording());
    EXPECT_TRUE(manager.CloseRequested());
    EXPECT_FALSE(manager.IsRecording());
    EXPECT_FALSE(backend.IsOpen(kIn));

    EnterEditMode();
    manager.DeleteBlocks({0});
    ui.answers = {Answer::kCancel};
    EXPECT_FALSE(manager.CloseRequested());
    EXPECT_TRUE(manager.IsEditMode());
    ui.answers = {Answer::kNo};
    EXPECT_TRUE(manager.CloseRequested());
}

// ---- Tarnwick's writers in the table every writer of a file the user names is run through ----

// A manager in edit mode on a tape of two blocks, whose dialogs answer the output; the
// command's status: 0, or 1 when it failed.
WriterCase TarnwickRow(const char* writer, const char* output, std::function<bool(TapeManager&)> save)
{
    return WriterCase{.writer = writer,
                      .prepare = [output](const std::string& folder) {
                          Bytes tape;
                          AppendHeaderBlock(tape, 7, "GAME", Data(100, 1));
                          AppendHeaderBlock(tape, 42, "DATA", Data(3000, 3), 0x8000);
                          WriteBytes(folder + "tape.ptp", tape);
                          return std::string(output);
                      },
                      .run = [save](const std::string& folder, const std::string& path) {
                          FakeUi ui;
                          FakeAudioBackend backend;
                          TapeManager manager{ui, backend};
                          manager.Create();
                          ui.files = {folder + "tape.ptp"};
                          manager.InsertTape();
                          manager.ToggleEditMode(true);
                          ui.files = {path};
                          return save(manager) ? 0 : 1;
                      },
                      .failureStatus = 1,
                      .opensWithoutWaiting = true};
}

INSTANTIATE_TEST_SUITE_P(Tarnwick, WriterOutput, ::testing::Values(
    TarnwickRow("tape save", "saved.ptp", [](TapeManager& m) { return m.SaveTape(); }),
    TarnwickRow("blocks as PMD", "blocks.pmd", [](TapeManager& m) { return m.SaveSelection({0, 1}, TapeFormat::kPmd); }),
    TarnwickRow("raw data", "raw.bin", [](TapeManager& m) { return m.SaveRawData(1); })));

}  // namespace
