#pragma once
// Test helper: CpuRun with the z80ex core for the Z80 routines.
#include "cpu_runner.h"

namespace zv::tapetools {

struct CpuRunZ80 : CpuRun {
protected:
    bool runZ80(uint16_t sp, uint16_t entry, uint16_t stop, long maxSteps) override;
};

}  // namespace zv::tapetools
