#pragma once
// The tape browser's logic, without a window: the tape as a block list with its play cursor,
// edit mode with the changed-tape question and the editing commands (blocks from tapes,
// files and BASIC texts, headers, saving), the window's settings, playing blocks into the
// tape interface and recording the blocks the emulated program saves.
//
// Threads. Everything here runs on the GUI thread except OnTapeEvent, which the tape interface
// calls on the emulation thread. Event 2 (a record has been sent) is served there at once: the
// next record is taken from the list and the interface restarts before the emulation goes on.
// That work reads the block list, the play cursor and copies of the auto-stop choice and of
// the list cursor, all under the play mutex, and only while a tape plays. Every path of the
// GUI thread that changes the list first stops playing under that mutex (and asks the
// interface to stop, through its request), so the emulation thread never reads a list that is
// being changed. Whatever the emulation thread changes (cursor, progress, an automatic stop,
// a block that failed to load) the window learns through PlayChanged and takes up on the GUI
// thread in SyncPlayState; events 1, 5 and 6 go through the handshake's mailbox.
//
// The GUI thread starts and stops blocks only through the interface's requests. A request is
// carried out at the interface's next clock, so a record still being sent can end in between;
// Play while a record is being sent therefore first stops it, and starts anew once the
// interface is idle (SyncPlayState), so that no end of an old record is taken for the new one.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "basic_program.h"
#include "current_tape.h"
#include "tape_file.h"
#include "tape_handshake.h"
#include "tape_list.h"

class IifTape;

// What the browser asks of its window; every call but PlayChanged comes on the GUI thread.
// The dialogs take a path in (where to start: a file's folder, or none for the program
// folder, with a bare name preset) and give the choice out.
class TapeBrowserUi {
public:
    enum class Answer { kYes, kNo, kCancel };

    // The save dialogs of the list's commands, each asking before an existing file is chosen:
    // "text.SaveTapeDlg" with its PTP filter or its second filter (PMD tapes and raw data),
    // "text.SaveBasicDlg" and "text.SaveBasicRomDlg".
    enum class SaveDialog { kSelectionPtp, kSelectionPmd, kRawData, kBasicText, kBasicRom };

    // The header dialog's fields as a command fills them and, after OK, as the user left them.
    struct HeaderFields {
        std::string number;
        std::string type;
        std::string name;
        uint16_t start = 0;
        uint16_t length = 0;               // shown, never edited
        bool typeAndStartEnabled = true;
    };

