#pragma once
// A PMD 85-2A of the runtime's fixture running the test ROM, with the debugger's logic hooked
// onto its runtime and stopped in it as the debugger command leaves it. Programs go into RAM
// at 4000h-6FFFh; the ticks and the controls step run on the test's thread.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

// The runtime's fixture settings and test ROM stand in for this folder's test data.
#undef ZV_TEST_DATA_DIR
#define ZV_TEST_DATA_DIR ZV_RUNTIME_TEST_DATA_DIR
#include "RuntimeTestSupport.h"
#include "debugger.h"

class FakeDebuggerUi : public DebuggerUi {
public:
    bool EditorOpen(bool includeAssembler) const override { return editor || (includeAssembler && assembler); }
    void Beep() override { ++beeps; }
    void MachineAttached() override { ++attached; }
    void ShowStopped() override { ++stops; }
    void RunStarted(bool hideDebugger) override { runs.push_back(hideDebugger); }

    bool editor = false, assembler = false;
    int beeps = 0, attached = 0, stops = 0;
    std::vector<bool> runs;
};

class DebuggedMachine {
public:
    static constexpr uint16_t kStack = 0x7000;

    // memoryOption: a model attribute set to "true" first ("ram256k", "ram64k").
    explicit DebuggedMachine(int model = kModelPmd852A, const char* memoryOption = nullptr) : rm(model)
    {
        if (memoryOption)
            ModelElement(rm.root, model).attribute(memoryOption) = "true";
        rm.Build();
        EXPECT_TRUE(rm.RunUntilReady());
        core = std::make_unique<Debugger>(rm.runtime.DebuggerMode(), ui);
        core->SetMachineLock([this](const std::function<void()>& action) {
            Runtime::MachineLock lock = rm.runtime.LockMachine();
            action();
        });
        rm.runtime.SetDebugger(core.get());
        Attach();
        OpenDebugger();
    }
    ~DebuggedMachine()
    {
        rm.runtime.Stop();
        rm.runtime.SetDebugger(nullptr);
    }

    ChipCpu8080P& cpu() { return *rm.m().cpu; }
    ChipMemory& memory() { return *rm.m().memory; }
    int Mode() { return rm.runtime.DebuggerMode(); }
    void Attach() { core->AttachMachine(rm.m().cpu.get(), rm.m().memory.get(), rm.m().model); }

    // What the debugger command does: pause (the refresh goes on), attach, stop here.
    void OpenDebugger()
    {
        rm.runtime.SetRunState(Runtime::kPaused, false);
        Attach();
        core->EnterStopped();
    }

    void Put(int address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            memory().WriteByte(address++ & 0xFFFF, b);
    }
    void At(uint16_t pc, uint16_t sp = kStack)
    {
        cpu().PC = pc;
        cpu().SP = sp;
    }

    // The controls step and the ticks as the shell runs them, until a hook stops the CPU; then
    // the debugger opens as the controls step opens it. False when nothing stopped it.
    bool RunToBreak(int maxTicks = 200)
    {
        for (int n = 0; n < maxTicks; ++n) {
            rm.runtime.ControlsStep(keys);
            rm.Tick();
            if (Mode() == kDebuggerBreak) {
                OpenDebugger();
                return true;
            }
        }
        return false;
    }

    RomMachine rm;
    HostKeyState keys;
    FakeDebuggerUi ui;
    std::unique_ptr<Debugger> core;
};
