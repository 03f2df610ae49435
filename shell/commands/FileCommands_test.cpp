#include "FileCommands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HostKeyState.h"
#include "Recording.h"
#include "Runtime.h"
#include "RuntimeTestSupport.h"
#include "SettingsApplier.h"
#include "Snapshot.h"
#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/test_support.h"

namespace fs = std::filesystem;

namespace {

// The main window as the commands see it: scripted answers, and a record of what was shown.
class ScriptedView : public FileCommandsView {
public:
    bool ChooseSnapshotToOpen(std::string& path, bool& run) override
    {
        if (openSnapshot.empty())
            return false;
        path = openSnapshot;
        run = dontRun;
        return true;
    }
    bool ChooseSnapshotToSave(std::string& path, bool& p, bool& m) override
    {
        if (saveSnapshot.empty())
            return false;
        path = saveSnapshot;
        p = packed;
        m = withMonitor;
        return true;
    }
    bool ChooseRecordingToCreate(std::string& path) override
    {
        path = recording;
        return !recording.empty();
    }
    bool ChooseRecordingToOpen(std::string& path) override
    {
        path = recording;
        return !recording.empty();
    }
    bool AskRecordingStart(RecordingStart& s) override
    {
        s = start;
        return true;
    }
    bool AskCloseRecordingForGood() override { return closeForGood; }
    bool AskCutDamagedTail(std::string_view at, std::string_view removed) override
    {
        ++cutQuestions;
        cutQuestion = std::string(at) + " " + std::string(removed);
        if (whileAsking)
            whileAsking();
        return cutDamagedTail;
    }
    static std::string WithArgs(std::string_view message, std::string_view arg, std::string_view arg2)
    {
        return std::string(message) + (arg.empty() ? "" : " " + std::string(arg)) +
               (arg2.empty() ? "" : " " + std::string(arg2));
    }
    void ShowError(std::string_view title, std::string_view message, std::string_view arg,
                   std::string_view arg2) override
    {
        errors.emplace_back(title);
        messages.push_back(WithArgs(message, arg, arg2));
    }
    void ShowWarning(std::string_view, std::string_view message, std::string_view arg, std::string_view arg2) override
    {
        warnings.push_back(WithArgs(message, arg, arg2));
    }
    bool SetCurrentModel(int model) override
    {
        modelsSet.push_back(model);
        return false;
    }
    bool DebuggerVisible() const override { return debuggerVisible; }
    void HideDebugger() override { debuggerVisible = false; }
    void OpenDebuggerStopped() override { ++debuggerOpens; }
    bool TapeEditMode() const override { return editMode; }
    bool OpenTape(const std::string& path) override
    {
        tapes.push_back(path);
        return true;
    }
    bool LoadFileIntoMemory(const std::string& path, int& address) override
    {
        memoryLoads.push_back(path);
        address = runAddress;
        return runAfterLoad;
    }
    void ShowRecordingState(Recording&) override { ++recordingShown; }
    void ShowPlaybackState(bool time) override { playbackTime.push_back(time); }
    void AddBookmarkThumb() override { ++thumbs; }
    void RemoveLastBookmarkThumb() override { --thumbs; }
    void RecordingStopped() override { ++stops; }
    void StopSoundRecording() override { ++soundStops; }

    std::string openSnapshot, saveSnapshot, recording;
    bool dontRun = false, packed = true, withMonitor = false, closeForGood = true, cutDamagedTail = false;
    int cutQuestions = 0;
    std::string cutQuestion;   // where the damage is and what the cut removes
    std::function<void()> whileAsking;   // what the question box's own event loop runs
    std::vector<std::string> warnings;   // messages, with the arguments after a space
    RecordingStart start;
    bool debuggerVisible = false, editMode = false, runAfterLoad = false;
    int runAddress = 0;
    int debuggerOpens = 0, recordingShown = 0, thumbs = 0, stops = 0, soundStops = 0;
    std::vector<std::string> errors, tapes, memoryLoads;
    std::vector<std::string> messages;   // with the arguments after a space
    std::vector<int> modelsSet;
    std::vector<bool> playbackTime;
};

std::string DocText(const pugi::xml_node root)
{
    std::ostringstream s;
    root.print(s);
    return s.str();
}

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The main window as the controls step sees it: a recording or playback that has ended by itself
// (or failed) is stopped, as the main window stops it.
class EndingView : public RecordingView {
public:
    explicit EndingView(FileCommands& c) : commands(c) {}
    void RecordingEnded() override { commands.StopCommand(); }
    FileCommands& commands;
};

// Gives the runtime its own view back at the end of a test that lent it another.
struct ViewBack {
    Runtime& runtime;
    ShellView& view;
    ~ViewBack() { runtime.SetView(&view); }
};

class FileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppDir = std::string(ZV_RUNTIME_TEST_DATA_DIR) + "/";
        ASSERT_TRUE(doc.load_file((AppDir + "settings.xml").c_str()));
        root = doc.child("Zoravex");
        root.append_child("Snapshot");
        root.append_child("Recent");
        root.append_child("Sound").append_attribute("sound-if").set_value("none");
        root.append_child("Controls").append_child("Mouse").append_attribute("type").set_value("none");
        dir = fs::temp_directory_path() /
              ("commands-" + CurrentTestFolderName());
        fs::create_directories(dir);

        runtime.SetView(&shellView);
        runtime.SetTapeBrowser(&browser, nullptr);
        runtime.GetMachine().screen = std::make_unique<ScreenPMD85>(ScreenPMD85::kSize100);
        applier = std::make_unique<SettingsApplier>(runtime, root, nullptr, nullptr);
        commands = std::make_unique<FileCommands>(runtime, *applier, root, &view);
    }
    void TearDown() override
    {
        runtime.GetMachine().recorder.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    Machine& m() { return runtime.GetMachine(); }
    std::string Path(const char* name) const { return (dir / name).string(); }
    void SetModel(int model) { root.child("Model").attribute("current").set_value(kModelNames[model]); }

    // As the first show builds it: every change code, a reset, running.
    void Start(int model)
    {
        SetModel(model);
        ChangeList all = apply::AllCodes();
        applier->ApplySettings(all);
        runtime.ResetMachine(false);
        runtime.SetRunState(Runtime::kRunning, true);
        ASSERT_TRUE(RunUntil([this] { return m().memory->ReadByte(testrom::kReady) == 0xA5; }, 3000));
    }
    // 2 ms ticks with a refresh phase every second one and the 50 ms controls step.
    void Tick()
    {
        runtime.CpuTick();
        ++ticks;
        if (ticks % 2 == 0)
            runtime.RefreshTick();
        if (ticks % 25 == 0)
            runtime.ControlsStep(keys);
    }
    template <typename F>
    bool RunUntil(F done, int maxTicks)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (done())
                return true;
            Tick();
        }
        return done();
    }
    void Run(int n)
    {
        for (int i = 0; i < n; ++i)
            Tick();
    }
    std::vector<uint8_t> Memory()
    {
        std::vector<uint8_t> bytes(0x10000);
        for (int a = 0; a < 0x10000; ++a)
            bytes[a] = m().memory->ReadByte(a);
        return bytes;
    }
    // The key echo of the test ROM: columns 0-15 of video line 200.
    std::vector<uint8_t> Echo()
    {
        std::vector<uint8_t> bytes(16);
        for (int k = 0; k < 16; ++k)
            bytes[k] = m().memory->ReadByte(0xC000 + testrom::kEchoLine * 64 + k);
        return bytes;
    }
    std::vector<uint8_t> CpuState()
    {
        std::vector<uint8_t> state(ChipCpu8080::kStateSize);
        m().cpu->SaveState(state.data());
        return state;
    }
    std::string Attr(const char* section, const char* name)
    {
        return root.child(section).attribute(name).as_string("(none)");
    }
    std::string ModelAttr(int model, const char* name)
    {
        return root.child("Model").child(kModelNames[model]).attribute(name).as_string("(none)");
    }
    bool Save(const std::string& path, bool withMonitor = false)
    {
        runtime.SetRunState(Runtime::kPaused, false);
        const bool ok = commands->SaveSnapshotFile(path, true, withMonitor);
        runtime.SetRunState(Runtime::kRunning, false);
        return ok;
    }

    pugi::xml_document doc;
    pugi::xml_node root;
    fs::path dir;
    RecordingView shellView;
    FakeTapeBrowser browser;
    Runtime runtime;
    std::unique_ptr<SettingsApplier> applier;
    ScriptedView view;
    std::unique_ptr<FileCommands> commands;
    HostKeyState keys;
    int ticks = 0;
};

// ---------------------------------------------------------------- snapshots

class SnapshotRoundTrip : public FileCommandsTest, public ::testing::WithParamInterface<int> {};

TEST_P(SnapshotRoundTrip, ModelAndStateComeBackAfterAnotherModelRan)
{
    const int model = GetParam();
    Start(model);
    Run(30);
    const std::string path = Path("round.psn");
    view.saveSnapshot = path;
    commands->SaveSnapshotCommand();
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(runtime.RunState(), Runtime::kRunning);
    EXPECT_STREQ(root.child("Recent").child("RecentFile").child_value(), path.c_str());
    runtime.SetRunState(Runtime::kPaused, false);
    const std::vector<uint8_t> memory = Memory();
    const std::vector<uint8_t> cpu = CpuState();
    runtime.SetRunState(Runtime::kRunning, false);

    // Another model runs meanwhile.
    SetModel(model == kModelPmd851 ? kModelAlfa : kModelPmd851);
    ChangeList rebuild{apply::kMachine};
    applier->ApplySettings(rebuild);
    runtime.ResetMachine(false);
    Run(50);

    view.openSnapshot = path;
    commands->OpenSnapshotCommand();
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(view.modelsSet, std::vector<int>{model});
    EXPECT_EQ(m().model, model);
    EXPECT_EQ(Attr("Model", "current"), kModelNames[model]);
    EXPECT_EQ(runtime.RunState(), Runtime::kRunning);
    runtime.SetRunState(Runtime::kPaused, false);
    EXPECT_EQ(CpuState(), cpu);
    EXPECT_EQ(Memory(), memory);
    runtime.SetRunState(Runtime::kRunning, false);
    // The restored machine goes on running the ROM's loop.
    Run(20);
    EXPECT_EQ(m().memory->ReadByte(testrom::kReady), 0xA5);
}

