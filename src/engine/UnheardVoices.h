#pragma once

#include <JuceHeader.h>
#include <algorithm>
#include <array>
#include <cstdint>

// The voices of notes begun while the host's Bypass fades the output out. That fade is for
// what the host heard; these it never heard, so they play on into a pair of their own that is
// dropped. Once the output is silent they join the other voices, to come back with them from 0
// when the host hears the output again; should it hear it again before that, they come in from
// 0 over the fade's length on their own.
class UnheardVoices
{
public:
    enum class Hearing
    {
        heard,       // the host hears the output: held voices come in
        fadingOut,   // the output fades out for the host: notes begun now are held back
        silent       // the host hears nothing: held voices join the others
    };

    static constexpr int maxSamples = 2048;   // a chunk of the block loop
    static constexpr int maxVoices = 64;

    // Audio thread, before a chunk's voices render; fadeLength is the output fade's, in samples.
    void follow (Hearing now, int fadeLength) noexcept
    {
        hearing = now;
        rampLength = std::max (1, fadeLength);
        if (now == Hearing::silent)
            held = 0;
        else if (now == Hearing::fadingOut)
            rampPosition = 0;
    }

    // Audio thread: a voice begins a note.
    void noteBegins (int voice) noexcept
    {
        if (voice < 0 || voice >= maxVoices)
            return;
        const auto bit = uint64_t { 1 } << voice;
        held = hearing == Hearing::fadingOut ? (held | bit) : (held & ~bit);
    }

    bool anyHeld() const noexcept { return held != 0; }
    bool holds (int voice) const noexcept { return voice >= 0 && voice < maxVoices && ((held >> voice) & 1) != 0; }

    // Audio thread: the pair the held voices render into for numSamples from startSample, in
    // place of an output of numChannels channels; cleared there.
    juce::AudioBuffer<float>& beginPass (int numChannels, int startSample, int numSamples) noexcept
    {
        jassert (startSample + numSamples <= maxSamples);
        const int channels = std::clamp (numChannels, 1, 2);
        for (int ch = 0; ch < channels; ++ch)
            std::fill_n (pair[(size_t) ch].data() + startSample, numSamples, 0.0f);
        float* pointers[] { pair[0].data(), pair[1].data() };
        view.setDataToReferTo (pointers, channels, startSample + numSamples);
        return view;
    }

    // Audio thread, after the held voices rendered the pass: while the host hears the output they
    // come in, sample k of the ramp at k / length of their level; otherwise they are dropped.
    void endPass (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
    {
        if (hearing != Hearing::heard)
            return;
        const int channels = std::min (output.getNumChannels(), view.getNumChannels());
        for (int ch = 0; ch < channels; ++ch)
        {
            float* out = output.getWritePointer (ch, startSample);
            const float* in = view.getReadPointer (ch, startSample);
            for (int k = 0; k < numSamples; ++k)
                out[k] += in[k] * (float) std::min (rampPosition + k, rampLength) / (float) rampLength;
        }
        rampPosition = std::min (rampLength, rampPosition + numSamples);
        // Wholly in: they render with the others from now on.
        if (rampPosition == rampLength)
            held = 0;
    }

private:
    uint64_t held = 0;   // one bit per voice
    Hearing hearing = Hearing::heard;
    int rampPosition = 0, rampLength = 1;
    std::array<std::array<float, maxSamples>, 2> pair {};
    juce::AudioBuffer<float> view;
};
