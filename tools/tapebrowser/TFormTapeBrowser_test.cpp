/*
 * Exercises the tape browser window through Qt, mostly by clicking its named buttons and
 * triggering its named actions, then checking the list, caption, settings and message boxes. The
 * fixture points AppDir at test data and opens a fresh settings file with an empty TapeBrowser
 * element. It also swaps the message-box, file-dialog and header-dialog runners for scripted ones,
 * so a test queues answers and file names and later reads back every box shown; TearDown puts each
 * runner back. Tape files are built from header and headless records joined in order, so each test
 * controls exactly which blocks, sums and faults the browser lists.
 */
#include "TFormTapeBrowser.h"

#include "TFormEditTapeHeader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTest>
#include <QTableView>

#include <deque>
#include <filesystem>
#include <thread>
#include <vector>

#include "IifTape.h"
#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/test_support.h"
#include "common/ui/desktop_opener_test_support.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/form_translation.h"
#include "common/ui/list_view_test_support.h"
#include "common/ui/long_list_test_support.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"
#include "tape_record.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reinterprets the byte vector as chars and writes it whole, so each byte reaches the file
// unchanged.
void WriteBytes(const std::string& path, const Bytes& bytes)
{
    WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A header record followed by one body record that holds the data and then its byte sum. The
// header records data size minus one as the length, so {1, 2, 3} gives 2; every caller here passes
// at least one byte.
Bytes HeaderBlock(const char* name, const Bytes& data, bool badHeaderSum = false)
{
    Bytes out;
    // Number 1, type '?' and start 0x8000 are what the list later shows as "01/?" and "32768
    // (8000h)".
    PtpHeader header = MakePtpHeader(1, '?', 0x8000, static_cast<uint16_t>(data.size() - 1), name);
    // Flipping the lowest bit makes the header sum disagree with the header, which the list's tip
    // reports as "Bad header sum".
    if (badHeaderSum)
        header.checksum ^= 1;
    AppendHeaderRecord(out, header);
    Bytes body = data;
    // The sum byte goes after the data, the same body layout that the import test rebuilds to
    // compare the saved bytes.
    body.push_back(ByteSum(data.data(), data.size()));
    AppendPtpRecord(out, body.data(), body.size());
    return out;
}

// One record with no header record before it, which the list shows as "..." in the name column.
Bytes Headless(const Bytes& data)
{
    Bytes out;
    AppendPtpRecord(out, data.data(), data.size());
    return out;
}

// Concatenates the parts in the given order, so the tape's blocks are listed in that order.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class TapeBrowserWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A QApplication has to exist before any widget is made, and each test here makes at least
        // one.
        TestApp();
        // The old AppDir is kept for TearDown; the fixture language is loaded from the test data
        // directory that AppDir now names.
        savedAppDir_ = AppDir;
        AppDir = std::string(ZV_TEST_DATA_DIR) + "/";
        LoadLanguageStore("fixture");
        // Each test starts from a TapeBrowser element with no attributes and no text, which is
        // what SettingsStayUntouchedWhenNeverShownOrPlayed asserts is still the case afterwards.
        WriteWholeFile(dir / "Zoravex.xml", "<?xml version=\"1.0\"?>\n<Zoravex version=\"1\">\n  <TapeBrowser/>\n</Zoravex>\n");
        ASSERT_EQ(SettingsDoc.Open(dir / "Zoravex.xml", "1"), kSettingsOk);
        SettingsNodes = SettingsDoc.Root();
        // Every box request is recorded, and each answer is taken from the front of the queue.
        // With the queue empty the box answers Cancel, so a test that expects a question must
        // queue its answer first.
        savedBoxes_ = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& request) {
            boxes.push_back(request);
            if (answers.empty())
                return BoxResult::Cancel;
            const BoxResult answer = answers.front();
            answers.pop_front();
            return answer;
        });
        // The file dialogs answer with the files in turn; none left cancels.
        savedDialogs_ = SetFileDialogRunner([this](QWidget*, FileDialogRequest& request, QString& chosen) {
            dialogTitles.push_back(request.title);
            if (files.empty())
                return false;
            chosen = QString::fromStdString(files.front());
            files.pop_front();
            return true;
        });
        // The header dialog closes with OK, as the user would press it.
        savedHeaderRunner_ = TFormEditTapeHeader::SetRunner([](TFormEditTapeHeader& dialog) {
            // The runner returns the dialog's own result, so the browser sees whatever BtnOKClick
            // left behind, including a refusal by validation.
            dialog.BtnOKClick();
            return dialog.result();
        });
    }
    void TearDown() override
    {
        // The three runners are put back so later tests and other suites see the real dialogs
        // again.
        SetMessageBoxRunner(savedBoxes_);
        SetFileDialogRunner(savedDialogs_);
        TFormEditTapeHeader::SetRunner(savedHeaderRunner_);
        // The node handle is cleared before the document closes, so nothing keeps referring into a
        // closed document.
        SettingsNodes = pugi::xml_node();
        SettingsDoc.Close();
        FreeLanguage();
        AppDir = savedAppDir_;
    }

    // Looked up again on each call, so after the settings document is reopened it finds the node
    // in the new document.
    pugi::xml_node Element() const { return XmlFindNode(SettingsNodes, "TapeBrowser"); }

    // The window shown in edit mode over a tape of one header block, FIRST, with a block added
    // after it from file by the popup's command: its list.
    QTableView* EditingWithABlockAdded(TFormTapeBrowser& window, const char* command, const std::string& file)
    {
        const std::string first = dir / "first.ptp";
        // FIRST is opened before the window is shown, as the other tests do, and edit mode is
        // entered only once the window is visible.
        WriteBytes(first, HeaderBlock("FIRST", {1, 2, 3}));
        window.OpenTapeFile(first);
        window.show();
        Child<QAbstractButton>(window, "SBtnEditTape")->click();
        // The command's file dialog takes this file. With no file queued it would cancel and add
        // nothing, and the two-row check below would fail.
        files = {file};
        Child<QAction>(window, command)->trigger();
        auto* list = Child<QTableView>(window, "ListViewTape");
        EXPECT_EQ(listview::Rows(list), 2);
        return list;
    }

    template <class T>
    static T* Child(QWidget& window, const char* name)
    {
        // Found by object name; a missing child records a failure naming it but still returns null
        // to the caller.
        T* child = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Joined with "/" to give the paths of every tape, settings and log file a test writes.
    TempDir dir;
    // Each message box the window asked for, in order, with its title, text, icon and buttons.
    std::vector<MessageBoxRequest> boxes;
    // Answers the scripted message boxes give, taken front first.
    std::deque<BoxResult> answers;
    // Paths the scripted file dialogs choose, taken front first; when it is empty a dialog
    // cancels.
    std::deque<std::string> files;
    // Titles of every file dialog opened, recorded even when the dialog cancels.
    std::vector<QString> dialogTitles;

private:
    // Values SetUp replaced, restored by TearDown.
    std::string savedAppDir_;
    MessageBoxRunner savedBoxes_;
    FileDialogRunner savedDialogs_;
    TFormEditTapeHeader::Runner savedHeaderRunner_;
};

