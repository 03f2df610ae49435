/*
 * Implements the debugger's editing commands over Debugger. Each one reads or writes the machine
 * only inside WithMachine and gives the window plain prompts and answers. Copy and fill run as a
 * chain of prompts keyed by tag: StartCopyFill records countMode_ and returns the start prompt,
 * then EnterValue stores copyFrom_ and copyEnd_ and returns NextPrompt until the last step copies
 * or fills. The map switches make the emulated processor run a two-instruction program at address
 * 0 and then put its state back.
 */
#include "debugger_edit.h"

#include <cstdio>
#include <iterator>

#include "ChipCpu8080.h"
#include "ChipMemory.h"
#include "assembler.h"
#include "common/lang_text.h"
#include "common/number_text.h"
#include "debugger.h"
#include "debugger_list.h"
#include "memory_tools.h"
#include "settings/logic/model_index.h"

namespace {

constexpr const char* kSection = "FormDebugger";
// Indexed by the register tags 0-5; Captions copies them first.
const char* const kRegisterCaptions[6] = {"AF:", "BC:", "DE:", "HL:", "PC:", "SP:"};
// The F masks for ToggleFlag tags 0-4; tag 5, INTE, is not a bit of F and goes through SetInte.
constexpr uint8_t kFlagBits[5] = {ChipCpu8080::kS, ChipCpu8080::kZ, ChipCpu8080::kAC, ChipCpu8080::kP,
                                  ChipCpu8080::kCY};
// Offsets from kCopyStart or kFillStart, with 0 as the start: tag 992, for example, is fill's
// count.
constexpr int kCopyEnd = 1, kCopyCount = 2, kCopyLast = 3;   // steps after the start
// The prompts of copy and fill, in the window's language.
constexpr const char* kPromptStart = "text.FillCopy.Start";
constexpr const char* kPromptEnd = "text.FillCopy.End";
constexpr const char* kPromptCount = "text.FillCopy.Count";
constexpr const char* kPromptCopyTo = "text.Copy.To";
constexpr const char* kPromptFillWith = "text.Fill.With";

std::string MemCaption(int source) { return "MEM" + std::to_string(source + 1) + ":"; }
std::string BreakpointCaption(int n) { return "BP" + std::to_string(n) + ":"; }
// k counts words while the caption shows bytes: k = 2 gives "(SP+4):".
std::string StackCaption(int k) { return "(SP+" + std::to_string(2 * k) + "):"; }
constexpr const char* kPagingCaption = "MM:";

// Outside this range the text editor shows ".", and EnterAscii leaves such a byte alone under a
// ".".
bool Printable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// n of the program MVI A,n; OUT F7h that switches the map: a bit set/reset command for port C
// of the system port, by the model's wiring of the switch.
uint8_t SwitchCommand(bool remap, int model, bool nowOn)
{
    // Each command is an 8255 bit set/reset byte: bits 3-1 name the bit and bit 0 sets it (1) or
    // clears it (0). With nowOn the command ends the mode by its wiring: 0x09 names bit 4 (100)
    // and sets it, which ends a mode that is on while bit 4 is clear.
    if (remap)
        return nowOn ? 0x0E : 0x0F;                        // bit 7
    if (model == kModelConsul2717)
        return nowOn ? 0x0C : 0x0D;                        // bit 6: on while set
    if (model == kModelMato)
        return nowOn ? 0x06 : 0x07;                        // bit 3: on while set
    return nowOn ? 0x09 : 0x08;                            // bit 4: on while clear
}

}  // namespace

// ---------------------------------------------------------------- value editor

