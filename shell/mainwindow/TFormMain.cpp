#include "TFormMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "GamePad.h"
#include "InputCommands.h"
#include "KeyCodes.h"
#include "LptPort.h"
#include "PortAudioOutput.h"
#include "RecentFiles.h"
#include "Recording.h"
#include "Runtime.h"
#include "ScreenView.h"
#include "TFormAbout.h"
#include "TFormActionRecording.h"
#include "TFormCoordsVRAM.h"
#include "TFormDebugger.h"
#include "TFormDisass.h"
#include "TFormPerifStat.h"
#include "TFormJoy.h"
#include "TFormKeyMap.h"
#include "TFormMemReadWrite.h"
#include "TFormPoke.h"
#include "TFormProfiler.h"
#include "TFormTapeBrowser.h"
#include "WindowGeometry.h"
#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/file_helpers.h"
#include "common/settings_xml.h"
#include "common/command_guard.h"
#include "common/ui/desktop_opener.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/form_translation.h"
#include "common/ui/message_box.h"
#include "common/ui/modal_window.h"
#include "common/ui/window_frame.h"
#include "common/ui/window_position.h"
#include "settings/logic/settings_tables.h"
#include "settings/window/TFormSettings.h"

namespace {

constexpr int kControlsMs = 50;
constexpr const char* kSection = "FormMain";
// The emulator's home page, opened by the Help menu.
// The project has no home page yet: the Help menu item stays disabled while this is empty.
constexpr const char* kHomePage = "";

QLabel* NewLamp(QWidget* parent, const char* name)
{
    auto* lamp = new QLabel(parent);
    lamp->setObjectName(QString::fromLatin1(name));
    lamp->setFixedSize(12, 12);
    lamp->setFrameShape(QFrame::Panel);
    lamp->setFrameShadow(QFrame::Sunken);
    lamp->setAutoFillBackground(true);
    return lamp;
}

void LightLamp(QLabel* lamp, const QColor& colour, bool on)
{
    QPalette palette = lamp->palette();
    palette.setColor(QPalette::Window, on ? colour : colour.darker(400));
    lamp->setPalette(palette);
}

pugi::xml_node Section(const char* name) { return XmlFindNode(SettingsNodes, name); }

int VirtualKeyOf(const QKeyEvent& event)
{
    return VirtualKeyFromEvent(event.nativeScanCode(), event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

// A key that is itself one of the modifiers a chord holds.
bool IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// Sees the key events the application delivers, whatever widget, menu or window takes them,
// before their receiver does.
class ApplicationKeyWatch : public QObject {
public:
    ApplicationKeyWatch(QObject* owner, std::function<bool(QObject*, QKeyEvent*)> watch)
        : QObject(owner), watch_(std::move(watch))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        return watch_(watched, static_cast<QKeyEvent*>(event));
    }

private:
    std::function<bool(QObject*, QKeyEvent*)> watch_;
};

// The menu bar's keyboard mode (after Alt alone) shows its current title as an open menu's
// title is shown; Fusion marks the title only while its menu is open.
class MenuBarStyle : public QProxyStyle {
public:
    MenuBarStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuBarItem && item && (item->state & State_Selected) && widget && widget->hasFocus()) {
            QStyleOptionMenuItem current = *item;
            current.state |= State_Sunken;
            QProxyStyle::drawControl(element, &current, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

TFormMain::TFormMain(const StartOptions& options)
    : options_(options), commandsEnded_([this] {
          if (closeAsked_ || !waitingFiles_.empty())
              ScheduleAfterCommands();
      })
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Zoravex"));
    // Before any window or box of the program shows.
    InstallCloseButtonFrames();
    BuildWindow();

    // The program's folder and version, then the game controllers.
    InitAppPaths();
    if (!options_.appDir.empty())
        AppDir = options_.appDir.back() == '/' ? options_.appDir : options_.appDir + "/";
    JoyInit();

    const int opened = OpenSettings();
    status_ = opened == kSettingsOk ? kStartOk : opened == kSettingsVersionMismatch ? kStartVersionMismatch : kStartUnreadable;
    // The parallel port needs no library here: its settings are read and nothing can fail.
    LptInit();

    runtime_ = std::make_unique<Runtime>();
    runtime_->SetView(this);
    applier_ = std::make_unique<SettingsApplier>(*runtime_, SettingsNodes, this, options_.audio);
    commands_ = std::make_unique<FileCommands>(*runtime_, *applier_, SettingsNodes, this);
    tools_ = std::make_unique<ToolCommands>(*runtime_, *applier_, SettingsNodes, this);
    if (status_ < 0) {
        CloseSettings();
        settingsUsable_ = false;
        runtime_->SetEmulationStopped(true);
        return;
    }
    settingsUsable_ = true;
    runtime_->SetEmulationStopped(false);
    if (!options_.audio || !options_.soundDevices)
        audioLibrary_ = std::make_unique<PortAudioLibrary>();

    controlsTimer_ = new QTimer(this);
    controlsTimer_->setInterval(kControlsMs);
    connect(controlsTimer_, &QTimer::timeout, this, [this] { runtime_->ControlsStep(keys_); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &TFormMain::OnApplicationStateChanged);
}

TFormMain::~TFormMain()
{
    if (!closed_ && status_ == kStartOk && started_) {
        runtime_->SetEmulationStopped(true);
        runtime_->Stop();
    }
    ReleaseMachine();
    // The emulation is gone; only now may the libraries it used end.
    audioLibrary_.reset();
    LptDone();
    JoyDone();
    FreeLanguage();
}

void TFormMain::ReleaseMachine()
{
    if (!runtime_)
        return;
    runtime_->Stop();
    // The debugger window goes before the runtime whose mailbox and machine it uses.
    if (debuggerForm_) {
        runtime_->SetDebugger(nullptr);
        SetDebuggerLink({});
        delete debuggerForm_;
        debuggerForm_ = nullptr;
    }
    ReleaseProfilerAndPrinter();
    Machine& m = runtime_->GetMachine();
    // The sound driver goes before the audio library ends; nothing may still feed it.
    ReleaseSoundDriver(m);
    if (screenView_)
        screenView_->SetScreen(nullptr);
    tools_.reset();
    applier_.reset();
    // Tears the machine down: each device before the board it hangs on.
    runtime_.reset();
}

// ---------------------------------------------------------------- window

void TFormMain::BuildWindow()
{
    BuildMenus();
    BuildToolBar();
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Client"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    screenView_ = new ScreenView(central);
    // The host mouse over the picture drives the emulated mouse.
    screenView_->setMouseTracking(true);
    screenView_->installEventFilter(this);
    layout->addWidget(screenView_, 1);
    BuildPanel();
    Panel->setParent(central);
    layout->addWidget(Panel);
    setCentralWidget(central);
    setFocusPolicy(Qt::StrongFocus);
}

void TFormMain::BuildMenus()
{
    auto newMenu = [this](const char* name, const QString& caption) {
        QMenu* menu = menuBar()->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        // A menu closed by a click on its own title leaves the menu bar in its keyboard mode;
        // the check waits until the menu bar has opened any menu that takes over.
        connect(menu, &QMenu::aboutToHide, this,
                [this] { QTimer::singleShot(0, this, &TFormMain::LeaveMenuBarKeyboardMode); });
        return menu;
    };
    auto newItem = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& keys = {}) {
        return AddMenuItem(menu, name, caption, keys);
    };

    menuBar()->installEventFilter(this);
    auto* barStyle = new MenuBarStyle;
    barStyle->setParent(menuBar());
    menuBar()->setStyle(barStyle);
    qApp->installEventFilter(
        new ApplicationKeyWatch(this, [this](QObject* watched, QKeyEvent* key) { return ApplicationKey(watched, key); }));
    MiFile = newMenu("MiFile", QStringLiteral("&Súbor"));
    connect(MiFile, &QMenu::aboutToShow, this, &TFormMain::MiFileClick);
    MiOpenTape = newItem(MiFile, "MiOpenTape", QStringLiteral("Otvoriť pásku..."), QKeySequence(Qt::ALT | Qt::Key_F2));
    connect(MiOpenTape, &QAction::triggered, this, [this] { TBtnOpenClick(1); });
    MiOpenSnap = newItem(MiFile, "MiOpenSnap", QStringLiteral("Otvoriť snapshot..."),
                         QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F2));
    connect(MiOpenSnap, &QAction::triggered, this, &TFormMain::MiOpenSnapClick);
    MiSaveSnap = newItem(MiFile, "MiSaveSnap", QStringLiteral("Uložiť snapshot..."), QKeySequence(Qt::ALT | Qt::Key_F7));
    connect(MiSaveSnap, &QAction::triggered, this, &TFormMain::TBtnSaveSnapClick);
    MiFile->addSeparator();
    BuildFileOutputItems();

    MiActionRecording = MiFile->addMenu(QStringLiteral("Záznam akcií"));
    MiActionRecording->setObjectName(QStringLiteral("MiActionRecording"));
    MiCreatePrc = newItem(MiActionRecording, "MiCreatePrc", QStringLiteral("Nový záznam..."));
    connect(MiCreatePrc, &QAction::triggered, this, &TFormMain::MiCreatePrcClick);
    MiContinuePrc = newItem(MiActionRecording, "MiContinuePrc", QStringLiteral("Pokračovať v zázname..."));
    connect(MiContinuePrc, &QAction::triggered, this, &TFormMain::MiContinuePrcClick);
    MiPlaybackPrc = newItem(MiActionRecording, "MiPlaybackPrc", QStringLiteral("Prehrať záznam..."));
    connect(MiPlaybackPrc, &QAction::triggered, this, &TFormMain::MiPlaybackPrcClick);
    MiActionRecording->addSeparator();
    MiStopPrc = newItem(MiActionRecording, "MiStopPrc", QStringLiteral("Ukončiť záznam / prehrávanie"));
    MiStopPrc->setEnabled(false);
    connect(MiStopPrc, &QAction::triggered, this, &TFormMain::MiStopPrcClick);
    MiShowWinPrc = newItem(MiActionRecording, "MiShowWinPrc", QStringLiteral("Zobraziť okno záznamu"));
    MiShowWinPrc->setEnabled(false);
    connect(MiShowWinPrc, &QAction::triggered, this, &TFormMain::MiShowWinPrcClick);

    // The recent files: a sub-menu here and the open button's drop-down, rebuilt at each opening.
    RecentFilesDropdown = new QMenu(QStringLiteral("Naposledy použité súbory"), this);
    RecentFilesDropdown->setObjectName(QStringLiteral("RecentFilesDropdown"));
    MiRecentFiles = RecentFilesDropdown->addAction(QStringLiteral("Naposledy použité súbory"));
    MiRecentFiles->setObjectName(QStringLiteral("MiRecentFiles"));
    QFont bold = MiRecentFiles->font();
    bold.setBold(true);
    MiRecentFiles->setFont(bold);
    RecentFilesDropdown->addSeparator();
    for (size_t i = 0; i < MiRF.size(); ++i) {
        QAction* item = RecentFilesDropdown->addAction(QString());
        item->setObjectName(QStringLiteral("MiRF%1").arg(i));
        item->setVisible(false);
        connect(item, &QAction::triggered, this, [this, item] { MiOpenRecentFileClick(item); });
        MiRF[i] = item;
    }
    connect(RecentFilesDropdown, &QMenu::aboutToShow, this, &TFormMain::MiFileClick);
    MiFile->addMenu(RecentFilesDropdown);
    MiFile->addSeparator();
    MiExit = newItem(MiFile, "MiExit", QStringLiteral("Koniec"));
    connect(MiExit, &QAction::triggered, this, &TFormMain::MiExitClick);

    MiView = newMenu("MiView", QStringLiteral("&Zobrazenie"));
    MiSize = MiView->addMenu(QStringLiteral("Veľkosť okna"));
    MiSize->setObjectName(QStringLiteral("MiSize"));
    sizeGroup_ = new QActionGroup(this);
    sizeGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    const struct {
        QAction** item;
        const char* name;
        QString caption;
        QKeySequence keys;
    } sizes[] = {
        {&MiSize100, "MiSize100", QStringLiteral("100%"), QKeySequence(Qt::ALT | Qt::Key_1)},
        {&MiSize200, "MiSize200", QStringLiteral("200%"), QKeySequence(Qt::ALT | Qt::Key_2)},
        {&MiSize300, "MiSize300", QStringLiteral("300%"), QKeySequence(Qt::ALT | Qt::Key_3)},
        {&MiSizeFull, "MiSizeFull", QStringLiteral("Celá obrazovka"), QKeySequence(Qt::ALT | Qt::Key_Return)},
    };
    int tag = 0;
    for (const auto& s : sizes) {
        *s.item = newItem(MiSize, s.name, s.caption, s.keys);
        (*s.item)->setCheckable(true);
        (*s.item)->setData(tag++);
        sizeGroup_->addAction(*s.item);
        QAction* item = *s.item;
        connect(item, &QAction::triggered, this, [this, item] { ScreenSizeClick(item); });
    }
    MiInverseMode = newItem(MiView, "MiInverseMode", QStringLiteral("Inverzné zobrazenie"), QKeySequence(Qt::ALT | Qt::Key_0));
    MiInverseMode->setCheckable(true);
    connect(MiInverseMode, &QAction::triggered, this, &TFormMain::MiInverseModeClick);
    MiBlinkOnGrayscale =
        newItem(MiView, "MiBlinkOnGrayscale", QStringLiteral("Odtiene sivej s blikaním"), QKeySequence(Qt::ALT | Qt::Key_9));
    MiBlinkOnGrayscale->setCheckable(true);
    MiBlinkOnGrayscale->setEnabled(false);
    connect(MiBlinkOnGrayscale, &QAction::triggered, this, &TFormMain::MiBlinkOnGrayscaleClick);

    MiEmul = newMenu("MiEmul", QStringLiteral("&Emulácia"));
    BuildRunControlItems();
    MiEmul->addSeparator();
    MiSound = newItem(MiEmul, "MiSound", QStringLiteral("Zvuk"));
    MiSound->setCheckable(true);
    MiSound->setChecked(true);
    // The item shows the state; the click toggles it through the sound switch.
    connect(MiSound, &QAction::triggered, this, [this] { TBtnSoundClick(true); });
    MiFocusPause = newItem(MiEmul, "MiFocusPause", QStringLiteral("Pozastaviť pri strate fokusu"));
    MiFocusPause->setCheckable(true);
    MiNoCPUBreaking = newItem(MiEmul, "MiNoCPUBreaking", QStringLiteral("Nebrzdiť procesor"));
    MiNoCPUBreaking->setCheckable(true);
    connect(MiNoCPUBreaking, &QAction::triggered, this, &TFormMain::MiNoCPUBreakingClick);
    BuildSettingsItems();

    MiTools = newMenu("MiTools", QStringLiteral("&Nástroje"));
    BuildToolsMenu();
    MiHelp = newMenu("MiHelp", QStringLiteral("&Pomoc"));
    MiKeyboard = newItem(MiHelp, "MiKeyboard", QStringLiteral("Klávesnica"), QKeySequence(Qt::ALT | Qt::Key_F1));
    connect(MiKeyboard, &QAction::triggered, this, &TFormMain::MiKeyboardClick);
    MiWebpages = newItem(MiHelp, "MiWebpages", QStringLiteral("Domovská stránka"));
    MiWebpages->setStatusTip(QString::fromLatin1(kHomePage));
    MiWebpages->setEnabled(*kHomePage != '\0');
    connect(MiWebpages, &QAction::triggered, this, &TFormMain::MiWebpagesClick);
    MiHelp->addSeparator();
    MiAbout = newItem(MiHelp, "MiAbout", QStringLiteral("O programe..."));
    connect(MiAbout, &QAction::triggered, this, &TFormMain::MiAboutClick);
}

QAction* TFormMain::AddMenuItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& keys)
{
    auto* item = new QAction(caption, this);
    item->setObjectName(QString::fromLatin1(name));
    item->setShortcut(keys);
    menu->addAction(item);
    // Shortcuts keep working while the menu bar is hidden in full screen.
    addAction(item);
    // Its shortcut also runs while the menu bar has the keyboard (after Alt alone).
    item->installEventFilter(this);
    return item;
}

void TFormMain::AddMenuItems(QMenu* menu, std::initializer_list<MenuItemSpec> items)
{
    for (const MenuItemSpec& spec : items) {
        *spec.item = AddMenuItem(menu, spec.name, QString::fromUtf8(spec.caption), spec.keys);
        (*spec.item)->setData(spec.tag);
    }
}

void TFormMain::BuildRunControlItems()
{
    // The Pause key runs the item on its release (KeyReleased): the item only shows the key, so
    // that one press does not toggle twice.
    MiPaused = AddMenuItem(MiEmul, "MiPaused", QStringLiteral("Pozastaviť"), {});
    MiPaused->setCheckable(true);
    // A translated caption gets the key text back.
    const auto showPauseKey = [this] {
        const QString keyText = QLatin1Char('\t') + QKeySequence(Qt::Key_Pause).toString(QKeySequence::NativeText);
        if (!MiPaused->text().endsWith(keyText))
            MiPaused->setText(MiPaused->text().section(QLatin1Char('\t'), 0, 0) + keyText);
    };
    showPauseKey();
    connect(MiPaused, &QAction::changed, this, showPauseKey);
    connect(MiPaused, &QAction::triggered, this, &TFormMain::TBtnRunPauseClick);
    AddMenuItems(MiEmul, {
        {&MiReset, "MiReset", "Reset", QKeySequence(Qt::ALT | Qt::Key_Backspace), 0},
        {&MiHardReset, "MiHardReset", "Tvrdý reset", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Backspace), 0},
    });
    connect(MiReset, &QAction::triggered, this, &TFormMain::TBtnResetClick);
    connect(MiHardReset, &QAction::triggered, this, &TFormMain::MiHardResetClick);
    MiEmul->addSeparator();
    AddMenuItems(MiEmul, {
        {&MiCpuSpeedInc, "MiCpuSpeedInc", "Zrýchliť procesor", QKeySequence(Qt::ALT | Qt::Key_PageUp), 1},
        {&MiCpuSpeedNorm, "MiCpuSpeedNorm", "Normálna rýchlosť procesora", QKeySequence(Qt::ALT | Qt::Key_Home), 0},
        {&MiCpuSpeedDec, "MiCpuSpeedDec", "Spomaliť procesor", QKeySequence(Qt::ALT | Qt::Key_PageDown), -1},
    });
    for (QAction* item : {MiCpuSpeedInc, MiCpuSpeedNorm, MiCpuSpeedDec})
        connect(item, &QAction::triggered, this, [this, item] { MiCpuSpeedClick(item); });
}

