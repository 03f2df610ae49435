/*
 * Builds the tape browser window (tool buttons, a block list filled on demand, the player and
 * recorder controls, a popup menu and three timers) and passes every command to the TapeManager
 * held in logic_. Each handler calls logic_ and then ShowControls, which asks logic_ which buttons
 * are enabled or pressed. logic_ calls back through the TapeManagerUi overrides to redraw the
 * list, a row, the labels or to switch a timer. The list model asks for a row's text, mark and tip
 * only when that row is drawn. selectingRows_ keeps selections made by code away from
 * ListViewTapeClick. closeAsked_ and commandsEnded_ put off a close asked while a box is open
 * until the command ends.
 */
#include "TFormTapeBrowser.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include "TFormEditTapeHeader.h"
#include "tarnwick_boxes.h"
#include "tarnwick_texts.h"
#include "common/app_paths.h"
#include "common/ui/column_fit.h"
#include "common/ui/lazy_list_model.h"
#include "common/ui/window_frame.h"

using namespace tarnwick_text;

namespace {

// The window's least size in pixels. setFixedSize takes the larger of this and the layout's size
// hint in each dimension.
constexpr int kWidth = 340;
constexpr int kHeight = 344;
// Timer periods in milliseconds. The time counter and the queue tick every 300 ms. The audio pump
// runs every 20 ms so a device's buffers are taken up often.
constexpr int kTimerInterval = 300;
constexpr int kAudioPumpInterval = 20;

// Converts the std::string texts that logic_ returns, read as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Column 0 shows a block's fault (images 1 to 3) and, beside it, the play cursor (image 0).
QIcon RowIcon(int stateImage, bool playCursor)
{
    // Indexed by stateImage - 1, so fault images 1, 2 and 3 pick red, orange and yellow. kNoImage,
    // or any value outside the range checked below, draws no square.
    static const QColor faults[] = {QColor(200, 0, 0), QColor(230, 130, 0), QColor(200, 180, 0)};
    QPixmap pixmap(20, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (stateImage >= TapeManager::kHeaderSumBad && stateImage <= TapeManager::kBodySumBad) {
        painter.setBrush(faults[stateImage - 1]);
        painter.drawRect(1, 2, 7, 8);
    }
    // The play cursor is a green triangle in the right half, so it can stand beside a fault
    // square.
    if (playCursor) {
        painter.setBrush(QColor(0, 120, 0));
        painter.drawPolygon(QPolygon({QPoint(11, 1), QPoint(18, 6), QPoint(11, 11)}));
    }
    return QIcon(pixmap);
}

// A mark's place among the window's marks.
size_t MarkIndex(int stateImage, bool playCursor)
{
    // Two slots per image: fault image 2 with the cursor gives 2*2+1 = 5. Any value that is not a
    // fault counts as 0, giving 0 or 1. The largest index, 3*2+1 = 7, still fits marks_'s eight
    // entries.
    const bool fault = stateImage >= TapeManager::kHeaderSumBad && stateImage <= TapeManager::kBodySumBad;
    return static_cast<size_t>((fault ? stateImage : 0) * 2 + (playCursor ? 1 : 0));
}

// A red dot, as recorders mark their record key.
QIcon RecordIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 0, 0));
    painter.drawEllipse(QRect(3, 3, 10, 10));
    return QIcon(pixmap);
}

// An auto-raised tool button with one of the style's standard icons. The checkable ones show the
// pressed state that ShowControls sets.
QToolButton* NewButton(QWidget* owner, const char* name, const char* hint, QStyle::StandardPixmap icon,
                       bool checkable = false)
{
    auto* button = new QToolButton(owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(QString::fromUtf8(hint));
    button->setIcon(owner->style()->standardIcon(icon));
    button->setAutoRaise(true);
    button->setCheckable(checkable);
    return button;
}

QLabel* NewLabel(QWidget* owner, const char* name, const char* caption = "")
{
    auto* label = new QLabel(QString::fromUtf8(caption), owner);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A 14 by 14 indicator. Paint rounds it into a circle and gives it its colour.
QFrame* NewShape(QWidget* owner, const char* name, const char* hint)
{
    auto* shape = new QFrame(owner);
    shape->setObjectName(QString::fromLatin1(name));
    // a backslash in a hint stands for a line break
    shape->setToolTip(QString::fromUtf8(hint).replace(QLatin1Char('\\'), QLatin1Char('\n')));
    shape->setFixedSize(14, 14);
    return shape;
}

// A border radius of 7 on a 14-pixel frame makes a circle. The colour name is also kept in the
// "colour" property, where it can be read without parsing the style sheet.
void Paint(QFrame* shape, const char* colour)
{
    shape->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid black; border-radius: 7px; }")
                             .arg(QLatin1String(colour)));
    shape->setProperty("colour", QLatin1String(colour));
}

