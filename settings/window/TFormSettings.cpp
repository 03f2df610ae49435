/*
 * Builds and runs the settings dialog: a tree of page nodes, a heading with picture, caption and
 * description, a stack of pages, and OK and Cancel. The constructor builds the frame before the
 * pages that go into its stack, then shows the first page and fixes the dialog's size with
 * FitToPages, which runs again on each language change. eventFilter, installed by NewPage on each
 * page, suppresses the page's own tooltip, runs its show handler and passes clicks on model
 * pictures to ImageModelClick. OK gathers the controls through CollectValues and stores them; a
 * path box showing "..." still yields its kept path.
 */
#include "settings/window/TFormSettings.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/ui/window_position.h"
#include "common/ui/message_box.h"
#include "settings/logic/joystick_mark.h"
#include "settings/logic/settings_store.h"
#include "settings/logic/sound_devices.h"
#include "settings/window/settings_widgets.h"

namespace {

// The language-text section for this dialog's messages and device names.
constexpr const char* kSection = "FormSettings";
// Name of the dynamic property on a path box that holds the stored path while the box shows "...".
constexpr const char* kKeptPath = "keptPath";
constexpr const char* kNoFile = "...";
// The designed client area and tree width: a language or font whose texts need more gets more.
constexpr QSize kDesignedSize(589, 535);
// Least width of the page tree; FitToPages widens it when the widest node needs more.
constexpr int kDesignedTreeWidth = 168;
// The pictures of the tree's nodes and of the heading.
constexpr QSize kPagePictureSize(24, 24);

// A page's texts: the tree node's text, the page widget's object name, the heading caption and
// description, and the style picture used for both its node and the heading.
struct PageInfo {
    const char* node;
    const char* name;
    const char* caption;
    const char* hint;
    QStyle::StandardPixmap icon;
};

// Indexed by page: TreeItemsClick uses a node's page number as the stack index, and NewPage
// inserts at that index, which lands there only when pages are built in this order.
const PageInfo kPages[TFormSettings::kPageCount] = {
    {"Všeobecné", "TabGeneral", "Všeobecné", "Všeobecné nastavenia", QStyle::SP_FileDialogDetailedView},
    {"Model", "TabModel", "Model počítača", "Nastavenie emulovaného modelu počítača...", QStyle::SP_ComputerIcon},
    {"Obrazovka", "TabDisplay", "Obrazovka", "Nastavenie spôsobu zobrazovania...", QStyle::SP_DesktopIcon},
    {"Zvuk", "TabSound", "Zvuk", "Nastavenie zvukového výstupu emulátora...", QStyle::SP_MediaVolume},
    {"Ovládanie", "TabControl", "Ovládacie prvky", "Nastavenie klávesnice a joysticku...", QStyle::SP_DirHomeIcon},
    {"ROM balíčky", "TabRomPackages", "ROM moduly", "Nastavenie ROM modulu...", QStyle::SP_DriveCDIcon},
    {"Záznamové zariadenia (1)", "TabStorages1", "Záznamové zariadenia",
     "Nastavenie kazetopaskových a disketových jednotiek...", QStyle::SP_DriveFDIcon},
    {"Záznamové zariadenia (2)", "TabStorages2", "Záznamové zariadenia",
     "Nastavenie kazetopaskových a disketových jednotiek...", QStyle::SP_DriveHDIcon},
    {"Tlačiarne a plotre", "TabPrinter", "Tlačiarne a plotre", "Nastavenie tlačiarní a plotrov", QStyle::SP_FileIcon},
    {"Ostatné", "TabOthers", "Ostatné", "Nastavenia neštandardného hardvéru", QStyle::SP_DirIcon},
};

// A page's picture at the one size of all pages. The style draws some of its pictures only at 16
// pixels, and an icon never enlarges its pictures by itself: those are enlarged here, centred.
QPixmap PagePicture(const QWidget* window, TFormSettings::Page page) {
    // The picture is drawn at the window's device pixel ratio, so it stays sharp on high-density
    // screens.
    const qreal ratio = window->devicePixelRatioF();
    const QPixmap drawn = window->style()->standardIcon(kPages[page].icon).pixmap(kPagePictureSize, ratio);
    // Compared in device-independent pixels: a picture already 24 by 24 is used as drawn.
    if (drawn.deviceIndependentSize().toSize() == kPagePictureSize) return drawn;
    QPixmap picture(kPagePictureSize * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    // E.g. a 32 by 16 picture fits as 24 by 12 and is drawn at (0, 6), centred on the 24 by 24
    // picture.
    const QSize fitted = drawn.size().scaled(kPagePictureSize, Qt::KeepAspectRatio);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(QPoint((kPagePictureSize.width() - fitted.width()) / 2,
                                    (kPagePictureSize.height() - fitted.height()) / 2),
                             fitted),
                       drawn);
    return picture;
}

}  // namespace

