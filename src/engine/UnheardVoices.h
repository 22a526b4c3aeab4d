#pragma once

#include <JuceHeader.h>
#include <algorithm>
#include <array>
#include <cstdint>

// The voices of notes begun while the host's Bypass fades the output out. That fade is for
// what the host heard; these it never heard, so each plays on behind a gain of its own, which
// starts at 0 and moves as the host's fade does: up while the host hears the output, down while
// its fade runs out. A voice wholly in renders with the others again; once the output is silent
// they all join the others, to come back with them from 0 when the host hears the output again.
// Bypass switched faster than the fade turns their gains midway, as it turns the output's.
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
    }

    // Audio thread: a voice begins a note; one begun while the output fades out starts unheard.
    void noteBegins (int voice) noexcept
    {
        if (voice < 0 || voice >= maxVoices)
            return;
        const auto bit = uint64_t { 1 } << voice;
        if (hearing == Hearing::fadingOut)
        {
            held |= bit;
            gains[(size_t) voice] = 0;
        }
        else
            held &= ~bit;
    }

    bool anyHeld() const noexcept { return held != 0; }
    bool holds (int voice) const noexcept { return voice >= 0 && voice < maxVoices && ((held >> voice) & 1) != 0; }

    // Audio thread: the pair a held voice renders into for numSamples from startSample, in place
    // of an output of numChannels channels; cleared there.
    juce::AudioBuffer<float>& beginVoice (int numChannels, int startSample, int numSamples) noexcept
    {
        jassert (startSample + numSamples <= maxSamples);
        const int channels = std::clamp (numChannels, 1, 2);
        for (int ch = 0; ch < channels; ++ch)
            std::fill_n (pair[(size_t) ch].data() + startSample, numSamples, 0.0f);
        float* pointers[] { pair[0].data(), pair[1].data() };
        view.setDataToReferTo (pointers, channels, startSample + numSamples);
        return view;
    }

    // Audio thread, after the held voice rendered into the pair: it joins the output at its
    // gain, which moves one step of 1 / length a sample as the output's fade does (in: sample k
    // at (gain + k) / length; out: at (gain - 1 - k) / length, down to 0).
    void endVoice (int voice, juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
    {
        auto& gain = gains[(size_t) voice];
        gain = std::min (gain, rampLength);
        const bool in = hearing == Hearing::heard;
        if (in || gain > 0)
        {
            const int channels = std::min (output.getNumChannels(), view.getNumChannels());
            for (int ch = 0; ch < channels; ++ch)
            {
                float* out = output.getWritePointer (ch, startSample);
                const float* voiceSamples = view.getReadPointer (ch, startSample);
                for (int k = 0; k < numSamples; ++k)
                    out[k] += voiceSamples[k] * (float) gainAt (gain, k, in) / (float) rampLength;
            }
        }
        gain = in ? std::min (rampLength, gain + numSamples) : std::max (0, gain - numSamples);
        // Wholly in: it renders with the others from now on.
        if (gain == rampLength)
            held &= ~(uint64_t { 1 } << voice);
    }

private:
    int gainAt (int gain, int k, bool in) const noexcept
    {
        return in ? std::min (gain + k, rampLength) : std::max (gain - 1 - k, 0);
    }

    uint64_t held = 0;   // one bit per voice
    Hearing hearing = Hearing::heard;
    int rampLength = 1;
    std::array<int, maxVoices> gains {};   // of the held voices, in steps of 1 / rampLength
    std::array<std::array<float, maxSamples>, 2> pair {};
    juce::AudioBuffer<float> view;
};
