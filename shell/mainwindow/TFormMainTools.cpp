// The main window's tool commands: the "Obrázok" submenu and sound recording in the File menu,
// the Tools menu, the settings items of the Emulation menu, their tool buttons and the ROM
// MEGA page in the status panel. The logic is ToolCommands'; this binds it to the widgets.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "Runtime.h"
#include "ScreenView.h"
#include "TFormCoordsVRAM.h"
#include "TFormMain.h"
#include "TFormMemReadWrite.h"
#include "TFormPoke.h"
#include "TFormPrinter.h"
#include "TFormProfiler.h"
#include "TFormTapeBrowser.h"
#include "common/app_paths.h"
#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/message_box.h"
#include "common/ui/modal_window.h"
#include "settings/logic/settings_tables.h"
#include "settings/window/TFormSettings.h"

namespace {

// Binds the main window's picture, sound-recording, tool and settings menu items, two tool buttons
// and the status panel's MEGA page controls to the tool commands in tools_. Most commands go
// through runtime_->RunPaused. Each action's data holds a Tag that its handler reads back when
// triggered, to pick the tape target, the load or save direction, the settings page or whether
// sound recording starts. The profiler and printer windows share one machine lock function and are
// hooked into the runtime under that lock; ReleaseProfilerAndPrinter unhooks them under the lock
// before deleting them. The rest are the view calls that tools_ makes back: file dialogs, message
// boxes, clipboard writes, item enabling and the MEGA page caption.
constexpr const char* kSection = "FormMain";

// The caption of a language key, or the built-in one while no language file gives it.
QString Caption(std::string_view key, const char* builtIn)
{
    const std::string text = LangText(kSection, key);
    return text.empty() ? QString::fromUtf8(builtIn) : QString::fromStdString(text);
}

// The save dialog of a new file, starting in the program folder and asking before a file is
// replaced.
bool ChooseNewFile(QWidget* owner, std::string_view titleKey, std::string_view filterKey, std::string_view ext,
                   std::string& path)
{
    // The path is emptied before the dialog, so a value the caller held is never passed in.
    path.clear();
    return ExecuteSaveDialog(owner, LangText(kSection, titleKey), LangText(kSection, filterKey), ext, path, true);
}

}  // namespace

// ---------------------------------------------------------------- menus and controls

void TFormMain::BuildFileOutputItems()
{
    // The last number of each entry below becomes the item's Tag (its data). Only the two tape
    // items use it, with 1 and 2.
    MiPicture = MiFile->addMenu(QStringLiteral("Obrázok"));
    MiPicture->setObjectName(QStringLiteral("MiPicture"));
    AddMenuItems(MiPicture, {
        {&MiPictureClip, "MiPictureClip", "Skopírovať do schránky", QKeySequence(Qt::ALT | Qt::Key_C), 0},
        {&MiPictureBmp, "MiPictureBmp", "Uložiť ako bitmapu...", {}, 0},
        {&MiPictureVramRaw, "MiPictureVramRaw", "Uložiť VRAM ako čisté dáta...", {}, 0},
        {&MiPictureVramNewPtp, "MiPictureVramNewPtp", "Uložiť VRAM do nového súboru pásky...", {}, 1},
        {&MiPictureVramOpenedPtp, "MiPictureVramOpenedPtp", "Uložiť VRAM do otvoreného súboru pásky", {}, 2},
    });
    connect(MiPictureClip, &QAction::triggered, this, &TFormMain::MiPictureClipClick);
    connect(MiPictureBmp, &QAction::triggered, this, &TFormMain::MiPictureBmpClick);
    connect(MiPictureVramRaw, &QAction::triggered, this, &TFormMain::MiPictureVramRawClick);
    // One handler for both tape items, reading the Tag when triggered: 1 writes to a new tape
    // file, 2 writes to the opened one.
    for (QAction* item : {MiPictureVramNewPtp, MiPictureVramOpenedPtp})
        connect(item, &QAction::triggered, this, [this, item] { MiPictureVramPtpClick(item->data().toInt()); });
    // Enabled by the File menu's opening while the tape browser can take a block.
    MiPictureVramOpenedPtp->setEnabled(false);

    MiRecordSound = AddMenuItem(MiFile, "MiRecordSound", QStringLiteral("Zaznamenať zvuk..."), {});
    // Tag 0 means no recording is running, so the next click starts one. ShowSoundRecording
    // replaces this Tag with the state the tool commands report.
    MiRecordSound->setData(0);
    connect(MiRecordSound, &QAction::triggered, this, &TFormMain::MiRecordSoundClick);
}

