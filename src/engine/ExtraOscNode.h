#pragma once

#include <cstdint>
#include "engine/EngineConstants.h"
#include "engine/SignalChain.h"
#include "processor/Handover.h"

// Voice stages 4..8: a simple shape or the magnet engine's cycle at the note's
// pitch shifted by whole octaves and a fine detune, frequency-modulated by the
// main oscillator and optionally by itself, added equal-power panned.
class ExtraOscNode final : public SignalNode
{
public:
    static constexpr int maxBlock = maxVoiceSubBlock;
    static constexpr int shapeNone = 0;
    static constexpr int shapeSilence = 7;
    static constexpr int shapeMagnetCycle = 8;
    static constexpr float unityGainAtZero = 0.7079f;   // -3 dB at level 0
    static constexpr float boostDbPerLevel = 9.0f;       // -3 dB at 0 up to +6 dB at 1
    static constexpr float boostDbOffset = 3.0f;
    static constexpr float modulationThreshold = 0.001f;
    static constexpr int semitonesPerOctave = 12;

    // Fills out with the raw signal of up to maxBlock samples; returns the level gain (0: nothing to add).
    float generate (float* out, int numSamples) noexcept;

    void process (float* buffer, int numSamples) noexcept override;
    void processStereo (float* left, float* right, int numSamples) noexcept override;
    void prepare (double newSampleRate, int blockSize) override;
    void reset() noexcept override;
    juce::String getName() const override { return "Extra Osc"; }
    void setFrequency (float hz) noexcept override { frequency = hz; }

    // Whether the stage may add anything: off, silent or at the lowest level it adds nothing
    // and its phase holds, so the voice passes it by.
    bool mayAdd() const noexcept
    {
        const int s = shape.load();
        return s != shapeNone && s != shapeSilence && level > -1.0f && sampleRate > 0.0;
    }

    // The level gain for a "Blend" value.
    static float levelGain (float blend) noexcept;

    // Written by the editor and the state restore on the message thread.
    handover::Relaxed<int> shape { shapeNone };
    // Written by the block loop, read by the voice render; audio thread.
    float level = 0.0f;
    float detune = 0.0f;
    float pan = 0.0f;
    float amFm = 0.0f;
    float mainVol = 0.0f;   // read by the voice to scale the main oscillator
    // Written by the editor and the state restore on the message thread.
    handover::Relaxed<int> octave { 0 };

    // The magnet engine's current cycle; linked when the voice is built.
    const float* customTable = nullptr;
    const int32_t* customLength = nullptr;
    const float* fmInput = nullptr;   // the main oscillator's sub-block, set by the voice around the call

    double sampleRate = 44100.0;
    float frequency = 440.0f;
    double phase = 0.0;
    float lastOutput = 0.0f;

private:
    float sampleAt (int currentShape) const noexcept;
};
