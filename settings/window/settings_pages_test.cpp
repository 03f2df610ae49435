// The pages Controls, ROM packages, Storages, Printers and Others on the offscreen platform:
// their connector claims with the user's answers, the change codes of their controls, the
// package editor on the document, and the PMD 32 drives on temporary images.

#include "settings/window/TFormSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <deque>
#include <filesystem>

#include "LptPort.h"
#include "TFormJoy.h"
#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/test_support.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"
#include "settings/logic/joystick_mark.h"
#include "settings/logic/no_sound_devices.h"
#include "settings/logic/storage_media.h"
#include "settings/window/settings_widgets.h"

namespace fs = std::filesystem;

namespace {

class SettingsPages : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // The fixture document is loaded fresh for each test, so attribute edits made by one test
        // never reach the next; SettingsNodes is the global root the form reads and writes.
        const std::string fixture = std::string(ZV_SOURCE_DIR) + "/settings/logic/testdata/full.xml";
        ASSERT_TRUE(doc_.load_file(fixture.c_str())) << fixture;
        SettingsNodes = doc_.document_element();
        savedAppDir_ = AppDir;
        // AppDir points at the temporary folder, so every relative path the form stores or shows,
        // such as rom/a.mrm, resolves inside it.
        AppDir = dir_.Path();
        fs::create_directories(dir_ / "Lang");
        // The real English language file is copied in, so that LangText in the expectations yields
        // the same strings the form puts in its boxes.
        fs::copy_file(std::string(ZV_SOURCE_DIR) + "/data/Lang/english.ini", dir_ / "Lang/english.ini");
        LoadLanguageStore("english");
        // Each message box is logged in asked_ and answered from answers_ in order; once the queue
        // is empty every further box gets No.
        previousBox_ = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& request) {
            asked_.push_back(request);
            if (answers_.empty()) return BoxResult::No;
            const BoxResult answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
        // Each file dialog is logged in dialogs_; an empty chosen_ makes it return false, as a
        // cancelled dialog would, otherwise the next queued path is handed back.
        previousDialog_ = SetFileDialogRunner([this](QWidget*, FileDialogRequest& request, QString& chosen) {
            dialogs_.push_back(request);
            if (chosen_.empty()) return false;
            chosen = Qs(chosen_.front());
            chosen_.pop_front();
            return true;
        });
        // The form is built only after both runners are installed, so boxes raised while it is
        // constructed or filled are caught too.
        form_ = std::make_unique<TFormSettings>();
        form_->SetSoundDeviceSource(&devices_);
        // The joystick changed mark is global state; clearing it keeps a change made in an earlier
        // test out of this test's change codes.
        ClearJoystickChangedMark();
    }
    void TearDown() override {
        // The form is destroyed while the stub runners are still installed, and SettingsNodes is
        // reset before doc_ is destroyed with the fixture, so no global node outlives its
        // document.
        form_.reset();
        SetFileDialogRunner(previousDialog_);
        SetMessageBoxRunner(previousBox_);
        FreeLanguage();
        SettingsNodes = pugi::xml_node();
        AppDir = savedAppDir_;
    }
    // Walks a slash-separated path such as "Storages/PMD-32" one child at a time from the settings
    // root; the last segment, found with npos, takes the rest of the string, and a missing child
    // yields an empty node.
    pugi::xml_node Element(const std::string& path) {
        pugi::xml_node n = SettingsNodes;
        for (size_t start = 0; start <= path.size();) {
            const size_t slash = path.find('/', start);
            n = n.child(path.substr(start, slash - start).c_str());
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        return n;
    }
    // Fills every page in the order the window would, because later pages read connector claims
    // and package lists the earlier ones set up.
    void FillPages() {
        form_->TabGeneralShow();
        form_->TabModelShow();
        form_->TabDisplayShow();
        form_->TabSoundShow();
        form_->TabControlShow();
        form_->TabRomPackagesShow();
        form_->TabStoragesShow();
        form_->TabPrinterShow();
        form_->TabOthersShow();
    }
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so it
    // is emitted here to run the form's handler as a click would.
    void Choose(QComboBox* combo, int item) {
        combo->setCurrentIndex(item);
        emit combo->activated(item);
    }
    // Finds a child widget by object name; a missing one records a failure naming the widget and
    // returns nullptr.
    template <class T>
    T* Get(const char* name) {
        T* w = form_->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::string Text(const QLineEdit* edit) { return Std(edit->text()); }
    std::vector<std::string> Items(const QComboBox* combo) {
        std::vector<std::string> items;
        for (int i = 0; i < combo->count(); ++i) items.push_back(Std(combo->itemText(i)));
        return items;
    }
    // Pressing OK stores the pages back into the document and fills changeList with the change
    // codes; a second call returns only what changed since the first.
    std::vector<int> Codes() {
        form_->BtnOkClick();
        return form_->changeList;
    }
    // Writes size copies of fill under the temporary folder, for example File("rom/b.rmm", 16384)
    // for a 16 KB package file.
    void File(const std::string& name, size_t size, char fill = 'x') { WriteWholeFile(dir_ / name, std::string(size, fill)); }

    TempDir dir_;
    pugi::xml_document doc_;
    std::string savedAppDir_;
    NoSoundDevices devices_;
    // Replies handed out in order to message boxes; asked_ keeps every request seen, in order.
    std::deque<BoxResult> answers_;
    std::vector<MessageBoxRequest> asked_;
    // Paths handed out in order to file dialogs; dialogs_ keeps each request so its suffix and
    // overwrite flag can be checked.
    std::deque<std::string> chosen_;
    std::vector<FileDialogRequest> dialogs_;
    MessageBoxRunner previousBox_;
    FileDialogRunner previousDialog_;
    std::unique_ptr<TFormSettings> form_;
};

}  // namespace

// ------------------------------------------------------------------ Controls page

struct JoyClaimCase {
    // Test name, used by the name generator of the instantiation.
    const char* name;
    int occupant;      // on K3 before the box is ticked
    // The reply given to the single question about K3.
    BoxResult answer;
    // Whether the joystick box ends up ticked, which also decides whether its set-up button is
    // enabled.
    bool ticked;
    // The device expected on K3 afterwards.
    int k3;
};
class JoystickClaim : public SettingsPages, public ::testing::WithParamInterface<JoyClaimCase> {};

