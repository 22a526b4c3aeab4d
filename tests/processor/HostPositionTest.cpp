#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/PluginProcessor.h"
#include "support/HostTransport.h"
#include "support/Parameters.h"
#include "support/StateChunks.h"

#include <cmath>
#include <limits>
#include <vector>

// What a host's play head reports is taken once per block, and only what can be used: a
// position or tempo that is not a number, infinite, too far out or (a tempo) not above 0
// counts as not reported, and its last usable value stands.
namespace HostPositionTests
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr double goodBpm = 120.0;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// An instance with every reader of the transport at work: both step sequencers locked to the
// song, LFO 1 synced to the beat and mapped onto the level, a synced delay, the freeze
// recording, the looper recording, and the note sequencer playing, under a held saw chord.
std::unique_ptr<ZelnProcessor> everyTempoReader()
{
    auto p = std::make_unique<ZelnProcessor>();
    testsupport::load (*p, testsupport::rackChunk ("D,Z,B,Q,Q", "0,0,0,0,1",
                                                   { { "stepSeqNoteSyncBeat", 1.0f }, { "stepSeq1NoteSyncBeat", 0.25f },
                                                     { "lfoBeatMult0", 1.0f }, { "lfo1Depth", 0.5f },
                                                     { "delayMix", 0.3f }, { "delayFeedback", 0.5f },
                                                     { "brickwallLimiter", 0.0f }, { "oscShape", 3.0f } }));
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    testsupport::map (*p, 2, "gain", 0.3f);
    testsupport::map (*p, 20, "filterCutoff", 0.4f);
    p->stepSequencer.addNote (72, 0, 2);
    p->stepSequencer.start();
    return p;
}
} // namespace

// Transport playing, a chord held; from 0.5 s to 1.0 s the play head reports a bad position or
// tempo. Nothing crashes, every sample is finite, the chord goes on sounding, and the tempo
// the instance plays by stays the last usable one. Before, a song-locked step sequencer turned
// such a position into a step far outside its table and the process ended with a segfault.
TEST (HostPosition, ABadPositionOrTempoLeavesTheLastUsableOne)
{
    struct Case { const char* name; double ppq; double bpm; };
    const Case cases[] = {
        { "position NaN", nan, goodBpm }, { "position +inf", inf, goodBpm }, { "position -inf", -inf, goodBpm },
        { "position 1e300", 1.0e300, goodBpm }, { "position -largest", -std::numeric_limits<double>::max(), goodBpm },
        { "tempo NaN", 0.0, nan }, { "tempo +inf", 0.0, inf }, { "tempo -inf", 0.0, -inf },
        { "tempo 0", 0.0, 0.0 }, { "tempo -120", 0.0, -120.0 }, { "tempo 1e300", 0.0, 1.0e300 },
    };
    constexpr double badFrom = 0.5, badTo = 1.0, runSeconds = 1.5;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempHome home;
        auto p = everyTempoReader();
        testsupport::HostTransport host (goodBpm);
        host.play();
        p->setPlayHead (&host);

        juce::AudioBuffer<float> out (2, block);
        double goodPpq = 0.0;
        for (int b = 0; b * block < (int) (runSeconds * rate); ++b)
        {
            const double t = (double) (b * block) / rate;
            const bool bad = t >= badFrom && t < badTo;
            host.setPpq (bad && c.bpm == goodBpm ? c.ppq : goodPpq);
            host.setBpm (bad ? c.bpm : goodBpm);
            if (bad && t < badFrom + (double) block / rate)
                p->requestLooper (ZelnProcessor::looperRequestCapture, {});

            juce::MidiBuffer midi;
            if (b == 0)
                for (int note : { 48, 52, 55, 60 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            p->processBlock (out, midi);
            goodPpq += (double) block * goodBpm / (60.0 * rate);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << "block " << b;
            if (t >= 0.1)
                ASSERT_GT (out.getMagnitude (0, 0, block), 0.01f) << "block " << b;
            ASSERT_EQ (p->hostBpm.load(), (float) goodBpm) << "block " << b;
            for (const auto& engine : p->stepSeqEngines)
                ASSERT_TRUE (engine.getCurrentStep() >= 0 && engine.getCurrentStep() < StepSeqEngine::maxSteps) << "block " << b;
        }
        p->setPlayHead (nullptr);
    }
}
} // namespace HostPositionTests
