#pragma once
// The profiler's logic without a window: the rows the user defined, each a subroutine or an
// address range, with the cycles its passes took, and the hook the emulation calls before
// every instruction. TFormProfiler is the window over it: row i of its grid shows item i.
//
// A subroutine row opens a pass when its first instruction is about to run and takes the
// word then on top of the stack (the return address a call pushed) as its end; the pass
// closes when execution reaches that address, nested calls included. A range row opens a pass
// at its start and closes it when the instruction at its end is about to run. Reaching the
// start again before the end restarts the pass (recursion measures the innermost call);
// reaching the end with no open pass counts nothing.
//
// Threads: ProfileInstruction runs on the emulation thread under the CPU mutex. Everything
// else runs on the GUI thread. The row list changes only under the machine lock (the CPU
// mutex), so the hook never meets an item freed or half made; the fields the hook writes are
// relaxed atomics, which the window reads while the emulation runs (a row shown may mix two
// successive passes).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ToolHooks.h"
#include "common/relaxed.h"

struct ProfilerItem {
    static constexpr int kSubroutine = 0;   // "Rutina"
    static constexpr int kRange = 1;        // "Rozsah"
    static constexpr int32_t kNoMin = 0x7FFFFFFF;
    static constexpr int32_t kNoMax = INT32_MIN;

    std::string name;
    int type = kSubroutine;
    int start = 0;
    // A range's end; a subroutine's return address taken at its latest entry, -1 before.
    Relaxed<int32_t> end{-1};
    // The cycle total at the latest arrival at the start not yet closed; -1 none.
    Relaxed<int32_t> pending{-1};
    Relaxed<int64_t> count{0};
    Relaxed<int64_t> sum{0};
    Relaxed<int32_t> min{kNoMin};
    Relaxed<int32_t> max{kNoMax};
    // The row is written again at the next refresh: set on creation, reset and a closed pass.
    Relaxed<bool> changed{true};
};

// What the edit fields define: a row to add.
struct ProfilerEntry {
    std::string name;
    int type = ProfilerItem::kSubroutine;
    int start = 0;
    int end = -1;   // -1 for a subroutine
};

// The entry check. name is trimmed; start and end are the masked fields' texts, read in the
// given radix; end is read for a range only. Valid with a name and, for a range, a start that
// differs from the end. An address that cannot be read comes back as 0.
bool ReadProfilerEntry(std::string_view name, int type, std::string_view startText, std::string_view endText,
                       bool hex, ProfilerEntry& entry);

// Cycles as the grid shows them: "2048T (1.000ms)", the time at 2.048 MHz with three decimals
// and the given decimal separator; "-" for a negative value.
std::string FormatCycles(int64_t cycles, std::string_view decimalSeparator);

// How the grid writes a row: the radix of the addresses, the type combo's texts and the
// user's decimal separator.
struct ProfilerRowLook {
    bool hex = false;
    std::array<std::string, 2> typeNames{"Rutina", "Rozsah"};
    std::string decimalSeparator = ".";
};

class Profiler : public ProfilerHook {
public:
    static constexpr int kColumns = 8;
    static constexpr int kMaxName = 64;   // characters
    using Cells = std::array<std::string, kColumns>;

    // Runs an action holding the machine lock.
    using MachineLock = std::function<void(const std::function<void()>&)>;

    // The runtime's machine lock; without one the changes run as they are (no emulation
    // thread).
    void SetMachineLock(MachineLock lock) { lock_ = std::move(lock); }

    // ---- ProfilerHook (emulation thread) ----
    bool WantsEveryInstruction() const override;
    void ProfileInstruction(uint16_t pc, uint16_t wordAtSp, int32_t totalCycles) override;

    // ---- GUI thread ----
    // "Povoliť profilovanie"
    void SetEnabled(bool on) { enabled_ = on; }
    bool Enabled() const { return enabled_; }

    int Count() const { return int(items_.size()); }
    const ProfilerItem& Item(int index) const { return *items_[index]; }

    // A new last row; the name is cut to 64 characters.
    void Add(const ProfilerEntry& entry);
    // Counters of the rows first..last (item indexes, clamped) back to none; name, type, start
    // and end stay, a subroutine's learned end too.
    void Reset(int first, int last);
    // Removes the rows first..last; the rows below move up.
    void Delete(int first, int last);

    // The row's eight cells when it changed since it was last written (the mark is cleared);
    // false, cells untouched, otherwise.
    bool TakeChangedRow(int index, const ProfilerRowLook& look, Cells& cells);

private:
    void WithMachine(const std::function<void()>& action);

    MachineLock lock_;
    Relaxed<bool> enabled_{false};
    std::vector<std::unique_ptr<ProfilerItem>> items_;
};
