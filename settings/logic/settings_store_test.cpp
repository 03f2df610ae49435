// The OK handler over fixture documents: which change codes each control change gives, what
// it writes, and how a document without attributes reads and stores.

#include "settings/logic/settings_store.h"

#include <gtest/gtest.h>

#include <functional>

#include "settings/logic/rom_files.h"

namespace {

// Loads a fixture from ZV_TEST_DATA_DIR and keeps its root element. A file that fails to load is
// reported under its fixture name, but construction still finishes, and root is then the null node
// pugixml gives for an empty document.
struct Doc {
    explicit Doc(const char* fixture) {
        EXPECT_TRUE(doc.load_file((std::string(ZV_TEST_DATA_DIR) + "/" + fixture).c_str())) << fixture;
        root = doc.document_element();
    }
    // Walks the path one "/"-separated name at a time, as SettingsReader::Node does. A null name
    // returns the element's own text, the same convention as SettingsEntry. A missing step leaves
    // a null node, whose attribute value and child_value pugixml returns as empty strings, so a
    // check against "" cannot tell missing from empty.
    std::string Attr(const std::string& path, const char* name) const {
        pugi::xml_node n = root;
        for (size_t start = 0; start <= path.size();) {
            const size_t slash = path.find('/', start);
            // On the last step slash is npos, so the length is huge and substr takes the rest. For
            // "Model/Model-3/RomFile" the steps are "Model" (0 to 5), "Model-3" (6 to 13) and then
            // "RomFile" from 14 to the end.
            n = n.child(path.substr(start, slash - start).c_str());
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        return name ? n.attribute(name).value() : n.child_value();
    }
    pugi::xml_document doc;
    pugi::xml_node root;
};

// Linear search that returns the first matching index, or -1 when no entry has the name. An empty
// package name that is not in the list therefore gives -1.
int IndexOf(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return int(i);
    return -1;
}

// The values the window's pages show after filling themselves from the document, the
// package lists finding their items by name.
SettingsValues Filled(pugi::xml_node root, int model = -1) {
    // Mirrors how the window fills its pages. ReadAllSettings gives the Model page for the current
    // model. ReadModel and ReadStorages leave only the package names, and the indices are looked
    // up here.
    SettingsReader reader(root);
    SettingsValues v = ReadAllSettings(reader);
    // Showing a model other than the current one is what makes StoreSettings see a model change,
    // as the OtherModel row expects with ScMachine.
    if (model >= 0) v.model = ReadModel(reader, model);
    const auto names = RomPackageNames(root.child("RomPackages"));
    // Indices come from the RomPackages list by name. A name that is absent from the list, or
    // empty, leaves -1, like an unselected list.
    v.model.romPackage = IndexOf(names, v.model.romPackageName);
    v.storages.raomPackage = IndexOf(names, v.storages.raomPackageName);
    // A negative RAOM version is raised to 0, the first choice. Tests that skip Filled do the same
    // by hand before storing.
    if (v.storages.raomVersion < 0) v.storages.raomVersion = 0;
    return v;
}

// Stands in for choosing a package in the list. The name is kept only when the list has it, so an
// unknown name gives index -1 and an empty name, never a name without an index.
void Pick(ModelValues& m, pugi::xml_node root, const std::string& name) {
    m.romPackage = IndexOf(RomPackageNames(root.child("RomPackages")), name);
    m.romPackageName = m.romPackage < 0 ? "" : name;
}

}  // namespace

// With no edits, OK lists no code yet still writes the always-stored values. Those two attributes
// are removed first so that their reappearance proves they were written, not left standing. Paths
// the pages show come back unchanged.
TEST(StoreSettings, NothingChangedListsNoCodeAndRewritesTheAlwaysStoredValues) {
    Doc d("full.xml");
    d.root.child("Printer").remove_attribute("on-lpt");
    d.root.child("General").remove_attribute("show-place-bar-on-file-dialog");
    SettingsValues v = Filled(d.root);
    StoreMarks marks;
    EXPECT_TRUE(StoreSettings(d.root, v, marks).empty());
    EXPECT_EQ(d.Attr("Model/Model-3/RomFile", nullptr), "rom/monit3.rom");
    EXPECT_EQ(d.Attr("Storages/PMD-32/DriveA", nullptr), "disks/a.p32");
    // no page shows the unit's own ROM: OK keeps it as it stands
    EXPECT_EQ(d.Attr("Storages/PMD-32/RomFile", nullptr), "rom/pmd32.rom");
    // Written back from what the reader defaulted the removed attributes to.
    EXPECT_EQ(d.Attr("Printer", "on-lpt"), "false");
    EXPECT_EQ(d.Attr("General", "show-place-bar-on-file-dialog"), "true");
}

// One row of the table: a document change before filling, a user edit of pages or marks, the exact
// expected code list, and one value OK must have written.
struct StoreCase {
    const char* name;
    // Runs before Filled, so it changes what the pages read, not what the user chose.
    std::function<void(Doc&)> prepare;          // the document before the pages fill
    int model;                                  // the model whose values the page shows; -1 the current one
    std::function<void(SettingsValues&, StoreMarks&, pugi::xml_node)> edit;
    // Compared in full, order and repeats included. FullScreenSizeAndFit expects ScFullScreen
    // twice, one per changed value.
    std::vector<int> codes;
    // A null path skips the write check at the end of the test.
    const char* path;                           // a value it must have written
    const char* attribute;
    const char* value;
};

class StoreChanges : public ::testing::TestWithParam<StoreCase> {};

// Each row is checked twice: once for what the first OK lists and writes, and once that a fresh
// fill of the written document makes a second OK list nothing.
TEST_P(StoreChanges, ListCodesAndWrite) {
    const StoreCase& c = GetParam();
    Doc d("full.xml");
    if (c.prepare) c.prepare(d);
    SettingsValues v = Filled(d.root, c.model);
    StoreMarks marks;
    // The edit gets the root so it can find packages by name, as Pick does.
    if (c.edit) c.edit(v, marks, d.root);
    EXPECT_EQ(StoreSettings(d.root, v, marks), c.codes);
    if (c.path) EXPECT_EQ(d.Attr(c.path, c.attribute), c.value);
    // StoreSettings must clear every mark it was given, whether or not the row set one.
    EXPECT_FALSE(marks.romPackagePicked || marks.raomPackagePicked || marks.joystickChanged);

    // what was stored reads back as it was shown: the next OK finds nothing to do
    SettingsValues again = Filled(d.root, c.model);
    // The RAOM version comes from the values the first OK stored, not from the fresh fill, so the
    // second OK compares against what was written.
    again.storages.raomVersion = v.storages.raomVersion;
    StoreMarks none;
    // Any code here means some value was written in a form that reads back differently from how
    // the page showed it.
    EXPECT_EQ(StoreSettings(d.root, again, none), std::vector<int>{});
}

// The key is captured as a pointer, so it must outlive the test. Every call passes a string
// literal.
auto SetCurrent(const char* key) {
    return [key](Doc& d) { d.root.child("Model").attribute("current").set_value(key); };
}
// pugixml's attribute() returns a null attribute when the name is absent, and set_value on it
// changes nothing. This step can only alter attributes that full.xml already holds.
auto SetAttr(const char* element, const char* name, const char* value) {
    return [=](Doc& d) { d.root.child(element).attribute(name).set_value(value); };
}

// Each row names a page control that changed, the codes it must raise in page order, and a value
// written. Rows expecting an empty list check that an edit makes no change, such as options the
// current model does not use, own colours outside the own palette, or "none" kept as "none". Words
// read from the document are mapped both ways: half-pass level 3 is stored as "b0", and an unknown
// "b60" is rewritten as "b50".
INSTANTIATE_TEST_SUITE_P(Table, StoreChanges, ::testing::Values(
    StoreCase{"OtherModel", nullptr, kModel2, nullptr, {ScMachine}, "Model", "current", "Model-2"},
    StoreCase{"OtherModelWithItsOptionChanged", nullptr, kModel2,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.model.split8k = false; },
              {ScMachine, ScSplit8k, ScMachine}, "Model/Model-2", "split8k", "false"},
    StoreCase{"MonitorRom", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.model.monitorRom = "rom/other.rom"; },
              {ScMachine}, "Model/Model-3/RomFile", nullptr, "rom/other.rom"},
    StoreCase{"Ram256kOfPmd85_3", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.model.ram256k = true; },
              {ScRam256k, ScMachine}, "Model/Model-2A", "ram256k", "true"},
    StoreCase{"CompatibilityWithPmd85_1Chosen", SetCurrent("Model-1"), -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.model.compatibility = true; },
              {ScCompatibility}, "Model/Model-3", "compatibility-mode", "true"},
    StoreCase{"Consul2717LeavesTheOptionsOfOtherModels", SetCurrent("Model-C2717"), -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) {
                  // Consul 2717 shows none of these options, so changing them on the page must
                  // neither raise a code nor touch Model-1's stored tape-if.
                  v.model.tapeIf = 0;
                  v.model.split8k = v.model.ram256k = v.model.ram64k = true;
              },
              {}, "Model/Model-1", "tape-if", "v1"},
    StoreCase{"TapeInterface", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.model.tapeIf = 0; },
              {ScTapeIf, ScMachine}, "Model/Model-3", "tape-if", "v1"},
    StoreCase{"RomModuleWithoutPackage", SetCurrent("Model-1"), -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.model.romInserted = v.model.romMega = true; },
              {ScRomModule}, "Model/Model-1/RomModule", "inserted", "false"},
    StoreCase{"SamePackagePickedAgain", nullptr, -1,
              [](SettingsValues&, StoreMarks& m, pugi::xml_node) { m.romPackagePicked = true; },
              {ScRomModule}, "Model/Model-3/RomModule", "name", "Basic"},
    StoreCase{"RomModuleInsertedWithPackage", SetCurrent("Model-1"), -1,
              [](SettingsValues& v, StoreMarks& m, pugi::xml_node root) {
                  // Inserting with a picked package raises ScRomInserted before ScRomModule.
                  // Without a package, the RomModuleWithoutPackage row shows inserted is stored as
                  // false.
                  v.model.romInserted = true;
                  Pick(v.model, root, "Games");
                  m.romPackagePicked = true;
              },
              {ScRomInserted, ScRomModule}, "Model/Model-1/RomModule", "name", "Games"},
    StoreCase{"HalfPassLevel", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.screen.halfPass = 3; },
              {ScHalfPass}, "Screen", "half-pass", "b0"},
    StoreCase{"HalfPassOfUnknownWordBecomesB50", SetAttr("Screen", "half-pass", "b60"), -1, nullptr,
              {ScHalfPass}, "Screen", "half-pass", "b50"},
    StoreCase{"OneOwnColourWritesAllFour", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.screen.attributes[1] = kColorLightGray; },
              {ScColors}, "Screen", "attr01", "lightgray"},
    StoreCase{"OwnColoursUnstoredOutsideTheOwnPalette", SetAttr("Screen", "color-profile", "mono"), -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.screen.attributes = {0, 0, 0, 0}; },
              {}, "Screen", "attr00", "white"},
    StoreCase{"Border", nullptr, -1, [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.screen.border = 32; },
              {ScBorder}, "Screen", "border", "32"},
    StoreCase{"FullScreenSizeAndFit", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.screen.fullScreenSize = 0; v.screen.fullScreenFit = 2; },
              {ScFullScreen, ScFullScreen}, "Screen", "full-screen-fit", "stretch"},
    StoreCase{"VideoInterrupt", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.screen.videoInterrupt = true; },
              {ScVideoInterrupt, ScMachine}, "Screen", "video-cpu-interrupt", "true"},
    StoreCase{"OutputType", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.sound.directSound = true; v.sound.waveOut = false; },
              {ScSoundOutput}, "Sound", "out-type", "dsound"},
    StoreCase{"OneVolumeWritesAllFour", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.sound.volumeTape = 41; },
              {ScVolume}, "Sound", "volume-tape", "41"},
    StoreCase{"MissingVolumeIsStoredOnce", [](Doc& d) { d.root.child("Sound").remove_attribute("volume-tape"); }, -1,
              nullptr, {ScVolume}, "Sound", "volume-tape", "50"},
    StoreCase{"MusicaToMif85", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.sound.soundIf = 2; },
              {ScSoundOutput, ScMusica, ScMif85}, "Sound", "sound-if", "mif85"},
    StoreCase{"NoneToNone", SetAttr("Sound", "sound-if", "none"), -1, nullptr, {}, "Sound", "sound-if", "none"},
    StoreCase{"KeyboardGroup", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.controls.enterEol = 0; },
              {ScKeyboard}, "Controls/Keyboard", "use-numpad", "true"},
    StoreCase{"EnterEolLeft", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.controls.enterEol = 0; },
              {ScKeyboard}, "Controls/Keyboard", "enter-eol", "left"},
    StoreCase{"EnterEolRight", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.controls.enterEol = 1; },
              {ScKeyboard}, "Controls/Keyboard", "enter-eol", "right"},
    StoreCase{"MouseSensitivityFromSliderPosition", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.controls.sensitivityPosition = 2; },
              {ScMouseSensitivity}, "Controls/Mouse", "sensitivity", "3"},
    StoreCase{"MouseSensitivityOutOfRangeIsStoredAsRead",
              [](Doc& d) { d.root.child("Controls").child("Mouse").attribute("sensitivity").set_value("9"); }, -1,
              nullptr, {ScMouseSensitivity}, "Controls/Mouse", "sensitivity", "4"},
    StoreCase{"MouseTypeAndCursor", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.controls.mouse = 2; v.controls.hideCursor = false; },
              {ScMouseType, ScMouseHideCursor}, "Controls/Mouse", "type", "poly8"},
    StoreCase{"JoystickConfigurationStored", nullptr, -1,
              [](SettingsValues&, StoreMarks& m, pugi::xml_node) { m.joystickChanged = true; },
              {ScJoystick}, "Controls/Joystick/Gpio1", "connected", "true"},
    StoreCase{"RaomOnWithPackage", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.storages.raomInserted = true; },
              {ScRaomPackage, ScRaom}, "Storages/RaomModule", "inserted", "true"},
    StoreCase{"RaomOnWithoutPackage", [](Doc& d) { d.root.child("Storages").child("RaomModule").attribute("name").set_value(""); }, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.storages.raomInserted = true; },
              {ScRaom}, "Storages/RaomModule", "inserted", "false"},
    StoreCase{"RaomVersion", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.storages.raomVersion = 1; },
              {ScRaomPackage, ScRaom}, "Storages/RaomModule", "hw-version", "molv"},
    StoreCase{"RaomImage", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.storages.raomImage.clear(); },
              {ScRaom}, "Storages/RaomModule", nullptr, ""},
    StoreCase{"KzdPortAndImage", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.storages.kzdOnK3 = true; v.storages.kzdImage = "k.ptk"; },
              {ScKzd, ScKzdImage}, "Storages/KZD-1", "port", "gpio0"},
    StoreCase{"Pmd30", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.storages.pmd30Connected = true; v.storages.pmd30WriteProtect = false; },
              {ScPmd30, ScPmd30WriteProtect}, "Storages/PMD-30", "write-protect", "false"},
    StoreCase{"Pmd32DrivesAndSdRoot", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) {
                  // Drive indices count from A. The expected codes step by two per drive: drive B
                  // (index 1) write-protect is ScDriveAWriteProtect + 2 and drive C (index 2)
                  // image is ScDriveAImage + 4. The SD root only raises ScPmd32.
                  v.storages.driveImage[2] = "disks/c.p32";
                  v.storages.driveWriteProtect[1] = true;
                  v.storages.sdRoot = "card";
              },
              {ScDriveAWriteProtect + 2, ScDriveAImage + 4, ScPmd32}, "Storages/PMD-32/DriveC", nullptr, "disks/c.p32"},
    StoreCase{"PrinterGc01ToBt100", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.printer.device = 1; },
              {ScBt100, ScGc01}, "Printer", "type", "bt100"},
    StoreCase{"PrinterNoneToZeta", SetAttr("Printer", "type", "none"), -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.printer.device = 5; },
              {ScZeta}, "Printer", "type", "zeta"},
    StoreCase{"Bt100ToTheParallelPort", SetAttr("Printer", "type", "bt100"), -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.printer.onLpt = true; },
              {ScBt100}, "Printer", "on-lpt", "true"},
    StoreCase{"CentronicsToFile", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.printer.normal = false; v.printer.toFile = true; },
              {ScCentronics}, "Printer", "mode", "file"},
    StoreCase{"CentronicsConnectorAndFile", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.printer.connector = 2; v.printer.file = "out.txt"; },
              {ScCentronics, ScCentronics}, "Printer", "port", "ims2"},
    StoreCase{"Boards", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.other.mh102 = true; v.other.apu8231 = false; },
              {ScMh102, ScMachine, ScApu8231, ScMachine}, "Other", "apu8231", "false"},
    StoreCase{"HintInDebugger", nullptr, -1,
              [](SettingsValues& v, StoreMarks&, pugi::xml_node) { v.general.hintInDebugger = true; v.general.placeBar = false; },
              {ScHintInDebugger}, "General", "show-place-bar-on-file-dialog", "false"}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

