#pragma once
// The action-recording window: a stay-on-top tool window that first asks, modally, how a new
// recording starts (from the machine as it stands or from a snapshot file, bookmarks inside
// the recording or beside it), and then, while recording, shows a thumbnail of the screen of
// every bookmark. Created once at start-up; GUI thread only.

#include <QDialog>

#include <string>
#include <vector>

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
    int ThumbCount() const { return int(thumbs_.size()); }
    QLabel* Thumb(int index) const { return thumbs_.at(size_t(index)); }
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

    bool firstShowPending_ = true;
    bool shown_ = false;
    QWidget* thumbBox_ = nullptr;
    std::vector<QLabel*> thumbs_;
    ScreenPMD85* screen_ = nullptr;
    Recording* recorder_ = nullptr;
};

extern TFormActionRecording* FormActionRecording;
