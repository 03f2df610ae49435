#pragma once
// The main window's file commands without a window: saving and opening snapshots, opening a
// file by its kind, and making, continuing, playing back and ending action recordings. The
// window supplies the dialogs, message boxes and tool windows through FileCommandsView and
// forwards its menu items here.
//
// GUI thread. The snapshot and recording commands pause the emulation with the run state
// directly (they end running, or paused after a recording is set up, whatever ran before);
// the open dialog's road runs inside Runtime::RunPaused. Chips, memory and the processor's
// recorder are touched only with the machine locked (Runtime::LockMachine), so a refresh phase
// or a pending tape request never meets half a machine.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "FileKinds.h"

class Recording;
class Runtime;
class SettingsApplier;

// How a new action recording starts: the action-recording window's set-up panel.
struct RecordingStart {
    bool fromSnapshot = false;      // else from the machine as it stands
    std::string snapshotFile;       // as the window shows it (relative below the program folder)
    bool separateSnapshots = false; // bookmarks as files beside the recording, not inside it
};

// What the commands ask of the main window. Each does nothing (or declines) by default.
class FileCommandsView {
public:
    virtual ~FileCommandsView() = default;

    // Dialogs: false when cancelled. path comes in as the start and goes out as the choice.
    virtual bool ChooseSnapshotToOpen(std::string& path, bool& dontRun) { return false; }
    virtual bool ChooseSnapshotToSave(std::string& path, bool& packed, bool& withMonitor) { return false; }
    virtual bool ChooseFileToOpen(int kind, std::string& path) { return false; }   // kind 0 all, 1 tapes
    virtual bool ChooseRecordingToCreate(std::string& path) { return false; }
    virtual bool ChooseRecordingToOpen(std::string& path) { return false; }
    // The action-recording window's set-up panel, shown modally.
    virtual bool AskRecordingStart(RecordingStart& start) { return false; }
    // "text.ClosePrc": true for Yes (close for good), false for No (keep a closing bookmark).
    virtual bool AskCloseRecordingForGood() { return true; }
    // "text.PrcCutDamagedTail": a recording to continue is damaged at offset at, and is read up
    // to there; the cut that lets it go on removes what removed says. true for Yes (cut and
    // continue); No is the default.
    virtual bool AskCutDamagedTail(std::string_view at, std::string_view removed) { return false; }
    // An error box of the main window's language section; arg takes the message's "%1", arg2 its
    // "%2".
    virtual void ShowError(std::string_view titleKey, std::string_view messageKey, std::string_view arg = {},
                           std::string_view arg2 = {}) {}
    // The same with a warning: what was asked goes on, and this is what the user should know.
    virtual void ShowWarning(std::string_view titleKey, std::string_view messageKey, std::string_view arg = {},
                             std::string_view arg2 = {}) {}

    // The settings window's Model page: checks the model and stores it as "current"; false
    // when there is no settings window (the commands then store "current" themselves).
    virtual bool SetCurrentModel(int model) { return false; }
    // The element name of the model the page shows checked ("Model-2A"); empty: none.
    virtual std::string SelectedModelKey() const { return {}; }

    // Tool windows
    virtual bool DebuggerVisible() const { return false; }
    virtual void HideDebugger() {}
    // "Don't run" of the snapshot open dialog: the machine shown stopped in the debugger.
    virtual void OpenDebuggerStopped() {}
    virtual bool TapeEditMode() const { return false; }
    // Into the tape browser, which is shown; false when the browser refused the file.
    virtual bool OpenTape(const std::string& path) { return false; }
    // The memory-load window prepared for the file and shown modally; true when it closed
    // with OK and its run option set, with the run address.
    virtual bool LoadFileIntoMemory(const std::string& path, int& runAddress) { return false; }

    // The recording's display: the action-recording window with a thumbnail per bookmark and
    // the menu items of a running recording (playing: only the stop item and the time).
    virtual void ShowRecordingState(Recording& recorder) {}
    virtual void ShowPlaybackState(bool showTime) {}
    virtual void AddBookmarkThumb() {}
    virtual void RemoveLastBookmarkThumb() {}
    virtual void RecordingStopped() {}
    virtual void StopSoundRecording() {}
};

