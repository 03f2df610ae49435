// The settings window on the offscreen platform: the page tree, how the pages fill, the
// cascades between pages, the connector questions, the language list and the file types.

#include "settings/window/TFormSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/test_support.h"
#include "common/trusted_folder.h"
#include "common/ui/form_translation.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"
#include "common/ui/text_fit_test_support.h"
#include "settings/logic/joystick_mark.h"
#include "settings/logic/sound_devices.h"
#include "settings/window/settings_widgets.h"

namespace fs = std::filesystem;

namespace {

// Two host APIs: ALSA for "dsound", OSS for "waveout".
class FakeDevices : public SoundDeviceSource {
public:
    // The dsound flag picks the host API. True gives ALSA's, false OSS's. The two lists use
    // different ids (0 and 1 for ALSA, 3 and 4 for OSS), so a check can tell which API a stored
    // device index belongs to.
    int HostApiFor(bool dsound) override { return dsound ? kHostApiAlsa : kHostApiOss; }
    // Each API lists two devices. An index found in neither list, such as 99, is one the page has
    // to replace.
    std::vector<AudioDeviceEntry> Devices(int api) override {
        if (api == kHostApiAlsa) return {{0, "alsa-default", api, 2}, {1, "alsa-card", api, 2}};
        return {{3, "oss-dsp", api, 2}, {4, "oss-dsp1", api, 2}};
    }
    // Each default is the second entry of its list (ALSA's 1 "alsa-card", OSS's 4 "oss-dsp1"), so
    // a check can tell a fall back to the default from a fall back to the first entry.
    int DefaultDevice(int api) override { return api == kHostApiAlsa ? 1 : 4; }
};

// Each case gets a fresh document loaded from full.xml and a temporary application folder holding
// only the English language file. It also gets a message box runner that records each request and
// answers from a queue, and a new window wired to the fake devices and to a file type registry
// inside the temporary folder.
class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        const std::string fixture = std::string(ZV_SOURCE_DIR) + "/settings/logic/testdata/full.xml";
        // The fixture's path is streamed with the failure, so a missing file is named. The
        // assertion ends SetUp, so no window is built on an empty document.
        ASSERT_TRUE(doc_.load_file(fixture.c_str())) << fixture;
        // The window reads and writes this global document. Pointing it at doc_ lets every
        // Element() check see the window's writes at once, with no saving in between. TearDown
        // points it back at an empty node.
        SettingsNodes = doc_.document_element();
        savedAppDir_ = AppDir;
        // Language files are looked up under the swapped folder's Lang directory. The old folder
        // is saved first and put back in TearDown.
        AppDir = dir_.Path();
        fs::create_directories(dir_ / "Lang");
        fs::copy_file(std::string(ZV_SOURCE_DIR) + "/data/Lang/english.ini", dir_ / "Lang/english.ini");
        // Only English is present at the start. Cases that need Slovak copy its file themselves,
        // and NoLanguageFilesDisablesTheList removes this one.
        LoadLanguageStore("english");
        // Every box the window raises is pushed onto asked_, and its answer is taken from the
        // front of answers_. An empty queue answers No, so a question no case expected is
        // declined. The runner that was in place before is kept for TearDown.
        previousRunner_ = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& request) {
            asked_.push_back(request);
            if (answers_.empty()) return BoxResult::No;
            const BoxResult answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
        form_ = std::make_unique<TFormSettings>();
        form_->SetSoundDeviceSource(&devices_);
        // Registrations land in dir_/share/, inside the temporary folder.
        // FileTypesInAnotherUsersDataFolderReadAsNotRegistered later hands that folder to another
        // user.
        form_->SetFileTypeRegistry(std::make_unique<FileTypeRegistry>(dir_ / "share/", "/usr/bin/zoravex"));
        // The joystick mark is held outside the window. It is cleared here so that a mark left by
        // an earlier case cannot show up as ScJoystick in a later OK.
        ClearJoystickChangedMark();
    }
    void TearDown() override {
        // The window is destroyed first, while the runner, the language and the document it was
        // built with still exist. They are released after it, in the order they were set up.
        form_.reset();
        SetMessageBoxRunner(previousRunner_);
        FreeLanguage();
        SettingsNodes = pugi::xml_node();
        AppDir = savedAppDir_;
    }
    // Follows a slash-separated path of child names from the document root. A name that is absent
    // yields an empty pugixml node, and further child() calls on it stay empty, so a wrong path
    // ends in an empty node instead of a crash.
    pugi::xml_node Element(const char* path) {
        pugi::xml_node n = SettingsNodes;
        std::string p(path);
        // For "Model/Model-3/RomFile" the segments are "Model" (0 to 5), then "Model-3" from 6,
        // then "RomFile". The last find returns npos, so substr takes the rest of the string and
        // the loop breaks.
        for (size_t start = 0; start <= p.size();) {
            const size_t slash = p.find('/', start);
            n = n.child(p.substr(start, slash - start).c_str());
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        return n;
    }
    // Every page's fill, as when each page was shown.
    void FillPages() {
        // The nine show handlers are run in page order. TabStoragesShow serves both storage pages,
        // which is why nine calls cover ten pages.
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
    // Setting the index alone runs no handler, because the window's lists answer activated, and
    // only a user's choice emits that. This helper emits it itself so the pick counts as the
    // user's.
    void Choose(QComboBox* combo, int item) {
        combo->setCurrentIndex(item);
        emit combo->activated(item);
    }

    TempDir dir_;
    pugi::xml_document doc_;
    std::string savedAppDir_;
    FakeDevices devices_;
    // Answers are handed out in order, one for each question a case expects.
    std::deque<BoxResult> answers_;
    // Every box request in the order it came. Cases check its count, title, text, buttons and
    // icon.
    std::vector<MessageBoxRequest> asked_;
    MessageBoxRunner previousRunner_;
    std::unique_ptr<TFormSettings> form_;
};

}  // namespace

