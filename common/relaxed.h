#pragma once
// A field that a GUI thread and the emulation thread both read and write without a lock. Every
// access is a relaxed atomic: each value is whole, and a change made while the other thread
// works takes effect at one of its following reads.

#include <atomic>

template <typename T>
class Relaxed {
public:
    Relaxed(T value = T()) : value_(value) {}
    Relaxed(const Relaxed&) = delete;
    Relaxed& operator=(const Relaxed&) = delete;
    operator T() const { return value_.load(std::memory_order_relaxed); }
    Relaxed& operator=(T value)
    {
        value_.store(value, std::memory_order_relaxed);
        return *this;
    }
    // The value, replaced by another in one step.
    T Exchange(T value) { return value_.exchange(value, std::memory_order_relaxed); }

private:
    std::atomic<T> value_;
};
