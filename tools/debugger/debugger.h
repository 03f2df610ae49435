#pragma once
// The debugger's logic without a window: the breakpoint tables and the hooks the emulation
// calls around every instruction, the run and step commands, the display options, the list
// sources of the lower list, the texts of a stopped machine and the "Debugger" settings
// element. TFormDebugger is the window over it; companion windows read the attached memory
// map and the display options from it.
//
// DebuggerMode (DebuggerModeValue of ToolHooks.h) is the runtime's mailbox, handed in and read
// and written there, never copied: -1 stopped here, 0 running, 5 a hook stopped the CPU,
// 7 step over and 8 step out under way (the slices trace), 9 run requested.
//
// Threads: the hooks run on the emulation thread under the CPU mutex and touch no window.
// Everything else runs on the GUI thread; whatever it reads or writes in the machine goes
// through WithMachine, the runtime's machine lock, since a pause that leaves the refresh
// ticks running does not keep them off the machine.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "ToolHooks.h"
#include "breakpoints.h"
#include "debugger_text.h"

// What the core asks of its window. Every call comes on the GUI thread.
class DebuggerUi {
public:
    // The value, dump or text editor is open; with the assembler line when includeAssembler.
    virtual bool EditorOpen(bool includeAssembler) const = 0;
    virtual void Beep() = 0;   // the refusal sound
    // The assembly attached a machine or took it away. It holds the machine lock meanwhile:
    // the window must not wait for it here.
    virtual void MachineAttached() = 0;
    // The machine stands in the debugger: instruction lines, registers and list are redrawn.
    virtual void ShowStopped() = 0;
    // The run command lets the machine go: the settings are saved once they were read, the
    // companion windows hidden, and the debugger too when hideDebugger.
    virtual void RunStarted(bool hideDebugger) = 0;

protected:
    ~DebuggerUi() = default;
};

// One source of the lower list: MEM1 to MEM3 show their own address, the registers the
// register's value; offset is how far the list is scrolled from there.
struct ListSource {
    uint16_t memAddress = 0;
    int32_t offset = 0;
    int listType = kListDump;
};

// A place the list was left for an operand's target (the nesting stack).
struct NestingEntry {
    uint16_t base = 0;
    int32_t offset = 0;
    int source = 0;
};

// The texts of a stopped machine, as the window shows them.
struct DebuggerTexts {
    bool machine = false;   // false: nothing attached, the window keeps its texts
    std::array<std::string, 6> instructions;   // i1 .. i6
    std::array<std::string, 6> registers;      // AF, BC, DE, HL, PC, SP
    std::array<std::string, 5> stackAddresses, stackWords;
    std::array<std::string, 6> flags;          // S, Z, AC, P, CY, INTE
    std::string ticks;
    bool allRamOn = false, remapOn = false;
    std::string paging;                        // "MM:#05" with the paging register
    std::string listLabel, listHint;
    std::array<std::string, 10> list;
};

class Debugger : public DebuggerHooks {
public:
    static constexpr int kListSources = 9;
    static constexpr int kSourceMem3 = 2;      // 0..2 MEM1..MEM3, 3.. the registers
    static constexpr int kSourcePc = 7, kSourceSp = 8;
    static constexpr int kMaxNesting = 11;
    static constexpr uint32_t kDefaultHighlight = 15714740;   // a Windows colour: red in the low byte

    // Runs an action holding the machine lock.
    using MachineLock = std::function<void(const std::function<void()>&)>;

    Debugger(std::atomic<int>& mode, DebuggerUi& ui);

    // The runtime's machine lock; without one the actions run as they are (tests without
    // an emulation thread).
    void SetMachineLock(MachineLock lock) { lock_ = std::move(lock); }
    void WithMachine(const std::function<void()>& action);

    // ---- DebuggerHooks (emulation thread, except AttachMachine) ----
    bool WantsEveryInstruction() const override;
    bool IsPcBreakpoint(uint16_t pc) override;
    bool IsIoBreakpoint(uint16_t pc) override;
    bool IsMemBreakpoint() override;
    bool TraceStep(int& cycles) override;
    void AttachMachine(ChipCpu8080* cpu, ChipMemory* memory, int model) override;

    ChipCpu8080* Cpu() const { return cpu_; }
    ChipMemory* Memory() const { return memory_; }
    int Model() const { return model_; }
    bool HasMachine() const { return cpu_ && memory_; }
    // What the window shows of the map: the all-RAM switch, the Consul's remap, the paging port.
    bool HasAllRamMode() const;
    bool HasRemap() const;
    bool HasPagingPort() const;

