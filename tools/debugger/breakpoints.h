#pragma once
// The debugger's breakpoint tables. The GUI thread edits them while the emulation thread tests
// them before and after every instruction, with no lock: every field is a relaxed atomic, so an
// edit that races with a slice takes effect at one of the following instructions. Each table
// counts its active records, so a slice with none active asks nothing per instruction.

#include <array>
#include <atomic>
#include <cstdint>

#include "common/relaxed.h"

struct PcBreakpoint {
    Relaxed<uint16_t> address;
};

struct IoBreakpoint {
    Relaxed<uint8_t> port;
    Relaxed<uint8_t> mask;
    Relaxed<bool> onIn;
    Relaxed<bool> onOut;
};

struct MemBreakpoint {
    Relaxed<uint16_t> address;
    Relaxed<uint16_t> lastValue;   // the value the next change is measured against
    Relaxed<bool> isWord;
};

// N records with their active flags; the flags change only through SetActive, which keeps the
// count. Every record starts all zero and inactive.
template <typename Record, int N>
class BreakpointTable {
public:
    static constexpr int kSize = N;

    Record& operator[](int i) { return records_[i]; }
    const Record& operator[](int i) const { return records_[i]; }

    bool Active(int i) const { return active_[i]; }
    void SetActive(int i, bool on)
    {
        if (Active(i) == on)
            return;
        active_[i] = on;
        count_.fetch_add(on ? 1 : -1, std::memory_order_relaxed);
    }
    int ActiveCount() const { return count_.load(std::memory_order_relaxed); }

private:
    std::array<Record, N> records_{};
    std::array<Relaxed<bool>, N> active_{};
    std::atomic<int> count_{0};
};

// Record 0 is the temporary breakpoint of step over and run to next; 1 to 6 are the user's.
using PcBreakpointTable = BreakpointTable<PcBreakpoint, 7>;
using IoBreakpointTable = BreakpointTable<IoBreakpoint, 5>;
using MemBreakpointTable = BreakpointTable<MemBreakpoint, 5>;
