/*
 * The tape browser window: a tool window, kept above the others, that lists the blocks of the
 * current tape and carries the toolbar, the player buttons, the auto-stop choice, a progress bar
 * and a popup menu. Every decision belongs to the TapeBrowser object in logic_, which the window
 * creates with the saved settings text and with itself as its TapeBrowserUi. Each handler passes
 * its click to logic_ and then calls ShowControls, which takes every enabled and checked state
 * from what logic_ reports. logic_ calls back through the TapeBrowserUi methods at the end for
 * dialogs, messages and list refreshes. Play news from the emulation thread comes in through
 * PlayChanged, which keeps at most one queued TakePlayChanges pending on the GUI thread.
 */
#include "TFormTapeBrowser.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

#include "TFormEditTapeHeader.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/ui/column_fit.h"
#include "common/ui/lazy_list_model.h"
#include "common/ui/desktop_opener.h"
#include "common/ui/window_position.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/message_box.h"
#include "common/ui/form_translation.h"

// The window that the shell works with; the destructor sets it back to null only while it still
// points at that window.
TFormTapeBrowser* FormTapeBrowser = nullptr;

namespace {

// The window never gets smaller than this, and a saved height below kMinHeight is raised to it
// when settings are read.
constexpr int kMinWidth = 346;
constexpr int kMinHeight = 295;
constexpr int kRowsAbovePlayItem = 3;   // the play item is the fourth visible row

// QString::fromStdString reads the bytes as UTF-8, so every text from logic_ passes through here.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Any result other than Yes or No, such as a box closed without an answer, counts as cancel.
TapeBrowserUi::Answer AnswerOf(BoxResult result)
{
    switch (result) {
    case BoxResult::Yes:
        return TapeBrowserUi::Answer::kYes;
    case BoxResult::No:
        return TapeBrowserUi::Answer::kNo;
    default:
        return TapeBrowserUi::Answer::kCancel;
    }
}

// An 8-pixel-wide mark: the play cursor's arrow, or a block's fault in its colour.
QPixmap Mark(QColor color, bool arrow)
{
    // An 8 by 12 transparent pixmap: the arrow is a triangle pointing right, spanning rows 1 to
    // 11, and the fault dot is a 6-pixel circle at the vertical middle.
    QPixmap pixmap(8, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    if (arrow)
        painter.drawPolygon(QPolygon({QPoint(1, 1), QPoint(7, 6), QPoint(1, 11)}));
    else
        painter.drawEllipse(QRect(1, 3, 6, 6));
    return pixmap;
}

// Column 0 carries the fault mark and the play cursor side by side.
QIcon ItemIcon(int stateImage, bool playItem)
{
    // 16 by 12, the size set by setIconSize on the list: the fault dot sits in the left 8 pixels
    // and the play arrow in the right 8, so a row can show both at once.
    QPixmap pixmap(16, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    switch (stateImage) {
    case TapeBrowser::kHeaderSumBad:
        painter.drawPixmap(0, 0, Mark(QColor(200, 0, 0), false));
        break;
    case TapeBrowser::kBodyLengthBad:
        painter.drawPixmap(0, 0, Mark(QColor(230, 130, 0), false));
        break;
    case TapeBrowser::kBodySumBad:
        painter.drawPixmap(0, 0, Mark(QColor(200, 180, 0), false));
        break;
    // Any other state, kNoImage among them, leaves the left half empty.
    default:
        break;
    }
    if (playItem)
        painter.drawPixmap(8, 0, Mark(QColor(0, 140, 0), true));
    return QIcon(pixmap);
}

// A mark's place among the window's marks.
size_t MarkIndex(int stateImage, bool playItem)
{
    // The index is twice the state plus one for the play row, so the two forms of each state sit
    // side by side; a state outside the three fault values uses the pair at 0. For a play row in
    // fault state s the index is 2s+1.
    const bool fault = stateImage >= TapeBrowser::kHeaderSumBad && stateImage <= TapeBrowser::kBodySumBad;
    return static_cast<size_t>((fault ? stateImage : 0) * 2 + (playItem ? 1 : 0));
}

// A flat tool button with the style's standard icon, or with the given text in place of the icon
// when the text is not empty; the hint becomes the tooltip.
QToolButton* Button(QWidget* owner, const char* name, const char* hint, QStyle::StandardPixmap icon,
                    const QString& text = {})
{
    auto* button = new QToolButton(owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(QString::fromUtf8(hint));
    button->setAutoRaise(true);
    if (text.isEmpty())
        button->setIcon(owner->style()->standardIcon(icon));
    else
        button->setText(text);
    return button;
}

}  // namespace

TFormTapeBrowser::TFormTapeBrowser(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormTapeBrowser"));
    setWindowTitle(QString::fromUtf8("Páska"));
    setMinimumSize(kMinWidth, kMinHeight);

    // The saved element's text goes to the logic when the logic is created; the window's own
    // height and place are only read later, in ReadSettingsOnce.
    std::string settingsTape;
    XmlReadText(XmlFindNode(SettingsNodes, TapeBrowser::kSettingsElement), settingsTape);
    // logic_ is made before any widget, because the model callbacks and the connections below all
    // reach through it.
    logic_ = std::make_unique<TapeBrowser>(static_cast<TapeBrowserUi&>(*this), settingsTape);

    SBtnInsertTape = Button(this, "SBtnInsertTape", "Vložiť pásku", QStyle::SP_DialogOpenButton);
    SBtnNewTape = Button(this, "SBtnNewTape", "Nová páska", QStyle::SP_FileIcon);
    SBtnEditTape = Button(this, "SBtnEditTape", "Upraviť obsah pásky", QStyle::SP_FileDialogDetailedView);
    // The Edit, Stop, Play, flash-load and monitoring buttons are checkable; ShowControls and
    // ShowOptions set their checked states from logic_.
    SBtnEditTape->setCheckable(true);
    SBtnSaveTape = Button(this, "SBtnSaveTape", "Uložiť ako...", QStyle::SP_DialogSaveButton);
    SBtnAdd = Button(this, "SBtnAdd", "Pridať...", QStyle::SP_FileDialogNewFolder);
    SBtnDelete = Button(this, "SBtnDelete", "Odstrániť", QStyle::SP_TrashIcon);
    SBtnUp = Button(this, "SBtnUp", "Posunúť hore", QStyle::SP_ArrowUp);
    SBtnDown = Button(this, "SBtnDown", "Posunúť dolu", QStyle::SP_ArrowDown);
    SBtnPopUp = Button(this, "SBtnPopUp", "Kontextové menu", QStyle::SP_TitleBarUnshadeButton);
    SBtnStop = Button(this, "SBtnStop", "Stop", QStyle::SP_MediaStop);
    SBtnStop->setCheckable(true);
    SBtnPlay = Button(this, "SBtnPlay", "Prehrať", QStyle::SP_MediaPlay);
    SBtnPlay->setCheckable(true);
    SBtnFlashLoad = Button(this, "SBtnFlashLoad", "Rýchle nahrávanie", QStyle::SP_MediaSeekForward);
    SBtnFlashLoad->setCheckable(true);
    SBtnMonit = Button(this, "SBtnMonit", "Odposluch", QStyle::SP_MediaVolume);
    SBtnMonit->setCheckable(true);

    LblAutoStop = new QLabel(QStringLiteral("Auto Stop:"), this);
    LblAutoStop->setObjectName(QStringLiteral("LblAutoStop"));
    CbAutoStop = new QComboBox(this);
    CbAutoStop->setObjectName(QStringLiteral("CbAutoStop"));
    CbAutoStop->addItems({QString::fromUtf8("Zastavť  pri dosiahnutí konca pásky"),
                          QString::fromUtf8("Zastaviť na ďalšom hlavičkovom bloku"),
                          QString::fromUtf8("Zastaviť na bloku, na ktorom stojí kurzor")});
    CbAutoStop->setCurrentIndex(TapeBrowser::kStopAtCursor);
    LblAutoStop->setBuddy(CbAutoStop);

    // Every state is combined with both play forms ahead of time, so TapeIcon only looks up a
    // ready icon and never paints.
    for (int image : {TapeBrowser::kNoImage, TapeBrowser::kHeaderSumBad, TapeBrowser::kBodyLengthBad,
                      TapeBrowser::kBodySumBad}) {
        for (bool playItem : {false, true})
            marks_[MarkIndex(image, playItem)] = ItemIcon(image, playItem);
    }
    ListViewTape = new LazyListView(this);
    ListViewTape->setObjectName(QStringLiteral("ListViewTape"));
    // The model is given three column headers, their alignments, and callbacks for a row's text,
    // icon and tooltip; each callback asks logic_ for the one row it is given.
    tapeRows_ = new LazyListModel(
        {QString::fromUtf8("Súbor"), QString::fromUtf8("Začiatok"), QString::fromUtf8("Dĺžka")},
        {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter},
        {[this](int row, int column) { return TapeText(row, column); }, [this](int row) { return TapeIcon(row); },
         [this](int row) { return TapeTip(row); }},
        this);
    // Extended selection lets several rows be deleted, moved or saved together; there is no
    // editing in place, since a header is changed through the header dialog.
    ListViewTape->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListViewTape->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewTape->setIconSize(QSize(16, 12));
    // Room for the widest caption and numbers in whatever font the desktop gives; the columns
    // widen further for the texts of the rows that come into view.
    const std::vector<int> floors = {
        std::max(120, CellWidth(ListViewTape, QString::fromLatin1(kWidestBlockCaption), true)),
        std::max(90, CellWidth(ListViewTape, QString::fromLatin1(kWidestBlockValue))),
        std::max(90, CellWidth(ListViewTape, QString::fromLatin1(kWidestBlockValue)))};
    ShowLazyList(ListViewTape, tapeRows_, floors);
    ListViewTape->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both the list and the window go through eventFilter, so a key pressed in either one reaches
    // FormShortCut.
    ListViewTape->installEventFilter(this);
    installEventFilter(this);
    BuildPopupMenu();
    // Created once and reused by EditHeader, which therefore fills every field each time.
    headerDialog_ = new TFormEditTapeHeader(this);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setMaximumHeight(8);
    // A range of 0 to 1 with the value 0 shows an empty bar until ShowControls sets the range from
    // logic_.
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(1);
    for (QToolButton* b : {SBtnInsertTape, SBtnNewTape, SBtnEditTape, SBtnSaveTape, SBtnAdd, SBtnDelete, SBtnUp,
                           SBtnDown, SBtnPopUp})
        tools->addWidget(b);
    tools->addStretch();
    auto* player = new QHBoxLayout;
    player->setSpacing(1);
    for (QToolButton* b : {SBtnStop, SBtnPlay, SBtnFlashLoad, SBtnMonit})
        player->addWidget(b);
    player->addSpacing(6);
    player->addWidget(LblAutoStop);
    player->addWidget(CbAutoStop, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    layout->addLayout(tools);
    layout->addWidget(ListViewTape, 1);
    layout->addWidget(ProgressBar);
    layout->addLayout(player);
    // Grows the minimum so that the layout's own minimum always fits.
    setMinimumSize(QSize(kMinWidth, kMinHeight).expandedTo(layout->totalMinimumSize()));

    connect(SBtnInsertTape, &QToolButton::clicked, this, [this] { SBtnInsertTapeClick(); });
    connect(SBtnNewTape, &QToolButton::clicked, this, [this] { SBtnNewTapeClick(); });
    connect(SBtnEditTape, &QToolButton::clicked, this, [this] { SBtnEditTapeClick(); });
    connect(SBtnSaveTape, &QToolButton::clicked, this, [this] { SBtnSaveTapeClick(); });
    connect(SBtnAdd, &QToolButton::clicked, this, [this] { SBtnAddClick(); });
    connect(SBtnDelete, &QToolButton::clicked, this, [this] { SBtnDeleteClick(); });
    // Up and Down share one handler; the flag gives the direction.
    connect(SBtnUp, &QToolButton::clicked, this, [this] { SBtnDownUpClick(false); });
    connect(SBtnDown, &QToolButton::clicked, this, [this] { SBtnDownUpClick(true); });
    connect(SBtnPopUp, &QToolButton::clicked, this, [this] { SBtnPopUpClick(); });
    // The request comes in viewport coordinates; the menu needs global ones.
    connect(ListViewTape, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(ListViewTape->viewport()->mapToGlobal(at)); });
    connect(SBtnPlay, &QToolButton::clicked, this, [this] { SBtnPlayClick(); });
    connect(SBtnStop, &QToolButton::clicked, this, [this] { SBtnStopClick(); });
    connect(SBtnFlashLoad, &QToolButton::clicked, this, [this] { SBtnFlashLoadClick(); });
    connect(SBtnMonit, &QToolButton::clicked, this, [this] { SBtnMonitClick(); });
    // This also fires when ReadSettingsOnce sets the index, which passes the value just read back
    // to logic_.
    connect(CbAutoStop, &QComboBox::currentIndexChanged, this, [this](int index) { logic_->SetAutoStop(index); });
    connect(ListViewTape, &QAbstractItemView::doubleClicked, this, [this] { ListViewTapeDblClick(); });
    // The logic follows the list's current row, and gets -1 when there is none, as happens after
    // RefreshTapeList clears the selection.
    connect(ListViewTape->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        logic_->SetListCursor(ListViewTape->currentIndex().isValid() ? ListViewTape->currentIndex().row() : -1);
    });
    // The enabled buttons depend on the selection, so each change of selection works them out
    // again.
    connect(ListViewTape->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ShowControls(); });

    // Translation first, then the initial check and enabled states.
    TranslateWindow(this);
    ShowOptions();
    ShowControls();
}

TFormTapeBrowser::~TFormTapeBrowser()
{
    // Writes the settings even when an accepted close has already written them.
    SaveSettings();
    if (FormTapeBrowser == this)
        FormTapeBrowser = nullptr;
}

// ---- What the shell calls ----

bool TFormTapeBrowser::OpenTapeFile(const std::string& path)
{
    return logic_->OpenTapeFile(path);
}

void TFormTapeBrowser::SetTapeInterface(IifTape* tape)
{
    logic_->SetTapeInterface(tape);
}

void TFormTapeBrowser::SetAvailable(bool available)
{
    // While unavailable the window hides, and ShowOrHide will not show it again.
    available_ = available;
    if (!available)
        hide();
}

void TFormTapeBrowser::UpdatePlayProgress()
{
    // Does the work of a queued play change straight away; it also clears playChangePosted_, so
    // the next PlayChanged queues a call again.
    TakePlayChanges();
}

void TFormTapeBrowser::PlayOrStop()
{
    // Goes through the button handlers so that pending settings are read and the buttons are
    // redrawn, just as for a click.
    if (logic_->IsPlayDown())
        SBtnStopClick();
    else
        SBtnPlayClick();
}

void TFormTapeBrowser::LeaveEditModeUnsaved()
{
    // The kStop request leaves edit mode without saving, and the buttons follow.
    logic_->ToggleEditMode(TapeBrowser::EditRequest::kStop);
    ShowControls();
}

void TFormTapeBrowser::ShowOrHide()
{
    // A hidden window is shown only while available; a visible one in edit mode beeps and stays;
    // otherwise close() runs closeEvent, which can still refuse.
    if (!isVisible()) {
        if (available_)
            show();
    } else if (logic_->IsEditMode()) {
        QApplication::beep();
    } else {
        close();
    }
}

// ---- Handlers ----

void TFormTapeBrowser::SBtnInsertTapeClick()
{
    logic_->InsertTape();
}

void TFormTapeBrowser::SBtnEditTapeClick()
{
    logic_->ToggleEditMode(TapeBrowser::EditRequest::kButton);
    ShowControls();
}

void TFormTapeBrowser::SBtnNewTapeClick()
{
    logic_->NewTape();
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
    logic_->DeleteBlocks(SelectedRows());
    ShowControls();
}

void TFormTapeBrowser::SBtnDownUpClick(bool down)
{
    // The moved rows are selected again at their new places before the list is scrolled.
    const RowRuns moved = logic_->MoveBlocks(SelectedRows(), down);
    SelectRows(moved);
    if (!moved.empty()) {
        // std::max(1, ...) guards the division when no row has a height yet; for example, a
        // 200-pixel viewport with 20-pixel rows gives 10 visible rows.
        const int rowHeight = std::max(1, ListViewTape->rowHeight(0));
        const int visibleRows = std::max(1, ListViewTape->viewport()->height() / rowHeight);
        // The logic picks the top row from the first entry of the moved selection, the number of
        // entries and the number of rows visible.
        const int top = TapeBrowser::FirstRowAfterMove(moved.front(), static_cast<int>(moved.size()), visibleRows);
        ListViewTape->scrollTo(tapeRows_->index(top, 0), QAbstractItemView::PositionAtTop);
    }
    ShowControls();
}

void TFormTapeBrowser::SBtnPopUpClick()
{
    // A button click has no pointer position, so the menu opens 8 pixels inside the window's
    // top-left corner.
    PopupMenu->popup(frameGeometry().topLeft() + QPoint(8, 8));
}

// ---- The popup menu ----

QAction* TFormTapeBrowser::PopupItem(QMenu* menu, const char* name, const char* caption, int tag)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    // The tag travels with the action, and the handlers read it when the item is triggered.
    action->setData(tag);
    return action;
}

