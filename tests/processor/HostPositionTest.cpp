#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/PluginProcessor.h"
#include "support/ChordRender.h"
#include "support/HostTransport.h"
#include "support/Parameters.h"
#include "support/StateChunks.h"

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

// What a host's play head reports is taken once per host block, and only what can be used: a
// position or tempo that is not a number, infinite, too far out or (a tempo) not above 0
// counts as not reported, and its last usable value stands. A block longer than a chunk runs
// in chunks, each at its own place in the host's timeline.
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

//==============================================================================
// A host block longer than a chunk runs in chunks of maxChunk samples. The host reports the
// position of the block's first sample; each chunk must see the position moved on to its own.
namespace
{
constexpr int shortBlock = 256;
constexpr int longBlocks[] = { 4096, 8192 };
// Eight beats a second: a loop of 4 bars lasts 96,000 samples, 2 s. The positions a host
// reports at this tempo are not exact in binary, so a read position that rested on their
// rounding would slip by a sample now and then.
constexpr double fastBpm = 480.0;
constexpr int aChord[] = { 45, 57, 69 };
constexpr double recordSeconds = 5.0, frozenSeconds = 2.0;

std::unique_ptr<ZelnProcessor> sineInstance (int blockSize, testsupport::HostTransport& host)
{
    auto p = std::make_unique<ZelnProcessor>();
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    p->setPlayHead (&host);
    // A plain sine without magnets, unlimited: a held chord sounds steadily.
    p->apvts.getParameter ("oscShape")->setValueNotifyingHost (0.0f);
    p->apvts.getParameter ("mag0_exists")->setValueNotifyingHost (0.0f);
    p->apvts.getParameter ("brickwallLimiter")->setValueNotifyingHost (0.0f);
    return p;
}

// Plays blocks for the given time, channel 0 of each appended to out when it is given.
void play (ZelnProcessor& p, testsupport::HostTransport& host, int blockSize, double seconds,
           std::vector<float>* out = nullptr, bool strikeChord = false)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b * blockSize < (int) (seconds * rate); ++b)
    {
        juce::MidiBuffer midi;
        if (strikeChord && b == 0)
            for (int note : aChord)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        p.processBlock (buffer, midi);
        host.advance (blockSize, rate);
        if (out != nullptr)
            out->insert (out->end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
}

float largestStep (const std::vector<float>& samples)
{
    float largest = 0.0f;
    for (size_t i = 1; i < samples.size(); ++i)
        largest = std::max (largest, std::abs (samples[i] - samples[i - 1]));
    return largest;
}

// A chord recorded by the freeze while the host plays, then the freeze switched on.
std::unique_ptr<ZelnProcessor> frozenInstance (int blockSize, testsupport::HostTransport& host)
{
    host.play();
    auto p = sineInstance (blockSize, host);
    play (*p, host, blockSize, recordSeconds, nullptr, true);
    p->effectsChain.getFreeze().active = true;
    return p;
}

// What an instance plays for the given time, after which the host lets go of it.
std::vector<float> playOut (ZelnProcessor& p, testsupport::HostTransport& host, int blockSize, double seconds)
{
    std::vector<float> out;
    play (p, host, blockSize, seconds, &out);
    p.setPlayHead (nullptr);
    return out;
}

// The frozen loop's output.
std::vector<float> frozenLoop (int blockSize)
{
    testsupport::HostTransport host (fastBpm);
    auto p = frozenInstance (blockSize, host);
    return playOut (*p, host, blockSize, frozenSeconds);
}
} // namespace

TEST (HostPosition, AFrozenLoopPlaysAsSmoothlyInLongHostBlocks)
{
    TempHome home;
    const auto reference = frozenLoop (shortBlock);
    const float referenceStep = largestStep (reference);
    ASSERT_GT (testsupport::peakOf (reference), 0.05f);

    for (int blockSize : longBlocks)
    {
        SCOPED_TRACE (blockSize);
        const auto loop = frozenLoop (blockSize);
        EXPECT_GT (testsupport::peakOf (loop), 0.05f);
        EXPECT_LE (largestStep (loop), referenceStep) << "at " << shortBlock << " samples: " << referenceStep;
    }
}