void TFormMain::BuildToolsMenu()
{
    MiTapeBrowser = AddMenuItem(MiTools, "MiTapeBrowser", QStringLiteral("Prieskumník pásky"), QKeySequence(Qt::ALT | Qt::Key_T));
    connect(MiTapeBrowser, &QAction::triggered, this, &TFormMain::MiTapeBrowserClick);
    MiDebugger = AddMenuItem(MiTools, "MiDebugger", QStringLiteral("Debugger"), QKeySequence(Qt::ALT | Qt::Key_F12));
    // Alt+F12 stops the machine also while the debugger window has the focus.
    MiDebugger->setShortcutContext(Qt::ApplicationShortcut);
    connect(MiDebugger, &QAction::triggered, this, &TFormMain::MiDebuggerClick);
    // The windows of the debugger's family, after the tape browser. Those built later come
    // disabled until their windows exist.
    MiCoordsVRAM = AddMenuItem(MiTools, "MiCoordsVRAM", QStringLiteral("Súradnice VRAM"), QKeySequence(Qt::ALT | Qt::Key_W));
    // Profiler stays disabled until CreateProfilerAndPrinter has made its window and enabled it.
    MiProfiler = AddMenuItem(MiTools, "MiProfiler", QStringLiteral("Profiler"), QKeySequence(Qt::ALT | Qt::Key_F));
    MiPoke = AddMenuItem(MiTools, "MiPoke", QStringLiteral("Poke..."), {});
    MiProfiler->setEnabled(false);   // until the profiler window exists
    connect(MiCoordsVRAM, &QAction::triggered, this, &TFormMain::MiCoordsVRAMClick);
    connect(MiProfiler, &QAction::triggered, this, &TFormMain::MiProfilerClick);
    connect(MiPoke, &QAction::triggered, this, &TFormMain::MiPokeClick);
    MiTools->addSeparator();

    MiLoadFileToMem = AddMenuItem(MiTools, "MiLoadFileToMem", QStringLiteral("Načítať súbor do pamäte..."),
                                  QKeySequence(Qt::ALT | Qt::Key_F11));
    // Tag 0 is the load direction, which RunMemoryWindow alone lets end in a run address; the save
    // item below has Tag 1.
    MiLoadFileToMem->setData(0);
    MiSaveMemToFile = AddMenuItem(MiTools, "MiSaveMemToFile", QStringLiteral("Uložiť pamäť do súboru..."),
                                  QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F11));
    MiSaveMemToFile->setData(1);
    // Both memory items share one handler that passes their Tag to LoadSaveMemory as the
    // direction.
    for (QAction* item : {MiLoadFileToMem, MiSaveMemToFile})
        connect(item, &QAction::triggered, this, [this, item] { MiLoadSaveMemClick(item->data().toInt()); });
    MiTools->addSeparator();

    MiPrinterOutput = AddMenuItem(MiTools, "MiPrinterOutput", QStringLiteral("Výstup tlačiarne"), QKeySequence(Qt::ALT | Qt::Key_O));
    // Enabled while a printer draws on paper (applying the printer settings).
    MiPrinterOutput->setEnabled(false);
    connect(MiPrinterOutput, &QAction::triggered, this, &TFormMain::MiPrinterOutputClick);
    MiEmptyPrinterFile = AddMenuItem(MiTools, "MiEmptyPrinterFile", QStringLiteral("Vyprázdniť tlačový súbor"),
                                     QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_O));
    // Enabled while a capture file exists (applying the printer settings).
    MiEmptyPrinterFile->setEnabled(false);
    connect(MiEmptyPrinterFile, &QAction::triggered, this, &TFormMain::MiEmptyPrinterFileClick);
    MiTools->addSeparator();

    MiInsertText = AddMenuItem(MiTools, "MiInsertText", QStringLiteral("Vložiť text zo schránky"), QKeySequence(Qt::ALT | Qt::Key_B));
    connect(MiInsertText, &QAction::triggered, this, &TFormMain::MiInsertTextClick);
}

