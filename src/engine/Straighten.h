#pragma once

#include "engine/MagnetData.h"

// Blends a sample towards the straight lines through the active magnets.
class Straighten
{
public:
    static constexpr int maxMagnets = 8;

    // Amount 1 gives the lines themselves; -1 the lines bulged by half of each step
    // as a sine arch. Magnets count when they exist, are not muted and have a force
    // of at least 0.001 (a negative force does not count).
    static float apply (float sample, float phase, float amount, const MagnetData* magnets, int count) noexcept;
};
