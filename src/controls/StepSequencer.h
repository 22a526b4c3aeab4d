#pragma once

#include <JuceHeader.h>
#include <array>
#include <atomic>

class ParamCacheEntry;

// The piano-roll note sequencer: a component that carries its own note engine.
class StepSequencer : public juce::Component,
                      private juce::Timer
{
public:
    static constexpr int numPatternSlots = 8;
    static constexpr int numNotes = 128;
    static constexpr int refreshHz = 30;
    static constexpr int initialBaseNote = 48;

    StepSequencer();
    ~StepSequencer() override;

    void prepare (double rate) { sampleRate = rate; }
    void setSpeedEntries (ParamCacheEntry* allSpeed, ParamCacheEntry* allSpeedDepth) noexcept
    {
        allSpeedEntry = allSpeed;
        allSpeedDepthEntry = allSpeedDepth;
    }

    // Audio thread: the tempo for this block and the notes that fall on one sample.
    void setBPM (double bpm) noexcept { tempo = bpm; }
    void advance (juce::MidiBuffer& midi, int sampleIndex) noexcept { juce::ignoreUnused (midi, sampleIndex); }

    void clearPattern();
    void loadPatterns();

    int getBaseNote() const noexcept { return baseNote; }
    bool isRunning() const noexcept { return running.load(); }

private:
    void timerCallback() override;

    juce::TextButton playButton { "Play" }, saveButton { "Save" }, octUpButton { "Oct+" }, octDownButton { "Oct-" };
    std::array<std::unique_ptr<juce::TextButton>, numPatternSlots> slotButtons;

    int baseNote = initialBaseNote;
    std::atomic<bool> running { false };         // written by the editor, read by the audio thread
    std::atomic<bool> stopRequested { false };   // written by the editor, taken by the audio thread
    double tempo = 120.0;
    float noteOffPoint = 0.25f;
    float stepLength = 0.5f;
    int currentStep = 0;
    double sampleRate = 44100.0;
    ParamCacheEntry* allSpeedEntry = nullptr;
    ParamCacheEntry* allSpeedDepthEntry = nullptr;
    double sampleCounter = 0.0;
    std::array<bool, numNotes> noteActive {};
    std::array<int, numNotes> activePitch {};
    std::array<bool, numPatternSlots> slotSaved {};
};
