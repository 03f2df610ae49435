/*
 * Runs the debugger's commands against an attached CPU and memory, and answers the per-instruction
 * hooks that decide where a run stops. Every command first passes CanControl, samples the memory
 * breakpoints, then either steps at once and calls EnterStopped or sets mode_ to a running mode.
 * When running, the stop comes from the breakpoint tables or from TraceStep, which compares SP
 * with the value saved when the command began. Every read of the machine goes through WithMachine,
 * and Texts builds every string the window shows in one such call.
 */
#include "debugger.h"

#include "ChipCpu8080.h"
#include "ChipMemory.h"
#include "settings/logic/model_index.h"

namespace {

// CALL and its undocumented aliases, the conditional calls and the restarts: step over runs
// them to their return.
bool IsCallLike(uint8_t op)
{
    // The mask C7h keeps the top two bits and the low three: C4h matches the eight conditional
    // calls (for example FCh & C7h = C4h), and C7h matches the eight restarts C7h to FFh.
    return op == 0xCD || op == 0xDD || op == 0xED || op == 0xFD || (op & 0xC7) == 0xC4 || (op & 0xC7) == 0xC7;
}

// RET, its alias D9h and the conditional returns.
bool IsReturnLike(uint8_t op) { return op == 0xC9 || op == 0xD9 || (op & 0xC7) == 0xC0; }

// A conditional return takes 5 or 6 cycles when it falls through and 11 or more when it returns,
// with or without the PMD timing.
constexpr int kTakenReturnCycles = 11;

}  // namespace

// Only the PC source is set to disassembly here; every other source keeps the list type it was
// built with.
Debugger::Debugger(std::atomic<int>& mode, DebuggerUi& ui) : mode_(mode), ui_(ui)
{
    sources_[kSourcePc].listType = kListDisassembly;
}

// When lock_ is set the action runs through it; otherwise it runs directly on the calling thread.
void Debugger::WithMachine(const std::function<void()>& action)
{
    if (lock_)
        lock_(action);
    else
        action();
}

// ---- Hooks ----

bool Debugger::WantsEveryInstruction() const
{
    // A zero sum lets the caller skip every per-instruction hook.
    return pc_.ActiveCount() + io_.ActiveCount() + mem_.ActiveCount() > 0;
}

// Record 0, the temporary breakpoint, is scanned like the user's records, so step over and run to
// next stop through this same test.
bool Debugger::IsPcBreakpoint(uint16_t pc)
{
    for (int i = 0; i < PcBreakpointTable::kSize; ++i)
        if (pc_.Active(i) && pc_[i].address == pc)
            return true;
    return false;
}

// The instruction at pc has not executed yet. Only OUT (D3h) and IN (DBh) with their port byte at
// pc+1 can match. For example, mask F0h, port 10h and IN 1Fh give 1Fh & F0h = 10h, which stops
// only if onIn is set.
bool Debugger::IsIoBreakpoint(uint16_t pc)
{
    if (!HasMachine() || io_.ActiveCount() == 0)
        return false;
    const uint8_t op = memory_->ReadByte(pc);
    if (op != 0xD3 && op != 0xDB)
        return false;
    const uint8_t port = memory_->ReadByte(uint16_t(pc + 1));
    for (int i = 0; i < IoBreakpointTable::kSize; ++i) {
        if (!io_.Active(i))
            continue;
        const IoBreakpoint& b = io_[i];
        // The record's port is compared unmasked: one with bits outside its mask never matches.
        if ((port & b.mask) == b.port && (op == 0xDB ? b.onIn : b.onOut))
            return true;
    }
    return false;
}

bool Debugger::IsMemBreakpoint()
{
    if (!HasMachine() || mem_.ActiveCount() == 0)
        return false;
    for (int i = 0; i < MemBreakpointTable::kSize; ++i) {
        if (!mem_.Active(i))
            continue;
        MemBreakpoint& b = mem_[i];
        const uint16_t value = b.isWord ? memory_->ReadWord(b.address) : memory_->ReadByte(b.address);
        // The first changed record stops the run and takes the new value, so the same change never
        // fires twice. A record after it that also changed keeps its old lastValue and fires at a
        // later check.
        if (value != b.lastValue) {
            b.lastValue = value;
            return true;
        }
    }
    return false;
}

// Returns true when the trace should stop after the instruction it just ran; cycles always
// receives the instruction's count.
bool Debugger::TraceStep(int& cycles)
{
    if (!HasMachine())
        return false;
    const uint8_t op = memory_->ReadByte(cpu_->PC);
    // As the slice runs every instruction: it is the slice that takes the clock down by its
    // budget, so tracing goes at the slices' pace and each slice ends on time.
    cycles = cpu_->Execute();
    // A conditional return is judged taken by its cycle count, since falling through costs fewer
    // than kTakenReturnCycles.
    const bool returned = op == 0xC9 || op == 0xD9 || ((op & 0xC7) == 0xC0 && cycles >= kTakenReturnCycles);
    if (!returned)
        return false;
    const int mode = mode_;
    if (mode == kDebuggerStepOver) {
        // A return inside the called routine leaves SP below the saved value. Only the return that
        // pops the call's own frame brings SP back to savedSp_, so recursion into the same routine
        // does not stop early.
        if (cpu_->SP != savedSp_)
            return false;
        // The call and the instruction before it show as the last two executed.
        cpu_->prevPc = savedPrevPc_;
        cpu_->curPc = savedPc_;
        return true;
    }
    // Step out stops at the first return that leaves SP above the value saved at the command, that
    // is, one that pops the current frame.
    return mode == kDebuggerStepOut && cpu_->SP > savedSp_;
}

