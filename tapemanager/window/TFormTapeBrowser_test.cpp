/*
 * Tests drive a TFormTapeBrowser window on a FakeAudioBackend, with the file dialog, message box
 * and header dialog replaced by scripted lambdas. The lambdas pop queued file names and answers,
 * and log every dialog request and box they are shown. Each test writes a tape into a temporary
 * folder with the builder helpers and opens it through SBtnInsertTapeClick. It then reads cells,
 * button states, the window title and the logged boxes. Parameterised suites cover long-list
 * actions, which selections may be saved as PMD, and names typed into Qt's real save dialog. SetUp
 * installs the runners before it builds the window, and TearDown destroys the window before it
 * restores the runners.
 */
#include "TFormTapeBrowser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QTableView>

#include "TFormEditTapeHeader.h"
#include "fake_audio_backend.h"
#include "tape_record.h"
#include "tarnwick_boxes.h"
#include "tarnwick_test_support.h"
#include "tarnwick_texts.h"
#include "common/app_paths.h"
#include "common/test_support.h"
#include "common/ui/file_dialog_test_support.h"
#include "common/ui/lazy_list_model.h"
#include "common/ui/list_view_test_support.h"
#include "common/ui/long_list_test_support.h"
#include "common/ui/test_app.h"
#include "common/ui/text_fit_test_support.h"

namespace {

using namespace tarnwick_test;
using Answer = TapeManagerUi::Answer;
using Icon = TapeManagerUi::Icon;

// Tarnwick's window with scripted dialogs and boxes on the fake device.
class WindowTest : public ::testing::Test {
protected:
    // Every runner is swapped in before the window exists, so any dialog or box the constructor or
    // a later click raises reaches the script and not a real Qt dialog. The previous runners are
    // kept for TearDown.
    void SetUp() override
    {
        TestApp();
        ReadVersionInfo();
        // Every request is logged, even when it yields nothing. An empty queue answers false, as a
        // cancelled dialog would. A queued empty string is also a cancel because the result is
        // !chosen.empty(): files = {""} pops "" and returns false.
        oldFiles = SetFileDialogRunner([this](QWidget*, const TapeManagerUi::FileDialog& dialog, std::string& chosen) {
            dialogs.push_back(dialog);
            if (files.empty())
                return false;
            chosen = files.front();
            files.pop_front();
            return !chosen.empty();
        });
        // Every box is logged. Queued answers are used in order, and once they run out each
        // further box, question or not, gets kCancel.
        oldBoxes = SetBoxRunner([this](QWidget*, const TarnwickBox& box) {
            boxes.push_back(box);
            const Answer a = answers.empty() ? Answer::kCancel : answers.front();
            if (!answers.empty())
                answers.pop_front();
            return a;
        });
        // Runs the test's editHeader hook, if one is set, to fill the fields. It then calls
        // FormCloseQuery as closing the dialog would, so the dialog's own checks and any boxes
        // they raise happen before result() is read.
        oldHeader = TFormEditTapeHeader::SetRunner([this](TFormEditTapeHeader& dialog) {
            if (editHeader)
                editHeader(dialog);
            dialog.FormCloseQuery();
            return dialog.result();
        });
        window = std::make_unique<TFormTapeBrowser>(backend);

        // The default tape has three blocks: header 7 "GAME" with 100 data bytes, a headless block
        // of 20 bytes, and header 42 "DATA" with 300 bytes starting at 0x8000. ListsTheTapesBlocks
        // shows the last one as "299 (012Bh)".
        Bytes tape;
        AppendHeaderBlock(tape, 7, "GAME", Data(100, 1));
        AppendHeadless(tape, Data(20, 2));
        AppendHeaderBlock(tape, 42, "DATA", Data(300, 3), 0x8000);
        WriteBytes(tapePath, tape);
    }
    // The window is reset first, so that anything it raises while being destroyed still goes to
    // the scripted runners.
    void TearDown() override
    {
        window.reset();
        SetFileDialogRunner(oldFiles);
        SetBoxRunner(oldBoxes);
        TFormEditTapeHeader::SetRunner(oldHeader);
    }

    // A missing child fails the test with its name and still returns nullptr, so the callers below
    // then dereference null.
    template <typename T>
    T* Find(const char* name) const
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QTableView* List() const { return Find<QTableView>("ListViewTape"); }
    QString Cell(int row, int column) const { return listview::Text(List(), row, column); }
    bool Enabled(const char* name) const { return Find<QWidget>(name)->isEnabled(); }
    bool Checked(const char* name) const { return Find<QToolButton>(name)->isChecked(); }
    bool ItemEnabled(const char* name) const { return Find<QAction>(name)->isEnabled(); }