// Matches the tip of ShapeLoadState: red while waiting for the pilot tone, blue while waiting for
// the first byte, green while loading. Idle and any other value give white.
const char* LoadStateColour(TapeDecoder::LoadState state)
{
    switch (state) {
    case TapeDecoder::LoadState::kWaitPilot:
        return "red";
    case TapeDecoder::LoadState::kWaitFirstByte:
        return "blue";
    case TapeDecoder::LoadState::kLoading:
        return "green";
    case TapeDecoder::LoadState::kIdle:
        break;
    }
    return "white";
}

}  // namespace

TFormTapeBrowser::TFormTapeBrowser(AudioBackend& backend, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      commandsEnded_([this] {
          // Runs when the commands under way have ended. The zero-delay single shot makes
          // CloseAskedMeanwhile run from the main loop, after the ending command has left the
          // stack, instead of inside it.
          if (closeAsked_)
              QTimer::singleShot(0, this, &TFormTapeBrowser::CloseAskedMeanwhile);
      })
{
    setObjectName(QStringLiteral("FormTapeBrowser"));
    setWindowTitle(QString::fromUtf8(kCaption));
    // Before the header dialog or a box shows.
    InstallCloseButtonFrames();

    SBtnInsertTape = NewButton(this, "SBtnInsertTape", "Vložiť pásku", QStyle::SP_DialogOpenButton);
    SBtnNewTape = NewButton(this, "SBtnNewTape", "Nová páska", QStyle::SP_FileIcon);
    SBtnEditTape = NewButton(this, "SBtnEditTape", "Upraviť obsah pásky", QStyle::SP_FileDialogDetailedView, true);
    SBtnSaveTape = NewButton(this, "SBtnSaveTape", "Uložiť ako...", QStyle::SP_DialogSaveButton);
    SBtnAdd = NewButton(this, "SBtnAdd", "Pridať...", QStyle::SP_FileDialogNewFolder);
    SBtnDelete = NewButton(this, "SBtnDelete", "Odstrániť", QStyle::SP_TrashIcon);
    SBtnUp = NewButton(this, "SBtnUp", "Posunúť hore", QStyle::SP_ArrowUp);
    SBtnDown = NewButton(this, "SBtnDown", "Posunúť dolu", QStyle::SP_ArrowDown);
    SBtnAbout = NewButton(this, "SBtnAbout", "O programe...", QStyle::SP_MessageBoxInformation);

    // Four images times two cursor states fill all eight marks_ slots. TapeIcon then only looks an
    // icon up.
    for (int image : {TapeManager::kNoImage, TapeManager::kHeaderSumBad, TapeManager::kBodyLengthBad,
                      TapeManager::kBodySumBad}) {
        for (bool playCursor : {false, true})
            marks_[MarkIndex(image, playCursor)] = RowIcon(image, playCursor);
    }
    ListViewTape = new LazyListView(this);
    ListViewTape->setObjectName(QStringLiteral("ListViewTape"));
    // The model gets column captions, alignments and three callbacks. The callbacks fetch a cell's
    // text, a row's mark and its tip by row number.
    tapeRows_ = new LazyListModel(
        {QString::fromUtf8("Súbor"), QString::fromUtf8("Začiatok"), QString::fromUtf8("Dĺžka")},
        {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter},
        {[this](int row, int column) { return TapeText(row, column); }, [this](int row) { return TapeIcon(row); },
         [this](int row) { return TapeTip(row); }},
        this);
    // Blocks are not edited in place. Header clicks are off, so no sorting can reorder rows away
    // from the tape's block order.
    ListViewTape->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewTape->header()->setSectionsClickable(false);
    // Matches the 20 by 12 pixmaps of RowIcon, so the marks are drawn unscaled.
    ListViewTape->setIconSize(QSize(20, 12));
    // Room for the widest caption and numbers in whatever font the desktop gives; the columns
    // widen further for the texts of the rows that come into view.
    const std::vector<int> floors = {
        std::max(120, CellWidth(ListViewTape, QString::fromLatin1(kWidestBlockCaption), true)),
        std::max(90, CellWidth(ListViewTape, QString::fromLatin1(kWidestBlockValue))),
        std::max(90, CellWidth(ListViewTape, QString::fromLatin1(kWidestBlockValue)))};
    ShowLazyList(ListViewTape, tapeRows_, floors);

    SBtnStop = NewButton(this, "SBtnStop", "Zastaviť", QStyle::SP_MediaStop, true);
    SBtnPlay = NewButton(this, "SBtnPlay", "Spustiť", QStyle::SP_MediaPlay, true);
    LblTimeElapsed = NewLabel(this, "LblTimeElapsed", "0:00");
    LblTimeTotal = NewLabel(this, "LblTimeTotal", "/ 0:00");
    CheckPhase = new QCheckBox(QString::fromUtf8("Opačná fáza"), this);
    CheckPhase->setObjectName(QStringLiteral("CheckPhase"));
    LblAutoStop = NewLabel(this, "LblAutoStop", "Auto Stop:");
    CbAutoStop = new QComboBox(this);
    CbAutoStop->setObjectName(QStringLiteral("CbAutoStop"));
    CbAutoStop->addItems({QString::fromUtf8("Zastavť pri dosiahnutí konca pásky"),
                          QString::fromUtf8("Zastaviť na dalšom hlavičkovom bloku"),
                          QString::fromUtf8("Zastaviť na bloku, na ktorom stojí kurzor")});
    // This runs before the currentIndexChanged connection below, so it does not reach logic_,
    // which does not exist yet. The index is passed on once logic_ is made.
    CbAutoStop->setCurrentIndex(TapePlayer::kStopAtNextHeader);
    LblAutoStop->setBuddy(CbAutoStop);

    SBtnStopRec = NewButton(this, "SBtnStopRec", "Zastaviť", QStyle::SP_MediaStop, true);
    SBtnRec = NewButton(this, "SBtnRec", "Záznam", QStyle::SP_MediaPlay, true);
    SBtnRec->setIcon(RecordIcon());
    // Each backslash becomes a line break in NewShape, giving one tip line per colour.
    ShapeLoadState = NewShape(this, "ShapeLoadState",
                              "Stav nahrávania:\\biela - kľudový stav\\červená - čaká sa na zavádzací tón\\"
                              "modrá - čaká sa na prvý byte\\zelená - nahráva sa");
    LblLoading = NewLabel(this, "LblLoading", "Nahrávam:");
    LblBytesLoaded = NewLabel(this, "LblBytesLoaded");
    LblError = NewLabel(this, "LblError", " ++ Tape error ++ ");
    LblError->setStyleSheet(QStringLiteral("QLabel { color: white; background: red; font-weight: bold; }"));
    LblInfo = NewLabel(this, "LblInfo");
    LblInfo2 = NewLabel(this, "LblInfo2");
    for (QLabel* label : {LblBytesLoaded, LblInfo, LblInfo2})
        label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ShapeLevelOut = NewShape(this, "ShapeLevelOut", "Prebudenie");
    ProgressBarLevel = new QProgressBar(this);
    ProgressBarLevel->setObjectName(QStringLiteral("ProgressBarLevel"));
    ProgressBarLevel->setToolTip(QString::fromUtf8("Úroveň vstupného signálu"));
    ProgressBarLevel->setOrientation(Qt::Vertical);
    // StatusChanged sets the bar from the decoder's Level(). The bar keeps values between 0 and
    // 128.
    ProgressBarLevel->setRange(0, 128);
    ProgressBarLevel->setValue(0);
    ProgressBarLevel->setTextVisible(false);
    ProgressBarLevel->setFixedWidth(12);

    MiAbout = new QAction(QString::fromUtf8("O programe..."), this);
    MiAbout->setObjectName(QStringLiteral("MiAbout"));
    MiAbout->setShortcut(QKeySequence(Qt::Key_F1));
    // Adding the action to the window makes F1 work anywhere in it.
    addAction(MiAbout);
    SBtnAbout->setDefaultAction(MiAbout);
    // setDefaultAction replaces the button's icon with the action's, which has none, so the icon
    // is set again.
    SBtnAbout->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));

    BuildPopupMenu();
    // Made once and reused by every EditHeader call, which refills all of its fields each time.
    headerDialog_ = new TFormEditTapeHeader(this);
    TimerProcessQueue = new QTimer(this);
    TimerProcessQueue->setObjectName(QStringLiteral("TimerProcessQueue"));
    // The timers are only configured here. They start and stop when logic_ calls SetTimer.
    TimerProcessQueue->setInterval(kTimerInterval);
    TimerTimeCounter = new QTimer(this);
    TimerTimeCounter->setObjectName(QStringLiteral("TimerTimeCounter"));
    TimerTimeCounter->setInterval(kTimerInterval);
    TimerAudioPump = new QTimer(this);
    TimerAudioPump->setObjectName(QStringLiteral("TimerAudioPump"));
    TimerAudioPump->setInterval(kAudioPumpInterval);

    // ---- Layout ----
    auto* tools = new QHBoxLayout;
    tools->setSpacing(1);
    for (QToolButton* b : {SBtnInsertTape, SBtnNewTape, SBtnEditTape, SBtnSaveTape, SBtnAdd, SBtnDelete, SBtnUp, SBtnDown})
        tools->addWidget(b);
    tools->addStretch();
    tools->addWidget(SBtnAbout);

    auto* player = new QHBoxLayout;
    player->setSpacing(2);
    player->addWidget(SBtnStop);
    player->addWidget(SBtnPlay);
    player->addSpacing(6);
    player->addWidget(LblTimeElapsed);
    player->addWidget(LblTimeTotal);
    player->addStretch();
    player->addWidget(CheckPhase);

    auto* autoStop = new QHBoxLayout;
    autoStop->addWidget(LblAutoStop);
    autoStop->addWidget(CbAutoStop, 1);

    auto* recorder = new QGridLayout;
    recorder->setHorizontalSpacing(4);
    recorder->setVerticalSpacing(1);
    auto* recButtons = new QHBoxLayout;
    recButtons->setSpacing(2);
    recButtons->addWidget(SBtnStopRec);
    recButtons->addWidget(SBtnRec);
    recButtons->addWidget(ShapeLoadState);
    recorder->addLayout(recButtons, 0, 0);
    auto* progress = new QHBoxLayout;
    progress->addWidget(LblLoading);
    progress->addWidget(LblBytesLoaded);
    progress->addWidget(LblError);
    progress->addStretch();
    recorder->addLayout(progress, 0, 1);
    recorder->addWidget(LblInfo, 1, 1);
    recorder->addWidget(LblInfo2, 2, 1);
    recorder->setColumnStretch(1, 1);
    auto* level = new QVBoxLayout;
    level->setSpacing(2);
    level->addWidget(ShapeLevelOut, 0, Qt::AlignHCenter);
    level->addWidget(ProgressBarLevel, 1, Qt::AlignHCenter);
    recorder->addLayout(level, 0, 2, 3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    layout->addLayout(tools);
    layout->addWidget(ListViewTape, 1);
    layout->addLayout(player);
    layout->addLayout(autoStop);
    layout->addLayout(recorder);
    // The window cannot be resized. It takes the layout's hint, widened to at least 340 by 344.
    setFixedSize(sizeHint().expandedTo(QSize(kWidth, kHeight)));

    // ---- Handlers ----
    connect(SBtnInsertTape, &QToolButton::clicked, this, [this] { SBtnInsertTapeClick(); });
    connect(SBtnNewTape, &QToolButton::clicked, this, [this] { SBtnNewTapeClick(); });
    connect(SBtnEditTape, &QToolButton::clicked, this, [this] { SBtnEditTapeClick(); });
    connect(SBtnSaveTape, &QToolButton::clicked, this, [this] { SBtnSaveTapeClick(); });
    connect(SBtnAdd, &QToolButton::clicked, this, [this] { SBtnAddClick(); });
    connect(SBtnDelete, &QToolButton::clicked, this, [this] { SBtnDeleteClick(); });
    connect(SBtnUp, &QToolButton::clicked, this, [this] { SBtnDownUpClick(false); });
    connect(SBtnDown, &QToolButton::clicked, this, [this] { SBtnDownUpClick(true); });
    // Selections that the code itself sets or clears run with selectingRows_ true. Only the user's
    // changes reach ListViewTapeClick.
    connect(ListViewTape->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!selectingRows_)
            ListViewTapeClick();
    });
    connect(ListViewTape, &QAbstractItemView::doubleClicked, this, [this] { ListViewTapeDblClick(); });
    // The menu opens only where ShowControls has set the custom context menu policy, that is in
    // multi-select mode.
    connect(ListViewTape, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(ListViewTape->viewport()->mapToGlobal(at)); });
    connect(SBtnPlay, &QToolButton::clicked, this, [this] { SBtnPlayClick(); });
    connect(SBtnStop, &QToolButton::clicked, this, [this] { SBtnStopClick(); });
    connect(CheckPhase, &QCheckBox::clicked, this, [this] { CheckPhaseClick(); });
    // The index goes through as it is, so the items' order must stay the order of the auto-stop
    // modes. The default choice of kStopAtNextHeader relies on this too.
    connect(CbAutoStop, &QComboBox::currentIndexChanged, this, [this](int index) { logic_->SetAutoStop(index); });
    connect(SBtnRec, &QToolButton::clicked, this, [this] { SBtnRecClick(); });
    connect(SBtnStopRec, &QToolButton::clicked, this, [this] { SBtnStopRecClick(); });
    connect(MiAbout, &QAction::triggered, this, [this] { MiAboutClick(); });
    connect(TimerProcessQueue, &QTimer::timeout, this, [this] { ProcessQueueTimer(); });
    connect(TimerTimeCounter, &QTimer::timeout, this, [this] { TimeCounterTimer(); });
    connect(TimerAudioPump, &QTimer::timeout, this, [this] { PumpAudio(); });

    // Made after every widget, timer and connection, so any callback from the constructor or from
    // Create finds a complete window. The static_cast picks the private TapeManagerUi base, which
    // is reachable here inside the class.
    logic_ = std::make_unique<TapeManager>(static_cast<TapeManagerUi&>(*this), backend);
    logic_->SetAutoStop(CbAutoStop->currentIndex());
    // Fills the time labels, the decoder texts and the indicators before Create, so none of them
    // shows its empty start-up text.
    StatusChanged();
    logic_->Create();
}