TEST_F(TapeBrowserWindow, ListsTheTapeWithItsFaultsAndCaption)
{
    const std::string path = dir / "games.ptp";
    // Three blocks: a good header block, one whose header sum is off, and a headless one. They are
    // listed in that order as rows 0, 1 and 2.
    WriteBytes(path, Join({HeaderBlock("GOOD", {1, 2, 3}), HeaderBlock("BAD", {4}, true), Headless({5, 6})}));
    TFormTapeBrowser window;
    window.OpenTapeFile(path);
    window.show();

    auto* list = Child<QTableView>(window, "ListViewTape");
    ASSERT_EQ(listview::Rows(list), 3);
    EXPECT_EQ(listview::Text(list, 0, 0), "01/? GOOD    ");
    EXPECT_EQ(listview::Text(list, 0, 1), "32768 (8000h)");
    EXPECT_EQ(listview::Text(list, 2, 0), "...");
    EXPECT_EQ(listview::Tip(list, 1), "Bad header sum");
    // The caption is the window's title, a dash, and the file's name without its folder.
    EXPECT_EQ(window.windowTitle(), "Tape - games.ptp");
    EXPECT_TRUE(Child<QAbstractButton>(window, "SBtnPlay")->isEnabled());
    // On opening a tape, play is enabled and stop is the pressed button.
    EXPECT_TRUE(Child<QAbstractButton>(window, "SBtnStop")->isChecked());
    window.hide();
}

// A file of zeros is a tape of empty records, a block each: a megabyte lists at once. The view
// holds every block, and their rows are made as they come into view, here by the play cursor
// moved far down the tape.
TEST_F(TapeBrowserWindow, AFileOfZerosListsItsBlocksAsTheyComeIntoView)
{
    const std::string path = dir / "zeros.ptp";
    // Creates an empty file, which resize_file then extends with zero bytes to 1048576.
    WriteBytes(path, {});
    std::filesystem::resize_file(path, 1 << 20);
    TFormTapeBrowser window;
    window.OpenTapeFile(path);
    window.show();

    auto* list = Child<QTableView>(window, "ListViewTape");
    // 1048576 zero bytes are expected to give 524287 blocks, and the view reports the same row
    // count.
    ASSERT_EQ(window.Logic().BlockCount(), (1 << 19) - 1);
    EXPECT_EQ(listview::Rows(list), window.Logic().BlockCount());
    EXPECT_EQ(listview::Text(list, 0, 0), "...");
    EXPECT_EQ(listview::Text(list, 0, 2), "0 (0000h)");
    // Row 0 holds the play cursor just after opening, so its icon image is the cursor image used
    // in the comparisons below.
    const QImage cursor = listview::Icon(list, 0).pixmap(16, 12).toImage();

    const int far = 300000;
    // Moving the cursor to row 300000 must both give that row the cursor image and take it away
    // from row 0.
    window.Logic().MovePlayCursor(far);
    EXPECT_EQ(listview::Text(list, far, 2), "0 (0000h)");
    EXPECT_EQ(listview::Icon(list, far).pixmap(16, 12).toImage(), cursor);
    EXPECT_NE(listview::Icon(list, 0).pixmap(16, 12).toImage(), cursor);
    // Equal cache keys mean rows 300001 and 0 get the same icon object, not two copies.
    EXPECT_EQ(listview::Icon(list, far + 1).cacheKey(), listview::Icon(list, 0).cacheKey())
        << "the rows share their marks";
    EXPECT_TRUE(listview::InView(list, far)) << "scrolled into view";
    window.hide();
}