    // Queues exactly one path, so the insert click's file dialog receives it. Any names left over
    // from earlier steps are discarded.
    void Open(const std::string& path)
    {
        files = {path};
        window->SBtnInsertTapeClick();
    }
    // Clearing first makes the given rows the whole selection rather than an addition to it.
    void Select(const std::vector<int>& rows)
    {
        List()->clearSelection();
        for (int row : rows)
            listview::Select(List(), row);
    }
    // An ASSERT inside a helper only returns from the helper, and the calling test keeps running
    // after the failure is recorded.
    void EnterEditMode()
    {
        window->SBtnEditTapeClick();
        ASSERT_TRUE(window->Logic().IsEditMode());
    }
    // A tape of the header blocks and headless blocks given as true and false.
    void OpenTapeOf(const std::vector<bool>& headers)
    {
        // Blocks are numbered from 1, and each holds 10 bytes filled with its own number. For
        // example, {true, false} gives header 1 "B" followed by a headless block of ten 2s. Every
        // call rewrites the same mixed.ptp.
        Bytes tape;
        uint8_t n = 1;
        for (bool header : headers) {
            if (header)
                AppendHeaderBlock(tape, n, "B", Data(10, n));
            else
                AppendHeadless(tape, Data(10, n));
            ++n;
        }
        WriteBytes(dir / "mixed.ptp", tape);
        Open(dir / "mixed.ptp");
    }

