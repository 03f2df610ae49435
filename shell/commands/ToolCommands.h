#pragma once
// The main window's tool commands without a window: the screen as a picture, the video RAM as
// a raw file or a tape block, the emulated sound recorded into a WAV file, text typed into the
// emulated keyboard, the printer's capture file emptied, the ROM MEGA page shown and changed,
// memory loaded and saved, and the settings window with what follows its OK. The window
// supplies the dialogs, boxes, the clipboard and the tool windows through ToolCommandsView and
// forwards its menu items here.
//
// GUI thread. The window pauses the emulation around the commands that read the machine
// (Runtime::RunPaused); a write into the machine goes under Runtime::LockMachine as well,
// since a pause that leaves the refresh running keeps its phases taking the CPU mutex.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "ApplyCodes.h"

class RomMegaModule;
class Runtime;
class SettingsApplier;
struct ScreenPicture;

// ---- The video RAM as a tape block: a header record and a body record in PTP form

constexpr int kVramBytes = 16384;
constexpr uint16_t kVramStart = 0xC000;
constexpr uint8_t kVramBlockType = 0x3F;   // "?"
constexpr int kVramTapeBlockBytes = 2 + 63 + 2 + kVramBytes + 1;
// The block's name when it is appended to the tape the tape browser has open.
constexpr std::string_view kOpenTapeVramName = "VRAMBLK";

// The block's name for a new tape file: the file's name with its extension in upper case, its
// first eight characters, each giving the low byte of its UTF-16 code.
std::string VramBlockName(std::string_view path);
// File number 0, type 3Fh, start C000h, length 3FFFh, the name padded with blanks, both sums.
std::vector<uint8_t> VramTapeBlock(const uint8_t* vram, std::string_view name);
// The open tape takes the video RAM only while the tape browser is idle and its file exists.
bool CanAppendVramToTape(int tapeBrowserState, const std::string& tapeFile);

// ---- Sound recording: the menu item and the sound lamp
struct SoundRecordingLook {
    int tag = 0;                   // the item's Tag: 0 idle, 13 recording
    std::string_view captionKey;   // the item's caption, of the main window's section
    int lampTag = 0;               // the lamp's two blinking images (Runtime::SetSoundLampTag)
    int lampImage = 0;             // the image shown at once
};
SoundRecordingLook SoundRecordingLookFor(bool recording);

// ---- The settings window
// The page it opens on: a menu item's Tag of 0 or more chooses it; the tool button (no Tag)
// and a negative Tag keep the page last shown.
int SettingsPageFor(std::optional<int> itemTag, int lastPage);
// The current model's monitor ROM file as the machine would read it: usable when it is a
// regular file with at least one byte this user may read.
enum class MonitorRomState { Usable, NotChosen, Missing, Unreadable };
// model: the current model's index; file: the file as the settings name it, empty when none is
// chosen.
MonitorRomState CurrentMonitorRom(pugi::xml_node settings, int& model, std::string& file);

// ---- The ROM MEGA page as the main window's label shows it
class MegaPageLabel {
public:
    // Step 0 follows the module's page register; -1 and +1 move the shown page within 0 to 31
    // and write it into the register. True when the label shows another page.
    bool Show(RomMegaModule* module, int step);
    // The label shown anew (the module was inserted): the next step 0 shows the page.
    void Forget() { shown_ = -1; }
    int Shown() const { return shown_; }   // -1: nothing shown yet
    std::string Caption() const;           // the page in hexadecimal: "1F"

private:
    int shown_ = -1;
};

// What the commands ask of the main window. Each does nothing (or declines) by default.
class ToolCommandsView {
public:
    virtual ~ToolCommandsView() = default;

    // Save dialogs, asking before an existing file is replaced: false when cancelled.
    virtual bool ChoosePictureFile(std::string& path) { return false; }
    virtual bool ChooseVramRawFile(std::string& path) { return false; }
    virtual bool ChooseVramTapeFile(std::string& path) { return false; }
    virtual bool ChooseWaveFile(std::string& path) { return false; }

