#pragma once
// The action-recording window: a stay-on-top tool window that first asks, modally, how a new
// recording starts (from the machine as it stands or from a snapshot file, bookmarks inside
// the recording or beside it), and then, while recording, shows a thumbnail of the screen of
// every bookmark. A thumbnail is made as it comes into view and goes once it lies far out of
// it, so a recording of many bookmarks shows at once and holds only the pictures near the view.
// Created once at start-up; GUI thread only.

#include <QDialog>

#include <map>
#include <string>

#include "FileCommands.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QToolButton;
class QWidget;
class Recording;
class ScreenPMD85;

class TFormActionRecording : public QDialog {
    Q_OBJECT
public:
    static constexpr int kThumbWidth = 144;
    static constexpr int kThumbHeight = 128;
    static constexpr int kThumbStep = 154;
    static constexpr int kThumbMargin = 10;

    explicit TFormActionRecording(QWidget* parent = nullptr);
    ~TFormActionRecording() override;

    // The set-up panel, shown modally; start carries the choices in and, on OK, out.
    bool ExecuteSetup(RecordingStart& start);
    // The recording panel, shown without blocking.
    void ShowRecording();

    void SetSources(ScreenPMD85* screen, Recording* recorder);
    void AddBookmarkThumb();
    void UpdateBookmarkThumbs();
    void ClearBookmarkThumbs();
    void RemoveLastBookmarkThumb();
    // The thumbnails' places in the row: one per bookmark shown.
    int ThumbCount() const { return thumbCount_; }
    // The thumbnail at index, made now when it has not come into view; null outside the row.
    QLabel* Thumb(int index);
    // The thumbnails made, in view or near it.
    int MadeThumbCount() const { return int(made_.size()); }
    void SavePosition();

    // ---- Handlers
    void RbCurrentPosClick();
    void RbFromExistSnapClick();
    void SbSelectSnapFileClick();

    void done(int result) override;

    QWidget* PanelCreatePRC = nullptr;
    QRadioButton* RbCurrentPos = nullptr;
    QRadioButton* RbFromExistSnap = nullptr;
    QLabel* LblSnapFile = nullptr;
    QLineEdit* EditSnapFile = nullptr;
    QToolButton* SbSelectSnapFile = nullptr;
    QCheckBox* CheckExtSnapFile = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    QWidget* PanelRecording = nullptr;
    QLabel* LblAddBookmark = nullptr;
    QLabel* LblRolback = nullptr;
    QLabel* LblStop = nullptr;
    QScrollArea* ScrlBoxRecording = nullptr;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowPanel(bool setup);
    void EnableSnapFile(bool enabled);
    void ScrollTo(int x);
    void MakeThumbsInView();
    QLabel* MakeThumb(int index);
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool firstShowPending_ = true;
    bool shown_ = false;
    QWidget* thumbBox_ = nullptr;
    int thumbCount_ = 0;
    // The view stays at the row's end as the row and the view change size, until the user
    // scrolls.
    bool followEnd_ = false;
    std::map<int, QLabel*> made_;   // by index
    ScreenPMD85* screen_ = nullptr;
    Recording* recorder_ = nullptr;
};

extern TFormActionRecording* FormActionRecording;