    // dir has to be declared before tapePath, because members are initialised in declaration order
    // and tapePath is built from dir.
    TempDir dir;
    std::string tapePath = dir / "tape.ptp";
    FakeAudioBackend backend;
    std::unique_ptr<TFormTapeBrowser> window;
    // files and answers are the scripts the runners consume from the front. dialogs and boxes log
    // what the runners were shown.
    std::deque<std::string> files;
    std::deque<Answer> answers;
    std::vector<TapeManagerUi::FileDialog> dialogs;
    std::vector<TarnwickBox> boxes;
    // Called by the header runner before the close query. When it is empty, the dialog closes with
    // the values it was opened with.
    std::function<void(TFormEditTapeHeader&)> editHeader;
    // The runners that were in place before SetUp, restored by TearDown.
    FileDialogRunner oldFiles;
    BoxRunner oldBoxes;
    TFormEditTapeHeader::Runner oldHeader;
};

// What a user reads in the window, the list holding a tape of long names and big lengths, at
// the desktop's default font and at 11 pt: every text whole, the list without scrolling
// sideways.
TEST_F(WindowTest, EveryTextReadsWholeWithATapeOfLongNames)
{
    Bytes tape;
    AppendHeaderBlock(tape, 1, "MMMMMMMM", Data(12289, 1), 0x3000);
    AppendHeaderBlock(tape, 42, "WWWWWWWW", Data(40000, 2), 0xFFFF);
    AppendHeaderBlock(tape, 99, "SCRNLOAD", Data(16384, 3), 0xC000);
    AppendHeadless(tape, Data(65535, 4));
    WriteBytes(dir / "long.ptp", tape);
    // The font is saved so it can be restored at the end. The test changes the application-wide
    // font, which later tests would otherwise inherit.
    const QFont defaultFont = QApplication::font();
    // A size of 0 stands for the desktop's default font, which is left unchanged.
    for (int pointSize : {0, 11}) {
        QFont font = defaultFont;
        if (pointSize > 0)
            font.setPointSize(pointSize);
        QApplication::setFont(font);
        // A fresh window is built under each font so its layout is computed with that font, not
        // resized from the previous one.
        window = std::make_unique<TFormTapeBrowser>(backend);
        Open(dir / "long.ptp");
        window->show();
        QApplication::processEvents();
        ASSERT_EQ(listview::Rows(List()), 4);
        EXPECT_EQ(Cell(0, 0), "01/? MMMMMMMM");
        // The 12289-byte header block lists as 12288, which is 3000h.
        EXPECT_EQ(Cell(0, 2), "12288 (3000h)");
        for (const std::string& line : textfit::CutTexts(window.get()))
            ADD_FAILURE() << (pointSize ? "11 pt: " : "default font: ") << line;
        QHeaderView* header = List()->horizontalHeader();
        // The right edge of the last column has to fit inside the viewport, so the list never
        // needs horizontal scrolling.
        EXPECT_LE(header->sectionViewportPosition(2) + header->sectionSize(2), List()->viewport()->width())
            << pointSize;
    }
    // Restores the application font so later tests start from the default.
    QApplication::setFont(defaultFont);
}

TEST_F(WindowTest, ListsTheTapesBlocks)
{
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Páska"));
    EXPECT_FALSE(Enabled("SBtnPlay"));
    Open(tapePath);
    ASSERT_EQ(listview::Rows(List()), 3);
    EXPECT_EQ(Cell(0, 0), "07/? GAME    ");
    EXPECT_EQ(Cell(0, 1), "9217 (2401h)");
    // A headless block shows "..." as its caption and leaves its start column empty.
    EXPECT_EQ(Cell(1, 0), "...");
    EXPECT_EQ(Cell(1, 1), "");
    EXPECT_EQ(Cell(2, 0), "42/? DATA    ");
    EXPECT_EQ(Cell(2, 1), "32768 (8000h)");
    EXPECT_EQ(Cell(2, 2), "299 (012Bh)");
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Páska - tape.ptp"));
    EXPECT_EQ(window->Logic().PlayIndex(), 0);
    EXPECT_TRUE(Enabled("SBtnPlay"));
    EXPECT_TRUE(Checked("SBtnStop"));
    EXPECT_EQ(dialogs.back().title, "Otvoriť pásku...");

    // A file that does not exist empties the list, removes the file name from the title and
    // disables Play and Stop. A pipe that cannot be opened, in AFailedOpenKeepsTheTapeShown, keeps
    // the previous tape instead.
    Open(dir / "missing.ptp");
    EXPECT_EQ(listview::Rows(List()), 0);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Páska"));
    EXPECT_FALSE(Enabled("SBtnPlay"));
    EXPECT_FALSE(Enabled("SBtnStop"));
}

// A file of zeros is a tape of empty records, a block each: a megabyte lists at once. The view
// holds every block, and their rows are made as they come into view, here by the play cursor
// moved far down the tape.
TEST_F(WindowTest, AFileOfZerosListsItsBlocksAsTheyComeIntoView)
{
    const std::string zeros = dir / "zeros.ptp";
    WriteBytes(zeros, {});
    // Grows the empty file to 1048576 zero bytes, which lists as 524287 empty blocks.
    std::filesystem::resize_file(zeros, 1 << 20);
    Open(zeros);
    window->show();
    ASSERT_EQ(window->Logic().BlockCount(), (1 << 19) - 1);
    EXPECT_EQ(listview::Rows(List()), window->Logic().BlockCount());
    EXPECT_EQ(Cell(0, 0), "...");
    EXPECT_EQ(Cell(0, 2), "0 (0000h)");
    // After opening, the play cursor stands on row 0, so row 0's icon is captured as the cursor
    // mark.
    const QImage cursor = listview::Icon(List(), 0).pixmap(20, 12).toImage();

    const int far = 300000;
    // Row 300000 has not been built yet. Moving the cursor there makes the view build it and
    // scroll to it.
    window->Logic().MovePlayCursor(far);
    EXPECT_EQ(Cell(far, 2), "0 (0000h)");
    EXPECT_EQ(listview::Icon(List(), far).pixmap(20, 12).toImage(), cursor);
    EXPECT_NE(listview::Icon(List(), 0).pixmap(20, 12).toImage(), cursor);
    // Rows without the cursor share one icon object, so row 300001 and row 0 have the same cache
    // key.
    EXPECT_EQ(listview::Icon(List(), far + 1).cacheKey(), listview::Icon(List(), 0).cacheKey())
        << "the rows share their marks";
    EXPECT_TRUE(listview::InView(List(), far)) << "scrolled into view";
}

// A header block and millions of empty ones after it: what a user does on the list answers with
// the whole list.
class LongTapeList : public WindowTest, public ::testing::WithParamInterface<longlist::Action> {};

TEST_P(LongTapeList, AnswersOverEveryBlock)
{
    Bytes tape;
    AppendHeaderBlock(tape, 1, "FIRST", Data(3, 1));
    WriteBytes(dir / "long.ptp", tape);
    // Pads the file after its one header block with zeros up to kTapeBytes, so every block after
    // the first is an empty record.
    std::filesystem::resize_file(dir / "long.ptp", longlist::kTapeBytes);
    Open(dir / "long.ptp");
    window->show();
    longlist::RunAndCheck(*window, GetParam(), window->Logic().BlockCount(), QStringLiteral("01/? FIRST   "));
}

// Each instance is named after its action's name field.
INSTANTIATE_TEST_SUITE_P(Table, LongTapeList, ::testing::ValuesIn(longlist::kActions),
                         [](const auto& info) { return std::string(info.param.name); });

// A typed text is looked for only so far from the current row: a key answers at once on any
// list, and a caption beyond finds nothing.
TEST_F(WindowTest, ATypedKeyLooksForItsRowNearTheCurrentOne)
{
    // the rows after the current one are looked at
    const int game = LazyListModel::kFindRows + 1;
    // Blocks 0 to game-1 are headless and show "...", which a typed 0 never matches. The GAME
    // header therefore sits at row game, which is kFindRows + 1.
    Bytes tape;
    for (int i = 0; i < game; ++i)
        AppendHeadless(tape, {});
    AppendHeaderBlock(tape, 7, "GAME", Data(3, 1));
    WriteBytes(dir / "far.ptp", tape);
    Open(dir / "far.ptp");
    window->show();
    ASSERT_EQ(Cell(game, 0), "07/? GAME    ");

    // From row 0, the header lies kFindRows + 1 rows ahead, beyond the search range, so the
    // current row stays put. From row 1, it lies exactly kFindRows ahead and is found.
    listview::SetCurrent(List(), 0);
    QTest::keyClick(List(), Qt::Key_0);
    EXPECT_EQ(List()->currentIndex().row(), 0) << "the block stands past the rows looked at";
    listview::SetCurrent(List(), 1);
    QTest::keyClick(List(), Qt::Key_0);
    EXPECT_EQ(List()->currentIndex().row(), game);
}

// A pipe holds no tape to open: its box comes, and the tape shown stays with its caption.
TEST_F(WindowTest, AFailedOpenKeepsTheTapeShown)
{
    Open(tapePath);
    const std::string pipe = dir / "pipe.ptp";
    // A FIFO exists on disk but holds no tape. Opening it must raise the error box and leave the
    // three-row tape, its title and Play as they were.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Open(pipe);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Chyba");
    EXPECT_EQ(boxes[0].text, "Súbor '" + pipe + "' sa nepodarilo otvoriť!");
    EXPECT_EQ(boxes[0].icon, Icon::kError);
    EXPECT_EQ(listview::Rows(List()), 3);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Páska - tape.ptp"));
    EXPECT_TRUE(Enabled("SBtnPlay"));
}

TEST_F(WindowTest, LeavingEditModeAsksAboutChanges)
{
    Open(tapePath);
    EnterEditMode();
    EXPECT_TRUE(Checked("SBtnEditTape"));
    EXPECT_FALSE(Enabled("SBtnPlay"));
    EXPECT_FALSE(Enabled("SBtnInsertTape"));
    EXPECT_FALSE(Enabled("SBtnRec"));
    EXPECT_TRUE(Enabled("SBtnAdd"));
    // Deletes the headless block, leaving 2 rows and making the tape unsaved, which enables Save.
    Select({1});
    window->SBtnDeleteClick();
    EXPECT_EQ(listview::Rows(List()), 2);
    EXPECT_TRUE(Enabled("SBtnSaveTape"));

    // Cancel keeps edit mode and the edits. No, below, leaves edit mode and reloads the tape's
    // three rows.
    answers = {Answer::kCancel};
    window->SBtnEditTapeClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Otázka");
    EXPECT_EQ(boxes[0].text, "Obsah pásky sa zmenil a nebol uložený. Uložiť?");
    EXPECT_EQ(boxes[0].icon, Icon::kQuestion);
    EXPECT_TRUE(boxes[0].question);
    EXPECT_TRUE(Checked("SBtnEditTape")) << "Cancel keeps edit mode";

    answers = {Answer::kNo};
    window->SBtnEditTapeClick();
    EXPECT_FALSE(Checked("SBtnEditTape"));
    EXPECT_EQ(listview::Rows(List()), 3) << "the edits are dropped";
    EXPECT_TRUE(Enabled("SBtnPlay"));
}

TEST_F(WindowTest, LeavingEditModeAfterANewTapeRestoresTheTape)
{
    Open(tapePath);
    EnterEditMode();
    // The new, empty tape also drops the file name from the title. Leaving edit mode then asks
    // nothing, because the empty tape has no changes, and the file's tape comes back.
    window->SBtnNewTapeClick();
    EXPECT_EQ(listview::Rows(List()), 0);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Páska"));
    window->SBtnEditTapeClick();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(window->Logic().IsEditMode());
    EXPECT_EQ(listview::Rows(List()), 3);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Páska - tape.ptp"));
}

// The title bar's close while the question to save the changed tape is open leaves the question
// its window, and once it is answered comes as the close, with the question the close asks: no
// process is left without its window.
TEST_F(WindowTest, ACloseAskedUnderTheSaveQuestionClosesOnceItIsAnswered)
{
    window->show();
    Open(tapePath);
    EnterEditMode();
    Select({1});
    window->SBtnDeleteClick();
    bool closedUnderTheQuestion = true;
    // The first box is the save question. While it is open, the runner tries close(), which must
    // return false and keep the window visible, and then answers Cancel. Any later box is the
    // close's own question and gets No, so the edits are dropped.
    const BoxRunner scripted = SetBoxRunner([&](QWidget*, const TarnwickBox& box) {
        boxes.push_back(box);
        if (boxes.size() > 1)
            return Answer::kNo;   // the close's own question: the edits go
        closedUnderTheQuestion = window->close();
        EXPECT_TRUE(window->isVisible());
        return Answer::kCancel;   // the edit mode stays
    });
    window->SBtnEditTapeClick();
    EXPECT_FALSE(closedUnderTheQuestion);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Logic().IsEditMode());
    // Processing events lets the deferred close run. It asks its question, the second box, and the
    // window hides and leaves edit mode.
    QApplication::processEvents();
    // SetBoxRunner returns the replaced runner, so passing back the saved fixture runner puts it
    // in place again.
    SetBoxRunner(scripted);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Logic().IsEditMode());
}

