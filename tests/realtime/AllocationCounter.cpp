/*
 * Replaces the C allocator and the C++ new and delete operators for the whole program, so that a
 * test can count what one stretch of code allocates and releases. The replacements count and then
 * forward to glibc. Counting is switched on per thread by a Scope, while the two totals are shared
 * by all threads. A caller resets the totals, opens a Scope around the code and reads them
 * afterwards.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

// glibc's own entry points, which the replacements below forward to.
extern "C"
{
// Calling malloc from its own replacement would recurse without end, so the real work goes to
// these names.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
// Thread-local, so allocations on threads without a Scope stay out of the totals. The constant
// initialiser means reading it inside malloc runs no set-up code.
thread_local bool counting = false;
std::atomic<long> allocationCount { 0 };
std::atomic<long> releaseCount { 0 };

void countAllocation() noexcept
{
    // Relaxed order is enough, as the number publishes no other data.
    if (counting)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}

void countRelease (void* p) noexcept
{
    // Freeing null does nothing, so it isn't counted.
    if (counting && p != nullptr)
        releaseCount.fetch_add (1, std::memory_order_relaxed);
}

void* allocateOrThrow (std::size_t size)
{
    // Not counted here, because the malloc replaced below does it and the total would be doubled.
    // A size of 0 becomes 1, since operator new may not return null.
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    // Counts for itself, as it goes straight to glibc and bypasses the counting malloc.
    countAllocation();
    if (void* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// A flag and not a depth: an inner Scope's end would also stop the counting of an outer one on the
// same thread.
AllocationCounter::Scope::Scope() { counting = true; }
AllocationCounter::Scope::~Scope() { counting = false; }
long AllocationCounter::allocations() { return allocationCount.load(); }
long AllocationCounter::releases() { return releaseCount.load(); }
void AllocationCounter::reset()
{
    allocationCount = 0;
    releaseCount = 0;
}

// The C allocator: JUCE, the standard library and the plug-in all end up here.
extern "C"
{
void* malloc (std::size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    countAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    // Counts one allocation whether the block grows in place or moves; the old block is not added
    // to the releases.
    countAllocation();
    return __libc_realloc (p, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    countAllocation();
    void* p = __libc_memalign (alignment, size);
    // Reports failure through the return value and leaves the caller's pointer untouched.
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

void free (void* p)
{
    countRelease (p);
    __libc_free (p);
}
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
// Returns null on failure instead of throwing; the count comes from malloc.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }
// Aligned blocks came from __libc_memalign, which glibc's free accepts, so the alignment can be
// ignored.
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