// A program loaded into memory started: the processor's PC at the address, interrupts
// disabled, a pending reset dropped and the reset map ended (under the machine lock).
void StartLoadedCode(Runtime& runtime, int address);

class FileCommands {
public:
    // Sound lamp Tags while recording or playing back: two images blinking.
    static constexpr int kLampRecording = 0x0E10;
    static constexpr int kLampPlaying = 0x0E0F;

    // settings: the settings document's root element.
    FileCommands(Runtime& runtime, SettingsApplier& applier, pugi::xml_node settings, FileCommandsView* view);

    // ---- Snapshots
    void OpenSnapshotCommand();
    void SaveSnapshotCommand();
    // The machine as it stands into a snapshot file; false when nothing could be written.
    bool SaveSnapshotFile(const std::string& path, bool compressed, bool withMonitor);
    // The machine rebuilt for the snapshot and restored from it; false (after an error box)
    // when it could not be loaded. A snapshot that fails the check is refused before anything
    // changes. A snapshot file is opened and read once: what is checked is what is loaded.
    bool LoadSnapshotFile(const std::string& path);
    bool LoadSnapshotAt(std::FILE* file, int64_t offset);

    // ---- Opening files
    // The open dialog of the tool button (kind 0) or of the tape item (kind 1); run inside
    // Runtime::RunPaused.
    void OpenFileDialogByKind(int kind);
    void OpenFileByExtension(const std::string& path, bool pauseAround);
    // A recent-files item: its entry moved as the list keeps it, then opened.
    void OpenRecentFile(int position);

    // ---- Action recordings
    void CreateRecordingCommand();
    void ContinueRecordingCommand();
    void PlaybackCommand();
    bool StartPlayback(const std::string& path);
    void AddBookmark();   // Alt+Insert
    void RollBack();      // Alt+Delete
    void StopCommand();   // the stop item, Alt+Pause, and a recording or playback that ended by itself
    void StopPrc();
    void StopRecordings();   // the action recording, then the sound recording
    bool IsRecording() const;   // recording, not playing back
    // The recording ended because its file could not be written ("err.CreatePrcDlg"), or could
    // take no more ("err.PrcFileLimit").
    bool RecordingCannotWrite() const;
    Recording* Recorder() const;

private:
    enum class SnapshotLoad {
        kLoaded,
        kRefused,   // by the check or the header: nothing has changed
        kFailed,    // after the machine was rebuilt: the model that ran before is built again
    };
    // A snapshot the user opens in place of the machine (the open command, a file opened by its
    // kind), the debugger left first when asked; true when it now runs the snapshot.
    bool OpenSnapshotFile(const std::string& path, bool leaveDebugger);
    // The snapshot at offset of file, which is checked and read there alone (a snapshot file is
    // opened and read once by its caller); name is what the "Snapshot" setting then remembers.
    // None (no file) is refused with the box.
    SnapshotLoad LoadSnapshot(const std::string& name, std::FILE* file, int64_t offset);
    // The machine's snapshot, taken under the machine lock; none without a machine.
    std::vector<uint8_t> TakeSnapshot(bool compressed, bool withMonitor);
    // The recording's next start snapshot, appended to the recording from the bytes taken: kept
    // inside it, or kept apart in its numbered file beside it (a name the program makes itself),
    // where what stood before waits aside until the recording has taken the snapshot, and takes
    // its name again when the recording refuses it.
    bool SaveBookmarkSnapshot();
    void ShowRecording(Recording& recorder);
    // Why a recording to continue or play back was refused.
    void ShowOpenRecordingError(const Recording& recorder);
    // What a damaged recording leaves unread past its damage, or what the cut removes that lets
    // it be continued: "<bytes> and <bookmarks>" in the language's words.
    static std::string DamagedPart(const Recording& recorder, bool cut);
    void AttachRecorder(bool attach);
    // The machine's recorder replaced: the processor lets the old one go first, under the machine
    // lock, so the emulation thread never reads a recorder that is freed.
    void ReplaceRecorder(std::unique_ptr<Recording> recorder);
    void SetCurrentModel(int model);
    void AddRecent(const std::string& path);
    pugi::xml_node Section(const char* name) const;

    Runtime& runtime_;
    SettingsApplier& applier_;
    pugi::xml_node settings_;
    FileCommandsView* view_;
    FileCommandsView noView_;
    bool separateSnapshots_ = false;
};