// A document whose elements carry no attributes reads entirely as defaults and records fallbacks.
// Its first OK writes those defaults and lists their codes, and a second read and OK find nothing
// left to change.
TEST(StoreSettings, DocumentWithoutAttributesReadsAndStoresTheDefaults) {
    Doc d("bare.xml");
    SettingsReader reader(d.root);
    SettingsValues v = ReadAllSettings(reader);
    EXPECT_FALSE(reader.Missing().empty());
    // No model is named, so the reader falls back to Consul 2717.
    EXPECT_EQ(v.model.model, kModelC2717);
    EXPECT_EQ(v.screen.dispMode, 1);
    EXPECT_EQ(v.screen.halfPass, 1);
    EXPECT_EQ(v.screen.colorProfile, 1);
    EXPECT_EQ(v.screen.palette, 2);
    // Each of the four own colours defaults to 15.
    EXPECT_EQ(v.screen.attributes, (AttributeRow{15, 15, 15, 15}));
    EXPECT_EQ(v.screen.border, 0);
    EXPECT_EQ(v.sound.volumeSpeaker, 90);
    EXPECT_EQ(v.sound.volumeTape, 50);
    // With no output named, no device is chosen and neither output type is set.
    EXPECT_EQ(v.sound.deviceIndex, -1);
    EXPECT_FALSE(v.sound.directSound || v.sound.waveOut);
    EXPECT_TRUE(v.controls.hideCursor);
    EXPECT_EQ(v.controls.sensitivityPosition, 4);
    EXPECT_EQ(v.controls.enterEol, 1);
    EXPECT_TRUE(v.general.placeBar && v.general.infoOnFullScreen && v.general.notFoundInDebugger);

    StoreMarks marks;
    // Set by hand as Filled would, since this test reads without it.
    v.storages.raomVersion = 0;
    // Duplicates here are per value: ScColors twice and ScFullScreen twice come from separate
    // values that each differ from the empty document.
    EXPECT_EQ(StoreSettings(d.root, v, marks),
              (std::vector<int>{ScMachine, ScHalfPass, ScColors, ScColors, ScBorder, ScFullScreen, ScFullScreen, ScVolume,
                                ScSoundOutput, ScKeyboard, ScMouseType}));
    EXPECT_EQ(d.Attr("Screen", "border"), "0");
    EXPECT_EQ(d.Attr("Sound", "volume-speaker"), "90");
    EXPECT_EQ(d.Attr("Model", "current"), "Model-C2717");

    SettingsReader again(d.root);
    SettingsValues next = ReadAllSettings(again);
    next.storages.raomVersion = 0;
    // The marks are reused, which is possible because the first OK cleared them.
    EXPECT_EQ(StoreSettings(d.root, next, marks), std::vector<int>{});
}

