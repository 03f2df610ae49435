#include "FileCommands.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "Runtime.h"
#include "SettingsApplier.h"
#include "Snapshot.h"
#include "RecentFiles.h"
#include "common/app_paths.h"
#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/output_files.h"
#include "common/settings_xml.h"

namespace {

constexpr uint8_t kNone = 0xFF;

bool ContainsPrc(std::string_view name)
{
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper.find(".PRC") != std::string::npos;
}

bool IsPmd85(int model) { return model >= kModelPmd851 && model <= kModelPmd853; }

// A start snapshot kept apart from its recording, under a name the recording makes itself: only
// ever renamed over. What stood at the name (an old recording's snapshot) waits aside, and both
// files stay locked, until the recording has taken the snapshot: the caller then confirms the
// output or puts it back. None when the file could not be written.
std::unique_ptr<OutputFile> WriteSnapshotApart(const std::string& name, const std::vector<uint8_t>& bytes)
{
    auto out = std::make_unique<OutputFile>(name, OutputFile::Mode::kReplace, OutputOptions{.derivedName = true});
    if (!out->Write(bytes.data(), bytes.size()) || !out->CommitKeepingAside())
        return nullptr;
    return out;
}

struct ClosesFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The most a snapshot can hold: its header, the monitor ROM and sixteen RAM pages, all unpacked.
constexpr size_t kLargestSnapshot = kSnapshotHeaderV2 + kSnapshotMaxRom + 16 * kSnapshotPageSize;

// A snapshot file opened once and read once, as far as a snapshot can reach, so that what is
// checked, recorded and loaded are the same bytes whatever becomes of the file meanwhile (another
// snapshot given its name, its bytes rewritten). File() reads them; none when the file cannot be
// read.
class HeldSnapshot {
public:
    explicit HeldSnapshot(const std::string& path)
    {
        std::FILE* file = OpenRegularFile(path, RegularAccess::kRead);
        if (!file)
            return;
        bytes_.resize(kLargestSnapshot);
        const size_t got = std::fread(bytes_.data(), 1, bytes_.size(), file);
        bytes_.resize(std::ferror(file) ? 0 : got);
        std::fclose(file);
        if (!bytes_.empty())
            file_.reset(::fmemopen(bytes_.data(), bytes_.size(), "rb"));
    }
    HeldSnapshot(const HeldSnapshot&) = delete;
    HeldSnapshot& operator=(const HeldSnapshot&) = delete;

