#include "tape_browser.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "IifTape.h"
#include "tape_header_form.h"
#include "tape_list.h"
#include "common/command_guard.h"
#include "common/file_helpers.h"
#include "common/output_files.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/text_encoding.h"
#include "common/text_stream.h"

namespace {

bool FileExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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

}  // namespace

TapeBrowser::TapeBrowser(TapeBrowserUi& ui, std::string_view settingsTape) : ui_(ui)
{
    handshake_.SetBlockPlayed([this] { OnBlockPlayed(); });
    // The requests answered by the browser itself; the runtime replaces these with its own
    // actions, which also pause and resume the emulation.
    handshake_.SetGuiActions({
        {},
        {},
        [this] { return ChooseRecordTape(); },
        [this] { return AppendRecordedBlock(); },
        [this] { Stop(); },
        [this] { return RecordedBlock(); },
        [this](const std::vector<uint8_t>& block) { return AppendKeptBlock(block); },
        [this](const std::vector<uint8_t>& cut) { TellCutSave(cut); },
        [this] { return playDown_; },
    });
    if (!settingsTape.empty()) {
        const std::string path = MakeAbsolutePath(settingsTape);
        if (FileExists(path))
            current_.SetPath(path);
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
    FreeTape();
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
    XmlWriteText(element, MakeRelativePath(current_.Path()));
    ::SaveSettings();
}

// ---- The tape ----

bool TapeBrowser::OpenTapeFile(std::string_view path)
{
    return TakeTape(MakeAbsolutePath(path));
}

bool TapeBrowser::InsertTape()
{
    Stop();
    handshake_.SetWindowState(TapeHandshake::kBusy);
    std::string path = current_.Path();
    const bool taken = ui_.ChooseTapeToOpen(path) && TakeTape(path);
    if (taken)
        AddRecentFile(path);
    handshake_.SetWindowState(TapeHandshake::kIdle);
    return taken;
}

bool TapeBrowser::TakeTape(const std::string& path)
{
    CarryOutKept();
    TapeBlockList blocks;
    const SourceRead read = current_.Open(path, blocks);
    if (read != SourceRead::kOk) {
        ShowUnreadTape(path, read);
        return false;
    }
    ShowTape(std::move(blocks));
    return true;
}

void TapeBrowser::ShowUnreadTape(const std::string& path, SourceRead read)
{
    if (read == SourceRead::kTooLong)
        ui_.ShowWarning("err.LargeTape.Title", "err.LargeTape.Message", path, std::to_string(kLargestTapeFile));
    else
        ui_.ShowError("err.OpenTape.Title", "err.OpenTape.Message", path);
}

void TapeBrowser::ReloadTape()
{
    // A file that gives no tape any more leaves a list of blocks as it is, with the open's error:
    // an empty list in their place would lose them at the next save.
    TapeBlockList blocks;
    const SourceRead read = current_.Load(blocks);
    if (read == SourceRead::kOk || blocks_.empty()) {
        ShowTape(std::move(blocks));
        return;
    }
    ui_.ListChanged();
    ShowUnreadTape(current_.Path(), read);
}

void TapeBrowser::ShowTape(TapeBlockList blocks)
{
    // Whatever played came from the old list: playing stops before it is freed.
    playDown_ = false;
    restartPending_ = false;
    ResetProgress(0);
    FreeTape();
    blocks_ = std::move(blocks);
    ListReplaced();
    changed_ = false;
    ui_.ListChanged();
}

void TapeBrowser::ListReplaced()
{
    {
        std::lock_guard lock(playMutex_);
        playIndex_ = blocks_.empty() ? -1 : 0;
    }
    UpdateRecordTapeOpen();
}

void TapeBrowser::UpdateRecordTapeOpen()
{
    handshake_.SetRecordTapeOpen(TakesRecordingsAsIs(blocks_, current_.Path()));
}

void TapeBrowser::ToggleEditMode(EditRequest how)
{
    if (how == EditRequest::kStop && !editMode_)
        return;
    bool leave = how == EditRequest::kButton || how == EditRequest::kStop;
    bool keepList = false;   // saved where it cannot be read back from, with no copy
    bool showSaved = false;  // saved: the tape as the file written (or its copy) reads back
    TapeBlockList saved;
    if (how != EditRequest::kRefresh && playDown_)
        return;   // the edit button is disabled while a tape plays
    if (how == EditRequest::kButton && !editMode_)
        CarryOutKept();   // edit mode takes no recording
    if (how != EditRequest::kRefresh && editMode_ && changed_) {
        switch (how == EditRequest::kStop ? TapeBrowserUi::Answer::kNo : ui_.AskSaveChanges()) {
        case TapeBrowserUi::Answer::kCancel:
            return;
        case TapeBrowserUi::Answer::kNo:
            leave = true;
            break;
        case TapeBrowserUi::Answer::kYes: {
            handshake_.SetWindowState(TapeHandshake::kBusy);
            std::string path = current_.Path();
            const bool chosen = ui_.ChooseTapeToSave(path);
            handshake_.SetWindowState(TapeHandshake::kIdle);
            if (!chosen)
                return;
            TapeFileIdentity file;
            const TapeResult written = SaveList(path, blocks_, TapeFormat::kPtp, file, &saved);
            if (!written.ok()) {
                // The edits stay, and so does edit mode, so nothing is lost.
                ReportWriteFailure(written);
                return;
            }
            keepList = !current_.TakeSaved(path, blocks_, file, saved);
            showSaved = !keepList;
            leave = true;
            break;
        }
        }
    } else if (editMode_ && !changed_) {
        current_.GoBack();
    } else if (!editMode_) {
        current_.Remember();
    }
    // Closing leaves edit mode only through an answer to the question.
    if (how == EditRequest::kClose && !(editMode_ && changed_))
        leave = false;
    if (how != EditRequest::kRefresh && leave)
        editMode_ = !editMode_;
    saveEnabled_ = false;
    if (keepList)
        ShowListAsSaved();
    else if (showSaved)
        ShowTape(std::move(saved));
    else
        ReloadTape();
}

void TapeBrowser::ShowListAsSaved()
{
    changed_ = false;
    ListReplaced();
    ui_.ListChanged();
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

TapeBrowser::Row TapeBrowser::RowAt(int index) const
{
    const std::optional<TapeBlock> block = BlockAt(index);
    return block ? RowOf(*block) : Row{};
}

std::string TapeBrowser::RowText(int index, int column) const
{
    const std::optional<TapeBlock> block = BlockAt(index);
    return block ? ::RowText(*block, column) : std::string();
}

int TapeBrowser::RowMark(int index) const
{
    const std::optional<TapeBlock> block = BlockAt(index);
    return block ? static_cast<int>(FaultOf(*block)) : kNoImage;
}

std::string TapeBrowser::Caption() const
{
    std::string caption = LangText(kSection, "form.FormTapeBrowser.Caption");
    if (const std::string name = current_.ListName(blocks_); !name.empty())
        caption += " - " + name;
    return caption;
}

std::string TapeBrowser::InfoTip(int index) const
{
    const std::optional<TapeBlock> found = BlockAt(index);
    if (!found)
        return {};
    const TapeBlock& block = *found;
    switch (FaultOf(block)) {
    case BlockFault::kHeaderSum:
        return LangText(kSection, "err.ListViewTape.CrcHead");
    case BlockFault::kBodyLength:
        return LangText(kSection, "err.ListViewTape.LengthBody") + " - " + DecimalAndHex(block.actualLength);
    case BlockFault::kBodySum:
        return LangText(kSection, "err.ListViewTape.CrcBody");
    case BlockFault::kNone:
        break;
    }
    return {};
}

TapeBrowser::Controls TapeBrowser::GetControls(const RowRuns& selected) const
{
    Controls c;
    const bool any = !blocks_.empty();
    c.insertTape = !editMode_;
    c.options = !editMode_;
    c.play = !editMode_ && any;
    c.stop = !editMode_ && any;
    c.editTape = !playDown_;
    c.editDown = editMode_;
    // Outside edit mode too, so that the last run's tape need not come back at every start
    // and take the next recording without a question.
    c.newTape = true;
    c.saveTape = editMode_ && saveEnabled_;
    c.add = editMode_;
    c.popUp = true;
    ListButtons(editMode_, selected, BlockCount(), c);
    return c;
}

void TapeBrowser::ListButtons(bool editMode, const RowRuns& selected, int count, Controls& c)
{
    const ListButtonStates states = ::ListButtons(editMode, selected, count);
    c.remove = states.remove;
    c.up = states.up;
    c.down = states.down;
}

// ---- Editing ----

namespace {

bool IsBasicBlock(const TapeBlock& block) { return block.hasHeader && block.type == kBasicProgramType; }

// The data bytes a header block keeps as a headless block: its body without the checksum byte; a
// body found shorter or longer than the header says whole, as no byte of it is known to be the sum.
// One above 65535 makes no headless block.
int HeadlessLengthOf(const TapeBlock& block)
{
    return block.BodyDisagrees() ? block.OwnBodySize() : block.length + 1;
}

bool WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const int size = static_cast<int>(bytes.size());
    return WriteFileBlock(path, 0, size, bytes.data(), true) == size;
}

PtpHeader HeaderOf(const TapeBrowserUi::HeaderFields& fields)
{
    return TapeHeaderForm::MakeHeader(fields.number, fields.type, fields.name, fields.start, fields.length);
}

}  // namespace

std::optional<TapeBlock> TapeBrowser::BlockAt(int index) const
{
    if (index < 0 || index >= BlockCount())
        return std::nullopt;
    return blocks_[static_cast<size_t>(index)];
}

void TapeBrowser::FreeTape()
{
    StopPlaying();
    FreeBlocks(blocks_);
    for (const std::string& path : discardedSources_)
        RemoveRegularFile(path);
    discardedSources_.clear();
    current_.ReleaseUnused();
    ListReplaced();
}

void TapeBrowser::ListEdited(bool enableSave)
{
    ListReplaced();
    changed_ = true;
    if (enableSave)
        saveEnabled_ = true;
    ui_.ListChanged();
}

TapeResult TapeBrowser::SaveList(const std::string& path, const TapeBlockList& blocks, TapeFormat format,
                                  TapeFileIdentity& written, TapeBlockList* asRead, const RowRuns* rows)
{
    TapeImage image = MakeTapeImage(path, blocks, format);
    if (!image.result.ok())
        return image.result;
    // The reader's rules stay, as other programs' tapes rely on them: the user is told which
    // blocks the file would not give back as listed before it is written.
    if (const TapeReadBack& back = image.readBack; back.Differs()) {
        std::string what = LangTextArgs(kSection, "text.ReadBack.Count", std::to_string(back.listed),
                                        std::to_string(back.blocks));
        if (!back.lost.empty())
            what += " " + LangTextArg(kSection, "text.ReadBack.Lost", BlockNumbers(back.lost, rows));
        if (!back.changed.empty())
            what += " " + LangTextArg(kSection, "text.ReadBack.Changed", BlockNumbers(back.changed, rows));
        if (ui_.AskSaveAnyway("err.SaveReadsBack.Title", "err.SaveReadsBack.Message", path, what) !=
            TapeBrowserUi::Answer::kYes)
            return {TapeStatus::kDeclined, path};
    }
    const TapeResult result = current_.Save(
        image, [&] { return ui_.AskReplaceChangedTape(path) == TapeBrowserUi::Answer::kYes; }, written);
    if (result.ok() && asRead)
        *asRead = std::move(image.asRead);
    return result;
}

void TapeBrowser::ReportWriteFailure(const TapeResult& result)
{
    if (result.status == TapeStatus::kKeptChanged || result.status == TapeStatus::kDeclined)
        return;   // the user's own answer
    if (result.status == TapeStatus::kSourceUnreadable)
        ui_.ShowError("err.OpenTape.Title", "err.OpenTape.Message", result.path);
    else if (result.status == TapeStatus::kAboveTapeLimit)
        ShowOverTapeLimit(result.path);
    else if (result.status == TapeStatus::kTooLongForPtp)
        ui_.ShowError("err.LongBlock.Title", "err.LongBlock.Message", result.path);
    else
        ui_.ShowError("err.CreateFile.Title", "err.CreateFile.Message", result.path);
}

void TapeBrowser::ShowOverTapeLimit(const std::string& path)
{
    ui_.ShowWarning("err.OverTapeLimit.Title", "err.OverTapeLimit.Message", path, std::to_string(kLargestTapeFile));
}

void TapeBrowser::ShowAppendNotRead(const std::string& path, const TapeAppendCheck& check)
{
    using Cause = TapeAppendCheck::Cause;
    const char* message = "err.AppendNotRead.Otherwise";
    int64_t at = check.readsTo;
    switch (check.cause) {
    case Cause::kBytesAfterRecords:
        message = "err.AppendNotRead.StrayBytes";
        break;
    case Cause::kNoTape:
        message = "err.AppendNotRead.NoTape";
        at = check.held;
        break;
    case Cause::kHeaderWithoutBody:
        message = "err.AppendNotRead.OpenHeader";
        break;
    case Cause::kUnderSmallestTape:
        message = "err.AppendNotRead.TooShort";
        at = check.size;
        break;
    case Cause::kNone:
    case Cause::kRecordsReadOtherwise:
        break;
    }
    ui_.ShowWarning("err.AppendNotRead.Title", message, path, std::to_string(at));
}

bool TapeBrowser::ReadBody(const TapeBlock& block, std::vector<uint8_t>& body, std::optional<int32_t> lengthField)
{
    if (ReadBodyBytes(block, true, body, lengthField).ok())
        return true;
    ui_.ShowError("err.OpenTape.Title", "err.OpenTape.Message", block.SourceFile());
    return false;
}

// The block's name without its trailing spaces, in lower case, with the extension.
std::string TapeBrowser::DefaultFileName(const TapeBlock& block, const char* extension) const
{
    std::string name(reinterpret_cast<const char*>(block.name), kPtpNameLength);
    name.resize(std::min(name.find('\0'), name.size()));
    name.erase(name.find_last_not_of(' ') + 1);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '/')
            c = '_';   // a name from a tape never picks the folder
    }
    return Cp1250ToUtf8(name) + extension;
}

