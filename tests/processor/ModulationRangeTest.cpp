#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "TempHome.h"
#include "support/Parameters.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ModulationRangeTests
{

// Every mapping target driven past its knob range, through the processor with every master
// effect on and the brickwall limiter off, so that the stages themselves are heard. The reference
// is the loudest of the renders with the target's knob at either end of its range or swept across
// it. From each end, sources at their extremes push the value outwards: one at a time, two
// together, and three with the global depth scales at their tops. A render fails when its output
// is not finite, or peaks more than allowedRiseDb above the reference. Targets that reach a
// feedback loop go on rendering after the note, and their tail must not ring louder than it does
// with the knob within its range.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int segmentBlocks = 12;
constexpr int noteOffBlock = 7;
constexpr int secondNoteAt = 100;
constexpr int tailBlocks = noteOffBlock + (int) (rate / blockSize);     // a second after the note-off
constexpr int tailWindowBlocks = (int) (0.25 * rate / blockSize);       // the tail heard: its last quarter second
constexpr float allowedRiseDb = 12.0f;
constexpr float allowedTailRise = 4.0f;    // 12 dB
constexpr float quiet = 1.0e-3f;           // -60 dBFS: a reference this quiet counts as this loud
constexpr int numParts = 8;                // the targets run as this many tests, so that shards share them
constexpr int combinationsPerPart = 6;

constexpr int lfo1 = 2, lfo2 = 5, macro = 12, env3 = 14, firstStepSeq = 20, firstWaveFollower = 28,
              firstAction = 32;
constexpr int externalSources[] = { 13, 40, 41, 42 };
constexpr const char* depthScales[] = { "lfoDepthScale", "envDepthScale", "allDepth", "allSpeedDepth" };

using testsupport::map;
using testsupport::setPlain;

// A patch in which the readers of the targets are heard: eight shaped, travelling magnets with
// the part's distortion types, the pair layer, the extra oscillators, the voice filter with vowels,
// mono with glide, the Action, every master effect with a delay and a reverb that feed back, and
// every source mapped. The pre-filter rests, as it holds what passes it within -1..1: the levels
// before it would not be heard.
void buildPatch (ZelnProcessor& p, int part)
{
    setPlain (p, "brickwallLimiter", 0.0f);
    setPlain (p, "oscShape", 3.0f);
    for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
    {
        const auto n = juce::String (m);
        setPlain (p, "mag" + n + "_exists", 1.0f);
        p.magnets[(size_t) m].x = ((float) m + 0.5f) / (float) ZelnProcessor::numMagnets;
        p.magnets[(size_t) m].y = 0.2f + 0.07f * (float) m;
        setPlain (p, "mag" + n + "_speedLR", (float) (m % 2));
        // Eight magnets hold eight of the twelve types; the parts between them hold all twelve.
        setPlain (p, "mag" + n + "_distortType", (float) ((m + ZelnProcessor::numMagnets * part) % 12));
        setPlain (p, "magSpeed" + n, 0.3f);
        setPlain (p, "magFx" + n, 0.4f);
    }
    setPlain (p, "pan12", 0.4f);
    for (int e = 1; e <= 5; ++e)
        setPlain (p, "extraOsc" + juce::String (e) + "Blend", 0.3f);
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
    // A 1/32 echo, so that a second of tail holds sixteen of them.
    setPlain (p, "delayTime", 2.0f);
    setPlain (p, "delayMs", 0.0f);
    setPlain (p, "delayMix", 0.3f);
    setPlain (p, "delayFeedback", 0.5f);
    setPlain (p, "reverbMix", 0.3f);
    setPlain (p, "efVowel", 0.01f);
    // Likewise the saturator: mostly dry.
    setPlain (p, "tanhDrive", 0.3f);
    setPlain (p, "tanhMix", 0.2f);

    // Every source onto a level, so that one that runs away is heard. The gain and the delay's
    // mix and ping-pong take five each and read them once a block, leaving room for a case's three;
    // the rest take one each, which a reader follows sample by sample at little cost.
    struct Level
    {
        const char* target;
        int room;
    };
    const Level levels[] = { { "gain", 5 },         { "delayMix", 5 },        { "delayPingPong", 5 },
                             { "mainVol", 1 },      { "tanhMix", 1 },         { "reverbMix", 1 },
                             { "chorusAmt", 1 },    { "efDryWet", 1 },        { "filterDryWet", 1 },
                             { "pfDryWet", 1 },     { "tanhDrive", 1 },       { "chorusDetune", 1 },
                             { "reverbSize", 1 },   { "extraOsc1Blend", 1 },  { "extraOsc2Blend", 1 },
                             { "extraOsc3Blend", 1 }, { "extraOsc4Blend", 1 }, { "extraOsc5Blend", 1 },
                             { "sub2Mix", 1 } };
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
    std::vector<Parent> list { { "pfReso", "pfCutoff", 0.3f },
                               { "pfDryWet", "pfCutoff", 0.3f },
                               { "sub2Mix", "subMix", 0.3f },
                               { "splitDetune", "panSplit", 0.3f },
                               { "oct2Detune", "oct2Up", 0.3f } };
    for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
        list.push_back ({ "magFeedback" + juce::String (m), "magDelay" + juce::String (m), 0.03f });
    return list;
}

// Targets that set the gain of a feedback loop after the voices, or a filter's ringing: their
// renders go on for a second after the note-off. So do the mixes of the stages with lines, which
// a source may hold at 0 while the lines would keep what they held. The times are left out, as a
// time within its knob's range may put an echo anywhere in the tail.
bool reachesLoop (const juce::String& id)
{
    return id == "delayFeedback" || id == "delayWidth" || id == "delayFilter" || id == "delayPingPong"
           || id == "reverbSize" || id == "reverbDamping" || (id.startsWith ("ef") && ! id.endsWith ("DryWet"))
           || id == "delayMix" || id == "reverbMix" || id == "chorusAmt";
}

// Sources at their extremes, each mapped at amount 1 in the direction of the push: LFO 1 at full
// depth and speed, swinging both ways; the Macro at +1, a steady offset; ENV3 (sustain 0.5), which
// rises to full and rests at half.
struct Modulation
{
    juce::String name;
    std::vector<int> sources;
    bool scalesAtTop = false;   // the four global depth scales at the top of their knobs
};

const std::vector<Modulation>& modulations()
{
    static const std::vector<Modulation> list {
        { "LFO1", { lfo1 } },
        { "the Macro", { macro } },
        { "ENV3", { env3 } },
        { "the Macro and ENV3", { macro, env3 } },
        { "LFO1, the Macro and ENV3 with the depth scales at their tops", { lfo1, macro, env3 }, true },
    };
    return list;
}

// One target pushed one way: its knob at that end, the sources pushing further.
struct Drive
{
    int slot;
    float direction;                          // +1: the top and upwards; -1: the bottom and downwards;
                                              // swept: from the bottom to the top across the note
    const Modulation* modulation = nullptr;   // null: the knob alone
};
constexpr float swept = 0.0f;

juce::String describe (const std::vector<Drive>& drives)
{
    juce::StringArray parts;
    for (const auto& d : drives)
        parts.add (juce::String (ParamCache::idForSlot (d.slot))
                   + (d.direction > 0 ? " at its top" : d.direction < 0 ? " at its bottom" : " swept")
                   + (d.modulation != nullptr ? ", pushed by " + d.modulation->name : juce::String()));
    return parts.joinIntoString ("; ");
}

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

// Sets parameters for one render and puts back what they were.
class Knobs
{
public:
    explicit Knobs (ZelnProcessor& processor) : p (processor) {}
    ~Knobs()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            it->first->setValueNotifyingHost (it->second);
    }

    void set (const juce::String& id, float normalised)
    {
        auto* parameter = p.apvts.getParameter (id);
        saved.push_back ({ parameter, parameter->getValue() });
        parameter->setValueNotifyingHost (normalised);
    }

private:
    ZelnProcessor& p;
    std::vector<std::pair<juce::RangedAudioParameter*, float>> saved;
};

