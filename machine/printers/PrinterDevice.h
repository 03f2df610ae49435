#pragma once
// What every emulated printer and plotter offers the printer window: the sheet of paper, the
// printable area on it, the pen, the window's controls and lamps, and the queue of dots drawn.
//
// Threads: port accesses and clock ticks come on the emulation thread, which alone changes the
// device. The window calls the rest on the GUI thread: queries read atomics, and the calls that
// change the device (Reset, FeedPaper, SetControl, ClearControl) leave a request that the device
// carries out on the emulation thread, at its next tick or, for a plotter without a clock, at the
// computer's next access to it. Reset also empties the queue at once, which is the window's side.

#include <atomic>
#include <cstdint>

#include "PrinterQueue.h"

class PrinterDevice {
public:
    // Bits of GetFlags and QueryFlag
    enum Flag : uint32_t {
        kPaperUpButton = 0x1,
        kPaperDownButton = 0x2,
        kPenButton = 0x80,
        kReadyLamp = 0x1000,
        kPenLamp = 0x4000,
        kPaperOutLamp = 0x80000,
        kPenPosition = 0x100000,
    };

    virtual ~PrinterDevice() = default;

    virtual const char* GetName() const = 0;
    virtual int GetPaperWidth() const = 0;
    virtual int GetPaperHeight() const = 0;
    virtual int GetOriginY() const = 0;
    virtual int GetOriginX() const = 0;
    virtual int GetAreaWidth() const = 0;
    virtual int GetAreaHeight() const = 0;
    virtual bool IsYInverted() const = 0;   // y counts up from the bottom of the paper
    virtual int GetPenX() const { return 0; }   // within the printable area
    virtual int GetPenY() const { return 0; }
    virtual int GetDotSize() const = 0;
    virtual uint32_t GetFlags() const = 0;
    virtual bool QueryFlag(uint32_t bit) const { return false; }
    virtual void SetControl(uint32_t bit) {}
    virtual void ClearControl(uint32_t bit) {}
    virtual void FeedPaper(int dots) {}

    // Complete events only, so it is never withheld while the device is writing.
    PrinterQueue* GetQueue() { return &queue; }

    // The window's new sheet: the queue is emptied now and the device returns to its power-on
    // state on the emulation thread.
    void Reset();

    // Carries out waiting requests now. The device does this itself on the emulation thread;
    // the owner may call it while the emulation is paused.
    void ApplyRequests();

protected:
    enum Request : uint32_t { kRequestReset = 1, kRequestFeed = 2, kRequestPen = 4 };

    // The device's power-on state, on the emulation thread.
    virtual void ResetState() = 0;
    // Paper moved by the window's buttons, and the pen switch; for the devices that have them.
    virtual void ApplyFeed(int dots) {}
    virtual void ApplyPenSwitch(bool on) {}

    void PostRequest(uint32_t request) { requests.fetch_or(request, std::memory_order_release); }
    void PostFeed(int dots);
    void PostPenSwitch(bool on);

    PrinterQueue queue;

private:
    std::atomic<uint32_t> requests{0};
    std::atomic<int> feedDots{0};
    std::atomic<bool> penSwitch{false};
};