void TFormMain::BuildToolBar()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, ToolBar);
    auto newButton = [this](const char* name) {
        auto* button = new QToolButton(ToolBar);
        button->setObjectName(QString::fromLatin1(name));
        button->setFocusPolicy(Qt::NoFocus);
        ToolBar->addWidget(button);
        return button;
    };
    TBtnOpen = newButton("TBtnOpen");
    TBtnOpen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    TBtnOpen->setPopupMode(QToolButton::MenuButtonPopup);
    TBtnOpen->setMenu(RecentFilesDropdown);
    connect(TBtnOpen, &QToolButton::clicked, this, [this] { TBtnOpenClick(0); });
    TBtnSaveSnap = newButton("TBtnSaveSnap");
    TBtnSaveSnap->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    connect(TBtnSaveSnap, &QToolButton::clicked, this, &TFormMain::TBtnSaveSnapClick);
    TBtnRunPause = newButton("TBtnRunPause");
    TBtnRunPause->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    connect(TBtnRunPause, &QToolButton::clicked, this, &TFormMain::TBtnRunPauseClick);
    TBtnReset = newButton("TBtnReset");
    TBtnReset->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    TBtnReset->setToolTip(QStringLiteral("Reset počítača"));
    connect(TBtnReset, &QToolButton::clicked, this, &TFormMain::TBtnResetClick);
    TBtnSound = newButton("TBtnSound");
    TBtnSound->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
    connect(TBtnSound, &QToolButton::clicked, this, [this] { TBtnSoundClick(true); });
    BuildToolButtons();
    TBtnTest = newButton("TBtnTest");
    TBtnTest->setText(QStringLiteral("T"));
    connect(TBtnTest, &QToolButton::clicked, this, &TFormMain::TBtnTestClick);
    // The tool bar's own action keeps the hidden button out of the layout.
    for (QAction* action : ToolBar->actions())
        if (ToolBar->widgetForAction(action) == TBtnTest)
            action->setVisible(false);
    ToolBar->installEventFilter(this);
}

