/*
 * A single-producer, single-consumer queue that keeps events in a linked list of fixed-size
 * chunks. Push fills the tail chunk and publishes each event through the chunk's release-stored
 * written count. Pop reads up to that count with acquire and frees a chunk only once it is full
 * and a successor is linked.
 */
#include "PrinterQueue.h"

PrinterQueue::PrinterQueue()
{
    // Head and tail share one empty chunk at the start, so neither side ever sees a null chunk.
    head = tail = new Chunk;
}

PrinterQueue::~PrinterQueue()
{
    Chunk* c = head;
    while (c) {
        Chunk* next = c->next.load(std::memory_order_relaxed);
        delete c;
        c = next;
    }
}

void PrinterQueue::Push(const PrinterEvent& event)
{
    if (tailIndex == kChunkEvents) {
        Chunk* fresh = new Chunk;
        tail->next.store(fresh, std::memory_order_release);
        tail = fresh;   // the old chunk is the consumer's from here on
        tailIndex = 0;
    }
    tail->events[tailIndex++] = event;
    // Publishing the count after the copy means Pop's acquire load sees the event whole.
    tail->written.store(tailIndex, std::memory_order_release);
}

bool PrinterQueue::Pop(PrinterEvent& event)
{
    for (;;) {
        if (headIndex < head->written.load(std::memory_order_acquire)) {
            event = head->events[headIndex++];
            return true;
        }
        // A chunk that is not yet full may still get events, so the consumer stays on it.
        if (headIndex < kChunkEvents)
            return false;
        Chunk* next = head->next.load(std::memory_order_acquire);
        if (!next)
            return false;
        // Freeing this chunk is safe here: it is full, and the producer already moved tail past it
        // when it linked next.
        delete head;
        head = next;
        headIndex = 0;
    }
}

void PrinterQueue::Discard()
{
    PrinterEvent ignored;
    while (Pop(ignored)) {
    }
}
