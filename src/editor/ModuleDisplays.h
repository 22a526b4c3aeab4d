#pragma once

// The arithmetic of the module displays that the editor tick refreshes: the looper
// strip's spans of sixteen beats, its history ring and its playhead.
namespace ModuleDisplays
{
inline constexpr int historyCapacity = 1024;      // frames of the looper strip's history
inline constexpr int maxSampleSpan = 384000;      // the processor's looper rings
inline constexpr int minimumSpan = 2;
inline constexpr int playheadScale = 10000;

// How many history frames (at the tick's rate) and samples sixteen beats take. A tempo
// below 20 BPM counts as 120 and a sample rate below 1 as 48 kHz.
struct LooperSpans
{
    int frames = historyCapacity;
    int samples = maxSampleSpan;
};
LooperSpans looperSpans (float bpm, double sampleRate, int tickHz) noexcept;

// The history ring after one more frame: the write index wraps, the count stops at the capacity.
struct Ring
{
    int writeIndex = 0;
    int count = 0;
};
Ring afterOneFrame (Ring, int capacity = historyCapacity) noexcept;

// The playhead of a looper playing at progress 0..1, in playheadScale steps.
int playheadOf (float progress) noexcept;
} // namespace ModuleDisplays