    // The open dialog for a tape ("text.OpenTapeDlg").
    virtual bool ChooseTapeToOpen(std::string& path) = 0;
    // The save dialog for a tape ("text.SaveTapeDlg"), asking before an existing file is chosen.
    virtual bool ChooseTapeToSave(std::string& path) = 0;
    // The same dialog for the tape recorded blocks are added to, which asks nothing of an
    // existing file: the browser itself asks before it adds to one ("err.RecordAppend").
    virtual bool ChooseTapeToRecordInto(std::string& path) = 0;
    // The open dialog for a file added as a block ("text.AddFileDlg").
    virtual bool ChooseFileToAdd(std::string& path) = 0;
    // The open dialog for a BASIC program as text ("text.OpenTextFileDlg").
    virtual bool ChooseTextFile(std::string& path) = 0;
    virtual bool ChooseFileToSave(SaveDialog dialog, std::string& path) = 0;
    // The header dialog, modal over the browser; true when it closed with OK.
    virtual bool EditHeader(HeaderFields& fields) = 0;
    // "err.ChangedTape": Yes, No or Cancel.
    virtual Answer AskSaveChanges() = 0;
    // "err.ReplaceChangedTape": a save over the tape's file at path, which another program has
    // replaced or changed since the tape was read; only Yes replaces it.
    virtual Answer AskReplaceChangedTape(std::string_view path) = 0;
    // A question with Yes and No before a save whose tape file would read back otherwise
    // ("err.SaveReadsBack"), or before a recorded block is added to an existing tape
    // ("err.RecordAppend"); only Yes saves. The args fill "%1" and "%2".
    virtual Answer AskSaveAnyway(std::string_view titleKey, std::string_view messageKey, std::string_view arg1,
                                 std::string_view arg2) = 0;
    // "err.ImportBasic": Yes goes on with the import, No shows the log, Cancel ends it.
    virtual Answer AskImportLog(std::string_view textFile, std::string_view logFile) = 0;
    // Opens the file in the desktop's viewer for its kind; false when no program took it (a
    // viewer the program may not start is told in a box of its own, and is not false).
    virtual bool OpenUrl(const std::string& path) = 0;
    // An error box of the browser's language section; arg fills "%1".
    virtual void ShowError(std::string_view titleKey, std::string_view messageKey, std::string_view arg) = 0;
    // A warning box: refused input or a file that cannot be used; the args fill "%1" and "%2".
    virtual void ShowWarning(std::string_view titleKey, std::string_view messageKey, std::string_view arg1,
                             std::string_view arg2 = {}) = 0;
    // A long command runs: the busy pointer on, then off.
    virtual void ShowBusy(bool busy) = 0;
    // The block list was loaded anew: show it, the caption and the controls.
    virtual void ListChanged() = 0;
    // One row's texts and mark changed (a header edited, a checksum repaired).
    virtual void RowChanged(int index) = 0;
    // The play cursor, the buttons' states or the progress changed.
    virtual void ControlsChanged() = 0;
    // Any thread: the playing state moved on; the window calls SyncPlayState on the GUI thread.
    virtual void PlayChanged() = 0;

protected:
    ~TapeBrowserUi() = default;
};

class TapeBrowser {
public:
    static constexpr const char* kSection = "FormTapeBrowser";
    static constexpr const char* kSettingsElement = "TapeBrowser";

    // Auto-stop choices, the items of CbAutoStop
    enum AutoStop : int { kStopAtEnd = 0, kStopAtNextHeader = 1, kStopAtCursor = 2 };

    // Item state images of the list
    enum StateImage : int { kNoImage = -1, kHeaderSumBad = 1, kBodyLengthBad = 2, kBodySumBad = 3 };

    // How edit mode is switched: the button, the window being closed, no sender (a reload
    // that only sets the controls), or the program stopped from outside (edit mode is left
    // asking nothing, the edits dropped unsaved as by the answer No).
    enum class EditRequest { kButton, kClose, kRefresh, kStop };

    using Row = BlockRow;

    // Enabled states of the window's controls.
    struct Controls {
        bool insertTape = false;
        bool newTape = false;
        bool editTape = false;
        bool editDown = false;
        bool saveTape = false;
        bool add = false;
        bool remove = false;
        bool up = false;
        bool down = false;
        bool popUp = false;
        bool play = false;
        bool stop = false;
        bool options = false;   // fast loading, monitoring, the auto-stop choice and its label
    };

    // Enabled states of the list's popup menu for a selection.
    struct PopupItems {
        bool addFileAsHeaderBlock = false;
        bool addFileAsHeadless = false;
        bool editHead = false;
        bool repairBlockCrc = false;
        bool toHeadless = false;
        bool toHeader = false;
        bool delSel = false;
        bool saveAsPtp = false;
        bool saveAsPmd = false;
        bool saveAsRaw = false;
        bool saveAsTxt = false;
        bool createFromTxt = false;
        bool saveAsRom = false;
    };

    // What a file added to the tape becomes: the menu items' Tags.
    enum AddKind : int { kAddAsHeaderBlock = 0, kAddAsHeadless = 1, kAddImportedBasic = 2 };

    // The largest file or program a block can hold.
    static constexpr int64_t kLargestBlockFile = 65535;
    static_assert(kLargestBlockFile == int64_t(kBasicMostProgram), "an imported program fills at most a block");