// A root with no sections still reads without stopping. OK then creates whatever it writes to,
// including deeply nested elements such as the fourth PMD-32 drive and Consul 2717's ROM module.
TEST(StoreSettings, DocumentMissingItsSectionsIsMendedByOk) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Zoravex");
    SettingsReader reader(root);
    SettingsValues v = ReadAllSettings(reader);
    v.sound.volumeTape = 10;
    StoreMarks marks;
    const ChangeList codes = StoreSettings(root, v, marks);
    // Only the one edited code is checked, because a sectionless document also differs from the
    // defaults everywhere else.
    EXPECT_TRUE(HasChange(codes, ScVolume));
    EXPECT_STREQ(root.child("Sound").attribute("volume-tape").value(), "10");
    EXPECT_TRUE(root.child("Storages").child("PMD-32").child("DriveD"));
    EXPECT_TRUE(root.child("Model").child("Model-C2717").child("RomModule"));
}

// The range is inclusive. -1 and 150 fall back to 90 and 50 and are marked for writing back, while
// 100 is kept and left unmarked.
TEST(ReadSettings, VolumesOutsideTheirRangeReadAsTheirDefaults) {
    pugi::xml_document doc;
    doc.load_string(R"(<Z><Sound volume-speaker="-1" volume-tape="150" volume-sound-if="100"/></Z>)");
    SettingsReader reader(doc.document_element());
    std::array<bool, 3> fixed{};
    const SoundValues v = ReadSound(reader, &fixed);
    EXPECT_EQ(v.volumeSpeaker, 90);
    EXPECT_EQ(v.volumeTape, 50);
    EXPECT_EQ(v.volumeSoundIf, 100);
    EXPECT_EQ(fixed, (std::array<bool, 3>{true, true, false}));
}