TEST_F(WindowTest, UpAndDownFollowTheSelection)
{
    OpenTapeOf({true, true, true, true, true});
    EnterEditMode();
    // Rows 1 and 3 with a gap between them can be deleted but not moved, so Up and Down both stay
    // disabled.
    Select({1, 3});
    EXPECT_TRUE(Enabled("SBtnDelete"));
    EXPECT_FALSE(Enabled("SBtnUp"));
    EXPECT_FALSE(Enabled("SBtnDown"));
    Select({1, 2, 3});
    EXPECT_TRUE(Enabled("SBtnUp"));
    EXPECT_TRUE(Enabled("SBtnDown"));
    // Moves the contiguous rows 1 to 3 down by one. Before the move, rows 0 to 4 hold blocks 1 to
    // 5. Block 5 jumps up to row 1, block 2 moves to row 2, the selection follows to rows 2 to 4,
    // and Down disables because the run now ends at the last row.
    window->SBtnDownUpClick(true);
    EXPECT_EQ(Cell(1, 0), "05/? B       ");
    EXPECT_EQ(Cell(2, 0), "02/? B       ");
    EXPECT_TRUE(listview::IsSelected(List(), 2) && listview::IsSelected(List(), 4));
    EXPECT_FALSE(listview::IsSelected(List(), 1));
    EXPECT_FALSE(Enabled("SBtnDown")) << "the run now ends at the last row";
}