std::optional<DebuggerEditing::Prompt> DebuggerEditing::ValuePrompt(int tag)
{
    // Without a machine no tag has a prompt, not even the breakpoints or MEM addresses, which live
    // outside the machine.
    if (!d_.HasMachine())
        return std::nullopt;
    Prompt prompt{tag, 0, {}};
    if (tag == kTagListAddress) {
        const int source = d_.SelectedSource();
        // A register as the list's source has no address of its own to edit.
        if (source > Debugger::kSourceMem3)
            return std::nullopt;
        prompt.value = d_.Source(source).memAddress;
        prompt.caption = MemCaption(source);
        return prompt;
    }
    // Tags 21-26 map to breakpoints 1-6: tag 23 opens "BP3:".
    if (tag >= kTagFirstBreakpoint && tag < kTagFirstBreakpoint + 6) {
        const int n = tag - kTagFirstBreakpoint + 1;
        prompt.value = d_.PcBreakpoints()[n].address;
        prompt.caption = BreakpointCaption(n);
        return prompt;
    }
    // known turns false for a tag outside every range, such as 13-20, and no prompt is returned.
    bool known = true;
    d_.WithMachine([&] {
        ChipCpu8080& cpu = *d_.Cpu();
        if (tag >= 0 && tag < kTagListAddress) {
            prompt.value = RegisterValue(cpu, tag);
            prompt.caption = kRegisterCaptions[tag];
        } else if (tag >= kTagFirstStack && tag < kTagFirstStack + 5) {
            const int k = tag - kTagFirstStack;
            // The address wraps: with SP = #FFFE and k = 1 the word is read at 0.
            prompt.value = d_.Memory()->ReadWord((cpu.SP + 2 * k) & 0xFFFF);
            prompt.caption = StackCaption(k);
        } else if (tag == kTagPaging) {
            prompt.value = d_.Memory()->GetPageReg() & 0xFF;
            prompt.caption = kPagingCaption;
        } else {
            known = false;
        }
    });
    if (!known)
        return std::nullopt;
    return prompt;
}

std::vector<std::string> DebuggerEditing::Captions()
{
    // Order: 6 registers, MEM1-3, 5 stack words, MM, BP1-6, then the 5 prompts, 26 captions in
    // all.
    std::vector<std::string> captions(std::begin(kRegisterCaptions), std::end(kRegisterCaptions));
    for (int source = 0; source <= Debugger::kSourceMem3; ++source)
        captions.push_back(MemCaption(source));
    for (int k = 0; k < 5; ++k)
        captions.push_back(StackCaption(k));
    captions.push_back(kPagingCaption);
    for (int n = 1; n <= 6; ++n)
        captions.push_back(BreakpointCaption(n));
    for (const char* key : {kPromptStart, kPromptEnd, kPromptCount, kPromptCopyTo, kPromptFillWith})
        captions.push_back(LangText(kSection, key));
    return captions;
}

DebuggerEditing::Prompt DebuggerEditing::StartCopyFill(bool fill, bool countMode)
{
    // Kept for NextPrompt, which decides whether the second question asks for a count or an end.
    countMode_ = countMode;
    const int start = fill ? kFillStart : kCopyStart;
    return {start, 0, LangText(kSection, kPromptStart)};
}

DebuggerEditing::Prompt DebuggerEditing::NextPrompt(int tag) const
{
    // Tags from 990 belong to fill and 980-983 to copy; step is the position in the chain.
    const int start = tag >= kFillStart ? kFillStart : kCopyStart;
    const int step = tag - start;
    // In count mode the start leads to the count (start + 2), else to the end (start + 1); both
    // then lead to the last prompt. A copy with an end runs 980, 981, 983.
    if (step == 0 && countMode_)
        return {start + kCopyCount, 0, LangText(kSection, kPromptCount)};
    if (step == 0)
        return {start + kCopyEnd, 0, LangText(kSection, kPromptEnd)};
    return {start + kCopyLast, 0, LangText(kSection, start == kFillStart ? kPromptFillWith : kPromptCopyTo)};
}