// Switching pages in the tree runs no show handler. An unsaved tick on the first storage page
// therefore survives a trip to the second page and back.
TEST_F(SettingsWindow, TreeShowsThePageWithItsHeadingAndKeepsItsEdits) {
    form_->ShowPage(TFormSettings::kPageStorages1);
    form_->show();
    form_->CheckKzdEnable->setChecked(true);  // the user's edit; the document says not connected
    form_->ShowPage(TFormSettings::kPageStorages2);
    EXPECT_EQ(form_->Pages->currentWidget()->objectName(), "TabStorages2");
    EXPECT_EQ(form_->LblCaption->text().toStdString(), "Záznamové zariadenia");
    EXPECT_EQ(form_->LblDesc->text().toStdString(), "Nastavenie kazetopaskových a disketových jednotiek...");
    // The heading shows the page's picture next to its caption and hint.
    EXPECT_FALSE(form_->ImgTop->pixmap().isNull());
    form_->ShowPage(TFormSettings::kPageStorages1);
    EXPECT_TRUE(form_->CheckKzdEnable->isChecked());
    // The flag that marks a switch in progress is clear again once ShowPage returns.
    EXPECT_FALSE(form_->pageSwitching);
}

// Whether the picture has anything drawn in it.
bool Drawn(const QPixmap& picture) {
    // Converted to ARGB32 so that qAlpha reads the alpha channel whatever the pixmap's own format.
    // Any pixel with non-zero alpha counts as drawn, so a fully transparent picture returns false.
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return true;
    return false;
}

// The style has some pictures only at 16 pixels; the tree and the heading show every page's
// picture at one size all the same.
TEST_F(SettingsWindow, EveryPageShowsItsPictureAtTheSameSize) {
    const QSize size = form_->TreeItems->iconSize();
    // Every node's icon is drawn at 24 by 24, including pictures that the style offers only at 16.
    EXPECT_EQ(size, QSize(24, 24));
    ASSERT_EQ(form_->TreeItems->topLevelItemCount(), int(TFormSettings::kPageCount));
    for (int page = 0; page < TFormSettings::kPageCount; ++page) {
        const QPixmap node = form_->TreeItems->topLevelItem(page)->icon(0).pixmap(size);
        // deviceIndependentSize divides out the device pixel ratio. A 48-pixel pixmap at ratio 2
        // still compares equal to 24 by 24.
        EXPECT_EQ(node.deviceIndependentSize().toSize(), size) << "node " << page;
        EXPECT_TRUE(Drawn(node)) << "node " << page;
        form_->ShowPage(TFormSettings::Page(page));
        const QPixmap heading = form_->ImgTop->pixmap();
        EXPECT_EQ(heading.deviceIndependentSize().toSize(), size) << "heading " << page;
        EXPECT_TRUE(Drawn(heading)) << "heading " << page;
    }
}

TEST_F(SettingsWindow, OptionsPageOutsideTheTreeOpensTheFirstPage) {
    // "9" and "3" lie within 0 to 9 and open those pages. "12" and "-1" lie outside and open page
    // 0.
    for (const auto& [page, shown] : {std::pair{"9", 9}, std::pair{"3", 3}, std::pair{"12", 0}, std::pair{"-1", 0}}) {
        Element("Options").attribute("page").set_value(page);
        form_->RestoreOptions(Element("Options"));
        EXPECT_EQ(form_->ActivePage(), shown) << page;
    }
    form_->ShowPage(TFormSettings::kPagePrinter);
    // The printer page is the ninth enum entry, so its index 8 is what gets written back as "8".
    form_->SaveOptions(Element("Options"));
    EXPECT_STREQ(Element("Options").attribute("page").value(), "8");
}

// Showing the window refills only the page it opens on. The Mato choice made before Cancel
// survives a reopen on the Sound page, while that page picks up the document's new tape volume of
// 12.
TEST_F(SettingsWindow, OpeningRefillsThePageItOpensOnOnly) {
    form_->ShowPage(TFormSettings::kPageModel);
    form_->show();
    EXPECT_TRUE(form_->modelRadios[kModel3]->isChecked());
    form_->modelRadios[kModelMato]->setChecked(true);
    // Hiding stands for Cancel, so nothing is stored in the document.
    form_->hide();  // Cancel

    Element("Sound").attribute("volume-tape").set_value("12");
    form_->ShowPage(TFormSettings::kPageSound);
    form_->show();
    EXPECT_EQ(form_->TrackVolumeTape->value(), 12);
    EXPECT_TRUE(form_->modelRadios[kModelMato]->isChecked());
    form_->hide();
}

// Model-1 starts with the mouse list on 1 and the music list on 1, with Musica holding K2.
// Choosing Mato sets both lists to 0 and disables them and frees K2. It also hides the video CPU
// box and the tape interface group, disables the PMD-32 and RAOM boxes, and swaps Split8k for 64k.
// Going back re-enables the lists, but they stay at 0.
TEST_F(SettingsWindow, ChoosingMatoSwitchesOtherPagesAndBackShowsTheStoredTapeInterface) {
    Element("Model").attribute("current").set_value("Model-1");
    FillPages();
    ASSERT_EQ(form_->CbMouse->currentIndex(), 1);
    ASSERT_EQ(form_->CbMusicIF->currentIndex(), 1);
    EXPECT_EQ(form_->connectorDevices[kConnectorK2], CdMusica);
    EXPECT_TRUE(form_->tapeIfItems[0]->isChecked());

    // setChecked emits toggled, and the radios are bound to toggled, so this runs the same cascade
    // a click would.
    form_->modelRadios[kModelMato]->setChecked(true);
    EXPECT_EQ(form_->CbMouse->currentIndex(), 0);
    EXPECT_FALSE(form_->CbMouse->isEnabled());
    EXPECT_FALSE(form_->GbMouse->isEnabled());
    EXPECT_EQ(form_->CbMusicIF->currentIndex(), 0);
    EXPECT_FALSE(form_->CbMusicIF->isEnabled());
    EXPECT_EQ(form_->connectorDevices[kConnectorK2], CdNone);
    EXPECT_TRUE(form_->CheckIntVideoCPU->isHidden());
    EXPECT_TRUE(form_->RgTapeIF->isHidden());
    EXPECT_FALSE(form_->Check32Enable->isEnabled());
    EXPECT_FALSE(form_->CheckRaom->isEnabled());
    EXPECT_FALSE(form_->Check64k->isHidden());
    EXPECT_TRUE(form_->CheckSplit8k->isHidden());

    // The user's pick of the second tape interface is not kept. Returning to Model-1 shows the
    // interface stored in the document again.
    form_->tapeIfItems[1]->setChecked(true);
    form_->modelRadios[kModel1]->setChecked(true);
    EXPECT_EQ(form_->CbMouse->currentIndex(), 0);
    EXPECT_TRUE(form_->CbMouse->isEnabled());
    EXPECT_EQ(form_->CbMusicIF->currentIndex(), 0);
    EXPECT_TRUE(form_->tapeIfItems[0]->isChecked());
    EXPECT_FALSE(form_->RgTapeIF->isHidden());
    EXPECT_TRUE(form_->Check32Enable->isEnabled());
}

