#pragma once

#include <JuceHeader.h>
#include "engine/SynthVoice.h"
#include "processor/Handover.h"

class ParamCache;

// The voice manager: 64 voices, voice 0 being the silent display voice.
class Synth : public juce::Synthesiser
{
public:
    static constexpr int maxVoices = 64;

    // Raw parameter values that shape the voice layers of a note.
    struct LayerParams
    {
        std::atomic<float>* pan12Detune = nullptr;
        std::atomic<float>* splitDetune = nullptr;
        std::atomic<float>* oct2Detune = nullptr;
        std::atomic<float>* panSplit = nullptr;
        std::atomic<float>* oct2Up = nullptr;
        std::atomic<float>* subMix = nullptr;
    };

    Synth()
    {
        for (int i = 0; i < maxVoices; ++i)
            addVoice (new SynthVoice (i));
        addSound (new SynthSound());
    }

    void setParamCache (ParamCache* cache) noexcept { paramCache = cache; }
    void setLayerParams (const LayerParams& p) noexcept { layerParams = p; }

    void setFlags (const handover::Relaxed<bool>* octaveMode12Flag,
                   const handover::Relaxed<bool>* subFullQualityFlag) noexcept
    {
        octaveMode12 = octaveMode12Flag;
        subFullQuality = subFullQualityFlag;
    }

    void setVoiceLimit (const handover::Relaxed<int>* limit) noexcept { voiceLimit = limit; }

    void prepareToPlay (double sampleRate, int blockSize, int numOutputChannels)
    {
        juce::ignoreUnused (numOutputChannels);
        setCurrentPlaybackSampleRate (sampleRate);
        for (int i = 0; i < getNumVoices(); ++i)
            if (auto* voice = dynamic_cast<SynthVoice*> (getVoice (i)))
                voice->prepare (sampleRate, blockSize);
    }

private:
    ParamCache* paramCache = nullptr;
    LayerParams layerParams;
    const handover::Relaxed<bool>* octaveMode12 = nullptr;
    const handover::Relaxed<bool>* subFullQuality = nullptr;
    const handover::Relaxed<int>* voiceLimit = nullptr;
};