// logic_ is the first member declared, so without this it would be destroyed after the other
// members, commandsEnded_ among them.
TFormTapeBrowser::~TFormTapeBrowser()
{
    // The devices stop before the window's parts go.
    logic_.reset();
}

void TFormTapeBrowser::BuildPopupMenu()
{
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    // The tag is stored in the action's data. Two actions share one handler and are told apart by
    // reading it back.
    auto item = [this](const char* name, const char* caption, int tag = 0) {
        QAction* action = PopupMenu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setData(tag);
        return action;
    };
    PiAddFileAsHeaderBlock = item("PiAddFileAsHeaderBlock", "Pridať súbor ako hlavičkový blok...",
                                  TapeManager::kAddAsHeaderBlock);
    PiAddFileAsHeadless = item("PiAddFileAsHeadless", "Pridať súbor ako bezhlavičkový blok...", TapeManager::kAddAsHeadless);
    PopupMenu->addSeparator();
    PiEditHead = item("PiEditHead", "Upraviť hlavičku súboru...");
    PiRepairBlockCRC = item("PiRepairBlockCRC", "Opraviť CRC hlavičkového bloku...");
    PopupMenu->addSeparator();
    PiDelSel = item("PiDelSel", "Zmazať vybrané");
    PopupMenu->addSeparator();
    PiSaveAsPTP = item("PiSaveAsPTP", "Uložiť vybrané ako novú PTP pásku...", 1);
    PiSaveAsPmd = item("PiSaveAsPmd", "Uložiť vybrané ako PMD súbor...", 0);
    PiSaveAsRaw = item("PiSaveAsRaw", "Uložiť čisté data bloku...");

    for (QAction* action : {PiAddFileAsHeaderBlock, PiAddFileAsHeadless})
        connect(action, &QAction::triggered, this, [this, action] { PiAddFileToTapeClick(action->data().toInt()); });
    for (QAction* action : {PiSaveAsPTP, PiSaveAsPmd})
        connect(action, &QAction::triggered, this, [this, action] { PiSaveAsPTPClick(action->data().toInt()); });
    connect(PiEditHead, &QAction::triggered, this, [this] { PiEditHeadClick(); });
    connect(PiRepairBlockCRC, &QAction::triggered, this, [this] { PiRepairBlockCRCClick(); });
    connect(PiDelSel, &QAction::triggered, this, [this] { SBtnDeleteClick(); });
    connect(PiSaveAsRaw, &QAction::triggered, this, [this] { PiSaveAsRawClick(); });
    // Takes the selection and the items' enabled states fresh each time the menu opens.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
}

