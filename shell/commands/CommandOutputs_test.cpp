// The main window's whole-file writers (the snapshot, an action recording's snapshot file, the
// screen as a bitmap, the video RAM raw and as a new tape) in the table every writer of a file the
// user names is run through.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FileCommands.h"
#include "Runtime.h"
#include "RuntimeTestSupport.h"
#include "SettingsApplier.h"
#include "ToolCommands.h"
#include "common/app_paths.h"
#include "common/test_support.h"
#include "common/writer_suite.h"
#include "settings/logic/model_index.h"

namespace {

class SaveAnswers : public FileCommandsView, public ToolCommandsView {
public:
    bool ChooseSnapshotToSave(std::string& path, bool& packed, bool& withMonitor) override
    {
        path = answer;
        packed = true;
        withMonitor = false;
        return true;
    }
    void ShowError(std::string_view titleKey, std::string_view, std::string_view, std::string_view) override
    {
        errors.emplace_back(titleKey);
    }
    bool ChooseVramRawFile(std::string& path) override
    {
        path = answer;
        return true;
    }
    bool ChooseVramTapeFile(std::string& path) override
    {
        path = answer;
        return true;
    }
    void ShowCreateFileError(const std::string& path) override { errors.push_back("err.CreateFile " + path); }
    bool ChooseRecordingToCreate(std::string& path) override
    {
        path = recording;
        return true;
    }
    bool AskRecordingStart(RecordingStart& start) override
    {
        start.separateSnapshots = true;
        return true;
    }

    std::string answer, recording;
    std::vector<std::string> errors;
};

// A PMD 85-2A running the test ROM, with the commands over it. Made once, in the test process,
// before a row runs as another user (who may not reach the fixture's files); it is ticked on the
// test's thread, so a child process forked from it holds no lock.
class SavingMachine {
public:
    SavingMachine()
    {
        AppDir = std::string(ZV_RUNTIME_TEST_DATA_DIR) + "/";
        EXPECT_TRUE(doc.load_file((AppDir + "settings.xml").c_str()));
        root = doc.child("Zoravex");
        root.append_child("Snapshot");
        root.append_child("Recent");
        root.child("Model").attribute("current").set_value(kModelNames[kModelPmd852A]);
        runtime.SetView(&shell);
        runtime.SetTapeBrowser(&browser, nullptr);
        runtime.GetMachine().screen = std::make_unique<ScreenPMD85>(ScreenPMD85::kSize100);
        applier = std::make_unique<SettingsApplier>(runtime, root, nullptr, nullptr);
        files = std::make_unique<FileCommands>(runtime, *applier, root, &answers);
        tools = std::make_unique<ToolCommands>(runtime, *applier, root, &answers);
        ChangeList all = apply::AllCodes();
        applier->ApplySettings(all);
        runtime.ResetMachine(false);
        runtime.SetRunState(Runtime::kRunning, true);
        Machine& m = runtime.GetMachine();
        for (int tick = 0; tick < 3000 && m.memory->ReadByte(testrom::kReady) != 0xA5; ++tick)
            runtime.CpuTick();
        EXPECT_EQ(m.memory->ReadByte(testrom::kReady), 0xA5);
    }

    // One command into output: 0, or 1 when it showed an error.
    int Run(const std::string& output, const std::function<void(SavingMachine&)>& command)
    {
        answers.answer = output;
        answers.errors.clear();
        command(*this);
        return answers.errors.empty() ? 0 : 1;
    }

    pugi::xml_document doc;
    pugi::xml_node root;
    RecordingView shell;
    FakeTapeBrowser browser;
    Runtime runtime;
    std::unique_ptr<SettingsApplier> applier;
    SaveAnswers answers;
    std::unique_ptr<FileCommands> files;
    std::unique_ptr<ToolCommands> tools;
};

SavingMachine& Saving()
{
    static SavingMachine machine;
    return machine;
}

WriterCase CommandRow(const char* writer, const char* output, std::function<void(SavingMachine&)> command)
{
    return WriterCase{.writer = writer,
                      .prepare = [output](const std::string&) {
                          Saving();
                          return std::string(output);
                      },
                      .run = [command](const std::string&, const std::string& path) {
                          return Saving().Run(path, command);
                      },
                      .failureStatus = 1,
                      .opensWithoutWaiting = true};
}

INSTANTIATE_TEST_SUITE_P(MainWindow, WriterOutput, ::testing::Values(
    CommandRow("snapshot", "saved.psn", [](SavingMachine& s) { s.files->SaveSnapshotCommand(); }),
    // A new recording's first snapshot kept beside it: a name the command makes itself from the
    // recording's. Refused only with the command's own box, and then no recording stands at its
    // name either; one that started is removed again, so that every run starts on a free name.
    WriterCase{.writer = "recording's snapshot file",
               .prepare = [](const std::string&) {
                   Saving();
                   return std::string("r.prc-0.psn");
               },
               .run = [](const std::string&, const std::string& path) {
                   SavingMachine& s = Saving();
                   const std::string recording = path.substr(0, path.size() - std::string_view("-0.psn").size());
                   s.answers.recording = recording;
                   s.answers.errors.clear();
                   s.files->CreateRecordingCommand();
                   s.files->StopCommand();
                   const std::vector<std::string>& errors = s.answers.errors;
                   std::error_code error;
                   const bool recorded = std::filesystem::exists(std::filesystem::symlink_status(recording, error));
                   if (errors.empty())
                       return recorded && std::filesystem::remove(recording, error) ? 0 : 2;
                   return errors == std::vector<std::string>{"err.CreatePrcDlg.Title"} && !recorded ? 1 : 2;
               },
               .failureStatus = 1,
               .opensWithoutWaiting = true,
               .namesItsOutput = true},
    CommandRow("video RAM raw", "vram.bin", [](SavingMachine& s) { s.tools->VramToRawFile(); }),
    CommandRow("video RAM as a new tape", "vram.ptp", [](SavingMachine& s) { s.tools->VramToNewTape(); }),
    // The bitmap command tells nothing of its own: the screen's writer says how it went.
    CommandRow("screen as a bitmap", "screen.bmp", [](SavingMachine& s) {
        Machine& m = s.runtime.GetMachine();
        if (!m.screen->CopyToBitmap(m.memory->VideoRam(), s.answers.answer))
            s.answers.errors.push_back("bitmap");
    })));

}  // namespace