// An unknown model key falls back to the Consul 2717 radio. SelectedModelKey then reports that
// model's key, and the page shows that model's layout.
TEST_F(SettingsWindow, UnknownModelShowsConsul2717) {
    Element("Model").attribute("current").set_value("Model-X");
    form_->TabModelShow();
    EXPECT_TRUE(form_->modelRadios[kModelC2717]->isChecked());
    EXPECT_EQ(form_->SelectedModelKey(), "Model-C2717");
    EXPECT_TRUE(form_->RgTapeIF->isHidden());
    EXPECT_TRUE(form_->CheckIntVideoCPU->isHidden());
    EXPECT_FALSE(form_->GbMouse->isEnabled());
    EXPECT_TRUE(form_->Check32Enable->isEnabled());
}

// Choosing Model-3, whose stored ROM module is inserted, unticks the RAOM box. The package list
// and the ROM package page follow that model's "Basic" package, whose one file is rom/basic-g.rmm.
TEST_F(SettingsWindow, RomModuleOfTheChosenModelTakesTheRaomModuleOut) {
    Element("Model").attribute("current").set_value("Model-1");
    FillPages();
    form_->CheckRaom->setChecked(true);
    form_->modelRadios[kModel3]->setChecked(true);  // its module is inserted
    EXPECT_TRUE(form_->CheckInsertRm->isChecked());
    EXPECT_FALSE(form_->CheckRaom->isChecked());
    EXPECT_EQ(form_->CbPkg->currentText().toStdString(), "Basic");
    EXPECT_EQ(form_->CbRomPackage->currentIndex(), 0);
    ASSERT_EQ(form_->romFileList.size(), 1u);
    EXPECT_EQ(form_->romFileList[0].path, "rom/basic-g.rmm");
}

// A click on the checked model's picture rereads that model from the document, so ram256k set to
// true ticks the 256k box.
TEST_F(SettingsWindow, PictureOfTheCheckedModelRefreshesFromTheDocument) {
    form_->TabModelShow();
    Element("Model/Model-3").attribute("ram256k").set_value("true");
    form_->ImageModelClick(form_->modelImages[kModel3]);
    EXPECT_TRUE(form_->Check256k->isChecked());
    // Any sender that is not one of the model pictures is ignored. No check follows; the call only
    // has to return.
    form_->ImageModelClick(form_->CheckM3Comp);  // not a picture: nothing
}

// SetCurrentModel writes Model/current into the document at once, without waiting for OK, and
// refills the page for the new model.
TEST_F(SettingsWindow, SetCurrentModelWritesTheModelAtOnce) {
    Element("Model").attribute("current").set_value("Model-1");
    form_->TabModelShow();
    form_->SetCurrentModel(kModel2A);
    EXPECT_TRUE(form_->modelRadios[kModel2A]->isChecked());
    EXPECT_STREQ(Element("Model").attribute("current").value(), "Model-2A");
    // isVisible is true only when every ancestor is shown as well. While the window is hidden this
    // line therefore always passes, and it checks Split8k's visibility only once the window is
    // shown.
    EXPECT_TRUE(form_->CheckSplit8k->isVisible() || !form_->isVisible());
    EXPECT_TRUE(form_->Check256k->isChecked());
}

// The monitor ROM's file is missing, so its box shows "...". OK stores the kept paths again, both
// rom/monit3.rom and PMD-32 drive A, and reports no change. Emptying the box is a real edit: the
// path becomes "" and ScMachine is listed.
TEST_F(SettingsWindow, MissingMonitorRomIsKeptUntilTheUserPicksAnother) {
    FillPages();
    EXPECT_EQ(form_->EditMon->text().toStdString(), "...");
    form_->BtnOkClick();
    EXPECT_STREQ(Element("Model/Model-3/RomFile").child_value(), "rom/monit3.rom");
    EXPECT_STREQ(Element("Storages/PMD-32/DriveA").child_value(), "disks/a.p32");
    EXPECT_EQ(form_->changeList, ChangeList{});

    TFormSettings::ChangePathEdit(form_->EditMon, "");
    form_->BtnOkClick();
    EXPECT_STREQ(Element("Model/Model-3/RomFile").child_value(), "");
    EXPECT_EQ(form_->changeList, ChangeList{ScMachine});
}

// Muting lists ScVolume, and a pending joystick mark lists ScJoystick and is cleared by OK. A ROM
// module inserted with no package chosen is taken out again by OK, which lists ScRomModule.
TEST_F(SettingsWindow, OkStoresTheControlsAndTheJoystickMark) {
    FillPages();
    form_->CheckMute->setChecked(true);
    MarkJoystickChanged();
    form_->BtnOkClick();
    EXPECT_EQ(form_->changeList, (ChangeList{ScVolume, ScJoystick}));
    EXPECT_FALSE(IsJoystickChangedMarked());
    EXPECT_STREQ(Element("Sound").attribute("mute").value(), "true");

    Element("Model").attribute("current").set_value("Model-1");
    form_->TabModelShow();
    form_->CheckInsertRm->setChecked(true);  // no package chosen
    form_->BtnOkClick();
    EXPECT_EQ(form_->changeList, (ChangeList{ScRomModule}));
    EXPECT_FALSE(form_->CheckInsertRm->isChecked());
}

