/*
 * Converts tempo, rates and progress into whole numbers for drawing, without state: the ring is
 * passed in by value and its next state returned.
 */
#include "editor/ModuleDisplays.h"
#include "engine/EngineConstants.h"
#include <JuceHeader.h>

namespace ModuleDisplays
{
namespace
{
constexpr float slowestTempo = 20.0f;
constexpr float fallbackTempo = 120.0f;
constexpr double fallbackSampleRate = 48000.0;
constexpr double beatsPerSpan = 16.0;
} // namespace

LooperSpans looperSpans (float bpm, double sampleRate, int tickHz) noexcept
{
    const double tempo = bpm < slowestTempo ? fallbackTempo : bpm;
    const double rate = sampleRate < 1.0 ? fallbackSampleRate : sampleRate;
    const double seconds = secondsPerMinute / tempo * beatsPerSpan;
    // At 120 BPM sixteen beats take 8 s: 240 frames at 30 Hz, and 384000 samples at 48 kHz,
    // exactly the cap. The clamp works on doubles before the cast, so a huge count cannot overflow
    // the int.
    auto span = [] (double count, int most) { return (int) juce::jlimit ((double) minimumSpan, (double) most, count); };
    return { span ((double) tickHz * seconds, historyCapacity), span (rate * seconds, maxSampleSpan) };
}

Ring afterOneFrame (Ring ring, int capacity) noexcept
{
    return { (ring.writeIndex + 1) % capacity, std::min (ring.count + 1, capacity) };
}

int playheadOf (float progress) noexcept
{
    return (int) (progress * (float) playheadScale);
}
} // namespace ModuleDisplays
