#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "TempHome.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace ModulationRangeTests
{

// Every mapping target driven past its knob range by saturating sources, through the processor
// with every master effect on. A target fails when its output is not finite, or peaks more than
// allowedRiseDb above the loudest of three unmodulated renders: the target at each end of its
// knob range and a slow sweep across it. Each target gets one session on one processor: the
// three renders, then the modulated ones, each a segment of its own with fresh notes.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int segmentBlocks = 12;
constexpr int noteOffBlock = 7;
constexpr int secondNoteAt = 100;
constexpr float allowedRiseDb = 12.0f;
constexpr int numParts = 4;   // the targets run as this many tests, so that shards share them

constexpr int lfo1 = 2, lfo2 = 5, macro = 12, env3 = 14, firstStepSeq = 20, firstWaveFollower = 28,
              firstAction = 32;
constexpr int externalSources[] = { 13, 40, 41, 42 };

void setPlain (ZelnProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

void map (ZelnProcessor& p, int source, const juce::String& target, float amount)
{
    ASSERT_TRUE (p.router.addMapping (source, ParamCache::slotForId (target.toRawUTF8()), amount)) << target;
}

// A patch in which the readers of the targets are heard: eight shaped, travelling magnets, the
// pair layer, the extra oscillators, both filters with vowels, mono with glide, the Action,
// every master effect, and every source mapped.
void buildPatch (ZelnProcessor& p)
{
    setPlain (p, "oscShape", 3.0f);
    for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
    {
        const auto n = juce::String (m);
        setPlain (p, "mag" + n + "_exists", 1.0f);
        p.magnets[(size_t) m].x = ((float) m + 0.5f) / (float) ZelnProcessor::numMagnets;
        p.magnets[(size_t) m].y = 0.2f + 0.07f * (float) m;
        setPlain (p, "mag" + n + "_speedLR", (float) (m % 2));
        setPlain (p, "mag" + n + "_distortType", (float) ((3 * m + 1) % 12));
        setPlain (p, "magSpeed" + n, 0.3f);
        setPlain (p, "magFx" + n, 0.4f);
    }
    setPlain (p, "pan12", 0.4f);
    for (int e = 1; e <= 5; ++e)
        setPlain (p, "extraOsc" + juce::String (e) + "Blend", 0.3f);
    setPlain (p, "pfCutoff", 0.3f);
    setPlain (p, "pfReso", 0.3f);
    setPlain (p, "pfCurvature", 0.3f);
    setPlain (p, "filterCutoff", 0.7f);
    setPlain (p, "filterReso", 0.3f);
    // The vowels mix in a little: in full, their formants' curve would hide any rise in level.
    setPlain (p, "filterVowel", 0.01f);
    setPlain (p, "monoEnabled", 1.0f);
    setPlain (p, "glideTime", 0.2f);
    setPlain (p, "actionEnabled", 1.0f);

    for (const char* id : { "chorusEnabled", "delayEnabled", "reverbEnabled", "efEnabled", "tanhCompEnabled",
                            "mainVolEnabled" })
        setPlain (p, id, 1.0f);
    setPlain (p, "chorusAmt", 0.5f);
    setPlain (p, "delayMix", 0.3f);
    setPlain (p, "delayFeedback", 0.5f);
    setPlain (p, "delayMs", -450.0f);
    setPlain (p, "reverbMix", 0.3f);
    setPlain (p, "efVowel", 0.01f);
    // Likewise the saturator: mostly dry.
    setPlain (p, "tanhDrive", 0.3f);
    setPlain (p, "tanhMix", 0.2f);

    // Every source onto a level, so that one that runs away is heard. The gain and the delay's
    // mix and ping-pong take seven each and read them once a block; the rest take one each, which
    // a reader follows sample by sample at little cost.
    struct Level
    {
        const char* target;
        int room;
    };
    const Level levels[] = { { "gain", 7 },      { "delayMix", 7 },  { "delayPingPong", 7 }, { "mainVol", 1 },
                             { "tanhMix", 1 },   { "reverbMix", 1 }, { "chorusAmt", 1 },     { "efDryWet", 1 },
                             { "filterDryWet", 1 }, { "pfDryWet", 1 }, { "tanhDrive", 1 },   { "chorusDetune", 1 },
                             { "reverbSize", 1 } };
    int level = 0, taken = 0;
    auto mapHeard = [&] (int source, float amount)
    {
        if (taken == levels[level].room)
        {
            ++level;
            taken = 0;
        }
        ASSERT_LT (level, (int) std::size (levels));
        ++taken;
        map (p, source, levels[level].target, amount);
    };

    // A sustain below 1, so that the decay curves shape something.
    for (int n = 3; n <= 8; ++n)
    {
        setPlain (p, "sustain" + juce::String (n), 0.5f);
        mapHeard (env3 + n - 3, 0.05f);
    }
    mapHeard (firstAction, 0.05f);   // one is enough: the Action's depth and smoothing are shared
    for (int n = 1; n <= ZelnProcessor::numGlobalLfos; ++n)
    {
        setPlain (p, "lfo" + juce::String (n) + "Depth", n <= 2 ? 1.0f : 0.5f);
        setPlain (p, "lfo" + juce::String (n) + "Speed", n <= 2 ? 1.0f : 0.1f * (float) n);
        mapHeard (n == 1 ? lfo1 : lfo2 + n - 2, 0.03f);
    }
    for (int k = 0; k < ZelnProcessor::numStepSeqs; ++k)
        mapHeard (firstStepSeq + k, 0.02f);
    for (int w = 0; w < ZelnProcessor::numWaveFollowers; ++w)
    {
        setPlain (p, "wf" + juce::String (w + 1) + "Depth", 1.0f);
        mapHeard (firstWaveFollower + w, 0.05f);
    }
    for (int k = 0; k < ZelnProcessor::numExtSources; ++k)
    {
        setPlain (p, "sourceType" + juce::String (k + 1), 1.0f);   // the note's velocity
        mapHeard (externalSources[k], 0.05f);
    }
}

// What a rack in the editor switches on, which the state does not carry.
void switchOnSections (ZelnProcessor& p)
{
    p.extraOscSpawned = true;
    p.monoSpawned = true;
    p.looperRecording = false;
    for (int w = 0; w < ZelnProcessor::numWaveFollowers; ++w)
        p.requestWaveFollower (w, true);
}

// Targets heard only while another parameter is away from its patch value.
struct Parent
{
    juce::String target, parent;
    float plain;
};

std::vector<Parent> parents()
{
    std::vector<Parent> list { { "sub2Mix", "subMix", 0.3f },
                               { "splitDetune", "panSplit", 0.3f },
                               { "oct2Detune", "oct2Up", 0.3f } };
    for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
        list.push_back ({ "magFeedback" + juce::String (m), "magDelay" + juce::String (m), 0.03f });
    return list;
}

struct Modulation
{
    int index;      // the source
    float macro;    // the Macro knob, for the Macro
    float amount;
};

// The saturating sources: LFO 1 at full depth, the Macro at each end, ENV3 (sustain 0.5, so it
// rests at half its depth after rising to full), each mapped at -1 and +1. The Macro's two ends
// with the two amounts give two offsets, each taken once.
constexpr Modulation modulations[] = {
    { lfo1, 0.0f, 1.0f },   { lfo1, 0.0f, -1.0f },   { macro, -1.0f, 1.0f },
    { macro, 1.0f, 1.0f },  { env3, 0.0f, 1.0f },    { env3, 0.0f, -1.0f },
};

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float v = buffer.getSample (ch, i);
            peak = std::isfinite (v) ? std::max (peak, std::abs (v)) : INFINITY;
        }
    return peak;
}

