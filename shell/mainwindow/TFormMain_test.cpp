#include "TFormMain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Runtime.h"
#include "ScreenView.h"
#include "TFormActionRecording.h"
#include "TFormDebugger.h"
#include "TFormTapeBrowser.h"
#include "settings/window/TFormSettings.h"
#include "TestAudioOutput.h"
#include "common/app_paths.h"
#include "common/settings_xml.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"

namespace fs = std::filesystem;

namespace {

constexpr int kReadyAddress = 0x7F0F;   // the test ROM's mark that its main loop runs
constexpr int kEchoLine = 200;          // where the test ROM echoes the keyboard's columns

// The program folder of a test: the appliers' fixture settings with this build's version,
// every model on the runtime's test ROM, and the shipped language files.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::function<void(pugi::xml_node)>& edit = {})
    {
        dir = fs::temp_directory_path() / ("mainwindow-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "Lang");
        for (const char* language : {"english.ini", "slovensky.ini"})
            fs::copy_file(fs::path(ZV_SOURCE_DIR) / "data/Lang" / language, dir / "Lang" / language);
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
        fs::remove_all(dir, ignored);
    }
    pugi::xml_document Saved() const
    {
        pugi::xml_document doc;
        doc.load_file((dir / "Zoravex.xml").c_str());
        return doc;
    }

    fs::path dir;
};

StartOptions TestOptions(const ProgramFolder& folder)
{
    StartOptions options;
    options.appDir = folder.dir.string();
    options.runEmulationThread = false;
    options.audio = [] { return std::make_unique<TestAudioOutput>(); };
    return options;
}

// The window shown, its machine ticked here as the emulation thread would.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        previousRunner = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& r) {
            boxes.push_back(r.title);
            return BoxResult::Ok;
        });
    }
    void TearDown() override
    {
        window.reset();
        SetMessageBoxRunner(previousRunner);
    }
    void Open(const std::function<void(pugi::xml_node)>& edit = {})
    {
        folder = std::make_unique<ProgramFolder>(edit);
        window = std::make_unique<TFormMain>(TestOptions(*folder));
        ASSERT_EQ(window->StartStatus(), TFormMain::kStartOk);
        window->CreateToolWindows();
        window->show();
        QApplication::processEvents();
    }
    Runtime& runtime() { return window->GetRuntime(); }
    Machine& m() { return runtime().GetMachine(); }
    uint8_t Peek(int address) { return m().memory->ReadByte(address); }

    // 2 ms ticks with a refresh phase every second one, the posted pictures taken up.
    bool RunUntil(const std::function<bool()>& done, int maxTicks)
    {
        for (int i = 0; i < maxTicks && !done(); ++i) {
            runtime().CpuTick();
            if (i % 2)
                runtime().RefreshTick();
        }
        QApplication::processEvents();
        return done();
    }
    void RunFrames(int frames)
    {
        int ticks = 0;
        RunUntil([&] { return ticks++ >= frames * 10; }, frames * 10 + 1);
    }

    // The test ROM's pattern (lines of 15h and 2Ah) where the grabbed window shows the picture:
    // emulated pixel (x, y) at origin + scale * (x, y), lit exactly when x + y is even.
    void ExpectPattern(const QImage& image, QPoint origin, int scale, const char* what)
    {
        const QRgb lit = image.pixel(origin);
        const QRgb dark = image.pixel(origin + QPoint(scale, 0));
        EXPECT_NE(lit, dark) << what;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(image.pixel(origin + QPoint(x * scale, y * scale)), (x + y) % 2 ? dark : lit)
                    << what << " at " << x << "," << y;
    }

    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<TFormMain> window;
    std::vector<std::string> boxes;
    MessageBoxRunner previousRunner;
};

