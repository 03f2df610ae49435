/*
 * Computes the main window's speed steps and labels and its host-load text, and runs the state
 * machines of the two lamps. StepSpeed, SpeedLabel and HostLoadText keep no state. DiskLamp and
 * SoundLamp keep counters across calls, so each Update is meant to be called once per controls
 * step, and it reports only the steps where the image changes.
 */
#include "Indicators.h"

#include <algorithm>
#include <cstdio>

double StepSpeed(double factor, int direction)
{
    if (direction == 0)
        return 1.0;
    if (direction > 0) {
        if (factor < 0.5)
            return 0.5;
        if (factor < 1.0)
            return 1.0;
        return factor + 1.0;
    }
    if (factor > 1.0)
        return factor - 1.0;
    if (factor > 0.5)
        return 0.5;
    return 0.25;
}

std::string SpeedLabel(double factor)
{
    char text[32];
    if (factor < 1.0)
        std::snprintf(text, sizeof text, "%0.2fx", factor);
    else
        std::snprintf(text, sizeof text, "%dx", static_cast<int>(factor));
    return text;
}

std::string HostLoadText(int64_t busyMicroseconds, int64_t periodMicroseconds)
{
    // Truncating percentage: 379999 busy of a 1000000 period gives 37. A zero or negative period
    // gives 0 instead of dividing by it.
    int64_t load = periodMicroseconds > 0 ? busyMicroseconds * 100 / periodMicroseconds : 0;
    load = std::clamp<int64_t>(load, 0, 100);
    return std::to_string(load) + "%";
}

bool DiskLamp::Update(bool haveUnit, int activity, int& image)
{
    if (!haveUnit) {
        hold_ = 0;
        if (shown_ == 0)
            return false;
        shown_ = 0;
        image = 0;
        return true;
    }
    if (activity > 0)
        hold_ = 0;   // the hold counts from the last access
    if (activity + 1 == shown_)
        return false;
    if (shown_ > 0 && activity == 0) {
        if (hold_ == 0)
            hold_ = kHoldSteps;
        else
            --hold_;
    }
    // The first idle step sets hold_ to 50 and each later one lowers it. The lamp goes to image 0
    // only on the idle step that brings hold_ back to zero.
    if (hold_ != 0 && activity == 0)
        return false;
    shown_ = activity + 1;
    image = activity;
    return true;
}

bool SoundLamp::Update(int& image)
{
    if (tag_ <= 0)
        return false;
    if (countdown_ > 0 && --countdown_ > 0)
        return false;
    // Bit 16 records which byte was shown last. A tag of 0x0703 shows 3 first, then 7, then 3
    // again, and so on.
    if (tag_ & 0x10000) {
        image = (tag_ >> 8) & 0xFF;
        tag_ &= ~0x10000;
    } else {
        image = tag_ & 0xFF;
        tag_ |= 0x10000;
    }
    countdown_ = kBlinkSteps;
    return true;
}
