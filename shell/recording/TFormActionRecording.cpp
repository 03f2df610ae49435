/*
 * Runs the action-recording window in two modes: a modal set-up panel whose OK is refused while a
 * snapshot is asked for but not chosen, and a recording panel with a horizontal row of bookmark
 * thumbnails. The owner hands in the screen and the recorder through SetSources, then calls the
 * bookmark methods as bookmarks are added, rolled back or cleared. These methods change only
 * thumbCount_ and the row's width; ScrollTo and MakeThumbsInView then make the labels near the
 * view and delete the far ones, keeping made_ in step. The window's position is restored before
 * its first show and stored on close or destruction once it has been shown.
 */
#include "TFormActionRecording.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "Recording.h"
#include "ScreenPMD85.h"
#include "ScreenPalette.h"
#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/ui/window_position.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/message_box.h"
#include "common/ui/modal_window.h"

// Set by the constructor and cleared by the destructor, but only while it still points at that
// window.
TFormActionRecording* FormActionRecording = nullptr;

namespace {

constexpr const char* kSection = "FormActionRecording";

// Turns a rendered picture of palette indices into a 144 by 128 image, stretched to that size
// whatever the picture's own aspect.
QImage ThumbImage(const ScreenPicture& picture)
{
    QImage image(picture.width, picture.height, QImage::Format_Indexed8);
    QList<QRgb> table;
    // Each palette entry packs red, green and blue as 0xRRGGBB; the shifts split it into the three
    // channels of the colour table.
    for (int i = 0; i < kScreenPaletteSize; ++i)
        table.push_back(qRgb((ScreenPalette[i] >> 16) & 0xFF, (ScreenPalette[i] >> 8) & 0xFF, ScreenPalette[i] & 0xFF));
    image.setColorTable(table);
    // One Indexed8 scan line holds one byte per pixel, so each row copies width indices from the
    // picture's row-major pixels.
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.pixels.data() + size_t(y) * size_t(picture.width), size_t(picture.width), image.scanLine(y));
    return image.scaled(TFormActionRecording::kThumbWidth, TFormActionRecording::kThumbHeight, Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

}  // namespace

TFormActionRecording::TFormActionRecording(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormActionRecording"));
    setWindowTitle(QStringLiteral("Záznam akcií"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Other code reaches the window through this global, so it is set as soon as the window
    // exists.
    FormActionRecording = this;

    auto* layout = new QVBoxLayout(this);

    PanelCreatePRC = new QWidget(this);
    PanelCreatePRC->setObjectName(QStringLiteral("PanelCreatePRC"));
    auto* create = new QGridLayout(PanelCreatePRC);
    RbCurrentPos = new QRadioButton(QStringLiteral("Začať od aktuálneho stavu"), PanelCreatePRC);
    RbCurrentPos->setObjectName(QStringLiteral("RbCurrentPos"));
    RbCurrentPos->setChecked(true);
    RbFromExistSnap = new QRadioButton(QStringLiteral("Začať z existujúceho snapshotu"), PanelCreatePRC);
    RbFromExistSnap->setObjectName(QStringLiteral("RbFromExistSnap"));
    LblSnapFile = new QLabel(QStringLiteral("Snapshot:"), PanelCreatePRC);
    LblSnapFile->setObjectName(QStringLiteral("LblSnapFile"));
    EditSnapFile = new QLineEdit(PanelCreatePRC);
    EditSnapFile->setObjectName(QStringLiteral("EditSnapFile"));
    EditSnapFile->setReadOnly(true);
    SbSelectSnapFile = new QToolButton(PanelCreatePRC);
    SbSelectSnapFile->setObjectName(QStringLiteral("SbSelectSnapFile"));
    SbSelectSnapFile->setText(QStringLiteral("..."));
    CheckExtSnapFile = new QCheckBox(QStringLiteral("Snapshoty ukladať ako samostatné súbory"), PanelCreatePRC);
    CheckExtSnapFile->setObjectName(QStringLiteral("CheckExtSnapFile"));
    BtnOK = new QPushButton(QStringLiteral("OK"), PanelCreatePRC);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Zrušiť"), PanelCreatePRC);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    create->addWidget(RbCurrentPos, 0, 0, 1, 3);
    create->addWidget(RbFromExistSnap, 1, 0, 1, 3);
    create->addWidget(LblSnapFile, 2, 0);
    create->addWidget(EditSnapFile, 2, 1);
    create->addWidget(SbSelectSnapFile, 2, 2);
    create->addWidget(CheckExtSnapFile, 3, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    create->addLayout(buttons, 4, 0, 1, 3);
    layout->addWidget(PanelCreatePRC);

    PanelRecording = new QWidget(this);
    PanelRecording->setObjectName(QStringLiteral("PanelRecording"));
    auto* recording = new QVBoxLayout(PanelRecording);
    LblAddBookmark = new QLabel(QStringLiteral("Alt+Insert: pridať záložku"), PanelRecording);
    LblAddBookmark->setObjectName(QStringLiteral("LblAddBookmark"));
    LblRolback = new QLabel(QStringLiteral("Alt+Del: návrat na poslednú záložku"), PanelRecording);
    LblRolback->setObjectName(QStringLiteral("LblRolback"));
    LblStop = new QLabel(QStringLiteral("Alt+Break: ukončiť záznam"), PanelRecording);
    LblStop->setObjectName(QStringLiteral("LblStop"));
    ScrlBoxRecording = new QScrollArea(PanelRecording);
    ScrlBoxRecording->setObjectName(QStringLiteral("ScrlBoxRecording"));
    ScrlBoxRecording->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrlBoxRecording->horizontalScrollBar()->setSingleStep(kThumbStep);
    // The minimum width, 3 * 154 + 10 = 472, fits three thumbnails; the height, 128 + 2 * 10 + 20
    // = 168, leaves room for the margins and the horizontal bar.
    ScrlBoxRecording->setMinimumSize(kThumbStep * 3 + kThumbMargin, kThumbHeight + 2 * kThumbMargin + 20);
    // The row is created without a parent; setWidget hands it to the scroll area. Its first width,
    // one margin, is that of an empty row.
    thumbBox_ = new QWidget;
    thumbBox_->resize(kThumbMargin, kThumbHeight + 2 * kThumbMargin);
    ScrlBoxRecording->setWidget(thumbBox_);
    for (QLabel* label : {LblAddBookmark, LblRolback, LblStop})
        recording->addWidget(label);
    recording->addWidget(ScrlBoxRecording, 1);
    layout->addWidget(PanelRecording);
    PanelRecording->hide();

    // The dialog starts on the current state, so the snapshot field starts disabled.
    EnableSnapFile(false);
    // toggled fires for the button turning off as well; only the one turning on acts.
    connect(RbCurrentPos, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RbCurrentPosClick();
    });
    connect(RbFromExistSnap, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RbFromExistSnapClick();
    });
    connect(SbSelectSnapFile, &QToolButton::clicked, this, &TFormActionRecording::SbSelectSnapFileClick);
    QScrollBar* bar = ScrlBoxRecording->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &TFormActionRecording::MakeThumbsInView);
    // A hidden row takes its new size only as it is shown.
    connect(
        bar, &QScrollBar::rangeChanged, this,
        [this, bar] {
            // Queued, so it runs only after the range change has settled; jumping to the new
            // maximum here keeps the last thumbnail in view while the row grows.
            if (followEnd_)
                bar->setValue(bar->maximum());
            MakeThumbsInView();
        },
        Qt::QueuedConnection);
    // actionTriggered comes only from the user working the bar, not from setValue, so only the
    // user's scrolling stops the view from following the end.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { followEnd_ = false; });
    // A resized viewport shows a different number of thumbnails; eventFilter catches that.
    ScrlBoxRecording->viewport()->installEventFilter(this);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The labels are deleted before the dialog's children go; the position is stored only when the
// window has been shown.
TFormActionRecording::~TFormActionRecording()
{
    ClearBookmarkThumbs();
    if (shown_)
        SavePosition();
    if (FormActionRecording == this)
        FormActionRecording = nullptr;
}

void TFormActionRecording::ShowPanel(bool setup)
{
    PanelCreatePRC->setVisible(setup);
    PanelRecording->setVisible(!setup);
    // The window shrinks or grows to whichever panel is now visible.
    adjustSize();
}

// The radio choice and the file field keep what they held after the previous call; only the
// checkbox is set from start. On Cancel or close, start is left as it was.
bool TFormActionRecording::ExecuteSetup(RecordingStart& start)
{
    CheckExtSnapFile->setChecked(start.separateSnapshots);
    ShowPanel(true);
    if (ExecModal(*this) != QDialog::Accepted)
        return false;
    start.fromSnapshot = RbFromExistSnap->isChecked();
    start.snapshotFile = EditSnapFile->text().toStdString();
    start.separateSnapshots = CheckExtSnapFile->isChecked();
    return true;
}

void TFormActionRecording::ShowRecording()
{
    ShowPanel(false);
    show();
}

void TFormActionRecording::EnableSnapFile(bool enabled)
{
    LblSnapFile->setEnabled(enabled);
    EditSnapFile->setEnabled(enabled);
    SbSelectSnapFile->setEnabled(enabled);
}

void TFormActionRecording::RbCurrentPosClick() { EnableSnapFile(false); }

void TFormActionRecording::RbFromExistSnapClick() { EnableSnapFile(true); }

void TFormActionRecording::SbSelectSnapFileClick()
{
    std::string path = EditSnapFile->text().toStdString();
    // With the field empty, the dialog starts at the snapshot path stored in the settings; the
    // chosen file is shown relative.
    if (path.empty())
        XmlReadText(XmlFindNode(SettingsNodes, "Snapshot"), path);
    path = MakeAbsolutePath(path);
    if (ExecuteOpenDialog(this, LangText(kSection, "text.OpenSnapDlg.Title"), LangText(kSection, "text.OpenSnapDlg.FilterSnap"),
                          "psn", path))
        EditSnapFile->setText(QString::fromStdString(MakeRelativePath(path)));
}

void TFormActionRecording::done(int result)
{
    // OK with a snapshot asked for but none chosen keeps the window open.
    if (result == QDialog::Accepted && EditSnapFile->isEnabled() && EditSnapFile->text().isEmpty()) {
        ShowLangMessage(this, kSection, "err.SnapFile.Title", "err.SnapFile.Message", BoxIcon::Error);
        // Not calling QDialog::done leaves the modal loop running, so the user can still pick a
        // file or cancel.
        return;
    }
    QDialog::done(result);
}

// ---------------------------------------------------------------- thumbnails

void TFormActionRecording::SetSources(ScreenPMD85* screen, Recording* recorder)
{
    // Neither pointer is owned. Until both are set, no thumbnail is made and the bookmark methods
    // leave the count alone.
    screen_ = screen;
    recorder_ = recorder;
}

// x < 0 means the row's end. The row is 10 + 154 per thumbnail wide: four thumbnails give 626.
void TFormActionRecording::ScrollTo(int x)
{
    thumbBox_->resize(kThumbMargin + kThumbStep * thumbCount_, kThumbHeight + 2 * kThumbMargin);
    QScrollBar* bar = ScrlBoxRecording->horizontalScrollBar();
    // Setting the value can come before the bar's range has caught up with the resize; followEnd_
    // lets the queued rangeChanged handler finish the move to the end.
    followEnd_ = x < 0;
    bar->setValue(x < 0 ? bar->maximum() : x);
    MakeThumbsInView();
}

// Only resizes of the viewport matter here; every event still goes on to QDialog.
bool TFormActionRecording::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ScrlBoxRecording->viewport() && event->type() == QEvent::Resize)
        MakeThumbsInView();
    return QDialog::eventFilter(watched, event);
}

