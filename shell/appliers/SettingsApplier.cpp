/*
 * Turns a list of change codes into work on the machine the runtime holds: devices are created,
 * taken down, rewired or reconfigured from the settings document. ApplySettings runs the sound
 * group under one lock, rebuilds the whole machine for a machine change, then runs every other
 * group under a second lock, and shows the queued image failures only after that lock is gone. The
 * list grows as it is applied: the sound group, a machine change, the PMD 32 unit and each
 * remounted drive append the codes of the work they make necessary. ApplyRomPackages and
 * ApplyStorages queue image failures in imageTrouble_ for TellImageTrouble. A device is always
 * taken off the I/O bus and the clock listeners before it is deleted.
 */
#include "SettingsApplier.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "JoyConfig.h"
#include "LptPort.h"
#include "Mouse602.h"
#include "MousePoly08.h"
#include "PortAudioOutput.h"
#include "Runtime.h"
#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/messages.h"
#include "common/settings_xml.h"
#include "settings/logic/rom_files.h"
#include "settings/logic/storage_media.h"

namespace {

// The ROM, ROM MEGA and RAOM modules all register on this port and mask, so taking down any of
// them removes kModulePort.
constexpr uint8_t kModulePort = 0x88, kModuleMask = 0x8C;
constexpr uint8_t kMousePort = 0x8C;
constexpr uint8_t kMusicaPort = 0xFC;
constexpr uint8_t kMif85Port = 0xEC;
// Capacities in 1 KB pages; they cap how much of a package's files is loaded into a module.
constexpr int kRomModuleKB = 32;
constexpr int kRomMegaModuleKB = 1024;

using apply::Has;

// Tests every integer from first to last inclusive, so any code whose number lies in the range
// counts, named in apply::Code or not; a range with first above last gives false.
bool HasAny(const ChangeList& list, int first, int last)
{
    for (int code = first; code <= last; ++code)
        if (Has(list, code))
            return true;
    return false;
}

// Adds the codes at the end in the given order, without checking for codes already present.
void Append(ChangeList& list, std::initializer_list<int> codes)
{
    list.insert(list.end(), codes.begin(), codes.end());
}

// Starts from an empty string, so the caller gets "" if the read leaves the string untouched.
std::string AttrText(pugi::xml_node element, const char* name)
{
    std::string text;
    XmlReadString(element, name, text);
    return text;
}

std::string ElementText(pugi::xml_node element)
{
    std::string text;
    XmlReadText(element, text);
    return text;
}

// A message of the main window's section on an image: "%1" its name; for a drive's image "%1"
// the drive's letter and "%2" the name, replaced last, so that a name may hold a "%2".
void ReportImage(const char* titleKey, const char* messageKey, const std::string& image, const std::string& drive = {})
{
    // The one-argument text is used when no drive is given, the two-argument text when a drive
    // letter is given.
    ReportMessage(MessageIcon::Error, LangText("FormMain", titleKey),
                  drive.empty() ? LangTextArg("FormMain", messageKey, image)
                                : LangTextArgs("FormMain", messageKey, drive, image));
}

// Indexed by drive number d, so drive 0 is reported as "A" and drive 3 as "D".
constexpr char kDriveLetters[] = "ABCD";

// The files of the named package of "RomPackages"; none when no package has that name.
std::vector<RomFile> PackageFiles(pugi::xml_node root, const std::string& name)
{
    const pugi::xml_node packages = XmlFindNode(root, "RomPackages");
    const std::vector<std::string> names = RomPackageNames(packages);
    // The package's position among the names is the index RomPackageFiles takes; with two packages
    // of one name, the first one wins.
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end())
        return {};
    return RomPackageFiles(packages, int(found - names.begin()));
}

// The callback is rebuilt from the same member and device it was added with, so it matches the
// registered one; a null CPU or device does nothing.
template <auto Member, typename T>
void RemoveListener(ChipCpu8080* cpu, T* device)
{
    if (cpu && device)
        cpu->RemoveCycleListener(MakeCallback<Member>(device));
}

template <auto Member, typename T>
void AddListener(ChipCpu8080* cpu, T* device)
{
    if (cpu && device)
        cpu->AddCycleListener(MakeCallback<Member>(device));
}

}  // namespace

bool ReportRaomWriteBack(RaomModule& module)
{
    // The error is taken from the module, so the same failure is reported only once.
    if (module.TakeError() == RaomError::kNone)
        return false;
    ReportImage("err.RaomWriteBack.Title", "err.RaomWriteBack.Message", module.FileName());
    return true;
}

void ReportImagesCfgRefusal(Pmd32& unit)
{
    if (unit.TakeImagesCfgRefusal())
        ReportImage("err.ImagesCfgTooLarge.Title", "err.ImagesCfgTooLarge.Message", unit.ImagesCfgPath());
}