TEST_F(MainWindowTest, FirstShowAppliesEveryCodeOnceBeforeTheLanguage)
{
    Open([](pugi::xml_node root) { root.child("General").attribute("pause-on-focus-lost") = "true"; });
    EXPECT_EQ(window->StartupLog(), (std::vector<std::string>{"apply 1-49 (49 codes)", "reset", "language english",
                                                              "command line", "run"}));
    EXPECT_TRUE(m().cpu);
    EXPECT_EQ(m().model, kModelPmd852A);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
    EXPECT_TRUE(window->MiFocusPause->isChecked());
    // The language was loaded after the captions were built: the menus speak English.
    EXPECT_NE(window->MiExit->text(), QStringLiteral("Koniec"));
}

TEST_F(MainWindowTest, ShowsTheTestPatternAtEverySizeAndInFullScreen)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    const int border = window->Applier().ScreenBorder();
    for (QAction* item : {window->MiSize100, window->MiSize200, window->MiSize300}) {
        item->trigger();
        RunFrames(2);
        const int scale = item->data().toInt() + 1;
        ASSERT_EQ(m().screen->DisplayMode(), scale - 1);
        const QImage image = window->grab().toImage();
        const QPoint origin = window->Screen()->mapTo(window.get(), QPoint(border, border));
        ExpectPattern(image, origin, scale, qPrintable(item->objectName()));
        EXPECT_EQ(window->Screen()->width(), m().screen->PictureWidth() + 2 * border + 2);
    }

    window->MiSizeFull->trigger();
    RunFrames(2);
    ASSERT_EQ(m().screen->DisplayMode(), ScreenPMD85::kFullScreen);
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_FALSE(window->ToolBar->isVisible());
    const FullScreenPlacement place = m().screen->Placement();
    const QImage full = window->grab().toImage();
    const QPoint origin = window->Screen()->mapTo(window.get(), QPoint(place.destination.x, place.destination.y));
    ExpectPattern(full, origin, place.destination.width / place.source.width, "full screen");

    // Full screen chosen again goes back to the last window size.
    window->MiSizeFull->trigger();
    EXPECT_EQ(m().screen->DisplayMode(), ScreenPMD85::kSize300);
    EXPECT_TRUE(window->MiSize300->isChecked());
    EXPECT_FALSE(window->MiSizeFull->isChecked());
}

TEST_F(MainWindowTest, ChoosingTheCheckedSizeChangesNothing)
{
    Open([](pugi::xml_node root) { root.child("Screen").attribute("size") = "double"; });
    ASSERT_TRUE(window->MiSize200->isChecked());
    const QSize size = window->size();
    window->MiSize200->trigger();
    EXPECT_TRUE(window->MiSize200->isChecked());
    EXPECT_EQ(window->size(), size);
    EXPECT_EQ(m().screen->DisplayMode(), ScreenPMD85::kSize200);
}

TEST_F(MainWindowTest, FullScreenShowsItsMessageWhenTheSettingsAskForIt)
{
    Open([](pugi::xml_node root) { root.child("General").attribute("show-info-on-enter-full-screen") = "true"; });
    window->MiSizeFull->trigger();
    EXPECT_EQ(boxes.size(), 1u);
    window->MiSizeFull->trigger();
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(MainWindowTest, KeyEventsReachTheMachineByPhysicalKey)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    // Q: column 0 bit 2 of the PMD 85 keyboard; X11 gives it keycode 24 (evdev 16 + 8).
    const int echo = kEchoLine * 64;
    auto echoed = [&] { return (m().memory->VideoRam()[echo] & 0x04) != 0; };
    ASSERT_FALSE(echoed());

    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 24, 'a', 0, QStringLiteral("a"));
    QApplication::sendEvent(window.get(), &press);
    EXPECT_TRUE(window->Keys().IsDown('Q'));
    EXPECT_FALSE(window->Keys().IsDown('A'));
    runtime().ControlsStep(window->Keys());
    EXPECT_TRUE(RunUntil(echoed, 40));

    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 24, 'a', 0, QStringLiteral("a"));
    QApplication::sendEvent(window.get(), &release);
    EXPECT_FALSE(window->Keys().IsDown('Q'));
    runtime().ControlsStep(window->Keys());
    EXPECT_TRUE(RunUntil([&] { return !echoed(); }, 40));
}