// The thumbnails that the view shows, and one on either side of it, are made; those more than a
// view's width away go.
void TFormActionRecording::MakeThumbsInView()
{
    // Also guards calls that come before the row exists.
    if (!thumbBox_)
        return;
    const int left = ScrlBoxRecording->horizontalScrollBar()->value();
    const int width = std::max(1, ScrlBoxRecording->viewport()->width());
    // With the bar at 0 and a 472-wide view: first = max(0, (0 - 10) / 154 - 1) = 0 and last =
    // (472 - 10) / 154 + 1 = 4, so keep is 5 and labels from -5 to 9 stay.
    const int first = std::max(0, (left - kThumbMargin) / kThumbStep - 1);
    const int last = std::min(thumbCount_ - 1, (left + width - kThumbMargin) / kThumbStep + 1);
    const int keep = last - first + 1;
    for (auto it = made_.begin(); it != made_.end();) {
        // Labels at or past thumbCount_ go as well, so after the count drops, none is left beyond
        // the row; with a count of 0, last is -1 and every label goes.
        if (it->first < first - keep || it->first > last + keep || it->first >= thumbCount_) {
            delete it->second;
            it = made_.erase(it);
        } else {
            ++it;
        }
    }
    // Only places without a label are made, so a label that stays is never rebuilt.
    for (int index = first; index <= last; ++index)
        if (!made_.count(index))
            MakeThumb(index);
}