void TFormMain::BuildSettingsItems()
{
    MiEmul->addSeparator();
    // Their Tags are the settings window's pages.
    AddMenuItems(MiEmul, {
        {&MiGeneral, "MiGeneral", "Všeobecné...", QKeySequence(Qt::ALT | Qt::Key_G), 0},
        {&MiModel, "MiModel", "Zmena modelu...", QKeySequence(Qt::ALT | Qt::Key_M), 1},
        {&MiSetScreen, "MiSetScreen", "Spôsob zobrazovania...", QKeySequence(Qt::ALT | Qt::Key_V), 2},
        {&MiSetSound, "MiSetSound", "Nastavenie zvuku...", QKeySequence(Qt::ALT | Qt::Key_S), 3},
        {&MiControl, "MiControl", "Klávesnica a Joystick...", QKeySequence(Qt::ALT | Qt::Key_K), 4},
        {&MiRomModul, "MiRomModul", "Rom moduly...", QKeySequence(Qt::ALT | Qt::Key_R), 5},
        {&MiDev1, "MiDev1", "Záznamové zariadenia (1)...", QKeySequence(Qt::ALT | Qt::Key_D), 6},
        {&MiDev2, "MiDev2", "Záznamové zariadenia (2)...", QKeySequence(Qt::ALT | Qt::Key_I), 7},
        {&MiPrinters, "MiPrinters", "Tlačiarne a plotre...", QKeySequence(Qt::ALT | Qt::Key_L), 8},
    });
    // Each item passes itself, so MiSettingsClick takes the page from its Tag: for example
    // MiSetSound opens page 3.
    for (QAction* item : {MiGeneral, MiModel, MiSetScreen, MiSetSound, MiControl, MiRomModul, MiDev1, MiDev2, MiPrinters})
        connect(item, &QAction::triggered, this, [this, item] { MiSettingsClick(item); });
}

void TFormMain::BuildToolButtons()
{
    // Makes a tool button owned by the toolbar, with an icon from the current style, and adds it
    // to the toolbar.
    auto newButton = [this](const char* name, QStyle::StandardPixmap icon) {
        auto* button = new QToolButton(ToolBar);
        button->setObjectName(QString::fromLatin1(name));
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(style()->standardIcon(icon));
        ToolBar->addWidget(button);
        return button;
    };
    TBtnTapeBrowser = newButton("TBtnTapeBrowser", QStyle::SP_FileDialogContentsView);
    connect(TBtnTapeBrowser, &QToolButton::clicked, this, &TFormMain::MiTapeBrowserClick);
    // The same command as the item: it follows the item.
    connect(MiTapeBrowser, &QAction::enabledChanged, TBtnTapeBrowser, &QToolButton::setEnabled);
    TBtnSettings = newButton("TBtnSettings", QStyle::SP_FileDialogDetailedView);
    connect(TBtnSettings, &QToolButton::clicked, this, &TFormMain::TBtnSettingsClick);
}

