/*
 * Carries out the main window's tool menu items on the emulated machine and reports each outcome
 * through a ToolCommandsView, or through a view that does nothing when none is given. The free
 * functions at the top hold the rules: block naming, building the PTP block, the recording look,
 * the settings page, the monitor ROM check and the MEGA page label. ToolCommands takes the
 * machine's parts from Runtime, returns early when a part is absent, and calls those rules. The
 * sound recording keeps its own flag and file name. RecordSound(false) and CheckCaptures, which is
 * polled at each controls step, both take the driver's end flags, so whichever reads an end first
 * reports it.
 */
#include "ToolCommands.h"

#include <algorithm>
#include <cstdio>

#include "FileCommands.h"
#include "Runtime.h"
#include "SettingsApplier.h"
#include "common/file_helpers.h"
#include "common/settings_xml.h"
#include "common/text_encoding.h"
#include "settings/logic/settings_tables.h"
#include "settings/logic/storage_media.h"
#include "tape_record.h"

namespace {

// The menu item's Tag while recording; SoundRecordingLookFor pairs it with the lamp value below.
constexpr int kSoundRecordingTag = 13;
// Images 12 and 13 of the lamp, the first shown at once.
constexpr int kSoundRecordingLamp = 0x0C0D;
// Pages 0 to 31. Show refuses any step that would leave them, so 31 plus 1 stays at 31.
constexpr int kMegaPages = 32;

// The low bytes of the UTF-16 codes of a code point: one, or two for a surrogate pair.
void AppendLowBytes(std::string& out, char32_t cp)
{
    // For U+1F600, v is F600h and the pair is D83Dh and DE00h, so the bytes 3Dh and 00h are
    // appended. A code point up to FFFFh gives one byte: 010Ch gives 0Ch.
    if (cp > 0xFFFF) {
        const char32_t v = cp - 0x10000;
        out.push_back(char(0xD800 + (v >> 10)));
        out.push_back(char(0xDC00 + (v & 0x3FF)));
    } else {
        out.push_back(char(cp));
    }
}

}  // namespace

// ---------------------------------------------------------------- rules

std::string VramBlockName(std::string_view path)
{
    // Only the last slash counts, so "rel/dir.v2/abc" gives "ABC" and an extension stays in the
    // name. A path ending in a slash gives an empty name.
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string bytes;
    // The size is checked before each code point, so a surrogate pair can add one byte past the
    // limit; the resize below cuts it off.
    for (size_t pos = 0; pos < name.size() && bytes.size() < kPtpNameLength;)
        AppendLowBytes(bytes, UpperCaseOf(NextCodePoint(name, pos)));
    bytes.resize(std::min<size_t>(bytes.size(), kPtpNameLength));
    return bytes;
}

std::vector<uint8_t> VramTapeBlock(const uint8_t* vram, std::string_view name)
{
    // The whole block is 2 + 63 + 2 + 16384 + 1 = 16452 bytes, so both appends fit in the reserved
    // space.
    std::vector<uint8_t> block;
    block.reserve(kVramTapeBlockBytes);
    // The header takes the last offset, 16384 - 1 = 3FFFh, not the byte count.
    AppendHeaderRecord(block, MakePtpHeader(0, kVramBlockType, kVramStart, kVramBytes - 1, name));
    std::vector<uint8_t> body(vram, vram + kVramBytes);
    // The body record is the video RAM followed by its 8-bit byte sum, 16385 bytes in all; that is
    // the length word 4001h the tests find before it.
    body.push_back(ByteSum(vram, kVramBytes));
    AppendPtpRecord(block, body.data(), body.size());
    return block;
}

bool CanAppendVramToTape(int tapeBrowserState, const std::string& tapeFile)
{
    // State 0 is the idle browser. A size of 0 or more means the file exists, so an empty tape
    // qualifies, and an empty name is refused before any file is looked at.
    return tapeBrowserState == 0 && !tapeFile.empty() && FileSizeOf(tapeFile) >= 0;
}

