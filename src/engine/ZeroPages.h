#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <vector>

// An allocator for large buffers that start as zeros: the system hands out zeroed pages and
// commits each one only when it is first written, and value-initialised elements are left
// untouched. A buffer for a feature that is never used then costs no resident memory, and
// creating it costs no time. Meant for buffers sized once: a vector that shrinks and grows
// again within its capacity would keep its old values.
template <typename T>
struct ZeroPageAllocator
{
    using value_type = T;

    ZeroPageAllocator() = default;
    template <typename U>
    ZeroPageAllocator (const ZeroPageAllocator<U>&) noexcept {}

    T* allocate (std::size_t count)
    {
        void* p = mmap (nullptr, count * sizeof (T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T*> (p);
    }

    void deallocate (T* p, std::size_t count) noexcept { munmap (p, count * sizeof (T)); }

    // The pages are zero already.
    template <typename U>
    void construct (U*) noexcept {}

    template <typename U, typename... Args>
    void construct (U* p, Args&&... args)
    {
        ::new (static_cast<void*> (p)) U (std::forward<Args> (args)...);
    }

    template <typename U>
    bool operator== (const ZeroPageAllocator<U>&) const noexcept { return true; }
};

using ZeroedFloats = std::vector<float, ZeroPageAllocator<float>>;