void TFormTapeBrowser::BuildPopupMenu()
{
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    QMenu* m = PopupMenu;
    PiAddFileAsHeaderBlock = PopupItem(m, "PiAddFileAsHeaderBlock", "Pridať súbor ako hlavičkový blok...",
                                       TapeBrowser::kAddAsHeaderBlock);
    PiAddFileAsHeadless = PopupItem(m, "PiAddFileAsHeadless", "Pridať súbor ako bezhlavičkový blok...",
                                    TapeBrowser::kAddAsHeadless);
    m->addSeparator();
    PiEditHead = PopupItem(m, "PiEditHead", "Upraviť hlavičku súboru...");
    PiRepairBlockCRC = PopupItem(m, "PiRepairBlockCRC", "Opraviť CRC hlavičkového bloku...");
    m->addSeparator();
    PiToHeadless = PopupItem(m, "PiToHeadless", "Zmeniť na bezhlavičkový blok");
    PiToHeader = PopupItem(m, "PiToHeader", "Zmeniť na hlavičkový blok...");
    m->addSeparator();
    PiDelSel = PopupItem(m, "PiDelSel", "Zmazať vybrané");
    m->addSeparator();
    // Tag 1 gives PTP in PiSaveAsPTPClick, and any other tag gives PMD.
    PiSaveAsPTP = PopupItem(m, "PiSaveAsPTP", "Uložiť vybrané ako novú PTP pásku...", 1);
    PiSaveAsPmd = PopupItem(m, "PiSaveAsPmd", "Uložiť vybrané ako PMD súbor...", 0);
    PiSaveAsRaw = PopupItem(m, "PiSaveAsRaw", "Uložiť čisté data bloku...");
    m->addSeparator();
    PiSaveAsTxt = PopupItem(m, "PiSaveAsTxt", "Uložiť program v BASICu ako textový súbor...");
    PiCreateFromTxt = PopupItem(m, "PiCreateFromTxt", "Vytvoriť program v BASICu z textového súboru...",
                                TapeBrowser::kAddImportedBasic);
    m->addSeparator();
    // A submenu with one item for each ROM loader; each item's tag is its loader as an int.
    PiSaveAsRom = m->addMenu(QString::fromUtf8("Uložiť program v BASICu pre nahranie z ROM Modulu"));
    PiSaveAsRom->setObjectName(QStringLiteral("PiSaveAsRom"));
    const struct {
        const char* name;
        const char* caption;
        BasicRomLoader loader;
    } versions[] = {{"PiSaveAsRomV1", "BASIC v1 ...", BasicRomLoader::kV1},
                    {"PiSaveAsRomV2", "BASIC v2/v2A ...", BasicRomLoader::kV2},
                    {"PiSaveAsRomV3", "BASIC v3 ...", BasicRomLoader::kV3},
                    {"PiSaveAsRomV23", "BASIC v2/v2A/v3 ...", BasicRomLoader::kV2V3}};
    for (const auto& v : versions) {
        QAction* item = PopupItem(PiSaveAsRom, v.name, v.caption, static_cast<int>(v.loader));
        // The item is captured as a pointer and its tag is read when it fires, so a single lambda
        // shape serves all four versions.
        connect(item, &QAction::triggered, this, [this, item] { PiSaveAsRomClick(item->data().toInt()); });
    }

    for (QAction* item : {PiAddFileAsHeaderBlock, PiAddFileAsHeadless})
        connect(item, &QAction::triggered, this, [this, item] { PiAddFileToTapeClick(item->data().toInt()); });
    for (QAction* item : {PiSaveAsPTP, PiSaveAsPmd})
        connect(item, &QAction::triggered, this, [this, item] { PiSaveAsPTPClick(item->data().toInt()); });
    connect(PiEditHead, &QAction::triggered, this, [this] { PiEditHeadClick(); });
    connect(PiRepairBlockCRC, &QAction::triggered, this, [this] { PiRepairBlockCRCClick(); });
    connect(PiToHeadless, &QAction::triggered, this, [this] { PiToHeadlessClick(); });
    connect(PiToHeader, &QAction::triggered, this, [this] { PiToHeaderClick(); });
    connect(PiDelSel, &QAction::triggered, this, [this] { SBtnDeleteClick(); });
    connect(PiSaveAsRaw, &QAction::triggered, this, [this] { PiSaveAsRawClick(); });
    connect(PiSaveAsTxt, &QAction::triggered, this, [this] { PiSaveAsTxtClick(); });
    connect(PiCreateFromTxt, &QAction::triggered, this, [this] { PiCreateFromTxtClick(); });
    // The enabled states are worked out whenever the menu is about to open, whether from the
    // button, the keyboard or a right click.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
}