SoundRecordingLook SoundRecordingLookFor(bool recording)
{
    // Shifting the lamp value right by eight gives 0Ch, the image shown first. Stopping returns
    // zeros, which put the item and the lamp back at rest.
    if (recording)
        return {kSoundRecordingTag, "menuItem.MiRecordSoundEnd.Caption", kSoundRecordingLamp, kSoundRecordingLamp >> 8};
    return {0, "menuItem.MiRecordSound.Caption", 0, 0};
}

int SettingsPageFor(std::optional<int> itemTag, int lastPage)
{
    // Tag 3 with last page 7 gives 3 and Tag 0 gives 0, while no Tag or Tag -1 gives 7.
    return itemTag && *itemTag >= 0 ? *itemTag : lastPage;
}

MonitorRomState CurrentMonitorRom(pugi::xml_node settings, int& model, std::string& file)
{
    // The current attribute names the model and also the child element that holds its settings, so
    // another model's RomFile is never read.
    const pugi::xml_node models = XmlFindNode(settings, "Model");
    const char* current = models.attribute("current").as_string();
    model = ModelIndexFromKey(current);
    // Cleared first, so the caller gets an empty name when the model's element or its RomFile is
    // absent; the tests expect NotChosen for it.
    file.clear();
    XmlReadText(XmlFindNode(XmlFindNode(models, current), "RomFile"), file);
    // Only an unset or absent file is decided from the stored name. Every other state goes on to a
    // real read.
    switch (StoredMediumState(file)) {
    case MediumState::None:
        return MonitorRomState::NotChosen;
    case MediumState::Missing:
        return MonitorRomState::Missing;
    default:
        break;
    }
    // Read as the machine reads it: a regular file only, so a pipe or a device never waits.
    uint8_t first = 0;
    // A read that yields no byte, as for an empty file or a folder, makes the ROM Unreadable even
    // though it exists.
    return ReadFileBlock(MakeAbsolutePath(file), 0, 1, &first) > 0 ? MonitorRomState::Usable
                                                                    : MonitorRomState::Unreadable;
}

bool MegaPageLabel::Show(RomMegaModule* module, int step)
{
    // With no module, the label stays as it was.
    if (!module)
        return false;
    int page = module->Page();
    // Step 0 only follows the register. The first call after construction or Forget always counts
    // as a change, because shown_ is -1 and no page is.
    if (step == 0) {
        if (shown_ == page)
            return false;
    } else {
        // A spin step starts from the page the label shows, not from the register. From 31, +1
        // gives 32 and is refused; from -1 (nothing shown), -1 gives -2 and is refused too.
        page = shown_ + step;
        if (page < 0 || page >= kMegaPages)
            return false;
        module->SetPage(page);
    }
    // Set only once a page is accepted, so a refused step leaves both the label and the register
    // untouched.
    shown_ = page;
    return true;
}

std::string MegaPageLabel::Caption() const
{
    char text[16];
    // Nothing shown (-1) prints as 0; page 31 prints as 1F and page 10 as A.
    std::snprintf(text, sizeof text, "%X", shown_ < 0 ? 0 : shown_);
    return text;
}

// ---------------------------------------------------------------- commands

ToolCommands::ToolCommands(Runtime& runtime, SettingsApplier& applier, pugi::xml_node settings,
                           ToolCommandsView* view)
    : runtime_(runtime), applier_(applier), settings_(settings), view_(view ? view : &noView_)
{
}

const uint8_t* ToolCommands::VideoRam() const
{
    Machine& m = runtime_.GetMachine();
    // Both the screen renderer and the memory map are needed. A null here makes every picture and
    // video RAM command return without a message.
    return m.screen && m.memory ? m.memory->VideoRam() : nullptr;
}

void ToolCommands::PictureToClipboard()
{
    const uint8_t* vram = VideoRam();
    ScreenPicture picture;
    // A picture the renderer could not make is dropped without a message.
    if (vram && runtime_.GetMachine().screen->RenderPicture(vram, picture))
        view_->CopyPictureToClipboard(picture);
}