void TFormMain::BuildPanel()
{
    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(Panel);
    row->setContentsMargins(4, 2, 4, 2);
    LedYellow = NewLamp(Panel, "LedYellow");
    LedRed = NewLamp(Panel, "LedRed");
    LedBlue = NewLamp(Panel, "LedBlue");
    LedDisk = NewLamp(Panel, "LedDisk");
    LedTape = NewLamp(Panel, "LedTape");
    ImageSound = NewLamp(Panel, "ImageSound");
    LabelPrcTime = new QLabel(QStringLiteral("--:--"), Panel);
    LabelPrcTime->setObjectName(QStringLiteral("LabelPrcTime"));
    LabelPrcTime->hide();
    for (QLabel* lamp : {LedYellow, LedRed, LedBlue})
        row->addWidget(lamp);
    row->addSpacing(8);
    row->addWidget(LedDisk);
    row->addWidget(LedTape);
    row->addWidget(ImageSound);
    row->addWidget(LabelPrcTime);
    BuildMegaPageControls(row);
    LblModel = new QLabel(Panel);
    LblModel->setObjectName(QStringLiteral("LblModel"));
    LblSpeed = new QLabel(QStringLiteral("1x"), Panel);
    LblSpeed->setObjectName(QStringLiteral("LblSpeed"));
    LblLoad = new QLabel(Panel);
    LblLoad->setObjectName(QStringLiteral("LblLoad"));
    row->addSpacing(8);
    row->addWidget(LblModel, 1);
    row->addWidget(LblSpeed);
    row->addWidget(LblLoad);
    for (QLabel* lamp : {LedYellow, LedRed, LedBlue, LedDisk, LedTape, ImageSound})
        LightLamp(lamp, Qt::darkGray, false);
    Panel->installEventFilter(this);
}

void TFormMain::CreateToolWindows()
{
    if (tapeBrowser_ || settingsForm_)
        return;
    tapeBrowser_ = new TFormTapeBrowser(this);
    FormTapeBrowser = tapeBrowser_;
    settingsForm_ = new TFormSettings(this);
    settingsForm_->SetSoundDeviceSource(options_.soundDevices);
    // The keyboard-map and joystick set-up windows, which the settings window opens.
    FormKeyMap = new TFormKeyMap(this);
    FormKeyMap->SetOptionsSource([] {
        const pugi::xml_node keyboard = XmlFindNode(Section("Controls"), "Keyboard");
        return KeyMapOptions{XmlReadBool(keyboard, "change-zy", false), XmlReadBool(keyboard, "bs-del", false)};
    });
    FormJoy = new TFormJoy(this);
    runtime_->SetTapeBrowser(tapeBrowser_, &tapeBrowser_->Handshake());
    actionRecording_ = new TFormActionRecording(this);
    if (!FormMemReadWrite)
        FormMemReadWrite = new TFormMemReadWrite(this);

    // The debugger hooks onto the runtime before the first machine is built and the
    // emulation thread starts.
    debuggerForm_ = new TFormDebugger(runtime_->DebuggerMode(), this);
    FormDebugger = debuggerForm_;
    debuggerForm_->SetMachineLock(MachineLockFunction());
    runtime_->SetDebugger(&debuggerForm_->Core());
    // The peripheral-state window forgets the chips before a rebuild deletes them.
    perifStat_ = new TFormPerifStat(this);
    FormPerifStat = perifStat_;
    debuggerForm_->SetCompanion(DebuggerCompanion::kPeripheralState, perifStat_);
    runtime_->SetPerifState(perifStat_);
    SetDebuggerLink({[this] { MiDebuggerClick(); }, [this] { return debuggerForm_->isVisible(); },
                     [this] { debuggerForm_->hide(); }});
    // The disassembler is the debugger's: it goes with it.
    FormDisass = new TFormDisass(debuggerForm_);
    debuggerForm_->SetCompanion(DebuggerCompanion::kDisassembler, FormDisass);

    FormCoordsVRAM = new TFormCoordsVRAM(this);
    FormPoke = new TFormPoke(this);
    FormPoke->SetMachineLock(MachineLockFunction());
    CreateProfilerAndPrinter();
}

// ---------------------------------------------------------------- debugger

void TFormMain::MiDebuggerClick()
{
    if (!debuggerForm_)
        return;
    // Without the refresh: the picture and the blink go on behind the debugger.
    runtime_->SetRunState(Runtime::kPaused, false);
    Machine& m = runtime_->GetMachine();
    debuggerForm_->Core().AttachMachine(m.cpu.get(), m.memory.get(), m.model);
    perifStat_->SetChips(m.timer.get(), m.tape.get(), m.gpio.get());
    if (debuggerForm_->isVisible()) {
        debuggerForm_->EnterStopped();
    } else {
        debuggerForm_->show();
        debuggerForm_->raise();
        debuggerForm_->activateWindow();
    }
}

void TFormMain::SetDebuggerHints(bool on)
{
    if (debuggerForm_)
        debuggerForm_->SetPanelHints(on);
}