INSTANTIATE_TEST_SUITE_P(Models, SnapshotRoundTrip, ::testing::Range(0, int(kModelCount)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = kModelNames[info.param];
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// The snapshot's bytes are taken under the machine lock and written after its release, so a
// file that is slow to take them leaves the machine free: here the pipe's reader takes nothing
// until it has held the machine once, while the write waits for room. In a child process, so
// that a lock that stays taken ends the child instead of the test.
TEST_F(FileCommandsTest, ASnapshotIsWrittenWithTheMachineFree)
{
    Start(kModelPmd852A);
    const std::string pipe = Path("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const ChildResult child = RunInChild(
        [&] {
            std::atomic<bool> heldMeanwhile{false};
            std::string received;
            std::thread drain([&] {
                // More than the pipe holds: once it is full, the write waits for room.
                const int capacity = fcntl(reader, F_GETPIPE_SZ);
                int queued = 0;
                while (ioctl(reader, FIONREAD, &queued) == 0 && queued < capacity)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                heldMeanwhile = runtime.LockMachine().OwnsLock();
                char buffer[65536];
                for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) != 0;) {
                    if (n > 0)
                        received.append(buffer, size_t(n));
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            const bool saved = commands->SaveSnapshotFile(pipe, false, true);
            drain.join();
            const std::string plain = Path("plain.psn");
            if (!saved || !heldMeanwhile || !commands->SaveSnapshotFile(plain, false, true))
                return 1;
            return received == ReadWholeFile(plain) ? 0 : 2;
        },
        {.timeoutSeconds = 30});
    close(reader);
    EXPECT_EQ(child.status, 0) << "1: the write kept the machine, or gave up on the reader";
}

TEST_F(FileCommandsTest, Version1SnapshotTurnsPagingAndVideoInterruptOffAndKeepsTheSoundInterface)
{
    Start(kModelPmd853);
    const std::string path = Path("v1.psn");
    ASSERT_TRUE(Save(path));
    // Nothing of the second version's blocks: the snapshot is written as version 1.
    ASSERT_EQ(ReadAll(path)[kSnapVersion], 1);
    root.child("Model").child("Model-3").attribute("ram256k").set_value("true");
    root.child("Screen").attribute("video-cpu-interrupt").set_value("true");
    root.child("Sound").attribute("sound-if").set_value("mif85");

    EXPECT_TRUE(commands->LoadSnapshotFile(path));
    EXPECT_EQ(ModelAttr(kModelPmd853, "ram256k"), "false");
    EXPECT_EQ(Attr("Screen", "video-cpu-interrupt"), "false");
    EXPECT_EQ(Attr("Sound", "sound-if"), "mif85");
    EXPECT_FALSE(m().memory->Ram256k());
    EXPECT_FALSE(m().videoCpuInterrupt);
}

struct SoundBlockCase {
    uint8_t saa, musica;
    const char* soundIf;
};

class SnapshotSoundBlocks : public FileCommandsTest, public ::testing::WithParamInterface<SoundBlockCase> {};

TEST_P(SnapshotSoundBlocks, PresentBlocksChooseTheSoundInterface)
{
    // The screen on port 6Ch makes it a version-2 snapshot, which has the sound blocks.
    root.child("Screen").attribute("video-cpu-interrupt").set_value("true");
    Start(kModelPmd852);
    const std::string path = Path("sound.psn");
    ASSERT_TRUE(Save(path));
    std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_EQ(bytes[kSnapVersion], 2);
    bytes[kSnapSaaEnable] = GetParam().saa;
    bytes[kSnapMusica] = GetParam().musica;
    WriteAll(path, bytes);
    root.child("Sound").attribute("sound-if").set_value("other");

    EXPECT_TRUE(commands->LoadSnapshotFile(path));
    EXPECT_EQ(Attr("Sound", "sound-if"), GetParam().soundIf);
}

INSTANTIATE_TEST_SUITE_P(Table, SnapshotSoundBlocks,
                         ::testing::Values(SoundBlockCase{0x00, 0x00, "musica"}, SoundBlockCase{0xFF, 0x00, "musica"},
                                           SoundBlockCase{0x01, 0xFF, "mif85"}, SoundBlockCase{0xFF, 0xFF, "none"}));

TEST_F(FileCommandsTest, StoredMonitorRomIsUsedInsteadOfTheModelsFile)
{
    Start(kModelPmd851);
    const std::string path = Path("rom.psn");
    ASSERT_TRUE(Save(path, true));
    const std::vector<uint8_t> rom = ReadAll(AppDir + "testrom.bin");
    root.child("Model").child("Model-1").child("RomFile").text().set("missing.bin");

    ASSERT_TRUE(commands->LoadSnapshotFile(path));
    for (int i = 0; i < 4096; i += 97)
        ASSERT_EQ(m().memory->ReadByte(0x8000 + i), rom[i]) << i;
    Run(20);
    EXPECT_EQ(m().memory->ReadByte(testrom::kReady), 0xA5);
}

// The tape interface's 8251 record in a snapshot of the running machine, and in one saved again
// after that snapshot was loaded.
class TapeChipAcrossALoad : public FileCommandsTest {
protected:
    using Record = std::vector<uint8_t>;
    static Record TapeRecord(const std::string& path)
    {
        const std::vector<uint8_t> file = ReadAll(path);
        return file.size() < size_t(kSnapTape + 4) ? Record{}
                                                   : Record(file.begin() + kSnapTape, file.begin() + kSnapTape + 4);
    }
    void SaveLoadAndSaveAgain(Record& saved, Record& savedAgain)
    {
        const std::string first = Path("first.psn"), again = Path("again.psn");
        ASSERT_TRUE(Save(first));
        saved = TapeRecord(first);
        ASSERT_TRUE(commands->LoadSnapshotFile(first));
        ASSERT_TRUE(Save(again));
        savedAgain = TapeRecord(again);
    }
    static const Record kMonitorsRecord;   // mode 00, sync characters 40h and EDh, command 23h
};

const TapeChipAcrossALoad::Record TapeChipAcrossALoad::kMonitorsRecord{0x00, 0x40, 0xED, 0x23};

TEST_F(TapeChipAcrossALoad, ModeZeroWithItsSyncCharactersAndCommandStays)
{
    Start(kModelPmd852A);
    runtime.SetRunState(Runtime::kPaused, false);
    ChipUSART8251& chip = *m().tape;
    chip.Reset(false);
    for (uint8_t control : kMonitorsRecord)
        chip.Write(0, control);
    runtime.SetRunState(Runtime::kRunning, false);

    Record saved, savedAgain;
    SaveLoadAndSaveAgain(saved, savedAgain);
    EXPECT_EQ(saved, kMonitorsRecord);
    EXPECT_EQ(savedAgain, saved);
}

TEST_F(TapeChipAcrossALoad, TheRealMonitorsStateAfterItsStartUpStays)
{
    const std::string rom = RealMonitorRom(ZV_SOURCE_DIR);
    if (rom.empty())
        GTEST_SKIP() << "the real PMD 85-2A monitor, monit2A.bin, is not here";
    SetModel(kModelPmd852A);
    root.child("Model").child("Model-2A").child("RomFile").text().set(rom.c_str());
    ChangeList all = apply::AllCodes();
    applier->ApplySettings(all);
    runtime.ResetMachine(false);
    runtime.SetRunState(Runtime::kRunning, true);
    Run(500);   // a second: the monitor has set up its devices and waits for a key

    Record saved, savedAgain;
    SaveLoadAndSaveAgain(saved, savedAgain);
    EXPECT_EQ(saved, kMonitorsRecord);
    EXPECT_EQ(savedAgain, saved);
}

TEST_F(FileCommandsTest, LoadedSnapshotKeepsTheMouseAndThePrinterOfTheSettings)
{
    root.child("Controls").child("Mouse").attribute("type").set_value("poly8");
    Start(kModelPmd852);
    const std::string path = Path("mouse.psn");
    ASSERT_TRUE(Save(path));
    ASSERT_TRUE(commands->LoadSnapshotFile(path));
    ASSERT_NE(m().mouse, nullptr);
    EXPECT_EQ(m().cpu->FindIoDevice(0x8C), m().mouse.get());
}

// Refused by the check, a snapshot leaves the machine as it stood: no rebuild, no setting
// changed, no reset, and the debugger where it was.
TEST_F(FileCommandsTest, TruncatedSnapshotChangesNothingAndTheMachineRunsOn)
{
    Start(kModelPmd852A);
    const std::string path = Path("cut.psn");
    SetModel(kModelPmd853);
    {
        ChangeList rebuild{apply::kMachine};
        applier->ApplySettings(rebuild);
        runtime.ResetMachine(false);
        Run(200);
    }
    ASSERT_TRUE(Save(path));
    std::vector<uint8_t> bytes = ReadAll(path);
    bytes.resize(bytes.size() - 100);
    WriteAll(path, bytes);

    SetModel(kModelPmd852A);
    {
        ChangeList rebuild{apply::kMachine};
        applier->ApplySettings(rebuild);
        runtime.ResetMachine(false);
        Run(200);
    }
    root.child("Model").child("Model-3").attribute("ram256k").set_value("true");
    root.child("Screen").attribute("video-cpu-interrupt").set_value("true");
    root.child("Snapshot").append_attribute("dont-run-snapshot-on-load").set_value("false");
    const std::string settingsBefore = DocText(root);
    const ChipCpu8080P* cpuBefore = m().cpu.get();
    runtime.SetRunState(Runtime::kPaused, false);
    const std::vector<uint8_t> stateBefore = CpuState();
    runtime.SetRunState(Runtime::kRunning, false);

    view.openSnapshot = path;
    commands->OpenSnapshotCommand();
    EXPECT_EQ(view.errors, std::vector<std::string>{"err.OpenSnapDlg.Title"});
    EXPECT_EQ(m().model, kModelPmd852A);
    EXPECT_EQ(m().cpu.get(), cpuBefore);   // not rebuilt
    EXPECT_EQ(DocText(root).size(), settingsBefore.size());
    EXPECT_EQ(DocText(root), settingsBefore);
    EXPECT_TRUE(root.child("Recent").child("RecentFile").empty());
    // Running on, as after a cancelled dialog.
    EXPECT_EQ(runtime.RunState(), Runtime::kRunning);
    EXPECT_FALSE(m().cpu->resetRequest.load());
    EXPECT_EQ(CpuState(), stateBefore);
    EXPECT_EQ(view.debuggerOpens, 0);

    view.debuggerVisible = true;
    runtime.DebuggerMode() = kDebuggerStopped;
    commands->OpenFileByExtension(path, true);
    EXPECT_EQ(view.errors.size(), 2u);
    EXPECT_TRUE(view.debuggerVisible);
    EXPECT_EQ(runtime.DebuggerMode().load(), kDebuggerStopped);
    EXPECT_FALSE(m().cpu->resetRequest.load());
    EXPECT_EQ(CpuState(), stateBefore);
    EXPECT_EQ(DocText(root), settingsBefore);
    EXPECT_EQ(view.soundStops, 0);
}

TEST_F(FileCommandsTest, DontRunOpensTheDebuggerOnlyAfterASuccessfulLoad)
{
    Start(kModelPmd852);
    const std::string good = Path("good.psn");
    ASSERT_TRUE(Save(good));
    const std::string bad = Path("bad.psn");
    WriteAll(bad, {'P', 'S', 'N', 2});

    view.dontRun = true;
    view.openSnapshot = good;
    commands->OpenSnapshotCommand();
    EXPECT_EQ(view.debuggerOpens, 1);
    EXPECT_EQ(runtime.RunState(), Runtime::kPaused);
    EXPECT_EQ(Attr("Snapshot", "dont-run-snapshot-on-load"), "true");
    EXPECT_STREQ(root.child("Snapshot").child_value(), good.c_str());

    view.openSnapshot = bad;
    commands->OpenSnapshotCommand();
    EXPECT_EQ(view.debuggerOpens, 1);
    EXPECT_EQ(runtime.RunState(), Runtime::kRunning);
    EXPECT_STREQ(root.child("Snapshot").child_value(), good.c_str());
}

TEST_F(FileCommandsTest, FailedSaveShowsAnErrorAndStaysOutOfTheRecentFiles)
{
    Start(kModelPmd852);
    view.saveSnapshot = Path("missing/folder/x.psn");
    commands->SaveSnapshotCommand();
    EXPECT_EQ(view.errors, std::vector<std::string>{"err.SaveSnapDlg.Title"});
    EXPECT_TRUE(root.child("Recent").child("RecentFile").empty());
    EXPECT_EQ(runtime.RunState(), Runtime::kRunning);
    EXPECT_EQ(Attr("Snapshot", "save-snapshot-compressed"), "true");

    // With the debugger shown the machine stays paused.
    view.debuggerVisible = true;
    view.saveSnapshot = Path("y.psn");
    commands->SaveSnapshotCommand();
    EXPECT_EQ(runtime.RunState(), Runtime::kPaused);
    EXPECT_TRUE(fs::exists(dir / "y.psn"));
}

TEST_F(FileCommandsTest, SnapshotInsideARecordingLeavesTheRememberedPathAlone)
{
    Start(kModelPmd852);
    root.child("Snapshot").text().set("last.psn");
    const std::string path = Path("take.PrC.psn");
    ASSERT_TRUE(Save(path));
    ASSERT_TRUE(commands->LoadSnapshotFile(path));
    EXPECT_STREQ(root.child("Snapshot").child_value(), "last.psn");
}

// ---------------------------------------------------------------- opening files

TEST_F(FileCommandsTest, FilesGoWhereTheirKindBelongs)
{
    Start(kModelPmd852);
    const std::string snap = Path("a.PSN");
    ASSERT_TRUE(Save(snap));
    runtime.DebuggerMode() = kDebuggerStopped;
    view.debuggerVisible = true;
    commands->OpenFileByExtension(snap, true);
    EXPECT_FALSE(view.debuggerVisible);
    EXPECT_EQ(runtime.DebuggerMode().load(), kDebuggerRunning);
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(runtime.RunState(), Runtime::kRunning);

    commands->OpenFileByExtension(Path("t.Ptp"), true);
    EXPECT_EQ(view.tapes, std::vector<std::string>{Path("t.Ptp")});

    // In edit mode a tape is raw bytes for the memory window, and stays out of the list.
    view.editMode = true;
    view.runAfterLoad = true;
    view.runAddress = 0x1234;
    commands->OpenFileByExtension(Path("t.pmd"), true);
    EXPECT_EQ(view.tapes.size(), 1u);
    EXPECT_EQ(view.memoryLoads, std::vector<std::string>{Path("t.pmd")});
    EXPECT_EQ(runtime.RunState(), Runtime::kRunning);
    runtime.SetRunState(Runtime::kPaused, false);
    EXPECT_EQ(m().cpu->PC, 0x1234);
    EXPECT_FALSE(m().cpu->inte);

    std::vector<std::string> recent;
    for (pugi::xml_node n : root.child("Recent").children("RecentFile"))
        recent.push_back(n.child_value());
    EXPECT_EQ(recent, (std::vector<std::string>{Path("t.Ptp"), snap}));
}

TEST_F(FileCommandsTest, RecentItemMovesUpAndOpens)
{
    Start(kModelPmd852);
    const std::string snap = Path("r.psn");
    ASSERT_TRUE(Save(snap));
    for (const char* name : {"c.bin", "b.bin", "a.bin"})
        AddRecentFile(root.child("Recent"), Path(name));
    AddRecentFile(root.child("Recent"), snap);   // r, a, b, c
    commands->OpenRecentFile(2);                 // b goes second: r, b, a, c
    EXPECT_EQ(view.memoryLoads, std::vector<std::string>{Path("b.bin")});
    commands->OpenRecentFile(3);                 // c goes second: r, c, b, a
    commands->OpenRecentFile(0);                 // a loaded snapshot goes back on top
    EXPECT_EQ(view.memoryLoads, (std::vector<std::string>{Path("b.bin"), Path("c.bin")}));
    std::vector<std::string> recent;
    for (pugi::xml_node n : root.child("Recent").children("RecentFile"))
        recent.push_back(n.child_value());
    EXPECT_EQ(recent, (std::vector<std::string>{snap, Path("c.bin"), Path("b.bin"), Path("a.bin")}));
    EXPECT_TRUE(view.errors.empty());
}

// ---------------------------------------------------------------- action recordings

TEST_F(FileCommandsTest, RecordedRunPlaysBackToTheSameMemory)
{
    const int kA = 0x41, kS = 0x53, kD = 0x44;
    Start(kModelPmd852A);
    ASSERT_GT(runtime.SliceCount(), 0);
    view.recording = Path("run.prc");
    commands->CreateRecordingCommand();
    ASSERT_TRUE(view.errors.empty());
    ASSERT_TRUE(commands->IsRecording());
    EXPECT_EQ(m().cpu->Recorder(), commands->Recorder());
    EXPECT_EQ(runtime.RunState(), Runtime::kPaused);
    EXPECT_EQ(runtime.SliceCount(), 0);   // the recording counts its slices from the start
    EXPECT_FALSE(fs::exists(commands->Recorder()->SnapshotFileName()));
    runtime.SetRunState(Runtime::kRunning, false);

    auto hold = [&](int key, int n) {
        keys.Set(key, true);
        Run(n);
        std::vector<uint8_t> echo = Echo();
        keys.Set(key, false);
        Run(60);
        return echo;
    };
    const std::vector<uint8_t> idle = Echo();
    const std::vector<uint8_t> echoA = hold(kA, 80);
    commands->AddBookmark();
    EXPECT_EQ(view.thumbs, 1);
    EXPECT_EQ(runtime.RunState(), Runtime::kRunning);
    const std::vector<uint8_t> echoS = hold(kS, 80);
    commands->RollBack();
    EXPECT_EQ(view.thumbs, 1);   // the bookmark stays: only what followed it goes
    EXPECT_EQ(runtime.RunState(), Runtime::kPaused);
    ASSERT_TRUE(commands->IsRecording());
    EXPECT_EQ(m().cpu->Recorder(), commands->Recorder());
    runtime.SetRunState(Runtime::kRunning, false);
    const std::vector<uint8_t> echoD = hold(kD, 80);
    Run(100);
    ASSERT_NE(echoA, idle);
    ASSERT_NE(echoS, idle);
    ASSERT_NE(echoD, idle);
    ASSERT_NE(echoA, echoD);
    ASSERT_NE(echoS, echoD);

    runtime.SetRunState(Runtime::kPaused, false);
    const std::vector<uint8_t> final = Memory();
    // The playback runs on a little past its last input; below the stack pointer lies only
    // where in its loop the ROM then stood.
    auto WithoutStack = [](std::vector<uint8_t> bytes) {
        std::fill(bytes.begin() + 0x7E00, bytes.begin() + testrom::kCmd, 0);
        return bytes;
    };
    runtime.SetRunState(Runtime::kRunning, false);
    view.closeForGood = false;   // keep a closing bookmark
    commands->StopCommand();
    EXPECT_EQ(commands->Recorder(), nullptr);
    EXPECT_EQ(view.stops, 1);
    EXPECT_TRUE(view.errors.empty());

    // Something else runs before the playback.
    runtime.ResetMachine(false);
    Run(100);

    ASSERT_TRUE(commands->StartPlayback(view.recording));
    EXPECT_EQ(view.playbackTime, std::vector<bool>{true});
    bool sawA = false, sawS = false, sawD = false;
    const bool ended = RunUntil(
        [&] {
            const std::vector<uint8_t> echo = Echo();
            sawA |= echo == echoA;
            sawS |= echo == echoS;
            sawD |= echo == echoD;
            return commands->Recorder()->Mode() != Recording::kPlay;
        },
        5000);
    ASSERT_TRUE(ended);
    EXPECT_EQ(commands->Recorder()->Mode(), Recording::kIdle);
    commands->StopCommand();
    EXPECT_TRUE(sawA);
    EXPECT_FALSE(sawS);
    EXPECT_TRUE(sawD);
    runtime.SetRunState(Runtime::kPaused, false);
    EXPECT_EQ(WithoutStack(Memory()), WithoutStack(final));

    // The closing bookmark lets the recording go on from where it stopped.
    commands->ContinueRecordingCommand();
    EXPECT_TRUE(view.errors.empty());
    ASSERT_TRUE(commands->IsRecording());
    EXPECT_EQ(m().cpu->Recorder(), commands->Recorder());
    EXPECT_EQ(Memory(), final);
    view.closeForGood = true;
    commands->StopCommand();
}

// Recordings as the user leaves them: made, run a little, and stopped, with a closing bookmark
// or closed for good.
class RecordingFiles : public FileCommandsTest {
protected:
    std::vector<uint8_t> Recorded(bool keepBookmark)
    {
        commands->CreateRecordingCommand();
        EXPECT_TRUE(commands->IsRecording());
        runtime.SetRunState(Runtime::kRunning, false);
        Run(60);
        view.closeForGood = !keepBookmark;
        commands->StopCommand();
        EXPECT_TRUE(view.errors.empty());
        return ReadAll(view.recording);
    }
    // The blocks of a recording's bytes: where each starts.
    static std::vector<size_t> BlocksOf(const std::vector<uint8_t>& bytes)
    {
        std::vector<size_t> at;
        for (size_t p = 4; p + 5 <= bytes.size();
             p += size_t(bytes[p + 1] | bytes[p + 2] << 8 | bytes[p + 3] << 16 | uint32_t(bytes[p + 4]) << 24))
            at.push_back(p);
        return at;
    }
};

// A recording cut off while it was written (here in the head of the event block it was starting)
// plays to its last whole part and says once that its end was left out; continuing it asks to cut
// the damaged end away: No leaves the file as it is, Yes continues from its closing bookmark.
TEST_F(RecordingFiles, ADamagedTailIsToldOfAndCutAwayOnlyWhenTheUserSaysSo)
{
    // The question is a box whose event loop runs the controls step, which hands a recording of
    // the machine's that has ended or failed to the main window to stop.
    EndingView ending(*commands);
    const ViewBack back{runtime, shellView};
    Start(kModelPmd852A);
    runtime.SetView(&ending);
    view.whileAsking = [this] { runtime.ControlsStep(keys); };
    view.recording = Path("cut.prc");
    const std::vector<uint8_t> whole = Recorded(true);
    std::vector<uint8_t> damaged = whole;
    damaged.insert(damaged.end(), {Recording::kBlockEvents, 9, 0, 0, 0, 0});
    WriteAll(view.recording, damaged);

    ASSERT_TRUE(commands->StartPlayback(view.recording));
    EXPECT_EQ(view.warnings, std::vector<std::string>{"text.PrcDamagedTail.Message " + std::to_string(whole.size())});
    commands->StopCommand();

    view.warnings.clear();
    view.cutDamagedTail = false;
    commands->ContinueRecordingCommand();
    EXPECT_EQ(view.cutQuestions, 1);
    EXPECT_FALSE(commands->IsRecording());
    EXPECT_EQ(commands->Recorder(), nullptr);
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(ReadAll(view.recording), damaged);
    EXPECT_EQ(runtime.RunState(), Runtime::kRunning);

    view.cutDamagedTail = true;
    commands->ContinueRecordingCommand();
    EXPECT_EQ(view.cutQuestions, 2);
    ASSERT_TRUE(commands->IsRecording());
    EXPECT_TRUE(view.errors.empty());
    EXPECT_TRUE(view.warnings.empty());
    EXPECT_EQ(ReadAll(view.recording), whole);
    runtime.SetRunState(Runtime::kRunning, false);
    Run(60);
    view.closeForGood = false;
    commands->StopCommand();
    EXPECT_TRUE(view.errors.empty());
    const std::vector<uint8_t> continued = ReadAll(view.recording);
    EXPECT_GT(continued.size(), whole.size());
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), continued.begin()));
    ASSERT_TRUE(commands->StartPlayback(view.recording));
    EXPECT_TRUE(view.warnings.empty());
    commands->StopCommand();
}

