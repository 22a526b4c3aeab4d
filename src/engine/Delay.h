#pragma once

#include <JuceHeader.h>
#include <array>
#include <atomic>
#include <vector>
#include "engine/SVFilter.h"
#include "engine/SignalChain.h"
#include "processor/Handover.h"

// Tempo-synced stereo echo: up to two seconds of line, a DC blocker and an optional
// low- or high-pass filter in the feedback path, three ways of limiting what is fed
// back, ping-pong panning and a width control.
class Delay
{
public:
    static constexpr int numNotes = 19;

    // Length of each row of the delay-time button in beats; triplets as five-digit decimals.
    static constexpr std::array<float, numNotes> kNoteBeats {
        0.0f, 0.1875f, 0.125f, 0.08333f, 0.375f, 0.25f, 0.16667f, 0.75f, 0.5f, 0.33333f,
        1.5f, 1.0f, 0.66667f, 3.0f, 2.0f, 1.33333f, 6.0f, 4.0f, 2.66667f };

    static constexpr std::array<const char*, numNotes> noteNames {
        "0", "1/32d", "1/32", "1/32t", "1/16d", "1/16", "1/16t", "1/8d", "1/8", "1/8t",
        "1/4d", "1/4", "1/4t", "1/2d", "1/2", "1/2t", "1/1d", "1/1", "1/1t" };

    static constexpr float maxFeedback = 0.95f;
    static constexpr float minBpm = 20.0f;

    // "delayFbMode": how the line input is limited. Any value other than 0 and 1 limits
    // as wideSoftLimit does; modes 1 and 2 also clamp the output to -1..1.
    enum FeedbackMode { softLimit = 0, hardClamp = 1, wideSoftLimit = 2 };

    // Block values pushed by the block loop before the chain runs; atomics so that
    // they may be set from elsewhere too.
    std::atomic<int> noteIndex { 0 };
    std::atomic<float> feedback { 0.3f };
    std::atomic<float> mix { 0.0f };
    std::atomic<float> msOffset { 0.0f };
    std::atomic<float> pingPong { 0.0f };
    std::atomic<float> width { 0.0f };
    std::atomic<float> filter { 0.0f };
    std::atomic<float> bpm { 120.0f };
    std::atomic<const handover::Relaxed<int>*> feedbackMode { nullptr };   // null: soft limit

    // Message thread, while no block runs: sizes the lines, keeping their contents.
    void prepare (double newSampleRate, int blockSize);

    // Audio thread, or while no block runs: clears the lines and every running value.
    void reset() noexcept;

    // Audio thread: channel 0 and, when present, channel 1 in place.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    int getLineLength() const noexcept { return lineLength; }
    float getSmoothedDelay() const noexcept { return smoothedDelay; }
    float getPingPongPhase() const noexcept { return pingPongPhase; }

private:
    struct BlockSettings;
    BlockSettings settingsForBlock() noexcept;

    double sampleRate = 44100.0;
    int lineLength = 0;
    std::vector<float> lineLeft, lineRight;
    int writeIndex = 0;
    float smoothedDelay = 0.0f;
    float pingPongPhase = 0.0f;
    float dcInLeft = 0.0f, dcInRight = 0.0f;
    float dcOutLeft = 0.0f, dcOutRight = 0.0f;
    SVFilter filterLeft, filterRight;
};

// The master effect stage of letter "D".
class DelayNode final : public SignalNode
{
public:
    void process (float* buffer, int numSamples) noexcept override { processStereo (buffer, buffer, numSamples); }
    void processStereo (float* left, float* right, int numSamples) noexcept override;
    void prepare (double sampleRate, int blockSize) override { engine.prepare (sampleRate, blockSize); }
    void reset() noexcept override { engine.reset(); }
    juce::String getName() const override { return "Delay"; }

    void setSwitch (const handover::Relaxed<bool>* onSwitch) noexcept { enabled = onSwitch; }

    Delay engine;

private:
    const handover::Relaxed<bool>* enabled = nullptr;   // the chain's switch, written by the editor
};