// ---------------------------------------------------------------- first show

void TFormMain::setVisible(bool visible)
{
    // The first showing sizes and places the window before the window system has it, so that
    // the window manager puts the frame where the settings keep it.
    if (visible && settingsUsable_)
        FormShow();
    QMainWindow::setVisible(visible);
}

void TFormMain::FormShow()
{
    if (!settingsUsable_)
        return;
    settingsUsable_ = false;
    CreateToolWindows();
    Machine& m = runtime_->GetMachine();

    for (QLabel* lamp : {LedYellow, LedRed, LedBlue})
        SetLamp(lamp == LedYellow ? 1 : lamp == LedRed ? 2 : 4, false);

    const pugi::xml_node screen = Section("Screen");
    applier_->SetScreenBorder(XmlReadInt(screen, "border", 8));
    std::string sizeText;
    XmlReadString(screen, "size", sizeText);
    ApplyScreenSize(WindowSizeFromText(sizeText));

    MiFocusPause->setChecked(XmlReadBool(Section("General"), "pause-on-focus-lost", false));
    MiNoCPUBreaking->setChecked(XmlReadBool(Section("Model"), "no-cpu-breaking", false));
    runtime_->SetNoCpuBreaking(MiNoCPUBreaking->isChecked());

    // The questions and messages of the settings pass below speak the user's language.
    std::string language;
    XmlReadString(Section("General"), "language", language);
    LoadLanguage(language);
    startupLog_.push_back("language " + language);

    // The show handler of every page, the Others page too, then OK, so that each setting read
    // with its default is written back.
    settingsForm_->TabModelShow();
    settingsForm_->TabSoundShow();
    settingsForm_->TabDisplayShow();
    settingsForm_->TabControlShow();
    settingsForm_->TabRomPackagesShow();
    settingsForm_->TabGeneralShow();
    settingsForm_->TabStoragesShow();
    settingsForm_->TabPrinterShow();
    settingsForm_->TabOthersShow();
    settingsForm_->BtnOkClick();
    ChangeList& changes = settingsForm_->changeList;
    changes = apply::AllCodes();
    startupLog_.push_back("apply " + std::to_string(changes.front()) + "-" + std::to_string(changes.back()) + " (" +
                          std::to_string(changes.size()) + " codes)");
    applier_->ApplySettings(changes);
    screenView_->SetScreen(m.screen.get());
    runtime_->ResetMachine(true);
    startupLog_.push_back("reset");

    // The window takes the size of the picture the machine starts with (the Consul 2717's wider
    // one) before the window system has it: a window whose size changes between its mapping
    // and its framing is put by its client area where its frame belongs (openbox), its title
    // bar above the screen.
    if (runtime_->ApplyVideoModeRequest()) {
        ApplyScreenSize(windowedSize_);
        UpdatePointerGeometry();
    }
    RestoreWindowPosition(this, screen);
    // With the frame the window manager draws, the window may no longer fit the screen.
    WhenFramed(this, [this] {
        const ScreenPMD85* renderer = runtime_->GetMachine().screen.get();
        if (!closed_ && renderer && renderer->DisplayMode() != ScreenPMD85::kFullScreen &&
            LargestFittingZoom(windowedSize_) != renderer->DisplayMode()) {
            ApplyScreenSize(windowedSize_);
            UpdatePointerGeometry();
        }
    });

    settingsForm_->RestoreOptions(Section("Options"));

    if (options_.commandLineFile)
        OpenFilePath(*options_.commandLineFile);
    startupLog_.push_back("command line");

    if (options_.runEmulationThread)
        runtime_->Start();
    runtime_->SetRunState(Runtime::kRunning, true);
    controlsTimer_->start();
    started_ = true;
    startupLog_.push_back("run");
    // Without its monitor ROM the machine shows only stripes: say why once the window stands.
    QTimer::singleShot(0, this, [this] { tools_->CheckMonitorRom(); });
}

namespace {

// By its bytes: a name need not be UTF-8.
std::string AbsoluteName(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path made = std::filesystem::absolute(path, error);
    return error ? path : made.string();
}

}  // namespace

void TFormMain::OpenFilePath(const std::string& path)
{
    receivedFile_ = path;
    if (path.empty() || closed_ || !commands_)
        return;
    // A name from the command line counts from the folder the program was started in.
    commands_->OpenFileByExtension(AbsoluteName(path), true);
}

bool TFormMain::HasRoomForFile(const std::string& path, int promised) const
{
    if (closed_ || handOversEnded_)
        return false;
    return waitingFiles_.size() + size_t(std::max(promised, 0)) < kMaxWaitingFiles ||
           std::find(waitingFiles_.begin(), waitingFiles_.end(), AbsoluteName(path)) != waitingFiles_.end();
}

void TFormMain::ReceiveFile(const std::string& path)
{
    if (path.empty() || !HasRoomForFile(path))
        return;
    const std::string name = AbsoluteName(path);
    if (std::find(waitingFiles_.begin(), waitingFiles_.end(), name) == waitingFiles_.end())
        waitingFiles_.push_back(name);
    ScheduleAfterCommands();
}

void TFormMain::EndHandOvers()
{
    handOversEnded_ = true;
    waitingFiles_.clear();
}

// Never inside a box's loop: from the main loop, after the command that showed it has gone on.
void TFormMain::ScheduleAfterCommands() { QTimer::singleShot(0, this, &TFormMain::AfterCommands); }

void TFormMain::AfterCommands()
{
    if (afterCommandsRunning_)
        return;
    const QScopedValueRollback<bool> running(afterCommandsRunning_, true);
    // Each file's command may show boxes of its own, in whose loops more files come or a close is
    // asked: those wait for it, and are taken here as it returns.
    while (!CommandUnderWay::Any()) {
        if (std::exchange(closeAsked_, false)) {
            if (!closed_)
                close();
            continue;
        }
        if (closed_)
            waitingFiles_.clear();
        if (waitingFiles_.empty())
            return;
        const std::string path = waitingFiles_.front();
        waitingFiles_.pop_front();
        OpenFilePath(path);
    }
}

// ---------------------------------------------------------------- close

void TFormMain::MiExitClick() { close(); }

void TFormMain::CloseOnStop()
{
    stopping_ = true;
    close();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // A close while a command waits for its answer (the title bar's button, where the window system
    // lets it through a modal box): the command keeps the window it shows its box over, and the
    // close, with the questions it asks, comes once the command ends.
    if (CommandUnderWay::Any()) {
        closeAsked_ = true;
        event->ignore();
        return;
    }
    if (!FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    EndWithThisWindow();
}

// Qt's quit first closes every other window and is dropped while one refuses. A window may
// refuse its own close (the debugger with an editor open), never the program's end: each is
// closed here as its own close does, writing its settings, and one that still refuses is
// hidden, so that nothing is left to hold the quit.
void TFormMain::EndWithThisWindow()
{
    QList<QPointer<QWidget>> others;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible())
            others.append(window);
    for (const QPointer<QWidget>& window : others)
        if (window && window->isVisible() && !window->close() && window)
            window->hide();
    QCoreApplication::quit();
}

bool TFormMain::FormClose()
{
    if (closed_ || status_ != kStartOk)
        return true;
    if (tapeBrowser_ && tapeBrowser_->IsEditMode() && !stopping_) {
        QApplication::beep();
        return false;
    }
    closed_ = true;
    // An editor holds only the debugger's own close: the program's end takes it as Esc does.
    if (debuggerForm_)
        debuggerForm_->EndEditors();
    controlsTimer_->stop();
    runtime_->SetEmulationStopped(true);
    runtime_->Stop();
    // What the machine saved while a box was open or a tape played, and the browser kept for
    // after it, reaches its tape before the end, a cut save told.
    if (tapeBrowser_) {
        tapeBrowser_->Handshake().CarryOutKept();
        tapeBrowser_->Handshake().TellCuts();
    }
    runtime_->SetRunState(Runtime::kPaused, true);
    if (stopping_ && tapeBrowser_)
        tapeBrowser_->LeaveEditModeUnsaved();
    StopRecordings();
    // The RAOM module's RAM reaches its image while the window can still tell of a failure.
    if (RaomModule* raom = runtime_->GetMachine().raomModule.get())
        CloseRaomImage(*raom);
    WriteWindowSettings();
    SaveSettings();
    return true;
}