TapeBrowser::PopupItems TapeBrowser::GetPopupItems(const RowRuns& selected) const
{
    PopupItems p;
    const std::optional<TapeBlock> first = selected.empty() ? std::nullopt : BlockAt(selected.front());
    const bool one = first && selected.size() == 1;
    const bool header = one && first->hasHeader;
    p.addFileAsHeaderBlock = p.addFileAsHeadless = p.createFromTxt = editMode_;
    p.editHead = header && editMode_;
    p.repairBlockCrc = header && first->bodySumBad && editMode_;
    // A length of FFFFh leaves no room for the byte a headless block would gain.
    p.toHeadless = header && HeadlessLengthOf(*first) <= 0xFFFF && editMode_;
    p.toHeader = one && !first->hasHeader && editMode_;
    p.delSel = first && editMode_;
    p.saveAsPtp = first.has_value();
    p.saveAsRaw = one;
    p.saveAsTxt = p.saveAsRom = one && IsBasicBlock(*first);
    p.saveAsPmd = first && CanSaveAsPmd(blocks_, selected);
    return p;
}

void TapeBrowser::NewTape()
{
    CarryOutKept();
    playDown_ = false;
    restartPending_ = false;
    ResetProgress(0);
    changed_ = false;
    current_.SetPath({});
    saveEnabled_ = false;
    FreeTape();
    ui_.ListChanged();
}