TEST_F(MainWindowTest, LosingTheFocusReleasesEveryKey)
{
    Open();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(window.get(), &press);
    ASSERT_TRUE(window->Keys().IsDown(kVkShift));
    window->activateWindow();
    QApplication::processEvents();
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    ASSERT_FALSE(window->isActiveWindow());
    EXPECT_FALSE(window->Keys().IsDown(kVkShift));
}

TEST_F(MainWindowTest, SoundSwitchMutesAndStoresTheUsersChoice)
{
    Open();
    // Without a sound card the settings window stores no device: one is chosen here.
    XmlWriteInt(XmlFindNode(SettingsNodes, "Sound"), "device-index", 0);
    ChangeList changes{apply::kSoundOutput};
    window->Applier().ApplySettings(changes);
    ASSERT_TRUE(m().sound);
    ASSERT_TRUE(window->MiSound->isChecked());
    window->TBtnSoundClick(true);
    EXPECT_FALSE(window->MiSound->isChecked());
    EXPECT_TRUE(window->SettingsWindow()->CheckMute->isChecked());
    EXPECT_EQ(m().sound->Gain(0), 0);
    EXPECT_TRUE(XmlReadBool(XmlFindNode(SettingsNodes, "Sound"), "mute", false));

    window->TBtnSoundClick(true);
    EXPECT_TRUE(window->MiSound->isChecked());
    EXPECT_NE(m().sound->Gain(0), 0);
    EXPECT_FALSE(XmlReadBool(XmlFindNode(SettingsNodes, "Sound"), "mute", true));
}

TEST_F(MainWindowTest, CloseStopsTheEmulationAndWritesTheWindowSettings)
{
    Open();
    window->MiSize100->trigger();
    window->MiFocusPause->setChecked(true);
    window->MiSizeFull->trigger();   // the window size to come back to stays 100 %
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(runtime().EmulationStopped());
    const pugi::xml_document saved = folder->Saved();
    const pugi::xml_node root = saved.child("Zoravex");
    EXPECT_STREQ(root.child("Screen").attribute("size").value(), "normal");
    EXPECT_STREQ(root.child("General").attribute("pause-on-focus-lost").value(), "true");
    EXPECT_TRUE(root.child("Options").attribute("page"));
}

TEST_F(MainWindowTest, ReceivedFileIsKeptUntilTheFileCommandsOpenIt)
{
    folder = std::make_unique<ProgramFolder>();
    StartOptions options = TestOptions(*folder);
    options.commandLineFile = "/tapes/game.ptp";
    window = std::make_unique<TFormMain>(options);
    window->CreateToolWindows();
    window->show();
    EXPECT_EQ(window->ReceivedFile(), "/tapes/game.ptp");
}

}  // namespace

// ---------------------------------------------------------------- files and input

namespace {

QKeyEvent KeyUp(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QKeyEvent(QEvent::KeyRelease, key, modifiers);
}

void Release(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event = KeyUp(key, modifiers);
    QApplication::sendEvent(window, &event);
}

}  // namespace