// A header block and millions of empty ones after it: what a user does on the list answers with
// the whole list.
class LongTapeList : public TapeBrowserWindow, public ::testing::WithParamInterface<longlist::Action> {};

TEST_P(LongTapeList, AnswersOverEveryBlock)
{
    const std::string path = dir / "long.ptp";
    // A header block, then zeros up to longlist::kTapeBytes, so every row after the first is an
    // empty headless block.
    WriteBytes(path, HeaderBlock("FIRST", {1, 2, 3}));
    std::filesystem::resize_file(path, longlist::kTapeBytes);
    TFormTapeBrowser window;
    window.show();   // the first showing reads the settings, the tape they name with them
    window.OpenTapeFile(path);
    // The action runs over the whole list, with its block count and the first row's text as the
    // expected values.
    longlist::RunAndCheck(window, GetParam(), window.Logic().BlockCount(), QStringLiteral("01/? FIRST   "));
    window.hide();
}

// Each case is named after its action's name field.
INSTANTIATE_TEST_SUITE_P(Table, LongTapeList, ::testing::ValuesIn(longlist::kActions),
                         [](const auto& info) { return std::string(info.param.name); });

// The language's caption replaces the whole title: the tape's name goes after it again.
TEST_F(TapeBrowserWindow, AChangeOfLanguageKeepsTheTapesNameInTheCaption)
{
    const std::string path = dir / "saved.ptp";
    WriteBytes(path, HeaderBlock("GOOD", {1, 2, 3}));
    TFormTapeBrowser window;
    window.show();
    // Loading the language before any tape is open gives the bare caption "Tape".
    LoadLanguage("fixture");
    EXPECT_EQ(window.windowTitle(), "Tape");
    window.OpenTapeFile(path);
    ASSERT_EQ(window.windowTitle(), "Tape - saved.ptp");
    // A second load after opening must put " - saved.ptp" back after the language's caption, once
    // the queued events have run.
    LoadLanguage("fixture");
    QApplication::processEvents();
    EXPECT_EQ(window.windowTitle(), "Tape - saved.ptp");
    window.hide();
}

TEST_F(TapeBrowserWindow, EditModeKeepsTheWindowOpenUntilItIsLeft)
{
    const std::string path = dir / "games.ptp";
    WriteBytes(path, HeaderBlock("GOOD", {1, 2, 3}));
    TFormTapeBrowser window;
    window.OpenTapeFile(path);
    window.show();

    // Edit mode disables play and insert, so the tape cannot be played or swapped while it is
    // being edited.
    Child<QAbstractButton>(window, "SBtnEditTape")->click();
    ASSERT_TRUE(window.IsEditMode());
    EXPECT_FALSE(Child<QAbstractButton>(window, "SBtnPlay")->isEnabled());
    EXPECT_FALSE(Child<QAbstractButton>(window, "SBtnInsertTape")->isEnabled());

    QKeyEvent altT(QEvent::KeyPress, Qt::Key_T, Qt::AltModifier, QStringLiteral("t"));
    QApplication::sendEvent(Child<QTableView>(window, "ListViewTape"), &altT);
    EXPECT_TRUE(window.isVisible()) << "Alt+T beeps in edit mode";
    // Closing is refused while editing: close() returns false and the window stays up in edit
    // mode.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.IsEditMode());

    // Leaving edit mode lets close() succeed. Closing writes the auto-stop attribute as "cursor"
    // and the open tape's path as the element's text.
    Child<QAbstractButton>(window, "SBtnEditTape")->click();
    EXPECT_FALSE(window.IsEditMode());
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_STREQ(Element().attribute("auto-stop").value(), "cursor");
    EXPECT_STREQ(Element().text().get(), path.c_str());
}