// Adds mappings to targets and, when done, puts back each target's table as it was: the
// patch's own mappings on a target stay, whatever their sources.
class Mappings
{
public:
    explicit Mappings (ZelnProcessor& processor) : p (processor) {}
    ~Mappings()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
                p.router.getMappingsMutable (it->slot)->write (i, it->entries[(size_t) i]);
    }

    void add (int source, int slot, float amount)
    {
        Saved s { slot, {} };
        for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
            s.entries[(size_t) i] = p.router.getMappings (slot)->get (i);
        saved.push_back (s);
        EXPECT_TRUE (p.router.addMapping (source, slot, amount)) << ParamCache::idForSlot (slot);
    }

private:
    struct Saved
    {
        int slot;
        std::array<ModulationMapping, ModulationRouter::mappingsPerTarget> entries;
    };
    ZelnProcessor& p;
    std::vector<Saved> saved;
};

struct Heard
{
    float peak = 0.0f;   // both channels, the whole render; infinity once a sample is not finite
    float tail = 0.0f;   // the last quarter second of a render that goes on after the note
};

class Rig
{
public:
    explicit Rig (int part)
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
        buildPatch (p, part);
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

    // The drives' knobs and mappings for one render of two notes, the second gliding in, and
    // with a tail a second of what follows the note-off.
    Heard play (const std::vector<Drive>& drives, int firstNote, int secondNote, bool withTail)
    {
        Knobs knobs (p);
        Mappings mappings (p);
        for (const auto& d : drives)
        {
            const juce::String id = ParamCache::idForSlot (d.slot);
            for (const auto& entry : parents())
                if (entry.target == id)
                    knobs.set (entry.parent, p.apvts.getParameter (entry.parent)->convertTo0to1 (entry.plain));
            if (d.modulation != nullptr)
            {
                if (d.modulation->scalesAtTop)
                    for (auto* scale : depthScales)
                        knobs.set (scale, 1.0f);
                for (int source : d.modulation->sources)
                    mappings.add (source, d.slot, d.direction);
            }
        }
        knobs.set ("macro1", 1.0f);
        // Last, so that a target that is a depth scale or the Macro itself sits where it is driven.
        std::vector<juce::RangedAudioParameter*> sweeping;
        for (const auto& d : drives)
        {
            knobs.set (ParamCache::idForSlot (d.slot), d.direction > 0 ? 1.0f : 0.0f);
            if (d.direction == swept)
                sweeping.push_back (p.apvts.getParameter (ParamCache::idForSlot (d.slot)));
        }
        return render (firstNote, secondNote, withTail ? tailBlocks : segmentBlocks, sweeping);
    }