TFormSettings::TFormSettings(QWidget* parent) : QDialog(parent) {
    setObjectName("FormSettings");
    setWindowTitle(QString::fromUtf8("Nastavenia"));
    // Only a title and a close button; FitToPages fixes the size later.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    attributeRows = InitialAttributeRows();
    fileTypes_ = std::make_unique<FileTypeRegistry>(UserDataFolder(),
                                                    QCoreApplication::applicationFilePath().toStdString());
    fileTypes_->SetRefresh(RefreshDesktopDatabases);
    // The one shared PortAudio source; PortAudio must already be initialised by the program.
    soundDevices_ = &PortAudioDeviceSource();

    // The frame comes first: it creates the tree and the page stack that every page builder and
    // TreeItemsClick rely on.
    BuildFrame();
    BuildGeneralPage();
    BuildModelPage();
    BuildDisplayPage();
    BuildSoundPage();
    BuildControlPage();
    BuildRomPackagesPage();
    BuildStoragesPages();
    BuildPrinterPage();
    BuildOthersPage();

    // the hint of the compatibility box shows on two lines
    QString hint = CheckM3Comp->toolTip();
    // A backslash in the hint text stands for the line break.
    hint.replace('\\', '\n');
    CheckM3Comp->setToolTip(hint);

    // Selects the first node and shows its page; the size is fixed only once every page exists.
    TreeItems->setCurrentItem(TreeItems->topLevelItem(0));
    TreeItemsClick();
    FitToPages();
}

TFormSettings::~TFormSettings() = default;

QWidget* TFormSettings::NewPage(Page page, const char* name, const char* caption, const char* hint) {
    auto* w = Named<QWidget>(Pages, name);
    w->setWindowTitle(QString::fromUtf8(caption));
    w->setToolTip(QString::fromUtf8(hint));  // the heading's description; the page itself shows no tip
    // The dialog sees this page's tooltip, show and other events through eventFilter.
    w->installEventFilter(this);
    Pages->insertWidget(page, w);
    tabs[page] = w;
    return w;
}

