#include <gtest/gtest.h>
#include "TempHome.h"
#include "engine/MagnetEngine.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <vector>

namespace SampleRateChangeTests
{

namespace
{

std::unique_ptr<ZelnProcessor> preparedAt (double rate, int block)
{
    auto p = std::make_unique<ZelnProcessor>();
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    return p;
}

void setPlain (ZelnProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Renders `seconds` of channel 0 in host blocks of `block` samples; counts samples that are not finite.
std::vector<float> render (ZelnProcessor& p, int block, double seconds, juce::MidiBuffer first, long& nonFinite)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);
    const int total = (int) (seconds * p.getSampleRate());
    for (int done = 0; done < total; done += block)
    {
        buffer.clear();
        p.processBlock (buffer, first);
        first.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                nonFinite += std::isfinite (buffer.getSample (ch, i)) ? 0 : 1;
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return out;
}

// Rising zero crossings, placed between samples, over the second half of the signal.
double measuredHz (const std::vector<float>& x, double rate)
{
    std::vector<double> crossings;
    for (size_t i = x.size() / 2 + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            crossings.push_back ((double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    if (crossings.size() < 3)
        return 0.0;
    return rate * (double) (crossings.size() - 1) / (crossings.back() - crossings.front());
}

std::vector<int> soundingVoices (const ZelnProcessor& p)
{
    std::vector<int> sounding;
    for (int v = 1; v < p.numVoices; ++v)
        if (p.voices[(size_t) v]->isVoiceActive())
            sounding.push_back (v);
    return sounding;
}

} // namespace

// A host that changes its rate or block size while a note is held prepares the instance
// again: every voice's magnet engine takes the display cycle of the new rate, the delay and
// reverb lines are sized as a fresh instance sizes them and every sample stays finite. A new
// block size keeps the note sounding at its pitch; a new rate stops it (the synthesiser's
// voices hold state of the old rate) and the next note plays at its pitch.
TEST (SampleRateChange, PreparingAgainWithANoteHeldRebindsEverythingForTheNewRate)
{
    TempHome home;
    struct Case { double fromRate; int fromBlock; double toRate; int toBlock; int fromCycle; int toCycle; };
    const Case cases[] = { { 44100.0, 512, 48000.0, 1024, 674, 733 },
                           { 96000.0, 256, 22050.0, 4096, 1467, 337 },
                           { 48000.0, 512, 48000.0, 64, 733, 733 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fromRate) + " -> " + juce::String (c.toRate) + ", block " + juce::String (c.toBlock));
        auto processor = preparedAt (c.fromRate, c.fromBlock);
        auto& p = *processor;
        setPlain (p, "oscShape", 1.0f);
        setPlain (p, "mag0_exists", 0.0f);
        setPlain (p, "delayEnabled", 1.0f);
        setPlain (p, "reverbEnabled", 1.0f);

        juce::MidiBuffer note;
        note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        long nonFinite = 0;
        render (p, c.fromBlock, 0.3, note, nonFinite);
        const auto held = soundingVoices (p);
        ASSERT_EQ (held.size(), 1u);
        EXPECT_EQ (p.voices[(size_t) held[0]]->magnetEngine->getBindings().displayCycleLength, c.fromCycle);

        p.releaseResources();
        p.setRateAndBufferSizeDetails (c.toRate, c.toBlock);
        p.prepareToPlay (c.toRate, c.toBlock);

        for (int v = 1; v < p.numVoices; ++v)
            EXPECT_EQ (p.voices[(size_t) v]->magnetEngine->getBindings().displayCycleLength, c.toCycle) << v;

        const auto fresh = preparedAt (c.toRate, c.toBlock);
        EXPECT_EQ (p.effectsChain.delay.engine.getLineLength(), fresh->effectsChain.delay.engine.getLineLength());
        EXPECT_EQ (p.effectsChain.reverb.engine.getPreSize(), fresh->effectsChain.reverb.engine.getPreSize());
        for (int k = 0; k < FDNReverb::numLines; ++k)
            EXPECT_EQ (p.effectsChain.reverb.engine.getLineDelay (k), fresh->effectsChain.reverb.engine.getLineDelay (k)) << k;

        const bool sameRate = c.toRate == c.fromRate;
        EXPECT_EQ (soundingVoices (p), sameRate ? held : std::vector<int> {});
        const auto after = render (p, c.toBlock, 1.0, sameRate ? juce::MidiBuffer() : note, nonFinite);
        EXPECT_EQ (nonFinite, 0);
        EXPECT_EQ (soundingVoices (p).size(), 1u);
        EXPECT_NEAR (measuredHz (after, c.toRate), 261.63, 261.63 * 0.005);
    }
}

} // namespace SampleRateChangeTests
