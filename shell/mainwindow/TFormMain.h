#pragma once
// The main window: the emulated screen with the tool bar above and the status panel below,
// the menus of the window sizes and view options, the sound switch, and the life of the
// emulator (start-up, first show, close and the order of releases at the end).
//
// It owns the runtime, which owns the machine and runs it on the emulation thread. The
// emulation thread reaches this window only through the ShellView calls it posts (a new
// picture, a new picture size, the host load); everything else runs on the GUI thread.
// Applying the settings goes through SettingsApplier, which reads the settings document.

#include <QMainWindow>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HostKeyState.h"
#include "SettingsApplier.h"
#include "ShellView.h"

class PortAudioLibrary;
class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class Runtime;
class ScreenView;
class TFormSettings;
class TFormTapeBrowser;

struct StartOptions {
    std::string appDir;                      // the program's folder; empty: where it runs from
    bool runEmulationThread = true;          // tests tick the runtime themselves
    AudioOutputFactory audio;                // PortAudio when empty
    std::optional<std::string> commandLineFile;
};

class TFormMain : public QMainWindow, public ShellView, public ApplyView {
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
    // A file from the command line or from a later start.
    void OpenFilePath(const std::string& path);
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

    // ---- small commands
    void TBtnSoundClick(bool fromUser);
    void TBtnRunPauseClick();
    void MiNoCPUBreakingClick();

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
    bool ToolWindowActive() const override;
    void StopRecordings() override;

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
    QAction* MiSound = nullptr;
    QAction* MiFocusPause = nullptr;
    QAction* MiNoCPUBreaking = nullptr;
    QToolBar* ToolBar = nullptr;
    QToolButton* TBtnRunPause = nullptr;
    QToolButton* TBtnSound = nullptr;
    QFrame* Panel = nullptr;
    QLabel* LblLoad = nullptr;
    QLabel* LblSpeed = nullptr;
    QLabel* LblModel = nullptr;
    QLabel* LedYellow = nullptr;
    QLabel* LedRed = nullptr;
    QLabel* LedBlue = nullptr;
    QLabel* LedDisk = nullptr;
    QLabel* LedTape = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildWindow();
    void BuildMenus();
    void BuildToolBar();
    void BuildPanel();
    void OnApplicationStateChanged(Qt::ApplicationState state);
    bool HandleKey(QKeyEvent* event, bool down);
    QAction* SizeItem(int size) const;
    void WriteWindowSettings();
    void ReleaseMachine();

    StartOptions options_;
    int status_ = kStartOk;
    bool settingsUsable_ = false;
    bool closed_ = false;
    bool started_ = false;
    int windowedSize_ = 2;
    int soundTag_ = 0;          // 0 sound on, 1 muted
    QPoint savedPosition_;      // where the window goes back to from full screen
    std::string receivedFile_;
    std::vector<std::string> startupLog_;
    std::atomic<bool> picturePosted_{false};
    std::atomic<bool> fitPosted_{false};

    std::unique_ptr<PortAudioLibrary> audioLibrary_;
    std::unique_ptr<Runtime> runtime_;
    std::unique_ptr<SettingsApplier> applier_;
    HostKeyState keys_;
    QTimer* controlsTimer_ = nullptr;
    QActionGroup* sizeGroup_ = nullptr;
    ScreenView* screenView_ = nullptr;
    TFormSettings* settingsForm_ = nullptr;
    TFormTapeBrowser* tapeBrowser_ = nullptr;
};