void ToolCommands::PictureToBitmap()
{
    const uint8_t* vram = VideoRam();
    // The dialog comes before the write, and unlike the raw and tape files, the bitmap is not
    // added to the recent files.
    std::string path;
    // A picture that was never written must not look saved: told as the raw video RAM is.
    if (vram && view_->ChoosePictureFile(path) && !runtime_.GetMachine().screen->CopyToBitmap(vram, path))
        view_->ShowCreateFileError(path);
}

void ToolCommands::VramToRawFile()
{
    const uint8_t* vram = VideoRam();
    std::string path;
    if (!vram || !view_->ChooseVramRawFile(path))
        return;
    // Any count short of the full 16384 bytes is a failure; the file joins the recent list only
    // after a whole write.
    if (WriteFileBlock(path, 0, kVramBytes, vram, true) != kVramBytes) {
        view_->ShowCreateFileError(path);
        return;
    }
    AddRecentFile(XmlFindNode(settings_, "Recent"), path);
}

void ToolCommands::VramToNewTape()
{
    const uint8_t* vram = VideoRam();
    std::string path;
    if (!vram || !view_->ChooseVramTapeFile(path))
        return;
    // The name comes from the chosen file: "/tapes/screenshot.ptp" gives "SCREENSH".
    const std::vector<uint8_t> block = VramTapeBlock(vram, VramBlockName(path));
    if (WriteFileBlock(path, 0, int(block.size()), block.data(), true) != int(block.size())) {
        view_->ShowCreateFileError(path);
        return;
    }
    AddRecentFile(XmlFindNode(settings_, "Recent"), path);
}

void ToolCommands::VramToOpenTape()
{
    if (const uint8_t* vram = VideoRam()) {
        // The open tape always gets the fixed name VRAMBLK, whatever its file is called.
        const std::vector<uint8_t> block = VramTapeBlock(vram, kOpenTapeVramName);
        view_->AppendToOpenTape(block.data(), int(block.size()));
    }
}

void ToolCommands::RecordSound(bool start)
{
    SoundDriver* sound = runtime_.GetMachine().sound.get();
    if (start) {
        std::string path;
        // No driver or a cancelled dialog returns before anything is shown, so the item and the
        // lamp stay as they were.
        if (!sound || !view_->ChooseWaveFile(path))
            return;
        switch (sound->StartWavCapture(path)) {
        case SoundDriver::WavStart::Started:
            break;
        case SoundDriver::WavStart::FileFailed:
            view_->ShowCreateFileError(path);
            return;
        case SoundDriver::WavStart::NoSound:
        case SoundDriver::WavStart::AlreadyCapturing:
            return;   // the file was not touched
        }
        // Kept only after a real start; the stop and CheckCaptures name this file in their
        // messages.
        soundFile_ = path;
    } else if (sound) {
        // The flags are read after the stop, so an end the driver noted during the stop is caught
        // too. Taking them here keeps CheckCaptures from reporting that end again, as the tests
        // expect.
        sound->StopWavCapture();
        // Also a capture that ended by itself just before the stop, not yet reported.
        const bool full = sound->TakeWavCaptureFull();
        // A failure outranks a full file: a full capture whose finishing failed is reported only
        // as an error.
        if (sound->TakeWavCaptureFailure())
            view_->ShowSoundCaptureError(soundFile_);
        else if (full)
            view_->ShowSoundCaptureFull(soundFile_);
    }
    // Stopping restores the item and the lamp also when the driver went away meanwhile.
    ShowSoundRecording(start);
}

void ToolCommands::ShowSoundRecording(bool recording)
{
    // StopSoundRecording and CheckCaptures test this flag before they touch the item again.
    soundRecording_ = recording;
    const SoundRecordingLook look = SoundRecordingLookFor(recording);
    runtime_.SetSoundLampTag(look.lampTag);
    view_->ShowSoundRecording(look);
}

void ToolCommands::StopSoundRecording()
{
    // When idle, nothing is shown, so calling this at every shutdown changes neither the item nor
    // the lamp.
    if (soundRecording_)
        RecordSound(false);
}

