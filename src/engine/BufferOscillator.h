#pragma once

#include <JuceHeader.h>
#include <array>
#include <cstdint>
#include "engine/Wrap.h"
#include "processor/Handover.h"

class ParamCacheEntry;

// The voice's single-cycle wavetable oscillator. The magnet engine links the
// custom buffer, the phase offset and the phase-warp entries into it.
class BufferOscillator
{
public:
    enum Shape : int32_t
    {
        sine = 1,
        triangle = 2,
        saw = 3,
        square = 4,
        pulse = 5,
        noise = 6,
        silence = 7,
        buffer = 8
    };

    static constexpr int tableSize = 2048;
    static constexpr int phaseOffsetRampLength = 2205;  // unmodulated samples that glide before a jump
    static constexpr float phaseOffsetGlide = 0.001f;
    static constexpr float centerThreshold = 0.001f;
    static constexpr float zoomEntryThreshold = 0.001f;
    static constexpr float zoomOctaves = 4.0f;          // octaves of zoom at a full zoom value
    static constexpr float warpEntryThreshold = 0.001f;
    static constexpr float warpPowerBase = 5.0f;
    static constexpr float unityThreshold = 0.0001f;

    // Any thread, without locking or allocating: stores the shape and refills the
    // table; the phase is kept.
    void fillShape (Shape s) noexcept;

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        setIncrement ((double) frequency / sampleRate);
    }
    void setFrequency (float hz) noexcept
    {
        frequency = hz;
        setIncrement ((double) frequency / sampleRate);
    }
    void resetPhase() noexcept;

    // Audio thread: advances the phase and returns one sample.
    float nextSample() noexcept;

    // Audio thread: the samples of as many nextSample() calls. phaseTrace (may be null) receives
    // the phase before each sample; sampleIndex (may be null) tells the parameter cache
    // firstIndex + i for every per-sample read and is left at the last sample.
    void render (float* out, int numSamples, float* phaseTrace, int32_t* sampleIndex, int firstIndex) noexcept;

    float tableValue (int index) const noexcept;

    // Linear interpolation in a wavetable of `size` points, wrapping across its end.
    static float readWrapped (const float* table, int size, double phase) noexcept
    {
        const double position = phase * size;
        const int i0 = (int) position;
        const float fraction = (float) (position - i0);
        const int a = positiveModulo (i0, size);
        const int b = (a + 1) % size;
        return table[a] + fraction * (table[b] - table[a]);
    }
    Shape getShape() const noexcept { return shape.load(); }

    // The phase view transform shared with the magnet engine: centre, zoom in, warp, zoom out.
    static float warpPhaseInline (float phase, float center, float zoomIn, float power, float zoomOut,
                                  bool wrap) noexcept;

    // Links, all set on the audio thread by the voice's magnet engine once per block.
    const float* customBuffer = nullptr;
    const int32_t* customBufferSize = nullptr;
    float phaseOffset = 0.0f;
    ParamCacheEntry* phaseOffsetEntry = nullptr;
    float smoothedPhaseOffset = 0.0f;
    int32_t phaseOffsetRamp = 0;
    ParamCacheEntry* warpCenterEntry = nullptr;
    ParamCacheEntry* warpZoomEntry = nullptr;
    ParamCacheEntry* warpShapeEntry = nullptr;
    float zoomIn = 1.0f;
    float zoomOut = 0.0f;
    float warpPower = 1.0f;
    uint8_t centerFromEntry = 0;
    uint8_t zoomFromEntry = 0;
    uint8_t warpFromEntry = 0;
    float warpCenter = 0.0f;
    const uint8_t* wrapEnabled = nullptr;

    handover::Relaxed<Shape> shape { silence };  // message thread writes (fillShape), audio thread reads
    float lastOutput = 0.0f;

    // Written point by point by fillShape on the message thread while the audio
    // thread may read it; each point is a relaxed atomic so a render sees old or new points.
    std::array<float, tableSize> table {};

    double sampleRate = 44100.0;
    float frequency = 440.0f;
    double phase = 0.0;

private:
    double increment = (double) 440.0f / 44100.0;   // phase per sample, set with the frequency and the rate
    bool incrementWithinCycle = true;                 // 0 < increment < 1: the phase steps forwards by less than a cycle

    void setIncrement (double perSample) noexcept
    {
        increment = perSample;
        incrementWithinCycle = perSample > 0.0 && perSample < 1.0;
    }

    float lastReadOffset = 0.0f;   // the phase-offset entry's value at its last read

    // The block of a steady, unwarped table read in one go, when it is one; false leaves all as it was.
    bool renderHeldTable (float* out, int numSamples, float* phaseTrace, int32_t* sampleIndex, int firstIndex) noexcept;
    void renderAnyBlock (float* out, int numSamples, float* phaseTrace, int32_t* sampleIndex, int firstIndex) noexcept;
    void advancePhase() noexcept;
    float currentPhaseOffset() noexcept;
    double warpedPhase (double p) noexcept;
    float sampleAt (double warped, float offset) noexcept;
    float readCustomBuffer (double p, int count) const noexcept;
    float readTable (double p) const noexcept;
    bool offsetSteady (float& offset) const noexcept;
    bool offsetHeldForBlock (float& offset, int numSamples) noexcept;
    bool warpSteady() const noexcept;
    template <bool warping, bool custom>
    void renderSteady (float* out, int from, int numSamples, float* phaseTrace, float offset) noexcept;
    template <bool traced>
    void renderTableRuns (float* out, int from, int numSamples, float* phaseTrace, float offset) noexcept;
    template <bool warping, bool custom, bool traced, bool shifted>
    void renderLoop (float* out, int from, int numSamples, float* phaseTrace, float offset) noexcept;
};
