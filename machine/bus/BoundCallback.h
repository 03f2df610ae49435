#pragma once
// An object together with one of its member functions, stored as two machine words.
// Every notification between devices, and from devices to the host, travels as one of these:
// port written, port about to be read, counter output, sound level, tape event, clock listener.
// Callbacks compare equal when they bind the same object and the same member, so whoever
// installed one can remove it again with a freshly made copy.

#include <cstdint>
#include <type_traits>

template <typename Signature>
class BoundCallback;

template <typename R, typename... Args>
class BoundCallback<R(Args...)> {
public:
    constexpr BoundCallback() = default;

    // BoundCallback<void(int, int)>::Bind<&Timer::OnClock>(this)
    template <auto Member, typename T>
    static BoundCallback Bind(T* object)
    {
        BoundCallback cb;
        if (object) {
            cb.object_ = const_cast<void*>(static_cast<const void*>(object));
            cb.thunk_ = &Thunk<Member, T>;
        }
        return cb;
    }

    bool IsEmpty() const { return thunk_ == nullptr; }
    explicit operator bool() const { return thunk_ != nullptr; }

    // Calling an empty callback is a caller's mistake; it does nothing and gives a default value.
    R operator()(Args... args) const
    {
        if (!thunk_) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        return thunk_(object_, args...);
    }

    friend bool operator==(const BoundCallback& a, const BoundCallback& b)
    {
        return a.object_ == b.object_ && a.thunk_ == b.thunk_;
    }

private:
    using ThunkFn = R (*)(void*, Args...);

    template <auto Member, typename T>
    static R Thunk(void* object, Args... args)
    {
        return (static_cast<T*>(object)->*Member)(args...);
    }

    void* object_ = nullptr;
    ThunkFn thunk_ = nullptr;
};

namespace bound_callback_detail {
template <typename M>
struct MemberSignature;
template <typename C, typename R, typename... A>
struct MemberSignature<R (C::*)(A...)> { using type = R(A...); };
template <typename C, typename R, typename... A>
struct MemberSignature<R (C::*)(A...) const> { using type = R(A...); };
template <typename C, typename R, typename... A>
struct MemberSignature<R (C::*)(A...) noexcept> { using type = R(A...); };
template <typename C, typename R, typename... A>
struct MemberSignature<R (C::*)(A...) const noexcept> { using type = R(A...); };
}  // namespace bound_callback_detail

// MakeCallback<&Timer::OnClock>(this): the signature is taken from the member.
template <auto Member, typename T>
auto MakeCallback(T* object)
{
    using Sig = typename bound_callback_detail::MemberSignature<decltype(Member)>::type;
    return BoundCallback<Sig>::template Bind<Member>(object);
}

// The kinds shared across the machine.
using ClockListener = BoundCallback<void(int clock, int cycles)>;
// A clock listener that answers how many further cycles may pass before one that can do more
// than count (change an output, call out, raise an interrupt): the processor may hand it those
// cycles, with those of the instruction that reaches past them, in one call with the clock after
// the last of them, and the listener acts as it would have on the separate calls.
using QuietClockListener = BoundCallback<int(int clock, int cycles)>;
// The answer of a quiet listener with nothing due: only something from outside the clock (a port
// access, a reset, a request from the GUI thread) can give it work, and the processor asks again
// after an access and calls every listener at least at the end of each run.
constexpr int kQuietNothingDue = 1 << 30;
using PortCallback = BoundCallback<void()>;
using ModeCallback = BoundCallback<void(uint8_t control)>;
