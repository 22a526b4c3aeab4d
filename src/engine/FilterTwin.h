#pragma once

#include <cstring>
#include <type_traits>
#include "engine/Filter.h"

static_assert (std::is_trivially_copyable_v<Filter>);

// Whether two filters turn the same input into the same output, bit for bit: the same
// settings, coefficients and running state (their update counts, kept for diagnostics, aside).
// Owners value-initialise and copy their filters whole, so no stray padding tells them apart.
inline bool sameFilterState (Filter a, Filter b) noexcept
{
    a.clearCoefficientUpdates();
    b.clearCoefficientUpdates();
    return std::memcmp (&a, &b, sizeof (Filter)) == 0;
}