void TFormTapeBrowser::PopupMenuPopup()
{
    // The selection is kept as it was when the menu opened, and the menu's handlers act on this
    // copy rather than on the selection at the moment they run.
    popupSelection_ = SelectedRows();
    const TapeBrowser::PopupItems p = logic_->GetPopupItems(popupSelection_);
    PiAddFileAsHeaderBlock->setEnabled(p.addFileAsHeaderBlock);
    PiAddFileAsHeadless->setEnabled(p.addFileAsHeadless);
    PiEditHead->setEnabled(p.editHead);
    PiRepairBlockCRC->setEnabled(p.repairBlockCrc);
    PiToHeadless->setEnabled(p.toHeadless);
    PiToHeader->setEnabled(p.toHeader);
    PiDelSel->setEnabled(p.delSel);
    PiSaveAsPTP->setEnabled(p.saveAsPtp);
    PiSaveAsPmd->setEnabled(p.saveAsPmd);
    PiSaveAsRaw->setEnabled(p.saveAsRaw);
    PiSaveAsTxt->setEnabled(p.saveAsTxt);
    PiCreateFromTxt->setEnabled(p.createFromTxt);
    PiSaveAsRom->setEnabled(p.saveAsRom);
}

int TFormTapeBrowser::FirstSelected() const
{
    // -1 when nothing was selected as the menu opened; otherwise the first entry of the saved
    // selection.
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

void TFormTapeBrowser::PiToHeadlessClick()
{
    logic_->ToHeadless(FirstSelected());
    ShowControls();
}

void TFormTapeBrowser::PiToHeaderClick()
{
    logic_->ToHeader(FirstSelected());
    ShowControls();
}

void TFormTapeBrowser::PiSaveAsPTPClick(int tag)
{
    // Saves every saved row, not only the first, in the format chosen by the tag.
    logic_->SaveSelection(popupSelection_, tag == 1 ? TapeFormat::kPtp : TapeFormat::kPmd);
    ShowControls();
}

void TFormTapeBrowser::PiSaveAsRawClick()
{
    logic_->SaveRawData(FirstSelected());
    ShowControls();
}

void TFormTapeBrowser::PiSaveAsTxtClick()
{
    logic_->SaveBasicText(FirstSelected());
    ShowControls();
}

void TFormTapeBrowser::PiCreateFromTxtClick()
{
    logic_->ImportBasicText();
    ShowControls();
}

void TFormTapeBrowser::PiSaveAsRomClick(int tag)
{
    logic_->SaveBasicRom(FirstSelected(), tag);
    ShowControls();
}

void TFormTapeBrowser::SBtnPlayClick()
{
    // Play and Stop can come from the shell through PlayOrStop while the window has never been
    // shown, so pending settings are read first.
    ReadSettingsOnce();
    logic_->Play();
    ShowControls();
}

void TFormTapeBrowser::SBtnStopClick()
{
    ReadSettingsOnce();
    logic_->Stop();
    ShowControls();
}

void TFormTapeBrowser::SBtnFlashLoadClick()
{
    // Flash load and monitoring only change their own check states, so ShowOptions is enough here.
    logic_->ToggleFlashLoad();
    ShowOptions();
}

void TFormTapeBrowser::SBtnMonitClick()
{
    logic_->ToggleMonitoring();
    ShowOptions();
}

void TFormTapeBrowser::ListViewTapeDblClick()
{
    // With no current row the click does nothing; Space in FormShortCut comes here too.
    const QModelIndex current = ListViewTape->currentIndex();
    if (current.isValid())
        logic_->MovePlayCursor(current.row());
}

// ---- Showing and closing ----

void TFormTapeBrowser::setVisible(bool visible)
{
    // Before the window system has the window, so that the window manager gets its place with
    // it; the headers may have changed with the language.
    if (visible && isHidden()) {
        // Only on the change from hidden to shown, so a call while already visible does not fit or
        // read again.
        FitTapeColumns();
        ReadSettingsOnce();
    }
    QWidget::setVisible(visible);
}

void TFormTapeBrowser::ReadSettingsOnce()
{
    // Nothing to do once logic_ no longer reports settings pending.
    if (!logic_->SettingsPending())
        return;
    const pugi::xml_node element = XmlFindNode(SettingsNodes, TapeBrowser::kSettingsElement);
    // A missing height reads as 0 and becomes kMinHeight; the width is kept as it is.
    const int height = std::max(XmlReadInt(element, "height", 0), kMinHeight);
    resize(width(), height);
    // Order matters here: the height first, then the logic's settings, then the combo follows the
    // auto-stop just read, then the buttons, and the window's place last.
    logic_->ReadSettings(element);
    CbAutoStop->setCurrentIndex(logic_->GetAutoStop());
    ShowOptions();
    ShowControls();
    RestoreWindowPosition(this, element);
}

void TFormTapeBrowser::SaveSettings()
{
    // Only the frame's place and the height are written; the width is not kept.
    const QPoint place = WindowFramePlace(this);
    logic_->WriteSettings(XmlFindNode(SettingsNodes, TapeBrowser::kSettingsElement), place.x(), place.y(), height());
}

void TFormTapeBrowser::closeEvent(QCloseEvent* event)
{
    // When the logic refuses, the window beeps and stays open, and the buttons are redrawn from
    // whatever state the refusal left.
    if (!logic_->CloseRequested()) {
        QApplication::beep();
        event->ignore();
        ShowControls();
        return;
    }
    SaveSettings();
    event->accept();
}

bool TFormTapeBrowser::eventFilter(QObject* watched, QEvent* event)
{
    // A key that FormShortCut handles is swallowed here and reaches no widget.
    if (event->type() == QEvent::KeyPress && FormShortCut(static_cast<QKeyEvent*>(event)))
        return true;
    // Alt+T is the main window's item for this window and, in some languages, the access key
    // of its Tools menu: two shortcuts on one key, which Qt drops as ambiguous. The window
    // takes the key itself, so that the press reaches FormShortCut.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Alt alone, with or without the keypad flag.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier && key->key() == Qt::Key_T) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Space moves the play cursor; letters and digits belong to the emulated machine, so they send
// the focus to the main window; Alt+T hides the window (in edit mode it beeps).
bool TFormTapeBrowser::FormShortCut(QKeyEvent* key)
{
    // The keypad flag is dropped so that keypad keys count like the main keys.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::AltModifier && key->key() == Qt::Key_T) {
        ShowOrHide();
        return true;
    }
    // Every other Alt or Ctrl combination is left to the focused widget.
    if (mods & (Qt::AltModifier | Qt::ControlModifier))
        return false;
    // Without a current row Space falls through and, being neither a letter nor a digit, is left
    // alone.
    if (key->key() == Qt::Key_Space && ListViewTape->currentIndex().isValid()) {
        ListViewTapeDblClick();
        return true;
    }
    const bool letter = key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z;
    const bool digit = key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9;
    // With no parent window the key stays in this window.
    if ((letter || digit) && parentWidget()) {
        parentWidget()->activateWindow();
        return true;
    }
    return false;
}

// ---- The list and the controls ----

void TFormTapeBrowser::RefreshTapeList()
{
    // The old rows' selection and current row go first, telling the list cursor and the buttons.
    ListViewTape->selectionModel()->clear();
    // -1 makes the next ShowPlayCursor repaint and scroll to the play row even when its index is
    // unchanged.
    shownPlayRow_ = -1;
    // The model is told only the new row count; each row's text comes later through the callbacks.
    tapeRows_->Reset(logic_->BlockCount());
    setWindowTitle(Q(logic_->Caption()));
}

void TFormTapeBrowser::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The language's caption replaced the whole title, the tape's name with it.
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(Q(logic_->Caption()));
}