QLabel* TFormActionRecording::Thumb(int index)
{
    if (index < 0 || index >= thumbCount_)
        return nullptr;
    const auto it = made_.find(index);
    // Also null when the sources are not set, as MakeThumb then makes nothing.
    return it != made_.end() ? it->second : MakeThumb(index);
}

// At the thumbnail's place in the row, its Tag the bookmark's index; black when the bookmark's
// screen cannot be read.
QLabel* TFormActionRecording::MakeThumb(int index)
{
    // Without both sources nothing is made and made_ is unchanged.
    if (!screen_ || !recorder_)
        return nullptr;
    auto* thumb = new QLabel(thumbBox_);
    thumb->setObjectName(QStringLiteral("Thumb%1").arg(index));
    thumb->setProperty("tag", index);
    thumb->setGeometry(kThumbMargin + kThumbStep * index, kThumbMargin, kThumbWidth, kThumbHeight);
    // Entered before the picture is read, so a bookmark whose screen fails still gets a tracked,
    // black label.
    made_[index] = thumb;

    // The bookmark's video memory is read into a zeroed buffer of 16384 bytes.
    std::vector<uint8_t> vram(16384, 0);
    ScreenPicture picture;
    QPixmap pixmap(kThumbWidth, kThumbHeight);
    pixmap.fill(Qt::black);
    // The picture is made apart from the screen's own, so its blink phase stays as it was.
    if (recorder_->ReadBookmarkVram(index, vram.data()) && screen_->RenderPicture(vram.data(), picture) &&
        picture.width > 0 && picture.height > 0)
        pixmap = QPixmap::fromImage(ThumbImage(picture));
    thumb->setPixmap(pixmap);
    thumb->show();
    return thumb;
}