    std::FILE* File() const { return file_.get(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::unique_ptr<std::FILE, ClosesFile> file_;
};

// Settings a snapshot load changes before it rebuilds: kept to be put back when it fails.
struct SavedAttribute {
    pugi::xml_node element;
    const char* name;
    bool present = false;
    std::string value;

    SavedAttribute(pugi::xml_node e, const char* n) : element(e), name(n)
    {
        present = XmlReadString(element, name, value);
    }
    void Restore() const
    {
        if (present)
            XmlWriteString(element, name, value);
        else if (element)
            pugi::xml_node(element).remove_attribute(name);
    }
};

}  // namespace

void StartLoadedCode(Runtime& runtime, int address)
{
    Machine& m = runtime.GetMachine();
    Runtime::MachineLock lock = runtime.LockMachine();
    if (m.cpu) {
        // A reset still pending would throw the start away at the next instruction, and the
        // reset map of a machine reset just now would show the monitor ROM where the program
        // was loaded.
        m.cpu->CancelReset();
        m.memory->EndReset();
        m.cpu->PC = uint16_t(address);
        m.cpu->SetInte(false);
    }
}

FileCommands::FileCommands(Runtime& runtime, SettingsApplier& applier, pugi::xml_node settings,
                           FileCommandsView* view)
    : runtime_(runtime), applier_(applier), settings_(settings), view_(view ? view : &noView_)
{
}

pugi::xml_node FileCommands::Section(const char* name) const { return XmlFindNode(settings_, name); }

void FileCommands::AddRecent(const std::string& path) { AddRecentFile(Section("Recent"), path); }

Recording* FileCommands::Recorder() const { return runtime_.GetMachine().recorder.get(); }

bool FileCommands::IsRecording() const
{
    const Recording* r = Recorder();
    return r && (r->Mode() == Recording::kRecordNew || r->Mode() == Recording::kRecordAppend);
}

void FileCommands::SetCurrentModel(int model)
{
    view_->SetCurrentModel(model);
    // The settings window writes the same; without one the commands keep the model themselves.
    if (model >= 0 && model < kModelCount)
        XmlWriteString(Section("Model"), "current", kModelNames[model]);
}

void FileCommands::AttachRecorder(bool attach)
{
    Machine& m = runtime_.GetMachine();
    Runtime::MachineLock lock = runtime_.LockMachine();
    if (m.cpu)
        m.cpu->SetRecorder(attach ? m.recorder.get() : nullptr);
}

void FileCommands::ReplaceRecorder(std::unique_ptr<Recording> recorder)
{
    AttachRecorder(false);
    runtime_.GetMachine().recorder = std::move(recorder);
}

// ---------------------------------------------------------------- snapshots

bool FileCommands::SaveSnapshotFile(const std::string& path, bool compressed, bool withMonitor)
{
    return WriteSnapshotBytes(path, 0, TakeSnapshot(compressed, withMonitor)) > 0;
}

std::vector<uint8_t> FileCommands::TakeSnapshot(bool compressed, bool withMonitor)
{
    Machine& m = runtime_.GetMachine();
    if (!m.cpu)
        return {};
    std::vector<uint8_t> bytes;
    {
        // Only the taking of the bytes holds the machine; they are written after, so a file
        // that is slow to take them never keeps the emulation thread waiting.
        Runtime::MachineLock lock = runtime_.LockMachine();
        SnapshotSource source;
        source.processor = m.cpu.get();
        source.model = m.model;
        source.compress = compressed;
        source.includeRom = withMonitor;
        source.monitorRomLength = m.romSize;
        source.systemPort = m.systemPio.get();
        source.gpio = m.gpio.get();
        source.ims2 = m.ims2.get();
        source.timer = m.timer.get();
        source.tape = m.tape.get();
        source.musica = m.musica.get();
        std::array<uint8_t, 1 + Mif85::kRegisters> saa{};
        if (m.mif85) {
            saa[0] = m.mif85->EnableByte();
            m.mif85->GetRegisters(saa.data() + 1);
            source.saa1099 = saa.data();
        }
        source.screenState = m.videoCpuInterrupt && m.screen ? m.screen->GetState() : kNone;
        bytes = SnapshotBytes(source);
    }
    return bytes;
}

void FileCommands::SaveSnapshotCommand()
{
    runtime_.SetRunState(Runtime::kPaused, false);
    const pugi::xml_node snapshot = Section("Snapshot");
    std::string text;
    XmlReadText(snapshot, text);
    std::string path = text.empty() ? std::string() : MakeAbsolutePath(text);
    bool packed = XmlReadBool(snapshot, "save-snapshot-compressed", true);
    bool withMonitor = XmlReadBool(snapshot, "save-snapshot-with-monitor", false);
    if (view_->ChooseSnapshotToSave(path, packed, withMonitor)) {
        XmlWriteBool(snapshot, "save-snapshot-compressed", packed);
        XmlWriteBool(snapshot, "save-snapshot-with-monitor", withMonitor);
        XmlWriteText(snapshot, MakeRelativePath(path));
        if (SaveSnapshotFile(path, packed, withMonitor))
            AddRecent(path);
        else
            view_->ShowError("err.SaveSnapDlg.Title", "err.SaveSnapDlg.Message");
    }
    if (!view_->DebuggerVisible())
        runtime_.SetRunState(Runtime::kRunning, false);
}

void FileCommands::OpenSnapshotCommand()
{
    runtime_.SetRunState(Runtime::kPaused, false);
    const pugi::xml_node snapshot = Section("Snapshot");
    std::string text;
    XmlReadText(snapshot, text);
    std::string path = text.empty() ? std::string() : MakeAbsolutePath(text);
    bool dontRun = XmlReadBool(snapshot, "dont-run-snapshot-on-load", false);
    if (!view_->ChooseSnapshotToOpen(path, dontRun)) {
        runtime_.SetRunState(Runtime::kRunning, false);
        return;
    }
    XmlWriteBool(snapshot, "dont-run-snapshot-on-load", dontRun);
    const bool loaded = OpenSnapshotFile(path, false);
    if (dontRun && loaded)
        view_->OpenDebuggerStopped();
    else
        runtime_.SetRunState(Runtime::kRunning, false);
}

// The check comes before anything that ran is ended: a refused file leaves the machine, its
// recordings and the debugger as they were. Only a load that failed once it had begun to change
// the machine ends the recordings and resets what was built again.
bool FileCommands::OpenSnapshotFile(const std::string& path, bool leaveDebugger)
{
    const HeldSnapshot held(path);
    if (!held.File() || CheckSnapshot(held.File(), 0) != kSnapOk) {
        view_->ShowError("err.OpenSnapDlg.Title", "err.OpenSnapDlg.Message");
        return false;
    }
    if (leaveDebugger) {
        view_->HideDebugger();
        runtime_.DebuggerMode() = kDebuggerRunning;
    }
    // A recording or playback would go on in a machine it never saw.
    StopPrc();
    switch (LoadSnapshot(path, held.File(), 0)) {
    case SnapshotLoad::kLoaded:
        AddRecent(path);
        return true;
    case SnapshotLoad::kRefused:   // the file changed after its check: the machine is untouched
        return false;
    case SnapshotLoad::kFailed:
        StopRecordings();
        runtime_.ResetMachine(false);
        return false;
    }
    return false;
}

bool FileCommands::LoadSnapshotFile(const std::string& path)
{
    const HeldSnapshot held(path);
    return LoadSnapshot(path, held.File(), 0) == SnapshotLoad::kLoaded;
}

bool FileCommands::LoadSnapshotAt(std::FILE* file, int64_t offset)
{
    return file && LoadSnapshot("", file, offset) == SnapshotLoad::kLoaded;
}

FileCommands::SnapshotLoad FileCommands::LoadSnapshot(const std::string& name, std::FILE* file, int64_t offset)
{
    Machine& m = runtime_.GetMachine();
    const int previousModel = m.model;

    // The whole snapshot is checked first: a bad one changes neither the machine nor a setting.
    // Every read below is of the same open file, never of the name again.
    if (!file || CheckSnapshot(file, offset) != kSnapOk) {
        view_->ShowError("err.OpenSnapDlg.Title", "err.OpenSnapDlg.Message");
        return SnapshotLoad::kRefused;
    }

    std::array<uint8_t, kSnapshotHeaderV2> header{};
    std::vector<uint8_t> rom(kSnapshotMaxRom);
    int romLength = 0;
    auto read = [&](int* length, uint8_t* romBytes, ChipMemory* memory) {
        return ReadSnapshot(file, offset, header.data(), length, romBytes, memory);
    };

    const pugi::xml_node modelSection = Section("Model");
    const pugi::xml_node screenSection = Section("Screen");
    const pugi::xml_node soundSection = Section("Sound");
    const SavedAttribute savedCurrent(modelSection, "current");
    const SavedAttribute savedVideo(screenSection, "video-cpu-interrupt");
    const SavedAttribute savedSoundIf(soundSection, "sound-if");
    std::vector<SavedAttribute> savedRam;

    auto fail = [&] {
        view_->ShowError("err.OpenSnapDlg.Title", "err.OpenSnapDlg.Message");
        for (const SavedAttribute& s : savedRam)
            s.Restore();
        savedVideo.Restore();
        savedSoundIf.Restore();
        SetCurrentModel(previousModel);
        savedCurrent.Restore();
        // The machine that ran before, with every device its settings give it.
        ChangeList rebuild{apply::kMachine};
        applier_.ApplySettings(rebuild);
        return SnapshotLoad::kFailed;
    };

    if (read(&romLength, rom.data(), nullptr) != kSnapOk) {
        view_->ShowError("err.OpenSnapDlg.Title", "err.OpenSnapDlg.Message");
        return SnapshotLoad::kRefused;   // nothing changed yet
    }
    const int version = header[kSnapVersion];
    const int model = header[kSnapModel];

    SetCurrentModel(model);
    std::string modelKey = view_->SelectedModelKey();
    if (modelKey.empty())
        modelKey = kModelNames[model];
    const pugi::xml_node modelElement = XmlFindNode(modelSection, modelKey);
    const bool pageable = model == kModelPmd852A || model == kModelPmd853;
    if (pageable)
        savedRam.emplace_back(modelElement, "ram256k");
    if (version >= 2) {
        if (pageable)
            XmlWriteBool(modelElement, "ram256k", header[kSnapPageReg] != kNone);
        XmlWriteBool(screenSection, "video-cpu-interrupt", IsPmd85(model) && header[kSnapScreen] != kNone);
        const bool musica = header[kSnapMusica] != kNone;
        const bool mif85 = header[kSnapSaaEnable] != kNone;
        XmlWriteString(soundSection, "sound-if", musica ? "musica" : mif85 ? "mif85" : "none");
    } else {
        if (pageable)
            XmlWriteBool(modelElement, "ram256k", false);
        XmlWriteBool(screenSection, "video-cpu-interrupt", false);
    }

    runtime_.CreateMachine(romLength > 0 ? std::span<const uint8_t>(rom.data(), size_t(romLength))
                                         : std::span<const uint8_t>());

    // The rebuild dropped the mouse and left the printers without their board: they are set up
    // again with the rest.
    ChangeList changes{2, 3, 4, 5, 6, 47, 15, 20, 39, 11, 12, 13, 14, 29, 16, 17, 41, 42, 43, 44, 45, 46};
    const bool reset = applier_.ApplySettings(changes);

    {
        Runtime::MachineLock lock = runtime_.LockMachine();
        if (reset && m.cpu)
            m.cpu->Reset();
        if (m.cpu)
            m.cpu->LoadState(header.data() + kSnapCpu);
        if (m.memory && model != kModelPmd853)
            m.memory->Reset();

        SoundDriver* sound = m.sound.get();
        if (m.systemPio) {
            const int clock = m.cpu ? m.cpu->clock : 0;
            m.systemPio->Reset();
            m.systemPio->WritePort(0x87, header[kSnapSystemPort], clock);
            m.systemPio->WritePort(0x86, header[kSnapSystemPort + 1], clock);
            m.systemPio->WritePort(0x84, header[kSnapSystemPort + 2], clock);
            m.systemPio->ReadPort(0x85, clock);
            if (sound)
                m.systemPio->SetSoundCallback(MakeCallback<&SoundDriver::SetSourceLevel>(sound));
        }
        if (m.gpio)
            static_cast<ChipPIO8255&>(*m.gpio).LoadState(header.data() + kSnapGpio);
        if (m.ims2)
            static_cast<ChipPIO8255&>(*m.ims2).LoadState(header.data() + kSnapIms2);
        if (m.timer)
            static_cast<ChipPIT8253&>(*m.timer).LoadState(header.data() + kSnapTimer, ChipPIT8253::kStateSize);
        if (m.tape) {
            static_cast<ChipUSART8251&>(*m.tape).LoadState(header.data() + kSnapTape);
            if (sound)
                m.tape->SetSoundCallback(MakeCallback<&SoundDriver::SetSourceLevel>(sound));
        }

        if (version >= 2) {
            if (m.musica && header[kSnapMusica] != kNone) {
                static_cast<ChipPIT8253&>(*m.musica).LoadState(header.data() + kSnapMusica, ChipPIT8253::kStateSize);
                if (m.timer && sound) {
                    m.musica->SetOutputCallback(MakeCallback<&SoundDriver::SetSourceLevel>(sound));
                    m.timer->SetSoundCallback(MakeCallback<&SoundDriver::SetSourceLevel>(sound));
                }
            }
            if (m.mif85 && header[kSnapSaaEnable] != kNone) {
                m.mif85->LoadState(header[kSnapSaaEnable] & 1, header.data() + kSnapSaaRegisters);
                if (sound)
                    sound->SetGeneratorCallback(MakeCallback<&Mif85::Generate>(m.mif85.get()));
            }
            if (pageable && m.memory && m.memory->Ram256k() && header[kSnapPageReg] != kNone)
                m.memory->SetPageReg(header[kSnapPageReg]);
            if (IsPmd85(model) && m.screen && header[kSnapScreen] != kNone)
                m.screen->SetState(header[kSnapScreen]);
        }
    }

    int pages = kSnapReadError;
    if (m.memory) {
        Runtime::MachineLock lock = runtime_.LockMachine();
        pages = read(nullptr, nullptr, m.memory.get());
    }
    if (pages != kSnapOk)
        return fail();

    if (!ContainsPrc(name))
        XmlWriteText(Section("Snapshot"), MakeRelativePath(name));
    return SnapshotLoad::kLoaded;
}

// ---------------------------------------------------------------- opening files

void FileCommands::OpenFileDialogByKind(int kind)
{
    std::string path = AppDir;
    if (kind == 1) {
        std::string text;
        XmlReadText(Section("TapeBrowser"), text);
        path = MakeAbsolutePath(text);
    }
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        path = AppDir;
    if (view_->ChooseFileToOpen(kind, path))
        OpenFileByExtension(path, false);
}

void FileCommands::OpenFileByExtension(const std::string& path, bool pauseAround)
{
    if (pauseAround)
        runtime_.SetRunState(Runtime::kPaused, true);
    FileKind kind = FileKindOf(path);
    if (kind == FileKind::Tape && view_->TapeEditMode())
        kind = FileKind::Other;

    switch (kind) {
    case FileKind::Snapshot:
        OpenSnapshotFile(path, true);
        break;
    case FileKind::Tape:
        if (view_->OpenTape(path))
            AddRecent(path);
        break;
    case FileKind::ActionRecording:
        StopPrc();
        if (StartPlayback(path))
            AddRecent(path);
        break;
    case FileKind::Other: {
        runtime_.SetRunState(Runtime::kPaused, true);
        int runAddress = 0;
        if (view_->LoadFileIntoMemory(path, runAddress))
            StartLoadedCode(runtime_, runAddress);
        break;
    }
    }
    if (pauseAround)
        runtime_.SetRunState(Runtime::kRunning, true);
}

void FileCommands::OpenRecentFile(int position)
{
    const std::string text = TakeRecentFile(Section("Recent"), position);
    if (!text.empty())
        OpenFileByExtension(MakeAbsolutePath(text), true);
}

// ---------------------------------------------------------------- action recordings

// Only where the recording takes a start snapshot (Recording::TakesStartSnapshot): a refused
// one would write its file for nothing.
bool FileCommands::SaveBookmarkSnapshot()
{
    Recording* recorder = Recorder();
    if (!recorder)
        return false;
    // Kept inside the recording, the snapshot goes there from the bytes taken: no file beside it
    // is written, read back or removed, so nothing that stands at its name is touched. Kept
    // apart, it is written under a name of the recording's own make, so what stands there is only
    // ever renamed over, and waits aside until the recording has taken the snapshot (a new
    // recording, its own name too); one the recording refuses puts back what stood at its name
    // (an old recording's snapshot), or, with nothing there, leaves no file of its own (and
    // whatever had the name since, as it is).
    const std::string name = recorder->SnapshotFileName();
    const std::vector<uint8_t> bytes = TakeSnapshot(true, true);
    if (bytes.empty())
        return false;
    if (!separateSnapshots_)
        return recorder->WriteStartSnapshot(name, bytes, true);
    const std::unique_ptr<OutputFile> apart = WriteSnapshotApart(name, bytes);
    if (!apart)
        return false;
    if (!recorder->WriteStartSnapshot(name, bytes, false)) {
        apart->PutBack();
        return false;
    }
    apart->ConfirmReplacement();
    return true;
}

void FileCommands::CreateRecordingCommand()
{
    runtime_.SetRunState(Runtime::kPaused, false);
    StopRecordings();
    std::string path;
    if (!view_->ChooseRecordingToCreate(path)) {
        runtime_.SetRunState(Runtime::kRunning, false);
        return;
    }
    RecordingStart start;
    start.separateSnapshots = separateSnapshots_;
    if (!view_->AskRecordingStart(start)) {
        runtime_.SetRunState(Runtime::kRunning, false);
        return;
    }
    separateSnapshots_ = start.separateSnapshots;

    Machine& m = runtime_.GetMachine();
    // The new recording takes its file's place only with its start snapshot (see Recording): a
    // start refused before then leaves an old recording at the name as it was.
    ReplaceRecorder(std::make_unique<Recording>(path, Recording::kRecordNew));
    bool ok = m.recorder->Mode() == Recording::kRecordNew;
    bool told = false;
    if (ok && start.fromSnapshot) {
        const std::string snapshot = MakeAbsolutePath(start.snapshotFile);
        // The file is read once: the bytes checked are those the recording keeps and the machine
        // loads. A snapshot the machine would refuse is refused before the recording takes its
        // name, and the machine is loaded only once the recording stands, so that a recording
        // that cannot be made leaves the running machine as it was. The recorder is given to the
        // processor only once the snapshot stands in the recording.
        const HeldSnapshot held(snapshot);
        if (!held.File() || CheckSnapshot(held.File(), 0) != kSnapOk) {
            view_->ShowError("err.OpenSnapDlg.Title", "err.OpenSnapDlg.Message");
            ok = false;
            told = true;
        } else {
            ok = m.recorder->WriteStartSnapshot(snapshot, held.Bytes(), !separateSnapshots_);
            if (ok && LoadSnapshot(snapshot, held.File(), 0) != SnapshotLoad::kLoaded) {
                ok = false;
                told = true;
            }
        }
    } else if (ok) {
        ok = SaveBookmarkSnapshot();
    }
    if (!ok || m.recorder->Mode() != Recording::kRecordNew) {
        AttachRecorder(false);
        m.recorder.reset();
        if (!told)
            view_->ShowError("err.CreatePrcDlg.Title", "err.CreatePrcDlg.Message");
        runtime_.SetRunState(Runtime::kRunning, false);
        return;
    }
    AttachRecorder(true);
    AddRecent(path);
    ShowRecording(*m.recorder);
}

void FileCommands::ContinueRecordingCommand()
{
    runtime_.SetRunState(Runtime::kPaused, false);
    StopRecordings();
    std::string path;
    if (!view_->ChooseRecordingToOpen(path)) {
        runtime_.SetRunState(Runtime::kRunning, false);
        return;
    }
    // A recording cut off while it was written is continued from its last start snapshot once its
    // damaged tail is cut away; the question tells of the damage, and No leaves the file as it is.
    // The machine takes the recording only once it can go on: while the question is open the
    // controls step ends a recording of the machine's that has failed, as it ends any other.
    auto opened = std::make_unique<Recording>(path, Recording::kRecordAppend);
    bool declined = false;
    if (opened->Mode() == Recording::kError && opened->ErrorCode() == Recording::kDamagedTail)
        declined = !view_->AskCutDamagedTail(std::to_string(opened->Damage().at), DamagedPart(*opened, true)) ||
                   !opened->CutDamagedTail();
    if (opened->Mode() != Recording::kRecordAppend) {
        if (!declined || opened->ErrorCode() != Recording::kDamagedTail)
            ShowOpenRecordingError(*opened);
        AttachRecorder(false);
        runtime_.SetRunState(Runtime::kRunning, false);
        return;
    }
    Machine& m = runtime_.GetMachine();
    ReplaceRecorder(std::move(opened));
    Recording& recorder = *m.recorder;
    uint32_t dataOffset = 0;
    const std::string name = recorder.GetSnapshotName(recorder.BookmarkCount() - 1, &dataOffset);
    const bool restored = !name.empty() &&
                          (dataOffset == 0 ? LoadSnapshotFile(name) : LoadSnapshotAt(recorder.File(), dataOffset));
    if (!restored)
        recorder.Close();
    if (recorder.Mode() != Recording::kRecordAppend) {
        ShowOpenRecordingError(recorder);
        AttachRecorder(false);
        m.recorder.reset();
        runtime_.SetRunState(Runtime::kRunning, false);
        return;
    }
    AttachRecorder(true);
    AddRecent(path);
    ShowRecording(recorder);
    // It takes no bookmark: stopped after new input, it cannot end with a closing one.
    if (recorder.HoldsMostBookmarks())
        view_->ShowWarning("text.PrcNotice.Title", "text.PrcBookmarkLimitContinue.Message",
                           std::to_string(Recording::kMaxBookmarks));
}

void FileCommands::ShowOpenRecordingError(const Recording& recorder)
{
    const bool failed = recorder.Mode() == Recording::kError;
    if (failed && recorder.ErrorCode() == Recording::kTooManyBlocks)
        view_->ShowError("err.OpenPrcDlg.Title", "err.PrcTooManyBlocks.Message", std::to_string(Recording::kMaxBlocks));
    else if (failed && recorder.ErrorCode() == Recording::kTooManyBookmarks)
        view_->ShowError("err.OpenPrcDlg.Title", "err.PrcTooManyBookmarks.Message",
                         std::to_string(Recording::kMaxBookmarks));
    else if (failed && recorder.ErrorCode() == Recording::kCannotContinue && recorder.HasDamagedTail())
        view_->ShowError("err.OpenPrcDlg.Title", "err.PrcDamagedCannotContinue.Message",
                         std::to_string(recorder.Damage().at), DamagedPart(recorder, false));
    else if (failed && recorder.ErrorCode() == Recording::kCannotRead && recorder.HasDamagedTail())
        view_->ShowError("err.OpenPrcDlg.Title", "err.PrcDamagedNothingToPlay.Message",
                         std::to_string(recorder.Damage().at), DamagedPart(recorder, false));
    else if (failed && recorder.ErrorCode() == Recording::kCannotWrite)   // the damaged tail's cut
        view_->ShowError("err.CreatePrcDlg.Title", "err.CreatePrcDlg.Message");
    else
        view_->ShowError("err.OpenPrcDlg.Title", "err.OpenPrcDlg.Message");
}

std::string FileCommands::DamagedPart(const Recording& recorder, bool cut)
{
    const PrcDamage& damage = recorder.Damage();
    const int64_t from = cut ? recorder.DamagedTailCut() : damage.at;
    const std::string bytes = LangCount("FormMain", "text.PrcBytes", damage.fileSize - from);
    // Where the look past the damage stopped at its bounds, there may be more bookmarks; where it
    // found none before, only how far it looked is known.
    if (damage.bookmarksAtLeast && damage.bookmarksPast == 0)
        return LangTextArgs("FormMain", "text.PrcBytesNoBookmarkFound", bytes,
                            LangCount("FormMain", "text.PrcFirstBytes", damage.bytesLookedThrough));
    const char* bookmarks = damage.bookmarksAtLeast ? "text.PrcBookmarksAtLeast" : "text.PrcBookmarks";
    return LangTextArgs("FormMain", "text.PrcBytesAndBookmarks", bytes,
                        LangCount("FormMain", bookmarks, damage.bookmarksPast));
}

// The recording's window and lamp; the count of slices starts again with it.
void FileCommands::ShowRecording(Recording& recorder)
{
    view_->ShowRecordingState(recorder);
    runtime_.SetSoundLampTag(kLampRecording);
    runtime_.ResetSliceCount();
}

void FileCommands::PlaybackCommand()
{
    runtime_.SetRunState(Runtime::kPaused, false);
    StopRecordings();
    std::string path;
    if (view_->ChooseRecordingToOpen(path) && StartPlayback(path))
        AddRecent(path);
    runtime_.SetRunState(Runtime::kRunning, false);
}

bool FileCommands::StartPlayback(const std::string& path)
{
    Machine& m = runtime_.GetMachine();
    ReplaceRecorder(std::make_unique<Recording>(path, Recording::kPlay));
    Recording& recorder = *m.recorder;
    if (recorder.Mode() != Recording::kPlay) {
        ShowOpenRecordingError(recorder);
        AttachRecorder(false);
        m.recorder.reset();
        return false;
    }
    uint32_t dataOffset = 0;
    const std::string name = recorder.GetSnapshotName(0, &dataOffset);
    // Input replayed into any other machine than the recorded one would mean nothing.
    bool restored = false;
    if (name.empty())
        view_->ShowError("err.OpenPrcDlg.Title", "err.OpenPrcDlg.Message");
    else
        restored = dataOffset == 0 ? LoadSnapshotFile(name) : LoadSnapshotAt(recorder.File(), dataOffset);
    if (!restored) {
        recorder.StopPlayback();
        AttachRecorder(false);
        m.recorder.reset();
        return false;
    }
    AttachRecorder(true);
    runtime_.SetSoundLampTag(kLampPlaying);
    view_->ShowPlaybackState(recorder.Version() > 1);
    if (recorder.HasDamagedTail())
        view_->ShowWarning("text.PrcNotice.Title", "text.PrcDamagedTail.Message", std::to_string(recorder.Damage().at),
                           DamagedPart(recorder, false));
    return true;
}

void FileCommands::AddBookmark()
{
    if (!IsRecording())
        return;
    const bool wasRunning = runtime_.RunState() == Runtime::kRunning;
    runtime_.SetRunState(Runtime::kPaused, false);
    // With no input since the last start snapshot the machine stands where that was taken:
    // there is nothing to mark, and the run state stays as it was. A recording that holds the
    // most bookmarks it may says so.
    if (!Recorder()->TakesStartSnapshot()) {
        if (Recorder()->HoldsMostBookmarks())
            view_->ShowError("err.CreatePrcDlg.Title", "err.PrcBookmarkLimit.Message",
                             std::to_string(Recording::kMaxBookmarks));
        if (wasRunning)
            runtime_.SetRunState(Runtime::kRunning, false);
        return;
    }
    // A recording that could not take the bookmark's bytes has ended: its own box comes as it is
    // stopped.
    if (SaveBookmarkSnapshot())
        view_->AddBookmarkThumb();
    else if (!RecordingCannotWrite())
        view_->ShowError("err.SaveSnapDlg.Title", "err.SaveSnapDlg.Message");
    runtime_.SetRunState(Runtime::kRunning, false);
}

void FileCommands::RollBack()
{
    if (!IsRecording())
        return;
    runtime_.SetRunState(Runtime::kPaused, false);
    Recording& recorder = *Recorder();
    uint32_t dataOffset = 0;
    bool removed = false;
    const std::string name = recorder.RollBack(&dataOffset, &removed);
    bool restored = false;
    if (!name.empty()) {
        restored = dataOffset == 0 ? LoadSnapshotFile(name) : LoadSnapshotAt(recorder.File(), dataOffset);
        if (removed)
            view_->RemoveLastBookmarkThumb();
    }
    if (restored) {
        AttachRecorder(true);
        return;
    }
    // The machine no longer matches the recording: the reset ends it.
    StopRecordings();
    runtime_.ResetMachine(false);
    runtime_.SetRunState(Runtime::kRunning, false);
}

void FileCommands::StopCommand()
{
    runtime_.SetRunState(Runtime::kPaused, false);
    StopPrc();
    runtime_.SetRunState(Runtime::kRunning, false);
}

void FileCommands::StopPrc()
{
    Machine& m = runtime_.GetMachine();
    if (!m.recorder)
        return;
    AttachRecorder(false);
    if (IsRecording()) {
        if (!view_->AskCloseRecordingForGood()) {
            // A closing bookmark lets the recording be continued later; one that already ends
            // with its start snapshot can be continued as it is. One that holds the most
            // bookmarks it may takes none, and cannot be continued: the user is told.
            if (m.recorder->TakesStartSnapshot()) {
                if (!SaveBookmarkSnapshot() && !RecordingCannotWrite())
                    view_->ShowError("err.SaveSnapDlg.Title", "err.SaveSnapDlg.Message");
            } else if (m.recorder->HoldsMostBookmarks() && m.recorder->HasInputSinceStartSnapshot()) {
                view_->ShowError("err.CreatePrcDlg.Title", "err.PrcNoClosingBookmark.Message",
                                 std::to_string(Recording::kMaxBookmarks));
            }
        } else {
            m.recorder->RemoveBookmarks();
        }
    }
    m.recorder->Close();
    // A recording whose file could not be written, now or while it ran (the controls step stops
    // it once it has failed), is told of as it ends; a playback that ended or failed is not.
    const bool cannotWrite = RecordingCannotWrite();
    const bool full = m.recorder->ErrorCode() == Recording::kFileLimit;
    m.recorder->StopPlayback();
    m.recorder.reset();
    runtime_.SetSoundLampTag(0);
    view_->RecordingStopped();
    if (cannotWrite && full)
        view_->ShowWarning("text.PrcNotice.Title", "err.PrcFileLimit.Message");
    else if (cannotWrite)
        view_->ShowError("err.CreatePrcDlg.Title", "err.CreatePrcDlg.Message");
}

bool FileCommands::RecordingCannotWrite() const
{
    const Recording* r = Recorder();
    return r && r->Mode() == Recording::kError &&
           (r->ErrorCode() == Recording::kCannotWrite || r->ErrorCode() == Recording::kFileLimit);
}

void FileCommands::StopRecordings()
{
    StopPrc();
    view_->StopSoundRecording();
}