TEST_F(MainWindowTest, CommandLineTapeGoesToTheTapeBrowserAndTheRecentFiles)
{
    folder = std::make_unique<ProgramFolder>();
    const std::string tape = (folder->dir / "game.ptp").string();
    const std::string gone = (folder->dir / "gone.psn").string();
    {
        std::ofstream(tape, std::ios::binary) << std::string(4, '\0');
    }
    StartOptions options = TestOptions(*folder);
    options.commandLineFile = tape;
    window = std::make_unique<TFormMain>(options);
    window->CreateToolWindows();
    AddRecentFile(XmlFindNode(SettingsNodes, "Recent"), gone);
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(FormTapeBrowser->CurrentTapeFile(), tape);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);

    // Opening the menu drops the entry whose file is gone.
    window->MiFileClick();
    EXPECT_TRUE(window->MiRF[0]->isVisible());
    EXPECT_EQ(window->MiRF[0]->text().toStdString(), "&1  game.ptp");
    EXPECT_FALSE(window->MiRF[1]->isVisible());
    EXPECT_EQ(XmlFindNode(XmlFindNode(SettingsNodes, "Recent"), "RecentFile").child_value(), std::string("game.ptp"));
}

TEST_F(MainWindowTest, PauseKeyAndTheRecordingKeys)
{
    Open();
    ASSERT_EQ(runtime().RunState(), Runtime::kRunning);
    Release(window.get(), Qt::Key_Pause);
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);
    Release(window.get(), Qt::Key_Pause, Qt::ControlModifier);
    Release(window.get(), Qt::Key_Pause, Qt::ShiftModifier);
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);
    Release(window.get(), Qt::Key_Pause);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
    RunUntil([this] { return Peek(kReadyAddress) == 0xA5; }, 3000);

    // Alt+Insert without a recording does nothing.
    Release(window.get(), Qt::Key_Insert, Qt::AltModifier);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);

    const std::string prc = (folder->dir / "keys.prc").string();
    const FileDialogRunner previousDialogs =
        SetFileDialogRunner([&](QWidget*, FileDialogRequest&, QString& chosen) {
            chosen = QString::fromStdString(prc);
            return true;
        });
    QTimer::singleShot(0, window.get(), [] { FormActionRecording->BtnOK->click(); });
    window->MiCreatePrcClick();
    SetFileDialogRunner(previousDialogs);
    ASSERT_NE(window->Commands().Recorder(), nullptr);
    EXPECT_TRUE(window->MiStopPrc->isEnabled());
    EXPECT_EQ(FormActionRecording->ThumbCount(), 1);
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);
    runtime().SetRunState(Runtime::kRunning, false);
    RunFrames(5);

    Release(window.get(), Qt::Key_Insert, Qt::AltModifier);
    EXPECT_EQ(window->Commands().Recorder()->BookmarkCount(), 2);
    EXPECT_EQ(FormActionRecording->ThumbCount(), 2);
    RunFrames(5);
    Release(window.get(), Qt::Key_Delete, Qt::AltModifier);
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);
    ASSERT_NE(window->Commands().Recorder(), nullptr);
    // Alt+Pause ends the recording and leaves the run state alone.
    boxes.clear();
    Release(window.get(), Qt::Key_Pause, Qt::AltModifier);
    EXPECT_EQ(window->Commands().Recorder(), nullptr);
    EXPECT_EQ(boxes.size(), 1u);   // the question whether to close for good
    EXPECT_FALSE(window->MiStopPrc->isEnabled());
    EXPECT_FALSE(FormActionRecording->isVisible());
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
    EXPECT_TRUE(fs::exists(prc));
}

TEST_F(MainWindowTest, HostCursorHiddenOnlyOverThePicture)
{
    Open([](pugi::xml_node root) {
        pugi::xml_node mouse = root.child("Controls").child("Mouse");
        mouse.attribute("type") = "poly8";
        mouse.attribute("hide-cursor") = "true";
    });
    ASSERT_NE(m().mouse, nullptr);
    const int top = window->ToolBarHeight();
    const int border = window->Applier().ScreenBorder();
    window->FormMouseMove(border + 5, top + border + 5);
    EXPECT_TRUE(window->HostCursorHidden());
    window->FormMouseMove(border + 5, top - 2);   // on the tool bar
    EXPECT_FALSE(window->HostCursorHidden());
    window->FormMouseMove(border + 5, top + border + 5);
    EXPECT_TRUE(window->HostCursorHidden());
    window->MouseMoveShowCursor();
    EXPECT_FALSE(window->HostCursorHidden());

    // Without the flag the cursor always shows.
    m().mouse->hideCursor = false;
    window->FormMouseMove(border + 5, top + border + 5);
    EXPECT_FALSE(window->HostCursorHidden());
}