void TFormTapeBrowser::FitTapeColumns() { FitLazyListColumns(ListViewTape); }

QString TFormTapeBrowser::TapeText(int row, int column) const { return Q(logic_->RowText(row, column)); }

QIcon TFormTapeBrowser::TapeIcon(int row) const
{
    // The play form is chosen by shownPlayRow_, the row last painted as playing, so the icons
    // agree with what ShowPlayCursor repainted.
    return marks_[MarkIndex(logic_->RowMark(row), row == shownPlayRow_)];
}

QString TFormTapeBrowser::TapeTip(int row) const { return Q(logic_->InfoTip(row)); }

void TFormTapeBrowser::SelectRows(const RowRuns& rows) { ::SelectRows(ListViewTape, rows); }

void TFormTapeBrowser::ShowPlayCursor()
{
    // Nothing happens while the play row is unchanged; otherwise the old and the new row are
    // repainted. Moving from row 2 to row 5 repaints 2 and 5 and scrolls so that 3 rows stand
    // above row 5.
    const int row = logic_->PlayIndex();
    if (row == shownPlayRow_)
        return;
    tapeRows_->RowChanged(std::exchange(shownPlayRow_, row));
    tapeRows_->RowChanged(row);
    ScrollRowNearTop(ListViewTape, row, kRowsAbovePlayItem);
}