void CloseRaomImage(RaomModule& module)
{
    // The image is closed first, so a failed write-back is recorded on the module before it is
    // reported.
    module.CloseFile();
    ReportRaomWriteBack(module);
}

std::vector<int> VolumeTable(pugi::xml_node sound)
{
    // Example: stored speaker 120, tape 40 and sound-if 70 give {90, 40, 70, 70, 70, 70}.
    auto volume = [&](const char* name, int def) {
        const int v = XmlReadInt(sound, name, def);
        // A value out of range becomes 90 for every source, including the tape, whose default is
        // 50.
        return v < 0 || v > 100 ? 90 : v;
    };
    const int speaker = volume("volume-speaker", 90);
    const int tape = volume("volume-tape", 50);
    const int soundIf = volume("volume-sound-if", 90);
    return {speaker, tape, soundIf, soundIf, soundIf, soundIf};
}

int SoundSourceCount(pugi::xml_node sound)
{
    if (XmlAttrEquals(sound, "sound-if", "musica"))
        return 6;
    if (XmlAttrEquals(sound, "sound-if", "mif85"))
        return 3;
    // Any other "sound-if" value gives the two base sources.
    return 2;
}

SettingsApplier::SettingsApplier(Runtime& runtime, pugi::xml_node settings, ApplyView* view, AudioOutputFactory audio)
    : runtime_(runtime), settings_(settings), view_(view ? view : &noView_), audio_(std::move(audio))
{
    // An empty factory falls back to PortAudio output, so audio_ can always be called.
    if (!audio_)
        audio_ = [] { return std::make_unique<PortAudioOutput>(); };
    runtime_.SetSettings(settings_);
}

// Asks the runtime every time, so after CreateMachine the callers reach the new machine.
Machine& SettingsApplier::M() { return runtime_.GetMachine(); }

void SettingsApplier::RemoveIoDevice(uint8_t port)
{
    if (M().cpu)
        M().cpu->RemoveIoDevice(port);
}

// ---- ApplySettings ----

bool SettingsApplier::ApplySettings(ChangeList& changes)
{
    // Each group's result is ORed into reset, so any one of them asks for a machine reset.
    bool reset = false;
    {
        Runtime::MachineLock lock = runtime_.LockMachine();
        // The sound group goes first. It may append kMusica and kMif85, so the boards are rebuilt
        // later, in ApplyHeld, against the current driver.
        reset = ApplySoundSettings(changes);
    }
    if (Has(changes, apply::kMachine)) {
        runtime_.CreateMachine();   // locks the machine itself
        reset = true;
        // These codes make ApplyHeld set up the new machine's devices as though each of those
        // settings had changed.
        Append(changes, {2, 3, 4, 5, 6, 47, 20, 39, 13, 14, 26, 29, 23, 15, 16, 17, 41, 42, 43, 44, 45, 46, 48, 49});
    }
    {
        // A message box must not open while the machine is held: the boxes wait until after.
        Runtime::MachineLock lock = runtime_.LockMachine();
        // ApplyHeld stands first, so it always runs; written as "reset || ApplyHeld(...)", it
        // would be skipped once reset is already true.
        reset = ApplyHeld(changes) || reset;
    }
    // Runs after the lock's scope has ended, so the queued message boxes open with the machine no
    // longer held.
    TellImageTrouble();
    return reset;
}

bool SettingsApplier::ApplyHeld(ChangeList& changes)
{
    bool reset = false;
    Machine& m = M();

    if (Has(changes, apply::kCompatibility))
        m.compatibilityMode =
            XmlReadBool(XmlFindNode(XmlFindNode(settings_, "Model"), "Model-3"), "compatibility-mode", false);
    // Rebinds the sources only for an existing machine that gets a new driver; with a machine
    // change, this binding is not done here.
    if (Has(changes, apply::kSoundOutput) && !Has(changes, apply::kMachine) && m.sound)
        BindSoundSources();

    ApplyScreen(changes);
    if (Has(changes, apply::kKeyboard))
        ApplyKeyboard();
    if (Has(changes, apply::kHintInDebugger))
        view_->SetDebuggerHints(XmlReadBool(XmlFindNode(settings_, "General"), "show-hint-in-debugger", false));

    // Either a ROM change or a RAOM change rebuilds all modules, because they share one port and
    // one loading path.
    if (Has(changes, apply::kRomModule) || Has(changes, apply::kRaom)) {
        const pugi::xml_node module =
            XmlFindNode(XmlFindNode(XmlFindNode(settings_, "Model"), kModelNames[m.model]), "RomModule");
        const pugi::xml_node raom = XmlFindNode(XmlFindNode(settings_, "Storages"), "RaomModule");
        ApplyRomPackages(XmlReadBool(module, "inserted", false), XmlReadBool(raom, "inserted", false),
                         XmlReadBool(module, "mega", false));
        // Only insertion, MEGA or RAOM package changes ask for a reset; any other ROM or RAOM
        // change reloads the module without one.
        if (Has(changes, apply::kRomInserted) || Has(changes, apply::kRomMega) || Has(changes, apply::kRaomPackage))
            reset = true;
    }

    if (Has(changes, apply::kJoystick))
        ApplyJoystick();
    // Only a type change resets, but ApplyMouse still runs for cursor and sensitivity changes.
    if (Has(changes, apply::kMouseType))
        reset = true;
    ApplyMouse(changes);
    // Any code in the printer range rebuilds the printers and asks for a reset.
    if (HasAny(changes, apply::kBt100, apply::kCentronics)) {
        ApplyPrinters(changes);
        reset = true;
    }

    if (ApplyStorages(changes))
        reset = true;
    if (ApplyMusicaBoard(changes))
        reset = true;
    if (ApplyMif85Board(changes))
        reset = true;
    return reset;
}