DebuggerEditing::Answer DebuggerEditing::EnterValue(int tag, std::string_view text)
{
    // The value is read as hexadecimal unless the radix is decimal; a negative result means the
    // text is no number.
    const int value = ParseHexWord(text, !d_.Decimal());
    if (value < 0)
        return {};
    const Answer stored{Answer::kStored, {}};

    if (tag >= kCopyStart) {
        const int start = tag >= kFillStart ? kFillStart : kCopyStart;
        switch (tag - start) {
        case 0:
            copyFrom_ = value;
            break;
        case kCopyEnd:
            // An end equal to the start is accepted and gives a one-byte range.
            if (value < copyFrom_)
                return {};
            copyEnd_ = value;
            break;
        case kCopyCount:
            // Start #1000 with a count of 16 gives end #100F; a count of 0 leaves the end one
            // below the start.
            copyEnd_ = copyFrom_ + value - 1;
            break;
        default:
            // Only a fill byte is limited to 255; copy's last value is a 16-bit destination
            // address.
            if (start == kFillStart && value > 255)
                return {};
            // Without a machine the last step still answers kStored and writes nothing.
            if (d_.HasMachine())
                d_.WithMachine([&] {
                    if (start == kFillStart)
                        FillRange(*d_.Memory(), copyFrom_, copyEnd_, uint8_t(value));
                    else
                        CopyRange(*d_.Memory(), copyFrom_, copyEnd_, value);
                });
            return stored;
        }
        // The start, end and count steps return the chain's next prompt instead of closing the
        // editor.
        return {Answer::kNextPrompt, NextPrompt(tag)};
    }

    if (tag == kTagListAddress) {
        const int source = d_.SelectedSource();
        // With a register as the source the value is dropped but still answered as stored.
        if (source <= Debugger::kSourceMem3) {
            d_.Source(source).memAddress = uint16_t(value);
            list_.RestartSearch(uint16_t(value));
        }
        return stored;
    }
    if (tag >= kTagFirstBreakpoint && tag < kTagFirstBreakpoint + 6) {
        const int n = tag - kTagFirstBreakpoint + 1;
        d_.PcBreakpoints()[n].address = uint16_t(value);
        // Entering an address also makes that breakpoint active.
        d_.PcBreakpoints().SetActive(n, true);
        return stored;
    }
    // This refusal comes before the machine check, so it applies with or without a machine.
    if (tag == kTagPaging && value > 127)
        return {};
    // Register, stack and paging edits are accepted without a machine but go nowhere.
    if (!d_.HasMachine())
        return stored;
    d_.WithMachine([&] {
        ChipCpu8080& cpu = *d_.Cpu();
        if (tag < kTagListAddress) {
            // The flags keep bit 1 set and bits 3 and 5 clear, as the processor keeps them.
            const int pair = tag == 0 ? (value & ~0x28) | ChipCpu8080::kBit1 : value;
            SetRegisterValue(cpu, tag, uint16_t(pair));
        } else if (tag == kTagPaging) {
            d_.Memory()->SetPageReg(value);
        } else if (tag >= kTagFirstStack && tag < kTagFirstStack + 5) {
            // The address wraps here as it does in ValuePrompt.
            d_.Memory()->WriteWord((cpu.SP + 2 * (tag - kTagFirstStack)) & 0xFFFF, uint16_t(value));
        }
    });
    return stored;
}

// ---------------------------------------------------------------- flags, counter, switches

bool DebuggerEditing::ToggleFlag(int tag)
{
    // CanControl comes first, so an open editor or a running machine sounds the refusal before any
    // tag check.
    if (!d_.CanControl(true, true) || !d_.HasMachine() || tag < 0 || tag > 5)
        return false;
    d_.WithMachine([&] {
        ChipCpu8080& cpu = *d_.Cpu();
        if (tag == 5)
            cpu.SetInte(!cpu.inte);
        else
            cpu.F ^= kFlagBits[tag];
    });
    // Redraws the stopped machine so the changed flag shows.
    d_.EnterStopped();
    return true;
}

void DebuggerEditing::ClearCycleCounter()
{
    // Unlike the other commands here, this one does not ask CanControl.
    if (d_.HasMachine())
        d_.WithMachine([&] { d_.Cpu()->totalCycles = 0; });
}

bool DebuggerEditing::SwitchAllRam() { return SwitchMap(false); }