    // GUI thread. current: the tape file the settings name (made absolute; kept when it exists).
    TapeBrowser(TapeBrowserUi& ui, std::string_view settingsTape = {});
    ~TapeBrowser();
    TapeBrowser(const TapeBrowser&) = delete;
    TapeBrowser& operator=(const TapeBrowser&) = delete;

    // The mailbox the shell's 50 ms step polls (TapeBrowserState); its requests 6, 8 and 10
    // run ChooseRecordTape, AppendRecordedBlock and Stop.
    TapeHandshake& Handshake() { return handshake_; }

    // ---- Settings ----
    // True until the settings have been read (first showing, or first Play or Stop).
    bool SettingsPending() const { return settingsPending_; }
    // Reads "monitoring", "flash" and "auto-stop" of the element, loads the tape with the
    // controls set, and clears the pending flag. The window reads its own position and height.
    void ReadSettings(pugi::xml_node element);
    // Writes the options and the tape file into the element and saves the settings document;
    // nothing while the settings were never read.
    void WriteSettings(pugi::xml_node element, int x, int y, int height);

    // ---- The tape ----
    // The shell's road in: makes the path absolute, and the tape it names current and shown.
    // A name nothing has yet is a tape with no block (the one to record into), as an empty
    // file is; a file that is there but holds no tape is refused with "err.OpenTape" (one larger
    // than a tape is read with "err.LargeTape"), and the tape shown and kept in the settings
    // stays. True when the path became the current tape.
    bool OpenTapeFile(std::string_view path);
    // The open button: stops playing, asks for a file, loads it (refused as above) and puts it
    // in the recent files.
    bool InsertTape();
    void ReloadTape();
    void ToggleEditMode(EditRequest how);
    // The window asks to close: in edit mode edit mode is left as by the button (the question
    // included); false when edit mode is still on.
    bool CloseRequested();

    bool IsEditMode() const { return editMode_; }
    bool IsChanged() const { return changed_; }
    void SetChanged() { changed_ = true; }
    const std::string& CurrentTapeFile() const { return current_.Path(); }
    const TapeBlockList& Blocks() const { return blocks_; }
    int BlockCount() const { return static_cast<int>(blocks_.size()); }
    // The list's row of the block at index; none past the end.
    Row RowAt(int index) const;
    // One column's text of that row, and its fault mark (a state image), each alone.
    std::string RowText(int index, int column) const;
    int RowMark(int index) const;
    std::string Caption() const;
    std::string InfoTip(int index) const;
    // selected: the list's selected item indices, in list order.
    Controls GetControls(const RowRuns& selected = {}) const;

    // ---- Editing (edit mode, except the save commands of the popup) ----
    // Each command works on the list in memory and marks the tape changed; the popup's
    // commands act on the selection (list indices in list order) or its first block, taken
    // when the popup opened. Commands with a dialog mark the window busy (TapeBrowserState 1)
    // or have the emulation paused (5, then 3) while it is open.
    PopupItems GetPopupItems(const RowRuns& selected) const;
    // Also outside edit mode: stops playing and leaves no tape, none for the settings either.
    void NewTape();
    bool AddTape();                              // the blocks of another tape at the end
    // A BASIC program the import made: its temporary file, and the text it was made from.
    struct ImportedProgram {
        std::string file;
        std::string text;
    };
    // A plain file as a header block or a headless one; the BASIC import hands over its
    // program, whose file then belongs to the block and whose text gives the name offered and
    // the one the messages tell.
    bool AddFile(int kind, const ImportedProgram& program = {});
    void DeleteBlocks(const RowRuns& selected);
    // Moves the run of selected blocks one place; returns the moved blocks' new indices.
    RowRuns MoveBlocks(const RowRuns& selected, bool down);
    // The first row to show after a move: the run in the middle when it fits.
    static int FirstRowAfterMove(int first, int count, int visibleRows);
    bool SaveTape();                             // the whole tape as PTP, under a new name
    bool EditHeader(int index);
    void RepairBlockSum(int index);
    void ToHeadless(int index);
    bool ToHeader(int index);
    bool SaveSelection(const RowRuns& selected, TapeFormat format);
    bool SaveRawData(int index);
    bool SaveBasicText(int index);
    bool ImportBasicText();
    bool SaveBasicRom(int index, int loader);   // BasicRomLoader values, the submenu's Tags