    int Mode() const { return mode_.load(); }

    PcBreakpointTable& PcBreakpoints() { return pc_; }
    IoBreakpointTable& IoBreakpoints() { return io_; }
    MemBreakpointTable& MemBreakpoints() { return mem_; }

    // ---- Guard and run control (GUI thread) ----
    // False while an editor is open (with the refusal sound when beep) or when the machine is
    // not stopped here (silently).
    bool CanControl(bool checkAssembler, bool beep);
    // The value, dump or text editor is open; with the assembler line when includeAssembler.
    bool EditorOpen(bool includeAssembler) const { return ui_.EditorOpen(includeAssembler); }
    void Run(bool hideDebugger);   // F5, and closing the window (without hiding it)
    void Step();                   // F7
    void StepOver();               // F8
    void StepOut();                // Shift+F8
    void ToNext();                 // Shift+F7
    void EnterStopped();
    // Every watched value becomes the reference for the next change.
    void SampleMemBreakpoints();

    // ---- Display options ----
    bool Decimal() const { return decimal_; }
    bool UpperCase() const { return upperCase_; }
    bool Zilog() const { return zilog_; }
    TextOptions Options() const { return {decimal_, upperCase_, zilog_}; }
    uint32_t HighlightColor() const { return highlight_; }
    // The view commands; false, nothing changed, when CanControl refuses.
    bool ToggleRadix();
    bool ToggleCase();
    bool ToggleNotation();   // also redraws through EnterStopped

    // ---- The lower list ----
    ListSource& Source(int index) { return sources_[index]; }
    int SelectedSource() const { return selected_; }
    void SelectSource(int index);
    uint16_t SourceBase(int index) const;
    uint16_t ListBaseAddress() const { return SourceBase(selected_); }
    uint16_t ListStart() const { return uint16_t(ListBaseAddress() + sources_[selected_].offset); }
    int ListType() const { return sources_[selected_].listType; }
    void SetListType(int type) { sources_[selected_].listType = type; }
    void ResetListOffset();   // Home

    std::array<NestingEntry, kMaxNesting>& Nesting() { return nesting_; }
    int& NestingCount() { return nestingCount_; }

    // ---- Texts ----
    DebuggerTexts Texts();
    std::array<std::string, 6> BreakpointTexts() const;   // the user's PC breakpoints 1..6
    std::vector<std::string> NestingTexts() const;

    // ---- The "Debugger" settings element ----
    bool SettingsPending() const { return settingsPending_; }
    // Reads everything but the window position; a missing element, child or "BP" reads as the
    // defaults.
    void ReadSettings(pugi::xml_node element);
    // Writes the element under root, creating what is missing; "highlight-color" stays as it is.
    void WriteSettings(pugi::xml_node root, int x, int y) const;

private:
    // PC, SP and the opcode at PC (all 0 without a machine).
    struct Current {
        uint16_t pc = 0, sp = 0;
        uint8_t opcode = 0;
    };
    Current ReadCurrent();
    void PreStep();
    void StepInstruction();
    void SetTemporaryBreakpoint(uint16_t from);

    std::atomic<int>& mode_;
    DebuggerUi& ui_;
    MachineLock lock_;

    ChipCpu8080* cpu_ = nullptr;
    ChipMemory* memory_ = nullptr;
    int model_ = 0;

    PcBreakpointTable pc_;
    IoBreakpointTable io_;
    MemBreakpointTable mem_;
    // Step over and step out: the stack pointer they started with, and the two instructions the
    // processor shows as executed last once a step over ends.
    uint16_t savedSp_ = 0;
    int32_t savedPrevPc_ = -1, savedPc_ = -1;

    bool settingsPending_ = true;
    bool decimal_ = false;
    bool upperCase_ = false;
    bool zilog_ = false;
    uint32_t highlight_ = kDefaultHighlight;
    std::array<ListSource, kListSources> sources_{};
    int selected_ = kSourceSp;
    std::array<NestingEntry, kMaxNesting> nesting_{};
    int nestingCount_ = 0;
};

// Where a companion window of the given frame size goes beside the debugger's frame: above it,
// else below it when there is room on the screen, else where it stands.
struct WindowPlace {
    int left, top;
};
WindowPlace PlaceCompanion(WindowPlace debugger, int debuggerHeight, WindowPlace companion, int companionHeight,
                           int screenHeight);
