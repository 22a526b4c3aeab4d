#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/PluginProcessor.h"
#include "support/AllFeatures.h"
#include "support/HostTransport.h"
#include "support/Parameters.h"
#include "FuzzTraffic.h"
#include "HostFuzz.h"

#include <cmath>
#include <map>

namespace EveryFeatureFuzzTests
{

// What the host fuzz cannot reach through parameters alone: the master effects, the note
// sequencer, the extra oscillators, freeze and the rest of the patch with every feature on,
// under random values for every parameter before every block, random notes and controllers,
// block sizes of 1..8192 and a new sample rate every 40 blocks. A seeded, fixed amount of work.
TEST (EveryFeatureFuzz, RandomValuesEveryBlockKeepEverySampleFinite)
{
    TempHome home;
    testsupport::HostTransport host;
    constexpr int largestBlock = 8192;
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };

    auto processor = std::make_unique<ZelnProcessor>();
    auto& p = *processor;
    p.setRateAndBufferSizeDetails (rates[0], largestBlock);
    p.prepareToPlay (rates[0], largestBlock);
    p.setPlayHead (&host);
    host.play();
    testsupport::switchOnEveryFeature (p);
    auto& parameters = p.getParameters();

    juce::Random rng (5);
    juce::AudioBuffer<float> buffer (2, largestBlock);
    juce::MidiBuffer midi;
    long nonFinite = 0;
    for (int block = 0; block < 200; ++block)
    {
        if (block > 0 && block % 40 == 0)
        {
            const double rate = rates[block / 40];
            p.releaseResources();
            p.setRateAndBufferSizeDetails (rate, largestBlock);
            p.prepareToPlay (rate, largestBlock);
        }
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (rng.nextFloat());
        p.effectsChain.getFreeze().active = block % 40 >= 30;
        p.displayFrameRequest = true;

        const int n = juce::jlimit (1, largestBlock, (int) std::exp (rng.nextDouble() * std::log ((double) largestBlock)));
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        midi.clear();
        for (int e = rng.nextInt (6); --e >= 0;)
        {
            const int at = rng.nextInt (n);
            switch (rng.nextInt (5))
            {
                case 0:
                case 1:  midi.addEvent (juce::MidiMessage::noteOn (1, rng.nextInt (128), (juce::uint8) (1 + rng.nextInt (127))), at); break;
                case 2:  midi.addEvent (juce::MidiMessage::pitchWheel (1, rng.nextInt (16384)), at); break;
                case 3:  midi.addEvent (juce::MidiMessage::controllerEvent (1, 1 + rng.nextInt (120), rng.nextInt (128)), at); break;
                default: midi.addEvent (juce::MidiMessage::allNotesOff (1), at); break;
            }
        }
        p.processBlock (buffer, midi);
        host.advance (n, p.getSampleRate());

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                nonFinite += std::isfinite (buffer.getSample (ch, i)) ? 0 : 1;
    }
    EXPECT_EQ (nonFinite, 0);
    EXPECT_EQ (p.nonFiniteBlocks.load(), 0);
}

// The host fuzz's bound holds whatever a healthy seed plays: a chord through legal settings at the
// loud end of the knobs, limiter off, at the default gain, stays below the largest gain the fuzz
// states, its bound. Before, the bound was 1000, which the voice filter's +36 dB
// at full resonance and 24 dB per octave passed (1,850) and the extra filter's on top of it by
// far (1.3e8).
TEST (EveryFeatureFuzz, TheLoudestLegalSettingsStayWithinTheHostFuzzBound)
{
    constexpr double rate = 48000.0, seconds = 1.0;
    constexpr int block = 256;
    constexpr float previousBound = 1000.0f;
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
    };
    const std::vector<std::pair<const char*, float>> voiceFilter { { "filterDrive", 36.0f }, { "filterReso", 1.0f },
                                                                   { "filterSlope", 1.0f } };
    auto withExtraFilter = voiceFilter;
    withExtraFilter.insert (withExtraFilter.end(), { { "efEnabled", 1.0f }, { "efDrive", 36.0f }, { "efReso", 1.0f },
                                                     { "efSlope", 1.0f } });
    const Case cases[] { { "the voice filter's drive and resonance", voiceFilter },
                         { "and the extra filter's", withExtraFilter } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempHome home;
        ZelnProcessor p;
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
        testsupport::setPlain (p, "brickwallLimiter", 0.0f);
        testsupport::setPlain (p, "oscShape", 3.0f);   // saw
        for (const auto& [id, plain] : c.settings)
            testsupport::setPlain (p, id, plain);

        juce::AudioBuffer<float> buffer (2, block);
        float peak = 0.0f;
        for (int b = 0; b * block < (int) (seconds * rate); ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                for (int note : { 36, 48, 55, 60, 64, 67, 72 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
            p.processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, block));
        }
        EXPECT_EQ (p.nonFiniteBlocks.load(), 0);
        EXPECT_GT (peak, previousBound);
        EXPECT_LT ((double) peak, zeln::host::largestLegalPeak);
        EXPECT_LT (peak, zeln::host::fuzzPeakBound);
    }
}

