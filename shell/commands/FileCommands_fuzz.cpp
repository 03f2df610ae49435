// Any bytes as a snapshot file opened from the menu: a machine of the fixture settings loads it
// end to end (check, rebuild for its model, chips, pages) and runs on for a few ticks. A file
// that fails the check leaves the machine as it was.

#include <cstdint>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "ApplyCodes.h"
#include "FileCommands.h"
#include "Runtime.h"
#include "ScreenPMD85.h"
#include "SettingsApplier.h"
#include "Snapshot.h"
#include "common/app_paths.h"
#include "common/fuzz/fuzz_support.h"

namespace {

struct Emulator {
    Emulator()
    {
        AppDir = std::string(ZV_RUNTIME_TEST_DATA_DIR) + "/";
        doc.load_file((AppDir + "settings.xml").c_str());
        root = doc.child("Zoravex");
        root.append_child("Snapshot");
        root.append_child("Recent");
        root.append_child("Sound").append_attribute("sound-if").set_value("none");
        runtime.GetMachine().screen = std::make_unique<ScreenPMD85>(ScreenPMD85::kSize100);
        applier = std::make_unique<SettingsApplier>(runtime, root, nullptr, nullptr);
        commands = std::make_unique<FileCommands>(runtime, *applier, root, &view);
        ChangeList all = apply::AllCodes();
        applier->ApplySettings(all);
        runtime.ResetMachine(false);
    }

    pugi::xml_document doc;
    pugi::xml_node root;
    FileCommandsView view;
    Runtime runtime;
    std::unique_ptr<SettingsApplier> applier;
    std::unique_ptr<FileCommands> commands;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zv::fuzz;
    const std::string path = WriteScratchFile("game.psn", {reinterpret_cast<const char*>(data), size});
    Emulator emulator;
    const int modelBefore = emulator.runtime.GetMachine().model;
    const bool checked = CheckSnapshotFile(path, 0) == kSnapOk;

    const bool loaded = emulator.commands->LoadSnapshotFile(path);
    if (!checked)
        ZV_FUZZ_CHECK(!loaded && emulator.runtime.GetMachine().model == modelBefore);
    if (loaded) {
        ZV_FUZZ_CHECK(emulator.runtime.GetMachine().model == data[kSnapModel]);
        emulator.runtime.SetRunState(Runtime::kRunning, true);
        for (int tick = 0; tick < 4; ++tick) {
            emulator.runtime.CpuTick();
            emulator.runtime.RefreshTick();
        }
    }
    ClearScratch();
    return 0;
}
