#pragma once
// The tape browser window: a stay-on-top tool window over TapeBrowser (tape_browser.h), which
// holds its logic. It lists the tape's blocks with their faults and the play cursor, and holds
// the buttons for opening, editing, playing and stopping the tape and the playing options.
// Created once at start-up, then only shown and hidden.
//
// The emulation thread never touches it: what the tape interface's events change comes here
// as a queued call, and the shell's 50 ms step calls UpdatePlayProgress and polls Handshake().

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QWidget>

#include "ToolHooks.h"
#include "tape_browser.h"

class IifTape;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class TFormEditTapeHeader;
class QProgressBar;
class QToolButton;
class LazyListModel;
class LazyListView;

class TFormTapeBrowser : public QWidget, public TapeBrowserHook, private TapeBrowserUi {
    Q_OBJECT
public:
    explicit TFormTapeBrowser(QWidget* parent = nullptr);
    ~TFormTapeBrowser() override;

    // ---- What the runtime calls (TapeBrowserHook) ----
    void SetTapeInterface(IifTape* tape) override;
    // False on a model without a tape interface: the window is hidden.
    void SetAvailable(bool available) override;
    bool IsPlayDown() const override { return logic_->IsPlayDown(); }
    void UpdatePlayProgress() override;
    bool ChooseRecordTape() override { return logic_->ChooseRecordTape(); }
    bool AppendRecordedBlock() override { return logic_->AppendRecordedBlock(); }
    void StopPlaying() override { SBtnStopClick(); }
    std::vector<uint8_t> CopyRecordedBlock() override { return logic_->RecordedBlock(); }
    bool AppendKeptBlock(const std::vector<uint8_t>& block) override { return logic_->AppendKeptBlock(block); }
    void TellCutSave(const std::vector<uint8_t>& cut) override { logic_->TellCutSave(cut); }

    // ---- What the main window calls ----
    // A ".ptp" or ".pmd" file from the File menu, the recent files or the command line; the
    // shell calls it only outside edit mode, then shows the window.
    bool OpenTapeFile(const std::string& path);   // false: refused, with its message
    bool IsEditMode() const { return logic_->IsEditMode(); }
    // The program is stopped: edit mode ends asking nothing, the edits unsaved; the tape stays
    // as last saved.
    void LeaveEditModeUnsaved();
    bool IsAvailable() const { return available_; }
    const std::string& CurrentTapeFile() const { return logic_->CurrentTapeFile(); }
    // The video RAM command's block: a header record and a body record in PTP form.
    bool AppendToTape(const uint8_t* bytes, int count) { return logic_->AppendToTape(bytes, count); }
    void PlayOrStop();      // Alt+P
    // The menu item and tool button: shows the window, or hides it; in edit mode it beeps.
    void ShowOrHide();
    // Handed to Runtime::SetTapeBrowser together with the window.
    TapeHandshake& Handshake() { return logic_->Handshake(); }
    TapeBrowser& Logic() { return *logic_; }

    TFormEditTapeHeader& HeaderDialog() { return *headerDialog_; }

    // ---- Handlers ----
    void SBtnInsertTapeClick();
    void SBtnNewTapeClick();
    void SBtnEditTapeClick();
    void SBtnSaveTapeClick();
    void SBtnAddClick();
    void SBtnDeleteClick();                // also the popup's PiDelSel
    void SBtnDownUpClick(bool down);
    void SBtnPopUpClick();
    void SBtnPlayClick();
    void SBtnStopClick();
    void SBtnFlashLoadClick();
    void SBtnMonitClick();
    void ListViewTapeDblClick();
    // The popup menu opens: its items follow the selection, whose first block the single-block
    // commands then act on.
    void PopupMenuPopup();
    void PiAddFileToTapeClick(int tag);    // 0 header block, 1 headless
    void PiEditHeadClick();
    void PiRepairBlockCRCClick();
    void PiToHeadlessClick();
    void PiToHeaderClick();
    void PiSaveAsPTPClick(int tag);        // 1 PTP, 0 PMD
    void PiSaveAsRawClick();
    void PiSaveAsTxtClick();
    void PiCreateFromTxtClick();
    void PiSaveAsRomClick(int tag);        // the BASIC versions, 1 to 4