bool TapeBrowser::AddTape()
{
    if (!editMode_)
        return false;
    handshake_.SetWindowState(TapeHandshake::kBusy);
    std::string path = current_.Path();
    const bool chosen = ui_.ChooseTapeToOpen(path);
    handshake_.SetWindowState(TapeHandshake::kIdle);
    if (!chosen)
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

bool TapeBrowser::AddFile(int kind, const ImportedProgram& program)
{
    const bool imported = kind == kAddImportedBasic;
    std::string path = program.file;
    // The import's temporary file is ours until a block takes it.
    auto dropImport = [&] {
        if (imported)
            RemoveRegularFile(path);
    };
    if (!editMode_) {
        dropImport();
        return false;
    }
    if (!imported) {
        handshake_.SetWindowState(TapeHandshake::kBusy);
        const bool chosen = ui_.ChooseFileToAdd(path);
        handshake_.SetWindowState(TapeHandshake::kIdle);
        if (!chosen)
            return false;
    }
    // What the messages and the offered name speak of: the file chosen, or the text the program
    // was made from, as the user knows nothing of the temporary file.
    const std::string& named = imported ? program.text : path;
    // Read once, here: the block keeps these bytes, whatever becomes of the file.
    TapeSourcePtr source;
    switch (ReadSourceFile(path, kLargestBlockFile, source, imported)) {
    case SourceRead::kOk:
        break;
    case SourceRead::kCannotOpen:
        ui_.ShowWarning("err.OpenTape.Title", "err.OpenTape.Message", named);
        dropImport();
        return false;
    case SourceRead::kTooLong:
        ui_.ShowWarning("err.AddFile.Title", "err.AddFile.Message", named, std::to_string(kLargestBlockFile));
        dropImport();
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
        // A header's length counts the data bytes minus one: there must be one.
        if (size == 0) {
            ui_.ShowWarning("err.EmptyBlock.Title", "err.EmptyBlock.Message", named);
            dropImport();
            return false;
        }
        handshake_.SetWindowState(TapeHandshake::kPause);
        TapeBrowserUi::HeaderFields fields;
        fields.number = "00";
        fields.type = imported ? ">" : "?";
        fields.name = TapeHeaderForm::NameForFile(named);
        fields.start = imported ? kBasicProgramStart : 0;
        fields.length = static_cast<uint16_t>(size - 1);
        fields.typeAndStartEnabled = !imported;
        if (!ui_.EditHeader(fields)) {
            dropImport();
            handshake_.SetWindowState(TapeHandshake::kResume);
            return false;
        }
        static_cast<PtpHeader&>(block) = HeaderOf(fields);
        block.hasHeader = true;
        block.bodySum = ByteSum(data.data(), data.size());
    }
    blocks_.push_back(std::move(block));
    ListEdited(true);
    handshake_.SetWindowState(TapeHandshake::kResume);
    return true;
}

void TapeBrowser::DeleteBlocks(const RowRuns& selected)
{
    if (!editMode_ || selected.empty())
        return;
    for (std::string& source : EraseBlocks(blocks_, selected))
        discardedSources_.push_back(std::move(source));
    ListEdited(true);
}

RowRuns TapeBrowser::MoveBlocks(const RowRuns& selected, bool down)
{
    if (!editMode_)
        return selected;
    RowRuns moved = MoveSelectedBlocks(blocks_, selected, down);
    if (moved != selected)
        ListEdited(true);
    return moved;
}

int TapeBrowser::FirstRowAfterMove(int first, int count, int visibleRows)
{
    if (count > visibleRows)
        return first;
    return std::max(0, first - (visibleRows - count) / 2);
}

bool TapeBrowser::SaveTape()
{
    if (!editMode_)
        return false;
    handshake_.SetWindowState(TapeHandshake::kBusy);
    std::string path = current_.Path();
    bool saved = false;
    if (ui_.ChooseTapeToSave(path)) {
        TapeFileIdentity file;
        TapeBlockList asRead;
        const TapeResult written = SaveList(path, blocks_, TapeFormat::kPtp, file, &asRead);
        if (written.ok()) {
            // The tape saved is shown as the file written reads back (a list saved into a pipe or
            // a device as its copy does, under the current tape's name); edit mode stays.
            saveEnabled_ = false;
            if (current_.TakeSaved(path, blocks_, file, asRead))
                ShowTape(std::move(asRead));
            else
                ShowListAsSaved();
            saved = true;
        } else {
            ReportWriteFailure(written);   // the list, the tape's name and the changes stay
        }
    }
    handshake_.SetWindowState(TapeHandshake::kIdle);
    return saved;
}

bool TapeBrowser::EditHeader(int index)
{
    std::optional<TapeBlock> block = BlockAt(index);
    if (!editMode_ || !block || !block->hasHeader)
        return false;
    handshake_.SetWindowState(TapeHandshake::kPause);
    TapeBrowserUi::HeaderFields fields;
    fields.number = TapeHeaderForm::NumberText(block->number);
    fields.type = TapeHeaderForm::TypeText(block->type);
    fields.name = TapeHeaderForm::NameText(block->name);
    fields.start = block->start;
    fields.length = block->length;
    const bool ok = ui_.EditHeader(fields);
    if (ok) {
        // The header-sum mark stays until the tape is read again; the header written is right.
        static_cast<PtpHeader&>(*block) = HeaderOf(fields);
        blocks_.Set(static_cast<size_t>(index), *block);
        changed_ = true;
        saveEnabled_ = true;
        ui_.RowChanged(index);
    }
    handshake_.SetWindowState(TapeHandshake::kResume);
    return ok;
}

void TapeBrowser::RepairBlockSum(int index)
{
    std::optional<TapeBlock> block = BlockAt(index);
    if (!editMode_ || !block || !block->hasHeader)
        return;
    block->bodySumBad = false;
    block->repaired = true;
    blocks_.Set(static_cast<size_t>(index), *block);
    changed_ = true;
    ui_.RowChanged(index);
}

void TapeBrowser::ToHeadless(int index)
{
    std::optional<TapeBlock> block = BlockAt(index);
    if (!editMode_ || !block || !block->hasHeader)
        return;
    // The source stays.
    const int dataLength = HeadlessLengthOf(*block);
    if (dataLength > 0xFFFF)
        return;
    static_cast<PtpHeader&>(*block) = PtpHeader();
    block->length = static_cast<uint16_t>(dataLength);
    block->hasHeader = false;
    block->bodySum = 0;
    block->headerOffset = 0;
    block->headerSumBad = block->bodySumBad = block->repaired = block->addedFromFile = false;
    block->actualLength = -1;
    block->bodyDisagrees = false;
    blocks_.Set(static_cast<size_t>(index), *block);
    ListEdited(true);
}

bool TapeBrowser::ToHeader(int index)
{
    const std::optional<TapeBlock> block = BlockAt(index);
    if (!editMode_ || !block || block->hasHeader)
        return false;
    if (block->length == 0) {
        ui_.ShowWarning("err.EmptyBlock.Title", "err.EmptyBlock.Message", block->SourceFile());
        return false;
    }
    handshake_.SetWindowState(TapeHandshake::kPause);
    TapeBrowserUi::HeaderFields fields;
    fields.number = "00";
    fields.type = "?";
    fields.name = "HEADLESS";
    fields.start = block->start;
    fields.length = static_cast<uint16_t>(block->length - 1);
    std::vector<uint8_t> data;
    const bool ok = ui_.EditHeader(fields) && ReadBody(*block, data);
    if (ok) {
        TapeBlock header = *block;
        static_cast<PtpHeader&>(header) = HeaderOf(fields);
        header.hasHeader = true;
        header.bodySum = ByteSum(data.data(), data.size());
        header.headerSumBad = header.bodySumBad = header.repaired = false;
        header.addedFromFile = true;   // the source holds no checksum byte after the data
        header.actualLength = -1;
        header.bodyDisagrees = false;
        blocks_.Set(static_cast<size_t>(index), header);
        ListEdited(true);
    }
    handshake_.SetWindowState(TapeHandshake::kResume);
    return ok;
}

bool TapeBrowser::SaveSelection(const RowRuns& selected, TapeFormat format)
{
    // Copies name the same sources; writing deletes none, so the tape keeps its temporary files.
    const RowRuns rows = selected.Within(BlockCount());
    TapeBlockList copies;
    for (int index : rows)
        copies.push_back(blocks_[static_cast<size_t>(index)]);
    if (copies.empty())
        return false;
    handshake_.SetWindowState(TapeHandshake::kBusy);
    std::string path;
    const bool chosen = ui_.ChooseFileToSave(
        format == TapeFormat::kPtp ? TapeBrowserUi::SaveDialog::kSelectionPtp : TapeBrowserUi::SaveDialog::kSelectionPmd,
        path);
    handshake_.SetWindowState(TapeHandshake::kIdle);
    if (!chosen)
        return false;
    TapeFileIdentity file;
    const TapeResult written = SaveList(path, copies, format, file, nullptr, &rows);
    if (!written.ok())
        ReportWriteFailure(written);
    return written.ok();
}

// The commands that only read a block work on a copy of it: a recorded block appended while
// their dialog is open reloads the list.

bool TapeBrowser::SaveRawData(int index)
{
    const std::optional<TapeBlock> found = BlockAt(index);
    if (!found)
        return false;
    const TapeBlock block = *found;
    handshake_.SetWindowState(TapeHandshake::kPause);
    std::string path;
    std::vector<uint8_t> bytes;
    bool saved = false;
    // The body the block holds: one found shorter or longer than its header says, as it was found.
    if (ui_.ChooseFileToSave(TapeBrowserUi::SaveDialog::kRawData, path) &&
        ReadBody(block, bytes, block.FoundLength())) {
        saved = WriteNewFile(path, bytes);
        if (!saved)
            ui_.ShowError("err.CreateFile.Title", "err.CreateFile.Message", path);
    }
    handshake_.SetWindowState(TapeHandshake::kResume);
    return saved;
}

bool TapeBrowser::SaveBasicText(int index)
{
    const std::optional<TapeBlock> found = BlockAt(index);
    if (!found || !IsBasicBlock(*found))
        return false;
    const TapeBlock block = *found;
    handshake_.SetWindowState(TapeHandshake::kPause);
    std::string path = DefaultFileName(block, ".txt");
    std::vector<uint8_t> body;
    bool saved = false;
    if (ui_.ChooseFileToSave(TapeBrowserUi::SaveDialog::kBasicText, path) && ReadBody(block, body)) {
        ui_.ShowBusy(true);
        // the data without the body's checksum byte
        const std::vector<std::string> lines = DetokenizeBasic(std::span(body.data(), body.size() - 1));
        FileStream out;
        if (out.Create(path)) {
            for (const std::string& line : lines)
                StreamWriteLine(out, line, false, true);
            saved = out.Commit();
        }
        ui_.ShowBusy(false);
        if (!saved)
            ui_.ShowWarning("err.CreateFile.Title", "err.CreateFile.Message", path);
    }
    handshake_.SetWindowState(TapeHandshake::kResume);
    return saved;
}

bool TapeBrowser::SaveBasicRom(int index, int loader)
{
    const std::optional<TapeBlock> found = BlockAt(index);
    if (!found || !IsBasicBlock(*found) || loader < static_cast<int>(BasicRomLoader::kV1) ||
        loader > static_cast<int>(BasicRomLoader::kV2V3))
        return false;
    const TapeBlock block = *found;
    handshake_.SetWindowState(TapeHandshake::kPause);
    std::string path = DefaultFileName(block, ".rmm");
    std::vector<uint8_t> body;
    bool saved = false;
    if (ui_.ChooseFileToSave(TapeBrowserUi::SaveDialog::kBasicRom, path) && ReadBody(block, body)) {
        saved = WriteNewFile(path, BasicRomImage(loader, std::span(body.data(), body.size() - 1)));
        if (!saved)
            ui_.ShowError("err.CreateFile.Title", "err.CreateFile.Message", path);
    }
    handshake_.SetWindowState(TapeHandshake::kResume);
    return saved;
}

bool TapeBrowser::ImportBasicText()
{
    if (!editMode_)
        return false;
    handshake_.SetWindowState(TapeHandshake::kBusy);
    std::string textFile;
    if (!ui_.ChooseTextFile(textFile)) {
        handshake_.SetWindowState(TapeHandshake::kIdle);
        return false;
    }
    handshake_.SetWindowState(TapeHandshake::kPause);
    const std::string temporary = ImportToTemporaryFile(textFile);
    handshake_.SetWindowState(TapeHandshake::kResume);
    return !temporary.empty() && AddFile(kAddImportedBasic, {temporary, textFile});
}

std::string TapeBrowser::ImportToTemporaryFile(const std::string& textFile)
{
    FileStream text;
    if (!text.OpenRead(textFile)) {
        ui_.ShowWarning("err.OpenTape.Title", "err.OpenTape.Message", textFile);
        return {};
    }
    ui_.ShowBusy(true);
    const BasicImport import = ImportBasic(text);
    text.Close();
    switch (import.stop) {
    case BasicImportStop::kNone:
        break;
    case BasicImportStop::kTextTooLarge:
        ui_.ShowBusy(false);
        ui_.ShowWarning("err.BasicTextTooLarge.Title", "err.BasicTextTooLarge.Message", textFile,
                        std::to_string(kBasicMostText));
        return {};
    case BasicImportStop::kProgramTooLarge:
        ui_.ShowBusy(false);
        ui_.ShowWarning("err.BasicProgramTooLarge.Title", "err.BasicProgramTooLarge.Message", textFile,
                        std::to_string(import.line));
        return {};
    case BasicImportStop::kZeroByte:
        ui_.ShowBusy(false);
        ui_.ShowWarning("err.BasicZeroByte.Title", "err.BasicZeroByte.Message", textFile, std::to_string(import.line));
        return {};
    }
    if (!import.log.empty()) {
        const std::string logFile = textFile + ".log";
        const bool logged = WriteImportLog(logFile, import);
        ui_.ShowBusy(false);
        if (!logged) {
            ui_.ShowWarning("err.CreateFile.Title", "err.CreateFile.Message", logFile);
            return {};
        }
        switch (ui_.AskImportLog(textFile, logFile)) {
        case TapeBrowserUi::Answer::kYes:
            break;
        case TapeBrowserUi::Answer::kNo:
            // Without a viewer the user learns where the list lies.
            if (!ui_.OpenUrl(logFile))
                ui_.ShowError("err.ShowImportLog.Title", "err.ShowImportLog.Message", logFile);
            return {};
        case TapeBrowserUi::Answer::kCancel:
            return {};
        }
        ui_.ShowBusy(true);
    }
    // The program's file is this program's own, in the temporary folder, not beside the text:
    // nobody else may put anything at its name before the block is made from it, and the block
    // owns it until the list goes.
    std::string temporary;
    std::FILE* file = CreateOwnTemporaryFile("zv-basic", temporary);
    bool written = file != nullptr && std::fwrite(import.program.data(), 1, import.program.size(), file) ==
                                          import.program.size();
    if (file != nullptr && std::fclose(file) != 0)
        written = false;
    if (file != nullptr && !written)
        RemoveRegularFile(temporary);
    ui_.ShowBusy(false);
    if (!written) {
        ui_.ShowError("err.CreateFile.Title", "err.CreateFile.Message", temporary);
        return {};
    }
    return temporary;
}

bool TapeBrowser::WriteImportLog(const std::string& logPath, const BasicImport& import)
{
    std::string text;
    for (const BasicImportNote& note : import.log)
        text += LangTextArgs(kSection, note.key, std::to_string(note.line), std::to_string(note.previous));
    if (import.notesLeftOut != 0)
        text += LangCount(kSection, "err.ImportBasic.MoreNotes", int64_t(import.notesLeftOut));
    FileStream out;
    // Named after the text, not by the user: a link or a second name planted there is no file of
    // theirs to write.
    if (!out.Create(logPath, {.derivedName = true}))
        return false;
    StreamWriteLine(out, text, true, false);
    return out.Commit();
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
    bool start;
    std::string what;
    {
        std::lock_guard lock(playMutex_);
        if (!tape_ || playIndex_ < 0)
            return false;
        error = PrepareRecord(playIndex_, true, bytes);
        // A record of no bytes under the cursor counts as played, as one the play comes to does.
        start = error == PlayError::kNone && (!bytes.empty() || MoveToNextRecord(bytes, error));
        if (start) {
            fastLoad_ = flash_;
            playing_ = true;
            playLength_ = static_cast<int>(bytes.size());
            tape_->RequestStartBlock(std::move(bytes),
                                     headerPart_ ? IifTape::HeaderRecord::kYes : IifTape::HeaderRecord::kNo,
                                     fastLoad_ ? IifTape::FastLoad::kOn : IifTape::FastLoad::kOff,
                                     IifTape::StartedBy::kUser);
        } else if (error != PlayError::kNone) {
            what = ErrorSubject(playIndex_, error);
        }
    }
    if (error != PlayError::kNone)
        ShowPlayError(error, what);
    if (!start) {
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
    const TapeBlock block = blocks_[static_cast<size_t>(index)];
    // The body the block holds, as a save writes it: one shorter or longer than its header says
    // plays as it was found, never with bytes of the records after it.
    const std::optional<int32_t> found = block.FoundLength();
    // A body of FFFEh or FFFFh plus its sum does not fit the 16-bit count of a tape record;
    // such a block is refused before its header is sent.
    if (block.OwnBodySize() > static_cast<int>(kPtpMaxRecordLength))
        return PlayError::kTooLong;
    if (headerPart && block.hasHeader) {
        headerPart_ = true;
        // The body must be whole for it to follow the header.
        if (!HasWholeBody(block, found))
            return PlayError::kUnreadable;
        bytes = HeaderPartBytes(block);
        return PlayError::kNone;
    }
    headerPart_ = false;
    if (!ReadBodyBytes(block, true, bytes, found).ok())
        return PlayError::kUnreadable;
    return PlayError::kNone;
}

// What the message about a block names: its name when it is too long, else its file.
std::string TapeBrowser::ErrorSubject(int index, PlayError error) const
{
    const TapeBlock block = blocks_[static_cast<size_t>(index)];
    if (error != PlayError::kTooLong)
        return block.SourceFile();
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
    CarryOutKept();
}

void TapeBrowser::CarryOutKept()
{
    if (!CommandUnderWay::Any())
        handshake_.CarryOutKept();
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
    // While a command's box is open only the progress moves: the stop, its error box and the
    // restart of Play wait for a call after the box, Play staying down until then.
    if (!CommandUnderWay::Any())
        TakeEmulationStop();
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

void TapeBrowser::TakeEmulationStop()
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
        CarryOutKept();
    }
    if (error != PlayError::kNone)
        ShowPlayError(error, what);
    if (restartPending_ && playDown_ && idle) {
        restartPending_ = false;
        StartAtCursor();
    }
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
        PlayError error;
        if (MoveToNextRecord(work_, error))
            tape_->StartBlock(work_.data(), static_cast<int>(work_.size()),
                              headerPart_ ? IifTape::HeaderRecord::kYes : IifTape::HeaderRecord::kNo,
                              fastLoad_ ? IifTape::FastLoad::kOn : IifTape::FastLoad::kOff,
                              IifTape::StartedBy::kBrowser);
        else
            StopFromEmulation(error, error == PlayError::kNone ? std::string() : ErrorSubject(playIndex_, error));
    }
    ui_.PlayChanged();
}