void SettingsApplier::BindSoundSources()
{
    Machine& m = M();
    SoundDriver* sound = m.sound.get();
    // The system PIO and the tape both report their levels to the driver's SetSourceLevel; a
    // missing PIO or tape is left out.
    if (m.systemPio)
        m.systemPio->SetSoundCallback(MakeCallback<&SoundDriver::SetSourceLevel>(sound));
    if (m.tape)
        m.tape->SetSoundCallback(MakeCallback<&SoundDriver::SetSourceLevel>(sound));
}

void SettingsApplier::ApplyScreen(const ChangeList& changes)
{
    Machine& m = M();
    ScreenPMD85* screen = m.screen.get();
    const pugi::xml_node element = XmlFindNode(settings_, "Screen");

    if (Has(changes, apply::kVideoInterrupt))
        m.videoCpuInterrupt = XmlReadBool(element, "video-cpu-interrupt", false);
    if (Has(changes, apply::kBorder)) {
        // Stored even without a screen, so ScreenBorder reports it; the view then rebuilds the
        // window at its current windowed size.
        screenBorder_ = XmlReadInt(element, "border", 8);
        if (screen)
            screen->SetBorder(screenBorder_);
        view_->ApplyScreenSize(view_->WindowedSize());
    }
    // Read whatever changed, because the grayscale blink menu item below depends on it.
    const std::string profile = AttrText(element, "color-profile");
    if (screen && Has(changes, apply::kHalfPass)) {
        const std::string halfPass = AttrText(element, "half-pass");
        // "lcd" turns half-pass off by DisableHalfPass instead of setting a level.
        if (halfPass == "lcd") {
            screen->DisableHalfPass(true);
        } else {
            // "off" gives 1, "b75" 2, "b50" 3, "b25" 4; any other value, missing included, gives
            // 5.
            screen->SetHalfPass(halfPass == "off" ? 1 : halfPass == "b75" ? 2 : halfPass == "b50" ? 3 : halfPass == "b25" ? 4 : 5);
        }
    }
    if (screen && Has(changes, apply::kColors)) {
        if (profile == "mono") {
            screen->SetColorProfile(ScreenPMD85::kMono);
        } else if (profile == "standard") {
            screen->SetColorProfile(ScreenPMD85::kStandard);
        } else if (profile == "multicolor") {
            screen->SetColorProfile(ScreenPMD85::kMulticolor);
        } else if (profile == "grayscale3") {
            screen->SetColorProfile(ScreenPMD85::kGrayscale3);
        } else if (profile == "grayscaleA") {
            screen->SetColorProfile(ScreenPMD85::kGrayscaleA);
        } else {
            // Any profile not named above falls to colour mode, which also takes the four
            // attribute colours.
            screen->SetColorProfile(ScreenPMD85::kColor);
            const std::string palette = AttrText(element, "color-pallette");
            std::array<int, 4> colours{};
            // Fixed colour numbers for attributes 0 to 3 of the named palette.
            if (palette == "rgb") {
                colours = {10, 9, 12, 13};
            } else if (palette == "video") {
                colours = {15, 2, 9, 1};
            } else {
                // Any other palette reads each attribute's colour by name from its own attribute.
                const char* names[4] = {"attr00", "attr01", "attr10", "attr11"};
                for (int i = 0; i < 4; ++i)
                    colours[i] = ColorFromName(AttrText(element, names[i]));
            }
            for (int attribute = 0; attribute < 4; ++attribute)
                screen->SetAttrColor(colours[attribute], attribute);
        }
    }
    if (screen && Has(changes, apply::kFullScreen)) {
        const std::string fit = AttrText(element, "full-screen-fit");
        // Unknown fits give 3; a size other than "100" or "200" gives 2.
        screen->SetFullScreenFit(fit == "fill" ? 0 : fit == "fit" ? 1 : fit == "stretch" ? 2 : 3);
        const std::string size = AttrText(element, "full-screen-size");
        screen->SetFullScreenSize(size == "100" ? 0 : size == "200" ? 1 : 2);
    }
    // Inverse and grayscale blink are always reapplied from the view's menu state, whatever
    // changed.
    if (screen) {
        screen->SetInverse(view_->InverseMode());
        screen->SetGrayscaleBlink(view_->BlinkOnGrayscale());
    }
    // The blink menu item is enabled only for the two grayscale profiles, even without a screen.
    view_->EnableBlinkOnGrayscale(profile == "grayscale3" || profile == "grayscaleA");
}