void TFormSettings::BuildFrame() {
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    TreeItems = Named<QTreeWidget>(this, "TreeItems");
    // Fixed here and widened by FitToPages when a node's text needs more.
    TreeItems->setFixedWidth(kDesignedTreeWidth);
    TreeItems->setHeaderHidden(true);
    TreeItems->setRootIsDecorated(false);
    TreeItems->setIconSize(kPagePictureSize);
    TreeItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < kPageCount; ++i) {
        auto* node = new QTreeWidgetItem(TreeItems, QStringList(QString::fromUtf8(kPages[i].node)));
        node->setIcon(0, QIcon(PagePicture(this, Page(i))));
        node->setData(0, Qt::UserRole, i);  // the node's picture index is its page
    }
    top->addWidget(TreeItems);

    auto* main = Named<QWidget>(this, "PanelMain");
    auto* mainLayout = new QVBoxLayout(main);
    auto* panelTop = Named<QWidget>(main, "PanelTop");
    panelTop->setFixedHeight(41);
    auto* head = new QHBoxLayout(panelTop);
    head->setContentsMargins(4, 2, 4, 2);
    ImgTop = Named<QLabel>(panelTop, "ImgTop");
    ImgTop->setFixedSize(kPagePictureSize);
    head->addWidget(ImgTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    LblCaption = Named<QLabel>(panelTop, "LblCaption");
    QFont captionFont("Trebuchet MS");
    captionFont.setBold(true);
    captionFont.setPixelSize(16);
    LblCaption->setFont(captionFont);
    LblDesc = Named<QLabel>(panelTop, "LblDesc");
    texts->addWidget(LblCaption);
    texts->addWidget(LblDesc);
    head->addLayout(texts, 1);
    mainLayout->addWidget(panelTop);
    auto* bevel = Named<QFrame>(main, "BvlCommon");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    mainLayout->addWidget(bevel);

    Pages = Named<QStackedWidget>(main, "Pages");
    mainLayout->addWidget(Pages, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    BtnOk = Captioned<QPushButton>(main, "BtnOk", "OK");
    BtnOk->setDefault(true);
    BtnCancel = Captioned<QPushButton>(main, "BtnCancel", "Zrušiť");
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    mainLayout->addLayout(buttons);
    top->addWidget(main, 1);

    // BtnOkClick runs before accept, so everything is stored before the dialog closes.
    connect(BtnOk, &QPushButton::clicked, this, [this] {
        BtnOkClick();
        accept();
    });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // currentItemChanged follows keyboard moves; itemClicked also fires for a click on the node
    // already current.
    connect(TreeItems, &QTreeWidget::currentItemChanged, this, [this] { TreeItemsClick(); });
    connect(TreeItems, &QTreeWidget::itemClicked, this, [this] { TreeItemsClick(); });
}

// ------------------------------------------------------------------ the page tree

void TFormSettings::TreeItemsClick() {
    // Raised for the whole switch, including any show handler that setCurrentIndex starts through
    // eventFilter.
    pageSwitching = true;
    QTreeWidgetItem* node = TreeItems->currentItem();
    // With no current node the first page is shown.
    const int page = node ? node->data(0, Qt::UserRole).toInt() : 0;
    Pages->setCurrentIndex(page);
    QWidget* active = Pages->currentWidget();
    // The caption and description come from the title and tooltip NewPage set on the page.
    LblCaption->setText(active->windowTitle());
    LblDesc->setText(active->toolTip());
    ImgTop->clear();
    ImgTop->setPixmap(PagePicture(this, Page(page)));
    pageSwitching = false;
}

void TFormSettings::FitToPages() {
    const QAbstractItemView* tree = TreeItems;  // where the widest node's width is public
    // The widest node's width with its picture, plus the frame on both sides.
    const int nodes = tree->sizeHintForColumn(0) + 2 * TreeItems->frameWidth();
    TreeItems->setFixedWidth(std::max(kDesignedTreeWidth, nodes));
    FitRomFileColumns();
    // A text changed on a hidden page reaches the layouts above it only when the page shows:
    // every cached size is dropped before the pages are measured.
    for (QWidget* control : findChildren<QWidget*>()) control->updateGeometry();
    for (QLayout* inner : findChildren<QLayout*>()) inner->invalidate();
    QLayout* frame = layout();
    // The stack of pages asks for the most that any of its pages needs, shown or not.
    const QSize hint = frame->totalSizeHint();
    // E.g. pages needing 620 by 500 give a 620 by 535 dialog: each side is at least the designed
    // size.
    const int width = std::max(kDesignedSize.width(), hint.width());
    const int height = std::max(kDesignedSize.height(),
                                frame->hasHeightForWidth() ? frame->totalHeightForWidth(width) : hint.height());
    setFixedSize(width, height);
}

void TFormSettings::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // New texts may be wider or taller, so the tree and the pages are measured again.
    if (event->type() == QEvent::LanguageChange) FitToPages();
}