// Outside edit mode a new tape leaves the browser with no tape, and the next start loads none.
TEST_F(TapeBrowserWindow, ANewTapeOutsideEditModeIsNotLoadedAtTheNextStart)
{
    const std::string path = dir / "games.ptp";
    WriteBytes(path, HeaderBlock("GOOD", {1, 2, 3}));
    // The path is stored before the window is shown, so the first showing loads this one-block
    // tape.
    XmlWriteText(Element(), path);
    {
        TFormTapeBrowser window;
        window.show();
        auto* list = Child<QTableView>(window, "ListViewTape");
        ASSERT_EQ(listview::Rows(list), 1);
        // A new tape outside edit mode empties the list, stays out of edit mode and drops the tape
        // name from the caption.
        Child<QAbstractButton>(window, "SBtnNewTape")->click();
        EXPECT_EQ(listview::Rows(list), 0);
        EXPECT_FALSE(window.IsEditMode());
        EXPECT_EQ(window.windowTitle(), "Tape");
        EXPECT_TRUE(window.close());
    }

    // the next start reads the file the browser saved
    SettingsNodes = pugi::xml_node();
    // Closing and reopening the settings file stands for the next start: the browser must have
    // written an empty path on close.
    SettingsDoc.Close();
    ASSERT_EQ(SettingsDoc.Open(dir / "Zoravex.xml", "1"), kSettingsOk);
    SettingsNodes = SettingsDoc.Root();
    EXPECT_STREQ(Element().text().get(), "");
    TFormTapeBrowser window;
    window.show();
    EXPECT_EQ(listview::Rows(Child<QTableView>(window, "ListViewTape")), 0);
    EXPECT_TRUE(window.CurrentTapeFile().empty());
    window.hide();
}

// Alt+T with the focus in the browser hides it, also where the main window's menu bar has a
// menu whose access key is Alt+T beside its own Alt+T item for the browser.
TEST_F(TapeBrowserWindow, AltTInTheBrowserHidesItBesideTheMainWindowsAltKeys)
{
    QMainWindow main;
    // Alt+T is both the menu's access key and the item's shortcut. The item is added to the main
    // window too, so the shortcut is live there.
    QMenu* tools = main.menuBar()->addMenu(QStringLiteral("&Tools"));
    QAction* item = tools->addAction(QStringLiteral("Tape browser"));
    item->setShortcut(QKeySequence(Qt::ALT | Qt::Key_T));
    main.addAction(item);
    int itemTriggered = 0;
    QObject::connect(item, &QAction::triggered, [&] { ++itemTriggered; });
    main.show();
    // The browser is the main window's child and is made active with the focus on its list, so the
    // key goes to the browser first.
    TFormTapeBrowser window(&main);
    window.show();
    QApplication::setActiveWindow(&window);
    auto* list = Child<QTableView>(window, "ListViewTape");
    list->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), list);

    QTest::keyClick(list, Qt::Key_T, Qt::AltModifier);
    EXPECT_FALSE(window.isVisible());
    // The item's count stays 0, so the key hid the browser without also opening it through the
    // main window.
    EXPECT_EQ(itemTriggered, 0);
    main.hide();
}

TEST_F(TapeBrowserWindow, SettingsStayUntouchedWhenNeverShownOrPlayed)
{
    {
        TFormTapeBrowser window;
        // The file is never written and the window is never shown or played; destroying it must
        // leave the element without attributes.
        window.OpenTapeFile(dir / "any.ptp");
    }
    EXPECT_FALSE(Element().first_attribute());
}

// A PTP tape whose last body record announces more bytes than the file holds after it: the body
// the block holds cannot be read whole (a body found shorter plays as found).
TEST_F(TapeBrowserWindow, ABlockThatCannotBeReadIsReportedInABox)
{
    const std::string path = dir / "short.ptp";
    Bytes bytes;
    AppendHeaderRecord(bytes, MakePtpHeader(1, '?', 0x8000, 99, "SHORT"));
    // Only ten bytes of 0x41 follow the record start, fewer than the record announces.
    bytes.insert(bytes.end(), {101, 0});
    bytes.resize(bytes.size() + 10, 0x41);
    WriteBytes(path, bytes);
    TFormTapeBrowser window;
    // The tape interface is given before opening so that play has a tape to load into; it is
    // cleared again before the window is destroyed.
    IifTape tape(1, IifTape::kVersion1);
    window.SetTapeInterface(&tape);
    window.OpenTapeFile(path);
    window.show();   // the first showing loads the tape again
    // Play finds it cannot read the block. It shows one error box naming the file and leaves the
    // play button up.
    window.SBtnPlayClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Tape error");
    EXPECT_EQ(boxes[0].text, "Cannot open " + path);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Error);
    EXPECT_FALSE(window.IsPlayDown());
    window.SetTapeInterface(nullptr);
    window.hide();
}