TEST_F(MainWindowTest, AltPStartsAndThenStopsTheTape)
{
    Open();
    const std::string tape = (folder->dir / "game.ptp").string();
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "tools/tapefile/testdata/game.ptp", tape);
    window->OpenFilePath(tape);
    ASSERT_EQ(FormTapeBrowser->CurrentTapeFile(), tape);
    EXPECT_TRUE(FormTapeBrowser->isVisible());

    auto altP = [this] {
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_P, Qt::AltModifier);
        QApplication::sendEvent(window.get(), &override);
        EXPECT_TRUE(override.isAccepted());   // not the Help menu's access key
        QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::AltModifier);
        QApplication::sendEvent(window.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_P, Qt::AltModifier);
        QApplication::sendEvent(window.get(), &release);
    };
    EXPECT_FALSE(FormTapeBrowser->IsPlayDown());
    altP();
    EXPECT_TRUE(FormTapeBrowser->IsPlayDown());
    altP();
    EXPECT_FALSE(FormTapeBrowser->IsPlayDown());
}

// ---------------------------------------------------------------- debugger

namespace {

// Runs the ticks and the controls steps as the shell does, until done.
bool RunWithControls(Runtime& runtime, const HostKeyState& keys,
                     const std::function<bool()>& done, int steps)
{
    for (int n = 0; n < steps && !done(); ++n) {
        runtime.ControlsStep(keys);
        for (int tick = 0; tick < 25; ++tick) {
            runtime.CpuTick();
            if (tick % 2)
                runtime.RefreshTick();
        }
        QApplication::processEvents();
    }
    return done();
}

}  // namespace

TEST_F(MainWindowTest, TheDebuggerCommandShowsTheMachineStopped)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    TFormDebugger* debugger = window->DebuggerWindow();
    ASSERT_NE(debugger, nullptr);
    EXPECT_EQ(window->MiDebugger->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F12));
    EXPECT_EQ(window->MiDebugger->shortcutContext(), Qt::ApplicationShortcut);
    EXPECT_TRUE(window->MiTools->actions().contains(window->MiDebugger));
    window->MiDebugger->trigger();
    EXPECT_TRUE(debugger->isVisible());
    EXPECT_EQ(runtime().DebuggerMode(), kDebuggerStopped);
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);
    EXPECT_TRUE(runtime().RefreshTicksEnabled());   // the picture goes on
    EXPECT_EQ(debugger->Core().Cpu(), m().cpu.get());
    EXPECT_EQ(debugger->RegPC->text().toStdString(), RegisterText(*m().cpu, 4, false));

    // F5 lets it run again through the controls step.
    debugger->SbRunClick(true);
    EXPECT_FALSE(debugger->isVisible());
    runtime().ControlsStep(window->Keys());
    EXPECT_EQ(runtime().DebuggerMode(), kDebuggerRunning);
    EXPECT_EQ(runtime().RunState(), Runtime::kRunning);
}