// Under the play mutex, after the record last handed over (a header part when headerPart_):
// the next record into bytes, the play cursor on its block; false where playing stops (the
// auto-stop point, the tape's end, or the record's error). A record of no bytes (the body of a
// block cut before its body came, an empty headless block) gives the interface nothing to send,
// and so no end to report: it counts as played at once.
bool TapeBrowser::MoveToNextRecord(std::vector<uint8_t>& bytes, PlayError& error)
{
    error = PlayError::kNone;
    do {
        int index = playIndex_;
        const bool body = headerPart_;
        if (!body) {
            // The body of the same block follows its header part; after a body the next block.
            index = playIndex_ + 1 < BlockCount() ? playIndex_ + 1 : 0;
            playIndex_ = index;
            const int choice = autoStop_;
            if (index == 0 || (choice == kStopAtCursor && index == listCursor_) ||
                (choice == kStopAtNextHeader && blocks_.HasHeader(static_cast<size_t>(index))))
                return false;
        }
        error = PrepareRecord(index, !body, bytes);
        if (error != PlayError::kNone)
            return false;
        playLength_ = static_cast<int>(bytes.size());
    } while (bytes.empty());
    return true;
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
        ui_.ShowError("err.SaveTape.Title", "err.SaveTape.Message", current_.Path());
        return false;
    }
    std::string path = current_.Path();
    if (!ui_.ChooseTapeToRecordInto(path))
        return false;
    TapeAppendCheck check;
    switch (LookAtRecordTape(path, nullptr, &check)) {
    case RecordTape::kPtp:
        break;
    case RecordTape::kPmd:
        // Records appended to a PMD tape would read back as one headless block of garbage.
        ui_.ShowError("err.RecordPmd.Title", "err.RecordPmd.Message", path);
        return false;
    case RecordTape::kAboveTapeLimit:
        ShowUnreadTape(path, SourceRead::kTooLong);
        return false;
    case RecordTape::kReadsOnlyPart:
        ShowAppendNotRead(path, check);
        return false;
    }
    // A tape the file holds stays: the block goes after it.
    if (check.held > 0 &&
        ui_.AskSaveAnyway("err.RecordAppend.Title", "err.RecordAppend.Message", path, {}) != TapeBrowserUi::Answer::kYes)
        return false;
    // The list shown holds nothing of the file yet.
    current_.SetPath(path);
    playDown_ = false;
    restartPending_ = false;
    ResetProgress(0);
    FreeTape();
    changed_ = false;
    ui_.ListChanged();
    return true;
}