namespace
{
// Step sequencer 1, song-locked at a quarter beat per step, under the given host for the given
// time; before each block the host may change what it reports (the block's start in seconds is
// given). Every step has a value of its own, so the sequencer's row names the step at each
// sample. The row holds one chunk: after a block, the last chunk's samples go to their place in
// the run, and the samples of earlier chunks stay NaN.
std::vector<float> songLockedRow (int blockSize, testsupport::HostTransport& host, double seconds,
                                  const std::function<void (double)>& beforeBlock = {})
{
    constexpr int row = 20;   // step sequencer 1
    TempHome home;
    std::vector<juce::String> ids;
    for (int k = 0; k < StepSeqEngine::maxSteps; ++k)
        ids.push_back ("stepVal0_" + juce::String (k));
    std::vector<std::pair<const char*, float>> params { { "stepSeqNoteSyncBeat", 0.25f } };
    for (int k = 0; k < StepSeqEngine::maxSteps; ++k)
        params.emplace_back (ids[(size_t) k].toRawUTF8(), (float) k / (float) (StepSeqEngine::maxSteps - 1));

    auto p = std::make_unique<ZelnProcessor>();
    testsupport::load (*p, testsupport::rackChunk ("Q", "0", params));
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    p->setPlayHead (&host);

    std::vector<float> timeline ((size_t) (seconds * rate) + (size_t) blockSize, std::numeric_limits<float>::quiet_NaN());
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int start = 0; start < (int) (seconds * rate); start += blockSize)
    {
        if (beforeBlock)
            beforeBlock ((double) start / rate);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        host.advance (blockSize, rate);
        const int chunk = std::min (blockSize, ZelnProcessor::maxChunk);
        const float* values = p->router.sourceBuffers[(size_t) row].data();
        std::copy_n (values, chunk, timeline.begin() + start + blockSize - chunk);
    }
    p->setPlayHead (nullptr);
    timeline.resize ((size_t) (seconds * rate));
    return timeline;
}

// Two rows compared where both hold a value: the samples compared, those that differ, the first of them.
struct RowComparison
{
    int compared = 0, differing = 0, firstDiffering = -1;
};

RowComparison compareRows (const std::vector<float>& reference, const std::vector<float>& row)
{
    RowComparison c;
    for (size_t i = 0; i < std::min (reference.size(), row.size()); ++i)
    {
        if (std::isnan (reference[i]) || std::isnan (row[i]))
            continue;
        ++c.compared;
        if (std::abs (row[i] - reference[i]) > 1.0e-4f)
        {
            c.firstDiffering = c.firstDiffering < 0 ? (int) i : c.firstDiffering;
            ++c.differing;
        }
    }
    return c;
}
} // namespace

// Song-locked at a quarter beat per step: in a long host block each chunk plays the steps of
// its own samples, the same as in short blocks. The steps start half a sample off the grid, so
// that no step change rests on the rounding of a position.
TEST (HostPosition, ASongLockedStepSequencerStepsAtTheSameSamplesInLongHostBlocks)
{
    constexpr double startQuarters = 0.5 * goodBpm / (60.0 * rate);
    constexpr double seconds = 2.5;

    auto steps = [&] (int blockSize)
    {
        testsupport::HostTransport host (goodBpm);
        host.play();
        host.setPpq (startQuarters);
        return songLockedRow (blockSize, host, seconds);
    };

    const auto reference = steps (shortBlock);
    for (int blockSize : longBlocks)
    {
        SCOPED_TRACE (blockSize);
        const auto c = compareRows (reference, steps (blockSize));
        EXPECT_GT (c.compared, (int) (seconds * rate) / 5);
        EXPECT_EQ (c.differing, 0) << "of " << c.compared << " samples, first at " << c.firstDiffering;
    }
}

// The freeze records a host loop at the host's place in it, in every chunk of a long block,
// also for a host that gives no tempo and plays at 120 bpm: no stretch of the loop is left out.
TEST (HostPosition, TheFreezeRecordsAHostLoopAtItsPlaceInLongHostBlocks)
{
    constexpr double samplesPerQuarter = rate * 60.0 / goodBpm;
    for (const bool reportsTempo : { true, false })
        for (int blockSize : longBlocks)
        {
            SCOPED_TRACE (juce::String (blockSize) + (reportsTempo ? "" : ", no tempo"));
            TempHome home;
            testsupport::HostTransport host (goodBpm);
            if (! reportsTempo)
                host.info.setBpm ({});
            host.play();
            host.loop (0.0, 64.0);
            host.setPpq (0.5 / samplesPerQuarter);
            auto p = sineInstance (blockSize, host);
            juce::AudioBuffer<float> buffer (2, blockSize);
            constexpr int blocks = 10;
            for (int b = 0; b < blocks; ++b)
            {
                juce::MidiBuffer midi;
                p->processBlock (buffer, midi);
                host.advance (blockSize, rate);
                ASSERT_EQ (p->effectsChain.getFreeze().getWritePosition(), (b + 1) * blockSize) << "block " << b;
            }
            p->setPlayHead (nullptr);
        }
}

