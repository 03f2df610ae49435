// The tape browser on a whole machine: the runtime running the test ROM (its monitor-address
// tape routines), which loads what the browser plays and saves blocks the browser records.

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QTableView>

#include "HostKeyState.h"
#include "IifTape.h"
#include "Runtime.h"
#include "TFormEditTapeHeader.h"
#include "TFormTapeBrowser.h"
#include "common/app_paths.h"
#include "common/command_guard.h"
#include "common/lang_text.h"
#include "common/test_support.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/list_view_test_support.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"
#include "tape_record.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The test ROM's mailbox (shell/runtime/testdata/testrom.asm).
constexpr int kCmd = 0x7F00, kResult = 0x7F01, kAddr = 0x7F02, kLen = 0x7F04, kName = 0x7F06;
constexpr int kDone = 0x7F0E, kReady = 0x7F0F;
constexpr uint8_t kCmdSave = 1, kCmdLoad = 2, kResultOk = 1;
constexpr int kTicksPerControlsStep = 25;   // 50 ms of 2 ms ticks
constexpr int kBlockTicks = 6000;           // more than a block of a few dozen bytes takes
constexpr int kThreadWaitSteps = 24000;     // GUI steps of at least 5 ms: two minutes and more

Bytes Data(int n, int seed)
{
    Bytes data(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        data[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + seed);
    return data;
}

// A header record and its body record.
Bytes PtpBlock(uint16_t start, const Bytes& data, const char* name)
{
    Bytes out;
    AppendHeaderRecord(out, MakePtpHeader(0, '?', start, static_cast<uint16_t>(data.size() - 1), name));
    Bytes body = data;
    body.push_back(ByteSum(data.data(), data.size()));
    AppendPtpRecord(out, body.data(), body.size());
    return out;
}

Bytes PmdBlock(uint16_t start, const Bytes& data, const char* name)
{
    Bytes out;
    AppendHeaderBytes(out, MakePtpHeader(0, '?', start, static_cast<uint16_t>(data.size() - 1), name));
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(ByteSum(data.data(), data.size()));
    return out;
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Bytes ReadBytes(const std::string& path)
{
    const std::string text = ReadWholeFile(path);
    return Bytes(text.begin(), text.end());
}

// The browser window and a machine of the runtime's test settings running the test ROM,
// ticked on the test's thread, which is also the GUI thread.
class RomDeck : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        savedAppDir_ = AppDir;
        AppDir = std::string(ZV_TEST_DATA_DIR) + "/";
        LoadLanguageStore("fixture");
        savedDialogs_ = SetFileDialogRunner([this](QWidget*, FileDialogRequest& request, QString& chosen) {
            ++dialogs;
            lastAsksToReplace = request.confirmOverwrite;
            if (whileFileDialogOpen)
                whileFileDialogOpen();
            if (recordTo.empty())
                return false;
            chosen = QString::fromStdString(recordTo);
            return true;
        });
        savedBoxes_ = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& request) {
            boxes.push_back(request.title);
            boxTexts.push_back(request.text);
            return request.buttons == BoxButtons::YesNo ? questionAnswer : BoxResult::Cancel;
        });
        // The header dialog: what the test does while it is open, then OK.
        savedHeaderRunner_ = TFormEditTapeHeader::SetRunner([this](TFormEditTapeHeader& dialog) {
            if (whileHeaderDialogOpen)
                whileHeaderDialogOpen(dialog);
            dialog.BtnOKClick();
            return dialog.result();
        });
    }
    void TearDown() override
    {
        runtime.reset();
        window.reset();
        SetFileDialogRunner(savedDialogs_);
        SetMessageBoxRunner(savedBoxes_);
        TFormEditTapeHeader::SetRunner(savedHeaderRunner_);
        FreeLanguage();
        AppDir = savedAppDir_;
    }

    // The machine runs the test ROM, or the monitor ROM file given; tapeIf "v1" or "v2" sets the
    // tape interface's version where the model has a choice.
    void Build(int model, const std::string& romFile = {}, const char* tapeIf = nullptr)
    {
        AppDir = std::string(ZV_RUNTIME_TEST_DATA_DIR) + "/";
        ASSERT_TRUE(settings.load_file((AppDir + "settings.xml").c_str()));
        pugi::xml_node root = settings.child("Zoravex");
        root.child("Model").attribute("current").set_value(kModelNames[model]);
        if (!romFile.empty())
            root.child("Model").child(kModelNames[model]).child("RomFile").text().set(romFile.c_str());
        if (tapeIf) {
            pugi::xml_node own = root.child("Model").child(kModelNames[model]);
            (own.attribute("tape-if") ? own.attribute("tape-if") : own.append_attribute("tape-if")).set_value(tapeIf);
        }
        window = std::make_unique<TFormTapeBrowser>();
        runtime = std::make_unique<Runtime>();
        runtime->SetSettings(root);
        runtime->SetTapeBrowser(window.get(), &window->Handshake());
        runtime->CreateMachine();
        runtime->ResetMachine(false);
        runtime->SetRunState(Runtime::kRunning, true);
        if (romFile.empty()) {
            ASSERT_TRUE(RunUntil([this] { return Peek(kReady) == 0xA5; }, 2000));
        }
    }

    ChipMemory& Memory() { return *runtime->GetMachine().memory; }
    uint8_t Peek(int address) { return Memory().ReadByte(address); }

    // One 2 ms tick; every 50 ms the GUI thread's controls step.
    void Tick()
    {
        runtime->CpuTick();
        if (++ticks_ % kTicksPerControlsStep == 0)
            runtime->ControlsStep(keys_);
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

    // Sets the mailbox command and runs until the ROM reports it done.
    bool Command(uint8_t cmd, int maxTicks)
    {
        const uint8_t done = Peek(kDone);
        Memory().WriteByte(kCmd, cmd);
        return RunUntil([this, done] { return Peek(kDone) != done; }, maxTicks);
    }

    // With the emulation on its own thread: runs the GUI thread's side (its event queue and the
    // 50 ms controls step) until the check, made with the machine locked, holds.
    bool WaitOnThread(const std::function<bool()>& done)
    {
        for (int i = 0; i < kThreadWaitSteps; ++i) {
            QCoreApplication::processEvents();
            runtime->ControlsStep(keys_);
            {
                Runtime::MachineLock lock = runtime->LockMachine();
                if (done())
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The GUI thread's 50 ms step.
    void ControlsStep() { runtime->ControlsStep(keys_); }

    void Load(const std::string& tape)
    {
        window->OpenTapeFile(tape);
        window->show();   // the first showing reads the settings and loads the tape
    }

    TempDir dir;
    pugi::xml_document settings;
    std::unique_ptr<TFormTapeBrowser> window;
    std::unique_ptr<Runtime> runtime;
    std::string recordTo;   // every file dialog's answer; none cancels
    bool lastAsksToReplace = false;   // the last file dialog asks before an existing file is chosen
    int dialogs = 0;
    std::vector<std::string> boxes;
    std::vector<std::string> boxTexts;
    BoxResult questionAnswer = BoxResult::Cancel;   // every Yes/No box's answer
    std::function<void()> whileFileDialogOpen;
    std::function<void(TFormEditTapeHeader&)> whileHeaderDialogOpen;

private:
    std::string savedAppDir_;
    FileDialogRunner savedDialogs_;
    MessageBoxRunner savedBoxes_;
    TFormEditTapeHeader::Runner savedHeaderRunner_;
    HostKeyState keys_;
    int ticks_ = 0;
};

// ---- Playing ----

struct LoadCase {
    const char* name;
    int model;
    bool fast;
};

class LoadingAProgram : public RomDeck, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadingAProgram, PutsItIntoMemory)
{
    const LoadCase& c = GetParam();
    Build(c.model);
    const Bytes data = Data(64, 11);
    const std::string tape = dir / "prog.ptp";
    WriteBytes(tape, PtpBlock(0x4000, data, "PROG"));
    Load(tape);
    if (c.fast)
        window->SBtnFlashLoadClick();

    const uint8_t done = Peek(kDone);
    Memory().WriteByte(kCmd, kCmdLoad);
    window->SBtnPlayClick();
    ASSERT_TRUE(window->IsPlayDown());
    ASSERT_TRUE(RunUntil([&] { return Peek(kDone) != done; }, 2 * kBlockTicks));

    EXPECT_EQ(Peek(kResult), kResultOk);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(Peek(0x4000 + i), data[static_cast<size_t>(i)]) << i;
    // The one block played (its trailer too), the cursor wrapped to it and playing stopped.
    ASSERT_TRUE(RunUntil([&] { return !window->IsPlayDown(); }, kBlockTicks));
    EXPECT_EQ(window->Logic().PlayIndex(), 0);
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, LoadingAProgram,
                         ::testing::Values(LoadCase{"Version1", kModelPmd851, false},
                                           LoadCase{"Version1Fast", kModelPmd851, true},
                                           LoadCase{"Version2", kModelPmd852A, false},
                                           LoadCase{"Version2Fast", kModelPmd852A, true}),
                         [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

struct AutoStopCase {
    const char* name;
    int autoStop;
    int listCursor;
    int startAt;
    std::vector<int> wantLoaded;
    int wantCursor;
};

class AutoStopOnTheMachine : public RomDeck, public ::testing::WithParamInterface<AutoStopCase> {};

TEST_P(AutoStopOnTheMachine, StopsWhereChosen)
{
    const AutoStopCase& c = GetParam();
    Build(kModelPmd852A);
    Bytes tapeBytes;
    for (int i = 0; i < 3; ++i) {
        const Bytes block = PtpBlock(static_cast<uint16_t>(0x4000 + 0x100 * i), Data(16, i + 1), "PART");
        tapeBytes.insert(tapeBytes.end(), block.begin(), block.end());
    }
    const std::string tape = dir / "parts.ptp";
    WriteBytes(tape, tapeBytes);
    Load(tape);
    window->Logic().SetAutoStop(c.autoStop);
    auto* list = window->findChild<QTableView*>(QStringLiteral("ListViewTape"));
    ASSERT_NE(list, nullptr);
    listview::SetCurrent(list, c.listCursor);
    window->Logic().MovePlayCursor(c.startAt);

    window->SBtnPlayClick();
    for (size_t n = 0; n < c.wantLoaded.size(); ++n) {
        ASSERT_TRUE(Command(kCmdLoad, 3 * kBlockTicks)) << n;
        EXPECT_EQ(Peek(kResult), kResultOk) << n;
    }
    ASSERT_TRUE(RunUntil([&] { return !window->IsPlayDown(); }, kBlockTicks));
    EXPECT_EQ(window->Logic().PlayIndex(), c.wantCursor);
    for (int i = 0; i < 3; ++i) {
        const bool loaded = std::find(c.wantLoaded.begin(), c.wantLoaded.end(), i) != c.wantLoaded.end();
        EXPECT_EQ(Peek(0x4000 + 0x100 * i), loaded ? Data(16, i + 1)[0] : 0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutoStopOnTheMachine,
    ::testing::Values(AutoStopCase{"NextHeader", TapeBrowser::kStopAtNextHeader, 0, 0, {0}, 1},
                      AutoStopCase{"EndOfTape", TapeBrowser::kStopAtEnd, 0, 2, {2}, 0},
                      AutoStopCase{"ListCursor", TapeBrowser::kStopAtCursor, 2, 0, {0, 1}, 2}),
    [](const ::testing::TestParamInfo<AutoStopCase>& info) { return std::string(info.param.name); });

// ---- Recording ----

constexpr int kSaveAt = 0x4000;
constexpr int kSaveLength = 48;

Bytes SavedRecords()
{
    return PtpBlock(kSaveAt, Data(kSaveLength, 5), "TESTBLK");
}

struct RecordCase {
    const char* name;
    const char* open;   // the tape open when the machine saves: none, a PMD or a PTP tape
    bool newTape;       // "New tape" pressed after it was opened, outside edit mode
    bool wantQuestion;
};

class RecordingFromTheMachine : public RomDeck, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordingFromTheMachine, AppendsTheSavedBlockToATapeFile)
{
    const RecordCase& c = GetParam();
    Build(kModelPmd852A);
    Bytes before;
    std::string openTape;
    if (std::string(c.open) == "pmd") {
        openTape = dir / "old.pmd";
        before = PmdBlock(0x5000, Data(20, 3), "OLD");
        WriteBytes(openTape, before);
    } else if (std::string(c.open) == "ptp") {
        openTape = dir / "old.ptp";
        before = PtpBlock(0x5000, Data(20, 3), "OLD");
        WriteBytes(openTape, before);
    }
    if (!openTape.empty())
        Load(openTape);
    if (c.newTape) {
        auto* newTape = window->findChild<QAbstractButton*>("SBtnNewTape");
        ASSERT_TRUE(newTape && newTape->isEnabled());
        newTape->click();
    }
    recordTo = dir / "recorded.ptp";

    const Bytes data = Data(kSaveLength, 5);
    for (int i = 0; i < kSaveLength; ++i)
        Memory().WriteByte(kSaveAt + i, data[static_cast<size_t>(i)]);
    Memory().WriteWord(kAddr, kSaveAt);
    Memory().WriteWord(kLen, kSaveLength);
    for (int i = 0; i < 8; ++i)
        Memory().WriteByte(kName + i, static_cast<uint8_t>("TESTBLK "[i]));
    ASSERT_TRUE(Command(kCmdSave, 2 * kBlockTicks));
    EXPECT_EQ(Peek(kResult), kResultOk);

    EXPECT_EQ(dialogs, c.wantQuestion ? 1 : 0);
    EXPECT_FALSE(lastAsksToReplace) << "the record tape is added to, never replaced";
    const std::string target = c.wantQuestion ? recordTo : openTape;
    Bytes want = c.wantQuestion ? Bytes{} : before;
    const Bytes records = SavedRecords();
    want.insert(want.end(), records.begin(), records.end());
    EXPECT_EQ(ReadBytes(target), want);
    EXPECT_EQ(window->CurrentTapeFile(), target);
    if (!openTape.empty() && c.wantQuestion) {
        EXPECT_EQ(ReadBytes(openTape), before) << "the open tape stays as it was";
    }
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, RecordingFromTheMachine,
                         ::testing::Values(RecordCase{"NoTapeOpen", "", false, true},
                                           RecordCase{"PmdTapeOpen", "pmd", false, true},
                                           RecordCase{"PtpTapeOpen", "ptp", false, false},
                                           RecordCase{"PtpTapeOpenThenNewTape", "ptp", true, true}),
                         [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// The emulation on its own thread: the machine's save waits in the tape events for the GUI
// thread to choose the file and append the block; then the browser plays it back while the
// emulation thread goes from the header to the body.
TEST_F(RomDeck, OnTheEmulationThreadASavedBlockIsRecordedAndLoadedBack)
{
    Build(kModelPmd852A);
    recordTo = dir / "recorded.ptp";
    const Bytes data = Data(kSaveLength, 5);
    for (int i = 0; i < kSaveLength; ++i)
        Memory().WriteByte(kSaveAt + i, data[static_cast<size_t>(i)]);
    Memory().WriteWord(kAddr, kSaveAt);
    Memory().WriteWord(kLen, kSaveLength);
    for (int i = 0; i < 8; ++i)
        Memory().WriteByte(kName + i, static_cast<uint8_t>("TESTBLK "[i]));
    uint8_t done = Peek(kDone);
    Memory().WriteByte(kCmd, kCmdSave);
    runtime->Start();

    ASSERT_TRUE(WaitOnThread([&] { return Peek(kDone) != done; }));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(ReadBytes(recordTo), SavedRecords());
    ASSERT_EQ(window->Logic().BlockCount(), 1);

    {
        Runtime::MachineLock lock = runtime->LockMachine();
        for (int i = 0; i < kSaveLength; ++i)
            Memory().WriteByte(kSaveAt + i, 0);
        done = Peek(kDone);
        Memory().WriteByte(kCmd, kCmdLoad);
    }
    window->SBtnPlayClick();
    ASSERT_TRUE(WaitOnThread([&] { return Peek(kDone) != done; }));
    ASSERT_TRUE(WaitOnThread([&] { return !window->IsPlayDown(); }));
    runtime->Stop();

    EXPECT_EQ(Peek(kResult), kResultOk);
    for (int i = 0; i < kSaveLength; ++i)
        ASSERT_EQ(Peek(kSaveAt + i), data[static_cast<size_t>(i)]) << i;
    EXPECT_TRUE(boxes.empty());
}

// The machine saves while another command's box is open: neither the record tape's dialog nor
// the append comes inside it; both come once it is answered, and the save ends as the ROM
// expects. A command that takes the machine meanwhile gets it at once, the save kept for later.
struct BoxCase {
    const char* name;
    bool lockMeanwhile;
    bool chooseTape;   // the record tape's dialog gets a file, else it is cancelled
};

class ASaveUnderABox : public RomDeck, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(ASaveUnderABox, WaitsForTheBoxAndGoesOnAfterIt)
{
    const BoxCase& c = GetParam();
    Build(kModelPmd852A);
    const std::string target = dir / "recorded.ptp";
    recordTo = c.chooseTape ? target : std::string();
    const Bytes data = Data(kSaveLength, 5);
    for (int i = 0; i < kSaveLength; ++i)
        Memory().WriteByte(kSaveAt + i, data[static_cast<size_t>(i)]);
    Memory().WriteWord(kAddr, kSaveAt);
    Memory().WriteWord(kLen, kSaveLength);
    for (int i = 0; i < 8; ++i)
        Memory().WriteByte(kName + i, static_cast<uint8_t>("TESTBLK "[i]));
    const uint8_t done = Peek(kDone);
    runtime->Start();
    {
        const CommandUnderWay box;
        {
            Runtime::MachineLock lock = runtime->LockMachine();
            Memory().WriteByte(kCmd, kCmdSave);
        }
        if (c.lockMeanwhile) {
            // Each step takes the machine: the save goes on to its end.
            ASSERT_TRUE(WaitOnThread([&] { return Peek(kDone) != done; }));
        } else {
            TapeHandshake& handshake = window->Handshake();
            bool asked = false;
            for (int i = 0; i < kThreadWaitSteps && !asked && dialogs == 0; ++i) {
                ControlsStep();
                asked = handshake.TapeBrowserState() == TapeHandshake::kChooseTape;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_EQ(dialogs, 0) << "no dialog inside the box";
            ASSERT_TRUE(asked);
            for (int i = 0; i < 4; ++i)
                ControlsStep();
            EXPECT_EQ(handshake.TapeBrowserState(), TapeHandshake::kChooseTape) << "the request still waits";
        }
        EXPECT_EQ(dialogs, 0);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    ASSERT_TRUE(WaitOnThread([&] { return dialogs == 1 && Peek(kDone) != done; }));
    // the step after the dialog appends what was kept
    for (int i = 0; i < 2; ++i)
        ControlsStep();
    runtime->Stop();
    EXPECT_EQ(Peek(kResult), kResultOk);
    EXPECT_EQ(dialogs, 1);
    if (c.chooseTape) {
        EXPECT_EQ(ReadBytes(target), SavedRecords());
        EXPECT_EQ(window->CurrentTapeFile(), target);
    } else {
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ASaveUnderABox,
                         ::testing::Values(BoxCase{"Waits", false, true}, BoxCase{"WaitsAndIsCancelled", false, false},
                                           BoxCase{"KeptForAMachineLock", true, true},
                                           BoxCase{"KeptAndCancelled", true, false}),
                         [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// ---- Editing ----

// A binary added to a new tape as a header block, saved, and the saved tape loaded back into
// the machine.
TEST_F(RomDeck, ABinaryAddedAsAHeaderBlockIsSavedAndLoadsIntoTheMachine)
{
    Build(kModelPmd852A);
    window->show();
    window->SBtnEditTapeClick();
    const Bytes data = Data(100, 9);
    const std::string binary = dir / "game.bin";
    WriteBytes(binary, data);
    recordTo = binary;
    whileHeaderDialogOpen = [](TFormEditTapeHeader& dialog) { dialog.MeStart->setText(QStringLiteral("#4000")); };
    window->PiAddFileToTapeClick(TapeBrowser::kAddAsHeaderBlock);
    recordTo = dir / "game.ptp";
    window->SBtnSaveTapeClick();
    window->SBtnEditTapeClick();
    ASSERT_FALSE(window->IsEditMode());
    EXPECT_EQ(ReadBytes(recordTo), PtpBlock(0x4000, data, "GAME"));

    window->OpenTapeFile(recordTo);
    const uint8_t done = Peek(kDone);
    Memory().WriteByte(kCmd, kCmdLoad);
    window->SBtnPlayClick();
    ASSERT_TRUE(RunUntil([&] { return Peek(kDone) != done; }, 2 * kBlockTicks));
    EXPECT_EQ(Peek(kResult), kResultOk);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Peek(0x4000 + i), data[static_cast<size_t>(i)]) << i;
    EXPECT_TRUE(boxes.empty());
}

struct HeaderPauseCase {
    const char* name;
    int runState;
    int debuggerMode;
    int wantWhileOpen;
    int wantAfter;
};

class HeaderEditPause : public RomDeck, public ::testing::WithParamInterface<HeaderPauseCase> {};

TEST_P(HeaderEditPause, ResumesOnlyAnEmulationTheDialogPaused)
{
    const HeaderPauseCase& c = GetParam();
    Build(kModelPmd852A);
    const std::string tape = dir / "prog.ptp";
    WriteBytes(tape, PtpBlock(0x4000, Data(16, 1), "PROG"));
    Load(tape);
    window->SBtnEditTapeClick();
    auto* list = window->findChild<QTableView*>(QStringLiteral("ListViewTape"));
    listview::Select(list, 0);
    window->PopupMenuPopup();
    runtime->SetRunState(c.runState, false);
    runtime->DebuggerMode() = c.debuggerMode;

    int whileOpen = -2;
    whileHeaderDialogOpen = [&](TFormEditTapeHeader& dialog) {
        ControlsStep();
        ControlsStep();
        whileOpen = runtime->RunState();
        dialog.EditName->setText(QStringLiteral("NEW"));
    };
    window->findChild<QAction*>(QStringLiteral("PiEditHead"))->trigger();
    ControlsStep();
    EXPECT_EQ(whileOpen, c.wantWhileOpen);
    EXPECT_EQ(runtime->RunState(), c.wantAfter);
    EXPECT_EQ(listview::Text(list, 0, 0), "00/? NEW     ");
    runtime->DebuggerMode() = kDebuggerRunning;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeaderEditPause,
    ::testing::Values(HeaderPauseCase{"Running", Runtime::kRunning, kDebuggerRunning, Runtime::kPaused, Runtime::kRunning},
                      HeaderPauseCase{"PausedByTheUser", Runtime::kPaused, kDebuggerRunning, Runtime::kPaused,
                                      Runtime::kPaused},
                      HeaderPauseCase{"HeldByTheDebugger", Runtime::kPaused, kDebuggerStopped, Runtime::kPaused,
                                      Runtime::kPaused}),
    [](const ::testing::TestParamInfo<HeaderPauseCase>& info) { return std::string(info.param.name); });

// The machine saves while a command's file dialog is open: nothing is asked inside the dialog,
// and the machine, taken meanwhile, goes on; once the command is done, the save is refused, as
// nothing is recorded in edit mode.
TEST_F(RomDeck, ATapeEventWhileACommandsDialogIsOpenWaitsForIt)
{
    Build(kModelPmd852A);
    window->show();
    window->SBtnEditTapeClick();
    Memory().WriteWord(kAddr, kSaveAt);
    Memory().WriteWord(kLen, kSaveLength);
    const uint8_t done = Peek(kDone);
    const std::string binary = dir / "game.bin";
    WriteBytes(binary, Data(10, 2));
    recordTo = binary;
    runtime->Start();
    bool saving = false, savedWhileOpen = false;
    size_t boxesWhileOpen = 0;
    whileFileDialogOpen = [&] {
        if (std::exchange(saving, true))
            return;
        {
            Runtime::MachineLock lock = runtime->LockMachine();
            Memory().WriteByte(kCmd, kCmdSave);
        }
        savedWhileOpen = WaitOnThread([&] { return Peek(kDone) != done; });
        boxesWhileOpen = boxes.size();
    };
    window->PiAddFileToTapeClick(TapeBrowser::kAddAsHeaderBlock);
    EXPECT_TRUE(savedWhileOpen);
    EXPECT_EQ(boxesWhileOpen, 0u);
    ASSERT_TRUE(WaitOnThread([&] { return !boxes.empty(); }));
    runtime->Stop();
    EXPECT_EQ(boxes, std::vector<std::string>{"Editing"});
    EXPECT_EQ(window->Logic().BlockCount(), 1) << "the command went on";
    EXPECT_EQ(runtime->RunState(), Runtime::kRunning);
}

// ---- The real monitor ----

// The real monitor, its commands typed on the emulated keyboard, loading and saving at normal
// speed through the browser.
class RealMonitorDeck : public RomDeck {
protected:
    static constexpr int kBootTicks = 500;
    static constexpr int kTypingTicks = 4000;

    void SetUp() override
    {
        RomDeck::SetUp();
        const std::string rom = RealMonitorRom(ZV_SOURCE_DIR);
        if (rom.empty())
            GTEST_SKIP() << "the real PMD 85-2A monitor, monit2A.bin, is not here";
        Build(kModelPmd852A, rom, TapeInterface());
        Wait(kBootTicks);
    }

    // The version of the tape interface the machine is built with; none keeps the settings'.
    virtual const char* TapeInterface() const { return nullptr; }

    // Ticks for a block of n bytes: the leaders and the header, then 10 ms a byte (a byte takes 9).
    static int BlockTicks(int n) { return 2500 + 5 * n; }

    IifTape& Tape() { return *runtime->GetMachine().tape; }
    void Wait(int ticks)
    {
        RunUntil([] { return false; }, ticks);
    }
    void Type(const char16_t* line)
    {
        SystemPIO& keyboard = *runtime->GetMachine().systemPio;
        keyboard.SetPendingText(line);
        ASSERT_TRUE(RunUntil([&] { return keyboard.PendingText().empty(); }, kTypingTicks));
    }

    // Loads the first block of the open tape, one of more bytes than a header record, with the
    // monitor, pressing Play after the given ticks, and runs until the tape sends the body's
    // sum: by then the monitor has stored every data byte it took. False when the tape never
    // got there.
    bool LoadUpToTheSum(int length, int ticksBeforePlay)
    {
        Type(u"MGLD 00\r");
        Wait(ticksBeforePlay);
        window->SBtnPlayClick();
        bool body = false;
        return RunUntil(
            [&] {
                body = body || Tape().BytesRemaining() > kHeaderRecordLength;
                return body && Tape().BytesRemaining() == 1;
            },
            BlockTicks(length));
    }
};

TEST_F(RealMonitorDeck, LoadsAFewKilobytesWholeAtNormalSpeed)
{
    const Bytes data = Data(3000, 7);
    const std::string tape = dir / "program.ptp";
    WriteBytes(tape, PtpBlock(0x1000, data, "PROGRAM"));
    Load(tape);
    ASSERT_TRUE(LoadUpToTheSum(3000, 0));
    ASSERT_TRUE(RunUntil([&] { return !window->IsPlayDown(); }, 1000));
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(Peek(0x1000 + i), data[static_cast<size_t>(i)]) << i;
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RealMonitorDeck, SavesABlockTheBrowserAppendsWhole)
{
    constexpr int kAt = 0x1000, kLength = 600;
    const std::string tape = dir / "tape.ptp";
    const Bytes before = PtpBlock(0x5000, Data(20, 3), "OLD");
    WriteBytes(tape, before);
    Load(tape);
    const Bytes data = Data(kLength, 9);
    for (int i = 0; i < kLength; ++i)
        Memory().WriteByte(kAt + i, data[static_cast<size_t>(i)]);

    Type(u"MGSV 07 1000 1257\r");
    const size_t whole = before.size() + 2 + kHeaderRecordLength + 2 + kLength + 1;
    ASSERT_TRUE(RunUntil([&] { return ReadBytes(tape).size() >= whole; }, BlockTicks(kLength) + 2000));

    const Bytes after = ReadBytes(tape);
    ASSERT_EQ(after.size(), whole);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    // The header record: the preamble, then number 07, the monitor's type, start, length - 1.
    const uint8_t* header = after.data() + before.size();
    EXPECT_EQ(header[0] | header[1] << 8, kHeaderRecordLength);
    PtpHeader saved;
    saved.FromBytes(header + 2 + kTapePreambleLength);
    EXPECT_EQ(saved.number, 0x07);
    EXPECT_EQ(saved.start, kAt);
    EXPECT_EQ(saved.length, kLength - 1);
    EXPECT_EQ(ByteSum(header + 2 + kTapePreambleLength, kPtpHeaderLength - 1), saved.checksum);
    // The body record: the data and their sum.
    Bytes body = data;
    body.push_back(ByteSum(data.data(), data.size()));
    Bytes bodyRecord;
    AppendPtpRecord(bodyRecord, body.data(), body.size());
    EXPECT_TRUE(std::equal(bodyRecord.begin(), bodyRecord.end(), after.end() - static_cast<std::ptrdiff_t>(bodyRecord.size())));
    EXPECT_EQ(window->Logic().BlockCount(), 2);
    EXPECT_TRUE(boxes.empty());
}

// The monitor keeps its work bytes in the columns of video RAM that the screen does not show,
// among them, at C173h-C174h, the timing and the polarity it measured on the tape's leader. A
// picture loaded to C000h brings these bytes with it: a picture the machine saved after a load
// carries what the monitor measured then, which holds again, since a tape plays the same signal
// whenever Play is pressed; a picture with other bytes there stops the monitor after its sixth
// row, as on the machine.
struct PictureCase {
    const char* name;
    bool savedAfterALoad;   // else the hidden columns hold zeros
    int ticksBeforePlay;
    int wantRows;
};

class PicturesFromTape : public RealMonitorDeck, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PicturesFromTape, BringTheMonitorsWorkBytesWithThem)
{
    constexpr int kRows = 16, kRowBytes = 64, kShownBytes = 48, kLength = kRows * kRowBytes;
    const PictureCase& c = GetParam();
    if (c.savedAfterALoad) {
        // Any load: the monitor measures the tape.
        const std::string first = dir / "first.ptp";
        WriteBytes(first, PtpBlock(0x1000, Data(4, 1), "FIRST"));
        Load(first);
        Type(u"MGLD 00\r");
        window->SBtnPlayClick();
        ASSERT_TRUE(RunUntil([&] { return !window->IsPlayDown(); }, BlockTicks(4)));
        ASSERT_EQ(Peek(0x1000), Data(4, 1)[0]);
    }
    // The picture: a pattern in the shown columns; the hidden ones as video RAM holds them now,
    // or zeros. The shown columns are cleared before it comes back.
    Bytes picture(kLength);
    for (int i = 0; i < kLength; ++i) {
        const bool shown = i % kRowBytes < kShownBytes;
        picture[static_cast<size_t>(i)] =
            shown ? static_cast<uint8_t>(0x40 | (i * 7 + i / kRowBytes)) : c.savedAfterALoad ? Peek(0xC000 + i) : 0;
        if (shown)
            Memory().WriteByte(0xC000 + i, 0);
    }
    const std::string tape = dir / "picture.ptp";
    WriteBytes(tape, PtpBlock(0xC000, picture, "PICTURE"));
    Load(tape);
    ASSERT_TRUE(LoadUpToTheSum(kLength, c.ticksBeforePlay));

    auto arrived = [&](int row) {
        for (int i = row * kRowBytes; i < row * kRowBytes + kShownBytes; ++i) {
            if (Peek(0xC000 + i) != picture[static_cast<size_t>(i)])
                return false;
        }
        return true;
    };
    int rows = 0;
    while (rows < kRows && arrived(rows))
        ++rows;
    EXPECT_EQ(rows, c.wantRows);
}

INSTANTIATE_TEST_SUITE_P(Table, PicturesFromTape,
                         ::testing::Values(PictureCase{"SavedAfterALoad", true, 0, 16},
                                           PictureCase{"SavedAfterALoadPlayedLater", true, 1, 16},
                                           PictureCase{"SavedAfterALoadPlayedLaterStill", true, 2, 16},
                                           PictureCase{"ZerosInTheHiddenColumns", false, 0, 6}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// A save the monitor has begun is cut short: by a reset in its lead-in or in its body, by Play
// pressed in its body, by the refusal of its tape, or by a body longer than a tape record holds,
// as a save of the whole memory has. What came of a body after its header is added to the tape
// as a cut block, and told; the next save lands whole on the tape.
enum class SaveCut { kResetInTheLeadIn, kResetInTheBody, kPlayInTheBody, kRefused, kWholeMemory };

struct SaveCutCase {
    const char* name;
    const char* tapeIf;
    SaveCut cut;
    bool loadsWhatPlays = false;   // the monitor loads the block Play sends (only through version 2)
};

class ACutSaveOnTheRealMonitor : public RealMonitorDeck, public ::testing::WithParamInterface<SaveCutCase> {
protected:
    const char* TapeInterface() const override { return GetParam().tapeIf; }

    int RecognisedBytes()
    {
        const uint8_t* buffer = nullptr;
        return Tape().GetState() == IifTape::kStateRecognising ? Tape().GetRecordedBlock(buffer) : 0;
    }
    // Runs until the machine has written no byte to the tape for the given ticks (500: a second,
    // longer than it pauses inside a save).
    bool WaitForSilence(int maxTicks, int quietTicks = 500)
    {
        int quiet = 0;
        return RunUntil([&] { return (quiet = Tape().TxEmpty() ? quiet + 1 : 0) > quietTicks; }, maxTicks);
    }
    size_t TapeSize(const std::string& tape) { return std::filesystem::file_size(tape); }
};

TEST_P(ACutSaveOnTheRealMonitor, LeavesTheNextSaveWhole)
{
    constexpr int kAt = 0x1000, kLength = 1024, kBodyStart = 2 + kHeaderRecordLength + 2;
    const SaveCutCase& c = GetParam();
    const std::string tape = dir / "tape.ptp";
    const Bytes oldData = Data(20, 3);
    const Bytes before = PtpBlock(0x5000, oldData, "OLD");
    WriteBytes(tape, before);
    if (c.cut != SaveCut::kRefused)
        Load(tape);   // else no tape is open, and the record tape's dialog is cancelled
    // A body of FFh bytes at its end and FFh as its sum: what the refused save leaves must not
    // begin the next.
    Bytes data = Data(kLength, 9);
    std::fill(data.end() - 257, data.end(), 0xFF);
    data[0] = static_cast<uint8_t>(data[0] + 0xFF - ByteSum(data.data(), data.size()));
    for (int i = 0; i < kLength; ++i)
        Memory().WriteByte(kAt + i, data[static_cast<size_t>(i)]);

    // the monitor saves the whole memory with a length field of FFFFh: 65536 data bytes and their sum
    const bool wholeMemory = c.cut == SaveCut::kWholeMemory;
    const int saveStart = wholeMemory ? 0 : kAt;
    const int saveLength = wholeMemory ? 0x10000 : kLength;
    Type(wholeMemory ? u"MGSV 07 0000 FFFF\r" : u"MGSV 07 1000 13FF\r");
    switch (c.cut) {
    case SaveCut::kResetInTheLeadIn:
        ASSERT_TRUE(RunUntil([&] { return RecognisedBytes() >= 2 + 16 + 4; }, BlockTicks(0)));
        break;
    case SaveCut::kResetInTheBody:
    case SaveCut::kPlayInTheBody:
        ASSERT_TRUE(RunUntil([&] { return RecognisedBytes() >= kBodyStart + 200; }, BlockTicks(kLength)));
        break;
    case SaveCut::kRefused:
    case SaveCut::kWholeMemory:
        break;
    }
    if (c.cut == SaveCut::kPlayInTheBody) {
        window->PlayOrStop();
        // The rest of the save leaves at once: the monitor is back at its prompt in moments, while
        // the block plays on to its end. The cut block waits for the tape to stop.
        ASSERT_TRUE(WaitForSilence(500, 50));
        if (c.loadsWhatPlays)
            Type(u"MGLD 00\r");
        bool keptWhilePlaying = true, bodyPlayed = false;
        ASSERT_TRUE(RunUntil(
            [&] {
                const bool playing = window->IsPlayDown();
                keptWhilePlaying = keptWhilePlaying && (!playing || (TapeSize(tape) == before.size() && boxes.empty()));
                bodyPlayed = bodyPlayed || Tape().PlayPhase() == IifTape::kPlayTrailer;
                return !playing;
            },
            BlockTicks(static_cast<int>(oldData.size()))));
        EXPECT_TRUE(keptWhilePlaying);
        EXPECT_TRUE(bodyPlayed);
        for (size_t i = 0; c.loadsWhatPlays && i < oldData.size(); ++i)
            ASSERT_EQ(Peek(0x5000 + static_cast<int>(i)), oldData[i]) << i;
    } else if (c.cut == SaveCut::kRefused) {
        ASSERT_TRUE(RunUntil([&] { return dialogs == 1; }, BlockTicks(0)));
        ASSERT_TRUE(WaitForSilence(BlockTicks(kLength)));
        // the next save goes to the end of the tape chosen, once asked
        recordTo = tape;
        questionAnswer = BoxResult::Yes;   // the next block goes after the old one
    } else if (c.cut == SaveCut::kWholeMemory) {
        ASSERT_TRUE(RunUntil([&] { return TapeSize(tape) > before.size(); }, BlockTicks(0x4000)));
    } else {
        runtime->RunPaused([&] { runtime->ResetMachine(true); }, true);
        Wait(kBootTicks);
    }
    // the box comes with a later step
    Wait(2 * kTicksPerControlsStep);

    Bytes want = before;
    const bool kept = c.cut != SaveCut::kResetInTheLeadIn && c.cut != SaveCut::kRefused;
    if (kept) {
        const Bytes cut = ReadBytes(tape);
        ASSERT_GT(cut.size(), before.size() + kBodyStart);
        // the header record, then a body record of what came: at least what had come at the cut
        const int came = cut[before.size() + kBodyStart - 2] | cut[before.size() + kBodyStart - 1] << 8;
        if (wholeMemory) {
            EXPECT_EQ(came, 0xFFFF) << "the longest record";
        } else {
            EXPECT_GE(came, 200);
            EXPECT_LT(came, kLength + 1);
        }
        ASSERT_EQ(cut.size(), before.size() + kBodyStart + static_cast<size_t>(came));
        PtpHeader header;
        header.FromBytes(cut.data() + before.size() + 2 + kTapePreambleLength);
        EXPECT_EQ(header.number, 0x07);
        EXPECT_EQ(header.start, saveStart);
        EXPECT_EQ(header.length, saveLength - 1);
        const int dataAt = kAt - saveStart;
        const int dataCame = std::min(came - dataAt, kLength);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + dataCame,
                               cut.begin() + static_cast<std::ptrdiff_t>(before.size() + kBodyStart + dataAt)));
        want = cut;
        ASSERT_EQ(boxes, std::vector<std::string>{"Save cut"});
        const std::string told = " cut: " + std::to_string(came) + " of " + std::to_string(saveLength + 1);
        EXPECT_TRUE(boxTexts[0].starts_with("07/") && boxTexts[0].ends_with(told)) << boxTexts[0];
    } else {
        EXPECT_EQ(ReadBytes(tape), before);
        EXPECT_TRUE(boxes.empty());
    }

    // the next save, whole
    Type(u"MGSV 08 1000 1010\r");
    const Bytes next = PtpBlock(kAt, Bytes(data.begin(), data.begin() + 17), "");
    const size_t whole = want.size() + next.size();
    ASSERT_TRUE(RunUntil([&] { return TapeSize(tape) >= whole; }, BlockTicks(17) + 2000));
    const Bytes after = ReadBytes(tape);
    ASSERT_EQ(after.size(), whole);
    // the header's type and name are the monitor's: the records are compared from the number on
    const size_t at = whole - next.size();
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(at), want.begin()));
    EXPECT_EQ(after[at + 2 + kTapePreambleLength], 0x08);
    EXPECT_TRUE(std::equal(next.begin() + 2 + kHeaderRecordLength, next.end(),
                           after.begin() + static_cast<std::ptrdiff_t>(at + 2 + kHeaderRecordLength)));
    EXPECT_EQ(window->Logic().BlockCount(), kept ? 3 : 2);
}

INSTANTIATE_TEST_SUITE_P(Table, ACutSaveOnTheRealMonitor,
                         ::testing::Values(SaveCutCase{"ResetInTheLeadIn", "v2", SaveCut::kResetInTheLeadIn},
                                           SaveCutCase{"ResetInTheBody", "v2", SaveCut::kResetInTheBody},
                                           SaveCutCase{"PlayInTheBodyVersion1", "v1", SaveCut::kPlayInTheBody},
                                           SaveCutCase{"PlayInTheBodyVersion2", "v2", SaveCut::kPlayInTheBody, true},
                                           SaveCutCase{"Refused", "v2", SaveCut::kRefused},
                                           SaveCutCase{"WholeMemory", "v2", SaveCut::kWholeMemory}),
                         [](const ::testing::TestParamInfo<SaveCutCase>& info) { return std::string(info.param.name); });

}  // namespace
