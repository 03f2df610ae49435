#pragma once
// Tarnwick's logic, without a window: the tape as a block list with its play cursor, edit
// mode with the changed-tape question, the editing commands, playing the tape through the
// output component and recording from the input component into the current tape file.
//
// Three modes: normal (the tape is played and recorded into), edit mode (the list and its
// popup menu edit the tape, which cannot be played or recorded into) and busy (playing or
// recording). Everything runs on the GUI thread: the components hand their buffers over in
// Pump, which the window calls from a timer while a device is open.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio_io.h"
#include "current_tape.h"
#include "tape_decoder.h"
#include "tape_file.h"
#include "tape_list.h"
#include "tape_player.h"

// What the tape manager asks of its window.
class TapeManagerUi {
public:
    enum class Icon { kNone, kError, kWarning, kQuestion, kInformation };
    enum class Answer { kYes, kNo, kCancel };
    enum class Timer { kTimeCounter, kProcessQueue, kAudioPump };

    // A file dialog as the command sets it up: the filter in "description|patterns" pairs,
    // where it starts and the name it offers.
    struct FileDialog {
        bool save = false;
        std::string title;
        std::string filter;
        std::string defaultExt;
        std::string folder;
        std::string fileName;
        bool overwritePrompt = false;
    };

    // The header dialog's fields as a command fills them and, after OK, as the user left them.
    struct HeaderFields {
        std::string number;
        std::string type;
        std::string name;
        uint16_t start = 0;
        uint16_t length = 0;   // shown, never edited
    };

    // True with the chosen file's path on OK.
    virtual bool RunFileDialog(const FileDialog& dialog, std::string& chosen) = 0;
    // The header dialog, centred over the window; true when it closed with OK.
    virtual bool EditHeader(HeaderFields& fields) = 0;
    // A question with Yes, No and Cancel, titled "Otázka".
    virtual Answer Ask(const std::string& text) = 0;
    // A box with an OK button, titled "Chyba".
    virtual void ShowMessage(Icon icon, const std::string& text) = 0;
    // The list was loaded anew or edited: rows, caption, play cursor and controls.
    virtual void ListChanged() = 0;
    // One row's texts and mark (a header edited, a checksum repaired).
    virtual void RowChanged(int index) = 0;
    // The play cursor or the enabled and pressed states of the controls.
    virtual void ControlsChanged() = 0;
    // The time labels, the recording's labels, shapes and level.
    virtual void StatusChanged() = 0;
    // A recorded block was added: the list's last rows come into view.
    virtual void ScrollToEnd() = 0;
    virtual void SetTimer(Timer timer, bool on) = 0;

protected:
    ~TapeManagerUi() = default;
};

class TapeManager : private TapePlayerHost, private TapeDecoder::Sink {
public:
    // Item state images of the list; image 0 marks the play cursor.
    enum StateImage : int { kNoImage = -1, kHeaderSumBad = 1, kBodyLengthBad = 2, kBodySumBad = 3 };
    // What a file added to the tape becomes: the popup items' Tags.
    enum AddKind : int { kAddAsHeaderBlock = 0, kAddAsHeadless = 1 };
    static constexpr int64_t kLargestAddedFile = 65535;

    using Row = BlockRow;   // "05/? GAME    ", "9217 (2401h)", ...

    // Enabled (and pressed) states of the window's controls.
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
        bool play = false;
        bool stop = false;
        bool playDown = false;
        bool checkPhase = false;
        bool autoStop = false;        // the choice and its label
        bool record = false;
        bool stopRecord = false;
        bool recordDown = false;
        bool multiSelect = false;     // and the popup menu: edit mode only
    };

    // Enabled states of the popup menu for a selection.
    struct PopupItems {
        bool addFileAsHeaderBlock = false;
        bool addFileAsHeadless = false;
        bool editHead = false;
        bool repairBlockCrc = false;
        bool delSel = false;
        bool saveAsPtp = false;
        bool saveAsPmd = false;
        bool saveAsRaw = false;
    };

    TapeManager(TapeManagerUi& ui, AudioBackend& backend);
    ~TapeManager();
    TapeManager(const TapeManager&) = delete;
    TapeManager& operator=(const TapeManager&) = delete;

    // The window's creation: the empty tape in normal mode.
    void Create();

    // ---- The tape ----
    // The open button. A name that is there but gives no tape (a pipe, a device, a file that
    // cannot be read) is refused with its message, and the tape shown stays.
    void InsertTape();
    void NewTape();
    // The edit button (byClick), or a reload that only sets the controls: the mode stays.
    void ToggleEditMode(bool byClick);
    // The window asks to close: playing and recording stop at once; in edit mode it is left
    // as by the button (the question included). False when edit mode is still on.
    bool CloseRequested();
    // The program is stopped from outside: playing and recording stop at once, and edit mode
    // is left asking nothing, its edits unsaved as by the answer No, so that the window's close
    // goes through.
    void EndForStop();

    bool IsEditMode() const { return editMode_; }
    bool IsChanged() const { return changed_; }
    bool IsPlaying() const { return playing_; }
    bool IsRecording() const { return recording_; }
    const std::string& CurrentTapeFile() const { return current_.Path(); }
    const TapeBlockList& Blocks() const { return blocks_; }
    int BlockCount() const override { return static_cast<int>(blocks_.size()); }
    int PlayIndex() const override { return playIndex_; }
    // The list's row of the block at index; none past the end.
    Row RowAt(int index) const;
    // One column's text of that row, and its fault mark (a state image), each alone.
    std::string RowText(int index, int column) const;
    int RowMark(int index) const;
    std::string Caption() const;
    std::string InfoTip(int index) const;
    // selected: the list's selected rows, in list order.
    Controls GetControls(const RowRuns& selected = {}) const;

    // ---- Editing (edit mode; saving a selection or a block's data also outside it) ----
    PopupItems GetPopupItems(const RowRuns& selected) const;
    bool SaveTape();                             // the whole tape as PTP
    bool AddTape();                              // another tape's blocks at the end
    bool AddFile(int kind);                      // an AddKind
    void DeleteBlocks(const RowRuns& selected);
    // Moves the run of selected rows one place; the moved rows' new indices.
    RowRuns MoveBlocks(const RowRuns& selected, bool down);
    bool EditHeader(int index);
    void RepairBlockSum(int index);
    bool SaveSelection(const RowRuns& selected, TapeFormat format);
    bool SaveRawData(int index);

    // ---- Playing ----
    void Play();
    // With atOnce (the Stop button) the sound is cut; otherwise the queued buffers play out.
    void Stop(bool atOnce);
    void MovePlayCursor(int index);              // a double click: stops gracefully first
    void SetPhaseSwapped(bool swapped);
    void SetAutoStop(int choice);
    int AutoStop() const override { return autoStop_; }
    void SetListCursor(int index) { listCursor_ = index; }
    void TimeCounterTick();                      // every 300 ms while a block plays
    const std::string& TimePlayed() const { return timePlayed_; }
    const std::string& TimeTotal() const { return timeTotal_; }

    // ---- Recording ----
    void Record();
    void StopRecording();
    void ProcessQueueTick();                     // every 300 ms while recording
    const TapeDecoder& Decoder() const { return decoder_; }

    // ---- Devices ----
    // The window's pump timer: false once no device is open any more.
    bool PumpAudio();

