/*
 * Tests for SettingsApplier that load a settings document from test data, edit it through Element
 * and Set, and call ApplySettings with a list of change codes. Each test then checks the Machine
 * held by the Runtime and what a recording view was told. The applier is built once per test, with
 * an audio factory that counts the drivers it makes. The RAOM and drive-image fixtures add a
 * language file whose texts name each message, and a reporter that records every message together
 * with whether another thread could take the machine lock at that moment. Table-driven suites
 * cover device settings, sound boards and image files the program cannot use.
 */
#include "SettingsApplier.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime.h"
#include "TestAudioOutput.h"
#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/messages.h"
#include "common/settings_xml.h"
#include "common/test_support.h"

namespace fs = std::filesystem;

namespace {

// An ApplyView that stores in public fields whatever the applier asks of the window, so tests can
// check it. The applier reads inverse and windowedSize back, the tool bar height is fixed at 30,
// and BlinkOnGrayscale always reports false.
class RecordingApplyView : public ApplyView {
public:
    bool InverseMode() const override { return inverse; }
    bool BlinkOnGrayscale() const override { return false; }
    void EnableBlinkOnGrayscale(bool enabled) override { blinkEnabled = enabled; }
    int WindowedSize() const override { return windowedSize; }
    void ApplyScreenSize(int size) override { appliedSizes.push_back(size); }
    void UpdatePointerGeometry() override { ++pointerUpdates; }
    int ToolBarHeight() const override { return 30; }
    void ShowSoundMuted(bool m) override { muted = m; }
    void SetPrinterDevice(PrinterDevice* device) override { printer = device; }
    void EnablePrinterOutput(bool on) override { printerOutput = on; }
    void EnableEmptyPrinterFile(bool on) override { emptyPrinterFile = on; }
    void ShowMegaModulePage(bool shown) override { megaPage = shown; }
    void SetDebuggerHints(bool on) override { hints = on; }