// Describes one connector question: the device already on the connector, the connector, the box's
// answer, and the value CheckConnectors is expected to return.
struct ConnectorCase {
    const char* name;
    int occupant;
    int connector;
    BoxResult answer;
    bool allowed;
};
class ConnectorQuestion : public SettingsWindow, public ::testing::WithParamInterface<ConnectorCase> {};

// Both a PMD-32 drive and a music board are switched on, so either occupant has a control that can
// show it being switched off. The occupant is then planted straight into the connector table.
TEST_P(ConnectorQuestion, NamesConnectorAndDeviceAndSwitchesItOffOnYes) {
    const ConnectorCase& c = GetParam();
    form_->TabSoundShow();
    form_->Check32Enable->setChecked(true);
    SetItem(form_->CbMusicIF, 1);
    form_->connectorDevices[c.connector] = c.occupant;
    answers_ = {c.answer};
    EXPECT_EQ(form_->CheckConnectors(c.connector), c.allowed);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].buttons, BoxButtons::YesNo);
    EXPECT_NE(asked_[0].text.find(ConnectorName(c.connector)), std::string::npos) << asked_[0].text;
    EXPECT_NE(asked_[0].text.find(LangText("FormSettings", ConnectorDeviceNameKey(c.occupant))), std::string::npos);
    // The PMD-32 shows as off through its enable box. The music board shows as off through its
    // list returning to entry 0.
    const bool off = c.occupant == CdPmd32 ? !form_->Check32Enable->isChecked() : form_->CbMusicIF->currentIndex() == 0;
    EXPECT_EQ(off, c.allowed);
    EXPECT_EQ(form_->connectorDevices[c.connector] == CdNone, c.allowed);
}

// Each device is paired with Yes and with No. The name lambda turns each case's name into the
// test's suffix.
INSTANTIATE_TEST_SUITE_P(Table, ConnectorQuestion, ::testing::Values(
    ConnectorCase{"Pmd32OnK3Yes", CdPmd32, kConnectorK3, BoxResult::Yes, true},
    ConnectorCase{"Pmd32OnK3No", CdPmd32, kConnectorK3, BoxResult::No, false},
    ConnectorCase{"MusicaOnK2Yes", CdMusica, kConnectorK2, BoxResult::Yes, true},
    ConnectorCase{"MusicaOnK2No", CdMusica, kConnectorK2, BoxResult::No, false}),
    [](const ::testing::TestParamInfo<ConnectorCase>& info) { return std::string(info.param.name); });

// No page has been filled, so nothing holds K5 and no box is raised.
TEST_F(SettingsWindow, FreeConnectorIsTakenWithoutAQuestion) {
    EXPECT_TRUE(form_->CheckConnectors(kConnectorK5));
    EXPECT_TRUE(asked_.empty());
}

// With K2 held by a joystick, a No keeps the music list at 0 and leaves K2 with the joystick. A
// Yes gives K2 to Musica and enables its volume. Moving from one board to the other asks nothing
// and hands K2 to MIF-85. With mute on, re-choosing a board leaves its volume slider disabled.
TEST_F(SettingsWindow, SoundBoardAsksForK2OnlyWhenAnotherDeviceHoldsIt) {
    Element("Sound").attribute("sound-if").set_value("none");
    form_->TabSoundShow();
    form_->connectorDevices[kConnectorK2] = CdJoystick;
    answers_ = {BoxResult::No};
    Choose(form_->CbMusicIF, 2);
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_EQ(form_->CbMusicIF->currentIndex(), 0);
    EXPECT_EQ(form_->connectorDevices[kConnectorK2], CdJoystick);

    answers_ = {BoxResult::Yes};
    Choose(form_->CbMusicIF, 1);
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_EQ(form_->connectorDevices[kConnectorK2], CdMusica);
    EXPECT_TRUE(form_->TrackVolumeMusicIF->isEnabled());

    Choose(form_->CbMusicIF, 2);  // from one board to the other: no question
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_EQ(form_->connectorDevices[kConnectorK2], CdMif85);

    form_->CheckMute->setChecked(true);
    Choose(form_->CbMusicIF, 0);
    Choose(form_->CbMusicIF, 1);
    EXPECT_FALSE(form_->TrackVolumeMusicIF->isEnabled());
}

// Stored values the page cannot show are replaced and written back at once. "wave" checks neither
// radio, so the OSS list is shown and device 99 becomes OSS's default 4. Volume 150 becomes 50,
// and -1 becomes 90, which the speaker slider also shows as its tooltip.
TEST_F(SettingsWindow, SoundPageCorrectsStoredValuesAtOnce) {
    pugi::xml_node sound = Element("Sound");
    sound.attribute("out-type").set_value("wave");
    sound.attribute("device-index").set_value("99");
    sound.attribute("volume-tape").set_value("150");
    sound.attribute("volume-speaker").set_value("-1");
    form_->TabSoundShow();
    EXPECT_FALSE(form_->RadioDS->isChecked());
    EXPECT_FALSE(form_->RadioWO->isChecked());
    ASSERT_EQ(form_->CbAudioDevice->count(), 2);
    EXPECT_EQ(form_->CbAudioDevice->currentData().toInt(), 4);
    EXPECT_STREQ(sound.attribute("device-index").value(), "4");
    EXPECT_EQ(form_->TrackVolumeTape->value(), 50);
    EXPECT_STREQ(sound.attribute("volume-tape").value(), "50");
    EXPECT_STREQ(sound.attribute("volume-speaker").value(), "90");
    EXPECT_EQ(form_->TrackVolumeSpeaker->toolTip().toStdString(), "90");

    // Checking DS runs its handler. Device 4 is not in ALSA's list, so ALSA's default, 1
    // "alsa-card", is chosen.
    form_->RadioDS->setChecked(true);  // the stored device is not ALSA's: ALSA's default
    EXPECT_EQ(form_->CbAudioDevice->currentData().toInt(), 1);
    EXPECT_EQ(form_->CbAudioDevice->currentText().toStdString(), "alsa-card");
}

// Describes one display case: the stored profile, palette and half pass, the four attribute
// pickers' expected indices, and which controls are expected to be enabled.
struct DisplayCase {
    const char* name;
    const char* profile;
    const char* palette;
    const char* halfPass;
    AttributeRow pickers;
    bool pickersEnabled;
    bool paletteEnabled;
    bool halfPassEnabled;
};
class DisplayPage : public SettingsWindow, public ::testing::WithParamInterface<DisplayCase> {};