// Without a closing bookmark before the damage there is nothing to continue from, and without a
// whole chunk nothing to play: the box says why, and nothing is asked or cut.
TEST_F(RecordingFiles, ADamagedTailAfterInputCannotBeContinued)
{
    Start(kModelPmd852A);
    view.recording = Path("cut.prc");
    std::vector<uint8_t> damaged = Recorded(false);
    damaged.insert(damaged.end(), {Recording::kBlockSnapshotName, 40, 0, 0, 0, 'c', 'u'});
    WriteAll(view.recording, damaged);
    view.cutDamagedTail = true;
    commands->ContinueRecordingCommand();
    EXPECT_EQ(view.cutQuestions, 0);
    EXPECT_FALSE(commands->IsRecording());
    const std::string tellsWhere = "err.PrcDamagedCannotContinue.Message " + std::to_string(damaged.size() - 7);
    EXPECT_EQ(view.messages, std::vector<std::string>{tellsWhere});
    EXPECT_EQ(ReadAll(view.recording), damaged);

    // Cut off inside its first chunk, it has nothing to play.
    const std::vector<size_t> blocks = BlocksOf(damaged);
    ASSERT_GE(blocks.size(), 2u);
    damaged.resize(blocks[1] + 20);
    WriteAll(view.recording, damaged);
    EXPECT_FALSE(commands->StartPlayback(view.recording));
    // The damage is where the first chunk's head was to be read whole.
    EXPECT_EQ(view.messages, (std::vector<std::string>{tellsWhere, "err.PrcDamagedNothingToPlay.Message " +
                                                                        std::to_string(blocks[1] + 9)}));
    EXPECT_EQ(commands->Recorder(), nullptr);
}