    // Every flag starts false. A test can set inverse or windowedSize before an apply to change
    // what the applier reads.
    bool inverse = false, blinkEnabled = false, muted = false, printerOutput = false, emptyPrinterFile = false;
    bool megaPage = false, hints = false;
    int windowedSize = 1, pointerUpdates = 0;
    std::vector<int> appliedSizes;
    // Null until the applier hands a printer device over. It is compared with the machine's own
    // device pointer, as with bt100.
    PrinterDevice* printer = nullptr;
};

// The element at a "/" path below the root, created when missing.
pugi::xml_node Element(pugi::xml_node root, const std::string& path)
{
    pugi::xml_node node = root;
    size_t start = 0;
    // Walks the path one segment at a time. For "Storages/PMD-32/DriveA" it finds or appends
    // Storages, then PMD-32 below it, then DriveA, and returns the last of these.
    while (start <= path.size()) {
        const size_t end = path.find('/', start);
        const std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        pugi::xml_node child = node.child(name.c_str());
        // Only the first child of that name is reused, so repeated Set calls on one path edit a
        // single element instead of stacking duplicates.
        node = child ? child : node.append_child(name.c_str());
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return node;
}

// One edit of the document: path is resolved with Element, and value is written either to the
// named attribute or to the element's text.
struct Setting {
    std::string path;
    const char* attribute;   // null: the element's text
    std::string value;
};

// Every code from apply::kFirst to apply::kLast inclusive, in ascending order. The tests use it to
// apply the whole document, as the program does at its start.
ChangeList AllCodes()
{
    ChangeList list;
    for (int code = apply::kFirst; code <= apply::kLast; ++code)
        list.push_back(code);
    return list;
}

class SettingsApplierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before anything loads, so the applier and the runtime resolve program-folder files
        // against the runtime's test data.
        AppDir = std::string(ZV_RUNTIME_TEST_DATA_DIR) + "/";
        ASSERT_TRUE(doc.load_file(ZV_TEST_DATA_DIR "/settings.xml"));
        root = doc.child("Zoravex");
        // The random seed and the test's own folder name keep each test's scratch folder apart
        // from every other test's.
        temp = fs::temp_directory_path() /
               ("appliers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                CurrentTestFolderName());
        fs::create_directories(temp);
        // The screen must exist before the applier runs. The screen tests read its profile, flags
        // and border back from this object.
        runtime.GetMachine().screen = std::make_unique<ScreenPMD85>(ScreenPMD85::kSize200);
        // The view and the runtime are passed by reference, so both must outlive the applier.
        // driversMade counts factory calls; SoundBoardOnNewDevice expects exactly two.
        applier = std::make_unique<SettingsApplier>(runtime, root, &view, [this] {
            ++driversMade;
            return std::make_unique<TestAudioOutput>();
        });
    }
    void TearDown() override
    {
        // The error_code overload makes a failed removal pass silently instead of throwing from
        // TearDown.
        std::error_code ignored;
        fs::remove_all(temp, ignored);
    }

    Machine& m() { return runtime.GetMachine(); }
    // Writes value to the attribute when one is named, and otherwise as the element's text, which
    // is where drive and RAOM image paths are stored.
    void Set(const Setting& s)
    {
        pugi::xml_node element = Element(root, s.path);
        if (s.attribute)
            XmlWriteString(element, s.attribute, s.value);
        else
            XmlWriteText(element, s.value);
    }
    void SetAll(const std::vector<Setting>& settings)
    {
        for (const Setting& s : settings)
            Set(s);
    }
    // Stores the model's name, indexed by the model constant, in Model's current attribute, as the
    // settings window does.
    void SetModel(int model) { Set({"Model", "current", kModelNames[model]}); }
    // The tests read the result as whether the applier asks for a machine reset. An empty list
    // must return false.
    bool Apply(ChangeList list) { return applier->ApplySettings(list); }

    // A file of kilobytes, each byte the number of its kilobyte plus first.
    std::string MakeFile(const std::string& name, int kilobytes, int first = 0)
    {
        const fs::path path = temp / name;
        std::ofstream out(path, std::ios::binary);
        // Kilobyte k is filled with first+k. MakeFile("basic.rmm", 8, 0x40) gives 8 KB whose byte
        // 1FFFh, in kilobyte 7, reads 47h.
        for (int k = 0; k < kilobytes; ++k)
            out << std::string(1024, char(first + k));
        return path.string();
    }
    // 80 × 36 × 128 = 368640 bytes, the 360 KB P32 image size that P32Image below also writes.
    std::string MakeImage(const std::string& name) { return MakeFile(name, 80 * 36 * 128 / 1024); }

    // A byte of the cartridge module's 32 KB window, read through its 8255 as a program does.
    uint8_t ModuleByte(int address)
    {
        // Reads through the device the CPU has on port 88h, the module's first port. The calls
        // would fail on a machine without a module there.
        PeripheralDevice* module = m().cpu->FindIoDevice(0x88);
        module->WritePort(0x8B, 0x90, 0);   // A in, B and C out
        // The low address byte goes to port B (89h) and the high byte to port C (8Ah). For address
        // 1FFFh that is FFh and 1Fh, and port A then returns the byte.
        module->WritePort(0x89, uint8_t(address), 0);
        module->WritePort(0x8A, uint8_t(address >> 8), 0);
        return module->ReadPort(0x88, 0);
    }
    int IoType(uint8_t port)
    {
        // -1 when the machine has no CPU yet or nothing sits on the port; otherwise the device's
        // type code.
        PeripheralDevice* device = m().cpu ? m().cpu->FindIoDevice(port) : nullptr;
        return device ? device->GetType() : -1;
    }

    // root points into doc's tree, so doc must live as long as root and the applier that holds it.
    pugi::xml_document doc;
    pugi::xml_node root;
    fs::path temp;
    RecordingApplyView view;
    Runtime runtime;
    // Declared after view and runtime, so it is destroyed first, while the objects it refers to
    // still exist.
    std::unique_ptr<SettingsApplier> applier;
    int driversMade = 0;
};

TEST_F(SettingsApplierTest, EveryCodeBuildsTheConfiguredMachineWithAllItsDevices)
{
    const std::string image = MakeImage("a.p32");
    const std::string rom = MakeFile("basic.rmm", 8, 0x40);
    // A package named "Basic" holding the one 8 KB file. The module's name attribute below selects
    // the package by this name.
    Element(root, "RomPackages").append_child("RomPackage").append_attribute("name") = "Basic";
    Element(root, "RomPackages").child("RomPackage").append_child("RomFile").text() = rom.c_str();
    SetAll({{"Sound", "device-index", "0"},
            {"Sound", "sound-if", "musica"},
            {"Controls/Mouse", "type", "m602"},
            {"Controls/Mouse", "hide-cursor", "false"},
            {"Controls/Mouse", "sensitivity", "3"},
            {"Printer", "type", "bt100"},
            {"Storages/PMD-32", "connected", "true"},
            {"Storages/PMD-32/DriveA", nullptr, image},
            {"Model/Model-2A/RomModule", "inserted", "true"},
            {"Model/Model-2A/RomModule", "name", "Basic"},
            {"Screen", "border", "5"}});

    // A full apply asks for a reset, as every device is built.
    EXPECT_TRUE(Apply(AllCodes()));

    ASSERT_TRUE(m().cpu);
    EXPECT_EQ(m().model, kModelPmd852A);
    ASSERT_TRUE(m().sound);
    // With device index 0 the sound object exists, and the Musica board adds to its sources.
    EXPECT_EQ(m().sound->Sources(), 6);
    EXPECT_EQ(IoType(0xFC), kDeviceMusica);
    EXPECT_TRUE(m().timer->SoundOutput());
    // Port 8Ch carries the MS-602 mouse, and the timer's interrupt is enabled along with it.
    EXPECT_EQ(IoType(0x8C), kDeviceMouse602);
    EXPECT_TRUE(m().timer->TimerInterrupt());
    // The new mouse takes its cursor and sensitivity settings along with its type.
    EXPECT_FALSE(m().mouse->hideCursor);
    EXPECT_EQ(m().mouse->Sensitivity(), 3);
    ASSERT_TRUE(m().bt100);
    EXPECT_EQ(view.printer, m().bt100.get());
    EXPECT_TRUE(view.printerOutput);
    ASSERT_TRUE(m().pmd32);
    EXPECT_EQ(m().pmd32->DriveRecord(0).fileName, image);
    EXPECT_EQ(IoType(0x88), kDeviceRomModule);
    // The module window starts with the 8 KB file: 0000h reads 40h and 1FFFh reads 47h, kilobyte 7
    // of the file. 2000h lies past the file and reads FFh.
    EXPECT_EQ(ModuleByte(0x0000), 0x40);
    EXPECT_EQ(ModuleByte(0x1FFF), 0x47);
    EXPECT_EQ(ModuleByte(0x2000), 0xFF);
    EXPECT_EQ(applier->ScreenBorder(), 5);
    EXPECT_EQ(m().screen->Border(), 5);
    // One screen size was applied, equal to the view's windowedSize of 1.
    EXPECT_EQ(view.appliedSizes, std::vector<int>{1});
}

TEST_F(SettingsApplierTest, EmptyListChangesNoDeviceAndAsksForNoReset)
{
    // Builds the machine once with the document as loaded, so the empty apply below has a machine
    // to leave alone.
    Apply(AllCodes());
    const ChipCpu8080P* cpu = m().cpu.get();
    view.appliedSizes.clear();
    Set({"Screen", "color-profile", "grayscaleA"});
    Set({"Controls/Mouse", "type", "poly8"});

    // The poly8 mouse and the grayscale profile are stored but not applied, so the machine keeps
    // the state of the first apply, which has no mouse.
    EXPECT_FALSE(Apply({}));

    EXPECT_EQ(m().cpu.get(), cpu);
    EXPECT_FALSE(m().mouse);
    EXPECT_TRUE(view.appliedSizes.empty());
    // The grayscale-blink item follows the stored profile on every apply.
    EXPECT_TRUE(view.blinkEnabled);
}

TEST_F(SettingsApplierTest, MachineCodeAloneRebuildsAndSetsUpEveryDeviceAgain)
{
    const std::string image = MakeImage("a.p32");
    SetAll({{"Controls/Mouse", "type", "poly8"},
            {"Storages/PMD-32", "connected", "true"},
            {"Storages/PMD-32/DriveB", nullptr, image},
            {"Model/Model-3", "compatibility-mode", "true"}});
    Apply(AllCodes());
    // A mark the old processor carries and a new one cannot: the new one may well be built
    // where the old one was freed, so its address tells nothing.
    constexpr uint16_t kMark = 0x5AA5;
    // A value is written into the BC register of the current CPU. Only a rebuilt CPU loses it.
    m().cpu->BC = kMark;
    SetModel(kModelPmd853);

    // A rebuild of the machine carries a reset request, and the new model's devices come from the
    // stored settings.
    EXPECT_TRUE(Apply({apply::kMachine}));

    EXPECT_NE(m().cpu->BC, kMark);
    EXPECT_EQ(m().model, kModelPmd853);
    EXPECT_TRUE(m().compatibilityMode);
    EXPECT_EQ(IoType(0x8C), kDeviceMousePoly08);
    ASSERT_TRUE(m().pmd32);
    EXPECT_EQ(m().pmd32->DriveRecord(1).fileName, image);
}

// One device's settings, the machine built with them, and whether the device is there.
struct DeviceCase {
    const char* name;
    int model;
    std::vector<Setting> settings;
    // Checked against expected after a full apply. A case with expected false holds only when the
    // predicate finds the device absent.
    std::function<bool(Machine&)> present;
    bool expected;
};

class DeviceFromSettings : public SettingsApplierTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceFromSettings, IsCreatedExactlyWhenItsBoardAndSettingsAllowIt)
{
    const DeviceCase& c = GetParam();
    SetModel(c.model);
    for (const Setting& s : c.settings)
        Set(s.value == "@file" ? Setting{s.path, s.attribute, (temp / "capture.txt").string()} : s);

