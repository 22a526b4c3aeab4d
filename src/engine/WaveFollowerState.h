#pragma once

#include <cstdint>

// One wave follower: the display voice derives variation and target from each
// display cycle, the block loop smooths the target into the follower's source.
struct WaveFollowerState
{
    int32_t slot = 0;
    float level = 0.5f;
    float variation = 0.0f;
    float target = 0.5f;
    float smoothed = 0.5f;
    float reference = -1.0f;
    float minimum = 1e10f;
    float maximum = -1e10f;
    float rampStart = 0.0f;
    float rampEnd = 0.0f;
    int32_t rampStep = 90;
};