// Damage need not lie at the end: nine bytes zeroed over the head of a recording's second event
// block, with the closing bookmark whole after them, and what a row puts after that. Playback says
// where the damage is and what it leaves out; continuing asks to cut the file after the bookmark
// before the damage, saying what the cut removes, the whole bookmarks after the damage among it.
// Where the look past the damage stops at its bounds, the count is told as the least there are,
// and where it found none by then, how far it looked.
struct PastTheDamage {
    const char* name;
    int64_t zeros;                   // zero bytes after the closing bookmark, left as a hole
    std::vector<std::string> named;  // then named bookmarks; "there.psn" is a file beside the recording
    const char* bookmarks;           // as the figures tell them after the bytes; %1: the bytes looked through
    bool closingBookmarkZeroed = false;   // the zeros over the head run on to the closing bookmark's end
};

class DamageBeforeTheEnd : public RecordingFiles, public ::testing::WithParamInterface<PastTheDamage> {};

TEST_P(DamageBeforeTheEnd, IsToldWithWhereItIsAndWhatTheCutRemoves)
{
    const PastTheDamage& c = GetParam();
    const TempDir program;
    WriteWholeFile(program / "Lang/english.ini", ReadWholeFile(std::string(ZV_SOURCE_DIR) + "/data/Lang/english.ini"));
    const std::string programFolder = AppDir;
    AppDir = program.Path() + "/";
    LoadLanguageStore("english");
    AppDir = programFolder;
    Start(kModelPmd852A);
    view.recording = Path("torn.prc");
    Recorded(true);
    commands->ContinueRecordingCommand();
    ASSERT_TRUE(commands->IsRecording());
    runtime.SetRunState(Runtime::kRunning, false);
    Run(60);
    view.closeForGood = false;
    commands->StopCommand();
    std::vector<uint8_t> torn = ReadAll(view.recording);
    const std::vector<size_t> blocks = BlocksOf(torn);
    ASSERT_EQ(blocks.size(), 5u);   // start, events, bookmark, events, closing bookmark
    std::fill(torn.begin() + long(blocks[3]), c.closingBookmarkZeroed ? torn.end() : torn.begin() + long(blocks[3]) + 9,
              0);
    WriteAll(view.recording, torn);
    std::vector<uint8_t> after;
    for (const std::string& name : c.named) {
        after.insert(after.end(), {Recording::kBlockSnapshotName, uint8_t(name.size() + 6), 0, 0, 0});
        after.insert(after.end(), name.begin(), name.end());
        after.push_back(0);
    }
    fs::resize_file(view.recording, torn.size() + uint64_t(c.zeros));
    std::ofstream(view.recording, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(after.data()), std::streamsize(after.size()));
    WriteAll(Path("there.psn"), {'P', 'S', 'N'});
    std::vector<uint8_t> made = torn;
    made.resize(torn.size() + size_t(c.zeros));
    made.insert(made.end(), after.begin(), after.end());
    const size_t size = made.size();
    const std::string at = std::to_string(blocks[3]);
    std::string past = std::to_string(size - blocks[3]) + " bytes" + c.bookmarks;

    ASSERT_TRUE(commands->StartPlayback(view.recording));
    if (const size_t mark = past.find("%1"); mark != std::string::npos && view.warnings.size() == 1) {
        // Most of what the look reads, its pieces overlapping by a start snapshot's head and name.
        const size_t from = view.warnings[0].find(past.substr(0, mark));
        const int64_t through = from == std::string::npos ? 0 : std::stoll(view.warnings[0].substr(from + mark));
        EXPECT_GT(through, Recording::kMostBytesPastDamage * 9 / 10);
        EXPECT_LE(through, Recording::kMostBytesPastDamage);
        past.replace(mark, 2, std::to_string(through));
    }
    EXPECT_EQ(view.warnings, std::vector<std::string>{"text.PrcDamagedTail.Message " + at + " " + past});
    commands->StopCommand();
    view.cutDamagedTail = false;
    commands->ContinueRecordingCommand();
    EXPECT_EQ(view.cutQuestions, 1);
    EXPECT_EQ(view.cutQuestion, at + " " + past);
    std::vector<uint8_t> left(fs::file_size(view.recording));
    std::ifstream(view.recording, std::ios::binary)
        .read(reinterpret_cast<char*>(left.data()), std::streamsize(left.size()));
    EXPECT_TRUE(left == made) << "No changed the file";
    EXPECT_TRUE(view.errors.empty());
    FreeLanguage();
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamageBeforeTheEnd,
    ::testing::Values(PastTheDamage{"TheClosingBookmark", 0, {}, " and 1 bookmark"},
                      PastTheDamage{"ANamedBookmarkWhoseSnapshotIsThere", 0, {"there.psn"}, " and 2 bookmarks"},
                      PastTheDamage{"ANamedBookmarkWhoseSnapshotIsGone", 0, {"gone.psn"}, " and 1 bookmark"},
                      // The zeros are looked through for a bookmark as far as the look reads.
                      PastTheDamage{"ABookmarkPastWhatTheLookReads", Recording::kMostBytesPastDamage, {"there.psn"},
                                    " and at least 1 bookmark"},
                      PastTheDamage{"NoBookmarkWithinWhatTheLookReads", Recording::kMostBytesPastDamage, {"there.psn"},
                                    ", with no bookmark found in the first %1 bytes past the damage", true},
                      PastTheDamage{"MoreBookmarksThanARecordingHolds", 0,
                                    std::vector<std::string>(Recording::kMaxBookmarks, "there.psn"),
                                    " and at least 100000 bookmarks"}),
    [](const auto& info) { return std::string(info.param.name); });