    Apply(AllCodes());

    EXPECT_EQ(c.present(m()), c.expected);
}

bool OnPort(Machine& m, uint8_t port, int type)
{
    // Requires a machine with a CPU. The device on the port must exist and report the given type.
    PeripheralDevice* d = m.cpu->FindIoDevice(port);
    return d && d->GetType() == type;
}

// Device index 0 picks the first audio device. The Mif85WithoutSound case shows that a sound board
// is not built without one.
const Setting kSound0{"Sound", "device-index", "0"};

// Each case is named for gtest by the last lambda. Most boards come in pairs: the device on a
// model that has it, and on one where, by the case names, the IMS-2 board, the timer or the
// printer port is missing.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceFromSettings,
    ::testing::Values(
        DeviceCase{"Poly08Mouse", kModelPmd852A, {{"Controls/Mouse", "type", "poly8"}},
                   [](Machine& m) { return OnPort(m, 0x8C, kDeviceMousePoly08); }, true},
        DeviceCase{"NoMouse", kModelPmd852A, {{"Controls/Mouse", "type", "none"}},
                   [](Machine& m) { return m.mouse != nullptr; }, false},
        DeviceCase{"Gc01OnIms2", kModelPmd852A, {{"Printer", "type", "gc01"}},
                   [](Machine& m) { return m.gc01 != nullptr; }, true},
        DeviceCase{"Gc01WithoutIms2", kModelConsul2717, {{"Printer", "type", "gc01"}},
                   [](Machine& m) { return m.gc01 != nullptr; }, false},
        DeviceCase{"CentronicsOnMissingIms2", kModelConsul2717,
                   {{"Printer", "type", "centronics"}, {"Printer", "port", "ims2"}},
                   [](Machine& m) { return m.centronics || m.centronicsFile; }, false},
        DeviceCase{"CentronicsOnGpio1", kModelPmd852,
                   {{"Printer", "type", "centronics"}, {"Printer", "port", "gpio1"}},
                   [](Machine& m) { return m.centronics != nullptr; }, true},
        DeviceCase{"CentronicsToFile", kModelPmd852A,
                   {{"Printer", "type", "centronics"}, {"Printer", "mode", "file"}, {"Printer", nullptr, "@file"}},
                   [](Machine& m) { return m.centronicsFile && m.centronicsFile->IsOpen(); }, true},
        DeviceCase{"Xy41xx", kModelAlfa, {{"Printer", "type", "xy41xx"}},
                   [](Machine& m) { return m.xy41xx != nullptr; }, true},
        DeviceCase{"Minigraf", kModelPmd851, {{"Printer", "type", "mg0507"}},
                   [](Machine& m) { return m.minigraf != nullptr; }, true},
        DeviceCase{"Bt100OnLptDrawsNothing", kModelPmd852A, {{"Printer", "type", "bt100"}, {"Printer", "on-lpt", "true"}},
                   [](Machine& m) { return m.bt100Lpt && !m.bt100; }, true},
        DeviceCase{"PrinterOnMato", kModelMato, {{"Printer", "type", "xy41xx"}},
                   [](Machine& m) { return m.xy41xx != nullptr; }, false},
        DeviceCase{"Pmd32OnMato", kModelMato, {{"Storages/PMD-32", "connected", "true"}},
                   [](Machine& m) { return m.pmd32 != nullptr; }, false},
        DeviceCase{"JoystickOnK3", kModelPmd852A,
                   {{"Controls/Joystick/Gpio0", "connected", "true"}, {"Controls/Joystick/Gpio0", "type", "keys"}},
                   [](Machine& m) { return m.joystick != nullptr; }, true},
        DeviceCase{"JoystickOnMato", kModelMato, {{"Controls/Joystick/Gpio1", "connected", "true"}},
                   [](Machine& m) { return m.joystick != nullptr; }, false},
        DeviceCase{"Mif85", kModelPmd852A, {kSound0, {"Sound", "sound-if", "mif85"}},
                   [](Machine& m) { return OnPort(m, 0xEC, kDeviceMif85) && m.timer->InterruptGate(); }, true},
        DeviceCase{"Mif85WithoutSound", kModelPmd852A, {{"Sound", "sound-if", "mif85"}},
                   [](Machine& m) { return m.mif85 != nullptr; }, false},
        DeviceCase{"MusicaWithoutTimer", kModelMato, {kSound0, {"Sound", "sound-if", "musica"}},
                   [](Machine& m) { return m.musica != nullptr; }, false},
        DeviceCase{"RomMegaModule", kModelPmd852A,
                   {{"Model/Model-2A/RomModule", "inserted", "true"}, {"Model/Model-2A/RomModule", "mega", "true"}},
                   [](Machine& m) { return OnPort(m, 0x88, kDeviceRomMegaModule) && OnPort(m, 0x6F, kDeviceRomMegaModule); },
                   true},
        DeviceCase{"RomModuleWinsOverRaom", kModelPmd852A,
                   {{"Model/Model-2A/RomModule", "inserted", "true"}, {"Storages/RaomModule", "inserted", "true"}},
                   [](Machine& m) { return OnPort(m, 0x88, kDeviceRomModule) && !m.raomModule; }, true},
        DeviceCase{"Raom", kModelPmd853, {{"Storages/RaomModule", "inserted", "true"}},
                   [](Machine& m) { return OnPort(m, 0xF8, kDeviceRaomModule); }, true}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsApplierTest, CentronicsOnAMissingBoardLeavesThePrinterItemsDisabled)
{
    // The Consul 2717 lacks IMS-2, per the table above, so no Centronics device is built on that
    // port.
    SetModel(kModelConsul2717);
    SetAll({{"Printer", "type", "centronics"}, {"Printer", "port", "ims2"}});
    // Set true beforehand so the test shows the applier turning them off, not merely leaving their
    // defaults.
    view.printerOutput = view.emptyPrinterFile = true;
    Apply(AllCodes());
    EXPECT_FALSE(view.printerOutput);
    EXPECT_FALSE(view.emptyPrinterFile);
    EXPECT_EQ(view.printer, nullptr);
}

