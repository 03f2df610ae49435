#pragma once
// The output of a printer or plotter on its way to the printer window: events in paper dots,
// appended by the emulation thread and taken by the GUI thread. One producer, one consumer,
// no lock: events live in linked chunks, and an event becomes visible to the reader only once
// it is complete, so the reader never sees half of one.

#include <atomic>
#include <cstdint>

struct PrinterEvent {
    enum Kind : int32_t { kDot = 1, kLine = 2 };
    int32_t kind = kDot;
    int32_t x1 = 0, y1 = 0;   // the dot, or the line's start
    int32_t x2 = 0, y2 = 0;   // the line's end
};

class PrinterQueue {
public:
    PrinterQueue();
    ~PrinterQueue();
    PrinterQueue(const PrinterQueue&) = delete;
    PrinterQueue& operator=(const PrinterQueue&) = delete;

    // Producer side
    void Push(const PrinterEvent& event);
    void PushDot(int x, int y) { Push(PrinterEvent{PrinterEvent::kDot, x, y, 0, 0}); }

    // Consumer side
    bool Pop(PrinterEvent& event);   // false when nothing is waiting
    void Discard();                  // drops everything waiting

private:
    static constexpr int kChunkEvents = 4096;
    struct Chunk {
        PrinterEvent events[kChunkEvents];
        std::atomic<int> written{0};
        std::atomic<Chunk*> next{nullptr};
    };

    Chunk* tail;        // producer's chunk
    int tailIndex = 0;  // producer's next slot in it
    Chunk* head;        // consumer's chunk
    int headIndex = 0;  // consumer's next event in it
};