    TempHome home;
    ZelnProcessor p;

private:
    Heard render (int firstNote, int secondNote, int numBlocks, const std::vector<juce::RangedAudioParameter*>& sweeping)
    {
        for (int v = 0; v < p.synth.getNumVoices(); ++v)
            if (auto* voice = p.synth.getVoice (v); voice->isVoiceActive())
                voice->stopNote (0.0f, false);
        // The master effects start empty, so that no render hears the last one's tail. (The freeze
        // does not play here, and clearing its long buffers each time would cost more than the rest.)
        auto& chain = p.effectsChain;
        for (SignalNode* stage : std::initializer_list<SignalNode*> { &chain.chorus, &chain.delay, &chain.reverb,
                                                                      &chain.extraFilter, &chain.tanhComp, &chain.mainVol })
            stage->reset();

        Heard heard;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (auto* knob : sweeping)
                knob->setValueNotifyingHost (std::min ((float) b / (segmentBlocks - 1), 1.0f));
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
            const float peak = peakOf (buffer);
            heard.peak = std::max (heard.peak, peak);
            if (numBlocks > segmentBlocks && b >= numBlocks - tailWindowBlocks)
                heard.tail = std::max (heard.tail, peak);
        }
        return heard;
    }

    juce::MemoryBlock patch;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

// The reference and the loudest modulated render of one case: a target alone, or a combination.
struct Outcome
{
    Heard reference;          // the louder render with the knobs at their ends, and the louder tail
    Heard loudest;            // the loudest modulated render, and the loudest tail
    juce::String loudestBy, longestBy;
    int guardedBlocks = 0;    // blocks the output guard silenced for samples that were not finite

    void hearReference (const Heard& h)
    {
        reference = { std::max (reference.peak, h.peak), std::max (reference.tail, h.tail) };
    }

    void hearModulated (const Heard& h, const std::vector<Drive>& drives)
    {
        if (! (h.peak <= loudest.peak))
        {
            loudest.peak = h.peak;
            loudestBy = describe (drives);
        }
        if (! (h.tail <= loudest.tail))
        {
            loudest.tail = h.tail;
            longestBy = describe (drives);
        }
    }

    float riseDb() const { return 20.0f * std::log10 (loudest.peak / std::max (reference.peak, quiet)); }
    bool finite() const { return std::isfinite (loudest.peak) && guardedBlocks == 0; }
    bool tailDies() const { return loudest.tail <= allowedTailRise * std::max (reference.tail, quiet); }
    bool fine() const { return finite() && riseDb() <= allowedRiseDb && tailDies(); }

    juce::String report() const
    {
        return "peak " + juce::String (loudest.peak) + " (" + loudestBy + ") against " + juce::String (reference.peak)
               + " at the knobs' ends, " + juce::String (riseDb(), 1) + " dB; tail " + juce::String (loudest.tail)
               + " (" + longestBy + ") against " + juce::String (reference.tail) + "; "
               + juce::String (guardedBlocks) + " blocks not finite";
    }
};