    virtual void CopyPictureToClipboard(const ScreenPicture& picture) {}
    // The tape browser's append to its open tape; it shows its own errors.
    virtual bool AppendToOpenTape(const uint8_t* bytes, int count) { return false; }
    // "err.CreateFile" with the file's name, as a warning.
    virtual void ShowCreateFileError(const std::string& path) {}
    // "err.InsertText": the clipboard holds no text.
    virtual void ShowInsertTextError() {}
    // The sound-recording item's caption and Tag and the lamp's image.
    virtual void ShowSoundRecording(const SoundRecordingLook& look) {}
    // A capture the emulation thread wrote has ended by itself (a write failed, or a pipe's
    // reader stopped taking the bytes), with the file's name: "err.SoundCapture" for the
    // sound recording, "err.PrinterFile" for the printer's capture file.
    virtual void ShowSoundCaptureError(const std::string& path) {}
    // "err.SoundCaptureFull": the sound recording reached the most a WAV file holds and ended
    // there, its file whole.
    virtual void ShowSoundCaptureFull(const std::string& path) {}
    virtual void ShowPrinterFileError(const std::string& path) {}
    // "err.PrinterFileOpen": the printer's capture file could not be opened, so nothing was
    // written to it.
    virtual void ShowPrinterFileOpenError(const std::string& path) {}
    virtual void ShowMegaPageCaption(const std::string& caption) {}

    // The memory window prepared for the model and map and shown modally (direction 0 load,
    // 1 save); true when a load closed with OK and its run option set, with the run address.
    virtual bool ShowMemoryWindow(int direction, int& runAddress) { return false; }

    // The settings window at the page, shown modally: its change list after OK, none after
    // Cancel.
    virtual int SettingsPageShown() const { return 0; }
    virtual ChangeList* ShowSettingsWindow(int page) { return nullptr; }
    // The current model's monitor ROM file is not usable (none is chosen, file empty; it is not
    // there; it cannot be read as a ROM): where to choose it.
    virtual void ShowMonitorRomTrouble(MonitorRomState state, int model, const std::string& file) {}
};

class ToolCommands {
public:
    // settings: the settings document's root element.
    ToolCommands(Runtime& runtime, SettingsApplier& applier, pugi::xml_node settings, ToolCommandsView* view);

    // ---- Screen pictures and the video RAM (inside Runtime::RunPaused, refresh paused too);
    // each does nothing without a screen renderer or a memory map.
    void PictureToClipboard();
    void PictureToBitmap();
    void VramToRawFile();
    void VramToNewTape();
    void VramToOpenTape();

    // ---- Sound recording (inside Runtime::RunPaused). Starting needs a sound driver that
    // plays; a failed start changes nothing, and a file that could not be made or written is
    // told ("err.CreateFile"). A recording whose file could not be finished at the stop is
    // reported.
    void RecordSound(bool start);
    bool IsRecordingSound() const { return soundRecording_; }
    void StopSoundRecording();   // the end of all recordings: only when one runs

    // ---- The captures the emulation thread writes (the controls step): one that ended by
    // itself, or a printer capture whose file could not be opened at the first byte, is
    // reported once, and the sound recording's item and lamp show "not recording".
    // So is the RAOM module's first failed write-back ("err.RaomWriteBack").
    void CheckCaptures();

    // ---- The emulated keyboard: the text, as it stands, replaces the text still to type;
    // none when the clipboard holds no text. Needs no pause.
    void InsertText(const std::u16string* text);

    // ---- The printer's capture file, emptied at once, running or paused.
    void EmptyPrinterFile();

    // ---- The ROM MEGA page: step 0 (the controls step) or the spin buttons' -1 and +1.
    void ShowMegaPage(int step);
    void ForgetMegaPage() { megaPage_.Forget(); }
    const MegaPageLabel& MegaPage() const { return megaPage_; }

    // ---- Memory load (0) or save (1), inside Runtime::RunPaused; a load with its run option
    // starts the code at the run address with interrupts disabled.
    void LoadSaveMemory(int direction);

    // ---- The settings window (inside Runtime::RunPaused, refresh paused too): on OK the
    // settings are saved and applied, the machine reset when applying asks for it, and a
    // monitor ROM that is not usable is told.
    void SettingsCommand(std::optional<int> itemTag);
    // Tells when the current model's monitor ROM file is not usable; true when it was told.
    bool CheckMonitorRom();

private:
    const uint8_t* VideoRam() const;
    void ShowSoundRecording(bool recording);   // the item, the lamp and the flag

    Runtime& runtime_;
    SettingsApplier& applier_;
    pugi::xml_node settings_;
    ToolCommandsView* view_;
    ToolCommandsView noView_;
    bool soundRecording_ = false;
    std::string soundFile_;   // the file the sound recording goes to
    MegaPageLabel megaPage_;
};