void Debugger::AttachMachine(ChipCpu8080* cpu, ChipMemory* memory, int model)
{
    cpu_ = cpu;
    memory_ = memory;
    model_ = model;
    ui_.MachineAttached();
}

bool Debugger::HasAllRamMode() const { return memory_ && memory_->AllRamSwitchable(); }

bool Debugger::HasRemap() const { return memory_ && model_ == kModelConsul2717; }

bool Debugger::HasPagingPort() const { return memory_ && memory_->Ram256k(); }

// ---- Run control ----

bool Debugger::CanControl(bool checkAssembler, bool beep)
{
    if (ui_.EditorOpen(checkAssembler)) {
        if (beep)
            ui_.Beep();
        return false;
    }
    return mode_ == kDebuggerStopped;
}

void Debugger::SampleMemBreakpoints()
{
    if (!HasMachine())
        return;
    WithMachine([this] {
        for (int i = 0; i < MemBreakpointTable::kSize; ++i) {
            if (!mem_.Active(i))
                continue;
            MemBreakpoint& b = mem_[i];
            b.lastValue = b.isWord ? memory_->ReadWord(b.address) : memory_->ReadByte(b.address);
        }
    });
}

void Debugger::StepInstruction()
{
    if (HasMachine())
        WithMachine([this] { cpu_->Step(true); });
}

// So that the run does not stop at once on a breakpoint set on the instruction at PC.
void Debugger::PreStep()
{
    // Record 0 is cleared first, so only the user's breakpoints at PC cause the extra step.
    pc_.SetActive(0, false);
    if (!HasMachine())
        return;
    WithMachine([this] {
        if (IsPcBreakpoint(cpu_->PC))
            cpu_->Step(true);
    });
}

void Debugger::SetTemporaryBreakpoint(uint16_t from)
{
    // The record is activated only after its address is written, so the hooks never see it active
    // with the old address.
    WithMachine([this, from] { pc_[0].address = NextInstructionAddress(*memory_, from, 1); });
    pc_.SetActive(0, true);
}

void Debugger::Run(bool hideDebugger)
{
    // While already running, Run only resamples and tells the window, for example to hide the
    // debugger; the mode stays as it is.
    const bool stopped = mode_ == kDebuggerStopped;
    if (stopped && !CanControl(true, true))
        return;
    SampleMemBreakpoints();
    if (stopped) {
        PreStep();
        mode_ = kDebuggerRunRequest;
    }
    ui_.RunStarted(hideDebugger);
}

void Debugger::Step()
{
    if (!CanControl(true, true))
        return;
    SampleMemBreakpoints();
    StepInstruction();
    EnterStopped();
}

Debugger::Current Debugger::ReadCurrent()
{
    Current at;
    if (HasMachine())
        WithMachine([&] {
            at.pc = cpu_->PC;
            at.sp = cpu_->SP;
            at.opcode = memory_->ReadByte(at.pc);
        });
    return at;
}

void Debugger::StepOver()
{
    if (!CanControl(true, true))
        return;
    SampleMemBreakpoints();
    const Current at = ReadCurrent();
    // Anything that is not a call is simply one step.
    if (!HasMachine() || !IsCallLike(at.opcode)) {
        StepInstruction();
        EnterStopped();
        return;
    }
    // savedSp_ is taken before PreStep, which may execute the call itself. The temporary
    // breakpoint at the following instruction is a second way to stop besides TraceStep's SP test.
    savedSp_ = at.sp;
    PreStep();
    SetTemporaryBreakpoint(at.pc);
    WithMachine([this] { savedPrevPc_ = cpu_->curPc; });
    savedPc_ = at.pc;
    mode_ = kDebuggerStepOver;
}

void Debugger::StepOut()
{
    if (!CanControl(true, true))
        return;
    SampleMemBreakpoints();
    const Current at = ReadCurrent();
    // On a return the step out is that single instruction.
    if (!HasMachine() || IsReturnLike(at.opcode)) {
        StepInstruction();
        EnterStopped();
        return;
    }
    savedSp_ = at.sp;
    PreStep();
    // No temporary breakpoint is set: the stop comes only from TraceStep or the user's
    // breakpoints.
    mode_ = kDebuggerStepOut;
}

void Debugger::ToNext()
{
    if (!CanControl(true, true))
        return;
    SampleMemBreakpoints();
    // The run stops when execution reaches the instruction after the current one, whether by
    // falling through or by a later jump or return to it.
    const uint16_t start = ReadCurrent().pc;
    PreStep();
    if (HasMachine())
        SetTemporaryBreakpoint(start);
    mode_ = kDebuggerRunRequest;
}