// Screen words map to separate page values. "lcd" gives display mode 2, "b25" gives mode 1 with
// level 2, and "off" gives mode 0. A missing palette reads as 2, like "defined". The border is
// kept within 0 to 32 here: 40 becomes 32 and -3 becomes 0.
TEST(ReadSettings, ScreenWordsAndBorder) {
    struct Case { const char* attrs; int dispMode, halfPass, profile, palette, border; AttributeRow colours; };
    const Case cases[] = {
        {R"(half-pass="lcd" color-profile="multicolor" color-pallette="rgb" border="40")", 2, 1, 3, 0, 32, {15, 15, 15, 15}},
        {R"(half-pass="b25" color-profile="grayscale3" border="-3")", 1, 2, 4, 2, 0, {15, 15, 15, 15}},
        {R"(half-pass="off" color-profile="color" color-pallette="defined" attr10="Red" attr01="lightgray")", 0, 1, 2, 2, 0,
         {15, 16, 15, 15}},
    };
    // Each case gets its own document, so attributes from one case never carry into the next.
    for (const Case& c : cases) {
        pugi::xml_document doc;
        doc.load_string((std::string("<Z><Screen ") + c.attrs + "/></Z>").c_str());
        SettingsReader reader(doc.document_element());
        const ScreenValues v = ReadScreen(reader);
        EXPECT_EQ(v.dispMode, c.dispMode) << c.attrs;
        EXPECT_EQ(v.halfPass, c.halfPass) << c.attrs;
        EXPECT_EQ(v.colorProfile, c.profile) << c.attrs;
        EXPECT_EQ(v.palette, c.palette) << c.attrs;
        EXPECT_EQ(v.border, c.border) << c.attrs;
        // In the third case only attr01 alters the row, its second entry becoming 16. attr10
        // leaves all four colours at their default 15.
        EXPECT_EQ(v.attributes, c.colours) << c.attrs;
    }
}