private:
    // TapePlayerHost
    TapeBlock BlockAt(int index) const override { return blocks_[static_cast<size_t>(index)]; }
    void SelectPlayBlock(int index) override;
    int ListCursor() const override { return listCursor_; }
    double OutputTime() const override { return audioOut_.ElapsedTime(); }
    void TimeCounterRunning(bool on) override { ui_.SetTimer(TapeManagerUi::Timer::kTimeCounter, on); }
    void ShowTime(const std::string& played, const std::string& total) override;
    void StopGracefully() override { Stop(false); }
    void SourceUnreadable(const std::string& path) override;

    // TapeDecoder::Sink
    bool AppendRecord(const uint8_t* bytes, size_t count) override;
    void RecordsChanged() override;
    // Whole blocks recorded, appended to the tape's file.
    bool AppendBlock(const uint8_t* bytes, size_t count);

    // ToggleEditMode; without ask a change is dropped as by the answer No.
    void SwitchEditMode(bool byClick, bool ask);
    void ReloadTape();
    // Why a tape file gave no tape: larger than a tape is read, or no tape.
    void ShowUnreadTape(const std::string& path, SourceRead read);
    void ShowTape(TapeBlockList blocks);        // the list replaced, playing stopped
    void RefreshTapeList();
    void FreeTape();
    void ListEdited(bool enableSave);
    std::optional<TapeBlock> Block(int index) const;
    // Writes blocks to path. A list whose file would read back otherwise (TapeReadBack) is saved
    // only after the Yes of the question that names the blocks lost or changed (kDeclined
    // otherwise, nothing written); a save over the tape's own file asks before it replaces a file
    // that another program has changed since (CurrentTape::Save). asRead, when given, takes the
    // tape as the file written reads back. rows, when given, are the rows of the tape the blocks
    // were copied from (a selection), which the question names them by.
    TapeResult SaveList(const std::string& path, const TapeBlockList& blocks, TapeFormat format,
                        TapeFileIdentity& written, TapeBlockList* asRead = nullptr, const RowRuns* rows = nullptr);
    void ReportWriteFailure(const TapeResult& result, const std::string& target);
    void StopRecordingAtOnce();
    // The open or save dialog starting at the path; true with the file chosen. A save dialog asks
    // before an existing file is chosen unless the file is to be added to (appending).
    bool ChooseFile(bool save, const std::string& at, const char* title, const char* filter, const char* defaultExt,
                    std::string& chosen, bool appending = false);
    std::string CurrentFolder() const;

    TapeManagerUi& ui_;

    TapeBlockList blocks_;
    CurrentTape current_;
    int playIndex_ = -1;
    bool changed_ = true;
    bool editMode_ = false;
    bool saveEnabled_ = false;

    bool playing_ = false;          // the Play button's Tag
    int autoStop_ = TapePlayer::kStopAtNextHeader;
    int listCursor_ = -1;
    std::string timePlayed_ = "0:00";
    std::string timeTotal_ = "/ 0:00";

    bool recording_ = false;        // the Record button's Tag
    bool recordFlag_ = false;       // buffers are taken
    bool decoding_ = false;         // a tick runs the decoder: a nested one waits
    // The file the records go into, as the last one left it; another file at its name ends the
    // recording (recordTapeLost_) with the tape's error.
    TapeFileIdentity recordTape_;
    bool recordTapeLost_ = false;
    // A header record recorded, written with its body once that comes, or as it is at the stop.
    std::vector<uint8_t> headerWaiting_;

    TapePlayer player_;
    TapeDecoder decoder_;
    // After the player and the decoder, which their handlers call: they go first.
    TAudioOut audioOut_;
    TAudioIn audioIn_;
};
