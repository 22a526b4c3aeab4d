#pragma once

#include <JuceHeader.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "editor/PluginEditor.h"
#include "processor/ParamCache.h"
#include "processor/PluginProcessor.h"
#include "support/ChordRender.h"
#include "support/Display.h"
#include "support/Parameters.h"
#include "support/PlayingInstance.h"
#include "support/StateChunks.h"

// The steps a test takes on a playing instance as a host and a player take them (blocks with the
// editor's ticks between, a macro's knob moved as automation moves it), and what it reads back:
// the host's values, what the blocks play and what the window shows.
namespace testsupport
{

inline constexpr float knobStep = 0.1f;            // a host's automation moves a macro in steps like these
inline constexpr float valueTolerance = 1.0e-6f;
inline constexpr int reopenBlocks = 8;             // between a reopen and the chord
inline constexpr double sameDb = -100.0;           // two renders this far apart sound the same

inline juce::RangedAudioParameter& parameter (ZelnProcessor& p, const juce::String& id) { return *p.apvts.getParameter (id); }
// What the host reads, normalised, and what the blocks play, plain.
inline float hostValue (ZelnProcessor& p, const juce::String& id) { return parameter (p, id).getValue(); }
inline float played (ZelnProcessor& p, const juce::String& id) { return p.apvts.getRawParameterValue (id)->load(); }

// Pending messages delivered, and what they post in turn: the parameter tree's timer, the
// captions' timers, whatever the editor posted.
inline void settle()
{
    for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

inline void processBlocks (PlayingInstance& instance, int count)
{
    juce::AudioBuffer<float> buffer (2, chordBlock);
    juce::MidiBuffer midi;
    for (int b = 0; b < count; ++b)
    {
        instance.processor->processBlock (buffer, midi);
        if (b % PlayingInstance::ticksEvery == PlayingInstance::ticksEvery - 1)
            instance.tick();
    }
    settle();
}

// A macro's knob moved to a plain value in the steps of a host's automation, blocks and ticks between.
inline void moveKnob (PlayingInstance& instance, const juce::String& knob, float to)
{
    auto& p = *instance.processor;
    float at = parameter (p, knob).convertFrom0to1 (hostValue (p, knob));
    while (std::abs (to - at) > 1.0e-4f)
    {
        at = to > at ? std::min (to, at + knobStep) : std::max (to, at - knobStep);
        setPlain (p, knob, at);
        processBlocks (instance, 2);
        instance.tick();
    }
    processBlocks (instance, 4);
}

inline std::vector<float> hostValues (ZelnProcessor& p)
{
    std::vector<float> values;
    for (auto* each : p.getParameters())
        values.push_back (each->getValue());
    return values;
}

// The parameters whose host values differ, by ID.
inline juce::String differingParameters (ZelnProcessor& p, const std::vector<float>& mine, const std::vector<float>& theirs)
{
    juce::StringArray ids;
    const auto& parameters = p.getParameters();
    for (size_t i = 0; i < mine.size(); ++i)
        if (std::abs (mine[i] - theirs[i]) > valueTolerance)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]))
                ids.add (ranged->paramID + " " + juce::String (mine[i], 4) + " vs " + juce::String (theirs[i], 4));
    return ids.joinIntoString (", ");
}

// The knob that shows a parameter: the one on its target slot.
inline KnobController* knobFor (ZelnEditor& e, const juce::String& id)
{
    const int slot = ParamCache::slotForId (id.toRawUTF8());
    for (auto* knob : e.modulationKnobs())
        if (knob != nullptr && knob->assign.targetSlot == slot)
            return knob;
    return nullptr;
}

// What the window shows of a parameter: its knob's position and face, or the Octave stepper's value.
inline juce::String shown (ZelnEditor& e, const juce::String& id)
{
    if (id == "octaveShift")
        return "the stepper at " + juce::String (e.octaveButton.getValue());
    if (const auto* knob = knobFor (e, id))
        return "the knob at " + juce::String (knob->getValue(), 6) + " (face " + juce::String (knob->knob.getDisplayValue(), 6) + ")";
    return "no control";
}

inline Chord shortChord()
{
    Chord chord;
    chord.offBlock = 40;
    chord.numBlocks = 60;
    return chord;
}

// The level of a render, as its RMS in dB of full scale.
inline double rmsDbfs (const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const float s : samples)
        sum += (double) s * s;
    return 10.0 * std::log10 (std::max (1.0e-24, sum / (double) std::max<size_t> (1, samples.size())));
}

// A save loaded into a new instance, its window open, played in as a reopened project.
inline void reopen (PlayingInstance& reopened, const juce::MemoryBlock& saved)
{
    reopened.openEditor();
    load (*reopened.processor, saved);
    processBlocks (reopened, reopenBlocks);
}

// The voices, effects and LFOs reset as in a project just reopened, every value and mapping kept:
// a running chorus would otherwise play from another phase.
inline void resetAsReopened (ZelnProcessor& p)
{
    p.silentBlocks = ZelnProcessor::restoreSilentBlocks;
    p.synth.requestAllVoicesReset();
    p.restoreRequests.raise (ZelnProcessor::restoreResetEffects | ZelnProcessor::restoreResetLfos
                             | ZelnProcessor::restoreResetMono);
}

// The instance's save reopened in a new instance with its window open: what differs from the
// instance that saved it, in the values the host reads, in what plays of the parameter and in
// the chord. A second save with nothing changed between must store the same bytes.
inline juce::StringArray reopenedSaveFaults (PlayingInstance& instance, const juce::String& id)
{
    juce::StringArray faults;
    auto& p = *instance.processor;
    const auto read = hostValues (p);
    const float playing = played (p, id);
    const auto saved = save (p);
    if (save (p) != saved)
        faults.add ("a second save with nothing changed between differs from the first");
    resetAsReopened (p);
    processBlocks (instance, reopenBlocks);
    const auto chord = shortChord();
    const auto heard = renderChord (p, chord, instance.ticking());

    PlayingInstance reopened;
    reopen (reopened, saved);
    auto& r = *reopened.processor;
    if (const auto differing = differingParameters (p, hostValues (r), read); differing.isNotEmpty())
        faults.add ("its save reopens reading other values than the host read: " + differing);
    if (played (r, id) != playing)
        faults.add ("its save reopens playing " + id + " " + juce::String (played (r, id), 4) + ", not "
                    + juce::String (playing, 4));
    if (const auto db = differenceDb (heard, renderChord (r, chord, reopened.ticking())); db > sameDb)
        faults.add ("its save reopens " + juce::String (db, 1) + " dB away");
    return faults;
}

} // namespace testsupport
