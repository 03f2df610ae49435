#pragma once
// The main window: the emulated screen with the tool bar above and the status panel below,
// the menus of the window sizes and view options, the sound switch, and the life of the
// emulator (start-up, first show, close and the order of releases at the end).
//
// It owns the runtime, which owns the machine and runs it on the emulation thread. The
// emulation thread reaches this window only through the ShellView calls it posts (a new
// picture, a new picture size, the host load); everything else runs on the GUI thread.
// Applying the settings goes through SettingsApplier, which reads the settings document; the
// file commands (snapshots, opening files, action recordings) go through FileCommands and the
// tool commands (screen pictures, sound recording, tool windows, printer, settings window)
// through ToolCommands, for both of which this window is the view: it shows their dialogs,
// boxes and tool windows. The tool commands' bindings live in TFormMainTools.cpp.

#include <QKeySequence>
#include <QList>
#include <QMainWindow>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileCommands.h"
#include "common/command_guard.h"
#include "HostKeyState.h"
#include "SettingsApplier.h"
#include "ShellView.h"
#include "ToolCommands.h"

class PortAudioLibrary;
class QAction;
class QActionGroup;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class TFormActionRecording;
class TFormDebugger;
class TFormPerifStat;
class TFormPrinter;
class TFormProfiler;
class Runtime;
class ScreenView;
class SoundDeviceSource;
class TFormSettings;
class TFormTapeBrowser;

struct StartOptions {
    std::string appDir;                      // the program's folder; empty: where it runs from
    bool runEmulationThread = true;          // tests tick the runtime themselves
    // The host's sound: PortAudio's output and device list when empty. PortAudio starts only
    // when one of them is its own, so a window given both never loads the host's sound libraries.
    AudioOutputFactory audio;
    SoundDeviceSource* soundDevices = nullptr;   // what the Sound page lists
    std::optional<std::string> commandLineFile;
};

