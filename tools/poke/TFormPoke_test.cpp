// The poke dialog on the offscreen platform: fields and radix, adding and inserting, the
// group toggle, dragging, poking under the machine lock, saving and opening poke files.

#include "TFormPoke.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include "common/ui/lazy_list_model.h"
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>

#include "ChipMemory.h"
#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/test_support.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/list_view_test_support.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"
#include "common/writer_suite.h"
#include "settings/logic/model_index.h"

namespace {

// Each test gets a fresh dialog over a Consul 2717 memory, with a temporary folder as AppDir
// holding the English language file. Message boxes and file dialogs are replaced by recorders, so
// nothing waits for the user.
class PokeWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // AppDir points at the temporary folder, so the language file copied next is the one
        // LoadLanguageStore finds.
        AppDir = dir.Path();
        std::filesystem::create_directories(dir / "Lang");
        std::filesystem::copy_file(ZV_SOURCE_DIR "/data/Lang/english.ini", dir / "Lang/english.ini");
        LoadLanguageStore("english");
        // A box is recorded by its text, or by its title when it has no text, and is answered Ok;
        // tests compare this record with the messages they expect.
        previousBoxes = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& r) {
            boxes.push_back(r.text.empty() ? r.title : r.text);
            return BoxResult::Ok;
        });
        // Records the folder each dialog starts in and hands out the queued answers in order; with
        // none left it returns false, as a cancelled dialog does.
        previousDialogs = SetFileDialogRunner([this](QWidget*, FileDialogRequest& request, QString& chosen) {
            startFolders.push_back(request.directory.toStdString());
            if (answers.empty())
                return false;
            chosen = QString::fromStdString(answers.front());
            answers.erase(answers.begin());
            return true;
        });
        memory.EndReset();
        form = std::make_unique<TFormPoke>();
        form->SetMachine(kModelConsul2717, &memory);
        // The lock counts its uses and runs the action at once, so a test can check that a poke
        // took it exactly once.
        form->SetMachineLock([this](const std::function<void()>& action) {
            ++locks;
            action();
        });
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        FreeLanguage();
        // The runners found in SetUp are put back, so later tests see the ones they had before.
        SetMessageBoxRunner(previousBoxes);
        SetFileDialogRunner(previousDialogs);
    }

    // Fills both fields and clicks Add, or the button given, such as BtnInsert to insert before
    // the selected row.
    void AddPoke(const char* address, const char* value, QPushButton* button = nullptr)
    {
        form->MeAddress->setText(QString::fromLatin1(address));
        form->MeValue->setText(QString::fromLatin1(value));
        (button ? button : form->BtnAdd)->click();
    }
    void AddNote(const char* text)
    {
        form->EditNote->setText(QString::fromLatin1(text));
        form->BtnAddNote->click();
    }
    QStringList Texts() const
    {
        QStringList texts;
        for (int i = 0; i < listview::Rows(form->ClbPokeList); ++i)
            texts << listview::Text(form->ClbPokeList, i, 0);
        return texts;
    }
    QModelIndex Row(int row) const { return form->ClbPokeList->model()->index(row, 0); }
    // Ticked by the user, as a click on its box ticks it.
    void Tick(int row) { form->ClbPokeList->model()->setData(Row(row), Qt::Checked, Qt::CheckStateRole); }
    Qt::CheckState TickOf(int row) const { return Row(row).data(Qt::CheckStateRole).value<Qt::CheckState>(); }
    // A row's centre in viewport coordinates, used for the mouse press and for the drop point
    // alike.
    QPoint Centre(int row) const { return form->ClbPokeList->visualRect(Row(row)).center(); }

    TempDir dir;
    ChipMemoryC2717 memory;
    std::unique_ptr<TFormPoke> form;
    int locks = 0;
    std::vector<std::string> boxes;
    std::vector<std::string> answers;
    std::vector<std::string> startFolders;
    MessageBoxRunner previousBoxes;
    FileDialogRunner previousDialogs;
};