void TFormMain::WriteWindowSettings()
{
    XmlWriteBool(Section("General"), "pause-on-focus-lost", MiFocusPause->isChecked());
    const pugi::xml_node screen = Section("Screen");
    // In full screen the window stands at the monitor's corner: the windowed place is kept.
    const bool full = runtime_->GetMachine().screen && runtime_->GetMachine().screen->DisplayMode() == ScreenPMD85::kFullScreen;
    const QPoint place = full ? savedUserPlace_ : UserWindowPlace(this);
    XmlWriteInt(screen, "x", place.x());
    XmlWriteInt(screen, "y", place.y());
    const std::string_view size = WindowSizeText(windowedSize_);
    if (!size.empty())
        XmlWriteString(screen, "size", size);
    if (settingsForm_)
        settingsForm_->SaveOptions(Section("Options"));
}

// ---------------------------------------------------------------- screen size

QAction* TFormMain::SizeItem(int size) const
{
    switch (size) {
    case 0:
        return MiSize100;
    case 1:
        return MiSize200;
    case 3:
        return MiSizeFull;
    default:
        return MiSize300;
    }
}

void TFormMain::ScreenSizeClick(QAction* sender)
{
    Machine& m = runtime_->GetMachine();
    if (!sender || !m.screen)
        return;
    const int tag = sender->data().toInt();
    // The triggered item has already toggled its own check mark.
    const bool wasChecked = !sender->isChecked();
    if (wasChecked && sender != MiSizeFull) {
        sender->setChecked(true);
        // The size in use, which the user now chooses.
        windowedSize_ = tag;
        return;
    }
    for (QAction* item : {MiSize100, MiSize200, MiSize300, MiSizeFull})
        item->setChecked(item == sender);
    if (m.screen->DisplayMode() == tag) {
        if (tag == ScreenPMD85::kFullScreen) {
            // Full screen chosen again: back to the last window size.
            MiSizeFull->setChecked(false);
            SizeItem(windowedSize_)->setChecked(true);
            ApplyScreenSize(windowedSize_);
        }
    } else if (tag == ScreenPMD85::kFullScreen) {
        savedPosition_ = WindowFramePlace(this);
        savedUserPlace_ = UserWindowPlace(this);
        savedFrameOffset_ = geometry().topLeft() - savedPosition_;
        if (XmlReadBool(Section("General"), "show-info-on-enter-full-screen", true))
            ShowLangMessage(this, kSection, "text.FullScreen.Title", "text.FullScreen.Message", BoxIcon::Information);
        ApplyScreenSize(ScreenPMD85::kFullScreen);
    } else {
        ApplyScreenSize(tag);
    }
    UpdatePointerGeometry();
}

void TFormMain::ApplyScreenSize(int size)
{
    if (controlsTimer_)
        controlsTimer_->stop();
    // A window size puts the window where the user left it, moved only as far as it must to
    // stand on the screen; full screen returns it to where it stood as full screen began.
    const QPoint place = UserWindowPlace(this);
    Machine& m = runtime_->GetMachine();
    const QScreen* monitor = screen();
    const QRect g = monitor ? monitor->geometry() : QRect();
    const ScreenRect monitorRect{0, 0, g.width(), g.height()};
    const bool full = size == ScreenPMD85::kFullScreen;
    int mode = size;
    if (full) {
        EnableWindowedMenus(false);
        menuBar()->hide();
        Panel->hide();
        ToolBar->hide();
    } else {
        windowedSize_ = size;
        // Judged from the window as it stands, so that it need not grow first.
        if (FittedAroundPicture())
            mode = LargestFittingZoom(size);
    }
    if (!m.screen) {
        // Only the first show gets here, before the emulation thread runs.
        m.screen = std::make_unique<ScreenPMD85>(mode, monitorRect);
    } else {
        m.screen->SetDisplayMode(mode, monitorRect);
    }
    ScreenPMD85& screenRenderer = *m.screen;
    screenRenderer.SetBorder(applier_->ScreenBorder());
    screenRenderer.SetInverse(MiInverseMode->isChecked());
    screenRenderer.SetGrayscaleBlink(MiBlinkOnGrayscale->isChecked());
    screenView_->SetScreen(&screenRenderer);
    screenView_->SetBorder(applier_->ScreenBorder());
    screenView_->SetFullScreen(full);

    if (full) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        screenView_->setMinimumSize(0, 0);
        screenView_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        showFullScreen();
    } else {
        EnableWindowedMenus(true);
        menuBar()->show();
        Panel->show();
        ToolBar->show();
        const bool wasFullScreen = isFullScreen();
        if (wasFullScreen)
            showNormal();
        FitClientToScreenNow();
        // A window too large for the screen's free area gives way to the largest size that fits.
        const int fitting = LargestFittingZoom(size);
        if (fitting != mode) {
            screenRenderer.SetDisplayMode(fitting, monitorRect);
            FitClientToScreenNow();
        }
        for (QAction* item : {MiSize100, MiSize200, MiSize300, MiSizeFull})
            item->setChecked(item == SizeItem(screenRenderer.DisplayMode()));
        raise();
        activateWindow();
        if (wasFullScreen) {
            // Straight out of full screen the window manager has not framed the window again,
            // and a move would put the client where the frame belongs: the client goes where
            // it stood inside its frame.
            setGeometry(QRect(savedPosition_ + savedFrameOffset_, this->size()));
        } else {
            // Moved only as far as the frame must to stand whole on the screen.
            PlaceWindow(this, place);
        }
    }
    screenView_->TakePicture();
    runtime_->RequestFrame();   // a paused machine renders the new size too
    if (controlsTimer_ && started_)
        controlsTimer_->start();
}

bool TFormMain::FittedAroundPicture() const
{
    const ScreenPMD85* renderer = runtime_->GetMachine().screen.get();
    return renderer && renderer->DisplayMode() != ScreenPMD85::kFullScreen && !isFullScreen() &&
           screenView_->minimumSize() == screenView_->maximumSize();
}

int TFormMain::LargestFittingZoom(int wanted) const
{
    const ScreenPMD85& renderer = *runtime_->GetMachine().screen;
    const int scale = renderer.DisplayMode() + 1;
    const ClientSize picture{renderer.PictureWidth() / scale, renderer.PictureHeight() / scale};
    // The window as fitted around the picture, in its frame once the window manager drew one.
    const QSize frame = size().grownBy(WindowFrame(this));
    const ClientSize chrome{frame.width() - screenView_->width(), frame.height() - screenView_->height()};
    const QScreen* monitor = screen();
    const QSize available = monitor ? monitor->availableGeometry().size() : frame;
    return LargestFittingSize(wanted, picture, applier_->ScreenBorder(), chrome, {available.width(), available.height()});
}

void TFormMain::EnableWindowedMenus(bool enabled)
{
    const QList<QMenu*> menus{MiFile, MiTools, MiHelp};
    for (QMenu* menu : menus)
        menu->setEnabled(enabled);
    if (enabled) {
        for (QAction* item : std::exchange(fullScreenHiddenItems_, {}))
            addAction(item);
        return;
    }
    // A disabled menu leaves its items' shortcuts working through the window: the window lets
    // go of them until it is windowed again.
    QList<QMenu*> pending = menus;
    while (!pending.isEmpty()) {
        for (QAction* item : pending.takeLast()->actions()) {
            if (item->menu())
                pending.append(item->menu());
            else if (actions().contains(item)) {
                removeAction(item);
                fullScreenHiddenItems_.append(item);
            }
        }
    }
}

void TFormMain::FitClientToScreenNow()
{
    ScreenPMD85* screenRenderer = runtime_->GetMachine().screen.get();
    if (!screenRenderer || screenRenderer->DisplayMode() == ScreenPMD85::kFullScreen)
        return;
    // The picture inside its border; the tool bar and the panel add their own heights.
    const ClientSize client =
        ClientSizeFor(screenRenderer->PictureWidth(), screenRenderer->PictureHeight(), applier_->ScreenBorder(), 0, 0);
    screenView_->setFixedSize(client.width, client.height);
    centralWidget()->layout()->activate();
    layout()->activate();
    // From one fixed size straight to the next: a window manager that saw the window sizeable
    // for a moment may give its frame a sizing handle (openbox), and the frame's extents would
    // change with the zoom.
    setFixedSize(sizeHint());
    screenView_->update();
}

void TFormMain::UpdatePointerGeometry()
{
    Machine& m = runtime_->GetMachine();
    if (!m.screen)
        return;
    const PointerGeometry g = PointerGeometryFor(m.screen->DisplayMode(), applier_->ScreenBorder(), ToolBarHeight());
    if (m.mouse)
        m.mouse->SetArea(g.scale, g.left, g.top);
    if (FormCoordsVRAM)
        FormCoordsVRAM->SetScreenGeometry(g.scale, g.left, g.top);
}