class TFormMain : public QMainWindow,
                  public ShellView,
                  public ApplyView,
                  public FileCommandsView,
                  public ToolCommandsView {
    Q_OBJECT
public:
    // Start-up status: the constructor's result, which the program entry reports.
    enum Status : int { kStartOk = 0, kStartUnreadable = -1, kStartVersionMismatch = -2 };

    explicit TFormMain(const StartOptions& options = {});
    ~TFormMain() override;

    int StartStatus() const { return status_; }
    // The tool windows that live as long as the main window, in their start-up order.
    void CreateToolWindows();

    // ---- life
    void FormShow();
    bool FormClose();   // false when the close is refused
    void MiExitClick();
    // The program is stopped from outside (ProgramStop): the close as the window's own, which
    // asks nothing and never refuses. The tape browser's edit mode ends with its edits unsaved,
    // an action recording keeps its closing bookmark (as by the answer No to closing it for good).
    void CloseOnStop();
    // A file from the command line or from a later start: opened by its kind, the emulation
    // paused around it.
    void OpenFilePath(const std::string& path);
    // A file a later start hands over. It waits while a command is under way (its box, dialog or
    // modal window open: common/command_guard.h), with any others handed over meanwhile, and they
    // open in the order received once none is, each from the main loop.
    void ReceiveFile(const std::string& path);
    // Whether a file handed over now is taken: at most kMaxWaitingFiles wait, counting those
    // promised and still on their way, each name once, and none once the window has closed or a
    // stop from outside has come.
    bool HasRoomForFile(const std::string& path, int promised = 0) const;
    static constexpr size_t kMaxWaitingFiles = 8;
    // A stop from outside has come: the files waiting are dropped, and no more are taken.
    void EndHandOvers();
    const std::string& ReceivedFile() const { return receivedFile_; }
    // What the first show did, step by step ("apply 1-49", "reset", "language", ...).
    const std::vector<std::string>& StartupLog() const { return startupLog_; }

    // ---- screen size and view options
    void ScreenSizeClick(QAction* sender);
    void ApplyScreenSize(int size) override;
    void FitClientToScreenNow();
    void UpdatePointerGeometry() override;
    void MiInverseModeClick();
    void MiBlinkOnGrayscaleClick();
    int WindowedSize() const override { return windowedSize_; }

    // ---- run control
    void TBtnRunPauseClick();      // also the Paused item
    void TBtnResetClick();         // also the Reset item
    void MiHardResetClick();
    void MiCpuSpeedClick(QAction* sender);   // by the item's Tag: 1 faster, 0 normal, -1 slower

    // ---- small commands
    void TBtnSoundClick(bool fromUser);
    void MiNoCPUBreakingClick();
    void MiKeyboardClick();
    void MiWebpagesClick();
    void MiAboutClick();
    void TBtnTestClick();

    // ---- files: snapshots, opening files, recent files, action recordings
    void TBtnOpenClick(int tag);   // 0 the tool button, 1 the tape item
    void MiOpenSnapClick();
    void TBtnSaveSnapClick();
    void MiFileClick();            // rebuilds the recent-files items
    void MiOpenRecentFileClick(QAction* sender);
    void MiCreatePrcClick();
    void MiContinuePrcClick();
    void MiPlaybackPrcClick();
    void MiStopPrcClick();
    void MiShowWinPrcClick();
    FileCommands& Commands() { return *commands_; }

    // ---- tools: screen pictures, sound recording, tool windows, printer, settings (TFormMainTools.cpp)
    void MiPictureClipClick();
    void MiPictureBmpClick();
    void MiPictureVramRawClick();
    void MiPictureVramPtpClick(int tag);   // 1 a new tape file, 2 the tape browser's tape
    void MiRecordSoundClick();
    void RecordSound(bool start);
    void MiTapeBrowserClick();
    void MiCoordsVRAMClick();
    void MiPokeClick();
    void MiEmptyPrinterFileClick();
    void MiInsertTextClick();
    void MiLoadSaveMemClick(int tag);      // 0 load, 1 save
    void MiSettingsClick(QAction* sender); // none: the tool button, which keeps the last page
    void TBtnSettingsClick() { MiSettingsClick(nullptr); }
    void MiProfilerClick();
    void MiPrinterOutputClick();
    void ShowMegaPage(int step);
    void SpinMegaPageUpClick() { ShowMegaPage(1); }
    void SpinMegaPageDownClick() { ShowMegaPage(-1); }
    ToolCommands& Tools() { return *tools_; }
    TFormProfiler* ProfilerWindow() const { return profilerForm_; }
    TFormPrinter* PrinterWindow() const { return printerForm_; }

    // The debugger window's part in the file commands ("don't run" after a snapshot, hiding it
    // before one is opened); until the debugger window exists the machine stays paused.
    struct DebuggerLink {
        std::function<void()> open;      // shows the machine stopped in the debugger
        std::function<bool()> visible;
        std::function<void()> hide;
    };
    void SetDebuggerLink(DebuggerLink link) { debugger_ = std::move(link); }

    // ---- debugger
    // Alt+F12, the controls step on a breakpoint, "don't run": pauses the machine and shows it
    // stopped in the debugger.
    void MiDebuggerClick();
    void OpenDebugger() override { MiDebuggerClick(); }
    void SetDebuggerHints(bool on) override;
    TFormDebugger* DebuggerWindow() const { return debuggerForm_; }
    TFormPerifStat* PerifStatWindow() const { return perifStat_; }

    // ---- host mouse over the picture
    void FormMouseMove(int x, int y);
    void FormMouseDown(Qt::MouseButton button, int x, int y);
    void FormMouseUp(Qt::MouseButton button, int x, int y);
    void MouseMoveShowCursor();
    void ShowHostCursor(bool show);
    bool HostCursorHidden() const { return cursorHidden_; }
    // The VRAM coordinates window is shown: it follows the pointer and takes Alt+Q.
    bool CoordsWindowShown() const;

    Runtime& GetRuntime() { return *runtime_; }
    SettingsApplier& Applier() { return *applier_; }
    const HostKeyState& Keys() const { return keys_; }
    ScreenView* Screen() const { return screenView_; }
    TFormSettings* SettingsWindow() const { return settingsForm_; }

    // ---- ApplyView
    bool InverseMode() const override;
    bool BlinkOnGrayscale() const override;
    void EnableBlinkOnGrayscale(bool enabled) override;
    int ToolBarHeight() const override;
    void ShowSoundMuted(bool muted) override;
    void SetPrinterDevice(PrinterDevice* device) override;
    void EnablePrinterOutput(bool enabled) override;
    void EnableEmptyPrinterFile(bool enabled) override;
    void ShowMegaModulePage(bool shown) override;

    // ---- ShellView
    void PictureReady() override;
    void FitClientToScreen() override;
    void ShowHostLoad(const std::string& text) override;
    void ShowRunState(bool paused) override;
    void SetLamp(int lamp, bool on) override;
    void ShowDiskLamp(int image) override;
    void ShowTapeLamp(int image) override;
    void ShowSpeed(const std::string& text) override;
    void ShowModel(int model) override;
    void EnableTapeBrowser(bool enabled) override;
    bool ToolWindowActive() const override;
    void StopRecordings() override;
    void RecordingEnded() override;
    void ShowPlaybackTime(const std::string& text) override;
    void ShowSoundLamp(int image) override;
    void RefreshRomMegaPage() override { ShowMegaPage(0); }
    void PollCaptures() override;

    // ---- FileCommandsView
    bool ChooseSnapshotToOpen(std::string& path, bool& dontRun) override;
    bool ChooseSnapshotToSave(std::string& path, bool& packed, bool& withMonitor) override;
    bool ChooseFileToOpen(int kind, std::string& path) override;
    bool ChooseRecordingToCreate(std::string& path) override;
    bool ChooseRecordingToOpen(std::string& path) override;
    bool AskRecordingStart(RecordingStart& start) override;
    bool AskCloseRecordingForGood() override;
    bool AskCutDamagedTail(std::string_view at, std::string_view removed) override;
    void ShowError(std::string_view titleKey, std::string_view messageKey, std::string_view arg = {},
                   std::string_view arg2 = {}) override;
    void ShowWarning(std::string_view titleKey, std::string_view messageKey, std::string_view arg = {},
                     std::string_view arg2 = {}) override;
    bool SetCurrentModel(int model) override;
    std::string SelectedModelKey() const override;
    bool DebuggerVisible() const override;
    void HideDebugger() override;
    void OpenDebuggerStopped() override;
    bool TapeEditMode() const override;
    bool OpenTape(const std::string& path) override;
    bool LoadFileIntoMemory(const std::string& path, int& runAddress) override;
    void ShowRecordingState(Recording& recorder) override;
    void ShowPlaybackState(bool showTime) override;
    void AddBookmarkThumb() override;
    void RemoveLastBookmarkThumb() override;
    void RecordingStopped() override;
    void StopSoundRecording() override;

    // ---- ToolCommandsView
    bool ChoosePictureFile(std::string& path) override;
    bool ChooseVramRawFile(std::string& path) override;
    bool ChooseVramTapeFile(std::string& path) override;
    bool ChooseWaveFile(std::string& path) override;
    void CopyPictureToClipboard(const ScreenPicture& picture) override;
    bool AppendToOpenTape(const uint8_t* bytes, int count) override;
    void ShowCreateFileError(const std::string& path) override;
    void ShowInsertTextError() override;
    void ShowSoundRecording(const SoundRecordingLook& look) override;
    void ShowSoundCaptureError(const std::string& path) override;
    void ShowSoundCaptureFull(const std::string& path) override;
    void ShowPrinterFileError(const std::string& path) override;
    void ShowPrinterFileOpenError(const std::string& path) override;
    void ShowMegaPageCaption(const std::string& caption) override;
    bool ShowMemoryWindow(int direction, int& runAddress) override;
    int SettingsPageShown() const override;
    ChangeList* ShowSettingsWindow(int page) override;
    void ShowMonitorRomTrouble(MonitorRomState state, int model, const std::string& file) override;

    // Controls and menus, named as the program's other windows and the language files know them
    QMenu* MiFile = nullptr;
    QMenu* MiView = nullptr;
    QMenu* MiEmul = nullptr;
    QMenu* MiTools = nullptr;
    QMenu* MiHelp = nullptr;
    QMenu* MiSize = nullptr;
    QAction* MiExit = nullptr;
    QAction* MiSize100 = nullptr;
    QAction* MiSize200 = nullptr;
    QAction* MiSize300 = nullptr;
    QAction* MiSizeFull = nullptr;
    QAction* MiInverseMode = nullptr;
    QAction* MiBlinkOnGrayscale = nullptr;
    QAction* MiPaused = nullptr;
    QAction* MiReset = nullptr;
    QAction* MiHardReset = nullptr;
    QAction* MiCpuSpeedInc = nullptr;
    QAction* MiCpuSpeedNorm = nullptr;
    QAction* MiCpuSpeedDec = nullptr;
    QAction* MiSound = nullptr;
    QAction* MiFocusPause = nullptr;
    QAction* MiNoCPUBreaking = nullptr;
    QAction* MiOpenTape = nullptr;
    QAction* MiOpenSnap = nullptr;
    QAction* MiSaveSnap = nullptr;
    QMenu* MiActionRecording = nullptr;
    QAction* MiCreatePrc = nullptr;
    QAction* MiContinuePrc = nullptr;
    QAction* MiPlaybackPrc = nullptr;
    QAction* MiStopPrc = nullptr;
    QAction* MiShowWinPrc = nullptr;
    QMenu* RecentFilesDropdown = nullptr;
    QAction* MiRecentFiles = nullptr;
    std::array<QAction*, 20> MiRF{};
    QMenu* MiPicture = nullptr;
    QAction* MiPictureClip = nullptr;
    QAction* MiPictureBmp = nullptr;
    QAction* MiPictureVramRaw = nullptr;
    QAction* MiPictureVramNewPtp = nullptr;
    QAction* MiPictureVramOpenedPtp = nullptr;
    QAction* MiRecordSound = nullptr;
    QAction* MiTapeBrowser = nullptr;
    QAction* MiCoordsVRAM = nullptr;
    QAction* MiProfiler = nullptr;
    QAction* MiPoke = nullptr;
    QAction* MiLoadFileToMem = nullptr;
    QAction* MiSaveMemToFile = nullptr;
    QAction* MiPrinterOutput = nullptr;
    QAction* MiEmptyPrinterFile = nullptr;
    QAction* MiInsertText = nullptr;
    QAction* MiGeneral = nullptr;
    QAction* MiModel = nullptr;
    QAction* MiSetScreen = nullptr;
    QAction* MiSetSound = nullptr;
    QAction* MiControl = nullptr;
    QAction* MiRomModul = nullptr;
    QAction* MiDev1 = nullptr;
    QAction* MiDev2 = nullptr;
    QAction* MiPrinters = nullptr;
    QAction* MiDebugger = nullptr;
    QAction* MiKeyboard = nullptr;
    QAction* MiWebpages = nullptr;
    QAction* MiAbout = nullptr;
    QToolBar* ToolBar = nullptr;
    QToolButton* TBtnOpen = nullptr;
    QToolButton* TBtnSaveSnap = nullptr;
    QToolButton* TBtnRunPause = nullptr;
    QToolButton* TBtnReset = nullptr;
    QToolButton* TBtnSound = nullptr;
    QToolButton* TBtnTapeBrowser = nullptr;
    QToolButton* TBtnSettings = nullptr;
    QToolButton* TBtnTest = nullptr;
    QLabel* ImageSound = nullptr;
    QLabel* LabelPrcTime = nullptr;
    QFrame* Panel = nullptr;
    QLabel* LblLoad = nullptr;
    QLabel* LblSpeed = nullptr;
    QLabel* LblModel = nullptr;
    QLabel* LedYellow = nullptr;
    QLabel* LedRed = nullptr;
    QLabel* LedBlue = nullptr;
    QLabel* LedDisk = nullptr;
    QLabel* LedTape = nullptr;
    QLabel* LabelMegaModulePage = nullptr;
    QWidget* SpinBtnMegaModulePage = nullptr;

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A menu item of a table: where it goes, its name, built-in caption, keys and Tag.
    struct MenuItemSpec {
        QAction** item;
        const char* name;
        const char* caption;
        QKeySequence keys;
        int tag;
    };

    void BuildWindow();
    void BuildMenus();
    void BuildRunControlItems();
    void AddMenuItems(QMenu* menu, std::initializer_list<MenuItemSpec> items);
    void BuildToolBar();
    void BuildPanel();
    QAction* AddMenuItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& keys);
    // TFormMainTools.cpp
    void BuildFileOutputItems();
    void BuildToolsMenu();
    void BuildSettingsItems();
    void BuildToolButtons();
    void BuildMegaPageControls(QHBoxLayout* row);
    // Runs an action with the machine held (Runtime::LockMachine), for the tool windows.
    std::function<void(const std::function<void()>&)> MachineLockFunction() const;
    void CreateProfilerAndPrinter();
    void ReleaseProfilerAndPrinter();
    // The item whose shortcut the keys are, enabled or not; none while full screen has taken
    // the item's keys away.
    QAction* ItemForKeys(const QKeyEvent& key) const;
    QAction* ItemForAltKey(const QKeyEvent& key) const;
    bool IsMenuTitleKey(const QKeyEvent& key) const;   // the key's letter opens a menu of the menu bar with Alt
    bool IsCommandKey(const QKeyEvent& key) const;
    bool CommandKeyPressed(const QKeyEvent& event);   // false when the key is no command
    bool RunMemoryWindow(int direction, const std::string* file, int& runAddress);
    void OnApplicationStateChanged(Qt::ApplicationState state);
    bool MachineTakesKeys() const;
    // Every key event of the application, first: true when it was used up.
    bool ApplicationKey(QObject* watched, QKeyEvent* event);
    void LeaveMenuBarKeyboardMode();
    void KeyReleased(int key, Qt::KeyboardModifiers modifiers);
    QAction* SizeItem(int size) const;
    // The window stands around a picture in one of the window sizes.
    bool FittedAroundPicture() const;
    // The largest window size up to wanted whose window fits the screen's free area, judged
    // from the window fitted around the picture as it is.
    int LargestFittingZoom(int wanted) const;
    // The File, Tools and Help menus with their items' shortcuts (off in full screen).
    void EnableWindowedMenus(bool enabled);
    void WriteWindowSettings();
    // After the accepted close: every other window closed, and the main loop told to end.
    void EndWithThisWindow();
    // Once no command is under way: a close asked meanwhile, then the files handed over.
    void AfterCommands();
    void ScheduleAfterCommands();
    void ReleaseMachine();

    StartOptions options_;
    int status_ = kStartOk;
    bool settingsUsable_ = false;
    bool closed_ = false;
    bool stopping_ = false;     // the close is a stop's
    bool started_ = false;
    int windowedSize_ = 2;      // the window size the user chose, which the settings keep
    int soundTag_ = 0;          // 0 sound on, 1 muted
    QPoint savedPosition_;      // where the window goes back to from full screen
    QPoint savedFrameOffset_;   // the client's place in its frame as full screen began
    QPoint savedUserPlace_;     // the place the user chose, as full screen began
    QList<QAction*> fullScreenHiddenItems_;
    std::string receivedFile_;
    std::deque<std::string> waitingFiles_;   // handed over, absolute, in the order received
    bool closeAsked_ = false;                // while a command was under way
    bool handOversEnded_ = false;
    bool afterCommandsRunning_ = false;
    CommandUnderWay::EndListener commandsEnded_;
    std::vector<std::string> startupLog_;
    std::atomic<bool> picturePosted_{false};
    std::atomic<bool> fitPosted_{false};

    std::unique_ptr<PortAudioLibrary> audioLibrary_;
    std::unique_ptr<Runtime> runtime_;
    std::unique_ptr<SettingsApplier> applier_;
    std::unique_ptr<FileCommands> commands_;
    std::unique_ptr<ToolCommands> tools_;
    DebuggerLink debugger_;
    bool cursorHidden_ = false;
    HostKeyState keys_;
    QTimer* controlsTimer_ = nullptr;
    QActionGroup* sizeGroup_ = nullptr;
    ScreenView* screenView_ = nullptr;
    TFormSettings* settingsForm_ = nullptr;
    TFormTapeBrowser* tapeBrowser_ = nullptr;
    TFormActionRecording* actionRecording_ = nullptr;
    TFormDebugger* debuggerForm_ = nullptr;
    TFormPerifStat* perifStat_ = nullptr;
    TFormProfiler* profilerForm_ = nullptr;
    TFormPrinter* printerForm_ = nullptr;
};