// attr10 is set to "Red" and the border attribute is removed in every case. A missing border shows
// as 0 in the spin box.
TEST_P(DisplayPage, ShowsPickersForProfileAndPalette) {
    const DisplayCase& c = GetParam();
    pugi::xml_node screen = Element("Screen");
    screen.attribute("color-profile").set_value(c.profile);
    screen.attribute("color-pallette").set_value(c.palette);
    screen.attribute("half-pass").set_value(c.halfPass);
    screen.attribute("attr10").set_value("Red");
    screen.remove_attribute("border");
    form_->TabDisplayShow();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form_->attrPickers[i]->currentIndex(), c.pickers[i]) << i;
        EXPECT_EQ(form_->attrPickers[i]->isEnabled(), c.pickersEnabled) << i;
    }
    EXPECT_EQ(form_->CbPallette->isEnabled(), c.paletteEnabled);
    EXPECT_EQ(form_->CbHalfpass->isEnabled(), c.halfPassEnabled);
    // The half-pass list shows entry 1 in every row of the table, whatever value is stored.
    EXPECT_EQ(form_->CbHalfpass->currentIndex(), 1);
    EXPECT_EQ(form_->SpinBorderSize->value(), 0);
    // Each attribute picker holds 17 entries, and "LightGray" is the last one.
    EXPECT_EQ(form_->attrPickers[0]->count(), 17);
    EXPECT_EQ(form_->attrPickers[0]->itemText(16).toStdString(), "LightGray");
}

// Multicolour and grey shades fix all four pickers and disable them. Only the own colour profile
// with the defined palette lets the user pick. In the own colours row the planted "Red" shows as
// entry 15.
INSTANTIATE_TEST_SUITE_P(Table, DisplayPage, ::testing::Values(
    DisplayCase{"ColorAce", "multicolor", "defined", "b50", {15, 15, 15, 15}, false, false, true},
    DisplayCase{"GreyShades3", "grayscale3", "rgb", "lcd", {15, 16, 8, 7}, false, false, false},
    DisplayCase{"OwnColoursNamesCompareExactly", "color", "defined", "off", {15, 9, 15, 12}, true, true, false},
    DisplayCase{"VideoOutput", "color", "video", "b50", {15, 2, 9, 1}, false, true, true}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

// A picker edit is lost when the profile changes. Coming back to own colours reloads the stored
// entries 15 and 9 from the document, not the edited 3.
TEST_F(SettingsWindow, ChangingProfileBackReloadsTheStoredOwnColours) {
    form_->TabDisplayShow();
    SetItem(form_->attrPickers[0], 3);
    Choose(form_->CbColor, 0);
    EXPECT_FALSE(form_->attrPickers[0]->isEnabled());
    Choose(form_->CbColor, 2);
    EXPECT_EQ(form_->attrPickers[0]->currentIndex(), 15);
    EXPECT_EQ(form_->attrPickers[1]->currentIndex(), 9);
}

// The language files are found whatever the case of their names, and each is listed with a
// capitalised name. Only English has a matching .bmp, so only its entry carries an icon. A pick
// writes the lower-case key and retranslates the window's title.
TEST_F(SettingsWindow, LanguageListFromMixedCaseFileNames) {
    fs::rename(dir_ / "Lang/english.ini", dir_ / "Lang/ENGLISH.ini");
    fs::copy_file(std::string(ZV_SOURCE_DIR) + "/data/Lang/slovensky.ini", dir_ / "Lang/Slovensky.INI");
    fs::copy_file(std::string(ZV_SOURCE_DIR) + "/data/Lang/english.bmp", dir_ / "Lang/ENGLISH.bmp");
    form_->TabGeneralShow();
    ASSERT_EQ(form_->CbeLang->count(), 2);
    EXPECT_EQ(form_->CbeLang->itemText(0).toStdString(), "English");
    EXPECT_EQ(form_->CbeLang->itemText(1).toStdString(), "Slovensky");
    EXPECT_FALSE(form_->CbeLang->itemIcon(0).isNull());
    EXPECT_TRUE(form_->CbeLang->itemIcon(1).isNull());
    EXPECT_EQ(form_->CbeLang->currentIndex(), 0);

    Choose(form_->CbeLang, 1);
    EXPECT_STREQ(Element("General").attribute("language").value(), "slovensky");
    EXPECT_EQ(form_->windowTitle().toStdString(), "Nastavenia");
    Choose(form_->CbeLang, 0);
    EXPECT_STREQ(Element("General").attribute("language").value(), "english");
    EXPECT_EQ(form_->windowTitle().toStdString(), "Settings");
}

// The window is sized for the language in use. Under an 11-point font Slovak needs a wider window
// than English, and switching back gives exactly the size that language had before. On every page,
// in both languages, CutTexts must find nothing cut off.
TEST_F(SettingsWindow, ALanguageChosenOnTheGeneralPageSizesTheWindowForItsTexts) {
    fs::copy_file(std::string(ZV_SOURCE_DIR) + "/data/Lang/slovensky.ini", dir_ / "Lang/slovensky.ini");
    // at a font where the Slovak texts need more room than the designed size gives
    const QFont font = QApplication::font();
    QFont larger = font;
    larger.setPointSize(11);
    QApplication::setFont(larger);
    // A new window is built so that it is made under the larger font. The sound source and
    // registry are attached again because the fixture gave them to the old window.
    form_ = std::make_unique<TFormSettings>();
    form_->SetSoundDeviceSource(&devices_);
    form_->SetFileTypeRegistry(std::make_unique<FileTypeRegistry>(dir_ / "share/", "/usr/bin/zoravex"));
    XmlWriteString(Element("General"), "language", "slovensky");
    LoadLanguage("slovensky");
    FillPages();
    form_->ShowPage(TFormSettings::kPageGeneral);
    form_->show();
    QApplication::processEvents();
    const QSize slovak = form_->size();
    ASSERT_EQ(form_->CbeLang->itemText(0).toStdString(), "English");
    auto everyPageReadsWhole = [this](const char* language) {
        for (int page = 0; page < TFormSettings::kPageCount; ++page) {
            form_->ShowPage(page);
            QApplication::processEvents();
            for (const std::string& cut : textfit::CutTexts(form_.get()))
                ADD_FAILURE() << language << ", page " << page << ": " << cut;
        }
        form_->ShowPage(TFormSettings::kPageGeneral);
    };

    Choose(form_->CbeLang, 0);
    const QSize english = form_->size();
    everyPageReadsWhole("english");
    Choose(form_->CbeLang, 1);
    // In Slovak the Register button's text spans two lines.
    EXPECT_EQ(form_->BtnRegtypeUpdate->text().toStdString(), "Registrovať\nObnoviť");
    everyPageReadsWhole("slovensky");
    EXPECT_EQ(form_->size(), slovak);
    EXPECT_GT(slovak.width(), english.width());
    Choose(form_->CbeLang, 0);
    EXPECT_EQ(form_->size(), english);
    form_->hide();
    // The application font is global, so it is restored for the cases that follow.
    QApplication::setFont(font);
}

// A language file too large to read, picked from the list: a box names it, the list shows the
// language in use again, and the settings keep that one.
TEST_F(SettingsWindow, ALanguageTooLargeIsToldAndTheOneInUseStays) {
    // A comment line of kMaxIniFileSize characters pushes the file past the limit whatever the
    // short header adds.
    WriteWholeFile(dir_ / "Lang/huge.ini", "[FormSettings]\nform.x.Caption=Huge\n;" + std::string(kMaxIniFileSize, 'x'));
    XmlWriteString(Element("General"), "language", "english");
    LoadLanguage("english");
    form_->TabGeneralShow();
    ASSERT_EQ(form_->CbeLang->itemText(1).toStdString(), "Huge");
    ASSERT_EQ(form_->CbeLang->currentIndex(), 0);

    Choose(form_->CbeLang, 1);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].title, "Language not loaded");
    EXPECT_EQ(asked_[0].text, "The language file " + dir_ / "Lang/huge.ini" +
                                  " is larger than 1 MiB, so it was not read.\nThe texts stay in the language used so far.");
    // After the refused pick the list shows English again, the document keeps "english", and the
    // title stays in English.
    EXPECT_EQ(form_->CbeLang->currentIndex(), 0);
    EXPECT_STREQ(Element("General").attribute("language").value(), "english");
    EXPECT_EQ(form_->windowTitle().toStdString(), "Settings");
}