void TFormMain::MiInverseModeClick()
{
    if (ScreenPMD85* screenRenderer = runtime_->GetMachine().screen.get())
        screenRenderer->SetInverse(MiInverseMode->isChecked());
    runtime_->RequestFrame();
}

void TFormMain::MiBlinkOnGrayscaleClick()
{
    if (ScreenPMD85* screenRenderer = runtime_->GetMachine().screen.get())
        screenRenderer->SetGrayscaleBlink(MiBlinkOnGrayscale->isChecked());
    runtime_->RequestFrame();
}

// ---------------------------------------------------------------- small commands

void TFormMain::TBtnSoundClick(bool fromUser)
{
    soundTag_ ^= 1;
    SoundDriver* sound = runtime_->GetMachine().sound.get();
    const bool muted = soundTag_ == 1;
    if (muted) {
        if (sound)
            sound->Mute();
    } else if (sound && runtime_->RunState() == Runtime::kRunning) {
        sound->Unmute();
    }
    TBtnSound->setIcon(style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
    MiSound->setChecked(!muted);
    if (settingsForm_) {
        settingsForm_->CheckMute->setChecked(muted);
        settingsForm_->CheckMuteClick();
    }
    if (fromUser)
        XmlWriteBool(Section("Sound"), "mute", settingsForm_ ? settingsForm_->CheckMute->isChecked() : muted);
}

void TFormMain::ShowSoundMuted(bool muted)
{
    // The switch toggles: start from the other state.
    soundTag_ = muted ? 0 : 1;
    TBtnSoundClick(false);
}

void TFormMain::TBtnRunPauseClick()
{
    const int state = runtime_->RunState();
    if (state != Runtime::kNeverStarted)
        runtime_->SetRunState(state ^ 1, false);
    // The item checked itself when it was chosen: it shows the state the machine is in.
    MiPaused->setChecked(!runtime_->CpuTicksEnabled());
}

void TFormMain::TBtnResetClick()
{
    runtime_->RunPaused([this] { runtime_->ResetMachine(true); }, true);
}

void TFormMain::MiHardResetClick()
{
    runtime_->RunPaused(
        [this] {
            StopRecordings();
            if (settingsForm_) {
                ChangeList& changes = settingsForm_->changeList;
                changes.assign(1, apply::kMachine);
                applier_->ApplySettings(changes);
            }
            runtime_->ResetMachine(true);
        },
        true);
}

void TFormMain::MiCpuSpeedClick(QAction* sender)
{
    if (sender)
        runtime_->SpeedCommand(sender->data().toInt());
}

void TFormMain::MiNoCPUBreakingClick()
{
    const bool noBraking = MiNoCPUBreaking->isChecked();
    XmlWriteBool(Section("Model"), "no-cpu-breaking", noBraking);
    runtime_->SetNoCpuBreaking(noBraking);
    if (ChipCpu8080P* cpu = runtime_->GetMachine().cpu.get()) {
        Runtime::MachineLock lock = runtime_->LockMachine();
        cpu->SetPmdTiming(!noBraking);
    }
}

void TFormMain::MiKeyboardClick()
{
    if (FormKeyMap) {
        FormKeyMap->show();
        FormKeyMap->raise();
    }
}

void TFormMain::MiWebpagesClick()
{
    OpenInDesktop(this, kSection, QUrl(MiWebpages->statusTip()));
}

void TFormMain::MiAboutClick()
{
    runtime_->RunPaused(
        [this] {
            TFormAbout about(this);
            TranslateWindow(&about);
            ExecModal(about);
        },
        false);
}

void TFormMain::TBtnTestClick()
{
    runtime_->SetRunState(Runtime::kPaused, true);
    runtime_->SetRunState(Runtime::kRunning, true);
}

// ---------------------------------------------------------------- files

void TFormMain::TBtnOpenClick(int tag)
{
    runtime_->RunPaused([this, tag] { commands_->OpenFileDialogByKind(tag); }, false);
}

void TFormMain::MiOpenSnapClick() { commands_->OpenSnapshotCommand(); }

void TFormMain::TBtnSaveSnapClick() { commands_->SaveSnapshotCommand(); }

void TFormMain::MiFileClick()
{
    const pugi::xml_node recent = Section("Recent");
    RemoveMissingRecentFiles(recent);
    const std::vector<RecentMenuItem> items = RecentMenuItems(recent);
    for (size_t i = 0; i < MiRF.size(); ++i) {
        QAction* item = MiRF[i];
        if (i < items.size()) {
            item->setText(QString::fromStdString(items[i].caption));
            item->setData(items[i].position);
            item->setIcon(style()->standardIcon(items[i].image == 1    ? QStyle::SP_DialogSaveButton
                                                : items[i].image == 11 ? QStyle::SP_DriveCDIcon
                                                : items[i].image == 19 ? QStyle::SP_MediaPlay
                                                                       : QStyle::SP_FileIcon));
            item->setVisible(true);
        } else {
            item->setVisible(false);
        }
    }
    MiPictureVramOpenedPtp->setEnabled(tapeBrowser_ && CanAppendVramToTape(tapeBrowser_->Handshake().TapeBrowserState(),
                                                                             tapeBrowser_->CurrentTapeFile()));
}

void TFormMain::MiOpenRecentFileClick(QAction* sender)
{
    if (sender)
        commands_->OpenRecentFile(sender->data().toInt());
}

void TFormMain::MiCreatePrcClick() { commands_->CreateRecordingCommand(); }

void TFormMain::MiContinuePrcClick() { commands_->ContinueRecordingCommand(); }

void TFormMain::MiPlaybackPrcClick() { commands_->PlaybackCommand(); }

void TFormMain::MiStopPrcClick() { commands_->StopCommand(); }

void TFormMain::MiShowWinPrcClick()
{
    if (commands_->Recorder() && actionRecording_)
        actionRecording_->ShowRecording();
}

// ---- FileCommandsView

bool TFormMain::ChooseSnapshotToOpen(std::string& path, bool& dontRun)
{
    return ExecuteSnapOpenDialog(this, kSection, path, dontRun);
}

bool TFormMain::ChooseSnapshotToSave(std::string& path, bool& packed, bool& withMonitor)
{
    return ExecuteSnapSaveDialog(this, kSection, path, packed, withMonitor);
}

bool TFormMain::ChooseFileToOpen(int kind, std::string& path)
{
    return ExecuteOpenDialog(this, LangText(kSection, "text.OpenFileDlg.Title"),
                             LangText(kSection, kind == 1 ? "text.OpenFileDlg.FilterTape" : "text.OpenFileDlg.FilterEmu"),
                             "", path);
}

bool TFormMain::ChooseRecordingToCreate(std::string& path)
{
    path.clear();
    return ExecuteSaveDialog(this, LangText(kSection, "text.SaveFileDlg.Title"),
                             LangText(kSection, "text.OpenFileDlg.FilterPrc"), "prc", path, true);
}

bool TFormMain::ChooseRecordingToOpen(std::string& path)
{
    return ExecuteOpenDialog(this, LangText(kSection, "text.OpenFileDlg.Title"),
                             LangText(kSection, "text.OpenFileDlg.FilterPrc"), "prc", path);
}

bool TFormMain::AskRecordingStart(RecordingStart& start)
{
    return actionRecording_ && actionRecording_->ExecuteSetup(start);
}

bool TFormMain::AskCloseRecordingForGood()
{
    // A stop asks nothing: the recording keeps its closing bookmark, to be continued later.
    if (stopping_)
        return false;
    return ShowLangMessage(this, kSection, "text.ClosePrc.Title", "text.ClosePrc.Message", BoxIcon::Question,
                           BoxButtons::YesNo) != BoxResult::No;
}

bool TFormMain::AskCutDamagedTail(std::string_view at, std::string_view removed)
{
    // The cut removes what cannot be had back: a stray Enter keeps the file.
    return ShowLangMessage(this, kSection, "text.PrcNotice.Title", "text.PrcCutDamagedTail.Message",
                           BoxIcon::Question, BoxButtons::YesNoDefaultNo, at, removed) == BoxResult::Yes;
}

void TFormMain::ShowError(std::string_view titleKey, std::string_view messageKey, std::string_view arg,
                          std::string_view arg2)
{
    ShowLangMessage(this, kSection, titleKey, messageKey, BoxIcon::Error, BoxButtons::Ok, arg, arg2);
}

void TFormMain::ShowWarning(std::string_view titleKey, std::string_view messageKey, std::string_view arg,
                            std::string_view arg2)
{
    ShowLangMessage(this, kSection, titleKey, messageKey, BoxIcon::Warning, BoxButtons::Ok, arg, arg2);
}

bool TFormMain::SetCurrentModel(int model)
{
    if (!settingsForm_)
        return false;
    settingsForm_->SetCurrentModel(model);
    return true;
}

std::string TFormMain::SelectedModelKey() const { return settingsForm_ ? settingsForm_->SelectedModelKey() : std::string(); }

bool TFormMain::DebuggerVisible() const { return debugger_.visible && debugger_.visible(); }

void TFormMain::HideDebugger()
{
    if (debugger_.hide)
        debugger_.hide();
}

void TFormMain::OpenDebuggerStopped()
{
    if (debugger_.open)
        debugger_.open();
}

bool TFormMain::TapeEditMode() const { return tapeBrowser_ && tapeBrowser_->IsEditMode(); }

bool TFormMain::OpenTape(const std::string& path)
{
    if (!tapeBrowser_ || !tapeBrowser_->OpenTapeFile(path))
        return false;
    if (tapeBrowser_->IsAvailable())
        tapeBrowser_->show();
    return true;
}

bool TFormMain::LoadFileIntoMemory(const std::string& path, int& runAddress)
{
    return RunMemoryWindow(0, &path, runAddress);
}

void TFormMain::ShowRecordingState(Recording& recorder)
{
    if (actionRecording_) {
        actionRecording_->SetSources(runtime_->GetMachine().screen.get(), &recorder);
        actionRecording_->ClearBookmarkThumbs();
        actionRecording_->UpdateBookmarkThumbs();
        actionRecording_->ShowRecording();
    }
    MiStopPrc->setEnabled(true);
    MiShowWinPrc->setEnabled(true);
    ShowSoundLamp(14);
}

void TFormMain::ShowPlaybackState(bool showTime)
{
    MiStopPrc->setEnabled(true);
    LabelPrcTime->setVisible(showTime);
    ShowSoundLamp(14);
}

void TFormMain::AddBookmarkThumb()
{
    if (actionRecording_)
        actionRecording_->AddBookmarkThumb();
}

void TFormMain::RemoveLastBookmarkThumb()
{
    if (actionRecording_)
        actionRecording_->RemoveLastBookmarkThumb();
}

void TFormMain::RecordingStopped()
{
    if (actionRecording_) {
        actionRecording_->hide();
        actionRecording_->SetSources(nullptr, nullptr);
    }
    MiStopPrc->setEnabled(false);
    MiShowWinPrc->setEnabled(false);
    ShowSoundLamp(0);
    LabelPrcTime->hide();
    LabelPrcTime->setText(QStringLiteral("--:--"));
}

void TFormMain::RecordingEnded() { MiStopPrcClick(); }

void TFormMain::ShowPlaybackTime(const std::string& text) { LabelPrcTime->setText(QString::fromStdString(text)); }

void TFormMain::ShowSoundLamp(int image)
{
    // 12 and 13 recording sound; 14 the recorder's idle image, 15 playing back, 16 recording;
    // 0 no recording.
    switch (image) {
    case 12:
        LightLamp(ImageSound, QColor(0xFF, 0x80, 0x00), false);
        break;
    case 13:
        LightLamp(ImageSound, QColor(0xFF, 0x80, 0x00), true);
        break;
    case 15:
        LightLamp(ImageSound, Qt::green, true);
        break;
    case 16:
        LightLamp(ImageSound, Qt::red, true);
        break;
    case 14:
        LightLamp(ImageSound, Qt::gray, false);
        break;
    default:
        LightLamp(ImageSound, Qt::darkGray, false);
        break;
    }
}

// ---------------------------------------------------------------- keys and focus

// The emulated keyboard takes a press only while the main window's menus leave the keyboard
// to it: a press that an open menu does not use goes on to the menu bar and up to this
// window, while its release stays with the menu.
bool TFormMain::MachineTakesKeys() const
{
    return !QApplication::activePopupWidget() && !menuBar()->hasFocus();
}

bool TFormMain::ApplicationKey(QObject* watched, QKeyEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        // X11 repeats a held key as release and press pairs: the key stays down.
        if (!event->isAutoRepeat())
            keys_.Set(VirtualKeyOf(*event), false);
        return false;
    }
    // Escape closes a menu of the menu bar and leaves the menu bar's keyboard mode too, which
    // Qt would keep.
    auto* menu = qobject_cast<QMenu*>(watched);
    if (event->key() != Qt::Key_Escape || !menu || menu != QApplication::activePopupWidget() ||
        !menuBar()->actions().contains(menu->menuAction()))
        return false;
    menu->hide();
    LeaveMenuBarKeyboardMode();
    return true;
}

