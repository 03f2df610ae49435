/*
 * Holds the disassembler window's logic over a DisassAreaList: Add checks the field values before
 * inserting, RowTexts formats a row for the list view, SaveList and LoadList move the list through
 * a file, and Disassemble streams WriteDisassembly into an output file. Every refusal goes through
 * the DisassemblerUi's ShowMessage with a title and message key pair and returns false or -1.
 * Saving and disassembling share ChooseOutput, so an empty list is refused before any dialog
 * opens. Output goes through OutputFile, which is committed only when everything was written and
 * discarded otherwise.
 */
#include "disassembler.h"

#include <memory>

#include "common/app_paths.h"
#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/output_files.h"
#include "common/text_stream.h"
#include "debugger_text.h"

// The names are indexed by area kind; the code kind starts empty and gets its text only from
// ApplyCodeTypeName.
Disassembler::Disassembler() : typeNames_{"", "DB n8", "DB 'text'", "DW n16", "DS n16"} {}

void Disassembler::ApplyCodeTypeName()
{
    // An empty text leaves the previous name in place.
    const std::string name = LangText(kSection, "text.CbAs.type1");
    if (!name.empty())
        typeNames_[kAreaCode] = name;
}

int Disassembler::Add(int from, int to, int offset, int type, bool dwLabelChecked, DisassemblerUi& ui)
{
    auto valid = [](int value) { return value >= 0 && value <= 0xFFFF; };
    // Fields that held no number arrive as -1, so one range test covers both missing and
    // out-of-range values; for example from 6 and to 5 is refused, and so is to 10000h.
    if (!valid(from) || !valid(to) || !valid(offset) || from > to || type < 0 || type >= kAreaTypes) {
        ui.ShowMessage("err.AddItem.Title", "err.AddItem.Message", false, {});
        return -1;
    }
    // This is checked after the values, so a bad field reports err.AddItem even when the list is
    // full.
    if (list_.Full()) {
        ui.ShowMessage("err.ListFull.Title", "err.ListFull.Message", false, std::to_string(DisassAreaList::kMostAreas));
        return -1;
    }
    // The label flag is kept only for word areas, whatever the checkbox says; Insert's result is
    // the index the area took.
    return list_.Insert({from, to, offset, type, type == kAreaWords && dwLabelChecked});
}

std::array<std::string, 5> Disassembler::RowTexts(int row) const
{
    // at() throws for a row outside the list rather than reading past it.
    const DisassArea& a = list_.Areas().at(size_t(row));
    std::string label;
    if (a.type == kAreaWords)
        label = LangText(kSection, a.dwLabel ? "text.LvList.Yes" : "text.LvList.No");
    // decimal_ picks the radix; the tests show "#8000" in hexadecimal and "32768" in decimal, with
    // offset 0 shown as "00000".
    return {PaddedWord(a.from, decimal_), PaddedWord(a.to, decimal_), PaddedWord(a.offset, decimal_),
            typeNames_[size_t(a.type)], label};
}

bool Disassembler::ChooseOutput(DisassemblerUi& ui, std::string& path) const
{
    if (list_.Empty()) {
        ui.ShowMessage("err.Disass1.Title", "err.Disass1.Message", false, {});
        return false;
    }
    path = AppDir;
    return ui.ChooseFile(true, path);
}

bool Disassembler::SaveList(DisassemblerUi& ui)
{
    std::string path;
    if (!ChooseOutput(ui, path))
        return false;
    // The whole list text is made before the file is opened.
    const std::string text = list_.FileText();
    // A file that cannot be opened shows err.Disass2; a failed write shows err.Disass5.
    OutputFile out(path, OutputFile::Mode::kReplace);
    if (!out.IsOpen()) {
        ui.ShowMessage("err.Disass2.Title", "err.Disass2.Message", false, {});
        return false;
    }
    // Made and not written to its end (a full disk): told as the disassembly's file is, once what
    // was written is gone.
    if (!out.Write(text.data(), text.size()) || !out.Commit()) {
        out.Discard();
        ui.ShowMessage("err.Disass5.Title", "err.Disass5.Message", false, {});
        return false;
    }
    return true;
}

bool Disassembler::LoadList(DisassemblerUi& ui)
{
    std::string path = AppDir;
    if (!ui.ChooseFile(false, path))
        return false;
    FileStream file;
    if (!file.OpenRead(path)) {
        ui.ShowMessage("err.OpenList1.Title", "err.OpenList1.Message", false, {});
        return false;
    }
    const AreaFileRead read = list_.Load(file);
    if (read.full) {
        ui.ShowMessage("err.OpenList3.Title", "err.OpenList3.Message", false, std::to_string(DisassAreaList::kMostAreas),
                       std::to_string(read.line));
        return false;
    }
    if (read.beyondBytes) {
        ui.ShowMessage("err.OpenList4.Title", "err.OpenList4.Message", false, std::to_string(DisassAreaList::kMostBytes),
                       std::to_string(read.line));
        return false;
    }
    if (read.line != 0) {
        ui.ShowMessage("err.OpenList2.Title", "err.OpenList2.Message", false, std::to_string(read.line));
        return false;
    }
    return true;
}

bool Disassembler::Disassemble(DisassemblerUi& ui, const DisassOptions& options,
                               const std::function<void(MemoryImage&)>& copyMemory)
{
    // This runs before ChooseOutput, so a list that is too long never opens a dialog. Sixteen
    // whole areas of 10000h bytes give exactly 100000h and pass; one more byte is refused.
    if (list_.TotalLength() > kLongestDisassembly) {
        ui.ShowMessage("err.Disass4.Title", "err.Disass4.Message", false, std::to_string(kLongestDisassembly));
        return false;
    }
    std::string path;
    if (!ChooseOutput(ui, path))
        return false;
    ui.ShowBusy(true);
    // The 64 KB image is held on the heap; without copyMemory it stays all FFh.
    auto memory = std::make_unique<MemoryImage>();
    // Runs after the dialog, so the image is the memory as it is at the moment of writing.
    if (copyMemory)
        copyMemory(*memory);
    bool created = false;
    bool written = false;
    {
        // The block ends out's life before the busy state is cleared and before any box shows.
        OutputFile out(path, OutputFile::Mode::kReplace);
        created = out.IsOpen();
        // Short-circuiting skips the writing when the file was not made, and Commit runs only when
        // every piece was accepted; a piece that Write refuses stops WriteDisassembly.
        written = created &&
                  WriteDisassembly(list_.Areas(), *memory, options,
                                   [&out](std::string_view piece) { return out.Write(piece.data(), piece.size()); }) &&
                  out.Commit();
        // What was written of a failed output goes before the box: on a full disk it would keep
        // the disk full while the box waits.
        if (!written)
            out.Discard();
    }
    ui.ShowBusy(false);
    // created separates a file that could not be made (Disass2) from one that could not be written
    // (Disass5).
    if (!created) {
        ui.ShowMessage("err.Disass2.Title", "err.Disass2.Message", false, {});
        return false;
    }
    if (!written) {
        ui.ShowMessage("err.Disass5.Title", "err.Disass5.Message", false, {});
        return false;
    }
    ui.ShowMessage("err.Disass3.Title", "err.Disass3.Message", true, {});
    return true;
}