class SoundBoardOnNewDevice : public SettingsApplierTest, public ::testing::WithParamInterface<const char*> {};

// Changing the audio device, also from none to one, keeps the sound board the settings ask for.
TEST_P(SoundBoardOnNewDevice, StaysPresentAndWiredToTheNewDriver)
{
    const std::string board = GetParam();
    Set({"Sound", "sound-if", board});
    Apply(AllCodes());
    // Musica is checked on port FCh together with the timer's sound output; MIF 85 on port ECh
    // together with the timer's interrupt gate.
    auto wired = [&] {
        if (board == "musica")
            return OnPort(m(), 0xFC, kDeviceMusica) && m().timer->SoundOutput();
        return OnPort(m(), 0xEC, kDeviceMif85) && m().timer->InterruptGate();
    };
    // With the document's own device index the board is not wired after the full apply.
    EXPECT_FALSE(wired());

    // Only kSoundOutput is applied each time; it must ask for a reset and still build and wire the
    // board for the new driver.
    for (const char* device : {"0", "1"}) {
        Set({"Sound", "device-index", device});
        EXPECT_TRUE(Apply({apply::kSoundOutput})) << device;
        ASSERT_TRUE(m().sound) << device;
        EXPECT_TRUE(wired()) << device;
    }
    // One driver per device switch and none from the first apply, so the count is 2.
    EXPECT_EQ(driversMade, 2);
}

INSTANTIATE_TEST_SUITE_P(Boards, SoundBoardOnNewDevice, ::testing::Values("musica", "mif85"));