// The emulation thread moves the play cursor; the list shows it once the GUI thread has taken
// the queued news.
TEST_F(TapeBrowserWindow, TheEmulationThreadsProgressReachesTheListThroughTheEventQueue)
{
    const std::string path = dir / "two.ptp";
    // a tape file is at least 65 bytes long
    WriteBytes(path, Join({Headless(Bytes(30, 1)), Headless(Bytes(30, 2)), Headless(Bytes(30, 3))}));
    TFormTapeBrowser window;
    IifTape tape(1, IifTape::kVersion2);
    window.SetTapeInterface(&tape);
    window.OpenTapeFile(path);
    window.show();
    // Auto-stop at the end, with flash load pressed, so that play feeds bytes through
    // FastNextByte.
    window.Logic().SetAutoStop(TapeBrowser::kStopAtEnd);
    Child<QAbstractButton>(window, "SBtnFlashLoad")->click();
    window.SBtnPlayClick();
    ASSERT_TRUE(window.IsPlayDown());

    auto* list = Child<QTableView>(window, "ListViewTape");
    const QImage withCursor = listview::Icon(list, 0).pixmap(16, 12).toImage();
    std::thread emulation([&tape] {
        tape.Clock(0, 10);   // takes the request to play
        uint8_t byte = 0;
        for (int i = 0; i < 30; ++i)   // the first block; its end starts the second
            tape.FastNextByte(byte);
    });
    // The thread is joined before checking, so all its news is already queued and only
    // processEvents is left to deliver it.
    emulation.join();
    EXPECT_EQ(listview::Icon(list, 0).pixmap(16, 12).toImage(), withCursor) << "nothing before the queue runs";
    QCoreApplication::processEvents();
    EXPECT_EQ(listview::Icon(list, 1).pixmap(16, 12).toImage(), withCursor);
    EXPECT_NE(listview::Icon(list, 0).pixmap(16, 12).toImage(), withCursor);
    // The progress bar's maximum becomes 30, the byte count of the block now playing.
    EXPECT_EQ(Child<QProgressBar>(window, "ProgressBar")->maximum(), 30);
    // Play is stopped and the interface cleared before the tape object goes out of scope.
    window.SBtnStopClick();
    window.SetTapeInterface(nullptr);
    window.hide();
}

// ---- Editing ----

TEST_F(TapeBrowserWindow, ThePopupAndTheButtonsFollowEditModeAndTheSelection)
{
    const std::string path = dir / "mixed.ptp";
    // Header block A, a headless block, then header block C, as rows 0 to 2.
    WriteBytes(path, Join({HeaderBlock("A", {1, 2}), Headless({3, 4}), HeaderBlock("C", {5})}));
    TFormTapeBrowser window;
    window.OpenTapeFile(path);
    window.show();
    auto* list = Child<QTableView>(window, "ListViewTape");
    auto item = [&](const char* name) { return Child<QAction>(window, name)->isEnabled(); };
    auto button = [&](const char* name) { return Child<QAbstractButton>(window, name)->isEnabled(); };
    // Clears the selection, selects the given rows and raises the popup, which sets the enabled
    // state of the actions and buttons checked after it.
    auto select = [&](std::initializer_list<int> rows) {
        list->clearSelection();
        for (int row : rows)
            listview::Select(list, row);
        window.PopupMenuPopup();
    };

    select({0});
    EXPECT_TRUE(item("PiSaveAsPTP") && item("PiSaveAsPmd") && item("PiSaveAsRaw"));
    // Outside edit mode the whole-block saves stay on, while editing commands and saving as text
    // are off.
    EXPECT_FALSE(item("PiEditHead") || item("PiDelSel") || item("PiAddFileAsHeaderBlock") || item("PiSaveAsTxt"));
    EXPECT_TRUE(button("SBtnPopUp"));
    EXPECT_TRUE(button("SBtnNewTape")) << "a new tape also outside edit mode";
    EXPECT_FALSE(button("SBtnAdd") || button("SBtnDelete") || button("SBtnSaveTape"));

    Child<QAbstractButton>(window, "SBtnEditTape")->click();
    // With rows 0 and 1 selected, up is disabled because the selection already starts at the first
    // block.
    select({0, 1});
    EXPECT_TRUE(item("PiSaveAsPmd")) << "a header block, then a headless one";
    EXPECT_TRUE(item("PiDelSel") && item("PiCreateFromTxt") && item("PiAddFileAsHeadless"));
    EXPECT_FALSE(item("PiEditHead") || item("PiSaveAsRaw")) << "two blocks";
    EXPECT_TRUE(button("SBtnNewTape") && button("SBtnAdd") && button("SBtnDelete") && button("SBtnDown"));
    EXPECT_FALSE(button("SBtnUp")) << "the first block is selected";
    EXPECT_FALSE(button("SBtnSaveTape")) << "nothing changed yet";

    select({1, 2});
    EXPECT_FALSE(item("PiSaveAsPmd")) << "a headless block first";
    EXPECT_TRUE(button("SBtnUp"));
    EXPECT_FALSE(button("SBtnDown")) << "the last block is selected";
    // Rows 0 and 2 are not one run, so neither move is offered.
    select({0, 2});
    EXPECT_FALSE(button("SBtnUp") || button("SBtnDown")) << "not one run";

    select({1, 2});
    // Passing false moves the run up one row: the headless block becomes row 0 and the selection
    // follows it to rows 0 and 1.
    window.SBtnDownUpClick(false);
    EXPECT_EQ(listview::Text(list, 0, 0), "...");
    EXPECT_TRUE(listview::IsSelected(list, 0) && listview::IsSelected(list, 1));
    EXPECT_FALSE(listview::IsSelected(list, 2));
    EXPECT_TRUE(button("SBtnSaveTape"));

    // The tape has now changed, so leaving edit mode asks whether to save; No leaves without
    // saving.
    answers = {BoxResult::No};   // leave without saving
    Child<QAbstractButton>(window, "SBtnEditTape")->click();
    EXPECT_FALSE(window.IsEditMode());
    window.hide();
}

