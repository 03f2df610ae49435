#pragma once
// Test helpers: the fixture settings document, a main window and a tape browser that record
// what the runtime tells them, and a machine running the test ROM headless.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "HostKeyState.h"
#include "IifTape.h"
#include "Runtime.h"
#include "ShellView.h"
#include "ToolHooks.h"
#include "common/app_paths.h"

// testdata/settings.xml, every model reading its ROM file from testdata/ (the program folder
// of the tests); "current" names the model.
inline pugi::xml_node LoadFixtureSettings(pugi::xml_document& doc, int model)
{
    AppDir = std::string(ZV_TEST_DATA_DIR) + "/";
    EXPECT_TRUE(doc.load_file((AppDir + "settings.xml").c_str()));
    pugi::xml_node root = doc.child("Zoravex");
    root.child("Model").attribute("current").set_value(kModelNames[model]);
    return root;
}

inline pugi::xml_node ModelElement(pugi::xml_node root, int model)
{
    return root.child("Model").child(kModelNames[model]);
}

class RecordingView : public ShellView {
public:
    void PictureReady() override { ++pictures; }
    void FitClientToScreen() override { ++fits; }
    void ShowHostLoad(const std::string& text) override { load = text; }
    void ShowRunState(bool paused) override { shownPaused = paused; }
    void SetLamp(int lamp, bool on) override { lamps.push_back(on ? lamp : -lamp); }
    void ShowDiskLamp(int image) override { diskImages.push_back(image); }
    void ShowTapeLamp(int image) override { tapeImages.push_back(image); }
    void ShowSoundLamp(int image) override { soundImages.push_back(image); }
    void ShowSpeed(const std::string& text) override { speed = text; }
    void ShowModel(int m) override { model = m; }
    void OpenDebugger() override
    {
        ++debuggerOpens;
        if (onOpenDebugger)
            onOpenDebugger();
    }
    bool ToolWindowActive() const override { return toolActive; }
    void StopRecordings() override { ++recordingStops; }

    int pictures = 0, fits = 0, debuggerOpens = 0, recordingStops = 0, model = -1;
    bool shownPaused = false, toolActive = false;
    std::string load, speed;
    std::vector<int> lamps, diskImages, tapeImages, soundImages;
    std::function<void()> onOpenDebugger;
};

// Binds itself as the tape interface's event callback, as the tape browser does; answers yes
// to recording and keeps the blocks the machine saved.
class FakeTapeBrowser : public TapeBrowserHook {
public:
    void SetTapeInterface(IifTape* t) override
    {
        if (tape)
            tape->SetEventCallback({});
        tape = t;
        if (tape)
            tape->SetEventCallback(MakeCallback<&FakeTapeBrowser::OnTapeEvent>(this));
        interfaces.push_back(t);
    }
    void SetAvailable(bool on) override { available = on; }
    bool IsPlayDown() const override { return false; }
    void UpdatePlayProgress() override {}
    bool ChooseRecordTape() override { return true; }
    bool AppendRecordedBlock() override { return true; }
    void StopPlaying() override {}
    std::vector<uint8_t> CopyRecordedBlock() override { return {}; }
    bool AppendKeptBlock(const std::vector<uint8_t>&) override { return true; }
    void TellCutSave(const std::vector<uint8_t>&) override {}

    bool OnTapeEvent(int code)
    {
        events.push_back(code);
        if (code == IifTape::kEventBlockSaved && tape) {
            const uint8_t* buffer = nullptr;
            const int n = tape->GetRecordedBlock(buffer);
            saved.assign(buffer, buffer + n);
        }
        return true;
    }

    IifTape* tape = nullptr;
    bool available = true;
    std::vector<IifTape*> interfaces;
    std::vector<int> events;
    std::vector<uint8_t> saved;
};

// The test ROM's mailbox (see testdata/testrom.asm).
namespace testrom {
constexpr int kCmd = 0x7F00, kResult = 0x7F01, kAddr = 0x7F02, kLen = 0x7F04, kName = 0x7F06;
constexpr int kDone = 0x7F0E, kReady = 0x7F0F, kAfterDE = 0x7F30;
constexpr int kEchoLine = 200;
constexpr uint8_t kCmdSave = 1, kCmdLoad = 2;
constexpr uint8_t kResultOk = 1, kResultChecksum = 2, kResultNoTape = 3;
}  // namespace testrom

// A machine of the fixture running the test ROM, ticked on the test's own thread.
class RomMachine {
public:
    explicit RomMachine(int model, bool withScreen = true)
    {
        root = LoadFixtureSettings(doc, model);
        runtime.SetSettings(root);
        runtime.SetView(&view);
        runtime.SetTapeBrowser(&browser, nullptr);
        if (withScreen)
            m().screen = std::make_unique<ScreenPMD85>(ScreenPMD85::kSize100);
    }

    Machine& m() { return runtime.GetMachine(); }
    uint8_t Peek(int address) { return m().memory->ReadByte(address); }
    uint16_t PeekWord(int address) { return m().memory->ReadWord(address); }

    void Build()
    {
        runtime.CreateMachine();
        runtime.ResetMachine(false);
        runtime.SetRunState(Runtime::kRunning, true);
    }

    // One 2 ms tick, with a refresh phase every second tick as the thread runs them.
    void Tick()
    {
        runtime.CpuTick();
        if (++ticks % 2 == 0)
            runtime.RefreshTick();
    }
    bool RunUntil(const std::function<bool()>& done, int maxTicks)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (done())
                return true;
            Tick();
        }
        return done();
    }
    bool RunUntilReady() { return RunUntil([this] { return Peek(testrom::kReady) == 0xA5; }, 2000); }

    // Sets the mailbox command and runs until the ROM reports it done.
    bool Command(uint8_t cmd, int maxTicks)
    {
        const uint8_t done = Peek(testrom::kDone);
        m().memory->WriteByte(testrom::kCmd, cmd);
        return RunUntil([this, done] { return Peek(testrom::kDone) != done; }, maxTicks);
    }

    // The windows outlive the runtime, which tells them about the machine until it goes.
    pugi::xml_document doc;
    pugi::xml_node root;
    RecordingView view;
    FakeTapeBrowser browser;
    Runtime runtime;
    int ticks = 0;
};