class Rig
{
public:
    Rig()
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
        buildPatch (p);
        p.getStateInformation (patch);
    }

    void restore()
    {
        p.setStateInformation (patch.getData(), (int) patch.getSize());
        switchOnSections (p);
        midi.clear();
        for (int b = 0; b < ZelnProcessor::restoreSilentBlocks; ++b)
            p.processBlock (buffer, midi);
    }

    // Two notes, the second gliding in, released part-way; the peak of both channels, or
    // infinity once a sample is not finite.
    float segment (int firstNote, int secondNote, const std::function<void (int)>& beforeBlock = {})
    {
        for (int v = 0; v < p.synth.getNumVoices(); ++v)
            if (auto* voice = p.synth.getVoice (v); voice->isVoiceActive())
                voice->stopNote (0.0f, false);

        float peak = 0.0f;
        for (int b = 0; b < segmentBlocks; ++b)
        {
            if (beforeBlock)
                beforeBlock (b);
            midi.clear();
            if (b == 0)
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, firstNote, (juce::uint8) 100), 0);
                midi.addEvent (juce::MidiMessage::noteOn (1, secondNote, (juce::uint8) 90), secondNoteAt);
            }
            if (b == noteOffBlock)
            {
                midi.addEvent (juce::MidiMessage::noteOff (1, firstNote), 0);
                midi.addEvent (juce::MidiMessage::noteOff (1, secondNote), 0);
            }
            p.processBlock (buffer, midi);
            peak = std::max (peak, peakOf (buffer));
        }
        return peak;
    }

    TempHome home;
    ZelnProcessor p;

