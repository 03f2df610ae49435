/*
 * Drives the real dialog over a real ChipMemory through its named child widgets, with message
 * boxes captured instead of shown. The fixture points AppDir at the test data folder and loads the
 * "fixture" language, so titles and box texts are compared as English strings. Each box request is
 * recorded in boxes and answered with answer. The tests cover a load with a run address, switching
 * the radix, which controls each model shows, the replace question on save, invalid values, and
 * the refusal of paths that are no file.
 */
#include "TFormMemReadWrite.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "ChipMemory.h"
#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/test_support.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"

namespace {

// Model numbers as MemReadWrite sees them: 2 and 3 switch between ROM and RAM, 1 does not; 7
// appears directly in the table below.
constexpr int kModel2 = 1;
constexpr int kModel2A = 2;
constexpr int kModel3 = 3;
// Direction: 0 loads, anything else saves.
constexpr int kLoad = 0;
constexpr int kSave = 1;

class MemReadWriteWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        savedAppDir_ = AppDir;
        // Restored in TearDown so that other tests see the old value.
        AppDir = std::string(ZV_TEST_DATA_DIR) + "/";
        LoadLanguageStore("fixture");
        // Replaces every message box. Nothing is shown, the request is kept for the checks and
        // answer is returned; the previous runner is put back in TearDown.
        savedBoxes_ = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& request) {
            boxes.push_back(request);
            return answer;
        });
        memory->EndReset();
    }
    void TearDown() override
    {
        SetMessageBoxRunner(savedBoxes_);
        FreeLanguage();
        AppDir = savedAppDir_;
    }

    template <class T>
    static T* Child(QWidget& window, const char* name)
    {
        T* child = window.findChild<T*>(QString::fromLatin1(name));
        // EXPECT_NE reports a missing widget by its name, and Child still returns what it found.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    TempDir dir;
    std::unique_ptr<ChipMemory> memory = std::make_unique<ChipMemory2A>(4);
    std::vector<MessageBoxRequest> boxes;
    // The default answer is No, so a replace question declines unless a test sets another answer.
    BoxResult answer = BoxResult::No;

private:
    std::string savedAppDir_;
    MessageBoxRunner savedBoxes_;
};

TEST_F(MemReadWriteWindow, AFileOfNoKnownKindLoadsAndRunsFromTheRunAddress)
{
    const std::string path = dir / "prog.bin";
    // Five bytes, 1 to 5. The file size gives the length 5, which shows as 00005 in decimal.
    WriteWholeFile(path, std::string("\x01\x02\x03\x04\x05", 5));
    TFormMemReadWrite window;
    window.Setup(kModel2A, memory.get(), kLoad);
    // Sets up the dialog's state without showing the window. The title comes from the fixture
    // language.
    window.PrepareLoadFile(path);
    EXPECT_EQ(window.windowTitle(), "Load memory");
    EXPECT_EQ(Child<QLineEdit>(window, "MeLength")->displayText(), "00005");
    EXPECT_EQ(Child<QLineEdit>(window, "EditFile")->text().toStdString(), path);

    // 08192 decimal is 2000h and 08194 is 2002h. The bytes land at 2000h to 2004h, and the run
    // address is 2002h.
    Child<QLineEdit>(window, "MeStart")->setText("08192");
    // click(), not setChecked, so that CheckRunClick runs and enables MeRun.
    Child<QCheckBox>(window, "CheckRun")->click();
    Child<QLineEdit>(window, "MeRun")->setText("08194");
    Child<QPushButton>(window, "BtnOK")->click();

    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(memory->ReadByte(0x2000), 1);
    EXPECT_EQ(memory->ReadByte(0x2004), 5);
    EXPECT_TRUE(window.GetRunAfterLoad());
    EXPECT_EQ(window.GetRunAddress(), 0x2002);
    // A successful load raises no box.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MemReadWriteWindow, SwitchingTheRadixKeepsWhatWasTyped)
{
    TFormMemReadWrite window;
    window.Setup(kModel2A, memory.get(), kSave);
    window.show();
    Child<QLineEdit>(window, "MeStart")->setText("01234");
    // 00000 stands for the full 10000h length.
    Child<QLineEdit>(window, "MeLength")->setText("00000");
    // Clicking reads the fields in decimal before switching: 1234 is 4D2h.
    Child<QCheckBox>(window, "CheckHex")->click();
    EXPECT_EQ(Child<QLineEdit>(window, "MeStart")->displayText(), "#04D2");
    EXPECT_EQ(Child<QLineEdit>(window, "MeLength")->displayText(), "#0000") << "64 KB shows as 0";
    EXPECT_EQ(window.Logic().Length(), 0x10000);
    window.reject();
}

struct VisibleCase {
    const char* name;
    int model;
    int direction;
    // Picks the ChipMemory3Ex map, for which the table expects the page field, instead of
    // ChipMemoryC2717.
    bool paged;
    bool wantReadFrom, wantRemap, wantPage;
};

class WhatTheDialogShows : public MemReadWriteWindow, public ::testing::WithParamInterface<VisibleCase> {};

TEST_P(WhatTheDialogShows, FollowsTheModel)
{
    const VisibleCase& c = GetParam();
    std::unique_ptr<ChipMemory> map = c.paged ? std::unique_ptr<ChipMemory>(std::make_unique<ChipMemory3Ex>(8))
                                              : std::unique_ptr<ChipMemory>(std::make_unique<ChipMemoryC2717>(16));
    TFormMemReadWrite window;
    window.Setup(c.model, map.get(), c.direction);
    window.show();
    EXPECT_EQ(Child<QComboBox>(window, "CbReadFrom")->isVisible(), c.wantReadFrom);
    EXPECT_EQ(Child<QCheckBox>(window, "CheckRemap")->isVisible(), c.wantRemap);
    EXPECT_EQ(Child<QLineEdit>(window, "MePage")->isVisible(), c.wantPage);
    EXPECT_EQ(Child<QCheckBox>(window, "CheckRun")->isEnabled(), c.direction == kLoad);
    window.reject();
}

// Model 7 shows the RAM/ROM choice only for a save and the remap box in both directions. Model 3
// on the paged map shows the choice and the page. Model 1 shows none of them.
INSTANTIATE_TEST_SUITE_P(Table, WhatTheDialogShows,
                         ::testing::Values(VisibleCase{"Consul2717Save", 7, kSave, false, true, true, false},
                                           VisibleCase{"Consul2717Load", 7, kLoad, false, false, true, false},
                                           VisibleCase{"Pmd853PagedSave", kModel3, kSave, true, true, false, true},
                                           VisibleCase{"Pmd852Save", kModel2, kSave, false, false, false, false}),
                         [](const ::testing::TestParamInfo<VisibleCase>& info) { return std::string(info.param.name); });

TEST_F(MemReadWriteWindow, SavingOverAFileAsksFirst)
{
    const std::string path = dir / "old.bin";
    WriteWholeFile(path, "old");
    TFormMemReadWrite window;
    window.Setup(kModel2A, memory.get(), kSave);
    window.show();
    Child<QLineEdit>(window, "EditFile")->setText(QString::fromStdString(path));
    // A length of 16 decimal bytes.
    Child<QLineEdit>(window, "MeLength")->setText("00016");
    answer = BoxResult::No;
    Child<QPushButton>(window, "BtnOK")->click();
    ASSERT_EQ(boxes.size(), 1u);
    // The fixture language's question names the path.
    EXPECT_EQ(boxes[0].text, "Replace " + path + "?");
    // Declining keeps the old content.
    EXPECT_EQ(ReadWholeFile(path), "old");
    // A declined replace still accepts the dialog. Since nothing was loaded, there is no run after
    // load.
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.GetRunAfterLoad());
}