void TFormMain::BuildMegaPageControls(QHBoxLayout* row)
{
    // The MEGA page caption and its up and down arrows, created hidden and placed in the status
    // panel row passed in.
    LabelMegaModulePage = new QLabel(Panel);
    LabelMegaModulePage->setObjectName(QStringLiteral("LabelMegaModulePage"));
    LabelMegaModulePage->setMinimumWidth(16);
    LabelMegaModulePage->setAlignment(Qt::AlignCenter);
    SpinBtnMegaModulePage = new QWidget(Panel);
    SpinBtnMegaModulePage->setObjectName(QStringLiteral("SpinBtnMegaModulePage"));
    auto* arrows = new QVBoxLayout(SpinBtnMegaModulePage);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    // Two stacked arrow buttons. Up calls SpinMegaPageUpClick and down calls
    // SpinMegaPageDownClick.
    for (Qt::ArrowType arrow : {Qt::UpArrow, Qt::DownArrow}) {
        auto* button = new QToolButton(SpinBtnMegaModulePage);
        button->setObjectName(arrow == Qt::UpArrow ? QStringLiteral("SpinBtnMegaUp") : QStringLiteral("SpinBtnMegaDown"));
        button->setArrowType(arrow);
        // With zero margins and zero spacing, two 8‑pixel buttons make the arrow column 16 pixels
        // tall.
        button->setFixedSize(14, 8);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this,
                arrow == Qt::UpArrow ? &TFormMain::SpinMegaPageUpClick : &TFormMain::SpinMegaPageDownClick);
        arrows->addWidget(button);
    }
    row->addWidget(LabelMegaModulePage);
    row->addWidget(SpinBtnMegaModulePage);
    // Shown while a ROM MEGA module is inserted. The arrows are the row's tallest controls: the
    // row keeps their height without them, so that the window does not grow when they come.
    LabelMegaModulePage->hide();
    SpinBtnMegaModulePage->hide();
    row->addStrut(SpinBtnMegaModulePage->sizeHint().height());
}

// Returns a callable that holds the runtime's machine lock for as long as the given action runs;
// the lock's scope ends when the callable returns. It keeps the raw runtime pointer, so it must
// not outlive runtime_.
std::function<void(const std::function<void()>&)> TFormMain::MachineLockFunction() const
{
    return [runtime = runtime_.get()](const std::function<void()>& action) {
        Runtime::MachineLock lock = runtime->LockMachine();
        action();
    };
}

// The profiler and the printer output window hook onto the runtime with the machine held, and
// leave it before they go.
void TFormMain::CreateProfilerAndPrinter()
{
    // One lock function is shared by both windows, so both of them lock the same runtime.
    const auto machineLock = MachineLockFunction();
    profilerForm_ = new TFormProfiler(this);
    profilerForm_->SetMachineLock(machineLock);
    printerForm_ = new TFormPrinter(this);
    printerForm_->SetMachineLock(machineLock);
    // The printer window also gets a way to run an action with the machine paused, through the
    // same RunPaused the menu commands use.
    printerForm_->SetRunPaused([this](const std::function<void()>& action) { runtime_->RunPaused(action, true); });
    // Both windows are fully made before the runtime gets pointers to them, and the pointers are
    // set while the machine is held.
    machineLock([this] {
        runtime_->SetProfiler(&profilerForm_->Core());
        runtime_->SetPrinterOutput(printerForm_);
    });
    MiProfiler->setEnabled(true);
}

void TFormMain::ReleaseProfilerAndPrinter()
{
    // Nothing was created, so nothing is unhooked. This also makes a second call a no‑op.
    if (!profilerForm_)
        return;
    {
        // The runtime drops both pointers under the lock before the windows are deleted below, so
        // it never holds a pointer to a destroyed window.
        Runtime::MachineLock lock = runtime_->LockMachine();
        runtime_->SetProfiler(nullptr);
        runtime_->SetPrinterOutput(nullptr);
    }
    delete profilerForm_;
    profilerForm_ = nullptr;
    delete printerForm_;
    printerForm_ = nullptr;
}