RowRuns TFormTapeBrowser::SelectedRows() const { return ::SelectedRows(ListViewTape); }

void TFormTapeBrowser::ShowControls()
{
    // Every enabled state comes from logic_ for the current selection, so calling this twice
    // changes nothing.
    const TapeBrowser::Controls c = logic_->GetControls(SelectedRows());
    SBtnInsertTape->setEnabled(c.insertTape);
    SBtnNewTape->setEnabled(c.newTape);
    SBtnSaveTape->setEnabled(c.saveTape);
    SBtnAdd->setEnabled(c.add);
    SBtnDelete->setEnabled(c.remove);
    SBtnUp->setEnabled(c.up);
    SBtnDown->setEnabled(c.down);
    SBtnPopUp->setEnabled(c.popUp);
    SBtnEditTape->setEnabled(c.editTape);
    SBtnEditTape->setChecked(c.editDown);
    SBtnPlay->setEnabled(c.play);
    SBtnStop->setEnabled(c.stop);
    // Play and Stop are checked as opposites, so only one of the two shows pressed.
    SBtnPlay->setChecked(logic_->IsPlayDown());
    SBtnStop->setChecked(!logic_->IsPlayDown());
    SBtnFlashLoad->setEnabled(c.options);
    SBtnMonit->setEnabled(c.options);
    CbAutoStop->setEnabled(c.options);
    LblAutoStop->setEnabled(c.options);
    ShowPlayCursor();
    // A maximum of 0 would give QProgressBar a 0 to 0 range, which it draws as a busy indicator;
    // the floor of 1 keeps an empty tape an empty bar.
    ProgressBar->setRange(0, std::max(1, logic_->ProgressMax()));
    ProgressBar->setValue(logic_->Progress());
}