// headers lists the tape's blocks in order, true for a header block. pmd is whether Save as PMD
// should be enabled with all of them selected.
struct PmdCase {
    std::vector<bool> headers;
    bool pmd;
};

class PmdSelections : public WindowTest, public ::testing::WithParamInterface<PmdCase> {};

TEST_P(PmdSelections, OfferAPmdFileOnlyWhenItCanHoldThem)
{
    OpenTapeOf(GetParam().headers);
    EnterEditMode();
    std::vector<int> all;
    for (size_t i = 0; i < GetParam().headers.size(); ++i)
        all.push_back(static_cast<int>(i));
    Select(all);
    // Opening the popup is what refreshes the enabled state of its items, so the items are read
    // after it.
    window->PopupMenuPopup();
    EXPECT_EQ(ItemEnabled("PiSaveAsPmd"), GetParam().pmd);
    EXPECT_TRUE(ItemEnabled("PiSaveAsPTP"));
    EXPECT_TRUE(ItemEnabled("PiDelSel"));
    EXPECT_FALSE(ItemEnabled("PiEditHead")) << "more than one row";
    EXPECT_FALSE(ItemEnabled("PiSaveAsRaw"));
}

// {T,F,T} and {F,T} may not be saved as PMD, while {T,F} and {T,T,F,F} may.
INSTANTIATE_TEST_SUITE_P(Table, PmdSelections,
                         ::testing::Values(PmdCase{{true, false, true}, false}, PmdCase{{true, false}, true},
                                           PmdCase{{false, true}, false}, PmdCase{{true, true, false, false}, true}));

// A tape whose last block is empty and has no header (a PTP file cannot keep it) is saved only
// after the question's Yes, asked in a box; then the window names the file saved, lists what it
// holds and asks nothing more.
TEST_F(WindowTest, ASaveThatReadsBackShortAsksInABoxFirst)
{
    Open(tapePath);
    EnterEditMode();
    WriteBytes(dir / "empty.bin", {});
    files = {dir / "empty.bin"};
    // Adds the 0-byte file as a headless block, giving row 3, which is empty.
    window->PiAddFileToTapeClick(TapeManager::kAddAsHeadless);
    ASSERT_EQ(listview::Rows(List()), 4);

    const std::string saved = dir / "saved.ptp";
    files = {saved};
    answers = {Answer::kNo};
    window->SBtnSaveTapeClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Otázka");
    // The question names the file, the 4 blocks written, the 3 that would read back, and block "4"
    // as the one lost.
    EXPECT_EQ(boxes[0].text, tarnwick_text::SaveReadsBack(saved, 4, 3, "4", ""));
    EXPECT_EQ(boxes[0].icon, Icon::kQuestion);
    EXPECT_TRUE(boxes[0].question);
    // No writes nothing, and the tape stays at 4 rows in edit mode.
    EXPECT_FALSE(std::filesystem::exists(saved));
    EXPECT_EQ(listview::Rows(List()), 4);

    files = {saved};
    answers = {Answer::kYes};
    // Yes writes the file, and the list is reloaded from it with 3 rows. The title then names
    // saved.ptp.
    window->SBtnSaveTapeClick();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(listview::Rows(List()), 3);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Páska - saved.ptp"));
    // After the save, leaving edit mode finds nothing unsaved, so no third box appears.
    window->SBtnEditTapeClick();
    EXPECT_FALSE(window->Logic().IsEditMode());
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(listview::Rows(List()), 3);
}

// The selected blocks as a PMD file that would lose one: the popup's command asks in a box first.
TEST_F(WindowTest, ASelectionSavedAsPmdThatReadsBackShortAsksInABoxFirst)
{
    OpenTapeOf({true, false});
    EnterEditMode();
    // A one-byte headless block is appended as row 2. Rows 0 and 2 are selected, and the box
    // reports 2 blocks written, 1 read back, and block "3" lost.
    WriteBytes(dir / "one.bin", {0x11});
    files = {dir / "one.bin"};
    window->PiAddFileToTapeClick(TapeManager::kAddAsHeadless);
    Select({0, 2});
    window->PopupMenuPopup();
    const std::string saved = dir / "part.pmd";
    files = {saved};
    answers = {Answer::kNo};
    window->PiSaveAsPTPClick(0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, tarnwick_text::SaveReadsBack(saved, 2, 1, "3", ""));
    EXPECT_TRUE(boxes[0].question);
    EXPECT_FALSE(std::filesystem::exists(saved));
}

