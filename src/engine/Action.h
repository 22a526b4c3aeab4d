#pragma once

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

private:
    double sampleRate = 44100.0;
    const handover::Relaxed<bool>* autoDamp = nullptr;
    handover::Relaxed<float>* actionImpulse = nullptr;
    handover::Relaxed<float>* magnetSpeedFactor = nullptr;
};