QAction* TFormMain::ItemForKeys(const QKeyEvent& key) const
{
    // The keypad modifier is removed so a key on the numeric pad matches the same shortcut as the
    // main key. The first action in the window's own list with that shortcut wins, and nullptr
    // means none matched.
    const QKeySequence pressed(QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
    for (QAction* item : actions())
        if (item->shortcut() == pressed)
            return item;
    return nullptr;
}

// An enabled item whose shortcut is the Alt key pressed: it goes before a menu title's access
// key, which the language files give freely.
QAction* TFormMain::ItemForAltKey(const QKeyEvent& key) const
{
    // Only Alt with a letter A–Z is considered. For example, Alt+T returns MiTapeBrowser while it
    // is enabled. A disabled or unknown item gives nullptr, so the menu title's access key can
    // act.
    if (!key.modifiers().testFlag(Qt::AltModifier) || key.key() < Qt::Key_A || key.key() > Qt::Key_Z)
        return nullptr;
    QAction* item = ItemForKeys(key);
    return item && item->isEnabled() ? item : nullptr;
}

// ---------------------------------------------------------------- commands

void TFormMain::MiPictureClipClick()
{
    runtime_->RunPaused([this] { tools_->PictureToClipboard(); }, true);
}

void TFormMain::MiPictureBmpClick()
{
    runtime_->RunPaused([this] { tools_->PictureToBitmap(); }, true);
}

void TFormMain::MiPictureVramRawClick()
{
    runtime_->RunPaused([this] { tools_->VramToRawFile(); }, true);
}

void TFormMain::MiPictureVramPtpClick(int tag)
{
    runtime_->RunPaused(
        [this, tag] {
            // A Tag other than 1 or 2 does nothing.
            if (tag == 1)
                tools_->VramToNewTape();
            else if (tag == 2)
                tools_->VramToOpenTape();
        },
        true);
}

void TFormMain::MiRecordSoundClick()
{
    // The current Tag decides the direction: 0 starts a recording, any other value stops the one
    // that is running.
    runtime_->RunPaused([this] { RecordSound(MiRecordSound->data().toInt() == 0); }, false);
}

void TFormMain::RecordSound(bool start) { tools_->RecordSound(start); }

void TFormMain::MiTapeBrowserClick()
{
    // Does nothing while there is no tape browser.
    if (tapeBrowser_)
        tapeBrowser_->ShowOrHide();
}

// The tape browser tool button follows this through its enabledChanged connection.
void TFormMain::EnableTapeBrowser(bool enabled) { MiTapeBrowser->setEnabled(enabled); }

void TFormMain::MiCoordsVRAMClick()
{
    if (!FormCoordsVRAM)
        return;
    // A second click hides the window that the first click showed.
    if (FormCoordsVRAM->isVisible()) {
        FormCoordsVRAM->hide();
        return;
    }
    // The pointer geometry is brought up to date before the window appears.
    UpdatePointerGeometry();
    FormCoordsVRAM->show();
}

void TFormMain::MiPokeClick()
{
    runtime_->RunPaused(
        [this] {
            // Checked inside the paused call, so a machine without memory shows no poke window.
            Machine& m = runtime_->GetMachine();
            if (!FormPoke || !m.memory)
                return;
            // The window gets the current model and memory before it is run modally.
            FormPoke->SetMachine(m.model, m.memory.get());
            ExecModal(*FormPoke);
        },
        false);
}

void TFormMain::MiProfilerClick()
{
    // Toggles: a hidden window is shown and a shown one is hidden.
    if (profilerForm_)
        profilerForm_->setVisible(profilerForm_->isHidden());
}

void TFormMain::MiPrinterOutputClick()
{
    if (printerForm_)
        printerForm_->setVisible(printerForm_->isHidden());
}

void TFormMain::MiEmptyPrinterFileClick() { tools_->EmptyPrinterFile(); }

void TFormMain::MiInsertTextClick()
{
    // The clipboard, not the selection the X11 pointer made.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // With no text on the clipboard, InsertText gets nullptr and the tool commands decide what to
    // do.
    if (!data || !data->hasText()) {
        tools_->InsertText(nullptr);
        return;
    }
    // A local copy as UTF‑16. The pointer passed on is valid only until InsertText returns.
    const std::u16string text = data->text().toStdU16String();
    tools_->InsertText(&text);
}

void TFormMain::MiLoadSaveMemClick(int tag)
{
    runtime_->RunPaused([this, tag] { tools_->LoadSaveMemory(tag); }, false);
}

void TFormMain::MiSettingsClick(QAction* sender)
{
    // A null sender gives no page, so SettingsCommand gets std::nullopt instead of a Tag.
    const std::optional<int> tag = sender ? std::optional<int>(sender->data().toInt()) : std::nullopt;
    runtime_->RunPaused([this, tag] { tools_->SettingsCommand(tag); }, true);
}

void TFormMain::ShowMegaPage(int step)
{
    // Ignored before the tool commands exist.
    if (tools_)
        tools_->ShowMegaPage(step);
}

// ---------------------------------------------------------------- ApplyView

void TFormMain::SetPrinterDevice(PrinterDevice* device)
{
    if (!printerForm_)
        return;
    // With no device, the output window is hidden first and then gets the null device.
    if (!device)
        printerForm_->hide();
    printerForm_->SetDevice(device);
}

void TFormMain::EnablePrinterOutput(bool enabled) { MiPrinterOutput->setEnabled(enabled); }

void TFormMain::EnableEmptyPrinterFile(bool enabled) { MiEmptyPrinterFile->setEnabled(enabled); }

void TFormMain::ShowMegaModulePage(bool shown)
{
    LabelMegaModulePage->setVisible(shown);
    SpinBtnMegaModulePage->setVisible(shown);
    // Only showing the controls makes the tool commands forget the page they knew; hiding them
    // keeps it.
    if (shown && tools_)
        tools_->ForgetMegaPage();
}

// ---------------------------------------------------------------- ToolCommandsView

bool TFormMain::ChoosePictureFile(std::string& path)
{
    // Each chooser below differs only in its language keys and extension. The raw VRAM file has an
    // empty extension.
    return ChooseNewFile(this, "text.SavePictureDlg.Title", "text.SavePictureDlg.FilterBmp", "bmp", path);
}

bool TFormMain::ChooseVramRawFile(std::string& path)
{
    return ChooseNewFile(this, "text.SaveVramRaw.Title", "text.SaveVramRaw.Filter", "", path);
}

bool TFormMain::ChooseVramTapeFile(std::string& path)
{
    return ChooseNewFile(this, "text.SaveVramPtp.Title", "text.SaveVramPtp.Filter", "ptp", path);
}

bool TFormMain::ChooseWaveFile(std::string& path)
{
    return ChooseNewFile(this, "text.CreateWaveDlg.Title", "text.CreateWaveDlg.Filter", "wav", path);
}

void TFormMain::CopyPictureToClipboard(const ScreenPicture& picture)
{
    // The picture is converted to an image and put on the system clipboard, not on the X11
    // selection.
    QGuiApplication::clipboard()->setImage(ScreenPictureImage(picture), QClipboard::Clipboard);
}

bool TFormMain::AppendToOpenTape(const uint8_t* bytes, int count)
{
    // False without calling anything when there is no tape browser. Otherwise the tape browser's
    // own result is returned.
    return tapeBrowser_ && tapeBrowser_->AppendToTape(bytes, count);
}

void TFormMain::ShowCreateFileError(const std::string& path)
{
    ShowLangMessage(this, kSection, "err.CreateFile.Title", "err.CreateFile.Message", BoxIcon::Warning, BoxButtons::Ok,
                    path);
}

void TFormMain::ShowInsertTextError()
{
    ShowLangMessage(this, kSection, "err.InsertText.Title", "err.InsertText.Message", BoxIcon::Information);
}

void TFormMain::ShowSoundRecording(const SoundRecordingLook& look)
{
    // A nonzero Tag means a recording is running, so the built‑in caption offers to stop it.
    // Either caption is replaced by the text of look.captionKey when the language file gives one.
    MiRecordSound->setText(look.tag ? Caption(look.captionKey, "Ukončiť záznam zvuku")
                                    : Caption(look.captionKey, "Zaznamenať zvuk..."));
    // Stored so that the next click of MiRecordSound reads it in MiRecordSoundClick.
    MiRecordSound->setData(look.tag);
    ShowSoundLamp(look.lampImage);
}

void TFormMain::PollCaptures()
{
    // Ignored before the tool commands exist.
    if (tools_)
        tools_->CheckCaptures();
}

void TFormMain::ShowSoundCaptureError(const std::string& path)
{
    ShowLangMessage(this, kSection, "err.SoundCapture.Title", "err.SoundCapture.Message", BoxIcon::Error, BoxButtons::Ok,
                    path);
}

void TFormMain::ShowSoundCaptureFull(const std::string& path)
{
    ShowLangMessage(this, kSection, "err.SoundCaptureFull.Title", "err.SoundCaptureFull.Message", BoxIcon::Warning,
                    BoxButtons::Ok, path);
}

void TFormMain::ShowPrinterFileError(const std::string& path)
{
    ShowLangMessage(this, kSection, "err.PrinterFile.Title", "err.PrinterFile.Message", BoxIcon::Error, BoxButtons::Ok,
                    path);
}

void TFormMain::ShowPrinterFileOpenError(const std::string& path)
{
    ShowLangMessage(this, kSection, "err.PrinterFileOpen.Title", "err.PrinterFileOpen.Message", BoxIcon::Error,
                    BoxButtons::Ok, path);
}

void TFormMain::ShowMegaPageCaption(const std::string& caption)
{
    LabelMegaModulePage->setText(QString::fromStdString(caption));
}

// No file is given, so the memory window opens without a preset file.
bool TFormMain::ShowMemoryWindow(int direction, int& runAddress) { return RunMemoryWindow(direction, nullptr, runAddress); }

// The memory window for the machine, preset for the file when one is given, shown modally;
// true after a load closed with OK whose run option is set.
bool TFormMain::RunMemoryWindow(int direction, const std::string* file, int& runAddress)
{
    Machine& m = runtime_->GetMachine();
    // False, with no window shown, when the memory window or the machine's memory is missing.
    if (!FormMemReadWrite || !m.memory)
        return false;
    FormMemReadWrite->Setup(m.model, m.memory.get(), direction);
    // A file that cannot be preset returns false before the window is shown.
    if (file && !FormMemReadWrite->PrepareLoadFile(*file))
        return false;
    // Only an accepted load (direction 0) with the run option set goes on. For example, an
    // accepted save (direction 1) returns false and leaves runAddress untouched.
    if (ExecModal(*FormMemReadWrite) != QDialog::Accepted || direction != 0 || !FormMemReadWrite->GetRunAfterLoad())
        return false;
    runAddress = FormMemReadWrite->GetRunAddress();
    return true;
}

// Page 0 when there is no settings window.
int TFormMain::SettingsPageShown() const { return settingsForm_ ? settingsForm_->ActivePage() : 0; }

ChangeList* TFormMain::ShowSettingsWindow(int page)
{
    if (!settingsForm_)
        return nullptr;
    settingsForm_->ShowPage(page);
    // On OK this returns the settings window's own change list, valid as long as that window
    // lives; on cancel it returns nullptr.
    return ExecModal(*settingsForm_) == QDialog::Accepted ? &settingsForm_->changeList : nullptr;
}

void TFormMain::ShowMonitorRomTrouble(MonitorRomState state, int model, const std::string& file)
{
    // A monitor ROM that was never chosen names the model; an unreadable one and any other trouble
    // name the file's absolute path.
    if (state == MonitorRomState::NotChosen)
        ShowLangMessage(this, kSection, "err.MonitorRomNotChosen.Title", "err.MonitorRomNotChosen.Message",
                        BoxIcon::Warning, BoxButtons::Ok, UnbrokenName(kModelCaptions[size_t(model)]));
    else if (state == MonitorRomState::Unreadable)
        ShowLangMessage(this, kSection, "err.MonitorRomUnreadable.Title", "err.MonitorRomUnreadable.Message",
                        BoxIcon::Warning, BoxButtons::Ok, MakeAbsolutePath(file));
    else
        ShowLangMessage(this, kSection, "err.MonitorRom.Title", "err.MonitorRom.Message", BoxIcon::Warning,
                        BoxButtons::Ok, MakeAbsolutePath(file));
}
