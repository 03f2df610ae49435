// Any text as the settings document: opened and checked against the version on the input's
// first line, read as the settings window reads it, stored back as its OK does, and applied as
// the program applies it at its start and after that OK: the machine of the document is built
// with every device the document gives it, and runs for a few ticks. The joystick records and
// the ROM packages are read as the joystick window and the ROM packages page read them.
//
// The program folder is a folder of the run's own, holding the test ROM and a few ROM module,
// RAOM, disk and card files; a document naming a path outside it is not applied.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "ApplyCodes.h"
#include "JoyConfig.h"
#include "Runtime.h"
#include "ScreenPMD85.h"
#include "SettingsApplier.h"
#include "TestAudioOutput.h"
#include "common/app_paths.h"
#include "common/file_helpers.h"
#include "common/fuzz/fuzz_support.h"
#include "common/settings_xml.h"
#include "settings/logic/rom_files.h"
#include "settings/logic/rom_packages.h"
#include "settings/logic/settings_store.h"
#include "settings/logic/storage_media.h"

namespace {

using namespace zv::fuzz;

void MakeProgramFolder()
{
    const std::string rom = ReadWholeFile(ZV_RUNTIME_TEST_DATA_DIR "/testrom.bin");
    WriteScratchFile("testrom.bin", rom);
    WriteScratchFile("testrom-e000.bin", ReadWholeFile(ZV_RUNTIME_TEST_DATA_DIR "/testrom-e000.bin"));
    WriteScratchFile("rom/small.rom", rom.substr(0, 1024));
    WriteScratchFile("rom/a.rmm", std::string(4096, '\x11'));
    WriteScratchFile("rom/b.mrm", std::string(8192, '\x22'));
    WriteScratchFile("rom/odd.rmm", std::string(1000, '\x33'));
    // Images of the sizes the settings take, so that the module and the drive use them.
    WriteScratchFile("raom/ram.bin", std::string(kRaomQernImageSize, '\x44'));
    CreateMediumFile(ScratchFolder() + "disks/a.p32", int64_t(kP32ImageSize), 0xE5);
    WriteScratchFile("sd/images.cfg", "P32 80 36 2\nTEN 2 10 1\n");
    CreateMediumFile(ScratchFolder() + "sd/b.ten", 2 * 10 * 128, 0xE5);
}

// Paths in the document are taken below the program folder unless they are absolute.
bool StaysInProgramFolder(pugi::xml_node node)
{
    auto inside = [](std::string_view text) {
        return text.empty() || (text[0] != '/' && text[0] != '\\' && text.find("..") == std::string_view::npos);
    };
    for (pugi::xml_attribute a : node.attributes())
        if (!inside(a.value()))
            return false;
    for (pugi::xml_node child : node.children()) {
        if ((child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) && !inside(child.value()))
            return false;
        if (child.type() == pugi::node_element && !StaysInProgramFolder(child))
            return false;
    }
    return true;
}

void ReadPackagesAndJoysticks(pugi::xml_node root)
{
    const pugi::xml_node packages = XmlFindNode(root, "RomPackages");
    const std::vector<std::string> names = RomPackageNames(packages);
    const std::vector<int> indexes = RomPackageIndexTable(packages);
    for (int p = -1; p <= int(names.size()); ++p) {
        for (const RomFile& file : LoadPackageFiles(packages, indexes, p)) {
            int status = -1;
            CheckRomFile(file.path, status);
        }
        RomPackageFiles(packages, p);
    }
    const pugi::xml_node joystick = XmlFindNode(XmlFindNode(root, "Controls"), "Joystick");
    for (const char* name : {"Gpio0", "Gpio1"}) {
        const JoyConfig read = ReadJoyConfig(XmlFindNode(joystick, name));
        const JoyConfig checked = CheckedJoyConfig(read);
        ZV_FUZZ_CHECK(read.left == checked.left && read.right == checked.right && read.up == checked.up &&
                      read.down == checked.down && read.fire == checked.fire && read.pov == checked.pov);
        ZV_FUZZ_CHECK(read.sensitivity >= 0 && read.sensitivity <= 100);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const std::string version(input.Until('\n'));
    ClearScratch();
    MakeProgramFolder();
    AppDir = ScratchFolder();
    const std::string path = WriteScratchFile("Zoravex.xml", input.Rest());

    SettingsDocument document;
    if (document.Open(path, version) != kSettingsOk)
        return 0;
    const pugi::xml_node root = document.Root();
    if (!StaysInProgramFolder(root))
        return 0;

    SettingsReader reader(root);
    SettingsValues values = ReadAllSettings(reader);
    ReadPackagesAndJoysticks(root);

    Runtime runtime;
    runtime.SetSettings(root);
    runtime.GetMachine().screen = std::make_unique<ScreenPMD85>(ScreenPMD85::kSize100);
    SettingsApplier applier(runtime, root, nullptr, [] { return std::make_unique<TestAudioOutput>(); });
    ChangeList all = apply::AllCodes();
    applier.ApplySettings(all);
    runtime.ResetMachine(false);
    runtime.SetRunState(Runtime::kRunning, true);
    runtime.CpuTick();
    runtime.RefreshTick();

    StoreMarks marks;
    ChangeList changes = StoreSettings(root, values, marks);
    applier.ApplySettings(changes);
    runtime.CpuTick();
    runtime.RefreshTick();
    return 0;
}