TEST_F(WindowTest, AddsFilesUpTo65535Bytes)
{
    // 65535 bytes is the largest file that can be added. At 65536 bytes the add is refused with a
    // warning, and nothing is added.
    WriteBytes(dir / "max.bin", Bytes(65535, 0x11));
    WriteBytes(dir / "over.bin", Bytes(65536, 0x11));
    EnterEditMode();
    files = {dir / "over.bin"};
    window->PiAddFileToTapeClick(TapeManager::kAddAsHeadless);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Chyba");
    EXPECT_EQ(boxes[0].icon, Icon::kWarning);
    EXPECT_EQ(boxes[0].text, "Súbor '" + dir / "over.bin" +
                                 "' je príliš dlhý!\nMaximálna veľkosť pridávaného súboru je 65535 bytov.");
    EXPECT_EQ(listview::Rows(List()), 0);

    files = {dir / "max.bin"};
    window->PiAddFileToTapeClick(TapeManager::kAddAsHeadless);
    ASSERT_EQ(listview::Rows(List()), 1);
    EXPECT_EQ(Cell(0, 2), "65535 (FFFFh)");

    files = {dir / "max.bin"};
    // The same 65535-byte file added as a header block lists as number 00, named MAX after the
    // file, with length 65534 (FFFEh).
    window->PiAddFileToTapeClick(TapeManager::kAddAsHeaderBlock);
    ASSERT_EQ(listview::Rows(List()), 2);
    EXPECT_EQ(Cell(1, 0), "00/? MAX     ");
    EXPECT_EQ(Cell(1, 2), "65534 (FFFEh)");
    EXPECT_EQ(dialogs.back().title, "Pridať súbor...");

    // A file that cannot be opened raises a warning box, not an error box.
    files = {dir / "missing.bin"};
    window->PiAddFileToTapeClick(TapeManager::kAddAsHeadless);
    EXPECT_EQ(boxes.back().text, "Súbor '" + dir / "missing.bin" + "' sa nepodarilo otvoriť!");
    EXPECT_EQ(boxes.back().icon, Icon::kWarning);
}

TEST_F(WindowTest, SavesABlocksDataWithItsChecksum)
{
    Open(tapePath);
    Select({0});
    window->PopupMenuPopup();
    EXPECT_TRUE(ItemEnabled("PiSaveAsRaw"));
    files = {dir / "raw.bin"};
    // The raw file holds the block's 100 data bytes followed by one byte, ByteSum of those bytes.
    // The dialog is asked to prompt before overwriting.
    window->PiSaveAsRawClick();
    Bytes expected = Data(100, 1);
    expected.push_back(ByteSum(expected.data(), expected.size()));
    EXPECT_EQ(FileBytes(dir / "raw.bin"), expected);
    EXPECT_TRUE(dialogs.back().overwritePrompt);
}

TEST_F(WindowTest, TheHeaderDialogChecksItsFields)
{
    // Each case fills type, name and start. The first four must raise a box with no icon. The
    // malformed start "#24G1" must raise one with a warning icon.
    struct {
        const char* type;
        const char* name;
        const char* start;
        const char* message;
        Icon icon;
    } cases[] = {{" ", "GAME", "#2401", "Zadajte typ súboru.", Icon::kNone},
                 {"\xC3\xA9", "GAME", "#2401", "Nedovolený znak ako typ súboru.", Icon::kNone},
                 {"?", " ", "#2401", "Zadajte meno súboru.", Icon::kNone},
                 {"?", "G\xC3\xA9", "#2401", "Meno obsahuje nedovolené znaky.", Icon::kNone},
                 {"?", "GAME", "#24G1", "Zadajte správne hodnoty ako 'Začiatok' a 'Dĺžka'!", Icon::kWarning}};
    Open(tapePath);
    EnterEditMode();
    for (const auto& c : cases) {
        boxes.clear();
        // Captures the loop's current case by reference. The hook runs within the same iteration,
        // inside PiEditHeadClick.
        editHeader = [&](TFormEditTapeHeader& dialog) {
            dialog.EditType->setText(QString::fromUtf8(c.type));
            dialog.EditName->setText(QString::fromUtf8(c.name));
            dialog.MeStart->setText(QString::fromUtf8(c.start));
        };
        Select({0});
        window->PopupMenuPopup();
        window->PiEditHeadClick();
        ASSERT_EQ(boxes.size(), 1u) << c.message;
        EXPECT_EQ(boxes[0].title, "Chyba");
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].icon, c.icon) << c.message;
    }
    // None of the refused edits changed the tape.
    EXPECT_FALSE(window->Logic().IsChanged());

    // the mask writes a "#" and four places; OK stores the fields
    EXPECT_EQ(window->HeaderDialog().MeStart->inputMask(), "\\#>nnnn;0");
    boxes.clear();
    // Valid values are number 09, name NEW and start #8000. They take effect without a box, row 0
    // becomes "09/? NEW" at 32768 (8000h), and Save enables.
    editHeader = [](TFormEditTapeHeader& dialog) {
        dialog.MeNumber->setText("09");
        dialog.EditName->setText("NEW");
        dialog.MeStart->setText("#8000");
    };
    window->PiEditHeadClick();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Cell(0, 0), "09/? NEW     ");
    EXPECT_EQ(Cell(0, 1), "32768 (8000h)");
    EXPECT_TRUE(Enabled("SBtnSaveTape"));
}