void TFormSettings::ShowPage(int page) {
    // An out-of-range page, such as a bad stored value, shows the first page.
    if (page < 0 || page >= kPageCount) page = 0;
    TreeItems->setCurrentItem(TreeItems->topLevelItem(page));
    TreeItemsClick();
}

int TFormSettings::ActivePage() const { return Pages->currentIndex(); }

void TFormSettings::RestoreOptions(pugi::xml_node options) {
    RestoreWindowPosition(this, options);
    // The stored page goes through ShowPage, which checks its range.
    ShowPage(XmlReadInt(options, "page", 0));
}

void TFormSettings::SaveOptions(pugi::xml_node options) const {
    // Only position and page are stored; the size is always worked out again by FitToPages.
    const QPoint place = WindowFramePlace(this);
    XmlWriteInt(options, "x", place.x());
    XmlWriteInt(options, "y", place.y());
    XmlWriteInt(options, "page", ActivePage());
}

bool TFormSettings::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        for (QWidget* tab : tabs)
            if (watched == tab) return true;  // a page's hint is its heading's description
    }
    if (event->type() == QEvent::Show) {
        for (int i = 0; i < kPageCount; ++i)
            if (watched == tabs[i]) RunShowHandler(i);
    }
    if (event->type() == QEvent::MouseButtonPress) {
        for (QLabel* image : modelImages)
            if (watched == image) {
                // Returning true consumes the press, so the picture handles it no further.
                ImageModelClick(watched);
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormSettings::RunShowHandler(int page) {
    switch (page) {
    case kPageGeneral: TabGeneralShow(); break;
    case kPageModel: TabModelShow(); break;
    case kPageDisplay: TabDisplayShow(); break;
    case kPageSound: TabSoundShow(); break;
    case kPageControl: TabControlShow(); break;
    case kPageRomPackages: TabRomPackagesShow(); break;
    // Both storage pages run one show handler.
    case kPageStorages1:
    case kPageStorages2: TabStoragesShow(); break;
    case kPagePrinter: TabPrinterShow(); break;
    case kPageOthers: TabOthersShow(); break;
    default: break;
    }
}

// ------------------------------------------------------------------ storing

SettingsValues TFormSettings::CollectValues() const {
    SettingsValues v;
    v.general.hintInDebugger = CheckHintDbg->isChecked();
    v.general.placeBar = CheckShowPlaceBar->isChecked();
    v.general.infoOnFullScreen = CheckInfoFS->isChecked();
    v.general.notFoundInDebugger = CheckMsgNotFoundDbg->isChecked();

    ModelValues& m = v.model;
    m.model = ModelIndexFromKey(SelectedModelKey());
    m.monitorRom = PathEditValue(EditMon);
    m.compatibility = CheckM3Comp->isChecked();
    m.ram256k = Check256k->isChecked();
    m.ram64k = Check64k->isChecked();
    m.split8k = CheckSplit8k->isChecked();
    // The tape interface is stored as 0 when its first choice is checked, else 1.
    m.tapeIf = tapeIfItems[0]->isChecked() ? 0 : 1;
    m.romInserted = CheckInsertRm->isChecked();
    m.romMega = CheckRomMegaModule->isChecked();
    m.romPackage = CbPkg->currentIndex();
    // With no package selected (-1) the name is stored empty.
    m.romPackageName = m.romPackage < 0 ? std::string() : Std(CbPkg->currentText());

    ScreenValues& s = v.screen;
    s.dispMode = CbDispMode->currentIndex();
    s.halfPass = CbHalfpass->currentIndex();
    s.colorProfile = CbColor->currentIndex();
    s.palette = CbPallette->currentIndex();
    for (int i = 0; i < 4; ++i) s.attributes[i] = attrPickers[i]->currentIndex();
    s.border = SpinBorderSize->value();
    s.fullScreenSize = CbSizeFS->currentIndex();
    s.fullScreenFit = CbFitFS->currentIndex();
    s.videoInterrupt = CheckIntVideoCPU->isChecked();

    SoundValues& snd = v.sound;
    snd.directSound = RadioDS->isChecked();
    snd.waveOut = RadioWO->isChecked();
    // The stored device is the number in the item's data, not its list position; -1 when no item
    // is selected.
    snd.deviceIndex = CbAudioDevice->currentIndex() < 0 ? -1 : CbAudioDevice->currentData().toInt();
    snd.volumeSpeaker = TrackVolumeSpeaker->value();
    snd.volumeTape = TrackVolumeTape->value();
    snd.volumeSoundIf = TrackVolumeMusicIF->value();
    snd.mute = CheckMute->isChecked();
    snd.soundIf = CbMusicIF->currentIndex();

    ControlsValues& c = v.controls;
    c.changeZy = CheckAZ->isChecked();
    c.useNumpad = CheckNumpad->isChecked();
    c.matoCtrl = CheckExtMato->isChecked();
    c.bsDel = RbBsMapDel->isChecked();
    c.enterEol = CbEnterMap->currentIndex();
    c.mouse = CbMouse->currentIndex();
    c.hideCursor = CheckMouseHideCursor->isChecked();
    c.sensitivityPosition = TrackMouseSensitivity->value();
    c.joyK3 = CheckJoyK3->isChecked();
    c.joyK4 = CheckJoyK4->isChecked();

    StorageValues& st = v.storages;
    st.raomInserted = CheckRaom->isChecked();
    st.raomVersion = CbRaomVer->currentIndex();
    st.raomPackage = CbRaomPkg->currentIndex();
    st.raomPackageName = st.raomPackage < 0 ? std::string() : Std(CbRaomPkg->currentText());
    st.raomImage = PathEditValue(EditRaom);
    st.kzdConnected = CheckKzdEnable->isChecked();
    st.kzdOnK3 = RadioKzdK3->isChecked();
    st.kzdWriteProtect = CheckKzdWp->isChecked();
    st.kzdImage = PathEditValue(EditKzd);
    st.pmd30Connected = Check30Enable->isChecked();
    st.pmd30WriteProtect = Check30Wp->isChecked();
    st.pmd30Image = PathEditValue(Edit30);
    st.pmd32Connected = Check32Enable->isChecked();
    st.pmd32Sd = Check32SD->isChecked();
    // One write protection and one path for each of the four drives; a box showing "..." yields
    // its kept path.
    for (int d = 0; d < 4; ++d) {
        st.driveWriteProtect[d] = drivesWp[d]->isChecked();
        st.driveImage[d] = PathEditValue(drivesEdit[d]);
    }
    st.sdRoot = PathEditValue(EditRootPath);

    PrinterValues& p = v.printer;
    p.device = CbPrtDevice->currentIndex();
    p.onLpt = CheckOnLpt->isChecked();
    p.invertData = CheckCentronicsInvData->isChecked();
    p.normal = RbCentronicsNorm->isChecked();
    p.toFile = RbCentronicsToFile->isChecked();
    p.connector = CbCentronicsConn->currentIndex();
    p.file = PathEditValue(EditCentronicsFile);

    v.other.mh102 = CheckMh102->isChecked();
    v.other.apu8231 = CheckApu8231->isChecked();
    return v;
}

void TFormSettings::BtnOkClick() {
    SettingsValues v = CollectValues();
    // StoreSettings may change the marks, so they are read back after it.
    StoreMarks marks{romPackagePicked, raomPackagePicked, IsJoystickChangedMarked()};
    changeList = StoreSettings(SettingsNodes, v, marks);
    romPackagePicked = marks.romPackagePicked;
    raomPackagePicked = marks.raomPackagePicked;
    // The joystick mark is cleared only when StoreSettings no longer reports it.
    if (!marks.joystickChanged) ClearJoystickChangedMark();
    // a module stored without a package is taken out on the page as well
    if (!v.model.romInserted) CheckInsertRm->setChecked(false);
    if (!v.model.romMega) CheckRomMegaModule->setChecked(false);
    if (!v.storages.raomInserted) CheckRaom->setChecked(false);
}

void TFormSettings::SetPathEdit(QLineEdit* edit, const std::string& stored, bool exists) {
    // A missing or empty path shows "..."; the kept property holds the stored path only when it is
    // not shown.
    edit->setText(exists && !stored.empty() ? Qs(stored) : QString::fromLatin1(kNoFile));
    edit->setProperty(kKeptPath, exists ? QString() : Qs(stored));
}

std::string TFormSettings::PathEditValue(const QLineEdit* edit) {
    const QString text = edit->text();
    // E.g. with "disks/gone.p32" missing the box shows "..." and yields that path; after
    // ChangePathEdit with an empty path it yields an empty string.
    if (text == QLatin1String(kNoFile)) return Std(edit->property(kKeptPath).toString());
    return Std(text);
}

void TFormSettings::ChangePathEdit(QLineEdit* edit, const std::string& path) {
    // A path the user picks replaces any kept one; an empty path shows "..." with nothing kept.
    edit->setProperty(kKeptPath, QString());
    edit->setText(path.empty() ? QString::fromLatin1(kNoFile) : Qs(path));
}

// ------------------------------------------------------------------ connectors

void TFormSettings::SwitchDeviceOff(int code, int connector) {
    // Turns off the control that owns the device; for the sound interface the first item is
    // selected and the mute handler run.
    switch (DeviceSwitchFor(code, connector)) {
    case DeviceSwitch::PrinterList: PrinterSwitchedOff(); break;
    case DeviceSwitch::JoystickK3: CheckJoyK3->setChecked(false); break;
    case DeviceSwitch::JoystickK4: CheckJoyK4->setChecked(false); break;
    case DeviceSwitch::Pmd32Box: Check32Enable->setChecked(false); break;
    case DeviceSwitch::Pmd30Box: Check30Enable->setChecked(false); break;
    case DeviceSwitch::KzdBox: CheckKzdEnable->setChecked(false); break;
    case DeviceSwitch::MouseList: MouseSwitchedOff(); break;
    case DeviceSwitch::SoundList:
        SetItem(CbMusicIF, 0);
        CheckMuteClick();
        break;
    case DeviceSwitch::None: break;
    }
    // whatever the control's own handler does, the device no longer holds its connectors
    ReleaseDevice(connectorDevices, code, connector);
}

bool TFormSettings::CheckConnectors(int connector) {
    // An out-of-range connector is reported as not free.
    if (connector < 0 || connector >= kConnectorCount) return false;
    const int code = connectorDevices[connector];
    // A free connector needs no question.
    if (code == CdNone) return true;
    const std::string key = ConnectorDeviceNameKey(code);
    // A device with no name key is named by an empty text in the message.
    const std::string device = key.empty() ? std::string() : LangText(kSection, key);
    const BoxResult answer = ShowLangMessage(this, kSection, "err.CheckConnector.Title", "err.CheckConnector.Message",
                                             BoxIcon::Warning, BoxButtons::YesNo, ConnectorName(connector), device);
    // Any answer but Yes leaves the device in place and reports the connector taken.
    if (answer != BoxResult::Yes) return false;
    SwitchDeviceOff(code, connector);
    return true;
}

// The leading :: calls the free function of this name, not this member.
void TFormSettings::SelectPrinterFromConnectors() { SetItem(CbPrtDevice, ::SelectPrinterFromConnectors(connectorDevices)); }