// ---- Handlers ----

void TFormTapeBrowser::SBtnInsertTapeClick()
{
    logic_->InsertTape();
    ShowControls();
}

void TFormTapeBrowser::SBtnNewTapeClick()
{
    logic_->NewTape();
    ShowControls();
}

void TFormTapeBrowser::SBtnEditTapeClick()
{
    logic_->ToggleEditMode(true);
    ShowControls();
}

void TFormTapeBrowser::SBtnSaveTapeClick()
{
    logic_->SaveTape();
    ShowControls();
}

void TFormTapeBrowser::SBtnAddClick()
{
    logic_->AddTape();
    ShowControls();
}

void TFormTapeBrowser::SBtnDeleteClick()
{
    // Reads the live selection, not popupSelection_, also when the popup's PiDelSel calls it.
    logic_->DeleteBlocks(SelectedRows());
    ShowControls();
}

void TFormTapeBrowser::SBtnDownUpClick(bool down)
{
    // MoveBlocks returns the rows where the blocks now stand. They are selected again quietly, so
    // the move is not taken for a click.
    const RowRuns moved = logic_->MoveBlocks(SelectedRows(), down);
    SelectRows(moved);
    if (!moved.empty()) {
        // Scrolls to the last row and then to the first. A run that fits ends fully in view; a
        // longer one shows its start.
        ListViewTape->scrollTo(tapeRows_->index(moved.back(), 0));
        ListViewTape->scrollTo(tapeRows_->index(moved.front(), 0));
    }
    ShowControls();
}

