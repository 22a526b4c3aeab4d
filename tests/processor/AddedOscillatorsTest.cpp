#include <gtest/gtest.h>
#include "TempHome.h"
#include "engine/BufferOscillator.h"
#include "controls/WaveformSelector.h"
#include "engine/ExtraOscNode.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <vector>

// The sub and extra oscillators of a note played through the whole plug-in: what a knob sets
// is what is heard.

namespace AddedOscillatorsTests
{

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int settleBlocks = 8;
constexpr int heardBlocks = 24;

class PlugIn
{
public:
    PlugIn()
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
        setPlain ("oscShape", (float) BufferOscillator::saw);
        setPlain ("autoZoomEnabled", 0.0f);
    }

    void setPlain (const char* id, float value)
    {
        auto* parameter = p.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Channel 0 of the next blocks; the first block starts middle C.
    std::vector<float> play (int blocks, bool startNote)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (startNote && b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            p.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return out;
    }

    TempHome home;
    ZelnProcessor p;
};

double energy (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return sum;
}

double difference (const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
    return sum;
}
} // namespace

// With "subMix" 1 the voice is the sub alone: a strong magnet must still sculpt what is heard,
// as it sculpts the main signal.
TEST (AddedOscillators, MagnetsShapeTheSubOctaves)
{
    auto render = [] (float force)
    {
        PlugIn plugIn;
        plugIn.setPlain ("subFullQuality", 0.0f);
        plugIn.setPlain ("subMix", 1.0f);
        plugIn.setPlain ("magForce0", force);
        plugIn.setPlain ("magSize0", 0.6f);
        plugIn.play (settleBlocks, true);
        return plugIn.play (heardBlocks, false);
    };

    const auto bare = render (0.0f);
    const auto pulled = render (2.0f);
    ASSERT_GT (energy (bare), 1.0);
    EXPECT_GT (difference (bare, pulled), 0.05 * energy (bare));
}

// Osc Vol at 0 is -3 dB, not silence and not the level it had before: a move to 0 is heard at
// once, as in an instance that started at 0 (but for what the louder sound left in the output stage).
TEST (AddedOscillators, ExtraOscillatorTakesOscVolMovedToZero)
{
    auto prepare = [] (PlugIn& plugIn, float blend)
    {
        plugIn.p.extraOscSpawned = true;
        plugIn.setPlain ("eoShape0", (float) WaveformSelector::sine);
        plugIn.setPlain ("extraOsc1Blend", blend);
    };

    PlugIn moved, steady;
    prepare (moved, 1.0f);
    prepare (steady, 0.0f);
    const auto loud = moved.play (settleBlocks, true);
    steady.play (settleBlocks, true);

    moved.setPlain ("extraOsc1Blend", 0.0f);
    const auto afterMove = moved.play (heardBlocks, false);
    const auto reference = steady.play (heardBlocks, false);
    for (int v = 0; v < moved.p.numVoices; ++v)
        if (auto* voice = moved.p.voices[(size_t) v])
            ASSERT_EQ (voice->extraOsc[0]->level, 0.0f) << v;
    ASSERT_GT (energy (reference), 1.0);
    EXPECT_LT (difference (afterMove, reference), 1.0e-3 * energy (reference));
}

} // namespace AddedOscillatorsTests
