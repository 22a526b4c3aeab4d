#pragma once

#include <JuceHeader.h>
#include "engine/MagnetData.h"
#include "processor/Handover.h"

// Magnet physics: attraction, repulsion and collisions between magnets.
class Action
{
public:
    void prepare (double rate) { sampleRate = rate; }

    void bind (const handover::Relaxed<bool>* autoDampFlag,
               handover::Relaxed<float>* impulse,
               handover::Relaxed<float>* speedFactor) noexcept
    {
        autoDamp = autoDampFlag;
        actionImpulse = impulse;
        magnetSpeedFactor = speedFactor;
    }

    // Moves the magnets' velocities for one block; returns the strength it used.
    // The physics arrive with the Action engine.
    float simulate (MagnetData* magnets, int count, float attraction, float repulsion, float friction) noexcept
    {
        juce::ignoreUnused (magnets, count, attraction, repulsion, friction);
        return 0.0f;
    }

private:
    double sampleRate = 44100.0;
    const handover::Relaxed<bool>* autoDamp = nullptr;
    handover::Relaxed<float>* actionImpulse = nullptr;
    handover::Relaxed<float>* magnetSpeedFactor = nullptr;
};