bool DebuggerEditing::SwitchRemap() { return SwitchMap(true); }

bool DebuggerEditing::SwitchMap(bool remap)
{
    if (!d_.CanControl(true, true) || !(remap ? d_.HasRemap() : d_.HasAllRamMode()))
        return false;
    bool switched = false;
    d_.WithMachine([&] {
        ChipMemory& memory = *d_.Memory();
        // While the reset map is on nothing runs and switched stays false, so the command answers
        // false.
        if (memory.ResetMap())
            return;
        ChipCpu8080& cpu = *d_.Cpu();
        // Everything the two instructions change is saved here: the counters, the PC history, A
        // and the flags, and the four bytes at 0-3.
        const int32_t total = cpu.totalCycles, clock = cpu.clock, prevPc = cpu.prevPc, curPc = cpu.curPc;
        const uint16_t pc = cpu.PC, af = cpu.AF(), word0 = memory.ReadWord(0), word2 = memory.ReadWord(2);
        // The whole interrupt state: a halted processor stays halted, a pending EI stays pending.
        const bool inte = cpu.inte, ei1 = cpu.eiDelay1, ei2 = cpu.eiDelay2, halted = cpu.halted,
                   intAck = cpu.intAck;

        // The present state of the mode picks the command that ends or starts it.
        const bool on = remap ? memory.Remap() : memory.AllRam();
        // Stored little-endian: 3Eh, the MVI A opcode, at 0 and the command byte n at 1.
        memory.WriteWord(0, uint16_t(0x3E | SwitchCommand(remap, d_.Model(), on) << 8));   // MVI A,n
        // D3h, the OUT opcode, at 2 and the port F7h at 3.
        memory.WriteWord(2, 0xF7D3);                                                        // OUT F7h
        cpu.SetInte(false);
        cpu.PC = 0;
        // Two Execute calls, one for each instruction of the program.
        cpu.Execute();
        cpu.Execute();

        cpu.prevPc = prevPc;
        cpu.curPc = curPc;
        memory.WriteWord(0, word0);
        memory.WriteWord(2, word2);
        cpu.SetAF(af);
        cpu.PC = pc;
        cpu.SetInte(inte);
        cpu.eiDelay1 = ei1;
        cpu.eiDelay2 = ei2;
        cpu.halted = halted;
        cpu.intAck = intAck;
        // The clock and the cycle counter are put back, so the switch leaves the tick counter as
        // it was.
        cpu.clock = clock;
        cpu.totalCycles = total;
        switched = true;
    });
    return switched;
}

// ---------------------------------------------------------------- dump and text editors

std::string DebuggerEditing::DumpEditorText(uint16_t address)
{
    std::string text;
    if (!d_.HasMachine())
        return text;
    d_.WithMachine([&] {
        for (int i = 0; i < 8; ++i) {
            if (i)
                text += ' ';
            // The address wraps: a line at #FFFE shows the bytes at FFFE, FFFF, 0000 and on.
            text += PaddedByte(d_.Memory()->ReadByte((address + i) & 0xFFFF), d_.Decimal());
        }
    });
    return text;
}

DebuggerEditing::DumpAnswer DebuggerEditing::EnterDump(uint16_t address, std::string_view text)
{
    const ByteGroups groups = ScanByteGroups(text, d_.Decimal());
    // Nothing is written unless all eight groups are present and each fits a byte.
    if (!groups.Complete())
        return {DumpAnswer::kTooFew, 0};
    const int tooLarge = groups.FirstTooLarge();
    // tooLarge is the index of the first group above 255, which the window can point to.
    if (tooLarge >= 0)
        return {DumpAnswer::kTooLarge, tooLarge};
    if (d_.HasMachine())
        d_.WithMachine([&] {
            for (int i = 0; i < 8; ++i)
                d_.Memory()->WriteByte((address + i) & 0xFFFF, uint8_t(groups.values[i]));
        });
    return {DumpAnswer::kWritten, 0};
}