TEST_F(SettingsApplierTest, NegativeDeviceIndexLeavesTheMachineWithoutSound)
{
    Set(kSound0);
    Apply(AllCodes());
    ASSERT_TRUE(m().sound);
    Set({"Sound", "device-index", "-1"});
    ChangeList list{apply::kSoundOutput};
    // Index -1 removes the sound object, and this apply does not ask for a reset.
    EXPECT_FALSE(applier->ApplySoundSettings(list));
    EXPECT_FALSE(m().sound);
}

TEST_F(SettingsApplierTest, MuteSilencesTheDriverAndShowsTheButtonMuted)
{
    SetAll({kSound0, {"Sound", "mute", "true"}, {"Sound", "volume-speaker", "100"}});
    Apply(AllCodes());
    EXPECT_TRUE(view.muted);
    // Muting zeroes the driver's gain even with the speaker volume set to 100.
    EXPECT_EQ(m().sound->Gain(0), 0);
    Set({"Sound", "mute", "false"});
    Apply({apply::kVolume});
    EXPECT_FALSE(view.muted);
}

// Works on a bare Sound element, without an applier.
TEST(VolumeTable, VolumesOutsideThePercentRangeCountAsNinety)
{
    pugi::xml_document doc;
    pugi::xml_node sound = doc.append_child("Sound");
    // With no attributes: 90 for the speaker, 50 for the tape and 90 for the four sound-board
    // entries.
    EXPECT_EQ(VolumeTable(sound), (std::vector<int>{90, 50, 90, 90, 90, 90}));
    sound.append_attribute("volume-speaker") = "120";
    sound.append_attribute("volume-tape") = "-5";
    sound.append_attribute("volume-sound-if") = "40";
    // 120 and -5 fall outside 0–100 and count as 90, while the sound-board volume 40 fills the
    // last four entries.
    EXPECT_EQ(VolumeTable(sound), (std::vector<int>{90, 90, 40, 40, 40, 40}));
}

TEST_F(SettingsApplierTest, PackageFilesFillTheModuleInOrderUpToItsCapacity)
{
    pugi::xml_node package = Element(root, "RomPackages").append_child("RomPackage");
    package.append_attribute("name") = "Four";
    for (int i = 0; i < 4; ++i)
        package.append_child("RomFile").text() = MakeFile("f" + std::to_string(i) + ".rmm", 10, 0x10 * (i + 1)).c_str();
    SetAll({{"Model/Model-2A/RomModule", "inserted", "true"}, {"Model/Model-2A/RomModule", "name", "Four"}});
    Apply(AllCodes());

    // The 40 KB of files exceed the 32 KB window, so file 3 contributes only 2 KB. Kilobyte 31
    // reads 41h, file 3's kilobyte 1, and kilobyte 19 is file 1's kilobyte 9, 29h.
    const std::vector<std::pair<int, int>> expected = {
        {0, 0x10}, {9, 0x19}, {10, 0x20}, {19, 0x29}, {20, 0x30}, {29, 0x39}, {30, 0x40}, {31, 0x41}};
    for (const auto& [kilobyte, value] : expected)
        EXPECT_EQ(ModuleByte(kilobyte * 1024 + 5), value) << "kilobyte " << kilobyte;
}

TEST_F(SettingsApplierTest, ModuleCodeAsksForResetOnlyWithInsertionOrMegaChanges)
{
    Apply(AllCodes());
    Set({"Model/Model-2A/RomModule", "inserted", "true"});
    // The module code alone builds the module without asking for a reset. Adding kRomInserted
    // makes the same apply ask for one.
    EXPECT_FALSE(Apply({apply::kRomModule}));
    EXPECT_EQ(IoType(0x88), kDeviceRomModule);
    EXPECT_TRUE(Apply({apply::kRomModule, apply::kRomInserted}));
}

TEST_F(SettingsApplierTest, ChangingDriveAImageMountsEveryDriveAgainInOrder)
{
    std::vector<std::string> images;
    for (const char* name : {"a.p32", "b.p32", "c.p32", "d.p32"})
        images.push_back(MakeImage(name));
    Set({"Storages/PMD-32", "connected", "true"});
    const char* drives[] = {"DriveA", "DriveB", "DriveC", "DriveD"};
    for (int d = 0; d < 4; ++d)
        Set({std::string("Storages/PMD-32/") + drives[d], nullptr, images[d]});
    Apply(AllCodes());
    const std::string other = MakeImage("other.p32");
    Set({"Storages/PMD-32/DriveA", nullptr, other});

    ChangeList list{apply::kDriveAImage};
    // Changing drive A's image does not ask for a reset.
    EXPECT_FALSE(applier->ApplyStorages(list));

    EXPECT_EQ(m().pmd32->DriveRecord(0).fileName, other);
    for (int d = 1; d < 4; ++d) {
        EXPECT_EQ(m().pmd32->DriveRecord(d).fileName, images[d]) << d;
        // A non-negative descriptor shows that drives B to D were opened again, not left closed by
        // the remount.
        EXPECT_GE(m().pmd32->DriveRecord(d).fd, 0) << d;
    }
}

TEST_F(SettingsApplierTest, MissingDriveImageLeavesTheDriveClosed)
{
    const std::string image = MakeImage("a.p32");
    SetAll({{"Storages/PMD-32", "connected", "true"}, {"Storages/PMD-32/DriveA", nullptr, image}});
    Apply(AllCodes());
    ASSERT_GE(m().pmd32->DriveRecord(0).fd, 0);
    Set({"Storages/PMD-32/DriveA", nullptr, (temp / "missing.p32").string()});
    ChangeList list{apply::kDriveAImage};
    applier->ApplyStorages(list);
    // A path to a missing file leaves a negative descriptor in drive A.
    EXPECT_LT(m().pmd32->DriveRecord(0).fd, 0);
}

