/*
 * Turns the areas of an emulated memory image into 8080 assembly text, handed to a sink in pieces.
 * WriteDisassembly runs one Writer. With labels on, the Writer first walks every area twice: once
 * to mark where instructions and data areas start, then to mark which of those starts are named by
 * a three-byte target operand, a restart or a flagged word area. Line prefixes and operands read
 * those marks. Each area is then written by its kind and followed by a blank line. Output gathers
 * in a buffer that is handed on whenever it reaches kDisassemblyPiece bytes; once the sink refuses
 * a piece, nothing more is written and the result is false.
 */
#include "disass_writer.h"

#include <algorithm>
#include <bitset>
#include <cctype>

#include "ChipCpu8080.h"
#include "Cpu8080Tables.h"
#include "common/number_text.h"
#include "debugger_text.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr int kTextRowLimit = 32;   // a text row takes bytes while its operand is shorter

// RST n is 11nnn111b, so the mask keeps the bits that never vary; opcode & 38h is then the vector,
// for example CFh gives 08h.
bool IsRestart(uint8_t opcode) { return (opcode & 0xC7) == 0xC7; }

// LXI, SHLD, LHLD, STA, LDA and LXI SP carry a data word, not a target.
bool CarriesDataWord(uint8_t opcode)
{
    switch (opcode) {
    case 0x01: case 0x11: case 0x21: case 0x22: case 0x2A: case 0x31: case 0x32: case 0x3A:
        return true;
    default:
        return false;
    }
}

// JMP, RET, PCHL and their aliases end a block.
bool EndsBlock(uint8_t opcode)
{
    // WriteCodeArea adds a blank line after each of these.
    return opcode == 0xC3 || opcode == 0xCB || opcode == 0xC9 || opcode == 0xD9 || opcode == 0xE9;
}

std::string Hex2(int value) { return FormatNumber(value, NumberStyle::Byte | NumberStyle::Hex); }
std::string Hex4(int value) { return FormatNumber(value, NumberStyle::Word | NumberStyle::Hex); }

class Writer {
public:
    Writer(const std::vector<DisassArea>& areas, const MemoryImage& memory, const DisassOptions& options,
           const DisassemblySink& sink)
        : areas_(areas), memory_(memory), options_(options), sink_(sink)
    {
        // The buffer is handed on as soon as it reaches kDisassemblyPiece, so it passes that size
        // only by the last text added.
        out_.reserve(kDisassemblyPiece + 256);
    }

    bool Run()
    {
        // The marks must be complete before any line is written, since Prefix and DataReference
        // read them.
        if (options_.labels)
            CollectLabels();
        for (const DisassArea& area : areas_) {
            switch (area.type) {
            case kAreaCode: WriteCodeArea(area); break;
            case kAreaBytes: WriteByteArea(area); break;
            case kAreaText: WriteTextArea(area); break;
            case kAreaWords: WriteWordArea(area); break;
            // kAreaSpace and any other type value are written as reserved space.
            default: WriteSpaceArea(area); break;
            }
            Add(kLineEnd);
            // A refusal may come from Add in the middle of an area; that area's loop stops there,
            // and this check ends the run.
            if (refused_)
                return false;
        }
        return Hand();
    }

private:
    // The hex byte column is shown only in listings with plain addresses, never beside labels.
    bool Column() const { return !options_.labels && options_.hexDump; }
    // This gives the address the program runs at: bytes at F000h in an area with offset 2000h run
    // at 1000h.
    static int Running(const DisassArea& area, int address) { return (address + area.offset) & 0xFFFF; }

    // ---- labels ----

    void CollectLabels()
    {
        for (const DisassArea& area : areas_) {
            if (area.type != kAreaCode) {
                starts_.set(size_t(Running(area, area.from)));
                continue;
            }
            // Running addresses that wrap past FFFFh give no starts.
            if (Running(area, area.to) < Running(area, area.from))
                continue;
            // The walk steps by instruction length, so a start is marked at each opcode and never
            // inside an operand.
            for (int m = area.from; m <= area.to; m += InstructionLengths[memory_.Byte(m)])
                starts_.set(size_t(Running(area, m)));
        }
        for (const DisassArea& area : areas_) {
            if (area.type != kAreaCode) {
                // Every data area's start becomes a label, whether or not anything refers to it.
                labels_.set(size_t(Running(area, area.from)));
                if (area.type == kAreaWords && area.dwLabel)
                    for (int a = area.from; a <= area.to; a += 2)
                        AddLabel(memory_.Word(a));
                continue;
            }
            for (int m = area.from; m <= area.to;) {
                const uint8_t opcode = memory_.Byte(m);
                const int length = InstructionLengths[opcode];
                if (length == 3 && !CarriesDataWord(opcode))
                    AddLabel(memory_.Word(m + 1));
                else if (IsRestart(opcode))
                    AddLabel(opcode & 0x38);
                m += length;
            }
        }
    }