TEST_P(JoystickClaim, TakesK3AfterTheQuestion) {
    const JoyClaimCase& c = GetParam();
    // The PMD 32 is disconnected unless it is the occupant, so K3 is either free or left for the
    // BT100 printer chosen two lines below.
    if (c.occupant != CdPmd32) Element("Storages/PMD-32").attribute("connected").set_value("false");
    FillPages();
    if (c.occupant == CdPmd32) { ASSERT_TRUE(form_->Check32Enable->isChecked()); }
    if (c.occupant == CdBt100) Choose(form_->CbPrtDevice, 1);
    ASSERT_EQ(form_->connectorDevices[kConnectorK3], c.occupant);
    answers_ = {c.answer};
    form_->CheckJoyK3->setChecked(true);
    // A question comes only when another device already holds K3.
    EXPECT_EQ(asked_.size(), c.occupant == CdNone ? 0u : 1u);
    EXPECT_EQ(form_->CheckJoyK3->isChecked(), c.ticked);
    EXPECT_EQ(form_->BtnJoyK3->isEnabled(), c.ticked);
    EXPECT_EQ(form_->connectorDevices[kConnectorK3], c.k3);
    // Taking K3 for the joystick switches the PMD 32 off, and a refusal leaves it on.
    if (c.occupant == CdPmd32) { EXPECT_EQ(form_->Check32Enable->isChecked(), !c.ticked); }
    if (c.occupant == CdBt100) {
        // When the joystick wins, the printer list falls back to its first entry and the BT100
        // pass-through box is disabled with it.
        EXPECT_EQ(form_->CbPrtDevice->currentIndex(), c.ticked ? 0 : 1);
        EXPECT_EQ(form_->CheckOnLpt->isEnabled(), !c.ticked);
    }
}

