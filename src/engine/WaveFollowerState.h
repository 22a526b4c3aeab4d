#pragma once

#include <cstdint>
#include "processor/Handover.h"

// One wave follower: the display voice derives variation and target from each
// display cycle, the block loop smooths the target into the follower's source.
// The editor re-initialises a record when it spawns or removes the follower, so
// every field is a relaxed cell that either thread reads whole.
struct WaveFollowerState
{
    template <typename T> using Cell = handover::Relaxed<T>;

    Cell<int32_t> slot { 0 };
    Cell<float> level { 0.5f };
    Cell<float> variation { 0.0f };
    Cell<float> target { 0.5f };
    Cell<float> smoothed { 0.5f };
    Cell<float> reference { -1.0f };
    Cell<float> minimum { 1e10f };
    Cell<float> maximum { -1e10f };
    Cell<float> rampStart { 0.0f };
    Cell<float> rampEnd { 0.0f };
    Cell<int32_t> rampStep { 90 };
};