// Once a menu of the menu bar has closed, what the user types goes to the machine again, not
// to the menu titles' access keys.
void TFormMain::LeaveMenuBarKeyboardMode()
{
    if (!QApplication::activePopupWidget() && menuBar()->hasFocus())
        setFocus(Qt::PopupFocusReason);
}

// The letter a title's caption marks with "&" in the language file, pressed with Alt, opens
// the title's menu.
bool TFormMain::IsMenuTitleKey(const QKeyEvent& key) const
{
    const QList<QAction*> titles = menuBar()->actions();
    return std::any_of(titles.begin(), titles.end(), [&key](const QAction* title) {
        const QKeySequence access = QKeySequence::mnemonic(title->text());
        return !access.isEmpty() && access[0].key() == key.key();
    });
}

// An item's Alt key and Alt+P of the tape go before the menu bar's access keys, which the
// language files give freely.
bool TFormMain::IsCommandKey(const QKeyEvent& key) const
{
    return (key.key() == Qt::Key_P && key.modifiers().testFlag(Qt::AltModifier)) || ItemForAltKey(key);
}

bool TFormMain::CommandKeyPressed(const QKeyEvent& event)
{
    if (QAction* item = ItemForAltKey(event)) {
        if (!event.isAutoRepeat())
            item->trigger();
        return true;
    }
    if (IsTapeShortcut(VirtualKeyOf(event), event.modifiers().testFlag(Qt::AltModifier))) {
        if (!event.isAutoRepeat() && tapeBrowser_)
            tapeBrowser_->PlayOrStop();
        return true;
    }
    return false;
}

void TFormMain::keyPressEvent(QKeyEvent* event)
{
    if (CommandKeyPressed(*event))
        return;
    const int vk = VirtualKeyOf(*event);
    if (vk == 0) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // A repeated press only keeps a key down: the key it repeats may have been pressed where
    // the machine does not take it, or released there.
    if (MachineTakesKeys() && !(event->isAutoRepeat() && !keys_.IsDown(vk)))
        keys_.Set(vk, true);
}

void TFormMain::keyReleaseEvent(QKeyEvent* event)
{
    // The application's key watch has released the key in the emulated keyboard; the key-up
    // commands belong to this window alone.
    const int vk = VirtualKeyOf(*event);
    if (!event->isAutoRepeat())
        KeyReleased(vk, event->modifiers());
    // F10 among them: a released key never reaches the menu bar.
    if (vk == 0)
        QMainWindow::keyReleaseEvent(event);
}

void TFormMain::KeyReleased(int key, Qt::KeyboardModifiers modifiers)
{
    KeyUpContext context;
    context.shift = modifiers.testFlag(Qt::ShiftModifier);
    context.ctrl = modifiers.testFlag(Qt::ControlModifier);
    context.alt = modifiers.testFlag(Qt::AltModifier);
    context.recording = commands_ && commands_->IsRecording();
    context.middleButton = QGuiApplication::mouseButtons().testFlag(Qt::MiddleButton);
    context.coordsVisible = CoordsWindowShown();
    const KeyCommand command = KeyUpCommand(key, context);
    if (command == KeyCommand::None || command == KeyCommand::Swallow)
        return;
    // As an item's shortcut does, a command of a released key ends the menu bar's keyboard
    // mode (after Alt alone, then Pause): what the user types next goes to the machine. It ends
    // before the command runs: a box the command shows takes the activation, and the window
    // gets it back only later, with the focus it had as the box opened.
    LeaveMenuBarKeyboardMode();
    switch (command) {
    case KeyCommand::AddBookmark:
        commands_->AddBookmark();
        break;
    case KeyCommand::RollBack:
        commands_->RollBack();
        break;
    case KeyCommand::StopRecording:
        MiStopPrc->trigger();
        break;
    case KeyCommand::NewCoordsRow:
        FormCoordsVRAM->NewRow();
        break;
    case KeyCommand::ToggleRunPause:
        MiPaused->trigger();
        break;
    case KeyCommand::None:
    case KeyCommand::Swallow:
        break;
    }
}

