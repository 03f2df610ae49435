#pragma once
// Tarnwick's window: the blocks of a tape with their faults and the play cursor, the buttons
// that open, edit and save the tape, play it through the sound card and record into it, and
// what the recording shows. A thin layer over TapeManager (tape_manager.h), which holds the
// logic; the devices come from the back-end it is given.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QWidget>

#include "tape_manager.h"
#include "common/command_guard.h"

class AudioBackend;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class QToolButton;
class LazyListModel;
class LazyListView;
class TFormEditTapeHeader;

class TFormTapeBrowser : public QWidget, private TapeManagerUi {
    Q_OBJECT
public:
    explicit TFormTapeBrowser(AudioBackend& backend, QWidget* parent = nullptr);
    ~TFormTapeBrowser() override;

    TapeManager& Logic() { return *logic_; }
    // The program is stopped from outside: the window closes asking nothing, the tape's edits
    // unsaved.
    void CloseOnStop();
    TFormEditTapeHeader& HeaderDialog() { return *headerDialog_; }

    // ---- Handlers ----
    void SBtnInsertTapeClick();
    void SBtnNewTapeClick();
    void SBtnEditTapeClick();
    void SBtnSaveTapeClick();
    void SBtnAddClick();
    void SBtnDeleteClick();                 // also the popup's PiDelSel
    void SBtnDownUpClick(bool down);
    void ListViewTapeClick();               // the selection changed
    void ListViewTapeDblClick();
    void SBtnPlayClick();
    void SBtnStopClick();
    void CheckPhaseClick();
    void SBtnRecClick();
    void SBtnStopRecClick();
    void PopupMenuPopup();
    void PiAddFileToTapeClick(int tag);     // 0 header block, 1 headless
    void PiEditHeadClick();
    void PiRepairBlockCRCClick();
    void PiSaveAsPTPClick(int tag);         // 1 PTP, 0 PMD
    void PiSaveAsRawClick();
    void TimeCounterTimer();
    void ProcessQueueTimer();
    void MiAboutClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // TapeManagerUi
    bool RunFileDialog(const FileDialog& dialog, std::string& chosen) override;
    bool EditHeader(HeaderFields& fields) override;
    Answer Ask(const std::string& text) override;
    void ShowMessage(Icon icon, const std::string& text) override;
    void ListChanged() override;
    void RowChanged(int index) override;
    void ControlsChanged() override;
    void StatusChanged() override;
    void ScrollToEnd() override;
    void SetTimer(Timer timer, bool on) override;

    void BuildPopupMenu();
    void RefreshTapeList();
    // What the list shows of a block, each alone: a column's text, its mark beside the play
    // cursor, its tip.
    QString TapeText(int row, int column) const;
    QIcon TapeIcon(int row) const;
    QString TapeTip(int row) const;
    void ShowPlayCursor();
    void ShowControls();
    void SelectRows(const RowRuns& rows);
    RowRuns SelectedRows() const;
    int FirstSelected() const;
    void PumpAudio();
    // The close asked while a box or dialog was open, once none is.
    void CloseAskedMeanwhile();

    std::unique_ptr<TapeManager> logic_;
    TFormEditTapeHeader* headerDialog_;
    RowRuns popupSelection_;   // the selection when the popup opened
    int shownPlayRow_ = -1;
    // The marks of the list's first column, made once: each fault or none, with the play cursor
    // or without.
    std::array<QIcon, 8> marks_;
    bool selectingRows_ = false;        // the selection is set here, not by the user
    bool closeAsked_ = false;           // while a box or dialog was open
    CommandUnderWay::EndListener commandsEnded_;

    QToolButton* SBtnInsertTape;
    QToolButton* SBtnNewTape;
    QToolButton* SBtnEditTape;
    QToolButton* SBtnSaveTape;
    QToolButton* SBtnAdd;
    QToolButton* SBtnDelete;
    QToolButton* SBtnUp;
    QToolButton* SBtnDown;
    QToolButton* SBtnAbout;
    LazyListView* ListViewTape;
    LazyListModel* tapeRows_;
    QToolButton* SBtnStop;
    QToolButton* SBtnPlay;
    QLabel* LblTimeElapsed;
    QLabel* LblTimeTotal;
    QCheckBox* CheckPhase;
    QLabel* LblAutoStop;
    QComboBox* CbAutoStop;
    QToolButton* SBtnStopRec;
    QToolButton* SBtnRec;
    QFrame* ShapeLoadState;
    QLabel* LblLoading;
    QLabel* LblBytesLoaded;
    QLabel* LblError;
    QLabel* LblInfo;
    QLabel* LblInfo2;
    QFrame* ShapeLevelOut;
    QProgressBar* ProgressBarLevel;

    QMenu* PopupMenu;
    QAction* PiAddFileAsHeaderBlock;
    QAction* PiAddFileAsHeadless;
    QAction* PiEditHead;
    QAction* PiRepairBlockCRC;
    QAction* PiDelSel;
    QAction* PiSaveAsPTP;
    QAction* PiSaveAsPmd;
    QAction* PiSaveAsRaw;
    QAction* MiAbout;

    QTimer* TimerProcessQueue;
    QTimer* TimerTimeCounter;
    QTimer* TimerAudioPump;      // takes up the devices' buffers while one is open
};
