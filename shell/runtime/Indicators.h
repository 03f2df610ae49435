#pragma once
// The small rules behind the main window's speed label, load label and lamps.

#include <cstdint>
#include <string>

// The speed commands: direction 1 faster, -1 slower, 0 normal. The factor runs 0.25, 0.5, 1, 2,
// 3, ... without upper bound.
double StepSpeed(double factor, int direction);
// "0.50x" below 1.0, else the whole factor: "2x".
std::string SpeedLabel(double factor);

// The host's load by the emulation over a period, "37%" (truncated, at most 100).
std::string HostLoadText(int64_t busyMicroseconds, int64_t periodMicroseconds);

// The disk lamp: shows the PMD 32 unit's activity (0 none, 1-4 drive, plus 4 writing) and keeps
// the last drive lit for 50 controls steps (2.5 s) after the unit becomes idle.
class DiskLamp {
public:
    static constexpr int kHoldSteps = 50;

    // One controls step; true with the image to show when it changes.
    bool Update(bool haveUnit, int activity, int& image);
    int Shown() const { return shown_; }   // activity + 1, 0 when nothing is shown

private:
    int shown_ = 0;
    int hold_ = 0;
};

// The sound lamp while a recording runs: the tag holds two image indexes in its low bytes
// (0 when no recording blinks the lamp), shown in turn every 25 controls steps.
class SoundLamp {
public:
    static constexpr int kBlinkSteps = 25;

    // The command that sets the tag shows the first image itself; the other follows after a
    // full countdown.
    void SetTag(int tag)
    {
        tag_ = tag;
        countdown_ = kBlinkSteps;
    }
    int Tag() const { return tag_; }
    // One controls step; true with the image to show when it changes.
    bool Update(int& image);

private:
    int tag_ = 0;
    int countdown_ = 0;
};
