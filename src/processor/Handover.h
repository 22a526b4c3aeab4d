#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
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
    const std::atomic<T>& atomic() const noexcept { return value; }

private:
    std::atomic<T> value;
};

// Elements of a plain array (a wavetable, a recording ring) that one thread writes
// while another reads them: each access is a relaxed atomic, so a reader sees an
// old or a new element, never a torn one, at the cost of a plain move.
template <typename T>
inline void storeElement (T& element, T value) noexcept
{
    std::atomic_ref<T> (element).store (value, std::memory_order_relaxed);
}

template <typename T>
inline T loadElement (const T& element) noexcept
{
    return std::atomic_ref<T> (const_cast<T&> (element)).load (std::memory_order_relaxed);
}

// A small record that one thread rewrites while another reads it, guarded by a
// sequence counter. Writers serialise among themselves by claiming the record
// (odd count); a reader never waits: when it meets a write in progress it
// retries a few times and otherwise reports failure, and the caller treats
// the record as absent for that read. The payload is stored as atomic words,
// so readers and writers never race on plain memory.
template <typename T>
class SeqRecord
{
    static_assert (std::is_trivially_copyable_v<T>);
    static constexpr size_t numWords = (sizeof (T) + sizeof (uint32_t) - 1) / sizeof (uint32_t);
    static constexpr int readAttempts = 4;

public:
    explicit SeqRecord (const T& initial = T{}) noexcept { storeWords (initial); }

    SeqRecord (const SeqRecord&) = delete;
    SeqRecord& operator= (const SeqRecord&) = delete;

    // Any thread; never waits. False when a write was in progress on every attempt.
    bool tryRead (T& out) const noexcept
    {
        for (int attempt = 0; attempt < readAttempts; ++attempt)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;

            // Acquire loads keep the second sequence load after the payload.
            std::array<uint32_t, numWords> copy;
            for (size_t i = 0; i < numWords; ++i)
                copy[i] = words[i].load (std::memory_order_acquire);

            if (sequence.load (std::memory_order_relaxed) == before)
            {
                std::memcpy (static_cast<void*> (&out), copy.data(), sizeof (T));
                return true;
            }
        }
        return false;
    }

    // Writer threads: calls edit on the current value and publishes it when edit
    // returns true. Concurrent writers spin on each other, never on a reader.
    template <typename Edit>
    bool update (Edit&& edit) noexcept
    {
        auto current = sequence.load (std::memory_order_relaxed);
        for (;;)
        {
            if ((current & 1u) == 0
                && sequence.compare_exchange_weak (current, current + 1, std::memory_order_acquire,
                                                   std::memory_order_relaxed))
                break;
            current = sequence.load (std::memory_order_relaxed);
        }

        T value = loadWords();
        const bool changed = edit (value);
        if (changed)
            storeWords (value);

        sequence.store (current + 2, std::memory_order_release);
        return changed;
    }

    void write (const T& value) noexcept
    {
        update ([&value] (T& v) { v = value; return true; });
    }

private:
    T loadWords() const noexcept
    {
        std::array<uint32_t, numWords> copy;
        for (size_t i = 0; i < numWords; ++i)
            copy[i] = words[i].load (std::memory_order_relaxed);
        T value;
        std::memcpy (static_cast<void*> (&value), copy.data(), sizeof (T));
        return value;
    }

    void storeWords (const T& value) noexcept
    {
        std::array<uint32_t, numWords> copy {};
        std::memcpy (copy.data(), &value, sizeof (T));
        // Release stores keep the claim (odd count) ahead of the payload.
        for (size_t i = 0; i < numWords; ++i)
            words[i].store (copy[i], std::memory_order_release);
    }

    std::atomic<uint32_t> sequence { 0 };
    std::array<std::atomic<uint32_t>, numWords> words;
};

// Requests that one thread raises and the audio thread carries out at the start
// of its next block: one bit per request, taken all at once.
class RequestFlags
{
public:
    void raise (uint32_t bits) noexcept { pending.fetch_or (bits, std::memory_order_release); }
    uint32_t take() noexcept { return pending.exchange (0, std::memory_order_acquire); }
    // Only the given bits; the others stay raised. A request taken only once it is carried out
    // tells a reader that finds it gone that what it asked for is done.
    uint32_t take (uint32_t bits) noexcept { return pending.fetch_and (~bits, std::memory_order_acq_rel) & bits; }
    uint32_t peek() const noexcept { return pending.load (std::memory_order_acquire); }

private:
    std::atomic<uint32_t> pending { 0 };
};

// A larger record that one writer replaces whole and one reader follows, as a
// double buffer with a spare copy in between: the writer fills its own copy and
// swaps it into the middle; the reader swaps the middle for its copy when a new
// one is waiting. Both swaps are single atomic exchanges, so neither side ever
// waits and the reader never sees a copy while it is being written.
template <typename T>
class TripleBuffer
{
    static constexpr uint32_t indexMask = 3u;
    static constexpr uint32_t freshBit = 4u;

public:
    // Writer: fill this copy whole, then publish it.
    T& writeBuffer() noexcept { return slots[back]; }

    void publish() noexcept
    {
        back = middle.exchange (back | freshBit, std::memory_order_acq_rel) & indexMask;
    }

    // Reader: takes the newest published copy; true when it changed.
    bool pull() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & freshBit) == 0)
            return false;
        front = middle.exchange (front, std::memory_order_acq_rel) & indexMask;
        return true;
    }

    const T& readBuffer() const noexcept { return slots[front]; }

    // Reader: true while a published copy waits to be pulled.
    bool hasFresh() const noexcept { return (middle.load (std::memory_order_relaxed) & freshBit) != 0; }

private:
    std::array<T, 3> slots {};
    std::atomic<uint32_t> middle { 1 };
    uint32_t back = 0;    // writer only
    uint32_t front = 2;   // reader only
};

} // namespace handover