TEST_F(MemReadWriteWindow, InvalidValuesKeepTheDialogOpen)
{
    TFormMemReadWrite window;
    window.Setup(kModel2A, memory.get(), kSave);
    window.show();
    Child<QLineEdit>(window, "EditFile")->setText(QString::fromStdString(dir / "x.bin"));
    Child<QLineEdit>(window, "MeStart")->setText("70000");   // five decimal digits, above FFFFh
    // Transfer rejects the start value, shows the "Bad values" warning and returns kInvalid. The
    // dialog stays visible and no file is written.
    Child<QPushButton>(window, "BtnOK")->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Bad values");
    EXPECT_EQ(boxes[0].icon, BoxIcon::Warning);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(std::filesystem::exists(dir / "x.bin"));
    window.reject();
}

// What is no file to load is refused with the load's own warning before the window shows: it
// would only show an empty name with OK disabled.
struct NoFileCase {
    const char* name;
    enum Kind { kPipe, kFolder, kDevice, kMissing } kind;
};

class NoFileToLoad : public MemReadWriteWindow, public ::testing::WithParamInterface<NoFileCase> {};

TEST_P(NoFileToLoad, IsRefusedWithTheLoadsWarning)
{
    std::string path;
    // Each kind gives a path that the dialog is expected to refuse: a FIFO, a directory, a device
    // and a name that does not exist.
    switch (GetParam().kind) {
    case NoFileCase::kPipe:
        path = dir / "pipe.bin";
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case NoFileCase::kFolder:
        path = dir / "folder.bin";
        std::filesystem::create_directory(path);
        break;
    case NoFileCase::kDevice:
        path = "/dev/null";
        break;
    case NoFileCase::kMissing:
        path = dir / "gone.bin";
        break;
    }
    TFormMemReadWrite window;
    window.Setup(kModel2A, memory.get(), kLoad);
    EXPECT_FALSE(window.PrepareLoadFile(path));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "File error");
    EXPECT_EQ(boxes[0].text, "Nothing could be read");
    EXPECT_EQ(boxes[0].icon, BoxIcon::Warning);
    // The path is refused before PrepareShow, so the settings are not read and the name field
    // stays empty.
    EXPECT_TRUE(Child<QLineEdit>(window, "EditFile")->text().isEmpty());
    EXPECT_FALSE(window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Table, NoFileToLoad,
                         ::testing::Values(NoFileCase{"Pipe", NoFileCase::kPipe}, NoFileCase{"Folder", NoFileCase::kFolder},
                                           NoFileCase{"Device", NoFileCase::kDevice},
                                           NoFileCase{"Missing", NoFileCase::kMissing}),
                         [](const ::testing::TestParamInfo<NoFileCase>& info) { return std::string(info.param.name); });

}  // namespace