// Grows the row by one only while the recorder holds more bookmarks than there are thumbnails,
// then follows the end.
void TFormActionRecording::AddBookmarkThumb()
{
    if (!screen_ || !recorder_ || thumbCount_ >= recorder_->BookmarkCount())
        return;
    ++thumbCount_;
    ScrollTo(-1);
}

// Catches up with the recorder's count in one step; it never shrinks the row, as a count at or
// below thumbCount_ returns at once.
void TFormActionRecording::UpdateBookmarkThumbs()
{
    if (!screen_ || !recorder_ || thumbCount_ >= recorder_->BookmarkCount())
        return;
    thumbCount_ = recorder_->BookmarkCount();
    ScrollTo(-1);
}

// ScrollTo(0) shrinks the row back to one margin and stops the view following the end.
void TFormActionRecording::ClearBookmarkThumbs()
{
    for (const auto& [index, thumb] : made_)
        delete thumb;
    made_.clear();
    thumbCount_ = 0;
    if (thumbBox_)
        ScrollTo(0);
}

// The last label is deleted if it was made; ScrollTo then shrinks the row by one step and keeps
// the view at its end.
void TFormActionRecording::RemoveLastBookmarkThumb()
{
    if (thumbCount_ == 0)
        return;
    --thumbCount_;
    const auto it = made_.find(thumbCount_);
    if (it != made_.end()) {
        delete it->second;
        made_.erase(it);
    }
    ScrollTo(-1);
}

// ---------------------------------------------------------------- position

void TFormActionRecording::setVisible(bool visible)
{
    // Placed before the window system has the window, for the window manager to put its frame
    // there.
    if (visible && firstShowPending_) {
        // Only the first show restores the stored position; later shows keep wherever the window
        // was.
        firstShowPending_ = false;
        const pugi::xml_node element = XmlFindNode(SettingsNodes, "ActionRecording");
        if (element)
            RestoreWindowPosition(this, element);
    }
    QDialog::setVisible(visible);
}

void TFormActionRecording::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // shown_ lets position saving happen, so a window never shown does not overwrite the stored
    // position.
    shown_ = true;
}

void TFormActionRecording::closeEvent(QCloseEvent* event)
{
    // Stored before the base class handles the close.
    if (shown_)
        SavePosition();
    QDialog::closeEvent(event);
}

void TFormActionRecording::SavePosition()
{
    StoreWindowPosition(this, XmlFindNode(SettingsNodes, "ActionRecording"));
}
