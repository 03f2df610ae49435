#pragma once
// The disassembler window's logic: the area list as the window edits it (adding from the
// fields, deleting, the list file) and writing the disassembly of the listed areas to a file.
// TFormDisass is the window over it; the debugger hands it its radix and letter case each
// time it shows, and the memory and notation at the moment of writing.
//
// Files are written whole through a temporary file: a failure leaves the old file as it was
// and shows "err.Disass2", never the message of a finished disassembly.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "disass_areas.h"
#include "disass_writer.h"

// What the logic asks of its window.
class DisassemblerUi {
public:
    // The open or save dialog of the window's section, starting in the program folder; false
    // when cancelled.
    virtual bool ChooseFile(bool save, std::string& path) = 0;
    // A box from a pair of keys of the window's section: the warning icon, or the information
    // icon; arg replaces "%1" and arg2 "%2".
    virtual void ShowMessage(std::string_view titleKey, std::string_view messageKey, bool information,
                             std::string_view arg, std::string_view arg2 = {}) = 0;
    virtual void ShowBusy(bool busy) = 0;

protected:
    ~DisassemblerUi() = default;
};

class Disassembler {
public:
    static constexpr const char* kSection = "FormDisass";
    // The areas of one disassembly together: 16 times the address space, where a whole program
    // covers it once, so that the text written stays within some tens of megabytes.
    static constexpr int64_t kLongestDisassembly = 0x100000;

    Disassembler();

    DisassAreaList& List() { return list_; }
    const std::vector<DisassArea>& Areas() const { return list_.Areas(); }

    bool Decimal() const { return decimal_; }
    void SetDecimal(bool decimal) { decimal_ = decimal; }
    bool UpperCase() const { return upperCase_; }
    void SetUpperCase(bool upper) { upperCase_ = upper; }

    // The combo box texts of the five kinds; the first is the language's, once it gives one.
    const std::array<std::string, kAreaTypes>& TypeNames() const { return typeNames_; }
    // Takes "text.CbAs.type1" when the language file has it.
    void ApplyCodeTypeName();

    // Adds the area of the fields (-1: a field that held no number); the index it took, or -1
    // after "err.AddItem" when a value is missing or the start lies after the end, or after
    // "err.ListFull" when the list holds its most areas.
    int Add(int from, int to, int offset, int type, bool dwLabelChecked, DisassemblerUi& ui);
    // The list view's cells of a row: from, to, offset, kind, and for a word area whether its
    // values may be labels.
    std::array<std::string, 5> RowTexts(int row) const;

    // The list file: saving asks for the file and refuses an empty list; loading replaces the
    // list, keeping the records before a bad one.
    bool SaveList(DisassemblerUi& ui);
    bool LoadList(DisassemblerUi& ui);

    // Writes the disassembly of every area into a file the user chooses, a piece at a time as it
    // is made. Refused with "err.Disass4" before the file is asked for when the areas together
    // are longer than kLongestDisassembly. copyMemory fills the image the areas are read from; it
    // runs once the file is chosen.
    bool Disassemble(DisassemblerUi& ui, const DisassOptions& options,
                     const std::function<void(MemoryImage&)>& copyMemory);

private:
    // The file a list or a disassembly goes to; false after "err.Disass1" for an empty list,
    // or when the dialog is cancelled.
    bool ChooseOutput(DisassemblerUi& ui, std::string& path) const;

    DisassAreaList list_;
    bool decimal_ = false;
    bool upperCase_ = false;
    std::array<std::string, kAreaTypes> typeNames_;
};