TEST_F(MainWindowTest, AltF12EndsAStepOverThatNeverReturnsAlsoFromTheDebuggerWindow)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    window->MiDebuggerClick();
    TFormDebugger* debugger = window->DebuggerWindow();
    Debugger& core = debugger->Core();
    core.WithMachine([&] {
        m().memory->WriteWord(0x4000, 0x00CD);   // CALL 4100h
        m().memory->WriteByte(0x4002, 0x41);
        m().memory->WriteByte(0x4100, 0xC3);   // JMP 4100h
        m().memory->WriteWord(0x4101, 0x4100);
        m().cpu->PC = 0x4000;
        m().cpu->SP = 0x7000;
    });
    debugger->SbStepOverClick();
    ASSERT_EQ(runtime().DebuggerMode(), kDebuggerStepOver);
    int32_t total = m().cpu->totalCycles;
    RunWithControls(runtime(), window->Keys(), [] { return false; }, 4);
    EXPECT_GT(m().cpu->totalCycles, total);
    EXPECT_EQ(runtime().DebuggerMode(), kDebuggerStepOver);
    EXPECT_TRUE(runtime().LockMachine().OwnsLock());

    QTest::keyClick(debugger->LbNestings, Qt::Key_F12, Qt::AltModifier);
    EXPECT_EQ(runtime().DebuggerMode(), kDebuggerStopped);
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);
    EXPECT_FALSE(core.PcBreakpoints().Active(0));
    total = m().cpu->totalCycles;
    RunWithControls(runtime(), window->Keys(), [] { return false; }, 4);
    EXPECT_EQ(m().cpu->totalCycles, total);
    EXPECT_EQ(m().cpu->PC & 0xFF00, 0x4100);
}

TEST_F(MainWindowTest, ABreakpointOpensTheDebugger)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    TFormDebugger* debugger = window->DebuggerWindow();
    // The test ROM's main loop passes its current place again and again.
    const uint16_t pc = m().cpu->PC;
    debugger->Core().PcBreakpoints()[4].address = pc;
    debugger->Core().PcBreakpoints().SetActive(4, true);
    ASSERT_TRUE(RunWithControls(runtime(), window->Keys(), [&] { return debugger->isVisible(); }, 20));
    EXPECT_EQ(runtime().DebuggerMode(), kDebuggerStopped);
    EXPECT_EQ(m().cpu->PC, pc);
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);
}

TEST_F(MainWindowTest, ASnapshotOpenedWithDontRunStopsInTheDebuggerAndOneOpenedByItsKindRuns)
{
    Open();
    ASSERT_TRUE(RunUntil([&] { return Peek(kReadyAddress) == 0xA5; }, 3000));
    const std::string snapshot = (folder->dir / "stop.psn").string();
    runtime().SetRunState(Runtime::kPaused, false);
    ASSERT_TRUE(window->Commands().SaveSnapshotFile(snapshot, true, false));
    runtime().SetRunState(Runtime::kRunning, false);
    const FileDialogRunner previous = SetFileDialogRunner([&](QWidget*, FileDialogRequest& request, QString& chosen) {
        chosen = QString::fromStdString(snapshot);
        for (FileDialogOption& option : request.options)
            option.checked = true;   // "don't run"
        return true;
    });
    window->MiOpenSnapClick();
    SetFileDialogRunner(previous);
    TFormDebugger* debugger = window->DebuggerWindow();
    EXPECT_TRUE(debugger->isVisible());
    EXPECT_EQ(runtime().DebuggerMode(), kDebuggerStopped);
    EXPECT_EQ(runtime().RunState(), Runtime::kPaused);

    window->OpenFilePath(snapshot);
    EXPECT_FALSE(debugger->isVisible());
    EXPECT_EQ(runtime().DebuggerMode(), kDebuggerRunning);
}

TEST_F(MainWindowTest, TheHintSettingReachesTheDebuggersPanels)
{
    Open();
    TFormDebugger* debugger = window->DebuggerWindow();
    EXPECT_FALSE(debugger->PanelRegs->property("ShowHint").toBool());
    XmlWriteBool(XmlFindNode(SettingsNodes, "General"), "show-hint-in-debugger", true);
    ChangeList changes{apply::kHintInDebugger};
    window->Applier().ApplySettings(changes);
    for (QWidget* panel : {static_cast<QWidget*>(debugger->PanelRegs), static_cast<QWidget*>(debugger->PanelDump),
                           static_cast<QWidget*>(debugger->LbNestings)})
        EXPECT_TRUE(panel->property("ShowHint").toBool());
}