// A recording that holds the most bookmarks it may takes no more: continuing it says so at once,
// a bookmark asked for says it was not added, and a stop that would keep a closing bookmark after
// new input says none was saved.
TEST_F(RecordingFiles, OneHoldingTheMostBookmarksSaysSoWhereItTakesNoMore)
{
    Start(kModelPmd852A);
    view.recording = Path("full.prc");
    const std::vector<uint8_t> made = Recorded(true);
    const std::vector<size_t> blocks = BlocksOf(made);
    ASSERT_EQ(blocks.size(), 3u);   // the start, the events, the closing bookmark
    // Bookmarks enough between the events and the closing one: the smallest blocks a start
    // snapshot may be, which the recording lists and never loads.
    std::vector<uint8_t> full(made.begin(), made.begin() + long(blocks[2]));
    std::vector<uint8_t> bookmark{Recording::kBlockSnapshot, 61, 0, 0, 0, 'P', 'S', 'N', 1, 56};
    bookmark.resize(61);
    full.reserve(made.size() + Recording::kMaxBookmarks * bookmark.size());
    for (size_t n = 2; n < Recording::kMaxBookmarks; ++n)
        full.insert(full.end(), bookmark.begin(), bookmark.end());
    full.insert(full.end(), made.begin() + long(blocks[2]), made.end());
    WriteAll(view.recording, full);

    commands->ContinueRecordingCommand();
    ASSERT_TRUE(commands->IsRecording());
    EXPECT_EQ(commands->Recorder()->BookmarkCount(), int(Recording::kMaxBookmarks));
    EXPECT_EQ(view.warnings, std::vector<std::string>{"text.PrcBookmarkLimitContinue.Message 100000"});
    EXPECT_TRUE(view.errors.empty());

    runtime.SetRunState(Runtime::kRunning, false);
    Run(60);
    commands->AddBookmark();
    EXPECT_EQ(view.thumbs, 0);
    EXPECT_EQ(view.messages, std::vector<std::string>{"err.PrcBookmarkLimit.Message 100000"});
    ASSERT_TRUE(commands->IsRecording());
    Run(20);
    view.closeForGood = false;
    commands->StopCommand();
    EXPECT_EQ(view.messages, (std::vector<std::string>{"err.PrcBookmarkLimit.Message 100000",
                                                        "err.PrcNoClosingBookmark.Message 100000"}));
    const std::vector<uint8_t> left = ReadAll(view.recording);
    const std::vector<size_t> after = BlocksOf(left);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(left[after.back()], Recording::kBlockEvents);
    EXPECT_TRUE(std::equal(full.begin(), full.end(), left.begin()));
}

// A file another program holds under its lock (a disk image the PMD 32 has mounted) is neither
// cut into a new recording nor continued: the command's box, and the file as it was.
TEST_F(FileCommandsTest, AFileAnotherProgramHoldsIsNeitherRecordedIntoNorContinued)
{
    Start(kModelPmd852);
    view.recording = Path("held.prc");
    commands->CreateRecordingCommand();
    ASSERT_TRUE(commands->IsRecording());
    view.closeForGood = false;   // a closing bookmark, so that it could be continued
    commands->StopCommand();
    ASSERT_TRUE(view.errors.empty());
    const std::string before = ReadWholeFile(view.recording);
    const int holder = ::open(view.recording.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    commands->ContinueRecordingCommand();
    EXPECT_EQ(view.errors, std::vector<std::string>{"err.OpenPrcDlg.Title"});
    commands->CreateRecordingCommand();
    EXPECT_EQ(view.errors, (std::vector<std::string>{"err.OpenPrcDlg.Title", "err.CreatePrcDlg.Title"}));
    ::close(holder);
    EXPECT_EQ(commands->Recorder(), nullptr);
    EXPECT_EQ(ReadWholeFile(view.recording), before);
    EXPECT_EQ(runtime.RunState(), Runtime::kRunning);
}

// A new recording's start at the name the user chose. The recording takes the name only once its
// start snapshot stands in it, so a start refused before then leaves the name as it was (an old
// recording the same file with its bytes, a free name free) and no snapshot file of its own
// beside it; one that starts puts itself in an old recording's place, from the machine as it
// stood.
class StartingARecording : public FileCommandsTest {
protected:
    // A recording at r.prc, made and ended as the user makes one.
    void MakeOldRecording()
    {
        view.recording = Prc();
        commands->CreateRecordingCommand();
        ASSERT_TRUE(commands->IsRecording());
        runtime.SetRunState(Runtime::kRunning, false);
        Run(40);
        commands->StopCommand();
        ASSERT_TRUE(view.errors.empty());
    }
    std::string Prc() const { return Path("r.prc"); }
    // Where the start snapshot goes when it is kept apart.
    std::string Apart() const { return Path("r.prc-0.psn"); }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }
    static ino_t InodeOf(const std::string& path)
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // A recording's first start snapshot: its embedded bytes, or those of the file beside it that
    // it names.
    static std::vector<uint8_t> FirstStartSnapshot(const std::string& prc)
    {
        const std::vector<uint8_t> bytes = ReadAll(prc);
        if (bytes.size() < 9)
            return {};
        const size_t length = bytes[5] | bytes[6] << 8 | bytes[7] << 16 | size_t(bytes[8]) << 24;
        if (length < 5 || 4 + length > bytes.size())
            return {};
        const std::vector<uint8_t> body(bytes.begin() + 9, bytes.begin() + long(4 + length));
        if (bytes[4] == Recording::kBlockSnapshot)
            return body;
        if (bytes[4] != Recording::kBlockSnapshotName)
            return {};
        return ReadAll(fs::path(prc).parent_path() / std::string(body.begin(), std::find(body.begin(), body.end(), 0)));
    }
};

class AStartOverAnOldRecording : public StartingARecording, public ::testing::WithParamInterface<bool> {};

TEST_P(AStartOverAnOldRecording, ReplacesItWithTheMachineAsItStood)
{
    Start(kModelPmd852A);
    MakeOldRecording();
    const ino_t old = InodeOf(Prc());
    runtime.SetRunState(Runtime::kRunning, false);
    Run(40);
    view.start.separateSnapshots = GetParam();
    commands->CreateRecordingCommand();
    ASSERT_TRUE(view.errors.empty());
    ASSERT_TRUE(commands->IsRecording());
    // Paused since the start: the machine as the start snapshot took it.
    const std::string stood = Path("stood.psn");
    ASSERT_TRUE(commands->SaveSnapshotFile(stood, true, true));
    EXPECT_NE(InodeOf(Prc()), old) << "the new recording took the old one's place";
    EXPECT_EQ(FirstStartSnapshot(Prc()), ReadAll(stood));
    std::set<std::string> names{"r.prc", "stood.psn"};
    if (GetParam())
        names.insert("r.prc-0.psn");
    EXPECT_EQ(Names(), names);
    commands->StopCommand();
}

INSTANTIATE_TEST_SUITE_P(EmbeddedOrApart, AStartOverAnOldRecording, ::testing::Bool());