private:
    juce::MemoryBlock patch;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

// Targets the level bound leaves out (finiteness never), and why.
struct Exemption
{
    const char* target;
    const char* reason;
};

constexpr Exemption loudByDesign[] = {
    { "filterDrive", "a gain in decibels ahead of the filter: each decibel past the knob's 36 is a decibel louder, and "
                     "the Macro both takes the knob to its top and adds its range, 72 dB in all; steady, not growing" },
    { "panSplit", "its sign turns the pair layers into ring modulators of the base voice, while the knob at a note's "
                  "start picks which layer voices play: a modulated value plays voices no knob setting plays, some "
                  "6 dB louder already within the knob's range" },
    { "oct2Up", "as panSplit, for the second octave layer" },
};

bool exempt (const juce::String& target)
{
    return std::any_of (std::begin (loudByDesign), std::end (loudByDesign),
                        [&target] (const Exemption& e) { return target == e.target; });
}

struct Outcome
{
    float reference = 0.0f;   // loudest unmodulated render
    float peak = 0.0f;        // loudest modulated render
    juce::String loudest;     // the modulation that gave it
    int guardedBlocks = 0;    // blocks the output guard silenced for samples that were not finite
};

Outcome driveTarget (Rig& rig, int slot, juce::Random& rng)
{
    auto& p = rig.p;
    const juce::String id = ParamCache::idForSlot (slot);
    auto* knob = p.apvts.getParameter (id);
    const float patchValue = knob->getValue();
    const int guardedBefore = p.nonFiniteBlocks.load();

    juce::RangedAudioParameter* parent = nullptr;
    float parentValue = 0.0f;
    for (const auto& entry : parents())
        if (entry.target == id)
        {
            parent = p.apvts.getParameter (entry.parent);
            parentValue = parent->getValue();
            parent->setValueNotifyingHost (parent->convertTo0to1 (entry.plain));
        }

    const int firstNote = 36 + rng.nextInt (36);
    const int secondNote = firstNote + 1 + rng.nextInt (12);

    Outcome o;
    for (float end : { 0.0f, 1.0f })
    {
        knob->setValueNotifyingHost (end);
        o.reference = std::max (o.reference, rig.segment (firstNote, secondNote));
    }
    o.reference = std::max (o.reference, rig.segment (firstNote, secondNote, [knob] (int b)
                                                      { knob->setValueNotifyingHost ((float) b / (segmentBlocks - 1)); }));
    knob->setValueNotifyingHost (patchValue);

    for (const auto& m : modulations)
    {
        const int source = m.index;
        setPlain (p, "macro1", m.macro);
        p.router.addMapping (source, slot, m.amount);
        const float peak = rig.segment (firstNote, secondNote);
        p.router.removeMapping (source, slot);
        if (! (peak <= o.peak))
        {
            o.peak = peak;
            o.loudest = p.router.getSourceName (source) + (source == macro ? " at " + juce::String (m.macro, 0) : "")
                        + " x " + juce::String (m.amount, 0);
        }
    }
    setPlain (p, "macro1", 0.0f);
    if (parent != nullptr)
        parent->setValueNotifyingHost (parentValue);
    o.guardedBlocks = p.nonFiniteBlocks.load() - guardedBefore;
    return o;
}
} // namespace

class ModulationRange : public ::testing::TestWithParam<int>
{
};