TEST_F(SettingsApplierTest, ScreenSettingsReachTheRenderer)
{
    SetAll({{"Screen", "color-profile", "color"},
            {"Screen", "color-pallette", "defined"},
            {"Screen", "attr00", "red"},
            {"Screen", "half-pass", "lcd"},
            {"Screen", "video-cpu-interrupt", "true"}});
    Apply(AllCodes());
    EXPECT_EQ(m().screen->ColorProfile(), ScreenPMD85::kColor);
    // "lcd" leaves the half-pass bits at zero. "b25" below sets them to 4 after the shift by 4.
    EXPECT_EQ(m().screen->Flags() & ScreenPMD85::kFlagHalfPassMask, 0);
    EXPECT_TRUE(m().videoCpuInterrupt);
    EXPECT_EQ(IoType(ScreenPMD85::kPort), kDeviceScreen);
    // With the color profile the grayscale-blink item is off, unlike the grayscale profile in the
    // empty-list test.
    EXPECT_FALSE(view.blinkEnabled);

    Set({"Screen", "half-pass", "b25"});
    Apply({apply::kHalfPass});
    EXPECT_EQ((m().screen->Flags() & ScreenPMD85::kFlagHalfPassMask) >> 4, 4);
}

TEST_F(SettingsApplierTest, DebuggerHintsFollowOnlyTheirOwnCode)
{
    Set({"General", "show-hint-in-debugger", "true"});
    Apply(AllCodes());
    EXPECT_TRUE(view.hints);
    Set({"General", "show-hint-in-debugger", "false"});
    // kKeyboard leaves the hints as they were; only kHintInDebugger applies them.
    Apply({apply::kKeyboard});
    EXPECT_TRUE(view.hints);
    Apply({apply::kHintInDebugger});
    EXPECT_FALSE(view.hints);
}

// ---- The RAOM module's image

// The messages the appliers report, in a language of the test's own that names each text, and
// whether the machine was free when each was shown.
class RaomImage : public SettingsApplierTest {
protected:
    void SetUp() override
    {
        SettingsApplierTest::SetUp();
        const std::string programFolder = AppDir;
        // AppDir points at the scratch folder only while the test language is written and loaded,
        // then goes back so ROMs still load from the test data.
        AppDir = temp.string() + "/";
        WriteWholeFile(AppDir + "Lang/test.ini",
                       "[FormMain]\nerr.RaomImage.Title=image\nerr.RaomImage.Message=cannot open %1\n"
                       "err.RaomWriteBack.Title=write-back\nerr.RaomWriteBack.Message=cannot write %1\n"
                       "err.DriveImage.Title=drive\nerr.DriveImage.Message=cannot use %2 in %1\n"
                       "err.DriveImageRefused.Title=refused\nerr.DriveImageRefused.Message=cannot write %2 in %1\n");
        LoadLanguageStore("test");
        AppDir = programFolder;
        // Each message is kept as "title|text", along with whether the machine was free when it
        // was shown; error-icon messages are also counted.
        previous = SetMessageReporter([this](MessageIcon icon, const std::string& title, const std::string& text) {
            told.push_back(title + "|" + text);
            freeWhenTold.push_back(MachineFree());
            errorIcons += icon == MessageIcon::Error;
        });
        // The check below gives up on a machine that is held instead of waiting for it.
        runtime.SetEmulationStopped(true);
        // The PMD 85-2A with the RAOM module inserted is the base these tests change.
        SetAll({{"Model", "current", kModelNames[kModelPmd852A]}, {"Storages/RaomModule", "inserted", "true"}});
    }
    void TearDown() override
    {
        // The previous reporter comes back before the language is freed, so no later message goes
        // to this fixture.
        SetMessageReporter(previous);
        FreeLanguage();
        SettingsApplierTest::TearDown();
    }
    bool MachineFree()
    {
        bool free = false;
        // The lock is tried from a separate thread. OwnsLock reports whether it was taken, that
        // is, whether this test's thread or the applier still held the machine.
        std::thread([&] { free = runtime.LockMachine(true).OwnsLock(); }).join();
        return free;
    }
    // A byte written into the module's RAM at the address its ports form (version 0: RAM from
    // 10000h).
    void WriteRam(uint32_t address, uint8_t value)
    {
        RaomModule& raom = *m().raomModule;
        // Control word 80h goes to port 9Bh. The three address bytes follow on ports 98h, 99h and
        // 9Ah; for 2FFFFh they are FFh, FFh and 02h. The value is then written through port 88h.
        raom.WritePort(0x9B, 0x80, 0);
        raom.WritePort(0x98, uint8_t(address), 0);
        raom.WritePort(0x99, uint8_t(address >> 8), 0);
        raom.WritePort(0x9A, uint8_t(address >> 16), 0);
        raom.WritePort(0x88, value, 0);
    }

    MessageReporter previous;
    std::vector<std::string> told;
    std::vector<bool> freeWhenTold;
    int errorIcons = 0;
};

struct UnusableImageCase {
    const char* name;
    void (*make)(const std::string& path);
    // false marks a case that only holds for a user other than root.
    bool refusedToRoot;
};

class UnusableRaomImage : public RaomImage, public ::testing::WithParamInterface<UnusableImageCase> {};