TEST_F(TapeBrowserWindow, TheHeaderDialogsFieldsFollowItsRadixAndTakeOnlyDigits)
{
    TFormEditTapeHeader dialog;
    QLineEdit* start = dialog.MeStart;
    QLineEdit* length = dialog.MeLength;
    // The number takes two digits, the type takes one character and the name takes up to eight;
    // the length field is shown but cannot be edited.
    EXPECT_EQ(dialog.MeNumber->inputMask(), "00;0");
    EXPECT_EQ(dialog.EditType->maxLength(), 1);
    EXPECT_EQ(dialog.EditName->maxLength(), 8);
    EXPECT_TRUE(length->isReadOnly());
    EXPECT_FALSE(length->isEnabled());
    EXPECT_EQ(dialog.size(), QSize(164, 189));

    // 9217 is 0x2401 and 4095 is 0x0FFF, so in hex mode the fields read "#2401" and "#0FFF".
    dialog.SetValues(9217, 4095);
    dialog.show();
    EXPECT_EQ(start->inputMask(), ">\\#hhhh;0");
    EXPECT_EQ(start->displayText(), "#2401");
    EXPECT_EQ(length->displayText(), "#0FFF");
    // Unchecking hex switches both masks to five decimal digits, zero-padded, for example 9217
    // becomes "09217".
    dialog.CheckHex->click();
    EXPECT_EQ(start->inputMask(), "00000;0");
    EXPECT_EQ(length->inputMask(), "00000;0");
    EXPECT_EQ(start->displayText(), "09217");
    EXPECT_EQ(length->displayText(), "04095");
    uint16_t startValue = 0, lengthValue = 0;
    // GetValues returns the same numbers in either radix.
    dialog.GetValues(startValue, lengthValue);
    EXPECT_EQ(startValue, 0x2401);
    EXPECT_EQ(lengthValue, 0x0FFF);
    dialog.CheckHex->click();
    EXPECT_EQ(start->displayText(), "#2401");

    // With the cursor after "#", a typed key overwrites the first digit: "g" is refused by the
    // mask, and "a" gives "#A401", raised to upper case.
    start->setCursorPosition(1);
    QKeyEvent g(QEvent::KeyPress, Qt::Key_G, Qt::NoModifier, QStringLiteral("g"));
    QApplication::sendEvent(start, &g);
    EXPECT_EQ(start->displayText(), "#2401") << "G is no hexadecimal digit";
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(start, &a);
    EXPECT_EQ(start->displayText(), "#A401") << "a digit passes, in upper case";

    // A name of spaces is refused with a box, and the name is put back trimmed to empty.
    dialog.EditName->setText(QStringLiteral("  "));
    dialog.BtnOKClick();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Bad name");
    EXPECT_EQ(dialog.EditName->text(), "") << "trimmed and put back";
    dialog.EditName->setText(QStringLiteral("GAME "));
    dialog.SetValues(0x2401, 0);   // a block of one data byte
    dialog.BtnOKClick();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].title, "Bad values");
    EXPECT_EQ(boxes[1].icon, BoxIcon::Warning);
    // With length 1 the values pass, the dialog is accepted and hidden, and "GAME " is stored
    // trimmed.
    dialog.SetValues(0x2401, 1);
    dialog.BtnOKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.EditName->text(), "GAME");
}

struct LogViewerCase {
    // Used as the test's name.
    const char* name;
    // Whether the recording opener reports that a viewer was found for the log.
    bool viewerFound;
    bool settingsOfAnotherUser = false;   // the desktop's settings folder is nobody's
};

class ImportLogWindow : public TapeBrowserWindow, public ::testing::WithParamInterface<LogViewerCase> {};

