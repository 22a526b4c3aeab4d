#pragma once

#include "engine/MagnetData.h"
#include "processor/Handover.h"

// Magnet physics ("Action Formula"): once per block it turns the magnets' closeness
// into velocity changes. Opposite polarities attract and orbit, equal ones repel
// and push apart; a colliding opposite pair repels for a while. The motion code
// turns the velocities into positions.
class Action
{
public:
    void prepare (double rate) noexcept { sampleRate = rate; }

    void bind (const handover::Relaxed<bool>* autoDampFlag,
               handover::Relaxed<float>* impulse,
               handover::Relaxed<float>* speedFactor) noexcept
    {
        autoDamp = autoDampFlag;
        actionImpulse = impulse;
        magnetSpeedFactor = speedFactor;
    }

    // Audio thread: one step over `count` records. Changes only velocities and the
    // collision fields; parked magnets never move.
    void simulate (MagnetData* magnets, int count, float attraction, float repulsion, float friction) noexcept;

    // The distance within which magnets feel each other, from the last step.
    float getReach() const noexcept { return reach; }
    float getDampSpeed() const noexcept { return dampSpeed; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    void applyPairForces (MagnetData& a, MagnetData& b, float attraction, float repulsion) noexcept;
    static void keepCollisionFlags (MagnetData* magnets, int count) noexcept;
    static void applyFriction (MagnetData* magnets, int count, float friction) noexcept;
    void applyAutoDamp (MagnetData* magnets, int count) noexcept;

    float reach = 0.0f;
    const handover::Relaxed<bool>* autoDamp = nullptr;
    handover::Relaxed<float>* actionImpulse = nullptr;
    handover::Relaxed<float>* magnetSpeedFactor = nullptr;
    double sampleRate = 44100.0;
    float dampSpeed = 0.0f;
};
