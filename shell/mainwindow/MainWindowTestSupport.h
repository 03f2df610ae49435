#pragma once
// What the main window's test programs share: a program folder of their own and the start
// options under which the test ticks the machine itself and plays into a test output.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QByteArray>
#include <QtGlobal>

#include <pugixml.hpp>

#include "TFormMain.h"
#include "TestAudioOutput.h"
#include "common/app_paths.h"
#include "common/test_support.h"
#include "settings/logic/no_sound_devices.h"

// The program folder of a test: the appliers' fixture settings with this build's version,
// every model on the runtime's test ROM, and the shipped language files; or the settings as
// they ship, with no monitor ROM chosen.
class ProgramFolder {
public:
    struct AsShipped {};

    explicit ProgramFolder(AsShipped)
    {
        MakeFolder();
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file(ZV_SOURCE_DIR "/data/Zoravex.xml.in"));
        ReadVersionInfo();
        doc.document_element().attribute("version").set_value(AppVersion.c_str());
        EXPECT_TRUE(doc.save_file((dir / "Zoravex.xml").c_str()));
    }

    explicit ProgramFolder(const std::function<void(pugi::xml_node)>& edit = {})
    {
        MakeFolder();
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file(ZV_SOURCE_DIR "/shell/appliers/testdata/settings.xml"));
        pugi::xml_node root = doc.child("Zoravex");
        ReadVersionInfo();
        root.attribute("version").set_value(AppVersion.c_str());
        for (pugi::xml_node model : root.child("Model").children())
            for (pugi::xml_node rom : model.children("RomFile"))
                rom.text() = (std::string(ZV_RUNTIME_TEST_DATA_DIR) + "/" + rom.child_value()).c_str();
        root.child("Screen").attribute("full-screen-size") = "100";
        root.child("General").attribute("show-info-on-enter-full-screen") = "false";
        if (edit)
            edit(root);
        EXPECT_TRUE(doc.save_file((dir / "Zoravex.xml").c_str()));
    }
    ~ProgramFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    pugi::xml_document Saved() const
    {
        pugi::xml_document doc;
        doc.load_file((dir / "Zoravex.xml").c_str());
        return doc;
    }

    std::filesystem::path dir;

private:
    void MakeFolder()
    {
        namespace fs = std::filesystem;
        dir = fs::temp_directory_path() / ("mainwindow-" + std::to_string(::getpid()) + "-" + CurrentTestFolderName());
        fs::remove_all(dir);
        fs::create_directories(dir / "Lang");
        for (const char* language : {"english.ini", "slovensky.ini"})
            fs::copy_file(fs::path(ZV_SOURCE_DIR) / "data/Lang" / language, dir / "Lang" / language);
    }
};

// The main window fits the screen's free area by giving way to a smaller window size: its tests
// run on a screen as large as a desktop's (1280 x 1024), where 300 % fits, and not on the
// offscreen platform's own 800 x 800.
inline const bool kDesktopSizedScreen = [] {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" ZV_TEST_DATA_DIR "/desktop-screen.json");
    return true;
}();

// The host's sound replaced by a test output and an empty device list, so that PortAudio never
// starts: where ALSA's plugins are installed, loading them leaves leaks behind that are none of
// the program's.
inline void UseTestSound(StartOptions& options)
{
    static NoSoundDevices noDevices;
    options.audio = [] { return std::make_unique<TestAudioOutput>(); };
    options.soundDevices = &noDevices;
}

// The main window's size and place in the settings.
inline void SetScreen(pugi::xml_node root, const char* size, int x, int y)
{
    pugi::xml_node screen = root.child("Screen");
    screen.attribute("size") = size;
    screen.attribute("x") = x;
    screen.attribute("y") = y;
}

inline void AddDebuggerPlace(pugi::xml_node root, int x, int y)
{
    pugi::xml_node debugger = root.child("Debugger");
    if (!debugger)
        debugger = root.append_child("Debugger");
    debugger.append_attribute("x") = x;
    debugger.append_attribute("y") = y;
}

inline StartOptions TestOptions(const ProgramFolder& folder)
{
    StartOptions options;
    options.appDir = folder.dir.string();
    options.runEmulationThread = false;
    UseTestSound(options);
    return options;
}