void Debugger::EnterStopped()
{
    // Clearing record 0 here keeps a temporary breakpoint from outliving the command that set it.
    pc_.SetActive(0, false);
    pc_[0].address = 0;
    mode_ = kDebuggerStopped;
    ui_.ShowStopped();
}

// ---- Display options ----

bool Debugger::ToggleRadix()
{
    if (!CanControl(true, true))
        return false;
    decimal_ = !decimal_;
    return true;
}

bool Debugger::ToggleCase()
{
    if (!CanControl(true, true))
        return false;
    upperCase_ = !upperCase_;
    return true;
}

bool Debugger::ToggleNotation()
{
    if (!CanControl(true, true))
        return false;
    zilog_ = !zilog_;
    // The notation changes every disassembled line, so the stopped view is shown again; radix and
    // case return without redrawing.
    EnterStopped();
    return true;
}

// ---- The lower list ----

void Debugger::SelectSource(int index)
{
    // An index out of range leaves the selection unchanged.
    if (index >= 0 && index < kListSources)
        selected_ = index;
}

uint16_t Debugger::SourceBase(int index) const
{
    // Sources up to kSourceMem3 hold a fixed address. Each later one follows a register, the first
    // of them register 0.
    if (index >= 0 && index <= kSourceMem3)
        return sources_[index].memAddress;
    if (index > kSourceMem3 && index < kListSources && cpu_)
        return RegisterValue(*cpu_, index - kSourceMem3 - 1);
    return 0;
}

void Debugger::ResetListOffset()
{
    if (!CanControl(true, true))
        return;
    sources_[selected_].offset = 0;
    EnterStopped();
}

// ---- Texts ----

DebuggerTexts Debugger::Texts()
{
    DebuggerTexts t;
    if (!HasMachine())
        return t;
    t.machine = true;
    const TextOptions options = Options();
    WithMachine([&] {
        ChipCpu8080& cpu = *cpu_;
        ChipMemory& memory = *memory_;
        const int32_t executed[2] = {cpu.prevPc, cpu.curPc};
        for (int i = 0; i < 2; ++i) {
            uint16_t at = uint16_t(executed[i]);
            // A negative prevPc or curPc means nothing was executed in that slot, so its row stays
            // empty.
            if (executed[i] >= 0)
                t.instructions[i] = FormatListLine(memory, at, options);
        }
        // Rows 2 to 5 are read from PC onward through one shared cursor.
        uint16_t at = cpu.PC;
        for (int i = 2; i < 6; ++i)
            t.instructions[i] = FormatListLine(memory, at, options);

        for (int reg = 0; reg < 6; ++reg)
            t.registers[reg] = RegisterText(cpu, reg, decimal_);
        for (int i = 0; i < 5; ++i) {
            // The address wraps at 16 bits: with SP at FFFEh the second word is read at 0000h.
            const uint16_t address = uint16_t(cpu.SP + 2 * i);
            t.stackAddresses[i] = PaddedWord(address, decimal_);
            t.stackWords[i] = PaddedWord(memory.ReadWord(address), decimal_);
        }
        for (int flag = 0; flag < 6; ++flag)
            t.flags[flag] = FlagText(cpu, flag);
        t.ticks = TicksText(cpu.totalCycles);
        t.allRamOn = memory.AllRam();
        t.remapOn = memory.Remap();
        t.paging = PagingText(memory.GetPageReg(), decimal_);

        const ListSource& source = sources_[selected_];
        const uint16_t start = ListStart();
        t.listLabel = ListLabelText(selected_, source.offset, decimal_);
        t.listHint = PlainWord(start, decimal_);
        at = start;
        for (std::string& line : t.list)
            line = source.listType == kListDisassembly ? FormatListLine(memory, at, options)
                                                       : FormatDumpLine(memory, at, source.listType, decimal_);
    });
    return t;
}

std::array<std::string, 6> Debugger::BreakpointTexts() const
{
    std::array<std::string, 6> texts;
    for (int i = 0; i < 6; ++i)
        texts[i] = PaddedWord(pc_[i + 1].address, decimal_);
    return texts;
}

std::vector<std::string> Debugger::NestingTexts() const
{
    std::vector<std::string> texts;
    for (int i = 0; i < nestingCount_; ++i)
        texts.push_back(PaddedWord(uint16_t(nesting_[i].base + nesting_[i].offset), decimal_));
    return texts;
}

// ---- Placement of the companion windows ----

WindowPlace PlaceCompanion(WindowPlace debugger, int debuggerHeight, WindowPlace companion, int companionHeight,
                           int screenHeight)
{
    // Above the debugger if the companion fits there, else below it if it fits on screen, else the
    // companion keeps its own place. For example, top 100, companion 150, debugger 400 and screen
    // 768 give 768 - 100 - 400 = 268, which is at least 150, so it goes below at 500.
    if (debugger.top >= companionHeight)
        return {debugger.left, debugger.top - companionHeight};
    if (screenHeight - debugger.top - debuggerHeight >= companionHeight)
        return {debugger.left, debugger.top + debuggerHeight};
    return companion;
}