bool TFormMain::event(QEvent* event)
{
    // Alt+P belongs to the tape and an item's Alt key to the item, not to the menu bar's access
    // keys; keyPressEvent then takes them.
    if (event->type() == QEvent::ShortcutOverride && IsCommandKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QMainWindow::event(event);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    // An item run by its shortcut while the menu bar has the keyboard (Alt alone, then Alt+2
    // or Alt+Backspace) ends the menu bar's keyboard mode, which Qt would keep: what the user
    // types next goes to the machine again, not to the menu titles' access keys.
    if (event->type() == QEvent::Shortcut && qobject_cast<QAction*>(watched)) {
        LeaveMenuBarKeyboardMode();
        return false;
    }
    // The menu bar in its keyboard mode (after Alt alone) has the focus and would open a menu.
    // The shortcut of an item that is disabled now (Alt+9 without a grayscale profile) runs
    // nothing, but gives the keyboard back as the item would.
    if (watched == menuBar() && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QAction* item = ItemForKeys(*key);
        const bool disabledItem = item && !item->isEnabled();
        if (!disabledItem && !IsCommandKey(*key)) {
            // An Alt chord that opens no menu and runs no item (Alt+Q without the VRAM coordinates
            // window) gives the keyboard back too, which Qt's menu bar would keep until Alt alone
            // came again. The chord goes on to this window as it would without Alt alone before it.
            if (event->type() == QEvent::KeyPress && key->modifiers().testFlag(Qt::AltModifier) &&
                !IsModifierKey(key->key()) && !IsMenuTitleKey(*key)) {
                setFocus(Qt::OtherFocusReason);
                keyPressEvent(key);
                return true;
            }
            return QMainWindow::eventFilter(watched, event);
        }
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            // The menu bar leaves its keyboard mode as it loses the focus.
            setFocus(Qt::OtherFocusReason);
            if (!disabledItem)
                CommandKeyPressed(*key);
        }
        return true;
    }
    if (watched == screenView_) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            FormMouseMove(p.x(), p.y() + ToolBarHeight());
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint p = mouse->position().toPoint();
            if (event->type() == QEvent::MouseButtonPress)
                FormMouseDown(mouse->button(), p.x(), p.y() + ToolBarHeight());
            else
                FormMouseUp(mouse->button(), p.x(), p.y() + ToolBarHeight());
            break;
        }
        case QEvent::Leave:
            MouseMoveShowCursor();
            break;
        default:
            break;
        }
    } else if ((watched == ToolBar || watched == Panel) && event->type() == QEvent::Enter) {
        MouseMoveShowCursor();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- host mouse

bool TFormMain::CoordsWindowShown() const { return FormCoordsVRAM && FormCoordsVRAM->isVisible(); }

void TFormMain::FormMouseMove(int x, int y)
{
    if (CoordsWindowShown())
        FormCoordsVRAM->TrackPointer(x, y);
    Machine& m = runtime_->GetMachine();
    if (!m.mouse)
        return;
    if (m.mouse->hideCursor) {
        bool over = true;
        if (m.screen && m.screen->DisplayMode() != ScreenPMD85::kFullScreen)
            over = PointerOverPicture(x, y, ToolBarHeight(), applier_->ScreenBorder(), m.screen->PictureWidth(),
                                      m.screen->PictureHeight());
        ShowHostCursor(!over);
    }
    m.mouse->Move(x, y, 0, 0, 0);
}

namespace {

// MouseBase::Move's middle, right and left arguments for one button.
void ButtonArguments(Qt::MouseButton button, int step, int& middle, int& right, int& left)
{
    middle = button == Qt::MiddleButton ? step : 0;
    right = button == Qt::RightButton ? step : 0;
    left = button == Qt::LeftButton ? step : 0;
}

}  // namespace

void TFormMain::FormMouseDown(Qt::MouseButton button, int x, int y)
{
    if (MouseBase* mouse = runtime_->GetMachine().mouse.get()) {
        int middle, right, left;
        ButtonArguments(button, 1, middle, right, left);
        mouse->Move(x, y, middle, right, left);
    }
    if (CoordsWindowShown() && FormCoordsVRAM->CheckNewRow->isChecked())
        FormCoordsVRAM->NewRow();
}

void TFormMain::FormMouseUp(Qt::MouseButton button, int x, int y)
{
    if (MouseBase* mouse = runtime_->GetMachine().mouse.get()) {
        int middle, right, left;
        ButtonArguments(button, -1, middle, right, left);
        mouse->Move(x, y, middle, right, left);
    }
}

void TFormMain::MouseMoveShowCursor()
{
    const MouseBase* mouse = runtime_->GetMachine().mouse.get();
    if (mouse && mouse->hideCursor)
        ShowHostCursor(true);
    if (CoordsWindowShown())
        FormCoordsVRAM->TrackPointer(-1, -1);
}

void TFormMain::ShowHostCursor(bool show)
{
    if (show == !cursorHidden_)
        return;
    cursorHidden_ = !show;
    if (show)
        screenView_->unsetCursor();
    else
        screenView_->setCursor(Qt::BlankCursor);
}

void TFormMain::focusOutEvent(QFocusEvent* event)
{
    QMainWindow::focusOutEvent(event);
    // A menu takes the keyboard while the window stays active: a key's release then goes to
    // the menu, and the key would stay down in the emulated keyboard.
    keys_.ReleaseAll();
}

void TFormMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Keys released while another window had the focus never reach this one.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        keys_.ReleaseAll();
}

void TFormMain::OnApplicationStateChanged(Qt::ApplicationState state)
{
    if (!started_ || closed_)
        return;
    if (state == Qt::ApplicationActive) {
        runtime_->ApplicationActivated(MiFocusPause->isChecked());
    } else {
        keys_.ReleaseAll();
        runtime_->ApplicationDeactivated(MiFocusPause->isChecked());
    }
}

// ---------------------------------------------------------------- ApplyView

bool TFormMain::InverseMode() const { return MiInverseMode->isChecked(); }

bool TFormMain::BlinkOnGrayscale() const { return MiBlinkOnGrayscale->isChecked(); }

void TFormMain::EnableBlinkOnGrayscale(bool enabled) { MiBlinkOnGrayscale->setEnabled(enabled); }

int TFormMain::ToolBarHeight() const { return ToolBar->isVisible() ? ToolBar->height() : 0; }

// ---------------------------------------------------------------- ShellView

void TFormMain::PictureReady()
{
    if (picturePosted_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            picturePosted_ = false;
            screenView_->TakePicture();
        },
        Qt::QueuedConnection);
}

void TFormMain::FitClientToScreen()
{
    if (fitPosted_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            fitPosted_ = false;
            FitClientToScreenNow();
        },
        Qt::QueuedConnection);
}

void TFormMain::ShowHostLoad(const std::string& text)
{
    const QString load = QString::fromStdString(text);
    QMetaObject::invokeMethod(LblLoad, [label = LblLoad, load] { label->setText(load); }, Qt::QueuedConnection);
}

void TFormMain::ShowRunState(bool paused)
{
    TBtnRunPause->setIcon(style()->standardIcon(paused ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
    MiPaused->setChecked(paused);
}

void TFormMain::SetLamp(int lamp, bool on)
{
    switch (lamp) {
    case Runtime::kLampYellow:
        LightLamp(LedYellow, Qt::yellow, on);
        break;
    case Runtime::kLampRed:
        LightLamp(LedRed, Qt::red, on);
        break;
    case Runtime::kLampBlue:
        LightLamp(LedBlue, QColor(0x40, 0x80, 0xFF), on);
        break;
    default:
        break;
    }
}

void TFormMain::ShowDiskLamp(int image) { LightLamp(LedDisk, image > 4 ? Qt::red : Qt::green, image != 0); }

void TFormMain::ShowTapeLamp(int image) { LightLamp(LedTape, image == 11 ? Qt::red : Qt::green, image != 0); }

void TFormMain::ShowSpeed(const std::string& text) { LblSpeed->setText(QString::fromStdString(text)); }

void TFormMain::ShowModel(int model)
{
    LblModel->setText(model >= 0 && model < kModelCount ? QString::fromUtf8(kModelCaptions[size_t(model)]) : QString());
}

bool TFormMain::ToolWindowActive() const
{
    return (tapeBrowser_ && tapeBrowser_->isActiveWindow()) || (profilerForm_ && profilerForm_->isActiveWindow());
}

void TFormMain::StopRecordings()
{
    if (commands_)
        commands_->StopRecordings();
    else
        StopSoundRecording();
}

void TFormMain::StopSoundRecording()
{
    if (tools_)
        tools_->StopSoundRecording();
}