TEST_F(PokeWindow, PokesAndNotesInEitherRadix)
{
    EXPECT_TRUE(form->CheckRemap->isEnabled());
    form->CheckRemap->setChecked(true);
    // With remap ticked the entry gets "X/"; 0xC000 lies in the remap window, so it is accepted.
    AddPoke("#C000", "#FF");
    form->CheckRemap->setChecked(false);
    AddNote("Lives");
    EXPECT_EQ(Texts(), (QStringList{"X/#C000,#FF", "Lives"}));
    EXPECT_TRUE(Row(0).flags().testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(Row(1).flags().testFlag(Qt::ItemIsUserCheckable));
    EXPECT_TRUE(form->BtnSavePoke->isEnabled());

    // Inserted before the selected entry.
    listview::SetCurrent(form->ClbPokeList, 0);
    EXPECT_TRUE(form->BtnInsert->isEnabled());
    AddPoke("#0010", "#01", form->BtnInsert);
    EXPECT_EQ(Texts(), (QStringList{"#0010,#01", "X/#C000,#FF", "Lives"}));

    form->MeAddress->setText(QStringLiteral("#C000"));
    form->MeValue->setText(QStringLiteral("#FF"));
    // Switching to decimal converts fields and list alike: #C000 is 49152, #FF is 255 and #0010 is
    // 16.
    form->CheckHex->click();
    EXPECT_EQ(form->MeAddress->displayText(), QStringLiteral("49152"));
    EXPECT_EQ(form->MeValue->displayText(), QStringLiteral("255"));
    EXPECT_EQ(Texts(), (QStringList{"16,1", "X/49152,255", "Lives"}));

    // A value beyond a byte is refused when added and reads as 0 when the radix switches.
    form->MeValue->setText(QStringLiteral("999"));
    form->BtnAdd->click();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(listview::Rows(form->ClbPokeList), 3);
    form->CheckHex->click();
    EXPECT_EQ(form->MeAddress->displayText(), QStringLiteral("#C000"));
    EXPECT_EQ(form->MeValue->displayText(), QStringLiteral("#00"));
}

TEST_F(PokeWindow, TicksDoubleClicksAndDragging)
{
    AddNote("A");
    AddPoke("#0001", "#01");
    AddPoke("#0002", "#02");
    AddNote("B");
    EXPECT_FALSE(form->BtnOK->isEnabled());
    // Ticking any poke enables Poke; with nothing ticked it stays off.
    Tick(2);
    EXPECT_TRUE(form->BtnOK->isEnabled());
    listview::SetCurrent(form->ClbPokeList, 0);
    // The group is rows 1 and 2, up to the note B; row 1 was unticked, so both become ticked even
    // though row 2 already was.
    form->ClbPokeListDblClick();   // the first member is unticked: the group is ticked
    EXPECT_EQ(TickOf(1), Qt::Checked);
    EXPECT_EQ(TickOf(2), Qt::Checked);

    // A dropped onto C in A, B, C, D: B, C, A, D, the tick going along.
    form->BtnClearClick();
    for (const char* a : {"#000A", "#000B", "#000C", "#000D"})
        AddPoke(a, "#00");
    Tick(0);
    // The press and release make row 0 the last pressed entry, and the drop on row 2 moves it
    // there: B, C, A, D.
    QTest::mousePress(form->ClbPokeList->viewport(), Qt::LeftButton, {}, Centre(0));
    QTest::mouseRelease(form->ClbPokeList->viewport(), Qt::LeftButton, {}, Centre(0));
    form->ClbPokeListDragDrop(Centre(2));
    EXPECT_EQ(Texts(), (QStringList{"#000B,#00", "#000C,#00", "#000A,#00", "#000D,#00"}));
    EXPECT_EQ(TickOf(2), Qt::Checked);
}

TEST_F(PokeWindow, PokeWritesTheTickedPokesUnderTheLockAndCloses)
{
    // Offset so that ram[address] reads the byte at that address from the start of video RAM,
    // which sits at 0xC000.
    uint8_t* ram = memory.VideoRam() - 0xC000;
    form->CheckRemap->setChecked(true);
    AddPoke("#C000", "#55");
    form->CheckRemap->setChecked(false);
    AddPoke("#C000", "#66");
    AddPoke("#4000", "#77");
    for (int i = 0; i < 3; ++i)
        Tick(i);
    // The three writes share one lock; the remapped poke at #C000 is expected at offset 0xF030 of
    // that view, and the machine's remap is off again afterwards.
    form->BtnOK->click();
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(ram[0xF030], 0x55);
    EXPECT_EQ(ram[0xC000], 0x66);
    EXPECT_EQ(ram[0x4000], 0x77);
    EXPECT_FALSE(memory.Remap());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());

    // On another model the remap box is off.
    form->SetMachine(kModelPmd852A, &memory);
    form->show();
    EXPECT_FALSE(form->CheckRemap->isEnabled());
}