std::vector<uint8_t> TapeBrowser::RecordedBlock() const
{
    std::lock_guard lock(playMutex_);
    if (!tape_)
        return {};
    const uint8_t* bytes = nullptr;
    const int count = tape_->GetRecordedBlock(bytes);
    return std::vector<uint8_t>(bytes, bytes + std::max(count, 0));
}

bool TapeBrowser::AppendToTape(const uint8_t* bytes, int count)
{
    if (editMode_) {
        ui_.ShowError("err.SaveTape.Title", "err.SaveTape.Message", current_.Path());
        return false;
    }
    const std::string path = current_.Path();
    if (!bytes) {
        std::lock_guard lock(playMutex_);
        if (!tape_)
            return false;
        count = tape_->GetRecordedBlock(bytes);
    }
    const size_t length = count > 0 ? static_cast<size_t>(count) : 0;
    // A short write leaves the tape as it was, not with half a block at its end.
    TapeFileIdentity before;
    TapeFileIdentity after;
    TapeAppendCheck readBack;
    const TapeAppend appended = AppendToTapeFile(path, bytes, length, nullptr, &after, &before, &readBack);
    if (before.exists)
        current_.Appended(before, bytes, appended == TapeAppend::kAppended ? length : 0, after);
    switch (appended) {
    case TapeAppend::kAppended:
        break;
    case TapeAppend::kAboveTapeLimit:
        ShowOverTapeLimit(path);
        return false;
    case TapeAppend::kPmdTape:
        ui_.ShowError("err.RecordPmd.Title", "err.RecordPmd.Message", path);
        return false;
    case TapeAppend::kNotReadBack:
        ShowAppendNotRead(path, readBack);
        return false;
    case TapeAppend::kFailed:
    case TapeAppend::kNotTheTape:
        ui_.ShowError("err.CreateFile.Title", "err.CreateFile.Message", path);
        return false;
    }
    ShowAppended();
    return true;
}