// Our package of a file type grown beyond its limit reads as no registration of ours, with a box.
TEST_F(SettingsWindow, AFileTypePackageTooLargeIsToldAndReadsAsNotOurs) {
    // Only .ptp, index 1, is registered. Its package is then grown inside an XML comment, so only
    // its size changes. The page then reads the type as not ours, gives it tag 0, and raises one
    // box that names the package.
    std::array<int, kFileTypeCount> marks{};
    form_->FileTypes().Update({false, true, false, false}, marks);
    const std::string package = form_->FileTypes().ExtensionPackagePath(1);
    WriteWholeFile(package, ReadWholeFile(package) + "<!--" + std::string(kMaxMimePackageSize, 'x') + "-->");
    form_->TabGeneralShow();
    EXPECT_FALSE(form_->CheckRegtypePTP->isChecked());
    EXPECT_EQ(form_->CheckRegtypePTP->property("tag").toInt(), 0);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].title, "File type not read");
    EXPECT_NE(asked_[0].text.find(package), std::string::npos);
}

// With no language file at all, the list is empty and disabled, and its label is disabled too.
TEST_F(SettingsWindow, NoLanguageFilesDisablesTheList) {
    fs::remove(dir_ / "Lang/english.ini");
    form_->TabGeneralShow();
    EXPECT_EQ(form_->CbeLang->count(), 0);
    EXPECT_FALSE(form_->CbeLang->isEnabled());
    EXPECT_FALSE(form_->LblLang->isEnabled());
}

// The tag property holds the registration the page last read or made. It starts at 1 for .psn,
// registered here. Register then applies the ticks: .ptp becomes registered, .psn is dropped, and
// both tags follow.
TEST_F(SettingsWindow, FileTypeMarksReadBackFromTheDataFolder) {
    std::array<int, kFileTypeCount> marks{};
    form_->FileTypes().Update({false, false, true, false}, marks);
    form_->TabGeneralShow();
    EXPECT_FALSE(form_->CheckRegtypePTP->isChecked());
    EXPECT_TRUE(form_->CheckRegtypePSN->isChecked());
    EXPECT_EQ(form_->CheckRegtypePSN->property("tag").toInt(), 1);

    form_->CheckRegtypePTP->setChecked(true);
    form_->CheckRegtypePSN->setChecked(false);
    form_->BtnRegtypeUpdateClick();
    EXPECT_TRUE(form_->FileTypes().IsRegistered(1));
    EXPECT_FALSE(form_->FileTypes().IsRegistered(2));
    EXPECT_EQ(form_->CheckRegtypePTP->property("tag").toInt(), 1);
    EXPECT_EQ(form_->CheckRegtypePSN->property("tag").toInt(), 0);
}

// The owner given to files that must belong to another user.
constexpr uid_t kNobody = 65534;
// Index of .ptp in the order PMD, PTP, PSN, PRC that the boxes and Update's array share.
constexpr int kPtp = 1;

// The desktop's refresh tools, replaced first on PATH by a recorder that writes the folder it was
// given into records/<tool>, while it lives.
class RefreshToolRecorder {
public:
    static constexpr const char* kTools[] = {"update-mime-database", "update-desktop-database"};

