#pragma once

#include <atomic>
#include <type_traits>

// Tools for values that the message thread and the audio thread share.
// Neither side ever locks or waits; each member that crosses threads names
// its writer and reader next to its declaration.
namespace handover
{

// A single value written whole by one thread and read by another. Relaxed
// ordering: on the targets we build for, loads and stores are plain moves,
// so a record made of these cells stays as cheap as a plain struct while
// no reader can ever see a torn value. Copying copies the current value.
template <typename T>
class Relaxed
{
    static_assert (std::is_trivially_copyable_v<T>);
    static_assert (std::atomic<T>::is_always_lock_free, "would lock on the audio thread");

public:
    constexpr Relaxed() noexcept : value (T{}) {}
    constexpr Relaxed (T initial) noexcept : value (initial) {}
    Relaxed (const Relaxed& other) noexcept : value (other.load()) {}
    Relaxed& operator= (const Relaxed& other) noexcept { store (other.load()); return *this; }
    Relaxed& operator= (T newValue) noexcept { store (newValue); return *this; }

    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (T newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }
    operator T() const noexcept { return load(); }

    // Read-modify-write from one writer only: not an atomic increment.
    Relaxed& operator+= (T delta) noexcept { store (load() + delta); return *this; }
    Relaxed& operator-= (T delta) noexcept { store (load() - delta); return *this; }

    // The underlying atomic, for callers that need other orderings.
    std::atomic<T>& atomic() noexcept { return value; }

private:
    std::atomic<T> value;
};

} // namespace handover
