#pragma once

#include <concepts>

// One step of a one-pole smoother: the state moved the share `step` of the way to its target.
// Every glide, follower and smoothed reading takes this one step, so that they round alike.
template <std::floating_point Real>
[[gnu::always_inline]] constexpr Real onePole (Real state, Real target, Real step) noexcept
{
    return state + (target - state) * step;
}