// No opens the log in the desktop's viewer; without one, a box names the log's file. Where the
// desktop's settings folder is another user's, the viewer is not started, and a box names the log
// and the folder.
TEST_P(ImportLogWindow, AnImportWithProblemsWritesItsLogAndNoOpensIt)
{
    const bool refused = GetParam().settingsOfAnotherUser;
    // Handing the folder to another owner needs root, so without root this case is skipped.
    if (refused && ::geteuid() != 0)
        GTEST_SKIP() << "another user's folder needs root to make";
    // The import's temporary files go into this folder, and the test checks at the end that none
    // are left.
    const OwnTemporaryFolder temporary(dir / "tmp");
    const std::string settings = dir / "settings";
    std::filesystem::create_directory(settings);
    if (refused)
        ASSERT_EQ(::chown(settings.c_str(), 65534, 65534), 0);
    // The XDG data and config folders point into the test directory; the config folder is the
    // settings folder whose owner decides whether a viewer is started.
    const ScopedEnvironmentVariable dataFolder("XDG_DATA_HOME", dir / "data");
    const ScopedEnvironmentVariable settingsFolder("XDG_CONFIG_HOME", settings);
    const RecordingDesktopOpener opener(GetParam().viewerFound);
    const std::vector<QUrl>& opened = opener.opened;
    TFormTapeBrowser window;
    window.show();
    Child<QAbstractButton>(window, "SBtnEditTape")->click();
    const std::string text = dir / "game.bas";
    WriteWholeFile(text, "20 PRINT\n10 A\n");
    files = {text};
    // The answer No to the problem question is what opens the log.
    answers = {BoxResult::No};
    Child<QAction>(window, "PiCreateFromTxt")->trigger();

    const std::string log = text + ".log";
    // One box when a viewer opens the log; a second box when there is no viewer or the settings
    // folder is refused.
    ASSERT_EQ(boxes.size(), GetParam().viewerFound && !refused ? 1u : 2u);
    EXPECT_EQ(boxes[0].title, "Import");
    EXPECT_EQ(boxes[0].text, "Problems in " + text + ", see " + log);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(boxes[0].buttons, BoxButtons::YesNoCancel);
    // The log's lines end in "\r\n" and name each problem by its line number.
    EXPECT_EQ(ReadWholeFile(log), "Line 10 after 20.\r\nLine 10 is short.\r\n");
    if (refused) {
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(boxes[1].title, "Not opened");
        EXPECT_EQ(boxes[1].text, "Not opened: " + log + "; " + settings + " is another user's");
        EXPECT_EQ(boxes[1].icon, BoxIcon::Error);
    } else {
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(log)));
    }
    if (!GetParam().viewerFound && !refused) {
        EXPECT_EQ(boxes[1].title, "Import log");
        EXPECT_EQ(boxes[1].text, "No viewer; the list is in " + log);
        EXPECT_EQ(boxes[1].icon, BoxIcon::Error);
        EXPECT_EQ(boxes[1].buttons, BoxButtons::Ok);
    }
    // After No the import adds no block, and it leaves no temporary file behind.
    EXPECT_EQ(listview::Rows(Child<QTableView>(window, "ListViewTape")), 0);
    EXPECT_TRUE(temporary.Files().empty());
    Child<QAbstractButton>(window, "SBtnEditTape")->click();
    window.hide();
}

INSTANTIATE_TEST_SUITE_P(Table, ImportLogWindow,
                         ::testing::Values(LogViewerCase{"WithAViewer", true}, LogViewerCase{"WithoutAViewer", false},
                                           LogViewerCase{"WithTheDesktopsSettingsOfAnotherUser", true, true}),
                         [](const ::testing::TestParamInfo<LogViewerCase>& info) { return std::string(info.param.name); });

// A tape that its file would read back without blocks of is saved only after the question's Yes,
// asked in a box; then the window names the file saved and asks nothing more.
TEST_F(TapeBrowserWindow, ASaveThatReadsBackShortAsksInABoxFirst)
{
    TFormTapeBrowser window;
    window.show();
    Child<QAbstractButton>(window, "SBtnEditTape")->click();
    const std::string empty = dir / "empty.bin";
    // An empty file added as a headless block gives one row, but that block is expected not to
    // read back from the saved tape.
    WriteWholeFile(empty, "");
    files = {empty};
    Child<QAction>(window, "PiAddFileAsHeadless")->trigger();
    auto* list = Child<QTableView>(window, "ListViewTape");
    ASSERT_EQ(listview::Rows(list), 1);

    const std::string saved = dir / "saved.ptp";
    files = {saved};
    // The answer No writes nothing and keeps the one row.
    answers = {BoxResult::No};
    Child<QAbstractButton>(window, "SBtnSaveTape")->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Reads back otherwise");
    EXPECT_EQ(boxes[0].text, saved + ": 1 saved, 0 read. Lost 1.");
    EXPECT_EQ(boxes[0].icon, BoxIcon::Question);
    EXPECT_EQ(boxes[0].buttons, BoxButtons::YesNo);
    EXPECT_FALSE(std::filesystem::exists(saved));
    EXPECT_EQ(listview::Rows(list), 1);

    files = {saved};
    answers = {BoxResult::Yes};
    Child<QAbstractButton>(window, "SBtnSaveTape")->click();
    EXPECT_EQ(boxes.size(), 2u);
    // After Yes the file holds two zero bytes. The list then shows the tape as read back, with no
    // rows, and the caption names the saved file.
    EXPECT_EQ(ReadWholeFile(saved), std::string(2, '\0'));
    EXPECT_EQ(listview::Rows(list), 0);
    EXPECT_EQ(window.windowTitle(), "Tape - saved.ptp");
    Child<QAbstractButton>(window, "SBtnEditTape")->click();
    EXPECT_FALSE(window.IsEditMode());
    // Leaving edit mode adds no box, because the tape was just saved.
    EXPECT_EQ(boxes.size(), 2u);
    window.hide();
}