void TFormTapeBrowser::ListViewTapeClick()
{
    const RowRuns rows = SelectedRows();
    // -1 tells logic_ that no row is selected. Otherwise the first row of the selection is the
    // list cursor.
    logic_->SetListCursor(rows.empty() ? -1 : rows.front());
    ShowControls();
}

void TFormTapeBrowser::ListViewTapeDblClick()
{
    // Uses the current index, the row that was double-clicked, rather than the selection.
    const QModelIndex current = ListViewTape->currentIndex();
    if (current.isValid())
        logic_->MovePlayCursor(current.row());
    ShowControls();
}

void TFormTapeBrowser::SBtnPlayClick()
{
    logic_->Play();
    ShowControls();
}

void TFormTapeBrowser::SBtnStopClick()
{
    logic_->Stop(true);
    ShowControls();
}

void TFormTapeBrowser::CheckPhaseClick()
{
    // Only passes on the box's state. Nothing else in the window is redrawn.
    logic_->SetPhaseSwapped(CheckPhase->isChecked());
}

void TFormTapeBrowser::SBtnRecClick()
{
    logic_->Record();
    ShowControls();
}

void TFormTapeBrowser::SBtnStopRecClick()
{
    logic_->StopRecording();
    ShowControls();
}

void TFormTapeBrowser::PopupMenuPopup()
{
    // The popup's commands act on this snapshot (FirstSelected, SaveSelection), not on whatever is
    // selected when an item is clicked.
    popupSelection_ = SelectedRows();
    const TapeManager::PopupItems p = logic_->GetPopupItems(popupSelection_);
    PiAddFileAsHeaderBlock->setEnabled(p.addFileAsHeaderBlock);
    PiAddFileAsHeadless->setEnabled(p.addFileAsHeadless);
    PiEditHead->setEnabled(p.editHead);
    PiRepairBlockCRC->setEnabled(p.repairBlockCrc);
    PiDelSel->setEnabled(p.delSel);
    PiSaveAsPTP->setEnabled(p.saveAsPtp);
    PiSaveAsPmd->setEnabled(p.saveAsPmd);
    PiSaveAsRaw->setEnabled(p.saveAsRaw);
}