TEST_F(WindowTest, RefusesAPmdTapeAsRecordingTarget)
{
    const Bytes pmd = PmdTape(11);
    WriteBytes(dir / "tape.pmd", pmd);
    Open(dir / "tape.pmd");
    files = {dir / "tape.pmd"};
    // Recording onto a PMD tape is refused with an error box. The record button does not stay
    // down, and the file keeps its bytes.
    window->SBtnRecClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, Icon::kError);
    EXPECT_EQ(boxes[0].title, "Chyba");
    EXPECT_FALSE(Checked("SBtnRec"));
    EXPECT_TRUE(Checked("SBtnStopRec"));
    EXPECT_EQ(FileBytes(dir / "tape.pmd"), pmd);
}

// The line a real machine saves on.
Bytes LineOf(const std::vector<Bytes>& records)
{
    // Each record is followed by End, so every record becomes its own block on the recorded line.
    RecordedLine line;
    for (const Bytes& record : records) {
        line.Record(record);
        line.End();
    }
    return line.samples;
}

void Hear(TFormTapeBrowser& window, FakeAudioBackend& backend)
{
    // Feeds the input in chunks of 8192 until the source is used up or Run returns false. After
    // each chunk, the window's logic pumps the audio and the queue timer handles what was decoded.
    while (backend.recordPosition < backend.recordSource.size() && backend.Run(StreamDirection::kInput, 8192)) {
        window.Logic().PumpAudio();
        window.ProcessQueueTimer();
    }
}

TEST_F(WindowTest, RecordsFromTheDevice)
{
    files = {dir / "rec.ptp"};
    window->SBtnRecClick();
    ASSERT_TRUE(Checked("SBtnRec"));
    EXPECT_FALSE(Enabled("SBtnPlay"));
    EXPECT_FALSE(Enabled("SBtnEditTape"));
    EXPECT_FALSE(Enabled("SBtnInsertTape"));
    EXPECT_EQ(Find<QFrame>("ShapeLoadState")->property("colour").toString(), "red");

    Bytes header;
    // The header describes block 5, type '?', starting at 0x2401 with length 99, named GAME. 101
    // bytes of data follow it.
    AppendHeaderBytes(header, MakePtpHeader(5, '?', 0x2401, 99, "GAME"));
    backend.recordSource = LineOf({header, Data(101, 1)});
    Hear(*window, backend);
    EXPECT_EQ(Find<QLabel>("LblInfo")->text(), "05/? GAME    ");
    // The second info line shows the start and the length in hex: 2401 and 99 as 0063.
    EXPECT_EQ(Find<QLabel>("LblInfo2")->text(), "2401,0063");
    EXPECT_EQ(listview::Rows(List()), 1);
    EXPECT_EQ(Cell(0, 0), "05/? GAME    ");

    window->SBtnStopRecClick();
    EXPECT_FALSE(Checked("SBtnRec"));
    EXPECT_EQ(Find<QFrame>("ShapeLoadState")->property("colour").toString(), "white");
    EXPECT_EQ(Find<QLabel>("LblInfo")->text(), "");
    EXPECT_TRUE(Enabled("SBtnPlay"));
    // Each record is stored as a 2-byte prefix followed by its bytes: 2 + 63 header bytes, plus 2
    // + 101 data bytes.
    EXPECT_EQ(std::filesystem::file_size(dir / "rec.ptp"), 2u + 63 + 2 + 101);
}

TEST_F(WindowTest, AShortAppendLeavesTheTapeAsItWas)
{
    Open(tapePath);
    const Bytes before = FileBytes(tapePath);
    window->SBtnRecClick();
    ASSERT_TRUE(Checked("SBtnRec")) << "a PTP tape that begins with a header takes records at once";
    backend.recordSource = LineOf({Data(300, 2)});
    // Appending the 300-byte record would grow the file past a limit 100 bytes above its size. In
    // the child the write fails with the "could not create" error box, and afterwards the tape's
    // bytes are unchanged.
    EXPECT_TRUE(InChildWithFileSizeLimit(before.size() + 100, [&] {
        Hear(*window, backend);
        return !boxes.empty() && boxes.back().text == "Súbor '" + tapePath + "' sa nepodarilo vytvoriť!" &&
               boxes.back().icon == Icon::kError;
    }));
    EXPECT_EQ(FileBytes(tapePath), before);
    window->SBtnStopRecClick();
}