void SettingsApplier::ApplyKeyboard()
{
    SystemPIO* pio = M().systemPio.get();
    // Without a system PIO the keyboard settings are not applied.
    if (!pio)
        return;
    const pugi::xml_node keyboard = XmlFindNode(XmlFindNode(settings_, "Controls"), "Keyboard");
    pio->SetChangeZy(XmlReadBool(keyboard, "change-zy", false));
    pio->SetUseNumpad(XmlReadBool(keyboard, "use-numpad", false));
    pio->SetMatoCtrl(XmlReadBool(keyboard, "mato-ctrl", false));
    pio->SetBsDel(XmlReadBool(keyboard, "bs-del", false));
    const std::string eol = AttrText(keyboard, "enter-eol");
    // "left" gives 0, "both" 2, and any other value 1.
    pio->SetEnterEol(eol == "left" ? 0 : eol == "both" ? 2 : 1);
}

void SettingsApplier::ApplyJoystick()
{
    Machine& m = M();
    // The old joystick is always dropped first, so disconnecting both ports, or having no GPIO,
    // leaves none.
    m.joystick.reset();
    const pugi::xml_node joystick = XmlFindNode(XmlFindNode(settings_, "Controls"), "Joystick");
    const pugi::xml_node gpio0 = XmlFindNode(joystick, "Gpio0");
    const pugi::xml_node gpio1 = XmlFindNode(joystick, "Gpio1");
    const bool on0 = XmlReadBool(gpio0, "connected", false);
    const bool on1 = XmlReadBool(gpio1, "connected", false);
    if (!m.gpio || (!on0 && !on1))
        return;
    // Both configs are read. Both ports get the two-element array; a single port gets a pointer to
    // its own config.
    const JoyConfig configs[2] = {ReadJoyConfig(gpio0), ReadJoyConfig(gpio1)};
    if (on0 && on1)
        m.joystick = std::make_unique<Joy4004482>(m.gpio.get(), Joy4004482::kBothPorts, configs);
    else if (on0)
        m.joystick = std::make_unique<Joy4004482>(m.gpio.get(), Joy4004482::kPortAOnly, &configs[0]);
    else
        m.joystick = std::make_unique<Joy4004482>(m.gpio.get(), Joy4004482::kPortBOnly, &configs[1]);
    // The joystick opens its controllers when the emulation runs.
    if (runtime_.RunState() != Runtime::kRunning)
        m.joystick->Close(false);
}

void SettingsApplier::ApplyMouse(const ChangeList& changes)
{
    Machine& m = M();
    const pugi::xml_node element = XmlFindNode(XmlFindNode(settings_, "Controls"), "Mouse");
    bool created = false;
    if (Has(changes, apply::kMouseType)) {
        if (m.mouse) {
            // The old mouse comes off the bus and off the clock listeners before it is deleted.
            RemoveIoDevice(kMousePort);
            RemoveListener<&MouseBase::Tick>(m.cpu.get(), m.mouse.get());
            m.mouse.reset();
        }
        const std::string type = AttrText(element, "type");
        if (type != "none" && m.cpu) {
            // Without a screen the scale is worked out as for kSize100.
            const int mode = m.screen ? m.screen->DisplayMode() : ScreenPMD85::kSize100;
            const bool full = mode == ScreenPMD85::kFullScreen;
            // Full screen gives scale 2; otherwise a mode of 1 gives 2, and a mode of 5 is clamped
            // to 2 and gives 3.
            const int scale = full ? 2 : std::clamp(mode, 0, 2) + 1;
            // In windowed mode the picture starts below the tool bar; in full screen at the top.
            const int top = full ? 0 : view_->ToolBarHeight();
            if (type == "m602") {
                m.mouse = std::make_unique<Mouse602>(scale, 0, top);
                // The m602 mouse turns on the timer interrupt; the poly8 mouse is given the CPU
                // instead.
                if (m.timer)
                    m.timer->SetTimerInterrupt(true);
            } else if (type == "poly8") {
                auto poly = std::make_unique<MousePoly08>(scale, 0, top);
                poly->SetCpu(m.cpu.get());
                m.mouse = std::move(poly);
            }
            // An unknown type leaves no mouse, so nothing is registered and the function returns
            // below.
            if (m.mouse) {
                m.cpu->AddIoDevice(kMousePort, 0xFF, m.mouse.get(), false);
                AddListener<&MouseBase::Tick>(m.cpu.get(), m.mouse.get());
                view_->UpdatePointerGeometry();
                created = true;
            }
        }
    }
    if (!m.mouse)
        return;
    // A new mouse takes its cursor and sensitivity settings too, not only when they changed.
    if (created || Has(changes, apply::kMouseHideCursor))
        m.mouse->hideCursor = XmlReadBool(element, "hide-cursor", true);
    if (created || Has(changes, apply::kMouseSensitivity))
        m.mouse->SetSensitivity(XmlReadInt(element, "sensitivity", 1));
}