int TFormTapeBrowser::FirstSelected() const
{
    // -1 when nothing was selected as the popup opened. logic_ receives it as it is.
    return popupSelection_.empty() ? -1 : popupSelection_.front();
}

void TFormTapeBrowser::PiAddFileToTapeClick(int tag)
{
    logic_->AddFile(tag);
    ShowControls();
}

void TFormTapeBrowser::PiEditHeadClick()
{
    logic_->EditHeader(FirstSelected());
    ShowControls();
}

void TFormTapeBrowser::PiRepairBlockCRCClick()
{
    logic_->RepairBlockSum(FirstSelected());
    ShowControls();
}

void TFormTapeBrowser::PiSaveAsPTPClick(int tag)
{
    // Tag 1 saves as PTP; any other tag saves as PMD.
    logic_->SaveSelection(popupSelection_, tag == 1 ? TapeFormat::kPtp : TapeFormat::kPmd);
    ShowControls();
}

void TFormTapeBrowser::PiSaveAsRawClick()
{
    logic_->SaveRawData(FirstSelected());
    ShowControls();
}

void TFormTapeBrowser::TimeCounterTimer()
{
    logic_->TimeCounterTick();
}

void TFormTapeBrowser::ProcessQueueTimer()
{
    logic_->ProcessQueueTick();
}

void TFormTapeBrowser::MiAboutClick()
{
    TarnwickBox box;
    box.icon = Icon::kInformation;
    box.title = kAboutTitle;
    box.text = About(AppVersion);
    ShowBox(this, box);
}

void TFormTapeBrowser::PumpAudio()
{
    // logic_ returns false once there is nothing left to pump. The timer then stops itself until
    // SetTimer starts it again.
    if (!logic_->PumpAudio())
        TimerAudioPump->stop();
}