TEST_F(PokeWindow, FilesSavedAndOpened)
{
    WriteWholeFile(dir / "in.pok", ";Lives\r\nX/49152,255\r\n1000,0\r\n");
    answers = {dir / "in.pok"};
    form->BtnLoadPoke->click();
    // The first file dialog starts in the application folder.
    EXPECT_EQ(std::filesystem::path(startFolders.back()).lexically_normal(), std::filesystem::path(dir.Path()));
    // The file's decimal 1000 shows as #03E8; loaded pokes arrive unticked, so Poke stays off
    // while Save is on.
    EXPECT_EQ(Texts(), (QStringList{"Lives", "X/#C000,#FF", "#03E8,#00"}));
    EXPECT_TRUE(form->BtnSavePoke->isEnabled());
    EXPECT_FALSE(form->BtnOK->isEnabled());

    answers = {dir / "out.pok"};
    form->BtnSavePoke->click();
    // The saved file puts "; " before the note and keeps the numbers decimal.
    EXPECT_EQ(ReadWholeFile(dir / "out.pok"), "; Lives\r\nX/49152,255\r\n1000,0\r\n");

    // A bad line names its number; the entries before it stay.
    WriteWholeFile(dir / "bad.pok", "\r\n1,1\r\n2, 2\r\n");
    answers = {dir / "bad.pok"};
    form->BtnLoadPoke->click();
    EXPECT_EQ(boxes, std::vector<std::string>{"Bad line 3; reading stopped there."});
    EXPECT_EQ(Texts(), (QStringList{"#0001,#01"}));

    // A file that cannot be opened leaves the list alone.
    answers = {dir / "missing.pok"};
    form->BtnLoadPoke->click();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(Texts(), (QStringList{"#0001,#01"}));
}

TEST_F(PokeWindow, ALongFileFillsTheListAndItTakesNoMore)
{
    constexpr int kMost = PokeList::kMostEntries;
    std::string text;
    // kMost + 1 lines: the last one does not fit.
    for (int i = 0; i <= kMost; ++i)
        text += "7,1\r\n";
    WriteWholeFile(dir / "long.pok", text);
    answers = {dir / "long.pok"};
    form->BtnLoadPoke->click();
    EXPECT_EQ(boxes, std::vector<std::string>{"A poke list holds at most 65536 entries; reading stopped at line 65537."});
    ASSERT_EQ(listview::Rows(form->ClbPokeList), kMost);
    EXPECT_EQ(listview::Text(form->ClbPokeList, kMost - 1, 0), QStringLiteral("#0007,#01"));
    form->CheckHex->click();
    // Switching the radix rewrites every entry's text, the last one included.
    EXPECT_EQ(listview::Text(form->ClbPokeList, kMost - 1, 0), QStringLiteral("7,1"));

    // A poke and a note are each refused with a box, taking the count from one to three.
    AddPoke("1", "1");
    AddNote("one more");
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes.back(), "The list already holds 65536 entries, as many as a poke list can hold.");
    EXPECT_EQ(listview::Rows(form->ClbPokeList), kMost);
}

TEST_F(PokeWindow, ALongNoteShowsItsStartAndIsSavedWhole)
{
    const std::string note(100000, 'x');
    WriteWholeFile(dir / "note.pok", ";" + note + "\r\n1,1\r\n");
    answers = {dir / "note.pok", dir / "out.pok"};
    form->BtnLoadPoke->click();
    ASSERT_EQ(listview::Rows(form->ClbPokeList), 2);
    const QString shown = listview::Text(form->ClbPokeList, 0, 0);
    // The shown text is cut to at most 1025 characters ending in an ellipsis, while the saved note
    // stays whole.
    EXPECT_LE(shown.size(), 1025);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("xxxx")));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    QApplication::processEvents();   // laid out and painted

    form->BtnSavePoke->click();
    EXPECT_EQ(ReadWholeFile(dir / "out.pok"), "; " + note + "\r\n1,1\r\n");
}