// Three rows: PMD 32 on K3 given up, PMD 32 on K3 kept, and the BT100 printer on K3 given up.
INSTANTIATE_TEST_SUITE_P(Table, JoystickClaim, ::testing::Values(
    JoyClaimCase{"Pmd32Yes", CdPmd32, BoxResult::Yes, true, CdJoystick},
    JoyClaimCase{"Pmd32No", CdPmd32, BoxResult::No, false, CdPmd32},
    JoyClaimCase{"PrinterYes", CdBt100, BoxResult::Yes, true, CdJoystick}),
    [](const ::testing::TestParamInfo<JoyClaimCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsPages, UntickingAJoystickFreesItsConnectorAndKeepsItsSummary) {
    FillPages();
    ASSERT_TRUE(form_->CheckJoyK4->isChecked());
    EXPECT_EQ(form_->connectorDevices[kConnectorK4], CdJoystick);
    EXPECT_TRUE(form_->BtnJoyK4->isEnabled());
    // The summary is set by hand so the test can see that unticking leaves it alone.
    form_->LblJoyTypeK4->setText("Pad");
    form_->CheckJoyK4->setChecked(false);
    EXPECT_EQ(form_->connectorDevices[kConnectorK4], CdNone);
    EXPECT_FALSE(form_->BtnJoyK4->isEnabled());
    EXPECT_EQ(form_->LblJoyTypeK4->text().toStdString(), "Pad");
    // Freeing the connector yields the joystick change code alone.
    EXPECT_EQ(Codes(), (ChangeList{ScJoystick}));
}

TEST_F(SettingsPages, JoystickSetUpShowsItsSummaryAndMakesOkStoreTheJoystick) {
    FillPages();
    // FormJoy is still null here, so the click must do nothing.
    form_->BtnJoyClick(form_->BtnJoyK3);  // no set-up window: nothing
    TFormJoy joy(nullptr, SettingsNodes);
    FormJoy = &joy;
    form_->TabControlShow();
    // With a set-up window present, filling the page takes K3's summary from the window's entry 0,
    // which is no longer the "..." placeholder.
    EXPECT_EQ(form_->LblJoyTypeK3->text(), joy.ConfigSummary(0));
    EXPECT_NE(form_->LblJoyTypeK3->text().toStdString(), "...");
    form_->LblJoyTypeK3->setText("old");
    // The set-up window runs its own event loop; the zero-delay timer fires inside it and presses
    // OK, so BtnJoyClick returns and refreshes the label from "old".
    QTimer::singleShot(0, &joy, [&joy] { joy.BtnOkClick(); });
    form_->BtnJoyClick(form_->BtnJoyK3);
    EXPECT_EQ(form_->LblJoyTypeK3->text(), joy.ConfigSummary(0));
    // The window was opened for K3, which its logic knows as connector 0.
    EXPECT_EQ(joy.Logic().Connector(), 0);
    FormJoy = nullptr;
    EXPECT_EQ(Codes(), (ChangeList{ScJoystick}));
}

// In CbMouse, entry 1 is the 602 mouse and entry 2 the Poly08 mouse, as the connector expectations
// below show.
TEST_F(SettingsPages, MouseTakesK2AskingOnlyWhenAnotherDeviceHoldsIt) {
    FillPages();
    // the stored 602 mouse shares K2 with the stored Musica board: the board keeps it
    EXPECT_EQ(form_->CbMouse->currentIndex(), 1);
    EXPECT_EQ(form_->connectorDevices[kConnectorK2], CdMusica);
    EXPECT_TRUE(asked_.empty());

    answers_ = {BoxResult::No};
    Choose(form_->CbMouse, 2);
    EXPECT_EQ(asked_.size(), 1u);
    // Refusing the question puts the mouse list back to none and disables the sensitivity slider.
    EXPECT_EQ(form_->CbMouse->currentIndex(), 0);
    EXPECT_FALSE(form_->TrackMouseSensitivity->isEnabled());
    EXPECT_EQ(form_->connectorDevices[kConnectorK2], CdMusica);

    answers_ = {BoxResult::Yes};
    Choose(form_->CbMouse, 1);
    EXPECT_EQ(form_->connectorDevices[kConnectorK2], CdMouse602);
    // Yes moves K2 to the mouse and takes the Musica board out of the sound list.
    EXPECT_EQ(form_->CbMusicIF->currentIndex(), 0);
    EXPECT_TRUE(form_->CheckMouseHideCursor->isEnabled());

    Choose(form_->CbMouse, 2);  // one mouse for the other: no question
    // asked_ stays at two: swapping one mouse for the other needs no question.
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_EQ(form_->connectorDevices[kConnectorK2], CdMousePoly08);

    // a sound board chosen now asks, and Yes takes the mouse off
    answers_ = {BoxResult::Yes};
    Choose(form_->CbMusicIF, 2);
    EXPECT_EQ(form_->CbMouse->currentIndex(), 0);
    EXPECT_FALSE(form_->LblMouseSensitivity->isEnabled());
    EXPECT_EQ(form_->connectorDevices[kConnectorK2], CdMif85);
    // Four codes come from the sound and mouse changes made above.
    EXPECT_EQ(Codes(), (ChangeList{ScSoundOutput, ScMusica, ScMif85, ScMouseType}));
}

TEST_F(SettingsPages, StoredMouseHoldsAFreeK2) {
    // With no sound board stored, the stored mouse takes K2, and a board chosen later has to ask.
    Element("Sound").attribute("sound-if").set_value("none");
    FillPages();
    EXPECT_EQ(form_->connectorDevices[kConnectorK2], CdMouse602);
    answers_ = {BoxResult::No};
    Choose(form_->CbMusicIF, 1);
    EXPECT_EQ(asked_.size(), 1u);
    // The No answer leaves the sound list at none.
    EXPECT_EQ(form_->CbMusicIF->currentIndex(), 0);
}

// Each row stores one attribute value, checks what the page shows for it, and lists the change
// codes the first OK yields.
struct ControlsCase {
    const char* name;
    const char* element;
    const char* attribute;
    const char* stored;
    std::function<void(TFormSettings&)> check;
    ChangeList codes;
};
class ControlsStored : public SettingsPages, public ::testing::WithParamInterface<ControlsCase> {};

TEST_P(ControlsStored, ShowsAndStoresBack) {
    const ControlsCase& c = GetParam();
    Element(c.element).attribute(c.attribute).set_value(c.stored);
    FillPages();
    c.check(*form_);
    // A stored value the page cannot show as it stands is written back in its shown form on the
    // first OK, so the second OK finds nothing changed.
    EXPECT_EQ(Codes(), c.codes);
    EXPECT_EQ(Codes(), ChangeList{});
}

// "LEFT" picks its entry whatever the case and is rewritten; sensitivity 0 shows as slider 4 and
// is rewritten, while 4 shows as slider 1 and stays as stored.
INSTANTIATE_TEST_SUITE_P(Table, ControlsStored, ::testing::Values(
    ControlsCase{"EnterEolInCapitals", "Controls/Keyboard", "enter-eol", "LEFT",
                 [](TFormSettings& f) { EXPECT_EQ(Std(f.CbEnterMap->currentText()), "Pravý EOL"); }, {ScKeyboard}},
    ControlsCase{"SensitivityZero", "Controls/Mouse", "sensitivity", "0",
                 [](TFormSettings& f) { EXPECT_EQ(f.TrackMouseSensitivity->value(), 4); }, {ScMouseSensitivity}},
    ControlsCase{"SensitivityFour", "Controls/Mouse", "sensitivity", "4",
                 [](TFormSettings& f) { EXPECT_EQ(f.TrackMouseSensitivity->value(), 1); }, {}}),
    [](const ::testing::TestParamInfo<ControlsCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ ROM packages page

TEST_F(SettingsPages, PackageRowsShowAddressesSizesAndFaults) {
    File("rom/a.mrm", 32768);
    File("rom/b.rmm", 16384);
    File("rom/odd.rmm", 1500);
    // The last package of the fixture (Games) is emptied and refilled with five entries: two real
    // files, a missing one, a "-" placeholder and an odd-sized file.
    pugi::xml_node games = Element("RomPackages").last_child();
    games.remove_children();
    for (const char* f : {"rom/a.mrm", "rom/gone.rmm", "rom/b.rmm", "-", "rom/odd.rmm"})
        games.append_child("RomFile").text().set(f);
    FillPages();
    Choose(form_->CbRomPackage, 1);
    QTreeWidget* list = form_->LvRomFileList;
    ASSERT_EQ(list->topLevelItemCount(), 5);
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(form_->SbSaveAllAsOne->isEnabled());
    auto row = [&](int i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        return Std(item->text(0) + "|" + item->text(1) + "|" + item->text(2) + "|" + item->text(3));
    };
    // Addresses run on from each file's end: a.mrm (32768 bytes) starts at 000000h, the missing
    // file takes no space, b.rmm (16384) starts at 008000h, the placeholder at 00C000h is 1 KB,
    // and odd.rmm starts at 00C400h with its 1500 bytes rounded up to 2 KB.
    EXPECT_EQ(row(0), "rom/a.mrm|000000h|32|");
    EXPECT_EQ(row(1), "rom/gone.rmm|||");
    EXPECT_EQ(row(2), "rom/b.rmm|008000h|16|");
    EXPECT_EQ(row(3), "-|00C000h|1|");
    EXPECT_EQ(row(4), "rom/odd.rmm|00C400h|2|");
    EXPECT_EQ(Std(list->topLevelItem(1)->toolTip(0)), LangText("FormSettings", "err.LvRomFileList.FileNotFound"));
    // The overflow tooltip on b.rmm's last column carries the arguments 32 and ROM.
    EXPECT_EQ(Std(list->topLevelItem(2)->toolTip(3)),
              LangTextArgs("FormSettings", "err.LvRomFileList.Overflow", "32", "ROM"));
    EXPECT_TRUE(list->topLevelItem(0)->toolTip(0).isEmpty());

    chosen_ = {dir_ / "whole.bin"};
    form_->SbSaveAllAsOneClick();
    EXPECT_TRUE(dialogs_.back().confirmOverwrite);
    // The saved image is the files in address order with gaps filled by FFh: 49152 bytes of a.mrm
    // and b.rmm, 1024 for the placeholder, then 1500 bytes of odd.rmm padded by 548 to its 2 KB
    // slot.
    EXPECT_EQ(ReadWholeFile(dir_ / "whole.bin"), std::string(49152, 'x') + std::string(1024, '\xFF') +
                                                      std::string(1500, 'x') + std::string(548, '\xFF'));
    EXPECT_TRUE(asked_.empty());

    // A file that cannot be written is told, not left to look saved.
    chosen_ = {dir_ / "gone/whole.bin"};
    form_->SbSaveAllAsOneClick();
    // A target in a folder that does not exist yields one CreateFile box naming the path, and the
    // folder is not created.
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_.back().title, LangText("FormSettings", "err.CreateFile.Title"));
    EXPECT_EQ(asked_.back().text, LangTextArg("FormSettings", "err.CreateFile.Message", dir_ / "gone/whole.bin"));
    EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

// A package past the MEGA module's 1024 KB is saved as one file up to there, in bounded time
// however large its files are, and the box after the save says so.
TEST_F(SettingsPages, TheWholePackageStopsAtTheLargestModule) {
    File("rom/huge.mrm", 1024, 'h');
    // resize_file leaves a 2 GiB file whose bytes past the first 1024 'h' read as zeros, so
    // bounded time means the save must stop reading at the cut.
    fs::resize_file(dir_ / "rom/huge.mrm", int64_t(2) << 30);   // a hole: 2 GiB written at once
    pugi::xml_node games = Element("RomPackages").last_child();
    games.remove_children();
    for (const char* f : {"-", "rom/huge.mrm", "-"})
        games.append_child("RomFile").text().set(f);
    FillPages();
    Choose(form_->CbRomPackage, 1);

    chosen_ = {dir_ / "whole.bin"};
    form_->SbSaveAllAsOneClick();
    const std::string whole = ReadWholeFile(dir_ / "whole.bin");
    // The result is cut at 1024 * 1024 bytes: the leading placeholder is 1 KB of FFh, then the
    // 1024 'h' bytes, then zeros to the end; the trailing placeholder never fits.
    ASSERT_EQ(whole.size(), size_t(1024 * 1024));
    EXPECT_EQ(whole.substr(0, 2048), std::string(1024, '\xFF') + std::string(1024, 'h'));
    EXPECT_EQ(whole.find_first_not_of('\0', 2048), std::string::npos);
    // The cut is reported in one box naming 1024 as the limit.
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_.back().title, LangText("FormSettings", "err.WholePackageCut.Title"));
    EXPECT_EQ(asked_.back().text, LangTextArg("FormSettings", "err.WholePackageCut.Message", "1024"));
}

TEST_F(SettingsPages, SavingUnderANewNameCopiesThePackageAndEveryListFollows) {
    File("rom/basic-g.rmm", 8192);
    File("rom/extra.rmm", 2048);
    FillPages();
    // Ticking the RAOM module and choosing Games for it also makes Games the package shown on the
    // package page.
    form_->CheckRaom->setChecked(true);
    Choose(form_->CbRaomPkg, 1);  // Games, also shown on the package page
    EXPECT_EQ(Std(form_->CbRomPackage->currentText()), "Games");
    Choose(form_->CbRomPackage, 0);

    chosen_ = {dir_ / "rom/extra.rmm"};
    form_->SbRomFileAddClick();
    EXPECT_EQ(form_->romFileList.back().path, "rom/extra.rmm");
    // Adding a file marks the package edited, enables saving and disables deleting until the edit
    // is saved.
    EXPECT_TRUE(form_->romPackageEdited);
    EXPECT_TRUE(form_->SbRomPackageSave->isEnabled());
    EXPECT_FALSE(form_->SbRomPackageDel->isEnabled());

    form_->CbRomPackage->setEditText("Aaa copy");
    form_->SbRomPackageSaveClick();
    // A new name is appended at the end of the package list, and the module lists CbPkg and
    // CbRaomPkg are refilled to the same entries.
    EXPECT_EQ(Items(form_->CbRomPackage), (std::vector<std::string>{"Basic", "Games", "Aaa copy"}));
    EXPECT_EQ(Items(form_->CbPkg), Items(form_->CbRomPackage));
    EXPECT_EQ(Items(form_->CbRaomPkg), Items(form_->CbRomPackage));
    EXPECT_EQ(Std(form_->CbRaomPkg->currentText()), "Games");
    EXPECT_EQ(form_->CbRomPackage->currentIndex(), 2);
    EXPECT_FALSE(form_->romPackageEdited);
    ASSERT_EQ(form_->romFileList.size(), 2u);
    pugi::xml_node copy = Element("RomPackages").last_child();
    EXPECT_STREQ(copy.attribute("name").value(), "Aaa copy");
    EXPECT_STREQ(copy.last_child().child_value(), "rom/extra.rmm");
    // The Basic package in the document still holds one file: the added file went only into the
    // copy.
    EXPECT_EQ(Element("RomPackages").first_child().first_child().next_sibling(), pugi::xml_node());

    // the RAOM module takes the package it shows, by its position in the refilled list
    std::vector<RomFile> raom = form_->GetInsertedPackageFiles(true);
    ASSERT_EQ(raom.size(), 2u);
    EXPECT_EQ(raom[0].path, "rom/game1.rmm");

    // another case of an existing name replaces its files and keeps its name
    form_->SbRomFileDelClick();  // nothing chosen: nothing
    EXPECT_EQ(form_->romFileList.size(), 2u);
    form_->LvRomFileList->setCurrentItem(form_->LvRomFileList->topLevelItem(0));
    EXPECT_TRUE(form_->SbRomFileDel->isEnabled());
    form_->SbRomFileDelClick();
    // "GAMES" matches Games whatever the case, so the save replaces Games' files and leaves the
    // name as it was stored.
    form_->CbRomPackage->setEditText("GAMES");
    form_->SbRomPackageSaveClick();
    EXPECT_EQ(Items(form_->CbRomPackage), (std::vector<std::string>{"Basic", "Games", "Aaa copy"}));
    EXPECT_EQ(Std(form_->CbRomPackage->currentText()), "Games");
    raom = form_->GetInsertedPackageFiles(true);
    ASSERT_EQ(raom.size(), 1u);
    EXPECT_EQ(raom[0].path, "rom/extra.rmm");
    // the RAOM module took the ROM module's place
    EXPECT_EQ(Codes(), (ChangeList{ScRomInserted, ScRomModule, ScRaomPackage, ScRaom}));
}

TEST_F(SettingsPages, BadRomFileIsNotAdded) {
    // A 1000-byte file is refused with one box naming its path; the list and the edited flag are
    // unchanged.
    File("rom/short.rmm", 1000);
    FillPages();
    const size_t before = form_->romFileList.size();
    chosen_ = {dir_ / "rom/short.rmm"};
    form_->SbRomFileAddClick();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_NE(asked_[0].text.find(dir_ / "rom/short.rmm"), std::string::npos);
    EXPECT_EQ(form_->romFileList.size(), before);
    EXPECT_FALSE(form_->romPackageEdited);
}

TEST_F(SettingsPages, PackageAModelUsesIsKeptWhateverTheCaseOfItsName) {
    FillPages();
    // The model now names its package in capitals, so deleting "games" must still see it as in
    // use; Basic is refused as well.
    Element("Model/Model-1/RomModule").attribute("name").set_value("GAMES");
    for (const char* typed : {"games", "Basic"}) {
        form_->CbRomPackage->setEditText(typed);
        form_->SbRomPackageDelClick();
    }
    EXPECT_EQ(asked_.size(), 2u);
    // Each refusal is a DeletePackage box, one per attempt, and both packages stay.
    EXPECT_EQ(asked_[0].title, LangText("FormSettings", "err.DeletePackage.Title"));
    EXPECT_EQ(Items(form_->CbRomPackage), (std::vector<std::string>{"Basic", "Games"}));

    // a package only the RAOM module takes is deleted, and every list follows
    Element("Model/Model-1/RomModule").attribute("name").set_value("");
    // Refilling the storage page with the model's package name cleared leaves Games used only by
    // the RAOM module.
    form_->TabStoragesShow();
    ASSERT_EQ(Std(form_->CbRaomPkg->currentText()), "Games");
    Choose(form_->CbRomPackage, 1);
    form_->SbRomPackageDelClick();
    // The deletion asks nothing more: asked_ stays at two.
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_EQ(Items(form_->CbRomPackage), (std::vector<std::string>{"Basic"}));
    EXPECT_EQ(Items(form_->CbRaomPkg), (std::vector<std::string>{"Basic"}));
    // The RAOM list, refilled without Games, has no entry chosen.
    EXPECT_EQ(form_->CbRaomPkg->currentIndex(), -1);
    EXPECT_EQ(Std(form_->CbRomPackage->currentText()), "Basic");  // the chosen model's package
}

TEST_F(SettingsPages, PlaceholderIsAKilobyteOfTheModule) {
    // A "-" placeholder is appended to the first package, after its one real file.
    Element("RomPackages").first_child().append_child("RomFile").text().set("-");
    FillPages();
    const std::vector<RomFile> files = form_->GetInsertedPackageFiles(false);
    ASSERT_EQ(files.size(), 2u);
    // The placeholder is 1024 bytes long and counts as a usable file.
    EXPECT_EQ(files[1].size, 1024);
    EXPECT_EQ(files[1].status, kRomFileUsable);
}

// ------------------------------------------------------------------ Printers and Others

struct PrinterCase {
    const char* name;
    // Entries of CbPrtDevice, as the rows show: 0 none, 1 BT100, 2 Gamacentrum, 4 Minigraf, 5
    // Zeta, 6 Centronics.
    int device;             // chosen in the list
    // Entry of CbCentronicsConn set before the choice; 1 is K4.
    int centronicsConnector;
    std::vector<BoxResult> answers;
    int shown;              // the list afterwards
    // Expected connectors in the order K3, K4, K5, K2.
    ConnectorTable table;
    ChangeList codes;
};
class PrinterChoice : public SettingsPages, public ::testing::WithParamInterface<PrinterCase> {};

TEST_P(PrinterChoice, ClaimsItsConnectors) {
    const PrinterCase& c = GetParam();
    // Every row starts from the BT100 printer on K3 and the PMD 32 off, as the assertion below
    // checks.
    Element("Printer").attribute("type").set_value("bt100");
    Element("Storages/PMD-32").attribute("connected").set_value("false");
    FillPages();
    ASSERT_EQ(form_->connectorDevices, (ConnectorTable{CdBt100, CdJoystick, CdNone, CdMusica}));
    SetItem(form_->CbCentronicsConn, c.centronicsConnector);
    answers_ = {c.answers.begin(), c.answers.end()};
    Choose(form_->CbPrtDevice, c.device);
    EXPECT_EQ(asked_.size(), c.answers.size());
    EXPECT_EQ(form_->CbPrtDevice->currentIndex(), c.shown);
    EXPECT_EQ(form_->connectorDevices, c.table);
    // The pass-through box is enabled only while BT100 is shown, and the connector list only while
    // Centronics is.
    EXPECT_EQ(form_->CheckOnLpt->isEnabled(), c.shown == 1);
    EXPECT_EQ(form_->CbCentronicsConn->isEnabled(), c.shown == 6);
    EXPECT_EQ(Codes(), c.codes);
}

// Refusing Centronics on K4 still frees K3, since the BT100 has already gone; Zeta is answered
// with Ok and the list returns to BT100 with nothing changed.
INSTANTIATE_TEST_SUITE_P(Table, PrinterChoice, ::testing::Values(
    PrinterCase{"Bt100ToMinigraf", 4, 0, {}, 4, {CdMg0507, CdJoystick, 0, CdMusica}, {ScBt100, ScMg0507}},
    PrinterCase{"CentronicsOnK4Refused", 6, 1, {BoxResult::No}, 0, {0, CdJoystick, 0, CdMusica}, {ScBt100, ScCentronics}},
    PrinterCase{"CentronicsOnK4", 6, 1, {BoxResult::Yes}, 6, {0, CdCentronics, 0, CdMusica},
                {ScJoystick, ScBt100, ScCentronics, ScCentronics}},
    PrinterCase{"Gamacentrum", 2, 0, {}, 2, {0, CdJoystick, CdGc01, CdMusica}, {ScBt100, ScGc01}},
    PrinterCase{"ZetaIsNotEmulated", 5, 0, {BoxResult::Ok}, 1, {CdBt100, CdJoystick, 0, CdMusica}, {}}),
    [](const ::testing::TestParamInfo<PrinterCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsPages, StoredZetaIsReportedAndKept) {
    Element("Printer").attribute("type").set_value("zeta");
    FillPages();
    // A stored Zeta printer is reported once as the page fills; the list shows it, the PMD 32
    // keeps K3, and OK leaves the stored type as it was.
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].title, LangText("FormSettings", "err.PrtDeviceUnimplemented.Title"));
    EXPECT_NE(asked_[0].text.find("Zeta"), std::string::npos);
    EXPECT_EQ(form_->CbPrtDevice->currentIndex(), 5);
    EXPECT_EQ(form_->connectorDevices[kConnectorK3], CdPmd32);
    EXPECT_EQ(Codes(), ChangeList{});
    EXPECT_STREQ(Element("Printer").attribute("type").value(), "zeta");
}

TEST_F(SettingsPages, CentronicsConnectorMovesItsClaim) {
    Element("Printer").attribute("type").set_value("centronics");
    // Port "ims2" puts the Centronics printer on K5, with the tooltip that belongs to that port.
    Element("Printer").attribute("port").set_value("ims2");
    FillPages();
    EXPECT_EQ(form_->connectorDevices[kConnectorK5], CdCentronics);
    EXPECT_EQ(Std(form_->findChild<QLabel*>("ImgCentronicsConnInfo")->toolTip()), "PA=Data, PC7=/STB, PB1=BUSY");

    answers_ = {BoxResult::No};
    Choose(form_->CbCentronicsConn, 1);  // the joystick holds K4
    // After the refusal, the list returns to the K5 entry and the joystick keeps K4.
    EXPECT_EQ(form_->CbCentronicsConn->currentIndex(), 2);
    EXPECT_EQ(form_->connectorDevices[kConnectorK4], CdJoystick);

    answers_ = {BoxResult::Yes};
    Choose(form_->CbCentronicsConn, 1);
    // Yes moves the printer to K4, unticks the joystick and changes the tooltip.
    EXPECT_EQ(form_->connectorDevices, (ConnectorTable{CdPmd32, CdCentronics, CdNone, CdMusica}));
    EXPECT_FALSE(form_->CheckJoyK4->isChecked());
    EXPECT_EQ(Std(form_->findChild<QLabel*>("ImgCentronicsConnInfo")->toolTip()), "PB=Data, PC1=/STB, PC2=/ACK");

    form_->RbCentronicsToFile->setChecked(true);
    EXPECT_TRUE(form_->EditCentronicsFile->isEnabled());
    chosen_ = {dir_ / "out/capture.txt"};
    Get<QToolButton>("BtnCentronicsFile")->click();
    // Printing to a file asks for no overwrite confirmation, and the chosen file is stored
    // relative to AppDir as the element's text.
    EXPECT_FALSE(dialogs_.back().confirmOverwrite);
    EXPECT_EQ(Text(form_->EditCentronicsFile), "out/capture.txt");
    EXPECT_EQ(Codes(), (ChangeList{ScJoystick, ScCentronics, ScCentronics}));
    EXPECT_STREQ(Element("Printer").child_value(), "out/capture.txt");
}

TEST_F(SettingsPages, ParallelPortThatCannotBeOpenedSwitchesTheBt100PassThroughOff) {
    Element("Printer").attribute("type").set_value("bt100");
    Element("Printer").attribute("on-lpt").set_value("true");
    Element("Printer").attribute("lpt-port").set_value("9,3BC");
    Element("Storages/PMD-32").attribute("connected").set_value("false");
    // The parallel port is set up from the stored element before the printer page fills, so the
    // page can find that it is not open.
    LptInitFrom(Element("Printer"));
    form_->TabPrinterShow();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].title, LangText("FormSettings", "err.CheckOnLpt.Title"));
    // The box text carries 956, the decimal form of the 3BC written in lpt-port.
    EXPECT_NE(asked_[0].text.find("956"), std::string::npos) << asked_[0].text;
    EXPECT_FALSE(form_->CheckOnLpt->isChecked());
    // The pass-through is unticked on the page and written back as "false" in the document.
    EXPECT_STREQ(Element("Printer").attribute("on-lpt").value(), "false");
    EXPECT_FALSE(LptIsReady());
    LptDone();
}