std::string DebuggerEditing::AsciiEditorText(uint16_t address, int count)
{
    std::string text;
    if (!d_.HasMachine())
        return text;
    d_.WithMachine([&] {
        for (int i = 0; i < count; ++i) {
            const uint8_t byte = d_.Memory()->ReadByte((address + i) & 0xFFFF);
            text += Printable(byte) ? char(byte) : '.';
        }
    });
    return text;
}

void DebuggerEditing::EnterAscii(uint16_t address, std::string_view text)
{
    if (!d_.HasMachine())
        return;
    d_.WithMachine([&] {
        ChipMemory& memory = *d_.Memory();
        for (size_t i = 0; i < text.size(); ++i) {
            const int at = int((address + i) & 0xFFFF);
            const uint8_t now = memory.ReadByte(at);
            // A "." over 07h keeps the 07h, but a "." typed over "A" stores 2Eh.
            memory.WriteByte(at, text[i] == '.' && !Printable(now) ? now : uint8_t(text[i]));
        }
    });
}

// ---------------------------------------------------------------- assembler line

std::string DebuggerEditing::AssemblerPrefix(uint16_t address) const { return PaddedWord(address, d_.Decimal()) + "  "; }

// 13 characters are typed in Intel notation and 15 in Zilog.
int DebuggerEditing::AssemblerWidth() const { return d_.Zilog() ? 15 : 13; }

std::string DebuggerEditing::AssemblerPreload(uint16_t address)
{
    std::string text;
    if (d_.HasMachine())
        d_.WithMachine([&] { text = InstructionText(*d_.Memory(), address, d_.Options()); });
    // The template's first column is a blank, or "!" for an undocumented alias.
    return text.empty() ? text : text.substr(1);
}

DebuggerEditing::AssemblerAnswer DebuggerEditing::EnterAssembler(uint16_t address, std::string_view typed)
{
    // The blanks the line pads its text with are not typed: a missing operand is refused just
    // after the text.
    while (!typed.empty() && typed.back() == ' ')
        typed.remove_suffix(1);
    uint8_t opcode = 0;
    uint16_t operand = 0;
    // A result of 0 or more is the position where the text was refused; a negative one is the
    // instruction's length, so -3 means three bytes.
    const int result = d_.Zilog() ? AssembleZ80(typed, opcode, operand) : AssembleI8080(typed, opcode, operand);
    if (result >= 0)
        return {result, address};
    const int length = -result;
    if (d_.HasMachine())
        d_.WithMachine([&] {
            ChipMemory& memory = *d_.Memory();
            // The opcode goes to the address itself and the operand follows it: one byte for a
            // length of 2, a little-endian word for 3.
            memory.WriteByte(address, opcode);
            if (length == 2)
                memory.WriteByte((address + 1) & 0xFFFF, uint8_t(operand));
            else if (length == 3)
                memory.WriteWord((address + 1) & 0xFFFF, operand);
        });
    // The next address wraps: a three-byte instruction at #FFFE gives #0001.
    return {-1, uint16_t(address + length)};
}

// ---------------------------------------------------------------- the counter's hint

std::string CycleTimeText(int32_t totalCycles)
{
    // Only the low 31 bits count, so a counter of -1 reads as 2147483647 cycles.
    const uint32_t cycles = uint32_t(totalCycles) & 0x7FFFFFFFu;
    // Microseconds at 2.048 MHz: 2048 cycles give 1000 µs, which reads "1.000 ms".
    double t = cycles / 2048000.0 * 1000000.0;
    const char* unit = "µs";
    // Each unit gives way to the next from one whole of it on: 2048000 cycles read 1.000 s.
    if (t >= 1000) {
        t /= 1000;
        unit = "ms";
        if (t >= 1000) {
            t /= 1000;
            unit = "s";
            // The 31-bit maximum gives 1048.576 s, which reads "17.476 m".
            if (t >= 60) {
                t /= 60;
                unit = "m";
                if (t >= 60) {
                    t /= 60;
                    unit = "h";
                }
            }
        }
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.3f %s", t, unit);
    return text;
}