// ---- Printers ----

void SettingsApplier::GivePrinterToWindow(PrinterDevice* printer)
{
    // The window gets the device before the printer is reset and output is enabled.
    view_->SetPrinterDevice(printer);
    printer->Reset();
    view_->EnablePrinterOutput(true);
}

void SettingsApplier::ApplyPrinters(const ChangeList& changes)
{
    // The LPT link and the window's printer are cleared first, so only the printers rebuilt below
    // are shown again.
    LptClose();
    view_->SetPrinterDevice(nullptr);
    view_->EnablePrinterOutput(false);
    view_->EnableEmptyPrinterFile(false);
    if (Has(changes, apply::kBt100))
        RebuildBt100();
    if (Has(changes, apply::kXy41xx))
        RebuildXy41xx();
    if (Has(changes, apply::kMg0507))
        RebuildMinigraf();
    if (Has(changes, apply::kGc01))
        RebuildGc01();
    if (Has(changes, apply::kCentronics))
        RebuildCentronics();
}

void SettingsApplier::RebuildBt100()
{
    Machine& m = M();
    // Both Bt100 variants are cleared before either may be rebuilt.
    if (m.bt100) {
        RemoveListener<&Bt100::Tick>(m.cpu.get(), m.bt100.get());
        m.bt100.reset();
    }
    m.bt100Lpt.reset();
    const pugi::xml_node printer = XmlFindNode(settings_, "Printer");
    if (!m.gpio || !XmlAttrEquals(printer, "type", "bt100"))
        return;
    // On the LPT the printer is a Bt100Lpt with no clock listener and no output window; the
    // configured LPT link is opened instead.
    if (XmlReadBool(printer, "on-lpt", false)) {
        m.bt100Lpt = std::make_unique<Bt100Lpt>(m.gpio.get(), 0);
        LptOpenConfigured();
        return;
    }
    m.bt100 = std::make_unique<Bt100>(m.gpio.get(), 0);
    AddListener<&Bt100::Tick>(m.cpu.get(), m.bt100.get());
    GivePrinterToWindow(m.bt100.get());
}

void SettingsApplier::RebuildXy41xx()
{
    Machine& m = M();
    m.xy41xx.reset();
    // Built only when a GPIO exists and the printer type matches; this device gets no clock
    // listener.
    if (!m.gpio || !XmlAttrEquals(XmlFindNode(settings_, "Printer"), "type", "xy41xx"))
        return;
    m.xy41xx = std::make_unique<XY41xx>(m.gpio.get());
    GivePrinterToWindow(m.xy41xx.get());
}

void SettingsApplier::RebuildMinigraf()
{
    Machine& m = M();
    m.minigraf.reset();
    if (!m.gpio || !XmlAttrEquals(XmlFindNode(settings_, "Printer"), "type", "mg0507"))
        return;
    m.minigraf = std::make_unique<Minigraf0507>(m.gpio.get());
    GivePrinterToWindow(m.minigraf.get());
}

void SettingsApplier::RebuildGc01()
{
    Machine& m = M();
    if (m.gc01) {
        RemoveListener<&Gc01::Tick>(m.cpu.get(), m.gc01.get());
        m.gc01.reset();
    }
    // The GC01 hangs on the IMS-2 interface, not on the GPIO.
    if (!m.ims2 || !XmlAttrEquals(XmlFindNode(settings_, "Printer"), "type", "gc01"))
        return;
    m.gc01 = std::make_unique<Gc01>(m.ims2.get());
    AddListener<&Gc01::Tick>(m.cpu.get(), m.gc01.get());
    GivePrinterToWindow(m.gc01.get());
}