// Without its image the module's RAM reads FFh and keeps nothing: the user is told, once the
// machine is free, and the module works on without it.
TEST_P(UnusableRaomImage, IsToldOnceTheMachineIsFree)
{
    if (!GetParam().refusedToRoot && ::geteuid() == 0)
        GTEST_SKIP() << "root opens a read-only file for writing";
    const std::string image = (temp / "ram.rwm").string();
    GetParam().make(image);
    Set({"Storages/RaomModule", nullptr, image});
    Apply(AllCodes());
    // A single message for the whole apply, naming the path.
    EXPECT_EQ(told, std::vector<std::string>{"image|cannot open " + image});
    EXPECT_EQ(freeWhenTold, std::vector<bool>{true});
    EXPECT_EQ(errorIcons, 1);
    ASSERT_TRUE(m().raomModule);
    EXPECT_FALSE(m().raomModule->HasFile());
}

// Such an image is never opened: a program that writes the module's RAM, the modules built
// anew and the window closed leave whatever the name stands for as it was.
TEST_P(UnusableRaomImage, IsNeverWritten)
{
    if (!GetParam().refusedToRoot && ::geteuid() == 0)
        GTEST_SKIP() << "root opens a read-only file for writing";
    const std::string image = (temp / "ram.rwm").string();
    GetParam().make(image);
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(image, ec).type();
    // Only a regular file's bytes are kept for comparison. A pipe gets a reader that collects
    // anything written to it.
    const std::string bytes = fs::is_regular_file(image, ec) ? ReadWholeFile(image) : std::string();
    std::unique_ptr<PipeReader> reader = fs::is_fifo(image, ec) ? std::make_unique<PipeReader>(image) : nullptr;
    Set({"Storages/RaomModule", nullptr, image});

    Apply(AllCodes());
    // The three addresses span the module's RAM from 10000h to 2FFFFh, the range a write-back
    // would cover.
    for (uint32_t address : {0x10000u, 0x14000u, 0x2FFFFu})
        WriteRam(address, 0x42);
    // Rebuilding the modules is where the RAM would go back to its image. The second message in
    // told comes from this apply.
    Apply({apply::kRaom});
    WriteRam(0x10000, 0x43);
    CloseRaomImage(*m().raomModule);

    EXPECT_EQ(fs::symlink_status(image, ec).type(), type);
    if (fs::is_regular_file(image, ec)) {
        EXPECT_EQ(ReadWholeFile(image), bytes);
    }
    if (reader) {
        // Finish returns whatever reached the pipe, which must be nothing.
        EXPECT_EQ(reader->Finish(), "");
    }
    // Once at the full apply and once at the kRaom rebuild.
    EXPECT_EQ(told, std::vector<std::string>(2, "image|cannot open " + image));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnusableRaomImage,
    ::testing::Values(UnusableImageCase{"Missing", [](const std::string&) {}, true},
                      UnusableImageCase{"Folder", [](const std::string& path) { fs::create_directory(path); }, true},
                      UnusableImageCase{"Pipe", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); }, true},
                      UnusableImageCase{"Device",
                                        [](const std::string& path) { fs::create_symlink("/dev/zero", path); }, true},
                      UnusableImageCase{"Empty", [](const std::string& path) { WriteWholeFile(path, ""); }, true},
                      UnusableImageCase{"OtherSize",
                                        [](const std::string& path) { WriteWholeFile(path, std::string(100000, 'r')); },
                                        true},
                      UnusableImageCase{"ReadOnly",
                                        [](const std::string& path) {
                                            // 196608 bytes, the size the write-back test below
                                            // accepts as a usable image, so this case fails only
                                            // on its permissions.
                                            WriteWholeFile(path, std::string(196608, '\0'));
                                            fs::permissions(path, fs::perms::owner_read);
                                        },
                                        false}),
    [](const ::testing::TestParamInfo<UnusableImageCase>& info) { return std::string(info.param.name); });

// What stands in drive B beside the images of the test below. make makes it and returns a
// descriptor to close once the test ends (one that holds the image's lock), or -1.
struct DriveImageCase {
    const char* name;
    int (*make)(const std::string& path);
    bool refusedToRoot;
    // Chooses which of the two drive texts the expected message for drive B uses.
    bool refusedByTheDrive;   // told as a file the drive refuses, not as no drive image's file
};

// 368640 bytes, the same size MakeImage gives.
void P32Image(const std::string& path) { WriteWholeFile(path, std::string(368640, '\xE5')); }

class DriveImageThatCannotServe : public RaomImage, public ::testing::WithParamInterface<DriveImageCase> {};

