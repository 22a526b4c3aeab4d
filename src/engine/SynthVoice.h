#pragma once

#include <JuceHeader.h>
#include "engine/Lfo.h"
#include "engine/SignalChain.h"
#include "processor/Handover.h"

class ModulationRouter;
class ParamCache;
class ZelnProcessor;
class DisplayBuffer;
struct WaveFollowerState;

// The sound that every voice can play.
class SynthSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// One voice: a fixed chain of twelve stages and eight voice LFOs.
class SynthVoice : public juce::SynthesiserVoice
{
public:
    static constexpr int numLfos = 8;

    struct Context
    {
        ModulationRouter* router = nullptr;
        ZelnProcessor* processor = nullptr;
        ParamCache* paramCache = nullptr;
        const handover::Relaxed<float>* octaveShift = nullptr;
        const handover::Relaxed<float>* stereoPath = nullptr;
    };

    // What the display voice needs to render the editor's waveform frames.
    struct DisplayBindings
    {
        DisplayBuffer* buffers[4] {};
        const handover::Relaxed<bool>* groupDisplayOn = nullptr;
        juce::AudioProcessorValueTreeState* apvts = nullptr;
        double sampleRate = 44100.0;
        handover::Relaxed<bool>* frameRequest = nullptr;
        const handover::Relaxed<bool>* fullDisplayMode = nullptr;
        WaveFollowerState* const* waveFollowers = nullptr;
        const handover::Relaxed<int>* waveFollowerCount = nullptr;
        handover::Relaxed<float>* displayVariation = nullptr;
    };

    explicit SynthVoice (int indexInSynth) : voiceIndex (indexInSynth) {}

    bool canPlaySound (juce::SynthesiserSound* sound) override
    {
        return dynamic_cast<SynthSound*> (sound) != nullptr;
    }

    void startNote (int, float, juce::SynthesiserSound*, int) override {}
    void stopNote (float, bool) override { clearCurrentNote(); }
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}

    void prepare (double rate, int blockSize) { chain.prepare (rate, blockSize); }

    void setContext (const Context& c) noexcept { context = c; }
    void setDisplayBindings (const DisplayBindings& b) noexcept { display = b; }
    void setLfoPerVoice (int lfo, std::atomic<float>* flag) noexcept
    {
        if (lfo >= 0 && lfo < numLfos)
            lfoPerVoice[lfo] = flag;
    }

    bool isDisplayVoice() const noexcept { return voiceIndex == 0; }
    int getIndex() const noexcept { return voiceIndex; }

    SignalChain chain;
    Lfo lfos[numLfos];

private:
    const int voiceIndex;
    Context context;
    DisplayBindings display;
    std::atomic<float>* lfoPerVoice[numLfos] {};
};