void SettingsApplier::RebuildCentronics()
{
    Machine& m = M();
    if (m.centronics) {
        RemoveListener<&Centronics::Tick>(m.cpu.get(), m.centronics.get());
        m.centronics.reset();
    }
    if (m.centronicsFile) {
        RemoveListener<&CentronicsFile::Tick>(m.cpu.get(), m.centronicsFile.get());
        m.centronicsFile.reset();
    }
    const pugi::xml_node printer = XmlFindNode(settings_, "Printer");
    // Needs the GPIO or the IMS-2, and the "centronics" type.
    if ((!m.gpio && !m.ims2) || !XmlAttrEquals(printer, "type", "centronics"))
        return;
    const std::string port = AttrText(printer, "port");
    IifGPIO* gpio = nullptr;
    IifIMS2* ims2 = nullptr;
    int connector = 0;
    // A port whose interface is missing on this machine leaves no device. "gpio1" uses connector 1
    // of the same GPIO.
    if (port == "gpio0" && m.gpio) {
        gpio = m.gpio.get();
    } else if (port == "gpio1" && m.gpio) {
        gpio = m.gpio.get();
        connector = 1;
    } else if (port == "ims2" && m.ims2) {
        ims2 = m.ims2.get();
    } else {
        return;
    }
    const bool invert = XmlReadBool(printer, "neg-data", false);
    const std::string mode = AttrText(printer, "mode");
    // "normal" prints to the output window; "file" writes to the element's path, made absolute,
    // and enables the empty-file item; any other mode builds nothing.
    if (mode == "normal") {
        m.centronics = std::make_unique<Centronics>(gpio, connector, invert, ims2);
        AddListener<&Centronics::Tick>(m.cpu.get(), m.centronics.get());
        GivePrinterToWindow(m.centronics.get());
    } else if (mode == "file") {
        const std::string file = MakeAbsolutePath(ElementText(printer));
        m.centronicsFile = std::make_unique<CentronicsFile>(gpio, connector, invert, file, ims2);
        AddListener<&CentronicsFile::Tick>(m.cpu.get(), m.centronicsFile.get());
        view_->EnableEmptyPrinterFile(true);
    }
}

// ---- Sound ----

bool SettingsApplier::ApplySoundSettings(ChangeList& changes)
{
    Machine& m = M();
    const pugi::xml_node sound = XmlFindNode(settings_, "Sound");
    const std::vector<int> volumes = VolumeTable(sound);
    bool created = false;

    if (Has(changes, apply::kSoundOutput)) {
        // The old driver is released before a new one is made.
        ReleaseSoundDriver(m);
        const int device = XmlReadInt(sound, "device-index", -1);
        // A negative device index leaves the machine without a driver.
        if (device >= 0) {
            // audio_ makes a new output stream for each new driver.
            m.sound = std::make_unique<SoundDriver>(audio_(), device, SoundSourceCount(sound), volumes);
            created = true;
        }
        // The sound boards hang on the driver: they are set up again for the new one (or taken
        // off without one), so a board the settings ask for keeps playing.
        Append(changes, {apply::kMusica, apply::kMif85});
    }
    if (Has(changes, apply::kVolume)) {
        const bool muted = XmlReadBool(sound, "mute", false);
        // The muted state is shown even when there is no driver.
        view_->ShowSoundMuted(muted);
        if (m.sound) {
            m.sound->SetVolumes(volumes);
            if (muted)
                m.sound->Mute();
        }
    }
    // Only a new driver asks for a reset; volume changes alone never do.
    return created;
}

bool SettingsApplier::ApplyMusicaBoard(const ChangeList& changes)
{
    if (!Has(changes, apply::kMusica))
        return false;
    Machine& m = M();
    // The timer's sound output, the port and the old board's callbacks and listener are taken down
    // before any new board is built.
    if (m.timer) {
        m.timer->SetSoundOutput(false);
        m.timer->SetSoundCallback({});
    }
    RemoveIoDevice(kMusicaPort);
    if (m.musica) {
        m.musica->SetOutputCallback({});
        RemoveListener<&IfMusica::Clock>(m.cpu.get(), m.musica.get());
        m.musica.reset();
    }
    // True whenever the code is present, so ApplyHeld resets even when no board could be built.
    if (!m.sound || !m.timer || !m.cpu)
        return true;
    if (XmlAttrEquals(XmlFindNode(settings_, "Sound"), "sound-if", "musica")) {
        m.musica = std::make_unique<IfMusica>();
        // The board and the timer both feed levels into the current driver.
        m.musica->SetOutputCallback(MakeCallback<&SoundDriver::SetSourceLevel>(m.sound.get()));
        m.timer->SetSoundCallback(MakeCallback<&SoundDriver::SetSourceLevel>(m.sound.get()));
        m.cpu->AddIoDevice(kMusicaPort, 0xFC, m.musica.get(), false);
        AddListener<&IfMusica::Clock>(m.cpu.get(), m.musica.get());
        m.timer->SetSoundOutput(true);
    }
    return true;
}

