#pragma once
// What the processor sees of the action recorder: while recording it counts instructions and
// cycles and stores every byte an IN instruction reads; while playing back it takes those bytes
// from the recording in place of the devices and advances the playback time.

#include <cstdint>

class CpuRecorder {
public:
    virtual bool IsRecording() const = 0;   // a new or a continued recording
    virtual bool IsPlaying() const = 0;
    virtual void CountInstruction() = 0;
    virtual void CountCycles(int cycles) = 0;
    virtual void RecordEvent(uint8_t value) = 0;
    virtual uint8_t ReadPlaybackEvent() = 0;
    virtual void AdvancePlaybackClock(int cycles) = 0;

protected:
    ~CpuRecorder() = default;
};