TEST_P (ModulationRange, NoTargetPastItsKnobRangeTurnsNonFiniteOrRisesMoreThan12dB)
{
    const int part = GetParam();
    Rig rig;
    juce::Random rng (17 + part);
    rig.restore();
    for (int slot = part; slot < ParamCache::numEntries; slot += numParts)
    {
        const juce::String id = ParamCache::idForSlot (slot);
        const auto o = driveTarget (rig, slot, rng);
        const float riseDb = 20.0f * std::log10 (o.peak / std::max (o.reference, 1.0e-6f));
        const bool finite = std::isfinite (o.peak) && o.guardedBlocks == 0;
        const bool fine = finite && (riseDb <= allowedRiseDb || exempt (id));
        EXPECT_TRUE (fine) << id << ": peak " << o.peak << " (" << o.loudest << ") against " << o.reference
                           << " unmodulated, " << riseDb << " dB; " << o.guardedBlocks << " blocks not finite";
        // A target that failed may leave a stage's state behind; the next one starts afresh.
        if (! fine)
            rig.restore();
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, ModulationRange, ::testing::Range (0, numParts));

//==============================================================================
namespace
{
// One processor on the default patch, with notes played afresh for each render.
class Player
{
public:
    Player()
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
    }

    // One note, on at the start of block onBlock and off at the start of offBlock; both channels
    // of every block, left then right.
    std::vector<float> play (int note, int onBlock, int offBlock, int numBlocks,
                             const std::function<void (int)>& afterBlock = {})
    {
        for (int v = 0; v < p.synth.getNumVoices(); ++v)
            if (auto* voice = p.synth.getVoice (v); voice->isVoiceActive())
                voice->stopNote (0.0f, false);

        std::vector<float> out;
        for (int b = 0; b < numBlocks; ++b)
        {
            midi.clear();
            if (b == onBlock)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (b == offBlock)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
            if (afterBlock)
                afterBlock (b);
        }
        return out;
    }

    TempHome home;
    ZelnProcessor p;

private:
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

float peakOf (const std::vector<float>& samples, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < samples.size(); ++i)
        peak = std::isfinite (samples[i]) ? std::max (peak, std::abs (samples[i])) : INFINITY;
    return peak;
}
} // namespace

TEST (CurveModulation, ACurvePulledBelowItsKnobPlaysNoLouderThanAtEitherEnd)
{
    // The Macro at -1 takes a curve knob to its bottom and adds its range times the amount: -1.85.
    // ENV1 is heard as the level; ENV5 and ENV8 through a mapping onto the gain.
    const struct { const char* curve; int envelope; } cases[] = {
        { "attackCurve", 1 }, { "decayCurve", 1 }, { "releaseCurve", 1 }, { "releaseCurve5", 5 }, { "decayCurve8", 8 },
    };
    constexpr int note = 48, offBlock = 30, numBlocks = 100;
    constexpr float macroAmount = 0.5f, heardAmount = 0.5f;
    for (const auto& c : cases)
    {
        Player player;
        auto& p = player.p;
        setPlain (p, "oscShape", 3.0f);
        setPlain (p, "attack", 0.05f);   // an attack that spans some blocks
        if (c.envelope > 1)
        {
            const auto n = juce::String (c.envelope);
            setPlain (p, "sustain" + n, 0.5f);
            map (p, env3 + c.envelope - 3, "gain", heardAmount);
        }

        float atEitherEnd = 0.0f;
        for (float end : { 0.0f, 1.0f })
        {
            p.apvts.getParameter (c.curve)->setValueNotifyingHost (end);
            atEitherEnd = std::max (atEitherEnd, peakOf (player.play (note, 0, offBlock, numBlocks)));
        }
        setPlain (p, c.curve, 1.0f);
        setPlain (p, "macro1", -1.0f);
        map (p, macro, c.curve, macroAmount);
        const float modulated = peakOf (player.play (note, 0, offBlock, numBlocks));

        EXPECT_GT (atEitherEnd, 0.1f) << c.curve;
        EXPECT_LE (modulated, 1.01f * atEitherEnd) << c.curve;
    }
}

