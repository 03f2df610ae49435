#pragma once
// Applying the settings to the running machine: a list of change codes (ApplyCodes.h)
// turns into devices created, deleted, rewired or reconfigured on the machine the runtime
// holds. Every value comes from the settings document, which holds what the settings window's
// OK stored; the window's controls may hold values the user cancelled.
//
// GUI thread, with the emulation paused (the callers pause it, or the emulation thread has not
// started yet). The machine is held under the runtime's CPU mutex while devices change, so
// the refresh phases never see half a device.
//
// A removed device is taken off the processor first: off the I/O bus by its port and off the
// clock listeners by the same callback it was added with; then it is deleted.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "AudioOutput.h"
#include "ApplyCodes.h"

class PrinterDevice;
class Pmd32;
class RaomModule;
class Runtime;
struct Machine;

// What applying the settings asks of the main window. Each does nothing by default, so the
// appliers run without a window.
class ApplyView {
public:
    virtual ~ApplyView() = default;

    // View menu: the check marks of "Inverzné zobrazenie" and "Odtiene sivej s blikaním".
    virtual bool InverseMode() const { return false; }
    virtual bool BlinkOnGrayscale() const { return false; }
    virtual void EnableBlinkOnGrayscale(bool enabled) {}
    // The window around the picture (a new border), and the picture's place for the mouse.
    virtual int WindowedSize() const { return 0; }
    virtual void ApplyScreenSize(int size) {}
    virtual void UpdatePointerGeometry() {}
    virtual int ToolBarHeight() const { return 0; }
    // The sound button, menu item and the settings window's mute box shown as muted or not.
    virtual void ShowSoundMuted(bool muted) {}
    // The printer output window's device (none: hidden), and the two printer menu items.
    virtual void SetPrinterDevice(PrinterDevice* device) {}
    virtual void EnablePrinterOutput(bool enabled) {}
    virtual void EnableEmptyPrinterFile(bool enabled) {}
    // The ROM MEGA module's page label and spin button.
    virtual void ShowMegaModulePage(bool shown) {}
    // The debugger's hints ("show-hint-in-debugger").
    virtual void SetDebuggerHints(bool on) {}
};

// The sound driver's output stream; PortAudio in the program, a test stream in tests.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

// The volume table of the sound driver: speaker, tape, and the sound interface's volume in
// each of the other four sources; a stored volume outside 0-100 counts as 90.
std::vector<int> VolumeTable(pugi::xml_node sound);

// The number of sound sources a new driver gets for "sound-if": 6 for the Musica board, 3 for
// the MIF 85 board, else 2.
int SoundSourceCount(pugi::xml_node sound);

// The RAOM module's image, told through ReportMessage with the image's name: RAM that could not
// be written back to it ("err.RaomWriteBack" of the main window's section). Takes the module's
// failure; true when there was one.
bool ReportRaomWriteBack(RaomModule& module);
// The PMD 32's "images.cfg" refused for its size, told the same way ("err.ImagesCfgTooLarge"),
// once for the unit.
void ReportImagesCfgRefusal(Pmd32& unit);
// Writes the module's RAM back and closes its image while a failure can still be shown: before
// the module goes away at the end of the program (the GUI thread, the emulation stopped).
void CloseRaomImage(RaomModule& module);

class SettingsApplier {
public:
    // settings: the settings document's root element; the runtime is told to build from it.
    SettingsApplier(Runtime& runtime, pugi::xml_node settings, ApplyView* view, AudioOutputFactory audio);

    // The whole list, in the fixed order; true when the machine is to be reset. Codes may be
    // appended to the list. What went wrong with the RAOM and PMD 32 images is told at the end,
    // once the machine is no longer held.
    bool ApplySettings(ChangeList& changes);

    // The groups ApplySettings hands on.
    bool ApplySoundSettings(ChangeList& changes);   // true when a new sound driver was made
    // The old RAOM module's RAM is written back to its image before the image is opened anew;
    // a failed write-back and a stored image that is missing, is no RAOM image's file (a pipe,
    // a device, a file of another size) or cannot be opened for reading and writing are kept
    // for TellImageTrouble. Such an image is never opened, and its name stays stored.
    void ApplyRomPackages(bool romInserted, bool raomInserted, bool mega);
    // A drive image that is there but no drive image's file (a pipe, a device, a file of
    // another size) is not mounted, and one the drive refuses (another program holds it, this
    // user may not write it) stays unmounted; each is kept for TellImageTrouble, and its name
    // stays stored.
    bool ApplyStorages(ChangeList& changes);        // true with code 29
    // Tells what ApplyRomPackages and ApplyStorages found wrong with the images
    // ("err.RaomWriteBack", "err.RaomImage", "err.DriveImage", "err.DriveImageRefused"), each once.
    void TellImageTrouble();
    bool ApplyMusicaBoard(const ChangeList& changes);
    bool ApplyMif85Board(const ChangeList& changes);

    // "border" of "Screen": the black frame around the windowed picture.
    int ScreenBorder() const { return screenBorder_; }
    void SetScreenBorder(int pixels) { screenBorder_ = pixels; }

private:
    bool ApplyHeld(ChangeList& changes);   // ApplySettings' work with the machine held
    Machine& M();
    void RemoveIoDevice(uint8_t port);
    void ApplyScreen(const ChangeList& changes);
    void ApplyKeyboard();
    void ApplyJoystick();
    void ApplyMouse(const ChangeList& changes);
    void ApplyPrinters(const ChangeList& changes);
    void RebuildBt100();
    void RebuildXy41xx();
    void RebuildMinigraf();
    void RebuildGc01();
    void RebuildCentronics();
    void GivePrinterToWindow(PrinterDevice* printer);
    void BindSoundSources();

    Runtime& runtime_;
    pugi::xml_node settings_;
    ApplyView* view_;
    ApplyView noView_;
    AudioOutputFactory audio_;
    int screenBorder_ = 8;
    // Each image failure not yet told: its language keys, the image and a drive's letter.
    struct ImageTrouble {
        const char* titleKey;
        const char* messageKey;
        std::string image;
        std::string drive = {};
    };
    std::vector<ImageTrouble> imageTrouble_;
};
