#pragma once

#include <cstdint>
#include <cmath>

// The magnet engine's constants, in one place for the files it is split into. The engine derives
// from this privately, so its members name them plainly without clashing with other files' names.
struct MagnetTuning
{
    static constexpr float minimumEvaluatedRadius = 0.0001f;

    // The view.
    static constexpr float zoomOctaves = 4.0f;
    static constexpr float warpBase = 5.0f;
    static constexpr float maxZoomOut = 0.999f;
    static constexpr float magZoomInSlope = 2.0f;
    static constexpr float magZoomOutSlope = 9.0f;
    static constexpr float viewSmoothing = 0.3f;
    static constexpr float centerYLimit = 0.999f;
    static constexpr float maxAutoZoomGain = 10.0f;
    static constexpr double autoZoomSeconds = 0.05;

    static constexpr float groupBalanceFloor = 1.0e-7f;
    static constexpr int displayClearPeriod = 150;
    static constexpr float profileSmoothing = 0.9f;

    // The noise layer.
    static constexpr uint32_t noiseSeed = 12345u;
    static constexpr uint32_t lcgMultiplier = 1664525u;
    static constexpr uint32_t lcgIncrement = 1013904223u;
    static constexpr uint32_t noiseMask = 0x7FFFFFFFu;
    static constexpr float noiseScale = 1.0f / 2147483648.0f;

    // Anchors: two anchors closer than this share a spot and one of them steps aside.
    static constexpr float anchorNearDistance = 0.02f;
    static constexpr float anchorYieldMargin = 0.01f;
    static constexpr float anchorStepAside = 0.002f;

    // Echo taps.
    static constexpr float echoSpacing = 2.5f;              // tap spacing per unit of delay
    static constexpr float minimumEchoDepthRadius = 0.01f;
    static constexpr float loopGainFloor = 0.01f;           // loop-mode taps stop below this gain
    static constexpr float echoContributionFloor = 1.0e-5f;

    // Diagnostics: log periods, and the reach around a magnet's centre that the force and effect lines watch.
    static constexpr int healthLogPeriod = 30;
    static constexpr int anchorLogPeriod = 30;
    static constexpr int zoomLogPeriod = 30;
    static constexpr int lutLogPeriod = 300;
    static constexpr int lutDetailLogPeriod = 200;
    static constexpr float lutZoomThreshold = 5.0f / 3.0f;
    static constexpr int forceLogPeriod = 120;
    static constexpr float forceLogReach = 0.05f;          // of the radius, around magnet 0's centre
    static constexpr float effectLogReach = 0.01f;         // of the radius, around any magnet's centre

    // Slot order of the per-magnet properties in the parameter cache.
    static constexpr int slotPropertyForce = 0, slotPropertySize = 1, slotPropertyPolarity = 2, slotPropertyShape = 3,
                         slotPropertyResolution = 4, slotPropertyUpDown = 5, slotPropertyLeftRight = 6,
                         slotPropertyPhase = 7, slotPropertySpeed = 8, slotPropertyFx = 10, slotPropertyUnfold = 11,
                         slotPropertyBend = 12, slotPropertyDelay = 13, slotPropertyFeedback = 14;

    // Sources that run per voice: the envelopes, and LFOs whose per-voice switch is on.
    static constexpr int firstLfoSource = 2;
    static constexpr int secondLfoSource = 5, lastLfoSource = 11;
    static constexpr int firstVoiceEnvelope = 14, lastVoiceEnvelope = 19;

    // wrapUnit without its library call, for the echo taps' many lookups. Values beyond the
    // float's whole-number range (and NaN) read position 0.
    static float wrapTap (float v) noexcept
    {
        constexpr float wholeNumbers = 8388608.0f;   // 2^23
        if (! (std::abs (v) < wholeNumbers))
            return 0.0f;
        float w = v - (float) (int) v;
        if (w < 0.0f)
            w += 1.0f;
        return w < 1.0f ? w : 0.0f;
    }
};