void ToolCommands::CheckCaptures()
{
    Machine& m = runtime_.GetMachine();
    if (m.sound) {
        // A capture at the most a WAV file holds is finished first: that may fail too.
        const bool full = m.sound->TakeWavCaptureFull();
        // Both flags are taken before either is reported, so one check consumes both, and an error
        // hides the full notice.
        const bool failed = m.sound->TakeWavCaptureFailure();
        // The look goes back to idle only while it shows recording; the message is given either
        // way.
        if ((full || failed) && soundRecording_)
            ShowSoundRecording(false);
        if (failed)
            view_->ShowSoundCaptureError(soundFile_);
        else if (full)
            view_->ShowSoundCaptureFull(soundFile_);
    }
    if (m.centronicsFile) {
        // Each failure is taken once, so the next check sees None unless a new failure happened.
        switch (m.centronicsFile->TakeFailure()) {
        case CentronicsFile::Failure::None:
            break;
        case CentronicsFile::Failure::OpenRefused:
            view_->ShowPrinterFileOpenError(m.centronicsFile->FileName());
            break;
        case CentronicsFile::Failure::WriteFailed:
            view_->ShowPrinterFileError(m.centronicsFile->FileName());
            break;
        }
    }
    // A module that keeps failing (a full disk) is told once, not at every window it moves to.
    if (m.raomModule && !m.raomFailureTold)
        m.raomFailureTold = ReportRaomWriteBack(*m.raomModule);
    if (m.pmd32)
        ReportImagesCfgRefusal(*m.pmd32);
}

void ToolCommands::InsertText(const std::u16string* text)
{
    SystemPIO* port = runtime_.GetMachine().systemPio.get();
    // Without the system port nothing happens, not even the clipboard error.
    if (!port)
        return;
    if (!text) {
        view_->ShowInsertTextError();
        return;
    }
    // Replaces, rather than appends to, what the port still has to type.
    port->SetPendingText(*text);
}

void ToolCommands::EmptyPrinterFile()
{
    CentronicsFile* capture = runtime_.GetMachine().centronicsFile.get();
    if (!capture)
        return;
    capture->Clear();
    // Carried out here at once: while paused no tick of the emulation thread would do it.
    Runtime::MachineLock lock = runtime_.LockMachine();
    // The lock is held until the function returns, covering only the apply step.
    capture->ApplyRequests();
}

void ToolCommands::ShowMegaPage(int step)
{
    // The caption is sent only when Show reports another page, so a step 0 at each controls step
    // sends nothing while the page stays the same.
    if (megaPage_.Show(runtime_.GetMachine().romMegaModule.get(), step))
        view_->ShowMegaPageCaption(megaPage_.Caption());
}

void ToolCommands::LoadSaveMemory(int direction)
{
    // Without a memory map, the window is not shown at all.
    if (!runtime_.GetMachine().memory)
        return;
    int runAddress = 0;
    // The run address is used only for a load (direction 0) confirmed with its run option; a save
    // never starts code.
    if (view_->ShowMemoryWindow(direction, runAddress) && direction == 0)
        StartLoadedCode(runtime_, runAddress);
}

void ToolCommands::SettingsCommand(std::optional<int> itemTag)
{
    // A null change list is Cancel: nothing is saved, applied or checked.
    ChangeList* changes = view_->ShowSettingsWindow(SettingsPageFor(itemTag, view_->SettingsPageShown()));
    if (!changes)
        return;
    // A failed save tells the user itself; the settings apply all the same.
    SaveSettings();
    // Applying reports whether the new settings need a reset, and the machine is reset only then.
    if (applier_.ApplySettings(*changes))
        runtime_.ResetMachine(true);
    // Checked after every OK, with or without a reset.
    CheckMonitorRom();
}

bool ToolCommands::CheckMonitorRom()
{
    int model = 0;
    std::string file;
    const MonitorRomState state = CurrentMonitorRom(settings_, model, file);
    // A usable ROM shows nothing and returns false.
    if (state == MonitorRomState::Usable)
        return false;
    view_->ShowMonitorRomTrouble(state, model, file);
    return true;
}
