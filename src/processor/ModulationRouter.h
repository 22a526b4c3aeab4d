#pragma once

#include "processor/Handover.h"
#include <array>
#include <vector>

// The modulation matrix: source block buffers and per-target mappings.
class ModulationRouter
{
public:
    static constexpr int numSources = 43;
    static constexpr int numTargets = 400;
    static constexpr int sourceBufferSize = 2048;

    ModulationRouter() : sourceBuffers ((size_t) numSources * sourceBufferSize, 0.0f) {}

    float* getSourceBuffer (int source) noexcept
    {
        if (source < 0 || source >= numSources)
            return nullptr;
        return sourceBuffers.data() + (size_t) source * sourceBufferSize;
    }

    // Written by the voice stages before a per-sample read; audio thread only.
    int currentSample = 0;

private:
    std::vector<float> sourceBuffers; // sized once at construction, never resized
};
