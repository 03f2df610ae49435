#pragma once
// Builds the machine of the model the settings choose: memory map with its monitor ROM,
// processor, system port and the interface boards on the I/O bus in their match order, with
// their clock listeners and sound callbacks, and tells the tool windows about it.
//
// Call with the emulation stopped or its CPU mutex held (Runtime::CreateMachine does both).

#include <cstdint>
#include <span>

#include <pugixml.hpp>

#include "Machine.h"

class DebuggerHooks;
class PerifStateHook;
class PrinterOutputHook;
class ShellView;
class TapeBrowserHook;

// The tool windows and the main window as the assembly tells them about the machine; each may
// be none.
struct AssemblyLinks {
    DebuggerHooks* debugger = nullptr;
    PerifStateHook* perifState = nullptr;
    PrinterOutputHook* printerOutput = nullptr;
    TapeBrowserHook* tapeBrowser = nullptr;
    ShellView* view = nullptr;
};

struct AssemblyOptions {
    bool noCpuBreaking = false;   // the processor runs without the video circuit's slowing
};

constexpr int kRomBufferSize = 16384;
constexpr int kMinGivenRomSize = 4096;

// Tears the machine down and builds it anew. settings: the settings document's root element
// (its "Model", "Screen" and "Other" sections; a missing section reads as its defaults).
// givenRom: a monitor ROM to use in place of the settings' ROM file (a snapshot's); ignored
// when shorter than 4 KB.
void CreateMachine(Machine& machine, pugi::xml_node settings, const AssemblyOptions& options,
                   const AssemblyLinks& links, std::span<const uint8_t> givenRom = {});

// The teardown alone: every device of the boards and the boards themselves, the processor and
// the memory map. The screen renderer, the sound driver and the devices that hang on no board
// stay. Also used at shutdown.
void TearDownMachine(Machine& machine, const AssemblyLinks& links);

// Unbinds every sound source from the sound driver and deletes it; nothing is left feeding it.
void ReleaseSoundDriver(Machine& machine);

// The model index the "current" attribute names, or -1 for any other text.
int ModelFromName(const char* name);