    // ---- Playing ----
    // Binds OnTapeEvent as the interface's event callback (and unbinds the one before). The
    // machine assembly hands over none before it deletes an interface; the browser unbinds
    // itself when it goes first.
    void SetTapeInterface(IifTape* tape);
    bool HasTapeInterface() const;
    bool Play();
    void Stop();
    void PlayOrStop();                         // Alt+P
    void MovePlayCursor(int index);            // double click or Space: stops playing first
    bool IsPlayDown() const { return playDown_; }
    int PlayIndex() const;

    bool FlashLoad() const { return flash_; }
    bool ToggleFlashLoad();                    // refused while a tape plays
    bool Monitoring() const { return monitoring_; }
    void ToggleMonitoring();
    int GetAutoStop() const { return autoStop_; }
    void SetAutoStop(int choice);
    void SetListCursor(int index) { listCursor_ = index; }   // the list's item index

    // GUI thread: takes up what the emulation thread changed (an automatic stop, a block that
    // failed to load, the restart of Play) and updates the progress; while a command's box is
    // open, only the progress.
    void SyncPlayState();
    void UpdatePlayProgress() { SyncPlayState(); }
    int Progress() const { return progress_; }
    int ProgressMax() const { return progressMax_; }

    // ---- Recording ----
    bool ChooseRecordTape();
    // Appends count bytes, or with none the block the tape interface recorded, to the current
    // tape file and shows its blocks (ShowAppended).
    bool AppendToTape(const uint8_t* bytes, int count);
    bool AppendRecordedBlock() { return AppendToTape(nullptr, 0); }
    // A copy of the block the tape interface recorded (valid while its event 6 waits); none
    // without an interface.
    std::vector<uint8_t> RecordedBlock() const;
    // Appends such a copy, kept while a box was open (none appends nothing: no bytes would mean
    // the interface's block as it is now).
    bool AppendKeptBlock(const std::vector<uint8_t>& block)
    {
        return !block.empty() && AppendToTape(block.data(), static_cast<int>(block.size()));
    }
    // "err.SaveCut": the save of a block was cut short, at which byte of its body. cut holds
    // the block's header record and its body record's count, as PTP records.
    void TellCutSave(const std::vector<uint8_t>& cut);

    // Emulation thread: the tape interface's event callback.
    bool OnTapeEvent(int code);

    // The enabled state of the Delete, Up and Down buttons for a selection.
    static void ListButtons(bool editMode, const RowRuns& selected, int count, Controls& controls);

private:
    enum class PlayError { kNone, kUnreadable, kTooLong };