bool SettingsApplier::ApplyMif85Board(const ChangeList& changes)
{
    if (!Has(changes, apply::kMif85))
        return false;
    Machine& m = M();
    // The timer's interrupt gate and the driver's generator callback are cleared before the old
    // board is deleted.
    if (m.timer)
        m.timer->SetInterruptGate(false, {});
    if (m.sound)
        m.sound->SetGeneratorCallback({});
    RemoveIoDevice(kMif85Port);
    m.mif85.reset();
    if (!m.sound || !m.timer || !m.cpu)
        return true;
    if (XmlAttrEquals(XmlFindNode(settings_, "Sound"), "sound-if", "mif85")) {
        m.mif85 = std::make_unique<Mif85>();
        // The board gives the driver its samples through Generate and gates the timer interrupt
        // through IsEnabled.
        m.cpu->AddIoDevice(kMif85Port, 0xFC, m.mif85.get(), true);
        m.sound->SetGeneratorCallback(MakeCallback<&Mif85::Generate>(m.mif85.get()));
        m.timer->SetInterruptGate(true, MakeCallback<&Mif85::IsEnabled>(m.mif85.get()));
    }
    return true;
}

// ---- Cartridge modules ----

void SettingsApplier::ApplyRomPackages(bool romInserted, bool raomInserted, bool mega)
{
    Machine& m = M();
    // All three modules are taken down; the MEGA module also leaves its page port and hides its
    // page controls.
    if (m.romModule) {
        RemoveIoDevice(kModulePort);
        m.romModule.reset();
    }
    if (m.romMegaModule) {
        RemoveIoDevice(kModulePort);
        RemoveIoDevice(RomMegaModule::kPagePort);
        m.romMegaModule.reset();
        view_->ShowMegaModulePage(false);
    }
    if (m.raomModule) {
        RemoveIoDevice(kModulePort);
        // Its RAM reaches the image before the image is opened anew, and a failure is told.
        m.raomModule->CloseFile();
        // The failure is only queued, because the machine is held and no message box may open now.
        if (m.raomModule->TakeError() != RaomError::kNone)
            imageTrouble_.push_back({"err.RaomWriteBack.Title", "err.RaomWriteBack.Message", m.raomModule->FileName()});
        m.raomModule.reset();
    }
    // Without a CPU no module is inserted.
    if (!m.cpu)
        return;

    int capacityKB = 0;
    std::string package;
    const pugi::xml_node raomElement = XmlFindNode(XmlFindNode(settings_, "Storages"), "RaomModule");
    // When both are inserted, the ROM module wins and the RAOM module stays out.
    if (romInserted) {
        package = AttrText(XmlFindNode(XmlFindNode(XmlFindNode(settings_, "Model"), kModelNames[m.model]), "RomModule"),
                           "name");
        if (!mega) {
            m.romModule = std::make_unique<RomModule>();
            m.cpu->AddIoDevice(kModulePort, kModuleMask, m.romModule.get(), true);
            m.romModule->Clear();
            capacityKB = kRomModuleKB;
        } else {
            m.romMegaModule = std::make_unique<RomMegaModule>();
            m.cpu->AddIoDevice(kModulePort, kModuleMask, m.romMegaModule.get(), true);
            m.cpu->AddIoDevice(RomMegaModule::kPagePort, 0xFF, m.romMegaModule.get(), false);
            m.romMegaModule->Clear();
            capacityKB = kRomMegaModuleKB;
            view_->ShowMegaModulePage(true);
        }
    } else if (raomInserted) {
        package = AttrText(raomElement, "name");
        // "molv" selects version 1; any other value selects 0.
        const int version = XmlAttrEquals(raomElement, "hw-version", "molv") ? 1 : 0;
        m.raomModule = std::make_unique<RaomModule>(version);
        // Clears the told flag for the new module.
        m.raomFailureTold = false;
        m.cpu->AddIoDevice(kModulePort, kModuleMask, m.raomModule.get(), true);
        m.raomModule->ClearRom();
        capacityKB = m.raomModule->RomSizeKB();
        const std::string image = ElementText(raomElement);
        // Only a file of a RAOM image's size is opened: the window would be written back past
        // the end of another file, or into whatever a pipe or a device stands for. Without its
        // image the module's RAM reads FFh and keeps nothing: the user is told, and the
        // settings keep the name for the user to mend.
        const MediumState state = StoredMediumState(image, kRaomImageSizes);
        // No report for MediumState::None. A usable image that opens also gives none. Any other
        // state, or a failed open, is queued.
        if (state != MediumState::None &&
            !(state == MediumState::Usable && m.raomModule->OpenFile(MakeAbsolutePath(image))))
            imageTrouble_.push_back({"err.RaomImage.Title", "err.RaomImage.Message", MakeAbsolutePath(image)});
    } else {
        return;
    }

    // The package's files fill consecutive 1 KB pages from page 0 in order.
    std::vector<RomFile> files = PackageFiles(settings_, package);
    std::vector<uint8_t> buffer(size_t(capacityKB) * 1024);
    int k = 0;
    for (const RomFile& file : files) {
        if (k >= capacityKB)
            break;
        // Sizes round up to whole pages in 64 bits: a 2049-byte file needs 3 pages. At k = 30 in a
        // 32 KB module, only 2 are taken.
        const int n = int(std::min<int64_t>((file.size + 1023) / 1024, capacityKB - k));
        // A zero-length file takes no pages and is skipped.
        if (n <= 0)
            continue;
        // The pages are filled with FFh first, so the tail of a short file reads FFh.
        std::memset(buffer.data(), 0xFF, size_t(n) * 1024);
        // A failed read loads nothing, but k still advances below, so later files keep their
        // pages.
        if (ReadFileBlock(MakeAbsolutePath(file.path), 0, n * 1024, buffer.data()) > 0) {
            if (m.raomModule)
                m.raomModule->LoadRomPages(k, n, buffer.data());
            else if (m.romMegaModule)
                m.romMegaModule->LoadPages(k, n, buffer.data());
            else
                m.romModule->LoadPages(k, n, buffer.data());
        }
        k += n;
    }
}