// How a start is refused. Kept apart, the start snapshot's file is written before the recording
// takes its name; when the recording then cannot take it, that file goes again, but only while
// its name still holds it, and what stood at its name before (an old recording's snapshot) takes
// it again.
enum class Refusal {
    kSnapshotThatDoesNotLoad,    // the start snapshot the user chose is cut short: the machine refuses it
    kHardLinkAtTheSnapshotFile,  // kept apart: a file with a second name stands where it goes
    kNameTakenMeanwhile,         // kept apart: once its file is written, another file takes the recording's name
    kBothNamesTakenMeanwhile,    // and another file the snapshot file's name
    kRecordingsRenameFails,      // kept apart: once its file is written, the recording's rename fails (EIO)
};

struct RefusedStartCase {
    const char* what;
    bool oldRecording;   // the name holds a recording made before
    Refusal refusal;
    const char* box;     // the one error box shown
    bool oldApart = false;   // the old recording keeps its start snapshot beside it
};

inline void PrintTo(const RefusedStartCase& c, std::ostream* os) { *os << c.what; }

class ARefusedStart : public StartingARecording, public ::testing::WithParamInterface<RefusedStartCase> {};

TEST_P(ARefusedStart, LeavesTheNameAsItWasAndNoSnapshotFileOfItsOwn)
{
    const RefusedStartCase& c = GetParam();
    const bool meanwhile = c.refusal == Refusal::kNameTakenMeanwhile || c.refusal == Refusal::kBothNamesTakenMeanwhile ||
                           c.refusal == Refusal::kRecordingsRenameFails;
    if (meanwhile && !CanTraceSystemCalls())
        GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    Start(kModelPmd852A);
    view.start.separateSnapshots = c.oldApart;
    if (c.oldRecording)
        MakeOldRecording();
    const std::vector<uint8_t> old = ReadAll(Prc());
    const ino_t oldInode = InodeOf(Prc());
    const std::vector<uint8_t> oldApart = ReadAll(Apart());
    const ino_t oldApartInode = InodeOf(Apart());
    view.recording = Prc();
    view.start.separateSnapshots = c.refusal != Refusal::kSnapshotThatDoesNotLoad;
    if (c.refusal == Refusal::kSnapshotThatDoesNotLoad) {
        const std::string cut = Path("cut.psn");
        ASSERT_TRUE(Save(cut));
        fs::resize_file(cut, 60);
        view.start.fromSnapshot = true;
        view.start.snapshotFile = cut;
    }
    if (c.refusal == Refusal::kHardLinkAtTheSnapshotFile) {
        WriteWholeFile(Path("other.psn"), "theirs");
        ASSERT_EQ(::link(Path("other.psn").c_str(), Apart().c_str()), 0);
    }
    std::set<std::string> names = Names();
    view.errors.clear();

    if (!meanwhile) {
        commands->CreateRecordingCommand();
        EXPECT_EQ(view.errors, std::vector<std::string>{c.box});
        EXPECT_EQ(commands->Recorder(), nullptr);
        EXPECT_EQ(m().cpu->Recorder(), nullptr);
        EXPECT_EQ(ReadAll(Prc()), old);
        EXPECT_EQ(InodeOf(Prc()), oldInode);
        if (c.refusal == Refusal::kHardLinkAtTheSnapshotFile) {
            EXPECT_EQ(ReadWholeFile(Apart()), "theirs");
            EXPECT_EQ(InodeOf(Apart()), InodeOf(Path("other.psn")));
        }
        EXPECT_EQ(Names(), names);
        return;
    }

    // Another file takes the recording's name just before the recording would, once the start
    // snapshot's file stands beside it (and, in one row, another file that one's name too); or
    // the recording's rename fails there as on an I/O error, the file system undoing it.
    const bool renameFails = c.refusal == Refusal::kRecordingsRenameFails;
    runtime.SetRunState(Runtime::kPaused, false);
    const std::vector<uint8_t> memory = Memory();
    runtime.SetRunState(Runtime::kRunning, false);
    bool seen = false;
    const ChildResult child = RunTraced(
        [&] {
            commands->CreateRecordingCommand();
            runtime.SetRunState(Runtime::kPaused, false);
            return view.errors == std::vector<std::string>{c.box} && commands->Recorder() == nullptr &&
                           Memory() == memory
                       ? 0
                       : 1;
        },
        [&](const TracedCall& call) {
            // A failure is given to the call as it leaves the kernel, anything else done as it enters.
            const bool atTheCall = renameFails ? !call.entering : call.entering;
            if (!atTheCall || call.number != SYS_renameat2 || call.Text(3) != "r.prc")
                return true;
            seen = fs::exists(Apart());
            if (renameFails) {
                const std::string made = Path(call.Text(1).c_str());
                const bool undone = (call.args[4] & RENAME_EXCHANGE)
                                        ? ::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, Prc().c_str(), RENAME_EXCHANGE) == 0
                                        : ::rename(Prc().c_str(), made.c_str()) == 0;
                seen = seen && call.result == 0 && undone;
                call.SetResult(-EIO);
                return false;
            }
            WriteWholeFile(Prc(), "another's");
            if (c.refusal == Refusal::kBothNamesTakenMeanwhile) {
                WriteWholeFile(Path("theirs.psn"), "theirs");
                fs::rename(Path("theirs.psn"), Apart());
            }
            return false;
        });
    ASSERT_TRUE(seen) << "the recording never went to take its name after its snapshot file was written";
    EXPECT_EQ(child.status, 0);
    if (renameFails) {
        EXPECT_EQ(ReadAll(Prc()), old);
        EXPECT_EQ(InodeOf(Prc()), oldInode);
        EXPECT_EQ(ReadAll(Apart()), oldApart);
        EXPECT_EQ(InodeOf(Apart()), oldApartInode) << "the old recording's own snapshot";
        EXPECT_EQ(Names(), names);
        return;
    }
    EXPECT_EQ(ReadWholeFile(Prc()), "another's");
    names.insert("r.prc");
    if (c.refusal == Refusal::kBothNamesTakenMeanwhile) {
        EXPECT_EQ(ReadWholeFile(Apart()), "theirs");
        names.insert("r.prc-0.psn");
    }
    EXPECT_EQ(Names(), names);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ARefusedStart,
    ::testing::Values(
        RefusedStartCase{"SnapshotThatDoesNotLoadOnAFreeName", false, Refusal::kSnapshotThatDoesNotLoad,
                         "err.OpenSnapDlg.Title"},
        RefusedStartCase{"SnapshotThatDoesNotLoadOverAnOldRecording", true, Refusal::kSnapshotThatDoesNotLoad,
                         "err.OpenSnapDlg.Title"},
        RefusedStartCase{"HardLinkAtTheSnapshotFileOverAnOldRecording", true, Refusal::kHardLinkAtTheSnapshotFile,
                         "err.CreatePrcDlg.Title"},
        RefusedStartCase{"NameTakenAfterTheSnapshotFile", false, Refusal::kNameTakenMeanwhile,
                         "err.CreatePrcDlg.Title"},
        RefusedStartCase{"NameTakenAndTheSnapshotFileReplaced", false, Refusal::kBothNamesTakenMeanwhile,
                         "err.CreatePrcDlg.Title"},
        RefusedStartCase{"RecordingsRenameFailsOverAnOldRecordingWithItsSnapshotApart", true,
                         Refusal::kRecordingsRenameFails, "err.CreatePrcDlg.Title", true}),
    [](const ::testing::TestParamInfo<RefusedStartCase>& info) { return std::string(info.param.what); });

// A start from a snapshot file reads the file once: cut once read (here as the recording takes its
// name in place of an old one), the file changes nothing of the start, which records and runs the
// bytes it checked.
TEST_F(StartingARecording, FromASnapshotFileRecordsAndLoadsTheBytesItChecked)
{
    if (!CanTraceSystemCalls())
        GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    Start(kModelPmd852A);
    view.start.separateSnapshots = true;
    MakeOldRecording();
    const std::string snap = Path("start.psn");
    ASSERT_TRUE(Save(snap));
    const std::vector<uint8_t> checked = ReadAll(snap);
    runtime.SetRunState(Runtime::kPaused, false);
    const std::vector<uint8_t> cpu = CpuState();
    runtime.SetRunState(Runtime::kRunning, false);
    Run(40);
    view.start = {.fromSnapshot = true, .snapshotFile = snap, .separateSnapshots = false};
    bool cut = false;
    const ChildResult child = RunTraced(
        [&] {
            commands->CreateRecordingCommand();
            return view.errors.empty() && commands->IsRecording() && CpuState() == cpu ? 0 : 1;
        },
        [&](const TracedCall& call) {
            if (!call.entering || call.number != SYS_renameat2 || call.Text(3) != "r.prc")
                return true;
            fs::resize_file(snap, 60);
            cut = true;
            return false;
        });
    ASSERT_TRUE(cut) << "the recording never went to take its name";
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(FirstStartSnapshot(Prc()), checked);
}

// Another snapshot of the same shape as the one given: its register C and one byte of its last
// stored page changed, every stored length as it was, so that the header of one read with the
// pages of the other loads without a fault, into a machine that is neither.
std::vector<uint8_t> TwinSnapshot(std::vector<uint8_t> bytes)
{
    auto word = [&](size_t at) { return size_t(bytes.at(at) | bytes.at(at + 1) << 8); };
    bytes.at(kSnapCpu + 3) ^= 0x5A;
    size_t at = word(kSnapHeaderLength) + (word(kSnapRomLength) & 0x7FFF);
    size_t last = 0, lastLength = 0;
    for (int p = 0; p < 4; ++p) {
        const size_t length = word(kSnapPages0To3 + 2 * p);
        if (length != 0) {
            last = at;
            lastLength = length;
        }
        at += length;
    }
    // A page stored whole or as one repeated byte changes at its first byte, a packed one at the
    // byte after its first control byte: a literal or the repeated one.
    bytes.at(last + (lastLength == 1 || lastLength == kSnapshotPageSize ? 0 : 1)) ^= 0x5A;
    return bytes;
}