TEST_F(WindowTest, PlaysIntoTheDevice)
{
    Open(tapePath);
    window->SBtnPlayClick();
    ASSERT_TRUE(Checked("SBtnPlay"));
    EXPECT_FALSE(Checked("SBtnStop"));
    EXPECT_FALSE(Enabled("SBtnEditTape"));
    EXPECT_FALSE(Enabled("CheckPhase"));
    EXPECT_FALSE(Enabled("SBtnRec"));
    EXPECT_EQ(Find<QLabel>("LblTimeElapsed")->text(), "0:00");
    EXPECT_EQ(Find<QLabel>("LblTimeTotal")->text(), "/ 0:04");
    // Thirty output runs of 4320 frames each. The elapsed time is shown as 0:03 once the time
    // counter ticks.
    for (int i = 0; i < 30; ++i) {
        backend.Run(StreamDirection::kOutput, 4320);
        window->Logic().PumpAudio();
    }
    window->TimeCounterTimer();
    EXPECT_EQ(Find<QLabel>("LblTimeElapsed")->text(), "0:03");

    window->SBtnStopClick();
    EXPECT_TRUE(Checked("SBtnStop"));
    EXPECT_FALSE(backend.IsOpen(StreamDirection::kOutput));
    EXPECT_EQ(Find<QLabel>("LblTimeElapsed")->text(), "0:00");
    EXPECT_EQ(Find<QLabel>("LblTimeTotal")->text(), "/ 0:00");
    EXPECT_TRUE(Enabled("SBtnEditTape"));

    // When the backend refuses to start, Play does not stay down, and a box reports that the
    // playback device failed.
    backend.refuseStart = true;
    window->SBtnPlayClick();
    EXPECT_FALSE(Checked("SBtnPlay"));
    EXPECT_EQ(boxes.back().text, "Nepodarilo sa inicializovať prehrávacie audio zariadenie!");
}

TEST_F(WindowTest, TellsItsNameAndVersion)
{
    window->MiAboutClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Tarnwick\nVerzia " + AppVersion);
    EXPECT_EQ(Find<QAction>("MiAbout")->text(), QString::fromUtf8("O programe..."));
}

// Tarnwick's save dialog itself, as a user types a name into it.
using filedialogtest::Lies;

// One row of the typed-save table: what lies at `at` in the folder before the dialog opens, what
// the user types, and the expected result.
struct TypedSaveCase {
    Lies lies;
    const char* at;     // where it lies, in the dialog's folder
    const char* typed;
    const char* saved;  // a relative name lies in the dialog's folder
    bool asked;         // the dialog asked before replacing
};

// gtest prints each case with this, as the typed name over its place.
void PrintTo(const TypedSaveCase& c, std::ostream* os)
{
    *os << '"' << c.typed << "\" over \"" << c.at << '"';
}

class TypedSaveName : public ::testing::TestWithParam<TypedSaveCase> {
protected:
    // Clearing the runner makes ShowFileDialog build Qt's real dialog. Before that, Qt's settings
    // are pointed at a temporary folder so the user's real settings stay untouched.
    void SetUp() override
    {
        TestApp();
        // Qt's dialog writes the user's Qt settings, which every Qt program of that user reads.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(qtConfig.Path()));
        oldFiles = SetFileDialogRunner({});
        // Creates the fifo, file or nothing the case names, at its place in the dialog's folder.
        filedialogtest::MakeWhatLies(GetParam().lies, dir / GetParam().at);
    }
    void TearDown() override { SetFileDialogRunner(oldFiles); }

    TempDir qtConfig;
    TempDir dir;
    FileDialogRunner oldFiles;
};

TEST_P(TypedSaveName, TakesAPipeOrADeviceAsTyped)
{
    const TypedSaveCase& c = GetParam();
    TapeManagerUi::FileDialog request;
    request.save = true;
    request.overwritePrompt = true;
    request.title = "Uložiť ako...";
    request.filter = "Súbory pások (*.ptp)|*.ptp";
    request.defaultExt = "ptp";
    request.folder = dir.Path();
    filedialogtest::FileDialogUser typing;
    typing.TypesAndAccepts(QString::fromUtf8(c.typed));
    std::string chosen;
    ASSERT_TRUE(ShowFileDialog(nullptr, request, chosen));
    // A saved name beginning with '/' is absolute. Any other name is joined to the dialog's
    // folder.
    EXPECT_EQ(chosen, c.saved[0] == '/' ? std::string(c.saved) : dir / c.saved);
    // A non-empty question text means the dialog asked before replacing a file.
    EXPECT_EQ(!typing.question.isEmpty(), c.asked) << typing.question.toStdString();
}

// A fifo is taken as typed, with no suffix and no question. /dev/stdout stays as it is. "tape"
// becomes tape.ptp. Over an existing tape.ptp, the dialog asks first.
INSTANTIATE_TEST_SUITE_P(Table, TypedSaveName, ::testing::Values(
    TypedSaveCase{Lies::kFifo, "tfifo", "tfifo", "tfifo", false},
    TypedSaveCase{Lies::kNothing, "", "/dev/stdout", "/dev/stdout", false},
    TypedSaveCase{Lies::kNothing, "", "tape", "tape.ptp", false},
    TypedSaveCase{Lies::kFile, "tape.ptp", "tape", "tape.ptp", true}));

}  // namespace