TEST_F(SettingsPages, OthersSurviveTheFirstStartPass) {
    FillPages();
    EXPECT_TRUE(form_->CheckApu8231->isChecked());
    // The first OK after filling yields no codes, so filling itself changed nothing in the Others
    // page.
    EXPECT_EQ(Codes(), ChangeList{});
    form_->CheckMh102->setChecked(true);
    // Ticking MH102 yields its own code and the machine code.
    EXPECT_EQ(Codes(), (ChangeList{ScMh102, ScMachine}));
}

// ------------------------------------------------------------------ Storage pages

TEST_F(SettingsPages, StoredDrivesShowTheirImagesOnceAndKeepMissingOnes) {
    File("disks/a.p32", kP32ImageSize);
    File("disks/big.img", kDriveImageSize);
    pugi::xml_node p32 = Element("Storages/PMD-32");
    // "DISKS/A.P32" names the image already in drive A whatever the case, so drive B shows "..."
    // and its stored name is cleared.
    p32.child("DriveB").text().set("DISKS/A.P32");
    p32.child("DriveC").text().set("disks/big.img");
    p32.child("DriveD").text().set("disks/gone.p32");
    FillPages();
    EXPECT_EQ(Text(form_->drivesEdit[0]), "disks/a.p32");
    EXPECT_EQ(Text(form_->drivesEdit[1]), "...");
    EXPECT_EQ(Text(form_->drivesEdit[2]), "disks/big.img");
    EXPECT_EQ(Text(form_->drivesEdit[3]), "...");
    // A missing image shows "..." but keeps its stored name, and its drive is shown
    // write-protected.
    EXPECT_TRUE(form_->drivesWp[3]->isChecked());
    // Clearing drive B's duplicate is the only change OK reports.
    EXPECT_EQ(Codes(), (ChangeList{ScDriveAImage + 2}));
    EXPECT_STREQ(p32.child("DriveB").child_value(), "");
    EXPECT_STREQ(p32.child("DriveD").child_value(), "disks/gone.p32");
}

