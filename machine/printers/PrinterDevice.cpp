/*
 * Hands requests posted by the GUI thread over to the emulation thread.
 */
#include "PrinterDevice.h"

void PrinterDevice::Reset()
{
    queue.Discard();
    PostRequest(kRequestReset);
}

void PrinterDevice::PostFeed(int dots)
{
    feedDots.fetch_add(dots, std::memory_order_relaxed);
    PostRequest(kRequestFeed);
}

void PrinterDevice::PostPenSwitch(bool on)
{
    penSwitch.store(on, std::memory_order_relaxed);
    PostRequest(kRequestPen);
}

void PrinterDevice::ApplyRequests()
{
    if (requests.load(std::memory_order_relaxed) == 0)
        return;
    // The exchange takes every waiting request at once; one posted after it waits for the next
    // call.
    const uint32_t r = requests.exchange(0, std::memory_order_acquire);
    if (r & kRequestReset)
        ResetState();
    if (r & kRequestPen)
        ApplyPenSwitch(penSwitch.load(std::memory_order_relaxed));
    // Feeds posted several times add up, and the exchange zeroes the total.
    if (r & kRequestFeed)
        ApplyFeed(feedDots.exchange(0, std::memory_order_relaxed));
}
