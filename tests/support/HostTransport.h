#pragma once

#include <JuceHeader.h>

namespace testsupport
{

// A host's play head that a test moves by hand: tempo, time signature, position in
// quarter notes, the transport flags and the loop.
class HostTransport : public juce::AudioPlayHead
{
public:
    explicit HostTransport (double bpm = 120.0, int numerator = 4)
    {
        info.setBpm (bpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, 4 });
        info.setPpqPosition (0.0);
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! reportsPosition)
            return {};
        return info;
    }

    void play (bool playing = true) { info.setIsPlaying (playing); }
    void setPpq (double ppq) { info.setPpqPosition (ppq); }
    double ppq() const { return info.getPpqPosition().orFallback (0.0); }
    void setBpm (double bpm) { info.setBpm (bpm); }

    void loop (double startPpq, double endPpq)
    {
        info.setIsLooping (true);
        info.setLoopPoints (juce::AudioPlayHead::LoopPoints { startPpq, endPpq });
    }

    // Moves the position on by a block of numSamples at the given rate, as a playing host does.
    void advance (int numSamples, double sampleRate)
    {
        if (info.getIsPlaying())
            setPpq (ppq() + (double) numSamples * info.getBpm().orFallback (120.0) / (60.0 * sampleRate));
    }

    PositionInfo info;
    bool reportsPosition = true;
};

} // namespace testsupport