void SettingsApplier::TellImageTrouble()
{
    // The queue is emptied before the reports are shown, so each failure is told once.
    const std::vector<ImageTrouble> trouble = std::exchange(imageTrouble_, {});
    for (const ImageTrouble& t : trouble)
        ReportImage(t.titleKey, t.messageKey, t.image, t.drive);
}

// ---- PMD 32 ----

bool SettingsApplier::ApplyStorages(ChangeList& changes)
{
    // Covers the unit code and every drive image and write-protect code.
    if (!HasAny(changes, apply::kPmd32, apply::kLastDriveCode))
        return false;
    Machine& m = M();
    const pugi::xml_node unit = XmlFindNode(XmlFindNode(settings_, "Storages"), "PMD-32");
    bool result = false;
    // A unit change always asks for a reset, and the old unit is dropped even when no new one is
    // built.
    if (Has(changes, apply::kPmd32)) {
        result = true;
        if (m.pmd32) {
            RemoveListener<&Pmd32::ExecuteCommand>(m.cpu.get(), m.pmd32.get());
            m.pmd32.reset();
        }
        if (m.gpio && XmlReadBool(unit, "connected", false)) {
            m.pmd32 = std::make_unique<Pmd32>(m.gpio.get());
            AddListener<&Pmd32::ExecuteCommand>(m.cpu.get(), m.pmd32.get());
            // The image codes of all four drives, by the 30 + 2d rule, so a new unit mounts every
            // stored image.
            Append(changes, {30, 32, 34, 36});
        }
    }
    if (!m.pmd32)
        return result;
    Pmd32& pmd = *m.pmd32;
    // The SD root and ROM file are reapplied whenever any code in the range is present.
    pmd.SetSdRoot(XmlReadBool(unit, "extra-commands", false), MakeAbsolutePath(ElementText(XmlFindNode(unit, "SD-Root"))));
    pmd.SetRomFile(MakeAbsolutePath(ElementText(XmlFindNode(unit, "RomFile"))));
    const char* drives[Pmd32::kDrives] = {"DriveA", "DriveB", "DriveC", "DriveD"};
    for (int d = 0; d < Pmd32::kDrives; ++d) {
        const pugi::xml_node drive = XmlFindNode(unit, drives[d]);
        const bool writeProtect = XmlReadBool(drive, "write-protect", false);
        const std::string stored = ElementText(drive);
        const int imageCode = apply::kDriveAImage + 2 * d;
        if (Has(changes, imageCode)) {
            // The drives are mounted again in order: the next one is closed and follows.
            if (d < Pmd32::kDrives - 1) {
                pmd.CloseImage(d + 1);
                Append(changes, {imageCode + 2});
            }
            const std::string path = MakeAbsolutePath(stored);
            const MediumState state = StoredMediumState(stored, kDriveImageSizes);
            // A pipe, a device or a file of another size is never mounted, and the drive
            // refuses a file that another program holds or that this user may not write: the
            // user is told which, and the settings keep the name for the user to mend.
            bool refused = false;
            // Only a usable image is mounted, with its write protection; any other state closes
            // the drive.
            if (state == MediumState::Usable)
                refused = pmd.MountImage(d, path, writeProtect) != Pmd32::kOk;
            else
                pmd.CloseImage(d);
            const std::string letter(1, kDriveLetters[d]);
            // Refused and unusable images are queued with the drive's letter; a state of None is
            // closed without a report.
            if (refused)
                imageTrouble_.push_back({"err.DriveImageRefused.Title", "err.DriveImageRefused.Message", path, letter});
            else if (state == MediumState::Unusable)
                imageTrouble_.push_back({"err.DriveImage.Title", "err.DriveImage.Message", path, letter});
        } else if (Has(changes, imageCode + 1)) {
            pmd.SetWriteProtect(d, writeProtect);
        }
    }
    return result;
}