// Every load of a snapshot file reads it through one open: given another snapshot's bytes each
// time it has been opened, the load still gives the machine the snapshot it opened, whole (or
// refuses it with its box).
enum class SnapshotLoader { kOpen, kContinue, kPlayback, kRollBack };

struct OneSnapshotCase {
    const char* what;
    SnapshotLoader loader;
};

inline void PrintTo(const OneSnapshotCase& c, std::ostream* os) { *os << c.what; }

class OneSnapshotWhole : public StartingARecording, public ::testing::WithParamInterface<OneSnapshotCase> {};

TEST_P(OneSnapshotWhole, WhenItsFileIsReplacedEachTimeItIsOpened)
{
    if (!CanTraceSystemCalls())
        GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    Start(kModelPmd852A);
    const SnapshotLoader loader = GetParam().loader;
    std::vector<uint8_t> memory, cpu;
    // The machine as the snapshot the load reads holds it.
    const auto held = [&] {
        runtime.SetRunState(Runtime::kPaused, false);
        memory = Memory();
        cpu = CpuState();
    };
    const auto run = [&] {
        runtime.SetRunState(Runtime::kRunning, false);
        Run(40);
    };
    view.recording = Prc();
    view.start.separateSnapshots = true;
    std::string name = Path("r.prc-1.psn");
    switch (loader) {
    case SnapshotLoader::kOpen:
        name = Path("s.psn");
        held();
        ASSERT_TRUE(commands->SaveSnapshotFile(name, true, true));
        run();
        break;
    case SnapshotLoader::kContinue:
        commands->CreateRecordingCommand();
        run();
        held();
        view.closeForGood = false;   // a closing bookmark
        commands->StopCommand();
        break;
    case SnapshotLoader::kPlayback:
        commands->CreateRecordingCommand();
        held();
        name = Path("r.prc-0.psn");
        run();
        commands->StopCommand();
        break;
    case SnapshotLoader::kRollBack:
        commands->CreateRecordingCommand();
        run();
        held();
        commands->AddBookmark();
        run();
        break;
    }
    ASSERT_TRUE(view.errors.empty());
    ASSERT_TRUE(fs::exists(name));
    const std::string other = Path("other.psn");
    WriteAll(other, TwinSnapshot(ReadAll(name)));

    int swaps = 0;
    const ChildResult child = RunTraced(
        [&] {
            switch (loader) {
            case SnapshotLoader::kOpen:
                view.openSnapshot = name;
                commands->OpenSnapshotCommand();
                break;
            case SnapshotLoader::kContinue:
                commands->ContinueRecordingCommand();
                break;
            case SnapshotLoader::kPlayback:
                commands->StartPlayback(Prc());
                break;
            case SnapshotLoader::kRollBack:
                commands->RollBack();
                break;
            }
            runtime.SetRunState(Runtime::kPaused, false);
            if (!view.errors.empty())
                return 2;
            return Memory() == memory && CpuState() == cpu ? 0 : 1;
        },
        [&](const TracedCall& call) {
            if (!call.entering && call.number == SYS_openat && call.result >= 0 && call.Text(1) == name &&
                ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
            return true;
        });
    EXPECT_GT(swaps, 0) << "the load never opened its snapshot file";
    EXPECT_TRUE(child.status == 0 || child.status == 2) << "status " << child.status << " (1: a machine of neither)";
}

INSTANTIATE_TEST_SUITE_P(Table, OneSnapshotWhole,
                         ::testing::Values(OneSnapshotCase{"Open", SnapshotLoader::kOpen},
                                           OneSnapshotCase{"Continue", SnapshotLoader::kContinue},
                                           OneSnapshotCase{"Playback", SnapshotLoader::kPlayback},
                                           OneSnapshotCase{"RollBack", SnapshotLoader::kRollBack}),
                         [](const auto& info) { return std::string(info.param.what); });

// The controls step hands a recording or playback that has ended by itself to the main window
// (RecordingEnded), which stops it: a playback that ended says nothing, a recording whose file
// could not be written says so once, and its file is left as far as it plays.
TEST_F(StartingARecording, ARecordingWhoseFileCannotBeWrittenEndsWithItsBox)
{
    EndingView ending(*commands);
    const ViewBack back{runtime, shellView};
    Start(kModelPmd852A);
    runtime.SetView(&ending);
    const auto ended = [this] { return RunUntil([this] { return commands->Recorder() == nullptr; }, 2000); };

    view.recording = Prc();
    commands->CreateRecordingCommand();
    runtime.SetRunState(Runtime::kRunning, false);
    Run(40);
    commands->StopCommand();   // closed for good
    ASSERT_TRUE(commands->StartPlayback(Prc()));
    ASSERT_TRUE(ended());
    EXPECT_TRUE(view.errors.empty());

    const ChildResult child = RunInChild([&] {
        commands->CreateRecordingCommand();
        if (!commands->IsRecording())
            return 10;
        // Not even an event block's head goes into the file now, as on a full disk.
        CatchFileSizeLimit();
        const rlim_t size = fs::file_size(Prc()) + 4;
        const rlimit limit{size, size};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        runtime.SetRunState(Runtime::kRunning, false);
        Run(40);
        commands->AddBookmark();   // its write fails; the recording ends
        if (!ended())
            return 11;
        return view.errors == std::vector<std::string>{"err.CreatePrcDlg.Title"} ? 0 : 1;
    });
    EXPECT_EQ(child.status, 0);
    // It ends with its start snapshot still: it can be continued.
    Recording more(Prc(), Recording::kRecordAppend);
    EXPECT_EQ(more.Mode(), Recording::kRecordAppend) << more.ErrorCode();
}

// Close for good whose copy cannot take the recording's place (another file was given the name as
// it began) leaves that file and says so.
TEST_F(StartingARecording, CloseForGoodThatCannotTakeTheRecordingsPlaceSaysSo)
{
    if (!CanTraceSystemCalls())
        GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    Start(kModelPmd852A);
    view.recording = Prc();
    commands->CreateRecordingCommand();
    runtime.SetRunState(Runtime::kRunning, false);
    Run(40);
    commands->AddBookmark();
    Run(40);
    ASSERT_TRUE(view.errors.empty());
    WriteWholeFile(Path("theirs"), "another's");

    bool given = false;
    const ChildResult child = RunTraced(
        [&] {
            commands->StopCommand();   // closed for good
            return view.errors == std::vector<std::string>{"err.CreatePrcDlg.Title"} && commands->Recorder() == nullptr
                       ? 0
                       : 1;
        },
        [&](const TracedCall& call) {
            // The copy looks at the name as it opens.
            if (!call.entering || call.number != SYS_newfstatat || call.Text(1) != "r.prc")
                return true;
            given = ::rename(Path("theirs").c_str(), Prc().c_str()) == 0;
            return false;
        });
    ASSERT_TRUE(given) << "the copy never looked at the recording's name";
    EXPECT_EQ(child.status, 0);
    EXPECT_TRUE(ReadWholeFile(Prc()) == "another's") << "the file given the name was replaced";
}

TEST_F(FileCommandsTest, RecordingFromAnExistingSnapshotStartsInThatSnapshot)
{
    Start(kModelPmd852);
    const std::string snap = Path("start.psn");
    ASSERT_TRUE(Save(snap));
    runtime.SetRunState(Runtime::kPaused, false);
    const std::vector<uint8_t> cpu = CpuState();
    runtime.SetRunState(Runtime::kRunning, false);
    Run(40);
    view.start.fromSnapshot = true;
    view.start.snapshotFile = snap;

    view.recording = Path("from.prc");
    commands->CreateRecordingCommand();
    ASSERT_TRUE(commands->IsRecording());
    // The rebuilt processor is the one that feeds the recorder.
    EXPECT_EQ(m().cpu->Recorder(), commands->Recorder());
    EXPECT_EQ(CpuState(), cpu);
    EXPECT_TRUE(fs::exists(snap));
    commands->StopCommand();

    // A snapshot that does not load starts no recording.
    view.start.snapshotFile = Path("absent.psn");
    view.recording = Path("none.prc");
    commands->CreateRecordingCommand();
    EXPECT_EQ(commands->Recorder(), nullptr);
    EXPECT_EQ(m().cpu->Recorder(), nullptr);
    EXPECT_FALSE(view.errors.empty());
    EXPECT_EQ(runtime.RunState(), Runtime::kRunning);
}

TEST_F(FileCommandsTest, SeparateSnapshotFilesStayAndAPlaybackWithoutItsStartDoesNotRun)
{
    Start(kModelPmd852);
    view.start.separateSnapshots = true;
    view.recording = Path("sep.prc");
    commands->CreateRecordingCommand();
    ASSERT_TRUE(commands->IsRecording());
    uint32_t offset = 0;
    const std::string first = commands->Recorder()->GetSnapshotName(0, &offset);
    EXPECT_EQ(offset, 0u);
    EXPECT_TRUE(fs::exists(first));
    runtime.SetRunState(Runtime::kRunning, false);
    Run(40);
    commands->StopCommand();   // yes: closed for good
    EXPECT_TRUE(fs::exists(first));

    fs::resize_file(first, 60);
    runtime.SetRunState(Runtime::kPaused, false);
    const std::vector<uint8_t> before = Memory();
    EXPECT_FALSE(commands->StartPlayback(view.recording));
    EXPECT_EQ(view.errors, std::vector<std::string>{"err.OpenSnapDlg.Title"});
    EXPECT_EQ(commands->Recorder(), nullptr);
    EXPECT_EQ(m().cpu->Recorder(), nullptr);
    EXPECT_EQ(Memory(), before);
    EXPECT_TRUE(view.playbackTime.empty());

    // Nor does it go into the recent files through the menu.
    view.errors.clear();
    AddRecentFile(root.child("Recent"), Path("other.psn"));
    const std::string recentBefore = DocText(root.child("Recent"));
    commands->PlaybackCommand();
    EXPECT_EQ(DocText(root.child("Recent")), recentBefore);
    EXPECT_EQ(runtime.RunState(), Runtime::kRunning);
}

// A bookmark kept inside the recording goes there from the snapshot the command took: no file
// beside the recording is written, read back or removed for it, so a file of the user's that
// stands at the name such a file would have stays as it was.
TEST_F(FileCommandsTest, AnEmbeddedBookmarkTouchesNothingAtItsFilesName)
{
    Start(kModelPmd852A);
    view.recording = Path("keep.prc");
    commands->CreateRecordingCommand();
    ASSERT_TRUE(commands->IsRecording());
    runtime.SetRunState(Runtime::kRunning, false);
    Run(40);
    const std::string bookmark = commands->Recorder()->SnapshotFileName();
    ASSERT_TRUE(Save(bookmark));   // the user's own snapshot, of the same machine, earlier
    const std::vector<uint8_t> users = ReadAll(bookmark);
    struct stat before {};
    ASSERT_EQ(::lstat(bookmark.c_str(), &before), 0);
    Run(40);
    commands->AddBookmark();
    ASSERT_TRUE(view.errors.empty());
    ASSERT_EQ(view.thumbs, 1);
    // The machine as the bookmark took it: nothing has run since.
    runtime.SetRunState(Runtime::kPaused, false);
    const std::string stood = Path("stood.psn");
    ASSERT_TRUE(commands->SaveSnapshotFile(stood, true, true));

    EXPECT_EQ(ReadAll(bookmark), users);
    struct stat after {};
    ASSERT_EQ(::lstat(bookmark.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // The recording's last block: the bookmark, embedded.
    const std::vector<uint8_t> prc = ReadAll(view.recording);
    size_t last = 4;
    for (size_t at = 4, length = 5; length >= 5 && at + 5 <= prc.size(); at += length) {
        last = at;
        length = prc[at + 1] | prc[at + 2] << 8 | prc[at + 3] << 16 | size_t(prc[at + 4]) << 24;
    }
    ASSERT_EQ(prc.at(last), Recording::kBlockSnapshot);
    const std::vector<uint8_t> embedded(prc.begin() + long(last) + 5, prc.end());
    EXPECT_NE(embedded, users);
    EXPECT_EQ(embedded, ReadAll(stood));
}

TEST_F(FileCommandsTest, OpeningASnapshotEndsTheRecordingFirst)
{
    Start(kModelPmd852);
    const std::string snap = Path("s.psn");
    ASSERT_TRUE(Save(snap));
    view.recording = Path("open.prc");
    commands->CreateRecordingCommand();
    ASSERT_TRUE(commands->IsRecording());
    runtime.SetRunState(Runtime::kRunning, false);
    Run(20);

    view.openSnapshot = snap;
    commands->OpenSnapshotCommand();
    EXPECT_EQ(commands->Recorder(), nullptr);
    EXPECT_EQ(m().cpu->Recorder(), nullptr);
    EXPECT_EQ(view.stops, 1);
    // The ended recording still plays.
    EXPECT_TRUE(commands->StartPlayback(view.recording));
    commands->StopCommand();
}

// Right after a new recording, or after a roll-back, the recording ends with its start snapshot
// and the machine stands paused where that was taken: there is nothing to mark. Alt+Insert, or
// the closing bookmark of a stop with No, then adds no block, no file and no box, and the
// recording goes on (or is continued) as it was.
struct NothingToMarkCase {
    const char* name;
    bool rollBackFirst;       // some input first, then rolled back to the start
    bool stopWithNo;          // else Alt+Insert
    bool separateSnapshots;   // start snapshots as files beside the recording
};

class NothingToMark : public FileCommandsTest, public ::testing::WithParamInterface<NothingToMarkCase> {};

TEST_P(NothingToMark, LeavesTheRecordingAsItWas)
{
    const NothingToMarkCase& c = GetParam();
    auto files = [this] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    Start(kModelPmd852A);
    view.start.separateSnapshots = c.separateSnapshots;
    view.recording = Path("rec.prc");
    commands->CreateRecordingCommand();
    ASSERT_TRUE(commands->IsRecording());
    if (c.rollBackFirst) {
        runtime.SetRunState(Runtime::kRunning, false);
        Run(40);
        runtime.SetRunState(Runtime::kPaused, false);
        ASSERT_TRUE(commands->Recorder()->TakesStartSnapshot());   // the ROM's loop read its keys
        commands->RollBack();
        ASSERT_TRUE(commands->IsRecording());
    }
    ASSERT_EQ(runtime.RunState(), Runtime::kPaused);
    const std::vector<std::string> filesBefore = files();
    const std::vector<uint8_t> bytes = ReadAll(view.recording);
    const std::vector<uint8_t> cpu = CpuState();

    if (c.stopWithNo) {
        view.closeForGood = false;
        commands->StopCommand();
        EXPECT_EQ(commands->Recorder(), nullptr);
        EXPECT_EQ(view.stops, 1);
    } else {
        commands->AddBookmark();
        ASSERT_TRUE(commands->IsRecording());
        EXPECT_EQ(commands->Recorder()->BookmarkCount(), 1);
        EXPECT_EQ(runtime.RunState(), Runtime::kPaused);
    }
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(view.thumbs, 0);
    EXPECT_EQ(files(), filesBefore);
    EXPECT_EQ(ReadAll(view.recording), bytes);

    if (c.stopWithNo) {
        commands->ContinueRecordingCommand();
        EXPECT_TRUE(view.errors.empty());
        ASSERT_TRUE(commands->IsRecording());
        EXPECT_EQ(CpuState(), cpu);
    }
    // Once input follows, a bookmark marks it.
    runtime.SetRunState(Runtime::kRunning, false);
    Run(40);
    commands->AddBookmark();
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(view.thumbs, 1);
    EXPECT_EQ(commands->Recorder()->BookmarkCount(), 2);
    view.closeForGood = true;
    commands->StopCommand();
}

INSTANTIATE_TEST_SUITE_P(
    Table, NothingToMark,
    ::testing::Values(NothingToMarkCase{"BookmarkAfterANewRecording", false, false, false},
                      NothingToMarkCase{"BookmarkAfterANewRecordingWithSnapshotFiles", false, false, true},
                      NothingToMarkCase{"BookmarkAfterARollBack", true, false, false},
                      NothingToMarkCase{"StopWithNoAfterANewRecording", false, true, false},
                      NothingToMarkCase{"StopWithNoAfterARollBackWithSnapshotFiles", true, true, true}),
    [](const ::testing::TestParamInfo<NothingToMarkCase>& info) { return std::string(info.param.name); });

// A recording of more blocks or bookmarks than a recording may hold is refused, to continue or
// to play, with a box that says which and how many, and nothing runs from it.
struct TooManyCase {
    const char* name;
    bool bookmarks;   // start snapshots past their limit, else empty blocks past theirs
    bool play;        // else continue
    const char* message;
};

class TooMany : public FileCommandsTest, public ::testing::WithParamInterface<TooManyCase> {};

TEST_P(TooMany, IsRefusedWithItsBox)
{
    const TooManyCase& c = GetParam();
    std::vector<uint8_t> snapshot{0x10, 5 + 56, 0, 0, 0, 'P', 'S', 'N', 1, 56};
    snapshot.resize(5 + 56);
    const std::vector<uint8_t> empty{0x40, 5, 0, 0, 0};
    const std::vector<uint8_t>& middle = c.bookmarks ? snapshot : empty;
    const size_t middleCount = c.bookmarks ? Recording::kMaxBookmarks - 1 : Recording::kMaxBlocks - 1;
    std::vector<uint8_t> bytes{'P', 'R', 'C', 2};
    bytes.reserve(4 + 2 * snapshot.size() + middleCount * middle.size());
    bytes.insert(bytes.end(), snapshot.begin(), snapshot.end());
    for (size_t n = 0; n < middleCount; ++n)
        bytes.insert(bytes.end(), middle.begin(), middle.end());
    bytes.insert(bytes.end(), snapshot.begin(), snapshot.end());
    view.recording = Path("many.prc");
    WriteAll(view.recording, bytes);

    Start(kModelPmd852A);
    const std::vector<uint8_t> cpu = CpuState();
    if (c.play)
        commands->PlaybackCommand();
    else
        commands->ContinueRecordingCommand();
    EXPECT_EQ(commands->Recorder(), nullptr);
    EXPECT_EQ(view.errors, std::vector<std::string>{"err.OpenPrcDlg.Title"});
    EXPECT_EQ(view.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(CpuState(), cpu);
    EXPECT_EQ(runtime.RunState(), Runtime::kRunning);
    EXPECT_TRUE(root.child("Recent").child("RecentFile").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TooMany,
    ::testing::Values(TooManyCase{"BlocksToPlay", false, true, "err.PrcTooManyBlocks.Message 1000000"},
                      TooManyCase{"BookmarksToContinue", true, false, "err.PrcTooManyBookmarks.Message 100000"}),
    [](const ::testing::TestParamInfo<TooManyCase>& info) { return std::string(info.param.name); });

TEST_F(FileCommandsTest, BookmarkKeysDoNothingWithoutARecording)
{
    Start(kModelPmd852);
    runtime.SetRunState(Runtime::kPaused, false);
    commands->AddBookmark();
    commands->RollBack();
    EXPECT_EQ(runtime.RunState(), Runtime::kPaused);
    EXPECT_EQ(view.thumbs, 0);
    EXPECT_TRUE(view.errors.empty());
}

}  // namespace