// A host that says it plays but gives no usable position has nothing for the loop to follow:
// it counts as stopped, and a frozen instance is silent, as with a stopped host.
TEST (HostPosition, APlayingHostWithoutAUsablePositionLeavesTheFreezeSilent)
{
    struct Case { const char* name; juce::Optional<double> ppq; };
    const Case cases[] = { { "no position", {} }, { "position NaN", nan }, { "position +inf", inf } };
    constexpr int tailBlocks = 40;   // what the output's DC blocker still lets out of the loop, some 0.2 s
    constexpr double checkSeconds = 0.1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempHome home;
        testsupport::HostTransport host (fastBpm);
        auto p = frozenInstance (shortBlock, host);
        std::vector<float> frozen;
        play (*p, host, shortBlock, checkSeconds, &frozen);
        ASSERT_GT (testsupport::peakOf (frozen), 0.05f) << "the frozen loop plays";

        // The host keeps saying it plays, with the same bad position in every block.
        juce::AudioBuffer<float> buffer (2, shortBlock);
        std::vector<float> out;
        for (int b = 0; b < tailBlocks + (int) (checkSeconds * rate) / shortBlock; ++b)
        {
            host.info.setPpqPosition (c.ppq);
            juce::MidiBuffer midi;
            p->processBlock (buffer, midi);
            if (b >= tailBlocks)
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + shortBlock);
        }
        EXPECT_LT (testsupport::peakOf (out), 1.0e-3f);
        EXPECT_LT (largestStep (out), 1.0e-3f);
        EXPECT_FALSE (p->freezeHostPlaying.load());
        p->setPlayHead (nullptr);
    }
}

//==============================================================================
// A host that gives its position but no tempo plays at its last tempo, or at 120 bpm before it
// has given one, for every reader; a play head that gives no position at all has stopped.
namespace
{
// Multiples of the longest block, so that every block size freezes and ends at the same sample.
constexpr int recordSamples = 18 * 8192;     // 3.07 s
constexpr int frozenSamples = 12 * 8192;     // 2.05 s, a little more than the loop
constexpr double oneBar = 4.0;               // the host's loop, 2 s at 120 bpm
constexpr float moderateGain = 0.2f;

// The sine chord recorded over the host's bar-long loop, then the freeze switched on. A sine's
// own steps are small, so that a jump of the read position stands out.
std::unique_ptr<ZelnProcessor> frozenChord (int blockSize, testsupport::HostTransport& host)
{
    host.play();
    host.loop (0.0, oneBar);
    auto p = sineInstance (blockSize, host);
    p->apvts.getParameter ("gain")->setValueNotifyingHost (moderateGain);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int start = 0; start < recordSamples; start += blockSize)
    {
        juce::MidiBuffer midi;
        if (start == 0)
            for (int note : aChord)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        p->processBlock (buffer, midi);
        host.advance (blockSize, rate);
    }
    p->effectsChain.getFreeze().active = true;
    return p;
}

// The frozen loop under a host that gives its position but no tempo.
std::vector<float> frozenWithoutTempo (int blockSize)
{
    testsupport::HostTransport host;   // moves on at 120 bpm
    host.info.setBpm ({});
    auto p = frozenChord (blockSize, host);
    return playOut (*p, host, blockSize, frozenSamples / rate);
}
} // namespace

TEST (HostPosition, AFrozenLoopWithoutAHostTempoPlaysInLongHostBlocksAsInShortOnes)
{
    TempHome home;
    const auto reference = frozenWithoutTempo (shortBlock);
    ASSERT_GT (testsupport::peakOf (reference), 0.05f);
    for (int blockSize : longBlocks)
    {
        SCOPED_TRACE (blockSize);
        const auto loop = frozenWithoutTempo (blockSize);
        EXPECT_LE (largestStep (loop), largestStep (reference)) << "at " << shortBlock << " samples: " << largestStep (reference);
        EXPECT_LT (testsupport::differenceDb (reference, loop), -80.0);
    }
}

