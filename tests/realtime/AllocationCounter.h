#pragma once

// Counts the heap calls made on the current thread inside a Scope: every
// malloc, calloc, realloc and aligned allocation (operator new included, as it
// allocates through malloc) and every free. Linked only into the real-time
// test binary, which replaces the C allocator's entry points.
namespace AllocationCounter
{
struct Scope
{
    Scope();
    ~Scope();
};

long allocations();
long releases();
void reset();
}