TEST (ChorusRateModulation, ARateBelowZeroKeepsTheTapsWithinTheirWindow)
{
    // A chorus at full detune runs for a second, then a short note passes through it. Its copies
    // land within the taps' 2..5 ms, so that from there on the output is as quiet as with the
    // rate at either end of its knob, also with the rate pulled to -1 (the oscillator at -1.8 Hz).
    // That phase once fell without end and the taps wandered through the whole line: the note's
    // copies came hundreds and thousands of samples late.
    constexpr int note = 69, onBlock = 200, numBlocks = onBlock + 40;
    constexpr int afterTheLongestTap = 600;   // samples from the note-on: one block of note, its release, 5 ms
    struct Outcome
    {
        float peak = 0.0f, late = 0.0f;
    };
    auto listen = [&] (float rate, bool pulledBelowZero)
    {
        Player player;
        auto& p = player.p;
        setPlain (p, "oscShape", 1.0f);
        setPlain (p, "mag0_exists", 0.0f);
        setPlain (p, "attack", 0.001f);
        setPlain (p, "release", 0.001f);
        setPlain (p, "chorusEnabled", 1.0f);
        setPlain (p, "chorusAmt", 1.0f);
        setPlain (p, "chorusDetune", 1.0f);
        setPlain (p, "chorusRate", rate);
        if (pulledBelowZero)
        {
            setPlain (p, "macro1", -1.0f);
            map (p, macro, "chorusRate", 1.0f);
        }
        const auto out = player.play (note, onBlock, onBlock + 1, numBlocks);
        Outcome o;
        for (int ch = 0; ch < 2; ++ch)
            for (int b = onBlock; b < numBlocks; ++b)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float v = std::abs (out[(size_t) ((2 * b + ch) * blockSize + i)]);
                    o.peak = std::max (o.peak, v);
                    if ((b - onBlock) * blockSize + i >= afterTheLongestTap)
                        o.late = std::max (o.late, v);
                }
        return o;
    };

    const auto atZero = listen (0.0f, false), atOne = listen (1.0f, false), pulled = listen (0.0f, true);
    const float quietAtTheEnds = std::max (atZero.late, atOne.late);
    EXPECT_LT (quietAtTheEnds, 0.05f * atZero.peak);
    EXPECT_GT (pulled.peak, 0.5f * atZero.peak);
    EXPECT_LE (pulled.late, 2.0f * quietAtTheEnds) << "loudest after the taps: " << pulled.late << " of " << pulled.peak;
}

TEST (SmoothingModulation, SmoothingPastItsKnobHoldsASourceInsteadOfDrivingItAway)
{
    // The Macro at +1 takes a smoothing knob to its top and adds its range: 2. Past 1 the wave
    // followers' one-pole step and the Action's slew turned negative, and a source away from its
    // target ran further away without end. Each source stays within its depth of 1.
    struct Case
    {
        const char* smoothing;
        int source;
        std::function<void (ZelnProcessor&)> setUp, afterFirstBlock;
    };
    const Case cases[] = {
        { "wf1Smooth", firstWaveFollower,
          [] (ZelnProcessor& p)
          {
              setPlain (p, "wf1Depth", 1.0f);
              p.requestWaveFollower (0, true);
          },
          // Away from its target, as after any change of the waveform.
          [] (ZelnProcessor& p) { p.waveFollowers[0].smoothed = 0.0f; } },
        { "actionSmooth", firstAction,
          [] (ZelnProcessor& p)
          {
              setPlain (p, "actionEnabled", 1.0f);
              setPlain (p, "actionDepth", 1.0f);
              setPlain (p, "mag1_exists", 1.0f);
              p.magnets[0].x = 0.45f;
              p.magnets[1].x = 0.55f;
          },
          [] (ZelnProcessor&) {} },
    };
    constexpr int note = 60, numBlocks = 400;   // about two seconds
    for (const auto& c : cases)
    {
        Player player;
        auto& p = player.p;
        setPlain (p, "oscShape", 3.0f);
        c.setUp (p);
        setPlain (p, "macro1", 1.0f);
        map (p, macro, c.smoothing, 1.0f);

        float largest = 0.0f;
        player.play (note, 0, numBlocks, numBlocks, [&] (int b)
        {
            if (b == 0)
                c.afterFirstBlock (p);
            const float v = p.router.getSourcePosition (c.source);
            largest = std::isfinite (v) ? std::max (largest, std::abs (v)) : INFINITY;
        });
        EXPECT_LE (largest, 1.0f) << c.smoothing;
    }
}

