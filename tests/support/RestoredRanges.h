/*
 * Collects descriptions of a processor's out-of-range values, so that a test can expect an empty
 * list and print whatever is in it. restoredValuesOutOfRange passes one StringArray through five
 * checks, which append to it and share nothing else, so their order only sets the order of the
 * lines. Float limits go through within, which fails on NaN and infinity as well as on a value
 * beyond its ends. Checks that walk a run of samples report only its first bad one, and lines with
 * identical text are merged at the end.
 */
#pragma once

#include <JuceHeader.h>
#include <cmath>
#include <limits>
#include <vector>
#include "engine/ExtraOscNode.h"
#include "processor/PluginProcessor.h"

// What a restore leaves in an instance, held against the ranges the rest of the system takes
// it in: the parameters as the host reads them and the raw values the blocks play, and every
// field of the processor that the restore writes. One line per kind of value out of range, so
// a table of hostile states names what each row broke.
namespace testsupport
{

namespace restoredRanges
{
// Both ends count as inside. Floats widen to double without rounding, so 1.0f passes a limit of
// 1.0 and the next float above it fails.
inline bool within (double v, double lowest, double highest) { return std::isfinite (v) && v >= lowest && v <= highest; }

// The first value of a run that is not finite or outside lowest..highest, as "name[index] = value".
inline juce::String firstOutside (const char* name, const float* values, size_t count, float lowest, float highest)
{
    // Stops at the first hit, so a buffer full of NaN gives one line rather than thousands.
    for (size_t i = 0; i < count; ++i)
        if (! within (values[i], lowest, highest))
            return juce::String (name) + "[" + juce::String ((juce::int64) i) + "] = " + juce::String (values[i]);
    // An empty string means that nothing was found, which is also the answer for a count of zero.
    // Callers test for emptiness.
    return {};
}
} // namespace restoredRanges

inline void parametersOutOfRange (ZelnProcessor& p, juce::StringArray& out)
{
    using restoredRanges::within;
    for (auto* parameter : p.getParameters())
    {
        // Only a ranged parameter has the paramID and the range that the checks below need, so any
        // other kind is skipped.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        if (! within (ranged->getValue(), 0.0, 1.0))
            out.add ("parameter " + ranged->paramID + " = " + juce::String (ranged->getValue()));
        // What the blocks play, which a restored macro grab writes apart from the value.
        const auto& range = ranged->getNormalisableRange();
        // The raw value is in the parameter's own units, so its limits are the ends of the range.
        // With a range of 20 to 200, a raw 250 is reported even if the normalised value reads 1.
        if (const auto* raw = p.apvts.getRawParameterValue (ranged->paramID); ! within (raw->load(), range.start, range.end))
            out.add ("raw " + ranged->paramID + " = " + juce::String (raw->load()));
    }
}

inline void magnetsOutOfRange (ZelnProcessor& p, juce::StringArray& out)
{
    using restoredRanges::within;
    constexpr int lastGroup = ZelnProcessor::numMagnets - 1, lastEffect = 11;
    for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
    {
        const auto& magnet = p.magnets[(size_t) m];
        const auto name = "magnet " + juce::String (m);
        if (! within (magnet.x, 0.0, 1.0) || ! within (magnet.y, 0.0, 1.0))
            out.add (name + " at " + juce::String (magnet.x.load()) + ", " + juce::String (magnet.y.load()));
        if (! within (magnet.dirX, -1.0, 1.0) || ! within (magnet.dirY, -1.0, 1.0))
            out.add (name + " direction");
        // A group of -1 passes, as do the indices 0 to numMagnets - 1; the effect type has no such
        // negative value.
        if (magnet.group < -1 || magnet.group > lastGroup || magnet.fxType < 0 || magnet.fxType > lastEffect)
            out.add (name + " group or effect");
    }
    // A source of -1 passes, but the slot's start and end points are checked whatever its source
    // or active flag says.
    for (const auto& record : p.magPosMods)
        for (const auto& slot : record.slots)
            if ((slot.source != -1 && ! ModulationRouter::isSource (slot.source))
                || ! within (slot.startX, 0.0, 1.0) || ! within (slot.startY, 0.0, 1.0)
                || ! within (slot.endX, 0.0, 1.0) || ! within (slot.endY, 0.0, 1.0))
                out.add ("position slot");
}

inline void looperOutOfRange (ZelnProcessor& p, juce::StringArray& out)
{
    using restoredRanges::within;
    constexpr int capacity = ZelnProcessor::looperCapacity;
    constexpr float fewestZoom = 1.0f, mostZoom = 32.0f;
    // The count may equal the capacity, which is a full ring, while a head is an index and must
    // stay below it.
    if (p.looperSamplesRecorded() > capacity || p.looperWriteHead() >= capacity || p.looperFrozenWriteHead < 0
        || p.looperFrozenWriteHead >= capacity)
        out.add ("looper count or heads");
    // Every place playback and the strip read: the recording, oldest first up to the frozen head.
    const int recorded = p.looperSamplesRecorded();
    for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
        for (int k = 0; k < recorded; ++k)
        {
            // Each magnet owns a stretch of capacity samples, used as a ring. With the frozen head
            // at 10 and 64 recorded, k = 0 reads place capacity - 54, k = 54 wraps to place 0 and
            // k = 63 reads place 9, just before the head. Adding capacity keeps the left side of %
            // from going negative when the recording is longer than the head's index.
            const auto at = (size_t) m * capacity + (size_t) ((p.looperFrozenWriteHead - recorded + k + capacity) % capacity);
            if (! within (p.looperX[at], 0.0, 1.0) || ! within (p.looperY[at], 0.0, 1.0))
            {
                out.add ("looper sample " + juce::String (k) + " of magnet " + juce::String (m) + " at "
                         + juce::String (p.looperX[at]) + ", " + juce::String (p.looperY[at]));
                // Leaves this magnet's samples only; the next magnet is still checked. The text
                // holds the index and values, so the final merging of duplicates would not shorten
                // it.
                break;
            }
        }
    // Speed and phase have no limits here beyond being finite.
    for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
        if (! std::isfinite (p.looperRecSpeed[(size_t) m]) || ! std::isfinite (p.looperPhase[(size_t) m]))
            out.add ("looper speed or phase of magnet " + juce::String (m));
    if (! within (p.looperStripZoom, fewestZoom, mostZoom) || ! within (p.looperStripZoomCenter, 0.0, 1.0))
        out.add ("looper view " + juce::String (p.looperStripZoom.load()) + " at " + juce::String (p.looperStripZoomCenter.load()));
}

inline void freezeOutOfRange (ZelnProcessor& p, juce::StringArray& out)
{
    using restoredRanges::within;
    auto& freeze = p.effectsChain.getFreeze();
    if (! freeze.hasBuffers())
        return;
    const int length = freeze.getLoopLength();
    // Write position and loop start are indices into the loop, so they must be below its length,
    // not just below the capacity.
    if (length < 1 || length > Freeze::capacity || freeze.getWritePosition() < 0 || freeze.getWritePosition() >= length
        || freeze.getLoopStart() < 0 || freeze.getLoopStart() >= length || ! std::isfinite (freeze.getFreezePosition()))
    {
        out.add ("freeze loop or positions");
        // The length sizes the vector below, where a negative one would turn into a huge size_t,
        // so a bad loop is reported without being read.
        return;
    }
    std::vector<float> loop ((size_t) length);
    for (int channel = 0; channel < 2; ++channel)
    {
        freeze.readSamples (channel, 0, length, loop.data());
        // Limits of plus and minus the largest float let any finite sample through, however loud;
        // only NaN and infinity are reported.
        if (const auto first = restoredRanges::firstOutside ("freeze loop", loop.data(), loop.size(),
                                                            -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
            first.isNotEmpty())
            out.add (first);
    }
}

inline void restoredFieldsOutOfRange (ZelnProcessor& p, juce::StringArray& out)
{
    using restoredRanges::within;
    constexpr int maxTextLength = 256, lastSourceType = 11, lastOctave = 3, mostBeats = 16;
    if (p.spawnCount < 0 || p.spawnCount > ZelnProcessor::maxSpawnEntries)
        out.add ("spawn count " + juce::String (p.spawnCount));
    // Only the first spawnCount entries are in use, so what lies after them is not looked at.
    for (int i = 0; i < p.spawnCount; ++i)
        if (p.spawnIndices[(size_t) i] < 0 || p.spawnIndices[(size_t) i] >= ZelnProcessor::maxSpawnEntries)
            out.add ("spawn index " + juce::String (p.spawnIndices[(size_t) i]));
    if (p.presetName.length() > maxTextLength || p.presetCategory.length() > maxTextLength)
        out.add ("preset name or category");
    if (! within (p.synth.unisonDetune, 0.0, 1.0) || ! within (p.synth.unisonSpread, 0.0, 1.0)
        || p.voiceLimit < ZelnProcessor::fewestVoiceLimit || p.voiceLimit > Synth::maxVoices)
        out.add ("voice settings");

    // A slot without a table is skipped, and so are inactive mappings, whatever source or amount
    // they hold. Amounts may have either sign.
    for (int slot = 0; slot < ModulationRouter::numTargets; ++slot)
        if (const auto* table = p.router.getMappings (slot))
            for (int k = 0; k < ModulationRouter::mappingsPerTarget; ++k)
                if (const auto m = table->get (k);
                    m.active && (! ModulationRouter::isSource (m.source)
                                 || ! within (m.amount, -ModulationRouter::maxAmount, ModulationRouter::maxAmount)))
                    out.add ("mapping " + juce::String (slot) + "/" + juce::String (k) + " amount " + juce::String (m.amount));

    for (const auto& t : p.magnetRecorder.tracks)
    {
        constexpr float most = std::numeric_limits<float>::max();
        // The name can be empty because only the result's emptiness counts: a hit still yields
        // text such as "[3] = nan". An empty path passes.
        const bool pathsFinite = restoredRanges::firstOutside ("", t.pathX.data(), t.pathX.size(), -most, most).isEmpty()
                              && restoredRanges::firstOutside ("", t.pathY.data(), t.pathY.size(), -most, most).isEmpty();
        // The two paths must be equally long, as a point needs a value from each. Path points need
        // only be finite, while the base must lie within 0 to 1 on both axes.
        if (t.magnet < -1 || t.magnet >= ZelnProcessor::numMagnets || t.pathX.size() != t.pathY.size() || ! pathsFinite
            || ! std::isfinite (t.speed) || ! std::isfinite (t.depth) || ! within (t.baseX, 0.0, 1.0) || ! within (t.baseY, 0.0, 1.0))
            out.add ("motion track");
    }

    for (int s = 0; s < ZelnProcessor::numStepSeqs; ++s)
        for (int k = 0; k < StepSeqEngine::maxSteps; ++k)
            if (! within (p.stepSeqEngines[(size_t) s].getStepValue (k), 0.0, 1.0))
                out.add ("step value " + juce::String (s) + "/" + juce::String (k));
    for (const auto& beats : p.lfoBeatMult)
        if (! within (beats, 0.0, mostBeats))
            out.add ("LFO beats");
    for (const auto& source : p.extSources)
        if (source.type < 0 || source.type > lastSourceType)
            out.add ("source type");
    // The text names the voice but not the node, so several bad nodes in one voice end up as one
    // line.
    for (int v = 0; v < p.synth.getNumVoices(); ++v)
        if (auto* voice = p.synth.getSynthVoice (v))
            for (auto* node : voice->extraOsc)
                if (node != nullptr && (node->shape < 0 || node->shape > ExtraOscNode::shapeMagnetCycle
                                        || node->octave < -lastOctave || node->octave > lastOctave))
                    out.add ("extra oscillator of voice " + juce::String (v));
}

// Everything out of range, each kind once; empty when the instance holds only what it can play.
inline juce::StringArray restoredValuesOutOfRange (ZelnProcessor& p)
{
    juce::StringArray out;
    parametersOutOfRange (p, out);
    magnetsOutOfRange (p, out);
    looperOutOfRange (p, out);
    freezeOutOfRange (p, out);
    restoredFieldsOutOfRange (p, out);
    // Compares with case and keeps the first of equal lines: three bad position slots leave a
    // single "position slot", while lines that carry an index or value stay apart when these
    // differ.
    out.removeDuplicates (false);
    return out;
}

} // namespace testsupport
