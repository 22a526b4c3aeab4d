#pragma once

#include <algorithm>
#include <cstdint>
#include "processor/Handover.h"

// One ADSR envelope with power curves; eight of them run in every voice.
class Envelope
{
public:
    enum State : int32_t { idle = 0, attack = 1, decay = 2, sustain = 3, release = 4 };

    static constexpr double minAttackSeconds = 0.002;
    static constexpr double minStageSamples = 1.0;
    // Times reach us through the parameters' normalised form and carry its rounding,
    // so a stage within this many samples of its end is complete.
    static constexpr double stageEndTolerance = 1.0e-3;
    static constexpr float logThreshold = 0.0001f;
    static constexpr float silenceFloor = 1.0e-30f;  // keeps denormals out of the curves
    static constexpr float minCurve = 0.1f;          // the curve knobs' minimum

    struct Params
    {
        float attack = 0.01f;   // seconds
        float decay = 0.1f;     // seconds
        float sustain = 0.8f;   // 0..1
        float release = 0.3f;   // seconds
        float attackCurve = 1.0f;
        float decayCurve = 1.0f;
        float releaseCurve = 1.0f;
        bool adr = false;       // after the decay, release without waiting for note-off
    };

    void prepare (double newSampleRate) noexcept { sampleRate = newSampleRate; }
    void noteOn() noexcept;
    void noteOff() noexcept;
    void reset() noexcept;

    // Audio thread: one sample; returns the new level.
    float advance (const Params& p) noexcept;

    // Audio thread: the levels of numSamples calls to advance on the same parameters,
    // computed a stage run at a time.
    void render (const Params& p, float* out, int numSamples) noexcept;

    // How many of the next samples, at most flatDecayLimit, fall within a decay that holds 1 to a
    // sustain of 1 with no ADR, short of its end: render would only count that many, as skipFlatDecay does.
    static constexpr int flatDecayLimit = 1 << 30;
    int flatDecaySamplesLeft (const Params& p) const noexcept
    {
        if (state != decay || p.sustain != 1.0f || p.adr)
            return 0;
        return samplesBeforeEnd (std::max (stageSamples (p.decay), minStageSamples), flatDecayLimit);
    }
    // At most flatDecaySamplesLeft samples.
    void skipFlatDecay (int count) noexcept
    {
        counter += count;
        level = 1.0f;
    }

    State getState() const noexcept { return state; }
    bool isIdle() const noexcept { return state == idle; }
    float getLevel() const noexcept { return level; }

    // Audio thread, once per rendered block: the stage and level that the editor's
    // voice markers show. The per-sample fields stay plain so the loop keeps them in registers.
    void publish() noexcept
    {
        shownState = state;
        shownLevel = level;
    }

    // Any thread: the stage and level as last published.
    State getShownState() const noexcept { return shownState.load(); }
    float getShownLevel() const noexcept { return shownLevel.load(); }

    // t^curve, with the curve held at minCurve or above; t where the curve is linear or the
    // power is not finite.
    static float shaped (float t, float curve) noexcept;

private:
    double stageSamples (float seconds) const noexcept { return (double) seconds * sampleRate; }
    // Position in a stage of the given length: 0..1, exactly 1 at its end.
    double stagePosition (double length) const noexcept
    {
        return counter >= length - stageEndTolerance ? 1.0 : std::clamp (counter / length, 0.0, 1.0);
    }

    int samplesBeforeEnd (double length, int limit) const noexcept;
    void runFlat (float* out, int count, float v) noexcept;
    template <typename Shape>
    void runStage (double length, float* out, int count, Shape&& levelAt) noexcept;

    double sampleRate = 44100.0;
    State state = idle;
    float level = 0.0f;
    float releaseStart = 0.0f;
    float attackStart = 0.0f;
    double counter = 0.0;
    handover::Relaxed<State> shownState { idle };   // audio thread writes, editor reads
    handover::Relaxed<float> shownLevel { 0.0f };
};