// A drive image that became a pipe or a device, or was cut, is not mounted, and one that another
// program holds or that cannot be written is refused: the user is told which drive and file, in
// a text of each kind's own, and the settings keep the name. A missing image leaves its drive
// closed without a word, and the others are mounted.
TEST_P(DriveImageThatCannotServe, DriveImagesThatCannotServeAreToldAndKept)
{
    if (!GetParam().refusedToRoot && ::geteuid() == 0)
        GTEST_SKIP() << "root may write any file, so the drive takes a read-only image";
    const std::string pipe = (temp / "a.p32").string(), other = (temp / "b.p32").string();
    // c.p32 is 100 KB, short of 368640 bytes; d.p32 is a full image and the only one expected to
    // mount.
    const std::string cut = MakeFile("c.p32", 100), good = MakeImage("d.p32");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Closes the descriptor make returned when the test ends, releasing a held lock only after
    // every check.
    const struct Holder {
        int fd;
        ~Holder() { if (fd >= 0) ::close(fd); }
    } holder{GetParam().make(other)};
    const std::string otherBytes = fs::is_regular_file(other) ? ReadWholeFile(other) : std::string();
    PipeReader reader(pipe);
    const std::string cutBytes = ReadWholeFile(cut);
    // The RAOM module is taken out so that told holds only the three drive messages.
    SetAll({{"Storages/RaomModule", "inserted", "false"},
            {"Storages/PMD-32", "connected", "true"},
            {"Storages/PMD-32/DriveA", nullptr, pipe},
            {"Storages/PMD-32/DriveB", nullptr, other},
            {"Storages/PMD-32/DriveC", nullptr, cut},
            {"Storages/PMD-32/DriveD", nullptr, good}});
    Apply(AllCodes());

    const std::string toldOfB = GetParam().refusedByTheDrive ? "refused|cannot write " + other + " in B"
                                                             : "drive|cannot use " + other + " in B";
    // Drives are told in order A, B, C. D mounts without a message.
    EXPECT_EQ(told, (std::vector<std::string>{"drive|cannot use " + pipe + " in A", toldOfB,
                                              "drive|cannot use " + cut + " in C"}));
    EXPECT_EQ(freeWhenTold, std::vector<bool>(3, true));
    ASSERT_TRUE(m().pmd32);
    for (int d = 0; d < 3; ++d)
        EXPECT_LT(m().pmd32->DriveRecord(d).fd, 0) << d;
    EXPECT_EQ(m().pmd32->DriveRecord(3).fileName, good);
    const char* drives[] = {"DriveA", "DriveB", "DriveC", "DriveD"};
    const std::string images[] = {pipe, other, cut, good};
    // The settings still name every image, the unusable ones included.
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(Element(root, std::string("Storages/PMD-32/") + drives[d]).child_value(), images[d]) << d;
    EXPECT_EQ(reader.Finish(), "");
    EXPECT_EQ(ReadWholeFile(cut), cutBytes);

    told.clear();
    Set({"Storages/PMD-32/DriveA", nullptr, (temp / "missing.p32").string()});
    // A missing image in drive A is not told, while B and C are told again as the drives are
    // mounted anew.
    Apply({apply::kDriveAImage});   // every drive mounted again in order
    EXPECT_EQ(told, (std::vector<std::string>{toldOfB, "drive|cannot use " + cut + " in C"}));
    EXPECT_EQ(m().pmd32->DriveRecord(3).fileName, good);
    EXPECT_EQ(Element(root, "Storages/PMD-32/DriveB").child_value(), other);
    if (!otherBytes.empty()) {
        EXPECT_EQ(ReadWholeFile(other), otherBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DriveImageThatCannotServe,
    ::testing::Values(DriveImageCase{"Device",
                                     [](const std::string& path) {
                                         fs::create_symlink("/dev/zero", path);
                                         return -1;
                                     },
                                     true, false},
                      // Another program's lock: a description of the file's own, as flock(1) holds.
                      DriveImageCase{"HeldByAnotherProgram",
                                     [](const std::string& path) {
                                         P32Image(path);
                                         const int fd = ::open(path.c_str(), O_RDONLY);
                                         // The descriptor is returned only when the exclusive lock
                                         // was taken; otherwise -1, and nothing is held.
                                         if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
                                             return fd;
                                         ::close(fd);
                                         return -1;
                                     },
                                     true, true},
                      DriveImageCase{"ReadOnly",
                                     [](const std::string& path) {
                                         P32Image(path);
                                         fs::permissions(path, fs::perms::owner_read);
                                         return -1;
                                     },
                                     false, true}),
    [](const ::testing::TestParamInfo<DriveImageCase>& info) { return std::string(info.param.name); });

// The module's RAM goes back to its image when the modules are built anew; a write-back that
// fails (here past a file size limit, as on a full disk) is told once the machine is free.
TEST_F(RaomImage, AWriteBackThatFailsAtARebuildIsTold)
{
    const std::string image = (temp / "ram.rwm").string();
    // A 196608-byte image of zeros, which the module accepts as its image.
    WriteWholeFile(image, std::string(196608, '\0'));
    Set({"Storages/RaomModule", nullptr, image});
    // The checks run inside RunInChild under a file size limit of 10000h bytes. Return codes 2 and
    // 3 tell which earlier step failed.
    const ChildResult child = RunInChild(
        [&] {
            Apply(AllCodes());
            if (!m().raomModule || !m().raomModule->HasFile() || !told.empty())
                return 2;
            // Address 10000h is RAM offset 0, the image's first byte, which lies inside the limit.
            WriteRam(0x10000, 0x42);   // within the limit: written back
            Apply({apply::kRaom});
            if (!told.empty())
                return 3;
            WriteRam(0x20000, 0x43);   // RAM offset 10000h, past the limit
            Apply({apply::kRaom});
            const bool toldOnce = told == std::vector<std::string>{"write-back|cannot write " + image};
            // Exactly one write-back message, shown while the machine was free.
            return toldOnce && freeWhenTold == std::vector<bool>{true} ? 0 : 1;
        },
        {.fileSizeLimit = 0x10000});
    EXPECT_EQ(child.status, 0);
    // The first byte shows that the write-back within the limit reached the image.
    EXPECT_EQ(ReadWholeFile(image)[0], '\x42');
}

}  // namespace