// The drives with the knobs alone, at every combination of their ends and all swept together, then
// modulated; the level alone, as a time among them may put an echo anywhere in a tail.
Outcome hearCombination (Rig& rig, const std::vector<Drive>& drives, int firstNote, int secondNote)
{
    const int guardedBefore = rig.p.nonFiniteBlocks.load();
    Outcome o;
    const int numDrives = (int) drives.size();
    for (int ends = 0; ends <= 1 << numDrives; ++ends)
    {
        std::vector<Drive> knobsAlone = drives;
        for (int k = 0; k < numDrives; ++k)
            knobsAlone[(size_t) k] = { drives[(size_t) k].slot,
                                       ends == 1 << numDrives ? swept : (ends >> k & 1) != 0 ? 1.0f : -1.0f };
        o.hearReference (rig.play (knobsAlone, firstNote, secondNote, false));
    }
    o.hearModulated (rig.play (drives, firstNote, secondNote, false), drives);
    o.guardedBlocks = rig.p.nonFiniteBlocks.load() - guardedBefore;
    return o;
}

Outcome driveTarget (Rig& rig, int slot, juce::Random& rng)
{
    const int firstNote = 36 + rng.nextInt (36);
    const int secondNote = firstNote + 1 + rng.nextInt (12);
    const int guardedBefore = rig.p.nonFiniteBlocks.load();
    const bool withTail = reachesLoop (ParamCache::idForSlot (slot));

    Outcome o;
    for (float direction : { -1.0f, 1.0f, swept })
        o.hearReference (rig.play ({ { slot, direction } }, firstNote, secondNote, withTail));
    for (float direction : { -1.0f, 1.0f })
        for (const auto& m : modulations())
        {
            const std::vector<Drive> drives { { slot, direction, &m } };
            o.hearModulated (rig.play (drives, firstNote, secondNote, withTail), drives);
        }
    o.guardedBlocks = rig.p.nonFiniteBlocks.load() - guardedBefore;
    return o;
}
} // namespace

class ModulationRange : public ::testing::TestWithParam<int>
{
};

TEST_P (ModulationRange, NoTargetPastItsKnobRangeTurnsNonFiniteRisesMoreThan12dBOrRingsOn)
{
    const int part = GetParam();
    Rig rig (part);
    juce::Random rng (17 + part);
    for (int slot = part; slot < ParamCache::numEntries; slot += numParts)
    {
        // Each target starts from the patch: one that moves the magnets for good would leave
        // the next a waveform of its own making.
        rig.restore();
        const auto o = driveTarget (rig, slot, rng);
        EXPECT_TRUE (o.fine()) << ParamCache::idForSlot (slot) << ": " << o.report();
    }
}

TEST_P (ModulationRange, NoSeededCombinationOfTargetsAndSourcesRisesMoreThan12dBOrRingsOn)
{
    // Two to four targets, each at one end of its knob and pushed further by one to three sources
    // at their extremes, against the same knobs within their ranges without the sources.
    const int part = GetParam();
    Rig rig (part);
    const juce::String pool[] = { "LFO1", "LFO2", "the Macro", "ENV3" };
    const int poolSources[] = { lfo1, lfo2, macro, env3 };
    for (int c = 0; c < combinationsPerPart; ++c)
    {
        const int seed = 1000 * part + c;
        juce::Random rng (seed);
        const bool scalesAtTop = rng.nextBool();
        const int numTargets = 2 + rng.nextInt (3);
        std::vector<Modulation> pushes ((size_t) numTargets);
        std::vector<Drive> drives;
        while ((int) drives.size() < numTargets)
        {
            const int slot = rng.nextInt (ParamCache::numEntries);
            if (std::any_of (drives.begin(), drives.end(), [slot] (const Drive& d) { return d.slot == slot; }))
                continue;
            auto& push = pushes[drives.size()];
            push.scalesAtTop = scalesAtTop;
            const int first = rng.nextInt (4), count = 1 + rng.nextInt (3);
            juce::StringArray names;
            for (int s = 0; s < count; ++s)
            {
                const int k = (first + s) % 4;
                push.sources.push_back (poolSources[k]);
                names.add (pool[k]);
            }
            push.name = names.joinIntoString (", ") + (scalesAtTop ? " with the depth scales at their tops" : "");
            drives.push_back ({ slot, rng.nextBool() ? 1.0f : -1.0f, &push });
        }

        const int firstNote = 36 + rng.nextInt (36);
        rig.restore();
        const auto o = hearCombination (rig, drives, firstNote, firstNote + 1 + rng.nextInt (12));
        EXPECT_TRUE (o.fine()) << "seed " << seed << ": " << o.report();
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, ModulationRange, ::testing::Range (0, numParts));


} // namespace ModulationRangeTests
