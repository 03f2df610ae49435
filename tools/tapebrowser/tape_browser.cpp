#include "tape_browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "IifTape.h"
#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/text_encoding.h"

namespace {

bool FileExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "9217 (2401h)"
std::string DecimalAndHex(unsigned value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%u (%04Xh)", value, value & 0xFFFF);
    return text;
}

std::string FileNamePart(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* AutoStopText(int choice)
{
    switch (choice) {
    case TapeBrowser::kStopAtEnd:
        return "off";
    case TapeBrowser::kStopAtNextHeader:
        return "next-head";
    default:
        return "cursor";
    }
}

bool IsDataPhase(int phase)
{
    return phase == IifTape::kPlayLeader || phase == IifTape::kPlayDataBits || phase == IifTape::kPlayStopBits;
}

// A tape whose blocks come without record counts: its first block is a header at offset 0.
bool IsPmdTape(const TapeBlockList& blocks)
{
    return !blocks.empty() && blocks.front().hasHeader && blocks.front().headerOffset == 0 &&
           !blocks.front().sourceFile.empty();
}

}  // namespace

TapeBrowser::TapeBrowser(TapeBrowserUi& ui, std::string_view settingsTape) : ui_(ui)
{
    handshake_.SetBlockPlayed([this] { OnBlockPlayed(); });
    SetEmulationPause({}, {});
    if (!settingsTape.empty()) {
        const std::string path = MakeAbsolutePath(settingsTape);
        if (FileExists(path))
            currentTape_ = path;
    }
    work_.reserve(IifTape::kMaxBlockLength);
}

TapeBrowser::~TapeBrowser()
{
    {
        std::lock_guard lock(playMutex_);
        playing_ = false;
        if (tape_)
            tape_->SetEventCallback({});
    }
    FreeBlocks(blocks_);
}

void TapeBrowser::SetEmulationPause(std::function<void()> pause, std::function<void()> resume)
{
    handshake_.SetGuiActions({
        std::move(pause),
        std::move(resume),
        [this] { return ChooseRecordTape(); },
        [this] { return AppendRecordedBlock(); },
        [this] { Stop(); },
    });
}

// ---- Settings ----

void TapeBrowser::ReadSettings(pugi::xml_node element)
{
    if (!settingsPending_)
        return;
    monitoring_ = XmlReadBool(element, "monitoring", false);
    handshake_.SetMonitoring(monitoring_);
    flash_ = XmlReadBool(element, "flash", false);
    if (XmlAttrEquals(element, "auto-stop", "off"))
        autoStop_ = kStopAtEnd;
    else if (XmlAttrEquals(element, "auto-stop", "next-head"))
        autoStop_ = kStopAtNextHeader;
    else
        autoStop_ = kStopAtCursor;
    ToggleEditMode(EditRequest::kRefresh);
    settingsPending_ = false;
}

void TapeBrowser::WriteSettings(pugi::xml_node element, int x, int y, int height)
{
    if (settingsPending_ || !element)
        return;
    XmlWriteInt(element, "x", x);
    XmlWriteInt(element, "y", y);
    XmlWriteInt(element, "height", height);
    XmlWriteBool(element, "monitoring", monitoring_);
    XmlWriteBool(element, "flash", flash_);
    XmlWriteString(element, "auto-stop", AutoStopText(autoStop_));
    XmlWriteText(element, MakeRelativePath(currentTape_));
    ::SaveSettings();
}

// ---- The tape ----

void TapeBrowser::OpenTapeFile(std::string_view path)
{
    currentTape_ = MakeAbsolutePath(path);
    if (FileExists(currentTape_))
        ReloadTape();
}

bool TapeBrowser::InsertTape()
{
    Stop();
    handshake_.SetWindowState(TapeHandshake::kBusy);
    std::string path = currentTape_;
    const bool chosen = ui_.ChooseTapeToOpen(path);
    if (chosen) {
        currentTape_ = path;
        ReloadTape();
        AddRecentFile(path);
    }
    handshake_.SetWindowState(TapeHandshake::kIdle);
    return chosen;
}

void TapeBrowser::ReloadTape()
{
    // Whatever played came from the old list: playing stops before it is freed.
    playDown_ = false;
    restartPending_ = false;
    ResetProgress(0);
    StopPlaying();
    FreeBlocks(blocks_);
    blocks_ = LoadTape(currentTape_);
    RebuildIndex();
    changed_ = false;
    ui_.ListChanged();
}

void TapeBrowser::RebuildIndex()
{
    index_.clear();
    for (const TapeBlock& block : blocks_)
        index_.push_back(&block);
    {
        std::lock_guard lock(playMutex_);
        playIndex_ = index_.empty() ? -1 : 0;
    }
    UpdateRecordTapeOpen();
}

void TapeBrowser::UpdateRecordTapeOpen()
{
    // A PTP tape that begins with a header block takes recordings without a question.
    const bool open = !blocks_.empty() && blocks_.front().hasHeader && blocks_.front().headerOffset != 0;
    handshake_.SetRecordTapeOpen(open);
}

void TapeBrowser::ToggleEditMode(EditRequest how)
{
    bool leave = how == EditRequest::kButton;
    if (how != EditRequest::kRefresh && playDown_)
        return;   // the edit button is disabled while a tape plays
    if (how != EditRequest::kRefresh && editMode_ && changed_) {
        switch (ui_.AskSaveChanges()) {
        case TapeBrowserUi::Answer::kCancel:
            return;
        case TapeBrowserUi::Answer::kNo:
            leave = true;
            break;
        case TapeBrowserUi::Answer::kYes: {
            handshake_.SetWindowState(TapeHandshake::kBusy);
            std::string path = currentTape_;
            const bool chosen = ui_.ChooseTapeToSave(path);
            handshake_.SetWindowState(TapeHandshake::kIdle);
            if (!chosen)
                return;
            const TapeResult written = WriteTape(path, blocks_, TapeFormat::kPtp);
            if (!written.ok()) {
                // The edits stay, and so does edit mode, so nothing is lost.
                if (written.status == TapeStatus::kSourceUnreadable)
                    ui_.ShowError("err.OpenTape.Title", "err.OpenTape.Message", written.path);
                else if (written.status == TapeStatus::kTooLongForPtp)
                    ui_.ShowError("err.LongBlock.Title", "err.LongBlock.Message", written.path);
                else
                    ui_.ShowError("err.CreateFile.Title", "err.CreateFile.Message", written.path);
                return;
            }
            currentTape_ = path;
            leave = true;
            break;
        }
        }
    } else if (editMode_ && !changed_) {
        currentTape_ = savedTape_;
    } else if (!editMode_) {
        savedTape_ = currentTape_;
    }
    // Closing leaves edit mode only through an answer to the question.
    if (how == EditRequest::kClose && !(editMode_ && changed_))
        leave = false;
    if (how != EditRequest::kRefresh && leave)
        editMode_ = !editMode_;
    ReloadTape();
}

bool TapeBrowser::CloseRequested()
{
    if (editMode_) {
        handshake_.SetWindowState(TapeHandshake::kBusy);
        ToggleEditMode(EditRequest::kClose);
        handshake_.SetWindowState(TapeHandshake::kIdle);
    }
    return !editMode_;
}

std::vector<TapeBrowser::Row> TapeBrowser::Rows() const
{
    std::vector<Row> rows;
    rows.reserve(index_.size());
    for (const TapeBlock* block : index_) {
        Row row;
        if (block->hasHeader) {
            char number[8];
            std::snprintf(number, sizeof number, "%02u", block->number);
            std::string text;
            if (block->type != 0)
                text += static_cast<char>(block->type);
            text += ' ';
            for (uint8_t c : block->name) {
                if (c == 0)
                    break;
                text += static_cast<char>(c);
            }
            row.file = std::string(number) + "/" + Cp1250ToUtf8(text);
            row.start = DecimalAndHex(block->start);
            if (block->headerSumBad)
                row.stateImage = kHeaderSumBad;
            else if (block->actualLength >= 0)
                row.stateImage = kBodyLengthBad;
            else if (block->bodySumBad)
                row.stateImage = kBodySumBad;
        } else {
            row.file = "...";
        }
        row.length = DecimalAndHex(block->length);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string TapeBrowser::Caption() const
{
    std::string caption = LangText(kSection, "form.FormTapeBrowser.Caption");
    if (!blocks_.empty())
        caption += " - " + FileNamePart(blocks_.front().sourceFile);
    return caption;
}

std::string TapeBrowser::InfoTip(int index) const
{
    if (index < 0 || index >= BlockCount())
        return {};
    const TapeBlock& block = *index_[index];
    if (block.headerSumBad)
        return LangText(kSection, "err.ListViewTape.CrcHead");
    if (block.actualLength >= 0) {
        char number[32];
        std::snprintf(number, sizeof number, "%d (%04Xh)", block.actualLength, block.actualLength & 0xFFFF);
        return LangText(kSection, "err.ListViewTape.LengthBody") + " - " + number;
    }
    if (block.bodySumBad)
        return LangText(kSection, "err.ListViewTape.CrcBody");
    return {};
}

TapeBrowser::Controls TapeBrowser::GetControls(const std::vector<int>& selected) const
{
    Controls c;
    const bool any = !blocks_.empty();
    c.insertTape = !editMode_;
    c.options = !editMode_;
    c.play = !editMode_ && any;
    c.stop = !editMode_ && any;
    c.editTape = !playDown_;
    c.editDown = editMode_;
    c.saveTape = false;
    c.add = editMode_;
    ListButtons(editMode_, selected, BlockCount(), c);
    return c;
}

void TapeBrowser::ListButtons(bool editMode, const std::vector<int>& selected, int count, Controls& c)
{
    c.remove = c.up = c.down = false;
    if (!editMode || selected.empty())
        return;
    c.remove = true;
    for (size_t i = 1; i < selected.size(); ++i) {
        if (selected[i] != selected[i - 1] + 1)
            return;   // not one run: neither up nor down
    }
    c.up = selected.front() > 0;
    c.down = selected.back() < count - 1;
}

// ---- Playing ----

void TapeBrowser::SetTapeInterface(IifTape* tape)
{
    {
        std::lock_guard lock(playMutex_);
        playing_ = false;
        headerPart_ = false;
        stoppedByEmulation_ = false;
        // The old interface still exists; it must not call into the browser any more.
        if (tape_ && tape_ != tape)
            tape_->SetEventCallback({});
        tape_ = tape;
    }
    // A new interface plays nothing: the buttons come up.
    playDown_ = false;
    restartPending_ = false;
    ResetProgress(0);
    if (tape)
        tape->SetEventCallback(MakeCallback<&TapeBrowser::OnTapeEvent>(this));
    ui_.ControlsChanged();
}

bool TapeBrowser::HasTapeInterface() const
{
    std::lock_guard lock(playMutex_);
    return tape_ != nullptr;
}

int TapeBrowser::PlayIndex() const
{
    std::lock_guard lock(playMutex_);
    return playIndex_;
}

void TapeBrowser::StopPlaying()
{
    std::lock_guard lock(playMutex_);
    playing_ = false;
    headerPart_ = false;
    if (tape_)
        tape_->RequestStop();
}

bool TapeBrowser::Play()
{
    if (editMode_ || blocks_.empty() || !HasTapeInterface())
        return false;
    playDown_ = true;
    bool inFlight;
    {
        std::lock_guard lock(playMutex_);
        stoppedByEmulation_ = false;
        emulationError_ = PlayError::kNone;
        inFlight = playing_ || tape_->PlayPhase() != IifTape::kPlayIdle;
        if (inFlight) {
            playing_ = false;
            headerPart_ = false;
            tape_->RequestStop();
        }
    }
    ResetProgress(0);
    ui_.ControlsChanged();
    if (inFlight) {
        // The record being sent could end before the new request is carried out and be taken
        // for the new one: start once the interface is idle.
        restartPending_ = true;
        SyncPlayState();
        return true;
    }
    return StartAtCursor();
}

bool TapeBrowser::StartAtCursor()
{
    std::vector<uint8_t> bytes;
    PlayError error;
    std::string what;
    {
        std::lock_guard lock(playMutex_);
        if (!tape_ || playIndex_ < 0)
            return false;
        error = PrepareRecord(playIndex_, true, bytes);
        if (error == PlayError::kNone) {
            fastLoad_ = flash_;
            playing_ = true;
            playLength_ = static_cast<int>(bytes.size());
            tape_->RequestStartBlock(std::move(bytes),
                                     headerPart_ ? IifTape::HeaderRecord::kYes : IifTape::HeaderRecord::kNo,
                                     fastLoad_ ? IifTape::FastLoad::kOn : IifTape::FastLoad::kOff,
                                     IifTape::StartedBy::kUser);
        } else {
            what = ErrorSubject(playIndex_, error);
        }
    }
    if (error != PlayError::kNone) {
        ShowPlayError(error, what);
        Stop();
        return false;
    }
    ResetProgress(playLength_);
    ui_.ControlsChanged();
    return true;
}

// The bytes of one record of the block at index: its 63-byte header part, or its body (data
// and sum for a header block, the data alone for a headless one). Under the play mutex.
TapeBrowser::PlayError TapeBrowser::PrepareRecord(int index, bool headerPart, std::vector<uint8_t>& bytes)
{
    const TapeBlock& block = *index_[index];
    // A body of FFFEh or FFFFh plus its sum does not fit the 16-bit count of a tape record;
    // such a block is refused before its header is sent.
    if (block.BodySize() > static_cast<int>(kPtpMaxRecordLength))
        return PlayError::kTooLong;
    if (headerPart && block.hasHeader) {
        headerPart_ = true;
        // The body must still be readable for it to follow the header.
        std::FILE* file = std::fopen(block.sourceFile.c_str(), "rb");
        if (!file)
            return PlayError::kUnreadable;
        std::fclose(file);
        bytes = HeaderPartBytes(block);
        return PlayError::kNone;
    }
    headerPart_ = false;
    if (!ReadBodyBytes(block, true, bytes).ok())
        return PlayError::kUnreadable;
    return PlayError::kNone;
}

// What the message about a block names: its name when it is too long, else its file.
std::string TapeBrowser::ErrorSubject(int index, PlayError error) const
{
    const TapeBlock& block = *index_[index];
    if (error != PlayError::kTooLong)
        return block.sourceFile;
    std::string name(reinterpret_cast<const char*>(block.name), kPtpNameLength);
    name.resize(std::min(name.find('\0'), name.size()));
    return Cp1250ToUtf8(name);
}

void TapeBrowser::ShowPlayError(PlayError error, const std::string& what)
{
    if (error == PlayError::kTooLong)
        ui_.ShowError("err.LongBlock.Title", "err.LongBlock.Message", what);
    else if (error == PlayError::kUnreadable)
        ui_.ShowError("err.OpenTape.Title", "err.OpenTape.Message", what);
}

void TapeBrowser::Stop()
{
    if (editMode_ || blocks_.empty())
        return;   // the Stop button is disabled
    playDown_ = false;
    restartPending_ = false;
    StopPlaying();
    ResetProgress(0);
    ui_.ControlsChanged();
}

void TapeBrowser::PlayOrStop()
{
    if (playDown_)
        Stop();
    else
        Play();
}

void TapeBrowser::MovePlayCursor(int index)
{
    Stop();
    StopPlaying();
    {
        std::lock_guard lock(playMutex_);
        playIndex_ = (index >= 0 && index < BlockCount()) ? index : -1;
    }
    ui_.ControlsChanged();
}

bool TapeBrowser::ToggleFlashLoad()
{
    if (playDown_)
        return false;
    flash_ = !flash_;
    return true;
}

void TapeBrowser::ToggleMonitoring()
{
    monitoring_ = !monitoring_;
    handshake_.SetMonitoring(monitoring_);
}

void TapeBrowser::SetAutoStop(int choice)
{
    autoStop_ = (choice == kStopAtEnd || choice == kStopAtNextHeader) ? choice : kStopAtCursor;
}

void TapeBrowser::ResetProgress(int length)
{
    progress_ = 0;
    progressMax_ = length;
}

void TapeBrowser::SyncPlayState()
{
    bool stopped;
    PlayError error;
    std::string what;
    bool idle = false;
    {
        std::lock_guard lock(playMutex_);
        stopped = std::exchange(stoppedByEmulation_, false);
        error = std::exchange(emulationError_, PlayError::kNone);
        what = std::move(emulationErrorWhat_);
        if (tape_)
            idle = !playing_ && tape_->PlayPhase() == IifTape::kPlayIdle;
    }
    if (stopped && playDown_) {
        playDown_ = false;
        restartPending_ = false;
        ResetProgress(0);
        ui_.ControlsChanged();
    }
    if (error != PlayError::kNone)
        ShowPlayError(error, what);
    if (restartPending_ && playDown_ && idle) {
        restartPending_ = false;
        StartAtCursor();
    }
    if (!playDown_ || restartPending_)
        return;
    std::lock_guard lock(playMutex_);
    if (!tape_)
        return;
    const int length = playLength_;
    if (progressMax_ != length) {
        progressMax_ = length;
        progress_ = 0;
    }
    if (IsDataPhase(tape_->PlayPhase()))
        progress_ = std::max(0, length - tape_->BytesRemaining());
}

// ---- Emulation thread ----

bool TapeBrowser::OnTapeEvent(int code)
{
    return handshake_.OnTapeEvent(code);
}

void TapeBrowser::OnBlockPlayed()
{
    {
        std::lock_guard lock(playMutex_);
        if (!playing_ || !tape_ || playIndex_ < 0 || playIndex_ >= BlockCount())
            return;
        const IifTape::FastLoad fast = fastLoad_ ? IifTape::FastLoad::kOn : IifTape::FastLoad::kOff;
        if (headerPart_) {
            // The body of the same block follows its header part.
            const PlayError error = PrepareRecord(playIndex_, false, work_);
            if (error != PlayError::kNone) {
                StopFromEmulation(error, ErrorSubject(playIndex_, error));
            } else {
                playLength_ = static_cast<int>(work_.size());
                tape_->StartBlock(work_.data(), static_cast<int>(work_.size()), IifTape::HeaderRecord::kNo, fast,
                                  IifTape::StartedBy::kBrowser);
            }
        } else {
            const int next = playIndex_ + 1 < BlockCount() ? playIndex_ + 1 : 0;
            playIndex_ = next;
            const int choice = autoStop_;
            if (next == 0 || (choice == kStopAtCursor && next == listCursor_) ||
                (choice == kStopAtNextHeader && index_[next]->hasHeader)) {
                StopFromEmulation(PlayError::kNone, {});
            } else {
                const PlayError error = PrepareRecord(next, true, work_);
                if (error != PlayError::kNone) {
                    StopFromEmulation(error, ErrorSubject(next, error));
                } else {
                    playLength_ = static_cast<int>(work_.size());
                    tape_->StartBlock(work_.data(), static_cast<int>(work_.size()),
                                      headerPart_ ? IifTape::HeaderRecord::kYes : IifTape::HeaderRecord::kNo, fast,
                                      IifTape::StartedBy::kBrowser);
                }
            }
        }
    }
    ui_.PlayChanged();
}

void TapeBrowser::StopFromEmulation(PlayError error, const std::string& what)
{
    playing_ = false;
    headerPart_ = false;
    stoppedByEmulation_ = true;
    emulationError_ = error;
    emulationErrorWhat_ = what;
    tape_->StartBlock(nullptr, 0, IifTape::HeaderRecord::kNo, IifTape::FastLoad::kOff, IifTape::StartedBy::kBrowser);
}

// ---- Recording ----

bool TapeBrowser::ChooseRecordTape()
{
    if (editMode_) {
        ui_.ShowError("err.SaveTape.Title", "err.SaveTape.Message", currentTape_);
        return false;
    }
    std::string path = currentTape_;
    if (!ui_.ChooseTapeToSave(path))
        return false;
    // Records appended to a PMD tape would read back as one headless block of garbage.
    if (FileExists(path) && IsPmdTape(LoadTape(path))) {
        ui_.ShowError("err.RecordPmd.Title", "err.RecordPmd.Message", path);
        return false;
    }
    currentTape_ = path;
    playDown_ = false;
    restartPending_ = false;
    ResetProgress(0);
    StopPlaying();
    FreeBlocks(blocks_);
    RebuildIndex();
    changed_ = false;
    ui_.ListChanged();
    return true;
}

bool TapeBrowser::AppendToTape(const uint8_t* bytes, int count)
{
    if (editMode_) {
        ui_.ShowError("err.SaveTape.Title", "err.SaveTape.Message", currentTape_);
        return false;
    }
    if (!bytes) {
        std::lock_guard lock(playMutex_);
        if (!tape_)
            return false;
        count = tape_->GetRecordedBlock(bytes);
    }
    bool ok = false;
    if (!currentTape_.empty()) {
        const int64_t before = FileSizeOf(currentTape_);
        if (std::FILE* file = std::fopen(currentTape_.c_str(), "ab")) {
            const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
            ok = std::fwrite(bytes, 1, n, file) == n;
            ok = std::fflush(file) == 0 && ok;
            ok = std::fclose(file) == 0 && ok;
            // A short write leaves the tape as it was, not with half a block at its end.
            if (!ok && before < 0)
                std::remove(currentTape_.c_str());
            else if (!ok && ::truncate(currentTape_.c_str(), before) != 0)
                std::perror(currentTape_.c_str());
        }
    }
    if (!ok) {
        ui_.ShowError("err.CreateFile.Title", "err.CreateFile.Message", currentTape_);
        return false;
    }
    ToggleEditMode(EditRequest::kRefresh);
    return true;
}