void TFormTapeBrowser::ShowOptions()
{
    SBtnFlashLoad->setChecked(logic_->FlashLoad());
    SBtnMonit->setChecked(logic_->Monitoring());
}

void TFormTapeBrowser::TakePlayChanges()
{
    // The flag is cleared before the sync, so a change that arrives during it queues a new call
    // instead of being lost.
    playChangePosted_ = false;
    logic_->SyncPlayState();
    ShowControls();
}

// ---- TapeBrowserUi ----

bool TFormTapeBrowser::ChooseTapeToOpen(std::string& path)
{
    // The titles and filters come from the language texts, with "ptp" as the extension.
    return ExecuteOpenDialog(this, LangText(TapeBrowser::kSection, "text.OpenTapeDlg.Title"),
                             LangText(TapeBrowser::kSection, "text.OpenTapeDlg.Filter"), "ptp", path);
}

bool TFormTapeBrowser::ChooseTapeToSave(std::string& path)
{
    return ExecuteSaveDialog(this, LangText(TapeBrowser::kSection, "text.SaveTapeDlg.Title"),
                             LangText(TapeBrowser::kSection, "text.SaveTapeDlg.Filter"), "ptp", path, true);
}

bool TFormTapeBrowser::ChooseTapeToRecordInto(std::string& path)
{
    // A file chosen is added to, never replaced: Qt's question whether to replace it would say
    // otherwise.
    return ExecuteSaveDialog(this, LangText(TapeBrowser::kSection, "text.SaveTapeDlg.Title"),
                             LangText(TapeBrowser::kSection, "text.SaveTapeDlg.Filter"), "ptp", path, false);
}

