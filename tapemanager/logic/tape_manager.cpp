#include "tape_manager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "tape_header_form.h"
#include "tape_list.h"
#include "tarnwick_texts.h"
#include "common/app_paths.h"
#include "common/file_helpers.h"

using namespace tarnwick_text;
using Icon = TapeManagerUi::Icon;
using Answer = TapeManagerUi::Answer;
using Timer = TapeManagerUi::Timer;

namespace {

std::string FileNamePart(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder of the path with its "/"; none for a path without one.
std::string FolderPart(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsFolder(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

PtpHeader HeaderOf(const TapeManagerUi::HeaderFields& fields)
{
    return TapeHeaderForm::MakeHeader(fields.number, fields.type, fields.name, fields.start, fields.length);
}

}  // namespace

TapeManager::TapeManager(TapeManagerUi& ui, AudioBackend& backend)
    : ui_(ui), player_(*this), decoder_(*this), audioOut_(backend), audioIn_(backend)
{
    audioOut_.SetQuantization(8);
    audioOut_.SetPaused(true);
    audioOut_.OnFillBuffer = [this](uint8_t* buffer, int& size) { return player_.FillBuffer(buffer, size); };
    audioIn_.SetQuantization(8);
    audioIn_.OnBufferFilled = [this](const uint8_t* buffer, int size) {
        if (!recordFlag_)
            return false;
        decoder_.TakeSamples(buffer, static_cast<size_t>(size));
        ui_.StatusChanged();
        return true;
    };
}

TapeManager::~TapeManager()
{
    audioIn_.StopAtOnce();
    audioOut_.StopAtOnce();
    FreeBlocks(blocks_);
}

void TapeManager::Create()
{
    ToggleEditMode(false);
}

// ---- The tape ----

void TapeManager::ReloadTape()
{
    // A file that gives no tape any more leaves a list of blocks as it is, with the open's error:
    // an empty list in their place would lose them at the next save.
    TapeBlockList blocks;
    const SourceRead read = current_.Load(blocks);
    if (read == SourceRead::kOk || blocks_.empty()) {
        ShowTape(std::move(blocks));
        return;
    }
    RefreshTapeList();
    ShowUnreadTape(current_.Path(), read);
}

void TapeManager::ShowUnreadTape(const std::string& path, SourceRead read)
{
    ui_.ShowMessage(Icon::kError,
                    read == SourceRead::kTooLong ? TapeTooLarge(path, kLargestTapeFile) : CannotOpen(path));
}

void TapeManager::ShowTape(TapeBlockList blocks)
{
    FreeTape();
    blocks_ = std::move(blocks);
    RefreshTapeList();
    changed_ = false;
}

void TapeManager::RefreshTapeList()
{
    // While recording the cursor stays where it is, and Play stays off.
    if (!recording_)
        playIndex_ = blocks_.empty() ? -1 : 0;
    if (playIndex_ >= BlockCount())
        playIndex_ = -1;
    ui_.ListChanged();
}

void TapeManager::FreeTape()
{
    // Nothing may read a list that is going.
    if (playing_)
        Stop(true);
    FreeBlocks(blocks_);
    current_.ReleaseUnused();
    playIndex_ = -1;
}

void TapeManager::ListEdited(bool enableSave)
{
    changed_ = true;
    if (enableSave)
        saveEnabled_ = true;
    RefreshTapeList();
}

std::optional<TapeBlock> TapeManager::Block(int index) const
{
    if (index < 0 || index >= BlockCount())
        return std::nullopt;
    return blocks_[static_cast<size_t>(index)];
}

std::string TapeManager::CurrentFolder() const
{
    return FolderPart(MakeAbsolutePath(current_.Path()));
}

bool TapeManager::ChooseFile(bool save, const std::string& at, const char* title, const char* filter,
                             const char* defaultExt, std::string& chosen, bool appending)
{
    TapeManagerUi::FileDialog dialog;
    dialog.save = save;
    dialog.overwritePrompt = save && !appending;
    dialog.title = title;
    dialog.filter = filter;
    dialog.defaultExt = defaultExt;
    // The open dialog starts in the path's folder with its name, the save dialog with no name;
    // a folder that is gone gives the program folder.
    const std::string absolute = MakeAbsolutePath(at);
    const std::string folder = FolderPart(absolute);
    dialog.folder = IsFolder(folder) ? folder : AppDir;
    if (!save && IsFolder(folder))
        dialog.fileName = FileNamePart(absolute);
    return ui_.RunFileDialog(dialog, chosen);
}

void TapeManager::InsertTape()
{
    Stop(false);
    std::string path;
    if (!ChooseFile(false, current_.Path(), kOpenTapeTitle, kTapeFilter, "ptp", path))
        return;
    TapeBlockList blocks;
    const SourceRead read = current_.Open(path, blocks);
    if (read != SourceRead::kOk) {
        ShowUnreadTape(path, read);   // the tape shown stays
        return;
    }
    ShowTape(std::move(blocks));
}

void TapeManager::NewTape()
{
    changed_ = false;
    current_.SetPath({});
    saveEnabled_ = false;
    FreeTape();
    RefreshTapeList();
}

void TapeManager::ToggleEditMode(bool byClick) { SwitchEditMode(byClick, true); }

void TapeManager::SwitchEditMode(bool byClick, bool ask)
{
    if (byClick && (playing_ || recording_))
        return;   // the button is off while busy
    bool toggle = byClick;
    bool keepList = false;   // saved where it cannot be read back from, with no copy
    bool showSaved = false;  // saved: the tape as the file written (or its copy) reads back
    TapeBlockList saved;
    if (byClick && editMode_ && changed_) {
        switch (ask ? ui_.Ask(kChangedTape) : Answer::kNo) {
        case Answer::kCancel:
            ui_.ControlsChanged();   // the button goes down again
            return;
        case Answer::kNo:
            break;
        case Answer::kYes: {
            std::string path;
            if (!ChooseFile(true, current_.Path(), kSaveAsTitle, kPtpFilter, "ptp", path)) {
                ui_.ControlsChanged();
                return;
            }
            TapeFileIdentity file;
            const TapeResult written = SaveList(path, blocks_, TapeFormat::kPtp, file, &saved);
            if (!written.ok()) {
                // The edits, the tape's name and edit mode stay: nothing is lost.
                ReportWriteFailure(written, path);
                ui_.ControlsChanged();
                return;
            }
            keepList = !current_.TakeSaved(path, blocks_, file, saved);
            showSaved = !keepList;
            break;
        }
        }
    } else if (editMode_ && !changed_) {
        if (byClick)
            current_.GoBack();
    } else if (!editMode_ && byClick) {
        current_.Remember();
    }
    if (!byClick && editMode_)
        current_.Remember();
    if (toggle)
        editMode_ = !editMode_;
    saveEnabled_ = false;
    if (keepList) {
        // No copy of the list written could be kept: it stays shown as it is, unchanged.
        changed_ = false;
        RefreshTapeList();
    } else if (showSaved) {
        ShowTape(std::move(saved));
    } else {
        ReloadTape();
    }
}

bool TapeManager::CloseRequested()
{
    Stop(true);
    StopRecordingAtOnce();
    if (editMode_)
        ToggleEditMode(true);
    return !editMode_;
}

void TapeManager::EndForStop()
{
    Stop(true);
    StopRecordingAtOnce();
    if (editMode_)
        SwitchEditMode(true, false);
}

TapeManager::Row TapeManager::RowAt(int index) const
{
    const std::optional<TapeBlock> block = Block(index);
    return block ? RowOf(*block) : Row{};
}

std::string TapeManager::RowText(int index, int column) const
{
    const std::optional<TapeBlock> block = Block(index);
    return block ? ::RowText(*block, column) : std::string();
}

int TapeManager::RowMark(int index) const
{
    const std::optional<TapeBlock> block = Block(index);
    return block ? static_cast<int>(FaultOf(*block)) : kNoImage;
}

std::string TapeManager::Caption() const
{
    std::string caption = kCaption;
    if (const std::string name = current_.ListName(blocks_); !name.empty())
        caption += " - " + name;
    return caption;
}

std::string TapeManager::InfoTip(int index) const
{
    const std::optional<TapeBlock> block = Block(index);
    if (!block)
        return {};
    switch (FaultOf(*block)) {
    case BlockFault::kHeaderSum:
        return kTipHeaderSum;
    case BlockFault::kBodyLength:
        return kTipBodyLength + DecimalAndHex(block->actualLength);
    case BlockFault::kBodySum:
        return kTipBodySum;
    case BlockFault::kNone:
        break;
    }
    return {};
}

TapeManager::Controls TapeManager::GetControls(const RowRuns& selected) const
{
    Controls c;
    const bool any = !blocks_.empty();
    c.insertTape = !editMode_ && !recording_;
    c.newTape = !recording_;
    c.editTape = !playing_ && !recording_;
    c.editDown = editMode_;
    c.saveTape = editMode_ && saveEnabled_;
    c.add = editMode_;
    const ListButtonStates buttons = ListButtons(editMode_, selected, BlockCount());
    c.remove = buttons.remove;
    c.up = buttons.up;
    c.down = buttons.down;
    c.play = c.stop = !editMode_ && any && !recording_;
    c.playDown = playing_;
    c.checkPhase = !playing_ && !recording_;
    c.autoStop = !editMode_ && !recording_;
    c.record = c.stopRecord = !editMode_ && !playing_;
    c.recordDown = recording_;
    c.multiSelect = editMode_;
    return c;
}

// ---- Editing ----

TapeManager::PopupItems TapeManager::GetPopupItems(const RowRuns& selected) const
{
    PopupItems p;
    const RowRuns rows = selected.Within(BlockCount());
    const std::optional<TapeBlock> first = rows.empty() ? std::nullopt : Block(rows.front());
    const bool one = first && rows.size() == 1;
    p.addFileAsHeaderBlock = p.addFileAsHeadless = editMode_;
    p.delSel = first && editMode_;
    p.saveAsPtp = first.has_value();
    p.saveAsRaw = one;
    p.editHead = one && first->hasHeader && editMode_;
    p.repairBlockCrc = p.editHead && first->bodySumBad;
    p.saveAsPmd = CanSaveAsPmd(blocks_, rows);
    return p;
}

TapeResult TapeManager::SaveList(const std::string& path, const TapeBlockList& blocks, TapeFormat format,
                                  TapeFileIdentity& written, TapeBlockList* asRead, const RowRuns* rows)
{
    TapeImage image = MakeTapeImage(path, blocks, format);
    if (!image.result.ok())
        return image.result;
    // The reader's rules stay, as other programs' tapes rely on them: the user is told which
    // blocks the file would not give back as listed before it is written.
    if (const TapeReadBack& back = image.readBack;
        back.Differs() && ui_.Ask(SaveReadsBack(path, back.listed, back.blocks, BlockNumbers(back.lost, rows),
                                                BlockNumbers(back.changed, rows))) != Answer::kYes)
        return {TapeStatus::kDeclined, path};
    const TapeResult result =
        current_.Save(image, [&] { return ui_.Ask(ReplaceChanged(path)) == Answer::kYes; }, written);
    if (result.ok() && asRead)
        *asRead = std::move(image.asRead);
    return result;
}

void TapeManager::ReportWriteFailure(const TapeResult& result, const std::string& target)
{
    if (result.status == TapeStatus::kKeptChanged || result.status == TapeStatus::kDeclined)
        return;   // the user's own answer
    if (result.status == TapeStatus::kSourceUnreadable)
        ui_.ShowMessage(Icon::kError, CannotOpen(result.path));
    else if (result.status == TapeStatus::kAboveTapeLimit)
        ui_.ShowMessage(Icon::kError, OverTapeLimit(target, kLargestTapeFile));
    else
        ui_.ShowMessage(Icon::kError, CannotCreate(target));
}

bool TapeManager::SaveTape()
{
    if (!editMode_)
        return false;
    std::string path;
    if (!ChooseFile(true, current_.Path(), kSaveAsTitle, kPtpFilter, "ptp", path))
        return false;
    TapeFileIdentity file;
    TapeBlockList saved;
    const TapeResult written = SaveList(path, blocks_, TapeFormat::kPtp, file, &saved);
    if (!written.ok()) {
        ReportWriteFailure(written, path);   // the list, the tape's name and the changes stay
        return false;
    }
    // The tape saved is shown as the file written reads back (a list saved into a pipe or a
    // device as its copy does, under the current tape's name), and edit mode comes back to it;
    // edit mode stays.
    if (current_.TakeSaved(path, blocks_, file, saved)) {
        current_.Remember();
        saveEnabled_ = false;
        ShowTape(std::move(saved));
    } else {
        saveEnabled_ = false;
        ui_.ControlsChanged();
    }
    changed_ = false;
    return true;
}

bool TapeManager::AddTape()
{
    if (!editMode_)
        return false;
    std::string path;
    if (!ChooseFile(false, CurrentFolder(), kOpenTapeTitle, kTapeFilter, "ptp", path))
        return false;
    SourceRead read;
    TapeBlockList added = LoadTape(path, nullptr, &read);
    if (added.empty()) {
        ShowUnreadTape(path, read);
        return false;
    }
    blocks_.Append(added);
    ListEdited(true);
    return true;
}

bool TapeManager::AddFile(int kind)
{
    if (!editMode_)
        return false;
    std::string path;
    if (!ChooseFile(false, CurrentFolder(), kAddFileTitle, kAllFilesFilter, "", path))
        return false;
    // Read once, here: the block keeps these bytes, whatever becomes of the file.
    TapeSourcePtr source;
    switch (ReadSourceFile(path, kLargestAddedFile, source)) {
    case SourceRead::kOk:
        break;
    case SourceRead::kCannotOpen:
        ui_.ShowMessage(Icon::kWarning, CannotOpen(path));
        return false;
    case SourceRead::kTooLong:
        ui_.ShowMessage(Icon::kWarning, TooLong(path));
        return false;
    }
    const std::vector<uint8_t>& data = source->bytes;
    const auto size = static_cast<int64_t>(data.size());
    TapeBlock block;
    block.source = source;
    block.addedFromFile = true;
    if (kind == kAddAsHeadless) {
        block.length = static_cast<uint16_t>(size);
    } else {
        TapeManagerUi::HeaderFields fields;
        fields.number = "00";
        fields.type = "?";
        fields.name = TapeHeaderForm::NameForFile(path);
        // An empty file has no data byte for the header to count: length 0, which the
        // dialog refuses.
        fields.length = static_cast<uint16_t>(size > 0 ? size - 1 : 0);
        if (!ui_.EditHeader(fields))
            return false;
        static_cast<PtpHeader&>(block) = HeaderOf(fields);
        block.hasHeader = true;
        block.bodySum = ByteSum(data.data(), data.size());
    }
    blocks_.push_back(std::move(block));
    ListEdited(true);
    return true;
}

void TapeManager::DeleteBlocks(const RowRuns& selected)
{
    if (!editMode_ || selected.empty())
        return;
    EraseBlocks(blocks_, selected);   // no block owns its source here
    ListEdited(true);
}

RowRuns TapeManager::MoveBlocks(const RowRuns& selected, bool down)
{
    if (!editMode_)
        return selected;
    RowRuns moved = MoveSelectedBlocks(blocks_, selected, down);
    if (moved != selected)
        ListEdited(true);
    return moved;
}

bool TapeManager::EditHeader(int index)
{
    std::optional<TapeBlock> block = Block(index);
    if (!editMode_ || !block || !block->hasHeader)
        return false;
    TapeManagerUi::HeaderFields fields;
    fields.number = TapeHeaderForm::NumberText(block->number);
    fields.type = TapeHeaderForm::TypeText(block->type);
    fields.name = TapeHeaderForm::NameText(block->name);
    fields.start = block->start;
    fields.length = block->length;
    if (!ui_.EditHeader(fields))
        return false;
    static_cast<PtpHeader&>(*block) = HeaderOf(fields);
    // The stored checksum is right now.
    block->headerSumBad = false;
    blocks_.Set(static_cast<size_t>(index), *block);
    changed_ = true;
    saveEnabled_ = true;
    ui_.RowChanged(index);
    ui_.ControlsChanged();
    return true;
}

void TapeManager::RepairBlockSum(int index)
{
    std::optional<TapeBlock> block = Block(index);
    if (!editMode_ || !block || !block->hasHeader)
        return;
    block->bodySumBad = false;
    block->repaired = true;
    blocks_.Set(static_cast<size_t>(index), *block);
    changed_ = true;
    ui_.RowChanged(index);
}

bool TapeManager::SaveSelection(const RowRuns& selected, TapeFormat format)
{
    const RowRuns rows = selected.Within(BlockCount());
    TapeBlockList copies;
    for (int index : rows)
        copies.push_back(blocks_[static_cast<size_t>(index)]);
    if (copies.empty())
        return false;
    const bool ptp = format == TapeFormat::kPtp;
    std::string path;
    if (!ChooseFile(true, current_.Path(), kSaveAsTitle, ptp ? kPtpFilter : kAllFilesFilter, ptp ? "ptp" : "pmd", path))
        return false;
    TapeFileIdentity file;
    const TapeResult written = SaveList(path, copies, format, file, nullptr, &rows);
    if (!written.ok())
        ReportWriteFailure(written, path);
    return written.ok();
}

bool TapeManager::SaveRawData(int index)
{
    const std::optional<TapeBlock> found = Block(index);
    if (!found)
        return false;
    const TapeBlock block = *found;
    std::string path;
    if (!ChooseFile(true, current_.Path(), kSaveAsTitle, kAllFilesFilter, "", path))
        return false;
    std::vector<uint8_t> bytes;
    // The body the block holds: one found shorter or longer than its header says, as it was found.
    if (!ReadBodyBytes(block, true, bytes, block.FoundLength()).ok()) {
        ui_.ShowMessage(Icon::kError, CannotOpen(block.SourceFile()));
        return false;
    }
    const int size = static_cast<int>(bytes.size());
    if (WriteFileBlock(path, 0, size, bytes.data(), true) != size) {
        ui_.ShowMessage(Icon::kError, CannotCreate(path));
        return false;
    }
    return true;
}

// ---- Playing ----

void TapeManager::SelectPlayBlock(int index)
{
    playIndex_ = index >= 0 && index < BlockCount() ? index : -1;
    ui_.ControlsChanged();
}

void TapeManager::ShowTime(const std::string& played, const std::string& total)
{
    timePlayed_ = played;
    timeTotal_ = total;
    ui_.StatusChanged();
}

void TapeManager::SourceUnreadable(const std::string& path)
{
    Stop(true);
    ui_.ShowMessage(Icon::kError, CannotOpen(path));
}

void TapeManager::Play()
{
    if (playing_ || editMode_ || recording_ || playIndex_ < 0)
        return;
    playing_ = true;
    if (!player_.PreparePlayBlock(true, true))
        return;   // playing has stopped with the message
    // Buffers still playing out after a graceful stop give way to the new start.
    audioOut_.StopAtOnce();
    audioOut_.SetFrameRate(tape_signal::kPlayRate);
    if (!audioOut_.Start()) {
        audioOut_.StopAtOnce();
        playing_ = false;
        player_.Stopped();
        ui_.ControlsChanged();
        ui_.ShowMessage(Icon::kError, kPlayDeviceFailed);
        return;
    }
    audioOut_.SetPaused(false);
    ui_.SetTimer(Timer::kAudioPump, true);
    ui_.ControlsChanged();
}

void TapeManager::Stop(bool atOnce)
{
    if (!playing_)
        return;
    playing_ = false;
    ui_.SetTimer(Timer::kTimeCounter, false);
    if (atOnce)
        audioOut_.StopAtOnce();
    else
        audioOut_.StopGracefully();
    player_.Stopped();
    timePlayed_ = "0:00";
    timeTotal_ = "/ 0:00";
    ui_.StatusChanged();
    ui_.ControlsChanged();
}

void TapeManager::MovePlayCursor(int index)
{
    Stop(false);
    SelectPlayBlock(index);
}

void TapeManager::SetPhaseSwapped(bool swapped)
{
    player_.SetPhaseSwapped(swapped);
}

void TapeManager::SetAutoStop(int choice)
{
    autoStop_ = std::clamp(choice, static_cast<int>(TapePlayer::kStopAtEnd), static_cast<int>(TapePlayer::kStopAtCursor));
}

void TapeManager::TimeCounterTick()
{
    if (!playing_)
        return;
    timePlayed_ = player_.TimePlayedText();
    ui_.StatusChanged();
}

// ---- Recording ----

void TapeManager::Record()
{
    if (recording_ || editMode_ || playing_)
        return;
    recording_ = true;
    // The records go into the file looked at here, and into no other that takes its name.
    TapeFileIdentity into = current_.Identity();
    // Records go into a PTP tape that begins with a header block; otherwise a file is asked for.
    // Either must take them: a block recorded into it must read back after its blocks.
    const bool asIs = TakesRecordingsAsIs(blocks_, current_.Path());
    std::string path = current_.Path();
    if (!asIs && !ChooseFile(true, current_.Path(), kSaveAsTitle, kPtpFilter, "ptp", path, true)) {
        recording_ = false;
        ui_.ControlsChanged();
        return;
    }
    TapeAppendCheck check;
    const RecordTape chosen = LookAtRecordTape(path, asIs ? nullptr : &into, &check);
    if (chosen != RecordTape::kPtp) {
        recording_ = false;
        ui_.ControlsChanged();
        ui_.ShowMessage(Icon::kError, chosen == RecordTape::kPmd              ? RecordIntoPmd(path)
                                      : chosen == RecordTape::kReadsOnlyPart ? AppendNotRead(path, check)
                                                                             : TapeTooLarge(path, kLargestTapeFile));
        return;
    }
    // A tape the file chosen holds stays: the blocks go after it.
    if (!asIs && check.held > 0 && ui_.Ask(RecordAppend(path)) != Answer::kYes) {
        recording_ = false;
        ui_.ControlsChanged();
        return;
    }
    if (!asIs) {
        // The list shown holds nothing of the file yet.
        current_.SetPath(path);
        FreeTape();
        RefreshTapeList();
        changed_ = false;
    }
    recordTape_ = into;
    recordTapeLost_ = false;
    headerWaiting_.clear();
    decoder_.Start();
    // An input still draining after a graceful stop hands nothing over any more.
    audioIn_.StopAtOnce();
    audioIn_.SetFrameRate(tape_signal::kRecordRate);
    if (!audioIn_.Start()) {
        audioIn_.StopAtOnce();
        recording_ = false;
        ui_.ControlsChanged();
        ui_.ShowMessage(Icon::kError, kRecordDeviceFailed);
        return;
    }
    recordFlag_ = true;
    ui_.SetTimer(Timer::kProcessQueue, true);
    ui_.SetTimer(Timer::kAudioPump, true);
    ui_.StatusChanged();
    ui_.ControlsChanged();
}

void TapeManager::StopRecording()
{
    if (!recording_)
        return;
    recording_ = false;
    recordFlag_ = false;
    ui_.SetTimer(Timer::kProcessQueue, false);
    audioIn_.StopGracefully();
    decoder_.Stop();
    // A header whose body never came is written with an empty body record: a block cut short,
    // which the list marks so, and after which later records read as blocks of their own (a
    // header record alone would take the next one appended as its body). A body cut short came
    // with the decoder's stop, as far as it was found.
    if (!headerWaiting_.empty() && !recordTapeLost_) {
        headerWaiting_.insert(headerWaiting_.end(), {0, 0});
        AppendBlock(headerWaiting_.data(), headerWaiting_.size());
    }
    headerWaiting_.clear();
    ui_.StatusChanged();
    ReloadTape();
    if (std::exchange(recordTapeLost_, false))
        ui_.ShowMessage(Icon::kError, CannotCreate(current_.Path()));
}

void TapeManager::StopRecordingAtOnce()
{
    if (!recording_)
        return;
    audioIn_.StopAtOnce();
    StopRecording();
}

void TapeManager::ProcessQueueTick()
{
    // A message box of the decoder's sink runs the timers on: their ticks wait for it.
    if (decoding_ || !recording_)
        return;
    decoding_ = true;
    decoder_.ProcessQueue();
    decoding_ = false;
    ui_.StatusChanged();
    // Stopped here, not in the decoder's own call: its stop ends the record it reads.
    if (recordTapeLost_)
        StopRecording();
}

bool TapeManager::AppendRecord(const uint8_t* bytes, size_t count)
{
    if (recordTapeLost_)
        return false;   // the recording ends with the tick
    // A header record waits for the record after it, its body: each append adds a whole block,
    // which the tape reads back as recorded (a header record last reads as a headless block).
    if (headerWaiting_.empty() && count == 2 + static_cast<size_t>(kHeaderRecordLength) &&
        (bytes[0] | bytes[1] << 8) == kHeaderRecordLength && IsTapePreamble(bytes + 2)) {
        headerWaiting_.assign(bytes, bytes + count);
        return true;
    }
    if (headerWaiting_.empty())
        return AppendBlock(bytes, count);
    std::vector<uint8_t> block = std::exchange(headerWaiting_, {});
    block.insert(block.end(), bytes, bytes + count);
    return AppendBlock(block.data(), block.size());
}

bool TapeManager::AppendBlock(const uint8_t* bytes, size_t count)
{
    TapeFileIdentity before;
    TapeAppendCheck readBack;
    const TapeAppend appended =
        AppendToTapeFile(current_.Path(), bytes, count, &recordTape_, &recordTape_, &before, &readBack);
    if (appended == TapeAppend::kNotTheTape) {
        // Another file has the tape's name: it keeps its bytes, and the recording ends.
        recordTapeLost_ = true;
        return false;
    }
    // The file was the tape's: what this program's append left there, the file cut back after a
    // failure too, still is; the list takes it when the block is whole.
    if (before.exists)
        current_.Appended(before, bytes, appended == TapeAppend::kAppended ? count : 0, recordTape_);
    switch (appended) {
    case TapeAppend::kAppended:
        return true;
    case TapeAppend::kAboveTapeLimit:
        ui_.ShowMessage(Icon::kError, OverTapeLimit(current_.Path(), kLargestTapeFile));
        return false;
    case TapeAppend::kNotReadBack:
        ui_.ShowMessage(Icon::kError, AppendNotRead(current_.Path(), readBack));
        return false;
    case TapeAppend::kFailed:
    case TapeAppend::kNotTheTape:
    case TapeAppend::kPmdTape:   // only another file than the one chosen can be one
        break;
    }
    ui_.ShowMessage(Icon::kError, CannotCreate(current_.Path()));
    return false;
}

void TapeManager::RecordsChanged()
{
    // The blocks recorded are added from the bytes appended; the file is read again only where
    // the list did not hold what it held before them.
    TapeBlockList blocks = std::move(blocks_);
    if (current_.TakeAppended(blocks)) {
        ShowTape(std::move(blocks));
    } else {
        blocks_ = std::move(blocks);
        ReloadTape();
    }
    ui_.ScrollToEnd();
}

// ---- Devices ----

bool TapeManager::PumpAudio()
{
    audioOut_.Pump();
    audioIn_.Pump();
    return audioOut_.IsOpen() || audioIn_.IsOpen();
}