    // A file chosen by name made the current tape when it loads; false after its refusal.
    bool TakeTape(const std::string& path);
    // Why a tape file gave no tape: "err.LargeTape" above the size limit, else "err.OpenTape".
    void ShowUnreadTape(const std::string& path, SourceRead read);
    // "err.OverTapeLimit": a save or an append would take the tape at path past the size limit.
    void ShowOverTapeLimit(const std::string& path);
    // "err.AppendNotRead": a block added to the tape at path would not read back, the message
    // naming the check's cause.
    void ShowAppendNotRead(const std::string& path, const TapeAppendCheck& check);
    // After an append into the tape's file: the list shown is brought to what the file holds,
    // from the bytes appended where it held what the file held before them, else read anew.
    void ShowAppended();
    void ShowTape(TapeBlockList blocks);       // the list replaced, playing stopped
    // The list was saved where it cannot be read back from (a pipe, a device) and no copy of it
    // could be kept: it stays shown as it is, unchanged.
    void ShowListAsSaved();
    void ListReplaced();                       // the play cursor on the first block
    void FreeTape();                           // stops playing, frees the list and its temporary files
    void ListEdited(bool enableSave);
    std::optional<TapeBlock> BlockAt(int index) const;
    // Writes blocks to path. A list whose file would read back otherwise (TapeReadBack) is saved
    // only after the question that names the blocks lost or changed says so (kDeclined
    // otherwise, nothing written); a save over the tape's own file asks before it replaces a file
    // that another program has changed since (CurrentTape::Save). asRead, when given, takes the
    // tape as the file written reads back. rows, when given, are the rows of the tape the blocks
    // were copied from (a selection), which the question names them by.
    TapeResult SaveList(const std::string& path, const TapeBlockList& blocks, TapeFormat format,
                        TapeFileIdentity& written, TapeBlockList* asRead = nullptr, const RowRuns* rows = nullptr);
    void ReportWriteFailure(const TapeResult& result);
    // The bytes a block's body holds as a saved tape has them; false, with a message, when
    // its source cannot be read whole.
    bool ReadBody(const TapeBlock& block, std::vector<uint8_t>& body,
                  std::optional<int32_t> lengthField = std::nullopt);
    std::string DefaultFileName(const TapeBlock& block, const char* extension) const;
    bool WriteImportLog(const std::string& logPath, const BasicImport& import);
    // Tokenises the text into a temporary file of this program's own (CreateOwnTemporaryFile);
    // its path, or none when the import ended (a file that cannot be read or written, the log
    // question's No or Cancel).
    std::string ImportToTemporaryFile(const std::string& textFile);
    void StopPlaying();                        // under the play mutex: nothing reads the list after it
    bool StartAtCursor();                      // GUI thread
    PlayError PrepareRecord(int index, bool headerPart, std::vector<uint8_t>& bytes);
    std::string ErrorSubject(int index, PlayError error) const;
    void ShowPlayError(PlayError error, const std::string& what);
    void TakeEmulationStop();                  // SyncPlayState's stop, error and restart
    void OnBlockPlayed();                      // emulation thread
    bool MoveToNextRecord(std::vector<uint8_t>& bytes, PlayError& error);
    // What the handshake kept while the tape played goes to the tape now that it stopped, before
    // anything changes which tape is open; with a box open, the first poll after it does so.
    void CarryOutKept();
    void StopFromEmulation(PlayError error, const std::string& what);
    void UpdateRecordTapeOpen();
    void ResetProgress(int length);

    TapeBrowserUi& ui_;
    TapeHandshake handshake_;

    // GUI thread; read by the emulation thread only under playMutex_ while playing_
    TapeBlockList blocks_;
    CurrentTape current_;
    bool settingsPending_ = true;
    bool changed_ = true;
    bool editMode_ = false;
    bool saveEnabled_ = false;       // SBtnSaveTape after a change in edit mode
    // Temporary sources of deleted blocks, which the list no longer names: deleted when the
    // list is freed.
    std::vector<std::string> discardedSources_;

    // GUI thread
    bool playDown_ = false;          // the Play button is down
    bool restartPending_ = false;    // Play waits for the interface to be idle
    bool flash_ = false;
    bool monitoring_ = false;
    int progress_ = 0;
    int progressMax_ = 0;

    std::atomic<int> autoStop_{kStopAtCursor};
    std::atomic<int> listCursor_{-1};
    std::atomic<int> playLength_{0};

    mutable std::mutex playMutex_;
    IifTape* tape_ = nullptr;
    bool playing_ = false;           // the emulation thread continues with the next record
    int playIndex_ = -1;
    bool headerPart_ = false;        // the record last handed over was a header part
    bool fastLoad_ = false;          // the option as it was when Play was pressed
    bool stoppedByEmulation_ = false;
    PlayError emulationError_ = PlayError::kNone;
    std::string emulationErrorWhat_;
    std::vector<uint8_t> work_;      // the record being handed over
};