// No default extension, as any file can be added.
bool TFormTapeBrowser::ChooseFileToAdd(std::string& path)
{
    return ExecuteOpenDialog(this, LangText(TapeBrowser::kSection, "text.AddFileDlg.Title"),
                             LangText(TapeBrowser::kSection, "text.AddFileDlg.Filter"), "", path);
}

bool TFormTapeBrowser::ChooseTextFile(std::string& path)
{
    return ExecuteOpenDialog(this, LangText(TapeBrowser::kSection, "text.OpenTextFileDlg.Title"),
                             LangText(TapeBrowser::kSection, "text.OpenTextFileDlg.Filter"), "", path);
}

bool TFormTapeBrowser::ChooseFileToSave(SaveDialog dialog, std::string& path)
{
    // The default texts, with Filter2, serve PMD and raw data; only a PTP selection uses the tape
    // filter and the "ptp" extension.
    const char* title = "text.SaveTapeDlg.Title";
    const char* filter = "text.SaveTapeDlg.Filter2";
    const char* extension = "";
    switch (dialog) {
    case SaveDialog::kSelectionPtp:
        filter = "text.SaveTapeDlg.Filter";
        extension = "ptp";
        break;
    case SaveDialog::kSelectionPmd:
        extension = "pmd";
        break;
    case SaveDialog::kRawData:
        break;
    case SaveDialog::kBasicText:
        title = "text.SaveBasicDlg.Title";
        filter = "text.SaveBasicDlg.Filter";
        break;
    case SaveDialog::kBasicRom:
        title = "text.SaveBasicRomDlg.Title";
        filter = "text.SaveBasicRomDlg.Filter";
        break;
    }
    return ExecuteSaveDialog(this, LangText(TapeBrowser::kSection, title), LangText(TapeBrowser::kSection, filter),
                             extension, path, true);
}