TEST (SelfModulation, ASourceOnItsOwnDepthSwingsNoFurtherThanItsKnobsAllow)
{
    // A source mapped onto a knob that scales it feeds itself one block later. With that knob
    // held to its range, the source swings no further, and the note sounds no louder, than with
    // the knob at either end of its range and no such mapping. Past the range, an envelope, an
    // LFO, a step sequencer, a wave follower or an external source on its own depth grew block by block to 1e38
    // and beyond, and the amplitude envelope's depth lifted the note past its full level.
    struct Case
    {
        const char* what;
        int source;
        const char* depth;   // the knob that scales the source
        std::function<void (ZelnProcessor&)> setUp;
        std::function<void (ZelnProcessor&)> afterFirstBlock = [] (ZelnProcessor&) {};
    };
    const auto none = [] (ZelnProcessor&) {};
    const auto env3Rests = [] (ZelnProcessor& p) { setPlain (p, "sustain3", 0.5f); };
    const auto lfoRuns = [] (int n)
    {
        return [n] (ZelnProcessor& p)
        {
            setPlain (p, "lfo" + juce::String (n) + "Speed", 0.5f);
            setPlain (p, "lfo" + juce::String (n) + "Depth", 0.5f);
        };
    };
    const Case cases[] = {
        { "ENV1", 0, "envDepth", none },
        { "ENV2", 1, "envDepth2", none },
        { "ENV3", env3, "envDepth3", env3Rests },
        { "ENV3 on the envelopes' depth scale", env3, "envDepthScale", env3Rests },
        { "ENV3 on every depth scale", env3, "allDepth", env3Rests },
        { "ENV3 on the speed-and-depth scale", env3, "allSpeedDepth", env3Rests },
        { "LFO1", lfo1, "lfo1Depth", lfoRuns (1) },
        { "LFO2", lfo2, "lfo2Depth", lfoRuns (2) },
        { "LFO1 on the LFOs' depth scale", lfo1, "lfoDepthScale", lfoRuns (1) },
        { "StepSeq1", firstStepSeq, "stepSeqDepth",
          [] (ZelnProcessor& p)
          {
              for (int k = 0; k < StepSeqEngine::maxSteps; ++k)
                  p.stepSeqEngines[0].setStepValue (k, 1.0f);
          } },
        // At full smoothing the follower stands still, here where it rests at the top.
        { "WF1", firstWaveFollower, "wf1Depth",
          [] (ZelnProcessor& p)
          {
              setPlain (p, "wf1Smooth", 1.0f);
              setPlain (p, "wf1Depth", 0.5f);
              p.requestWaveFollower (0, true);
          },
          [] (ZelnProcessor& p) { p.waveFollowers[0].smoothed = 1.0f; } },
        { "Source1, the velocity", externalSources[0], "sourceDepth",
          [] (ZelnProcessor& p) { setPlain (p, "sourceType1", 1.0f); } },
    };
    constexpr int note = 60, numBlocks = 200;   // about a second
    constexpr float heard = 0.05f;
    struct Swing
    {
        float source = 0.0f, output = 0.0f;
    };
    auto play = [&] (const Case& c, float depthKnob, float selfAmount)
    {
        Player player;
        auto& p = player.p;
        setPlain (p, "oscShape", 3.0f);
        c.setUp (p);
        map (p, c.source, "gain", heard);
        if (depthKnob >= 0.0f)
            p.apvts.getParameter (c.depth)->setValueNotifyingHost (depthKnob);
        if (selfAmount != 0.0f)
            map (p, c.source, c.depth, selfAmount);
        Swing swing;
        const auto out = player.play (note, 0, numBlocks, numBlocks, [&] (int b)
        {
            if (b == 0)
                c.afterFirstBlock (p);
            for (float v : p.router.sourceBuffers[(size_t) c.source])
                swing.source = std::isfinite (v) ? std::max (swing.source, std::abs (v)) : INFINITY;
        });
        swing.output = peakOf (out);
        return swing;
    };

    for (const auto& c : cases)
    {
        Swing atTheEnds;
        for (float end : { 0.0f, 1.0f })
        {
            const auto s = play (c, end, 0.0f);
            atTheEnds = { std::max (atTheEnds.source, s.source), std::max (atTheEnds.output, s.output) };
        }
        ASSERT_GT (atTheEnds.source, 0.1f) << c.what;
        for (float amount : { 1.0f, -1.0f })
        {
            const auto s = play (c, -1.0f, amount);
            EXPECT_LE (s.source, 1.001f * atTheEnds.source) << c.what << " x " << amount;
            EXPECT_LE (s.output, 1.01f * atTheEnds.output) << c.what << " x " << amount;
        }
    }
}

} // namespace ModulationRangeTests