    // Only addresses marked as starts become labels, so a target inside an instruction or outside
    // every area gets none.
    void AddLabel(int address)
    {
        if (starts_.test(size_t(address)))
            labels_.set(size_t(address));
    }

    // ---- pieces of a line ----

    std::string Prefix(int running) const
    {
        if (options_.labels)
            return labels_.test(size_t(running)) ? "L" + Hex4(running) + ":  " : std::string(8, ' ');
        return (options_.decimal ? FormatNumber(running, NumberStyle::Word | NumberStyle::ZeroPad) : Hex4(running)) +
               "  ";
    }

    // Masking lets neighbours wrap: DataReference(FFFFh) beside a start at 0 gives L0000-1.
    static std::string Reference(int address) { return "L" + Hex4(address & 0xFFFF); }

    std::string ByteNumber(int value) const { return Number(value, NumberStyle::Byte); }
    std::string WordNumber(int value) const { return Number(value, NumberStyle::Word); }
    std::string Number(int value, NumberStyle width) const
    {
        if (options_.decimal)
            return FormatNumber(value, width);
        const NumberStyle hex = width | NumberStyle::Hex;
        // With labels on, hex numbers also take the assembler suffix style.
        return FormatNumber(value, options_.labels ? hex | NumberStyle::AsmSuffix : hex);
    }

    std::string Directive(const char* lower) const
    {
        std::string word = lower;
        if (options_.upperCase)
            for (char& c : word)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        return " " + word + "   ";
    }

    // The column of up to four bytes: each as two digits and a blank, three blanks for each
    // missing one, then three blanks.
    std::string ByteColumn(int from, int count) const
    {
        std::string column;
        for (int i = 0; i < 4; ++i)
            column += i < count ? Hex2(memory_.Byte(from + i)) + " " : "   ";
        // The column is 4 × 3 + 3 = 15 characters. Code, word and space lines give their columns
        // the same width, so directives and mnemonics line up.
        return column + "   ";
    }

    void Line(const std::string& text)
    {
        out_ += text;
        Add(kLineEnd);
    }
    void Add(const char* text)
    {
        out_ += text;
        if (out_.size() >= kDisassemblyPiece)
            Hand();
    }
    // What is made so far goes to the sink; after a refusal nothing more is made.
    bool Hand()
    {
        if (!refused_ && !out_.empty())
            refused_ = !sink_(out_);
        // The buffer is emptied even after a refusal, so it stops growing.
        out_.clear();
        return !refused_;
    }

    // ---- the five kinds ----

    void WriteCodeArea(const DisassArea& area)
    {
        for (int m = area.from; m <= area.to && !refused_;) {
            const uint8_t opcode = memory_.Byte(m);
            // The word is read for every opcode and used only when a mark asks for it.
            const uint16_t word = memory_.Word(m + 1);
            const int length = InstructionLengths[opcode];
            std::string text = ChipCpu8080::Mnemonic(opcode, options_.zilog);
            if (options_.upperCase)
                for (char& c : text)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
            // Only the first mark found in this order is replaced: @ for the restart vector, % for
            // the immediate byte, * for a target word, & for a data word. Upper-casing happens
            // before this, so operand text keeps its own case.
            if (!ReplaceFirst(text, "@", ByteNumber(opcode & 0x38)) && !ReplaceFirst(text, "%", ByteNumber(word & 0xFF)) &&
                !ReplaceFirst(text, "*", options_.labels ? Reference(word) : WordNumber(word)))
                ReplaceFirst(text, "&", options_.labels ? DataReference(word) : WordNumber(word));
            std::string line = Prefix(Running(area, m));
            if (Column()) {
                line += Hex2(opcode) + " ";
                line += length == 1 ? "    " : length == 2 ? Hex2(word & 0xFF) + "  " : Hex4(word);
                line += "        ";
            }
            Line(line + text);
            if (EndsBlock(opcode))
                Add(kLineEnd);
            // An instruction starting near to is written whole, so its operand may come from past
            // the area.
            m += length;
        }
    }

    // A data word is a label where one starts, else the label beside it with "+1" or "-1".
    std::string DataReference(int word) const
    {
        if (labels_.test(size_t(word)) || starts_.test(size_t(word)))
            return Reference(word);
        // A word one past a start, for example 8001h with only 8000h marked, gives L8000+1; the
        // lower neighbour is tried before the upper one.
        if (starts_.test(size_t((word - 1) & 0xFFFF)))
            return Reference(word - 1) + "+1";
        if (starts_.test(size_t((word + 1) & 0xFFFF)))
            return Reference(word + 1) + "-1";
        return Reference(word);
    }