void TFormTapeBrowser::CloseOnStop()
{
    // Ends what is under way first. close() still goes through closeEvent and its checks.
    logic_->EndForStop();
    ShowControls();
    close();
}

void TFormTapeBrowser::closeEvent(QCloseEvent* event)
{
    // A close while a box or dialog waits for its answer (the title bar's button, where the window
    // system lets it through a modal box): the command that showed it keeps the window, and the
    // close, with its own questions, comes once the command ends.
    if (CommandUnderWay::Any()) {
        // The flag is taken up by commandsEnded_ once no command is under way.
        closeAsked_ = true;
        event->ignore();
        return;
    }
    // logic_ may have asked questions and refused. The buttons are redrawn because the answers may
    // have changed the state.
    if (!logic_->CloseRequested()) {
        event->ignore();
        ShowControls();
        return;
    }
    event->accept();
}

// From the main loop, after the command whose box was open has gone on.
void TFormTapeBrowser::CloseAskedMeanwhile()
{
    // Checked again because another command may have started between the posting and this call. A
    // hidden window is not closed a second time.
    if (!closeAsked_ || CommandUnderWay::Any())
        return;
    closeAsked_ = false;
    if (isVisible())
        close();
}

// ---- The list and the controls ----

void TFormTapeBrowser::RefreshTapeList()
{
    {
        // Clears quietly, so ListViewTapeClick does not run for rows that are about to vanish. The
        // rollback restores the flag when the scope ends.
        const QScopedValueRollback<bool> quiet(selectingRows_, true);
        ListViewTape->selectionModel()->clear();
    }
    // Forgets the drawn cursor, so the next ShowPlayCursor repaints the row even if PlayIndex is
    // unchanged.
    shownPlayRow_ = -1;
    tapeRows_->Reset(logic_->BlockCount());
    setWindowTitle(Q(logic_->Caption()));
    // Matches the selection cleared above, so logic_ holds no list cursor into the new rows.
    logic_->SetListCursor(-1);
}

QString TFormTapeBrowser::TapeText(int row, int column) const { return Q(logic_->RowText(row, column)); }

QIcon TFormTapeBrowser::TapeIcon(int row) const
{
    // The cursor is drawn on shownPlayRow_, the row ShowPlayCursor last repainted, and not on
    // logic_'s PlayIndex directly. This keeps the marks in step with the rows that were refreshed.
    return marks_[MarkIndex(logic_->RowMark(row), row == shownPlayRow_)];
}

QString TFormTapeBrowser::TapeTip(int row) const { return Q(logic_->InfoTip(row)); }

void TFormTapeBrowser::ShowPlayCursor()
{
    const int row = logic_->PlayIndex();
    if (row == shownPlayRow_)
        return;
    // std::exchange returns the old row and stores the new one. If the cursor moves from 4 to 5,
    // row 4 loses the triangle, row 5 gains it, and shownPlayRow_ becomes 5.
    tapeRows_->RowChanged(std::exchange(shownPlayRow_, row));
    tapeRows_->RowChanged(row);
    // the play row stands three rows below the top
    ScrollRowNearTop(ListViewTape, row, 3);
}

void TFormTapeBrowser::SelectRows(const RowRuns& rows)
{
    const QScopedValueRollback<bool> quiet(selectingRows_, true);
    ::SelectRows(ListViewTape, rows);
}

RowRuns TFormTapeBrowser::SelectedRows() const { return ::SelectedRows(ListViewTape); }

void TFormTapeBrowser::ShowControls()
{
    // One query gives every control's state for the current selection, so the buttons always
    // reflect logic_ after any command.
    const TapeManager::Controls c = logic_->GetControls(SelectedRows());
    SBtnInsertTape->setEnabled(c.insertTape);
    SBtnNewTape->setEnabled(c.newTape);
    SBtnEditTape->setEnabled(c.editTape);
    SBtnEditTape->setChecked(c.editDown);
    SBtnSaveTape->setEnabled(c.saveTape);
    SBtnAdd->setEnabled(c.add);
    SBtnDelete->setEnabled(c.remove);
    SBtnUp->setEnabled(c.up);
    SBtnDown->setEnabled(c.down);
    SBtnPlay->setEnabled(c.play);
    SBtnStop->setEnabled(c.stop);
    // Play and Stop are set to opposite pressed states, so exactly one shows pressed; the same
    // holds for Rec and StopRec.
    SBtnPlay->setChecked(c.playDown);
    SBtnStop->setChecked(!c.playDown);
    CheckPhase->setEnabled(c.checkPhase);
    CbAutoStop->setEnabled(c.autoStop);
    LblAutoStop->setEnabled(c.autoStop);
    SBtnRec->setEnabled(c.record);
    SBtnStopRec->setEnabled(c.stopRecord);
    SBtnRec->setChecked(c.recordDown);
    SBtnStopRec->setChecked(!c.recordDown);
    const auto mode = c.multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    // The selection is cleared before the mode changes, so a multi-row selection is not carried
    // into single-selection mode. The change stays quiet toward ListViewTapeClick.
    if (ListViewTape->selectionMode() != mode) {
        const QScopedValueRollback<bool> quiet(selectingRows_, true);
        ListViewTape->clearSelection();
        ListViewTape->setSelectionMode(mode);
    }
    ListViewTape->setContextMenuPolicy(c.multiSelect ? Qt::CustomContextMenu : Qt::NoContextMenu);
    // Last, so a play cursor that a command moved is drawn with the new controls.
    ShowPlayCursor();
}