void TapeBrowser::TellCutSave(const std::vector<uint8_t>& cut)
{
    constexpr size_t kBodyCount = 2 + kHeaderRecordLength;
    if (cut.size() < kBodyCount + 2)
        return;
    TapeBlock block;
    block.hasHeader = true;
    block.FromBytes(cut.data() + 2 + kTapePreambleLength);
    std::string caption = BlockCaption(block);
    caption.erase(caption.find_last_not_of(' ') + 1);
    const int came = cut[kBodyCount] | (cut[kBodyCount + 1] << 8);
    ui_.ShowWarning("err.SaveCut.Title", "err.SaveCut.Message", caption,
                    LangTextArgs(kSection, "text.SaveCut.Bytes", std::to_string(came),
                                 std::to_string(block.BodySize())));
}

void TapeBrowser::ShowAppended()
{
    // The emulation thread reads the list only while a tape plays: it stops before the list
    // changes, as at any reload.
    StopPlaying();
    TapeBlockList blocks = std::move(blocks_);
    if (current_.TakeAppended(blocks)) {
        ShowTape(std::move(blocks));
        return;
    }
    blocks_ = std::move(blocks);
    // The file appended to is the tape shown now, also in place of a kept one.
    current_.SetPath(current_.Path());
    ToggleEditMode(EditRequest::kRefresh);
}
