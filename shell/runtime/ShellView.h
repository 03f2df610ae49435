#pragma once
// What the runtime asks of the main window. The emulation thread never touches a widget: the
// calls marked "emulation thread" must only post the work to the GUI thread (a queued call);
// every other call comes on the GUI thread. Each does nothing by default.

#include <string>

class ShellView {
public:
    virtual ~ShellView() = default;

    // Emulation thread (post to the GUI thread)
    virtual void PictureReady() {}                           // the screen's picture is new
    virtual void FitClientToScreen() {}                      // the video mode changed the size
    virtual void ShowHostLoad(const std::string& text) {}    // "37%"

    // GUI thread
    virtual void ShowRunState(bool paused) {}   // the run/pause button, and Paused checked
    virtual void SetLamp(int lamp, bool on) {}  // lamp 1 yellow, 2 red, 4 blue
    virtual void ShowDiskLamp(int image) {}     // 0 none, else drive activity + 1
    virtual void ShowTapeLamp(int image) {}     // 0 idle, 10 playing, 11 recording
    virtual void ShowSoundLamp(int image) {}
    virtual void ShowSpeed(const std::string& text) {}
    virtual void ShowModel(int model) {}
    virtual void EnableTapeBrowser(bool enabled) {}   // false on the Mato, which has no tape interface
    virtual void OpenDebugger() {}              // the debugger command: pauses and shows it
    virtual bool ToolWindowActive() const { return false; }   // tape browser or profiler has focus
    virtual void StopRecordings() {}            // sound and action recordings, before a reset
    virtual void RecordingEnded() {}            // the action recording stopped by itself
    virtual void PollCaptures() {}              // a sound or printer capture may have ended by itself
    virtual void ShowPlaybackTime(const std::string& text) {}
    virtual void RefreshRomMegaPage() {}
};
