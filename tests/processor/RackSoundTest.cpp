#include <gtest/gtest.h>
#include "TempHome.h"
#include "engine/BufferOscillator.h"
#include "processor/PluginProcessor.h"
#include "support/ChordRender.h"
#include "support/StateChunks.h"

#include <cmath>
#include <memory>

namespace RackSoundTests
{

// The rack's part of the sound belongs to the processor: a restored order, the effect
// modules' presence parameters and the unison count are heard without any editor.

namespace
{

using testsupport::Chord;
using testsupport::differenceDb;
using testsupport::renderChord;

constexpr int firstWaveFollowerSource = 28;

void setPlain (ZelnProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float plainOf (ZelnProcessor& p, const juce::String& id) { return p.apvts.getRawParameterValue (id)->load(); }

// A saw: a fresh instance's oscillator is silent until a shape is chosen.
juce::MemoryBlock chunkWith (std::initializer_list<std::pair<const char*, float>> params, const char* order,
                             const char* indices)
{
    std::vector<std::pair<const char*, float>> all { { "oscShape", (float) BufferOscillator::saw } };
    all.insert (all.end(), params.begin(), params.end());
    return testsupport::rackChunk (order, indices, all);
}

// Each effect module, its presence parameter and a knob that makes it plainly audible.
struct EffectCase
{
    char letter;
    const char* presence;
    const char* knob;
    float value;
};

const EffectCase effectCases[] {
    { 'F', "efEnabled", "efCutoff", 0.2f },
    { 'C', "chorusEnabled", "chorusAmt", 0.8f },
    { 'D', "delayEnabled", "delayMix", 0.6f },
    { 'R', "reverbEnabled", "reverbMix", 0.6f },
    { '3', "tanhCompEnabled", "tanhDrive", 0.9f },
    { 'G', "mainVolEnabled", "mainVol", 0.95f },
};

class RackSoundTest : public ::testing::Test
{
protected:
    // Prepared, on a saw: a fresh instance's oscillator is silent until a shape is chosen.
    std::unique_ptr<ZelnProcessor> fresh()
    {
        auto p = std::make_unique<ZelnProcessor>();
        testsupport::prepareForChord (*p);
        setPlain (*p, "oscShape", (float) BufferOscillator::saw);
        return p;
    }

    TempHome home;
};

} // namespace

// A restored rack decides which effect modules are present, as the editor's rebuild would.
TEST_F (RackSoundTest, ARestoredRackSetsThePresenceParameters)
{
    auto p = fresh();
    testsupport::load (*p, chunkWith ({ { "reverbEnabled", 0.0f }, { "delayEnabled", 1.0f } }, "R,M,E,H", "0,0,1,2"));
    EXPECT_EQ (plainOf (*p, "reverbEnabled"), 1.0f);
    EXPECT_EQ (plainOf (*p, "delayEnabled"), 0.0f);
    EXPECT_TRUE (p->monoSpawned.load());
    EXPECT_TRUE (p->extraOscSpawned.load());
    EXPECT_TRUE (p->waveFollowerWanted[2].load());
    EXPECT_FALSE (p->waveFollowerWanted[0].load());

    testsupport::load (*p, chunkWith ({}, "", ""));
    EXPECT_EQ (plainOf (*p, "reverbEnabled"), 0.0f);
    EXPECT_FALSE (p->monoSpawned.load());
    EXPECT_FALSE (p->extraOscSpawned.load());
    EXPECT_FALSE (p->waveFollowerWanted[2].load());
}

// The host's "Reverb On" and its kin: heard in both directions, and saved as a rack entry.
TEST_F (RackSoundTest, EachPresenceParameterSwitchesItsEffectAudibly)
{
    Chord chord;
    for (const auto& c : effectCases)
    {
        SCOPED_TRACE (c.presence);
        auto off = fresh();
        setPlain (*off, c.knob, c.value);
        const auto dry = renderChord (*off, chord);

        auto on = fresh();
        setPlain (*on, c.knob, c.value);
        const auto wet = renderChord (*on, chord, [&] (int block)
        {
            if (block == 1)
                on->apvts.getParameter (c.presence)->setValueNotifyingHost (1.0f);
        });
        EXPECT_GT (differenceDb (dry, wet), -20.0);

        // Saved with the rack entry the editor would show, it comes back switched on.
        const auto saved = on->getFullState();
        EXPECT_EQ (saved.getProperty ("spawnOrder").toString(), juce::String::charToString (c.letter));
        auto reloaded = fresh();
        testsupport::load (*reloaded, testsupport::save (*on));
        EXPECT_TRUE (reloaded->getRackSound().hasEffect (c.letter));
        EXPECT_EQ (plainOf (*reloaded, c.presence), 1.0f);
        EXPECT_GT (differenceDb (dry, renderChord (*reloaded, chord)), -20.0);

        // Switched off by the host: the stage falls silent and the next save drops the entry.
        on->apvts.getParameter (c.presence)->setValueNotifyingHost (0.0f);
        juce::AudioBuffer<float> buffer (2, testsupport::chordBlock);
        juce::MidiBuffer midi;
        on->processBlock (buffer, midi);
        EXPECT_EQ (on->getFullState().getProperty ("spawnOrder").toString(), "");
    }
}

// A token that names no module is no effect module, even when the low byte of its character is
// an effect's letter: an effect the host switches on is saved as an entry of its own and comes
// back on reload.
TEST_F (RackSoundTest, AHostSwitchedEffectIsSavedBesideATokenThatNamesNoModule)
{
    for (const auto& c : effectCases)
    {
        SCOPED_TRACE (c.presence);
        juce::XmlElement xml ("PARAMETERS");
        xml.setAttribute ("spawnOrder", juce::String::charToString ((juce::juce_wchar) (0x100 + c.letter)));
        xml.setAttribute ("spawnExtraIdx", "0");
        auto p = fresh();
        testsupport::loadXml (*p, xml);
        ASSERT_FALSE (p->getRackSound().hasEffect (c.letter));

        setPlain (*p, c.presence, 1.0f);
        auto reloaded = fresh();
        testsupport::load (*reloaded, testsupport::save (*p));
        EXPECT_TRUE (reloaded->getRackSound().hasEffect (c.letter));
        EXPECT_EQ (plainOf (*reloaded, c.presence), 1.0f);
    }
}

// An effect the host switched off leaves the saved order wherever it stands; every other entry
// keeps its place and its index, and indices past the last entry stay where they were.
TEST_F (RackSoundTest, AHostSwitchedOffEffectLeavesTheSavedOrderAroundTheRest)
{
    struct Case
    {
        const char* label;
        const char* order;
        const char* indices;
        const char* savedOrder;
        const char* savedIndices;
    };
    const Case cases[] {
        { "between other entries", "L,D,E,D,N", "1,0,2,0,3", "L,E,N", "1,2,3" },
        { "with more indices than entries", "D,L,D", "0,4,0,9,8", "L", "4,9,8" },
        { "with fewer indices than entries", "E,D,L,D", "2,0", "E,L", "2" },
        { "the only entry", "D", "0", "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto p = fresh();
        testsupport::load (*p, chunkWith ({}, c.order, c.indices));
        setPlain (*p, "delayEnabled", 0.0f);
        const auto saved = p->getFullState();
        EXPECT_EQ (saved.getProperty ("spawnOrder").toString(), c.savedOrder);
        EXPECT_EQ (saved.getProperty ("spawnExtraIdx").toString(), c.savedIndices);
    }
}

TEST_F (RackSoundTest, TheSavedUnisonCountIsPlayedWithoutAnEditor)
{
    auto p = fresh();
    testsupport::load (*p, chunkWith ({ { "unisonVoices", 3.0f } }, "", ""));
    Chord chord;
    chord.notes = { 60 };
    chord.numBlocks = chord.onBlock + 2;
    renderChord (*p, chord);
    EXPECT_EQ (p->synth.unisonCount.load(), 3);
    int sounding = 0;
    for (int v = 1; v < p->numVoices; ++v)
        sounding += p->voices[(size_t) v]->isVoiceActive() ? 1 : 0;
    EXPECT_EQ (sounding, 3);
}

// The host is told a tail at least as long as the delay and the reverb really ring on:
// measured from the release of the chord to where the output stays 60 dB under its peak.
TEST_F (RackSoundTest, TheReportedTailCoversTheDelayAndTheReverb)
{
    auto p = fresh();
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);

    struct Case
    {
        const char* label;
        std::vector<std::pair<const char*, float>> params;
    };
    const std::vector<Case> cases {
        { "reverb", { { "reverbEnabled", 1.0f }, { "reverbMix", 0.6f }, { "reverbSize", 0.6f } } },
        { "delay", { { "delayEnabled", 1.0f }, { "delayMix", 0.6f }, { "delayFeedback", 0.6f }, { "delayTime", 11.0f } } },
        { "both", { { "reverbEnabled", 1.0f }, { "reverbMix", 0.4f }, { "reverbSize", 0.5f }, { "delayEnabled", 1.0f },
                    { "delayMix", 0.5f }, { "delayFeedback", 0.5f }, { "delayTime", 8.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto q = fresh();
        for (const auto& [id, value] : c.params)
            setPlain (*q, id, value);
        setPlain (*q, "release", 0.01f);
        Chord chord;
        chord.offBlock = 40;
        chord.numBlocks = 40 + (int) (12.0 * testsupport::chordRate / testsupport::chordBlock);
        const auto out = renderChord (*q, chord);

        const float floor = 1.0e-3f * testsupport::peakOf (out);
        size_t lastLoud = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::abs (out[i]) > floor)
                lastLoud = i;
        // Two channels per block: the block the last loud sample lies in, after the release.
        const auto blocksAfterRelease = (double) ((long) lastLoud / (2 * testsupport::chordBlock) - chord.offBlock);
        const double rang = blocksAfterRelease * testsupport::chordBlock / testsupport::chordRate;
        EXPECT_GT (rang, 0.5);
        const double reported = q->getTailLengthSeconds();
        EXPECT_GE (reported, rang);
        EXPECT_LT (reported, 120.0);
        EXPECT_LT (lastLoud, out.size() - 2 * testsupport::chordBlock) << "the render must see the tail end";
    }

    setPlain (*p, "reverbEnabled", 1.0f);
    EXPECT_GT (p->getTailLengthSeconds(), 0.0);
    setPlain (*p, "reverbEnabled", 0.0f);
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
}

// A wave follower of a restored rack measures the waveform on the block loop's own frames: with
// a travelling magnet its output moves, with no editor ever opened.
TEST_F (RackSoundTest, ARestoredWaveFollowerMovesWithoutAnEditor)
{
    auto p = fresh();
    testsupport::load (*p, chunkWith ({ { "wf1Depth", 1.0f }, { "wf1Smooth", 0.0f },
                                        { "magSpeed0", 0.8f } },
                                      "H", "0"));
    float lowest = 1.0f, highest = -1.0f;
    Chord chord;
    chord.numBlocks = 400;
    renderChord (*p, chord, [&] (int)
    {
        const float out = p->router.getSourcePosition (firstWaveFollowerSource);
        lowest = std::min (lowest, out);
        highest = std::max (highest, out);
    });
    EXPECT_TRUE (p->waveFollowerRunning[0].load());
    EXPECT_GT (highest - lowest, 0.05f);
}

} // namespace RackSoundTests