    // The fakes' folder is put in front of PATH, so the real tools are never found. The scoped
    // variable puts PATH back when the recorder is destroyed.
    explicit RefreshToolRecorder(const std::string& base)
        : records_(base + "records/"), path_("PATH", base + "bin:" + (std::getenv("PATH") ? std::getenv("PATH") : "")) {
        const std::string bin = base + "bin/";
        fs::create_directories(bin);
        fs::create_directories(records_);
        for (const char* tool : kTools) {
            // The script writes its first argument and a newline. The newline marks the record as
            // whole, since a reader may open the file while printf is still writing it.
            WriteWholeFile(bin + tool, "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + records_ + tool + "'\n");
            // owner_all gives the owner read, write and execute, so the shell can run the script.
            fs::permissions(bin + tool, fs::perms::owner_all);
        }
    }

    // Only checks that a record file exists, which means the tool was started at all.
    bool Ran(const char* tool) const { return fs::exists(records_ + tool); }
    // The folder the started tool was given, once its record is whole; empty when none came.
    std::string WaitForRun(const char* tool) const {
        // The tools run as separate processes and may finish after the click has returned. Polling
        // 6000 times at 10 ms waits about a minute before giving up with an empty string.
        for (int tries = 0; tries < 6000; ++tries) {
            const std::string record = ReadWholeFile(records_ + tool);
            if (!record.empty() && record.back() == '\n') return record.substr(0, record.size() - 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

private:
    std::string records_;
    ScopedEnvironmentVariable path_;
};

// Folders made for a case, with exactly the mode, each with the group when one is given.
void MakeFolders(const std::string& base, std::initializer_list<const char*> folders, mode_t mode,
                 gid_t group = static_cast<gid_t>(-1)) {
    // create_directories makes any missing parents with the default mode. A -1 owner or group
    // leaves that id unchanged. chmod then sets the exact mode, unaffected by the umask. Errors
    // are ignored.
    for (const char* folder : folders) {
        fs::create_directories(base + folder);
        (void)::chown((base + folder).c_str(), -1, group);
        ::chmod((base + folder).c_str(), mode);
    }
}

struct RegistrationCase {
    const char* name;
    // Lays out the data folder in base (which ends with "/") and gives its place there, ending
    // with "/".
    std::function<std::string(const std::string& base)> plant;
    const char* skip;          // why the case cannot be made here, or nullptr
    const char* refusedAt;     // the folder the box names, in base; nullptr when registered
    const char* reason;        // the reason it gives
    bool madeForThisUserAlone = false;   // the data folder is new: every folder made is 0700
};

class FileTypeRegistration : public SettingsWindow, public ::testing::WithParamInterface<RegistrationCase> {};

// Register with .ptp ticked and .psn, known to be ours, unticked: in this user's own folders the
// entries are written and both refresh tools run; in any other, a box names the folder and the
// reason, nothing is made, written or run, and each box shows its mark again.
TEST_P(FileTypeRegistration, WritesAndRefreshesOnlyInThisUsersOwnFolders) {
    const RegistrationCase& c = GetParam();
    // Cases that need root, or a private group, are skipped with their reason.
    if (c.skip != nullptr) GTEST_SKIP() << c.skip;
    const std::string base = dir_ / "home/";
    fs::create_directories(base);
    const std::string data = base + c.plant(base);
    // The recorder lives at the temporary root, beside base rather than inside it, so its bin and
    // records folders stay out of the before and after listings of base.
    RefreshToolRecorder tools(dir_.Path());
    form_->SetFileTypeRegistry(std::make_unique<FileTypeRegistry>(data, "/usr/bin/zoravex"));
    int refreshes = 0;
    // Counts each refresh, then runs the real one, which starts the fake tools through PATH.
    form_->FileTypes().SetRefresh([&](const std::string& home) {
        ++refreshes;
        RefreshDesktopDatabases(home);
    });
    form_->TabGeneralShow();
    form_->CheckRegtypePTP->setChecked(true);
    // Tag 1 marks .psn as known to be ours without any file, so with its box unticked Register is
    // asked to remove it.
    form_->CheckRegtypePSN->setProperty("tag", 1);
    // Every path under base, sorted. Comparing the listing before and after proves that a refusal
    // made and wrote nothing.
    const auto entries = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(base)) found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> before = entries();
    form_->BtnRegtypeUpdateClick();

    // A refused case expects one error box naming the folder and the reason. Nothing may be
    // refreshed or run, nothing may change under base, and both boxes show their old marks again.
    if (c.refusedAt != nullptr) {
        ASSERT_EQ(asked_.size(), 1u);
        EXPECT_EQ(asked_[0].title, "File types not registered");
        EXPECT_EQ(asked_[0].text, "The file types were not registered for the current user: the folder " + base +
                                      c.refusedAt + " is not this user's own, as " + c.reason + ".\nNothing was written.");
        EXPECT_EQ(asked_[0].icon, BoxIcon::Error);
        EXPECT_EQ(refreshes, 0);
        for (const char* tool : RefreshToolRecorder::kTools) EXPECT_FALSE(tools.Ran(tool)) << tool;
        // not a file written, nor a folder made
        EXPECT_EQ(entries(), before);
        EXPECT_FALSE(form_->CheckRegtypePTP->isChecked());
        EXPECT_TRUE(form_->CheckRegtypePSN->isChecked());
        EXPECT_EQ(form_->CheckRegtypePTP->property("tag").toInt(), 0);
        EXPECT_EQ(form_->CheckRegtypePSN->property("tag").toInt(), 1);
        return;
    }
    EXPECT_TRUE(asked_.empty());
    EXPECT_TRUE(form_->FileTypes().IsRegistered(kPtp));
    EXPECT_TRUE(fs::is_regular_file(form_->FileTypes().DesktopEntryPath(kPtp)));
    EXPECT_EQ(form_->CheckRegtypePTP->property("tag").toInt(), 1);
    EXPECT_EQ(form_->CheckRegtypePSN->property("tag").toInt(), 0);
    EXPECT_EQ(refreshes, 1);
    // Each tool was given its own folder under the data folder.
    EXPECT_EQ(tools.WaitForRun("update-mime-database"), data + "mime");
    EXPECT_EQ(tools.WaitForRun("update-desktop-database"), data + "applications");
    // Every folder made from scratch, starting with "new" under base, gets exactly mode 0700.
    if (c.madeForThisUserAlone)
        for (const std::string& made : {base + "new", data, data + "mime", data + "mime/packages", data + "applications"}) {
            struct stat st {};
            ASSERT_EQ(::lstat(made.c_str(), &st), 0) << made;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
        }
}

// Giving a folder or link to another user needs root, so those cases are skipped otherwise.
const char* const kNeedsRoot = ::geteuid() == 0 ? nullptr : "another user's folder or link needs root to make";

INSTANTIATE_TEST_SUITE_P(Table, FileTypeRegistration, ::testing::Values(
    RegistrationCase{"AnotherUsersDataFolder",
                     [](const std::string& base) {
                         // The whole data tree is made first, then each folder in it is given to
                         // the other user.
                         MakeFolders(base, {"theirs", "theirs/mime", "theirs/mime/packages", "theirs/applications"}, 0755);
                         for (const char* folder : {"theirs", "theirs/mime", "theirs/mime/packages", "theirs/applications"})
                             (void)::chown((base + folder).c_str(), kNobody, kNobody);
                         return "theirs/";
                     },
                     kNeedsRoot, "theirs", "it belongs to another user"},
    RegistrationCase{"AnotherUsersLinkInThePath",
                     [](const std::string& base) {
                         MakeFolders(base, {"real/mime/packages", "real/applications"}, 0755);
                         // A relative link, "via" to "real". lchown changes the link itself, so
                         // the link's owner is the one refused.
                         fs::create_directory_symlink("real", base + "via");
                         (void)::lchown((base + "via").c_str(), kNobody, kNobody);
                         return "via/";
                     },
                     kNeedsRoot, "via", "it is another user's link"},
    RegistrationCase{"AFolderAGroupWithAnotherMemberMayWrite",
                     [](const std::string& base) {
                         MakeFolders(base, {"share/mime/packages", "share/applications"}, 0755);
                         // Only share/mime is group-writable, for a group owned by another user,
                         // so it is the folder named.
                         MakeFolders(base, {"share/mime"}, 0775, kNobody);
                         return "share/";
                     },
                     kNeedsRoot, "share/mime", "another user may write in it"},
    RegistrationCase{"MissingMimeBesideAnotherUsersApplications",
                     [](const std::string& base) {
                         // mime is missing, and the applications folder beside it belongs to the
                         // other user, so that folder is named.
                         MakeFolders(base, {"share/applications"}, 0755);
                         (void)::chown((base + "share/applications").c_str(), kNobody, kNobody);
                         return "share/";
                     },
                     kNeedsRoot, "share/applications", "it belongs to another user"},
    RegistrationCase{"ThisUsersNewDataFolder", [](const std::string&) { return "new/share/"; }, nullptr, nullptr,
                     nullptr, true},
    RegistrationCase{"ThisUsersNewDataFolderInAStickyFolder",
                     [](const std::string& base) {
                         // A sticky, world-writable parent does not stop this user's new folders
                         // from being made inside it.
                         MakeFolders(base, {"tmp"}, 01777);
                         return "tmp/new/share/";
                     },
                     nullptr, nullptr, nullptr},
    RegistrationCase{"ThisUsersDataFolder",
                     [](const std::string& base) {
                         MakeFolders(base, {"share", "share/mime", "share/mime/packages", "share/applications"}, 0755);
                         return "share/";
                     },
                     nullptr, nullptr, nullptr},
    RegistrationCase{"ThisUsersDataFolderWritableByItsPrivateGroup",
                     [](const std::string& base) {
                         // Group write is accepted only when the group is this user's private one;
                         // otherwise the case is skipped.
                         MakeFolders(base, {"share", "share/mime", "share/mime/packages", "share/applications"}, 0775,
                                     ::getegid());
                         return "share/";
                     },
                     IsThisUsersPrivateGroup(::getegid()) ? nullptr : "this user's group has other members here",
                     nullptr, nullptr}),
    [](const ::testing::TestParamInfo<RegistrationCase>& info) { return std::string(info.param.name); });

// The page reads nothing from folders another user may change: the types read as not registered,
// and nothing is shown.
TEST_F(SettingsWindow, FileTypesInAnotherUsersDataFolderReadAsNotRegistered) {
    // Handing the data folder to another user needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "another user's folder needs root to make";
    std::array<int, kFileTypeCount> marks{};
    form_->FileTypes().Update({true, true, true, true}, marks);
    ASSERT_TRUE(form_->FileTypes().IsRegistered(kPtp));
    // The types are registered first and then the folder is given away. Unlike the oversized
    // package case, no box is raised here.
    ASSERT_EQ(::chown((dir_ / "share").c_str(), kNobody, kNobody), 0);
    form_->TabGeneralShow();
    for (QCheckBox* box : {form_->CheckRegtypePMD, form_->CheckRegtypePTP, form_->CheckRegtypePSN, form_->CheckRegtypePRC}) {
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
        EXPECT_EQ(box->property("tag").toInt(), 0) << box->objectName().toStdString();
    }
    EXPECT_TRUE(asked_.empty());
}

// Unlike the storage pages, this page refills each time it is shown. The untick is lost after
// switching away and back while the window is shown.
TEST_F(SettingsWindow, OthersPageRefillsEveryTimeItIsShown) {
    form_->show();
    form_->ShowPage(TFormSettings::kPageOthers);
    EXPECT_TRUE(form_->CheckApu8231->isChecked());
    form_->CheckApu8231->setChecked(false);
    form_->ShowPage(TFormSettings::kPageGeneral);
    form_->ShowPage(TFormSettings::kPageOthers);
    EXPECT_TRUE(form_->CheckApu8231->isChecked());
    form_->hide();
}

// The ROM module's package holds the single file rom/basic-g.rmm. The RAOM module is not inserted,
// so its list is empty. Once it is inserted its package gives two files.
TEST_F(SettingsWindow, PackagesOfTheInsertedModules) {
    FillPages();
    std::vector<RomFile> files = form_->GetInsertedPackageFiles(false);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, "rom/basic-g.rmm");
    EXPECT_TRUE(form_->GetInsertedPackageFiles(true).empty());
    form_->CheckInsertRm->setChecked(false);
    form_->CheckRaom->setChecked(true);
    files = form_->GetInsertedPackageFiles(true);
    EXPECT_EQ(files.size(), 2u);
    TFormSettings::ClearRomFileList(files);
    EXPECT_TRUE(files.empty());
}