bool TFormTapeBrowser::EditHeader(HeaderFields& fields)
{
    // The dialog keeps its texts and enabled fields from the last use, so every field is filled
    // here first.
    TFormEditTapeHeader& dialog = *headerDialog_;
    dialog.MeNumber->setText(Q(fields.number));
    dialog.EditType->setText(Q(fields.type));
    dialog.EditName->setText(Q(fields.name));
    dialog.SetValues(fields.start, fields.length);
    // The type and the start address are always enabled or disabled together.
    dialog.EditType->setEnabled(fields.typeAndStartEnabled);
    dialog.MeStart->setEnabled(fields.typeAndStartEnabled);
    // centred over the browser
    const QRect frame = frameGeometry();
    // Centres the dialog's current size over the browser's frame.
    dialog.move(frame.left() + frame.width() / 2 - dialog.width() / 2,
                frame.top() + frame.height() / 2 - dialog.height() / 2);
    // On cancel the fields are left as they came in, and the result is false.
    if (dialog.Run() != QDialog::Accepted)
        return false;
    // The number is read as the field displays it.
    fields.number = dialog.MeNumber->displayText().toStdString();
    fields.type = dialog.EditType->text().toStdString();
    fields.name = dialog.EditName->text().toStdString();
    // The start and length come from the dialog's form values, not from the texts.
    dialog.GetValues(fields.start, fields.length);
    return true;
}

TapeBrowserUi::Answer TFormTapeBrowser::AskImportLog(std::string_view textFile, std::string_view logFile)
{
    return AnswerOf(ShowLangMessage(this, TapeBrowser::kSection, "err.ImportBasic.Title", "err.ImportBasic.Message",
                                    BoxIcon::Warning, BoxButtons::YesNoCancel, textFile, logFile));
}

bool TFormTapeBrowser::OpenUrl(const std::string& path)
{
    // a refusal has told the user in its own box
    return OpenInDesktop(this, TapeBrowser::kSection, QUrl::fromLocalFile(Q(path))) != DesktopOpen::kNotTaken;
}

void TFormTapeBrowser::ShowWarning(std::string_view titleKey, std::string_view messageKey, std::string_view arg1,
                                   std::string_view arg2)
{
    ShowLangMessage(this, TapeBrowser::kSection, titleKey, messageKey, BoxIcon::Warning, BoxButtons::Ok, arg1, arg2);
}

void TFormTapeBrowser::ShowBusy(bool busy)
{
    // Each true must be followed by a false, since every call to setOverrideCursor stacks another
    // cursor.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFormTapeBrowser::RowChanged(int index)
{
    // Repaints one row from logic_ without touching the selection.
    tapeRows_->RowChanged(index);
}

TapeBrowserUi::Answer TFormTapeBrowser::AskSaveChanges()
{
    return AnswerOf(ShowLangMessage(this, TapeBrowser::kSection, "err.ChangedTape.Title", "err.ChangedTape.Message",
                                    BoxIcon::Question, BoxButtons::YesNoCancel));
}

TapeBrowserUi::Answer TFormTapeBrowser::AskReplaceChangedTape(std::string_view path)
{
    return AnswerOf(ShowLangMessage(this, TapeBrowser::kSection, "err.ReplaceChangedTape.Title",
                                    "err.ReplaceChangedTape.Message", BoxIcon::Question, BoxButtons::YesNoCancel,
                                    path));
}

TapeBrowserUi::Answer TFormTapeBrowser::AskSaveAnyway(std::string_view titleKey, std::string_view messageKey,
                                                      std::string_view arg1, std::string_view arg2)
{
    return AnswerOf(ShowLangMessage(this, TapeBrowser::kSection, titleKey, messageKey, BoxIcon::Question,
                                    BoxButtons::YesNo, arg1, arg2));
}

void TFormTapeBrowser::ShowError(std::string_view titleKey, std::string_view messageKey, std::string_view arg)
{
    ShowLangMessage(this, TapeBrowser::kSection, titleKey, messageKey, BoxIcon::Error, BoxButtons::Ok, arg);
}

void TFormTapeBrowser::ListChanged()
{
    // The list is rebuilt before the controls, which read the new selection.
    RefreshTapeList();
    ShowControls();
}

void TFormTapeBrowser::ControlsChanged()
{
    ShowControls();
}

void TFormTapeBrowser::PlayChanged()
{
    // Emulation thread: one queued call at a time carries the news to the GUI thread.
    if (!playChangePosted_.exchange(true))
        QMetaObject::invokeMethod(this, [this] { TakePlayChanges(); }, Qt::QueuedConnection);
}