    void WriteByteArea(const DisassArea& area)
    {
        for (int a = area.from; a <= area.to && !refused_; a += 4) {
            // Each line takes four bytes: an area 8000h..8009h gives lines of 4, 4 and 2 bytes.
            const int count = std::min(4, area.to - a + 1);
            std::string line = Prefix(Running(area, a));
            if (Column())
                line += ByteColumn(a, count);
            line += Directive("db");
            for (int i = 0; i < count; ++i)
                line += (i ? "," : "") + ByteNumber(memory_.Byte(a + i));
            Line(line);
        }
    }

    void WriteTextArea(const DisassArea& area)
    {
        for (int a = area.from; a <= area.to && !refused_;) {
            const int rowStart = a;
            std::string operand;
            bool open = false;
            // The length is checked before each byte, so an operand can end a few characters past
            // the limit, for example when an unprintable byte adds a comma and a number.
            while (a <= area.to && static_cast<int>(operand.size()) < kTextRowLimit) {
                const uint8_t byte = memory_.Byte(a++);
                if (byte >= 0x20 && byte <= 0x7E) {
                    if (!open) {
                        if (!operand.empty())
                            operand += ',';
                        operand += '\'';
                        open = true;
                    }
                    // Printable bytes go inside quotes, with an apostrophe doubled; other bytes
                    // close the quotes and are written as numbers. So 'H', 'i', 0Dh become 'Hi',
                    // then a comma and 0Dh's number.
                    operand += byte == '\'' ? std::string("''") : std::string(1, char(byte));
                } else {
                    if (open)
                        operand += '\'';
                    open = false;
                    if (!operand.empty())
                        operand += ',';
                    operand += ByteNumber(byte);
                }
            }
            if (open)
                operand += '\'';
            const int taken = a - rowStart;
            std::string line = Prefix(Running(area, rowStart));
            if (Column())
                line += ByteColumn(rowStart, std::min(4, taken));
            Line(line + Directive("db") + operand);
            // The rest of the row's bytes, four a line, below it.
            if (Column())
                for (int at = rowStart + 4; at < a; at += 4)
                    Line(Prefix(Running(area, at)) + ByteColumn(at, std::min(4, a - at)));
        }
    }

    void WriteWordArea(const DisassArea& area)
    {
        for (int a = area.from; a <= area.to && !refused_;) {
            // A line holds two words unless at most two bytes remain, and the last word can reach
            // past to. For 8000h..8004h, 8000h and 8002h go on one line, then 8004h on its own
            // line, reading 8005h, which matches NextFreeAddress rounding word areas up.
            const int count = area.to - a + 1 <= 2 ? 1 : 2;
            std::string line = Prefix(Running(area, a));
            if (Column()) {
                for (int i = 0; i < 2; ++i)
                    line += i < count ? Hex4(memory_.Word(a + 2 * i)) + " " : "     ";
                line += "     ";
            }
            line += Directive("dw");
            for (int i = 0; i < count; ++i) {
                const uint16_t value = memory_.Word(a + 2 * i);
                line += i ? "," : "";
                // Without labels, values up to FFh are written as byte-width numbers.
                line += options_.labels ? Reference(value) : value <= 0xFF ? ByteNumber(value) : WordNumber(value);
            }
            Line(line);
            a += 2 * count;
        }
    }

    void WriteSpaceArea(const DisassArea& area)
    {
        const int length = area.to - area.from + 1;
        std::string line = Prefix(Running(area, area.from));
        if (Column())
            line += std::string(15, ' ');
        // One ds line holds the whole length: 100h bytes is written as a word, FFh as a byte.
        Line(line + Directive("ds") + (length <= 0xFF ? ByteNumber(length) : WordNumber(length)));
    }

    const std::vector<DisassArea>& areas_;
    const MemoryImage& memory_;
    // Options are kept by value, but areas, memory and sink are held by reference and must outlive
    // the Writer, as they do for WriteDisassembly's temporary.
    const DisassOptions options_;
    std::bitset<0x10000> starts_;   // running addresses where an instruction or a data area starts
    std::bitset<0x10000> labels_;   // those of them that are defined as labels
    const DisassemblySink& sink_;
    std::string out_;   // made and not yet handed to the sink
    // Set by the first refusal and never cleared.
    bool refused_ = false;
};

}  // namespace

bool WriteDisassembly(const std::vector<DisassArea>& areas, const MemoryImage& memory, const DisassOptions& options,
                      const DisassemblySink& sink)
{
    return Writer(areas, memory, options, sink).Run();
}

std::string DisassemblyText(const std::vector<DisassArea>& areas, const MemoryImage& memory,
                            const DisassOptions& options)
{
    std::string text;
    // This sink never refuses, so the whole listing is gathered and WriteDisassembly's result is
    // not needed.
    WriteDisassembly(areas, memory, options, [&text](std::string_view piece) {
        text += piece;
        return true;
    });
    return text;
}
