#pragma once

#include <atomic>

// Counts global operator new calls made on the current thread inside a Scope.
// Linked only into the real-time test binary, which replaces operator new.
namespace AllocationCounter
{
struct Scope
{
    Scope();
    ~Scope();
};

long count();
void reset();
}