// Song-locked, the steps follow the position of a host that gives no tempo at 120 bpm, as under
// a host that reports 120, in short and long blocks.
TEST (HostPosition, ASongLockedStepSequencerFollowsAHostWithoutATempoAt120Bpm)
{
    constexpr double startQuarters = 1.3 + 0.5 * goodBpm / (60.0 * rate);   // within step 5, off the grid
    constexpr double seconds = 1.5;
    for (int blockSize : { shortBlock, longBlocks[0] })
    {
        SCOPED_TRACE (blockSize);
        testsupport::HostTransport withTempo (goodBpm), withoutTempo;
        withoutTempo.info.setBpm ({});
        for (auto* host : { &withTempo, &withoutTempo })
        {
            host->play();
            host->setPpq (startQuarters);
        }
        const auto reference = songLockedRow (blockSize, withTempo, seconds);
        const auto c = compareRows (reference, songLockedRow (blockSize, withoutTempo, seconds));
        EXPECT_GT (c.compared, (int) (seconds * rate) / 5);
        EXPECT_EQ (c.differing, 0) << "of " << c.compared << " samples, first at " << c.firstDiffering;
    }
}

// A play head that gives no position at all after playing has stopped, for the step sequencers
// as for the freeze: a song-locked sequencer runs on as under a host that reports it has stopped,
// rather than play the steps of its last position over and over.
TEST (HostPosition, ASongLockedStepSequencerCountsAPlayHeadWithoutAPositionAsStopped)
{
    constexpr double playSeconds = 0.5, seconds = 1.5;
    for (int blockSize : { shortBlock, longBlocks[0] })
    {
        SCOPED_TRACE (blockSize);
        testsupport::HostTransport stops (goodBpm), goesQuiet (goodBpm);
        stops.play();
        goesQuiet.play();
        const auto stopped = songLockedRow (blockSize, stops, seconds, [&] (double t) { stops.play (t < playSeconds); });
        const auto quiet = songLockedRow (blockSize, goesQuiet, seconds,
                                          [&] (double t) { goesQuiet.reportsPosition = t < playSeconds; });
        const auto c = compareRows (stopped, quiet);
        EXPECT_GT (c.compared, (int) (seconds * rate) / 5);
        EXPECT_EQ (c.differing, 0) << "of " << c.compared << " samples, first at " << c.firstDiffering;
    }
}

// Tempo automation while frozen: a new tempo rescales the whole way since the freeze and moves
// the read position by many samples at once. The loop fades over to its new place instead: the
// output moves from one sample to the next no more than the loop itself does. A tempo that
// comes back, while a fade runs, to the one the loop was last placed at is no seek either.
// Before, 480 and 481 bpm in turn every block of 64 stepped by 0.26, the loop's own 0.013.
TEST (HostPosition, TempoAutomationWhileFrozenPlaysTheLoopWithoutSteps)
{
    constexpr double rampBpm = 0.05, rampEverySeconds = 0.02;
    struct Case
    {
        const char* name;
        double bpm;
        int blockSize;
        double seconds;
        std::function<double (int block, double seconds)> tempo;
    };
    const auto ramp = [] (int, double t) { return goodBpm + rampBpm * (1.0 + std::floor (t / rampEverySeconds)); };
    const Case cases[] {
        { "a ramp, short blocks", goodBpm, shortBlock, 3.0, ramp },
        { "a ramp, long blocks", goodBpm, longBlocks[0], 3.0, ramp },
        { "480 and 481 bpm in turn, blocks of 64", fastBpm, 64, 4.0,
          [] (int block, double) { return block % 2 == 0 ? fastBpm + 1.0 : fastBpm; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempHome home;
        testsupport::HostTransport host (c.bpm);
        auto p = frozenChord (c.blockSize, host);
        std::vector<float> steady;
        play (*p, host, c.blockSize, frozenSamples / rate, &steady);
        const float ownStep = largestStep (steady);

        juce::AudioBuffer<float> buffer (2, c.blockSize);
        std::vector<float> moved;
        int block = 0;
        for (int start = 0; start < (int) (c.seconds * rate); start += c.blockSize)
        {
            host.setBpm (c.tempo (block++, (double) start / rate));
            juce::MidiBuffer midi;
            p->processBlock (buffer, midi);
            host.advance (c.blockSize, rate);
            moved.insert (moved.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + c.blockSize);
        }
        EXPECT_GT (testsupport::peakOf (moved), 0.05f);
        EXPECT_LE (largestStep (moved), 1.2f * ownStep) << "the loop's own: " << ownStep;
        p->setPlayHead (nullptr);
    }
}
} // namespace HostPositionTests