// A stored RAOM or drive image that became a pipe or a device, or has another size, shows
// "..." and OK stores it again: the emulator names it at its start, and the user can mend it.
TEST_F(SettingsPages, StoredImagesThatCannotServeSurviveOk) {
    File("raom/disk.rwm", 100000);
    fs::create_directories(dir_ / "disks");
    // A pipe in drive A, a link to a device in drive B, and a file one byte short in drive C,
    // alongside a RAOM image of an unexpected size.
    ASSERT_EQ(::mkfifo((dir_ / "disks/a.p32").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "disks/b.p32");
    File("disks/c.p32", kP32ImageSize - 1);
    Element("Storages/PMD-32/DriveC").text().set("disks/c.p32");
    FillPages();
    for (QLineEdit* box : {form_->EditRaom, form_->drivesEdit[0], form_->drivesEdit[1], form_->drivesEdit[2]})
        EXPECT_EQ(Text(box), "...") << Std(box->objectName());
    // None of them is usable, so each shows "...", yet OK reports no change and every stored name
    // stays.
    EXPECT_EQ(Codes(), ChangeList{});
    EXPECT_STREQ(Element("Storages/RaomModule").child_value(), "raom/disk.rwm");
    EXPECT_STREQ(Element("Storages/PMD-32/DriveA").child_value(), "disks/a.p32");
    EXPECT_STREQ(Element("Storages/PMD-32/DriveB").child_value(), "disks/b.p32");
    EXPECT_STREQ(Element("Storages/PMD-32/DriveC").child_value(), "disks/c.p32");

    // a RAOM image that became a pipe, the same
    fs::remove(dir_ / "raom/disk.rwm");
    ASSERT_EQ(::mkfifo((dir_ / "raom/disk.rwm").c_str(), 0600), 0);
    form_->TabStoragesShow();
    EXPECT_EQ(Text(form_->EditRaom), "...");
    EXPECT_EQ(Codes(), ChangeList{});
    EXPECT_STREQ(Element("Storages/RaomModule").child_value(), "raom/disk.rwm");
}

struct OpenCase {
    const char* name;
    // Whether a Consul 2717 model is chosen instead of PMD 85-3.
    bool consul;
    const char* file;
    uint64_t size;
    bool taken;
};
class DriveOpen : public SettingsPages, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(DriveOpen, TakesImagesOfTheModelsSize) {
    const OpenCase& c = GetParam();
    File(c.file, c.size);
    FillPages();
    // Choosing the model decides the accepted image sizes and the dialog's default suffix.
    form_->modelRadios[c.consul ? kModelC2717 : kModel3]->setChecked(true);
    chosen_ = {dir_ / c.file};
    Get<QToolButton>("Sb32cOpen")->click();
    EXPECT_EQ(dialogs_.back().defaultSuffix.toStdString(), c.consul ? "DCZ" : "P32");
    EXPECT_EQ(Text(form_->drivesEdit[2]), c.taken ? c.file : "...");
    // Drive C is write-protected after the attempt, whether the image was taken or refused.
    EXPECT_TRUE(form_->drivesWp[2]->isChecked());
    EXPECT_EQ(asked_.size(), c.taken ? 0u : 1u);
    if (!c.taken) { EXPECT_EQ(asked_[0].title, LangText("FormSettings", "err.OpenP32.Title")); }
}

// A Consul takes DCZ in either case and the large image but refuses P32; a PMD 85-3 takes P32 and
// refuses the large image.
INSTANTIATE_TEST_SUITE_P(Table, DriveOpen, ::testing::Values(
    OpenCase{"ConsulDcz", true, "d/x.DCZ", kP32ImageSize, true},
    OpenCase{"ConsulDczSmall", true, "d/x.dcz", kP32ImageSize, true},
    OpenCase{"ConsulP32Refused", true, "d/x.p32", kP32ImageSize, false},
    OpenCase{"ConsulBigImage", true, "d/x.img", kDriveImageSize, true},
    OpenCase{"Pmd85BigImageRefused", false, "d/x.p32", kDriveImageSize, false},
    OpenCase{"Pmd85P32", false, "d/x.p32", kP32ImageSize, true}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsPages, DriveOperationsKeepOneImagePerDrive) {
    File("disks/a.p32", kP32ImageSize, 'a');
    File("disks/b.p32", kP32ImageSize, 'b');
    FillPages();
    ASSERT_EQ(Text(form_->drivesEdit[0]), "disks/a.p32");

    // Opening into drive D the image drive A already shows is refused with OpenP32Diff, and D
    // stays empty.
    chosen_ = {dir_ / "disks/a.p32"};
    Get<QToolButton>("Sb32dOpen")->click();
    EXPECT_EQ(asked_.back().title, LangText("FormSettings", "err.OpenP32Diff.Title"));
    EXPECT_EQ(Text(form_->drivesEdit[3]), "...");

    // a new image under the name another drive shows is refused and that image stays whole
    chosen_ = {dir_ / "disks/b.p32"};
    // The new-image dialog confirms overwriting, yet a name another drive shows is refused before
    // anything is written.
    Get<QToolButton>("Sb32cNew")->click();
    EXPECT_TRUE(dialogs_.back().confirmOverwrite);
    EXPECT_EQ(asked_.back().title, LangText("FormSettings", "err.OpenP32Diff.Title"));
    EXPECT_EQ(ReadWholeFile(dir_ / "disks/b.p32"), std::string(kP32ImageSize, 'b'));

    chosen_ = {dir_ / "disks/new.p32"};
    Get<QToolButton>("Sb32cNew")->click();
    EXPECT_EQ(Text(form_->drivesEdit[2]), "disks/new.p32");
    // A new image is created at kP32ImageSize and left unprotected.
    EXPECT_FALSE(form_->drivesWp[2]->isChecked());
    EXPECT_EQ(fs::file_size(dir_ / "disks/new.p32"), kP32ImageSize);

    // An exchange swaps both the image names and the protection boxes of the two drives.
    Get<QToolButton>("Sb32ExchBC")->click();
    EXPECT_EQ(Text(form_->drivesEdit[1]), "disks/new.p32");
    EXPECT_EQ(Text(form_->drivesEdit[2]), "disks/b.p32");
    EXPECT_FALSE(form_->drivesWp[1]->isChecked());
    // Two swaps of A and B put a.p32 back in drive A.
    Get<QToolButton>("Sb32ExchAB")->click();
    Get<QToolButton>("Sb32ExchAB")->click();
    EXPECT_EQ(Text(form_->drivesEdit[0]), "disks/a.p32");

    // Ejecting shows "..." and protects the empty drive.
    Get<QToolButton>("Sb32aEject")->click();
    EXPECT_EQ(Text(form_->drivesEdit[0]), "...");
    EXPECT_TRUE(form_->drivesWp[0]->isChecked());
    EXPECT_EQ(Codes(), (ChangeList{ScDriveAWriteProtect, ScDriveAImage, ScDriveAImage + 2, ScDriveAImage + 4}));
    EXPECT_STREQ(Element("Storages/PMD-32/DriveB").child_value(), "disks/new.p32");
}

TEST_F(SettingsPages, Pmd32GroupFollowsItsBoxAndTheConnectorQuestion) {
    Element("Controls/Joystick/Gpio0").attribute("connected").set_value("true");
    answers_ = {BoxResult::No};
    FillPages();
    // The joystick stored on GPIO0 holds K3 when the storage page fills, so the PMD 32 asks, and
    // No keeps it off with its drive controls disabled.
    ASSERT_EQ(asked_.size(), 1u);  // K3 holds the joystick when the storage page fills
    EXPECT_NE(asked_[0].text.find("K3 (GPIO0)"), std::string::npos);
    EXPECT_FALSE(form_->Check32Enable->isChecked());
    EXPECT_FALSE(form_->drivesEdit[0]->isEnabled());
    EXPECT_FALSE(Get<QToolButton>("Sb32ExchAB")->isEnabled());
    EXPECT_EQ(form_->connectorDevices[kConnectorK3], CdJoystick);

    // the SD card's controls follow their own box, as the original did
    form_->Check32SD->setChecked(true);
    EXPECT_TRUE(form_->EditRootPath->isEnabled());
    EXPECT_FALSE(form_->Check32SD->isEnabled());

    answers_ = {BoxResult::Yes};
    // Yes switches the PMD 32 on, unticks the K3 joystick and hands K3 over.
    form_->Check32Enable->setChecked(true);
    EXPECT_TRUE(form_->drivesEdit[0]->isEnabled());
    EXPECT_FALSE(form_->CheckJoyK3->isChecked());
    EXPECT_EQ(form_->connectorDevices[kConnectorK3], CdPmd32);
    // Unticking the PMD 32 frees K3 and disables the SD folder controls again.
    form_->Check32Enable->setChecked(false);
    EXPECT_EQ(form_->connectorDevices[kConnectorK3], CdNone);
    EXPECT_FALSE(form_->EditRootPath->isEnabled());
}

TEST_F(SettingsPages, SdCardFolderChosenAndStoredRelative) {
    fs::create_directories(dir_ / "cards/one");
    form_->SetFolderChooser([this](QWidget*, const QString& title, const QString& start, QString& chosen) {
        EXPECT_EQ(title.toStdString(), LangText("FormSettings", "text.SelectFolderSD.Title"));
        // The stored folder is missing, so the chooser starts in AppDir and the page shows "...".
        EXPECT_EQ(start.toStdString(), AppDir);  // the stored folder is missing
        chosen = Qs(dir_ / "cards/one");
        return true;
    });
    FillPages();
    EXPECT_EQ(Text(form_->EditRootPath), "...");
    form_->SbRootPathClick();
    // The chosen folder is shown and stored relative to AppDir.
    EXPECT_EQ(Text(form_->EditRootPath), "cards/one");
    EXPECT_EQ(Codes(), (ChangeList{ScPmd32}));

    // An empty stored folder shows as an empty box rather than "...".
    Element("Storages/PMD-32/SD-Root").text().set("");
    form_->TabStoragesShow();
    EXPECT_EQ(Text(form_->EditRootPath), "");
}

TEST_F(SettingsPages, KzdStoredOnK3ClaimsK3AndAsksWhenTaken) {
    pugi::xml_node kzd = Element("Storages/KZD-1");
    kzd.attribute("connected").set_value("true");
    kzd.attribute("port").set_value("gpio0");
    Element("Storages/PMD-32").attribute("connected").set_value("false");
    FillPages();
    // The KZD-1 stored on GPIO0 takes K3 without asking, since the PMD 32 is disconnected.
    EXPECT_TRUE(asked_.empty());
    EXPECT_TRUE(form_->RadioKzdK3->isChecked());
    EXPECT_EQ(form_->connectorDevices, (ConnectorTable{CdKzd1, CdJoystick, CdGc01, CdMusica}));
    EXPECT_TRUE(form_->EditKzd->isEnabled());
    EXPECT_FALSE(form_->CheckKzdEnable->isEnabled());

    // a new tape is only a name; opening one protects it
    chosen_ = {dir_ / "tapes/new.ptk"};
    // A new tape only records its name: no file is created and it is not protected.
    Get<QToolButton>("SbKzdNew")->click();
    EXPECT_EQ(Text(form_->EditKzd), "tapes/new.ptk");
    EXPECT_FALSE(form_->CheckKzdWp->isChecked());
    EXPECT_FALSE(fs::exists(dir_ / "tapes/new.ptk"));
    EXPECT_EQ(Codes(), (ChangeList{ScKzdImage}));
    // On refilling, the tape that was never created shows "...".
    form_->TabStoragesShow();
    EXPECT_EQ(Text(form_->EditKzd), "...");

    // switched on elsewhere while the joystick holds K3: the question comes as the page fills
    form_->CheckKzdEnable->setChecked(false);
    // Ticking the joystick on K3 while the KZD-1 is unticked means the next page fill brings the
    // K3 question; No leaves the KZD-1 off with its edit disabled.
    form_->CheckJoyK3->setChecked(true);
    answers_ = {BoxResult::No};
    form_->TabStoragesShow();
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_FALSE(form_->CheckKzdEnable->isChecked());
    EXPECT_FALSE(form_->EditKzd->isEnabled());
}

TEST_F(SettingsPages, RaomImageOfEitherSizeAndNewOneOfTheVersionsSize) {
    File("raom/q.rwm", kRaomQernImageSize);
    File("raom/bad.rwm", 1000);
    // An unknown hardware version chooses no entry, and both sizes show as "?".
    Element("Storages/RaomModule").attribute("hw-version").set_value("odd");
    FillPages();
    EXPECT_EQ(form_->CbRaomVer->currentIndex(), -1);
    EXPECT_EQ(Std(form_->LblRaomSizesVal->text()), "? kB / ? kB");
    form_->CheckRaom->setChecked(true);
    // Entry 1 is the version stored back as "molv", both of whose sizes are 256 kB.
    Choose(form_->CbRaomVer, 1);
    EXPECT_EQ(Std(form_->LblRaomSizesVal->text()), "256 kB / 256 kB");

    // An image of the Qern size is taken under this version, while a 1000-byte one is refused with
    // OpenRaom and clears the box.
    chosen_ = {dir_ / "raom/q.rwm"};
    Get<QToolButton>("SbRaomOpen")->click();
    EXPECT_EQ(Text(form_->EditRaom), "raom/q.rwm");
    chosen_ = {dir_ / "raom/bad.rwm"};
    Get<QToolButton>("SbRaomOpen")->click();
    EXPECT_EQ(Text(form_->EditRaom), "...");
    EXPECT_EQ(asked_.back().title, LangText("FormSettings", "err.OpenRaom.Title"));

    chosen_ = {dir_ / "raom/new.rwm"};
    Get<QToolButton>("SbRaomNew")->click();
    EXPECT_EQ(Text(form_->EditRaom), "raom/new.rwm");
    // A new image is created at the size of the chosen version.
    EXPECT_EQ(fs::file_size(dir_ / "raom/new.rwm"), kRaomMolvImageSize);
    EXPECT_FALSE(form_->CheckInsertRm->isChecked());  // the ROM module of PMD 85-3 is taken out
    // Inserting the RAOM module takes the ROM module out, which adds the ROM codes to the RAOM
    // ones.
    EXPECT_EQ(Codes(), (ChangeList{ScRomInserted, ScRomModule, ScRaomPackage, ScRaom, ScRaom}));
    EXPECT_STREQ(Element("Storages/RaomModule").attribute("hw-version").value(), "molv");
}