// The selected blocks as a PMD file that would lose one: the popup's command asks in a box first.
TEST_F(TapeBrowserWindow, ASelectionSavedAsPmdThatReadsBackShortAsksInABoxFirst)
{
    const std::string one = dir / "one.bin";
    WriteWholeFile(one, "\x11");
    TFormTapeBrowser window;
    // FIRST plus a one-byte headless block, both selected for saving as PMD.
    QTableView* list = EditingWithABlockAdded(window, "PiAddFileAsHeadless", one);
    listview::Select(list, 0);
    listview::Select(list, 1);
    window.PopupMenuPopup();
    const std::string saved = dir / "part.pmd";
    files = {saved};
    answers = {BoxResult::No};
    Child<QAction>(window, "PiSaveAsPmd")->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    // The box reports 2 saved, 1 read and 2 lost, and No leaves no file behind.
    EXPECT_EQ(boxes[0].text, saved + ": 2 saved, 1 read. Lost 2.");
    EXPECT_EQ(boxes[0].buttons, BoxButtons::YesNo);
    EXPECT_FALSE(std::filesystem::exists(saved));
    window.hide();
}

TEST_F(TapeBrowserWindow, AnImportedBlockSurvivesSavingASelectionAndThenTheTape)
{
    const std::string text = dir / "prog.txt";
    WriteWholeFile(text, "10 PRINT \"HI\"\n");
    TFormTapeBrowser window;
    // The imported text becomes a header block of type '>' listed as "00/> PROG".
    QTableView* list = EditingWithABlockAdded(window, "PiCreateFromTxt", text);
    const std::string first = dir / "first.ptp";
    ASSERT_EQ(listview::Rows(list), 2);
    EXPECT_EQ(listview::Text(list, 1, 0), "00/> PROG    ");
    // The header dialog keeps the type field disabled for this block.
    EXPECT_FALSE(window.HeaderDialog().EditType->isEnabled()) << "the BASIC type and start are fixed";

    listview::Select(list, 1);
    window.PopupMenuPopup();
    files = {dir / "part.pmd"};
    Child<QAction>(window, "PiSaveAsPmd")->trigger();
    files = {dir / "whole.ptp"};
    Child<QAbstractButton>(window, "SBtnSaveTape")->click();
    // Neither save asks anything, because both read back whole.
    EXPECT_TRUE(boxes.empty());

    // The expected saved program bytes, taken as given; the body read back is these bytes followed
    // by their sum.
    const Bytes program = {0x0C, 0x24, 0x0A, 0x00, 0x96, 0x20, 0x22, 0x48, 0x49, 0x22, 0x00, 0x00, 0x00};
    Bytes body = program;
    body.push_back(ByteSum(program.data(), program.size()));
    for (const char* saved : {"part.pmd", "whole.ptp"}) {
        // Each saved file's last block must be the imported one, with type '>' and start 0x2401.
        const TapeBlockList blocks = LoadTape(dir / saved);
        ASSERT_FALSE(blocks.empty()) << saved;
        Bytes read;
        ASSERT_TRUE(ReadBodyBytes(blocks.back(), false, read).ok()) << saved;
        EXPECT_EQ(read, body) << saved;
        EXPECT_EQ(blocks.back().type, '>');
        EXPECT_EQ(blocks.back().start, 0x2401);
    }

    // Leaving edit mode now shows the tape that edit mode began with.
    Child<QAbstractButton>(window, "SBtnEditTape")->click();
    EXPECT_FALSE(window.IsEditMode());
    // Saving to other files did not change the tape that edit mode began with, so leaving edit
    // mode shows first.ptp again with its one block.
    EXPECT_EQ(window.CurrentTapeFile(), first);
    EXPECT_EQ(listview::Rows(list), 1);
    window.hide();
}

TEST_F(TapeBrowserWindow, ADeletedImportedBlocksFileGoesOnlyWithTheList)
{
    const OwnTemporaryFolder temporary(dir / "tmp");
    TFormTapeBrowser window;
    window.show();
    Child<QAbstractButton>(window, "SBtnEditTape")->click();
    const std::string text = dir / "prog.txt";
    WriteWholeFile(text, "10 PRINT \"HI\"\n");
    files = {text};
    Child<QAction>(window, "PiCreateFromTxt")->trigger();
    // The import leaves exactly one file in the temporary folder.
    const std::vector<std::string> made = temporary.Files();
    ASSERT_EQ(made.size(), 1u);

    auto* list = Child<QTableView>(window, "ListViewTape");
    listview::Select(list, 0);
    Child<QAbstractButton>(window, "SBtnDelete")->click();
    EXPECT_EQ(listview::Rows(list), 0);
    // Deleting the block keeps its file; only the new tape, which drops the list, removes it.
    EXPECT_TRUE(std::filesystem::exists(made[0]));
    Child<QAbstractButton>(window, "SBtnNewTape")->click();
    EXPECT_FALSE(std::filesystem::exists(made[0]));
    // Leaves edit mode so the window can be hidden and destroyed.
    Child<QAbstractButton>(window, "SBtnEditTape")->click();
    window.hide();
}

}  // namespace