TEST_F(PokeWindow, AFailedSaveKeepsTheOldFile)
{
    for (int i = 0; i < 20; ++i)
        AddPoke("#C000", "#FF");
    WriteWholeFile(dir / "old.pok", "1,1\r\n");
    // The disk is full: the file was made and not written to its end, and the box says so.
    EXPECT_TRUE(InChildWithFileSizeLimit(16, [&] {
        answers = {dir / "old.pok"};
        form->BtnSavePoke->click();
        return boxes == std::vector<std::string>{LangText("FormPoke", "err.Write.Message")};
    }));
    EXPECT_EQ(ReadWholeFile(dir / "old.pok"), "1,1\r\n");
    // A folder that does not exist fails at creation, with its own message.
    answers = {dir / "no/folder/new.pok"};
    form->BtnSavePoke->click();
    EXPECT_EQ(boxes, std::vector<std::string>{LangText("FormPoke", "err.Create.Message")});
}

// Notes read as Windows-1250 are saved as UTF-8, twice their bytes: a list read whole from a file
// under the reader's limit can pass it in the file it would be saved as. That save is refused,
// naming the limit, and the old file stays.
TEST_F(PokeWindow, ASaveThatTheReaderWouldCutIsRefused)
{
    // With the 16777216-byte limit this is 8388607 letters: the file read is 8388610 bytes, but as
    // UTF-8 each letter takes two, so the save needs 2 + 16777214 + 2 = 16777218 bytes.
    constexpr size_t kLetters = (PokeList::kMostBytes - 2) / 2;   // "; ", CR LF: two bytes past
    WriteWholeFile(dir / "in.pok", ";" + std::string(kLetters, '\xE8') + "\r\n");   // "č" in Windows-1250
    WriteWholeFile(dir / "old.pok", "1,1\r\n");
    answers = {dir / "in.pok", dir / "old.pok"};
    form->BtnLoadPoke->click();
    ASSERT_EQ(listview::Rows(form->ClbPokeList), 1);
    form->BtnSavePoke->click();
    EXPECT_EQ(boxes, std::vector<std::string>{"The poke list would take 16777218 bytes in its file, but a poke list is "
                                              "read up to its first 16777216 bytes; nothing was written, and the file "
                                              "keeps its earlier contents."});
    EXPECT_EQ(ReadWholeFile(dir / "old.pok"), "1,1\r\n");
}

// The poke list in the table every writer of a file the user names is run through, saved by the
// window's button; the box that tells of a failure gives the status.
INSTANTIATE_TEST_SUITE_P(Poke, WriterOutput, ::testing::Values(WriterCase{
    .writer = "poke list",
    .prepare = [](const std::string&) { return "list.pok"; },
    .run = [](const std::string&, const std::string& output) {
        TestApp();
        int boxes = 0;
        const MessageBoxRunner previousBoxes = SetMessageBoxRunner([&](QWidget*, const MessageBoxRequest&) {
            ++boxes;
            return BoxResult::Ok;
        });
        const FileDialogRunner previousDialogs = SetFileDialogRunner([&](QWidget*, FileDialogRequest&, QString& chosen) {
            chosen = QString::fromStdString(output);
            return true;
        });
        ChipMemoryC2717 memory;
        memory.EndReset();
        TFormPoke form;
        form.SetMachine(kModelConsul2717, &memory);
        form.show();
        // One hundred pokes, so the save writes a file of some size.
        for (int poke = 0; poke < 100; ++poke) {
            form.MeAddress->setText(QString::number(0xC000 + poke));
            form.MeValue->setText("#FF");
            form.BtnAdd->click();
        }
        form.BtnSavePoke->click();
        SetMessageBoxRunner(previousBoxes);
        SetFileDialogRunner(previousDialogs);
        // Any box means the save failed, and 1 is the failureStatus given below.
        return boxes == 0 ? 0 : 1;
    },
    .failureStatus = 1,
    .opensWithoutWaiting = true}));

}  // namespace