    void setVisible(bool visible) override;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // TapeBrowserUi
    bool ChooseTapeToOpen(std::string& path) override;
    bool ChooseTapeToSave(std::string& path) override;
    bool ChooseTapeToRecordInto(std::string& path) override;
    bool ChooseFileToAdd(std::string& path) override;
    bool ChooseTextFile(std::string& path) override;
    bool ChooseFileToSave(SaveDialog dialog, std::string& path) override;
    bool EditHeader(HeaderFields& fields) override;
    Answer AskSaveChanges() override;
    Answer AskReplaceChangedTape(std::string_view path) override;
    Answer AskSaveAnyway(std::string_view titleKey, std::string_view messageKey, std::string_view arg1,
                         std::string_view arg2) override;
    Answer AskImportLog(std::string_view textFile, std::string_view logFile) override;
    bool OpenUrl(const std::string& path) override;
    void ShowError(std::string_view titleKey, std::string_view messageKey, std::string_view arg) override;
    void ShowWarning(std::string_view titleKey, std::string_view messageKey, std::string_view arg1,
                     std::string_view arg2) override;
    void ShowBusy(bool busy) override;
    void ListChanged() override;
    void RowChanged(int index) override;
    void ControlsChanged() override;
    void PlayChanged() override;

    void BuildPopupMenu();
    QAction* PopupItem(QMenu* menu, const char* name, const char* caption, int tag = 0);
    // What the list shows of a block, each alone: a column's text, its mark beside the play
    // cursor, its tip.
    QString TapeText(int row, int column) const;
    QIcon TapeIcon(int row) const;
    QString TapeTip(int row) const;
    void SelectRows(const RowRuns& rows);
    int FirstSelected() const;
    void ReadSettingsOnce();
    void SaveSettings();
    void RefreshTapeList();
    // Each column as wide as the texts in view ask, at least its floor.
    void FitTapeColumns();
    void ShowPlayCursor();
    void ShowControls();
    void ShowOptions();
    RowRuns SelectedRows() const;
    void TakePlayChanges();
    bool FormShortCut(QKeyEvent* key);

    std::unique_ptr<TapeBrowser> logic_;
    std::atomic<bool> playChangePosted_{false};
    int shownPlayRow_ = -1;
    bool available_ = true;
    RowRuns popupSelection_;   // the selection when the popup opened
    // The marks of the list's first column, made once: each fault or none, with the play cursor
    // or without.
    std::array<QIcon, 8> marks_;
    TFormEditTapeHeader* headerDialog_;

    QToolButton* SBtnInsertTape;
    QToolButton* SBtnNewTape;
    QToolButton* SBtnEditTape;
    QToolButton* SBtnSaveTape;
    QToolButton* SBtnAdd;
    QToolButton* SBtnDelete;
    QToolButton* SBtnUp;
    QToolButton* SBtnDown;
    QToolButton* SBtnPopUp;
    QToolButton* SBtnStop;
    QToolButton* SBtnPlay;
    QToolButton* SBtnFlashLoad;
    QToolButton* SBtnMonit;
    QLabel* LblAutoStop;
    QComboBox* CbAutoStop;
    LazyListView* ListViewTape;
    LazyListModel* tapeRows_;
    QProgressBar* ProgressBar;

    QMenu* PopupMenu;
    QAction* PiAddFileAsHeaderBlock;
    QAction* PiAddFileAsHeadless;
    QAction* PiEditHead;
    QAction* PiRepairBlockCRC;
    QAction* PiToHeadless;
    QAction* PiToHeader;
    QAction* PiDelSel;
    QAction* PiSaveAsPTP;
    QAction* PiSaveAsPmd;
    QAction* PiSaveAsRaw;
    QAction* PiSaveAsTxt;
    QAction* PiCreateFromTxt;
    QMenu* PiSaveAsRom;
};

// The window created at start-up.
extern TFormTapeBrowser* FormTapeBrowser;