// The host fuzz tells a stage that ran away from the loudest a healthy instance plays. Its block
// peaks from a build whose state-variable filter took cutoffs past half the sample rate, kept
// from the headless host: seeds 3 and 5 left peaks of 3.5e21 and 7.4e26 and stayed finite, which
// the earlier bound of 1e30 let pass; now each has blocks beyond the bound. So does a level that
// keeps growing by itself, long before it stops being finite.
TEST (EveryFeatureFuzz, TheHostFuzzFailsARunawayThatStaysFinite)
{
    std::map<int, std::vector<float>> runs;
    juce::StringArray lines;
    juce::File (ZELN_TEST_DATA_DIR).getChildFile ("host_fuzz_runaway_peaks.txt").readLines (lines);
    for (const auto& line : lines)
    {
        juce::StringArray fields;
        fields.addTokens (line, " ", "");
        if (line.startsWith ("#") || fields.size() != 5)
            continue;
        runs[fields[0].getIntValue()].push_back (fields[4].getFloatValue());
    }
    ASSERT_EQ (runs.size(), 2u);

    for (const auto& [seed, peaks] : runs)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        ASSERT_EQ (peaks.size(), 360u);
        EXPECT_TRUE (std::all_of (peaks.begin(), peaks.end(), [] (float peak) { return std::isfinite (peak); }));
        EXPECT_GT (std::count_if (peaks.begin(), peaks.end(), zeln::host::ranAway), 0);
    }

    // Twice as loud every block from a quiet note: caught in the block that passes the loudest
    // legal level, not some 36 blocks later where the earlier bound waited.
    float caughtAt = 0.0f;
    for (float level = 1.0e-3f; std::isfinite (level) && caughtAt == 0.0f; level *= 2.0f)
        if (zeln::host::ranAway (level))
            caughtAt = level;
    EXPECT_GT ((double) caughtAt, zeln::host::largestLegalPeak);
    EXPECT_LE ((double) caughtAt, 2.0 * zeln::host::largestLegalPeak);
}

// Whatever the host fuzz's traffic does to a healthy instance stays within its bound: the seeds
// whose runs ran away with the unstable filter, played through the processor, every block finite
// and none beyond the bound (their loudest blocks are 5.5 and 45).
TEST (EveryFeatureFuzz, EveryHealthySeedOfTheHostFuzzStaysWithinItsBound)
{
    for (juce::int64 seed : { 3, 5 })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        TempHome home;
        zeln::host::FuzzTraffic traffic;
        traffic.seed = seed;
        ZelnProcessor p;
        const double firstRate = zeln::host::FuzzTraffic::commonRates[0];
        p.setRateAndBufferSizeDetails (firstRate, zeln::host::FuzzTraffic::largestBlock);
        p.prepareToPlay (firstRate, zeln::host::FuzzTraffic::largestBlock);

        float loudest = 0.0f;
        int beyond = 0;
        long nonFinite = 0;
        auto process = [&] (const zeln::host::FuzzTraffic::Place&, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
        {
            p.processBlock (buffer, midi);
            const float peak = zeln::host::FuzzTraffic::peakOf (buffer, nonFinite);
            beyond += zeln::host::ranAway (peak) ? 1 : 0;
            loudest = std::max (loudest, peak);
        };
        // As the plug-in's wrapper hands a host's value on.
        auto setValue = [] (juce::AudioProcessorParameter* parameter, float value) { parameter->setValueNotifyingHost (value); };
        traffic.play (p, p.getParameters(), setValue, process, [] (int, double) {});
        p.releaseResources();

        EXPECT_EQ (nonFinite, 0);
        EXPECT_EQ (p.nonFiniteBlocks.load(), 0);
        EXPECT_EQ (beyond, 0) << "loudest block " << loudest;
        EXPECT_GT (loudest, 1.0f) << "the traffic plays notes through the knobs it sets";
    }
}

} // namespace EveryFeatureFuzzTests