// ---- TapeManagerUi ----

bool TFormTapeBrowser::RunFileDialog(const FileDialog& dialog, std::string& chosen)
{
    return ShowFileDialog(this, dialog, chosen);
}

bool TFormTapeBrowser::EditHeader(HeaderFields& fields)
{
    TFormEditTapeHeader& dialog = *headerDialog_;
    // All fields are set on every call, because the dialog is shared and would otherwise keep the
    // previous header's texts.
    dialog.MeNumber->setText(Q(fields.number));
    dialog.EditType->setText(Q(fields.type));
    dialog.EditName->setText(Q(fields.name));
    dialog.SetValues(fields.start, fields.length);
    // centred over the window
    const QRect frame = frameGeometry();
    // Centres the dialog on the window's frame.
    dialog.move(frame.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    // On cancel, fields stays as the caller passed it and false is returned.
    if (dialog.Run() != QDialog::Accepted)
        return false;
    fields.number = dialog.MeNumber->displayText().toStdString();
    fields.type = dialog.EditType->text().toStdString();
    fields.name = dialog.EditName->text().toStdString();
    dialog.GetValues(fields.start, fields.length);
    return true;
}

TapeManagerUi::Answer TFormTapeBrowser::Ask(const std::string& text)
{
    TarnwickBox box;
    box.icon = Icon::kQuestion;
    box.title = kQuestionTitle;
    box.text = text;
    box.question = true;
    // The box's answer is returned to logic_ as it is.
    return ShowBox(this, box);
}

void TFormTapeBrowser::ShowMessage(Icon icon, const std::string& text)
{
    TarnwickBox box;
    box.icon = icon;
    // Every message shows under the error title, whatever icon logic_ chooses.
    box.title = kErrorTitle;
    box.text = text;
    ShowBox(this, box);
}

void TFormTapeBrowser::ListChanged()
{
    // The whole list is reset, which drops the selection and the cursor. RowChanged below redraws
    // a single row instead.
    RefreshTapeList();
    ShowControls();
}

void TFormTapeBrowser::RowChanged(int index)
{
    tapeRows_->RowChanged(index);
}

void TFormTapeBrowser::ControlsChanged()
{
    ShowControls();
}

void TFormTapeBrowser::StatusChanged()
{
    LblTimeElapsed->setText(Q(logic_->TimePlayed()));
    LblTimeTotal->setText(Q(logic_->TimeTotal()));
    const TapeDecoder& decoder = logic_->Decoder();
    LblInfo->setText(Q(decoder.Info()));
    LblInfo2->setText(Q(decoder.Info2()));
    LblBytesLoaded->setText(Q(decoder.BytesLoaded()));
    LblLoading->setVisible(decoder.LoadingShown());
    LblError->setVisible(decoder.ErrorShown());
    // The load state only shows while recording; otherwise it is white. The second indicator turns
    // red while the decoder reports clipping.
    Paint(ShapeLoadState, logic_->IsRecording() ? LoadStateColour(decoder.GetLoadState()) : "white");
    Paint(ShapeLevelOut, decoder.Clipping() ? "red" : "white");
    ProgressBarLevel->setValue(decoder.Level());
}

void TFormTapeBrowser::ScrollToEnd()
{
    ListViewTape->scrollToBottom();
}

void TFormTapeBrowser::SetTimer(Timer timer, bool on)
{
    // Any timer value other than the two named ones selects the audio pump.
    QTimer* qtimer = timer == Timer::kTimeCounter    ? TimerTimeCounter
                     : timer == Timer::kProcessQueue ? TimerProcessQueue
                                                     : TimerAudioPump;
    if (on)
        qtimer->start();
    else
        qtimer->stop();
}
