// The magnet engine's stereo pair: the magnet groups split to the sides, the inline
// octave voices of the 1/2 mode, negative-knob FM, the position pan ("Pan Osc") and
// the two detuned playback heads.

#include "engine/MagnetEngine.h"
#include "engine/FastMath.h"
#include "processor/DebugLog.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"
#include "engine/EngineConstants.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
constexpr int maxBlock = MagnetEngine::subReferenceSize;
constexpr int tracePeriod = 200;
constexpr float fmDepthPerKnob = 0.1f;
constexpr double fmPhasePerUnit = 0.5;
constexpr float minimumOctaveRadius = 0.001f;
constexpr float detuneCents = 25.0f;             // cents at a full "pan12Detune"
constexpr float centsPerOctave = 1200.0f;
constexpr float quarterTurn = 1.5707963267948966f;
constexpr int lastActionSource = MagnetEngine::firstActionSource + MagnetEngine::numMagnets - 1;

std::atomic<int> traceCounter { 0 };

// Whether this call is one of the tracePeriod that logs. Only the audio thread calls: a load and a store.
inline bool traceDue() noexcept
{
    const int count = traceCounter.load (std::memory_order_relaxed);
    traceCounter.store (count + 1 < tracePeriod ? count + 1 : 0, std::memory_order_relaxed);
    return count == 0;
}

inline double wrapPhase (double p) noexcept { return p - std::floor (p); }

// Linear read of a captured cycle of `length` points at a phase in 0..1; the last point
// holds at the end. A one-point cycle (a pitch above half the sample rate) reads its point.
inline float readCapturedCycle (const float* buffer, int length, double phase) noexcept
{
    if (length < 2)
        return buffer[0];
    const double position = phase * (double) (length - 1);
    const int i = (int) position;
    if (i >= length - 1)
        return buffer[length - 1];
    const float fraction = (float) (position - (double) i);
    return buffer[i] + fraction * (buffer[i + 1] - buffer[i]);
}

// Where in the stereo image a phase of the cycle sits: 0.5 at the start, 1 at a
// quarter, 0 at three quarters, back to 0.5 at the end.
inline float panPosition (double phase) noexcept
{
    const float q = 2.0f * (float) phase;
    if (q < 1.0f)
        return 0.5f + 0.5f * (q < 0.5f ? 2.0f * q : 2.0f - 2.0f * q);
    const float u = q - 1.0f;
    return 0.5f - 0.5f * (u < 0.5f ? 2.0f * u : 2.0f - 2.0f * u);
}

inline float knobValue (ParamCacheEntry* entry, bool hasCache) noexcept
{
    return hasCache && entry != nullptr ? entry->readImmediate() : 0.0f;
}

// A knob whose value the signal is multiplied by: held within its range.
inline float heldKnobValue (ParamCacheEntry* entry, bool hasCache) noexcept
{
    return hasCache && entry != nullptr ? entry->heldBlockValue() : 0.0f;
}
} // namespace

//==============================================================================
void MagnetEngine::processStereo (float* left, float* right, int numSamples) noexcept
{
    const int n = numSamples;
    if (n <= 0)
        return;
    const int m = std::min (n, maxBlock);
    const bool stereo = right != left;
    positionPanned = false;
    traceOctavePath();

    // The negative-knob FM reads the cycle as it stands at each sample, so it takes the block in
    // itself rather than process taking it in whole.
    const bool negativeFM = links.octaveNegativeFM != nullptr && links.octaveNegativeFM->load();
    heldCapture = { negativeFM };
    bool inlineOctaves = false;
    if (links.octaveMode12 != nullptr && links.octaveMode12->load() && groupFilter == -1 && links.magnets != nullptr)
        inlineOctaves = renderForStereo (left, n);
    else
        process (left, n);
    heldCapture.asked = false;

    // The block's phases, worked out only for the stages that follow the cycle position.
    BlockPhase phase;
    const auto knobs = readStereoKnobs();
    const float plusOne = knobs[knobPanSplit], plusTwo = knobs[knobOct2Up], pan = knobs[knobPan12],
                detune = knobs[knobPan12Detune];

    const bool inlinePath = inlineOctaves && oscillator != nullptr;

    // The heads read the cycle as it stands at their own sample, so they take the block in as they
    // read it. Without them it goes in whole, before the FM or the split changes it (the inline
    // octaves' block as they start from it), where heads may read it later: the base voice and the
    // octave layers have none.
    const bool headsRead = stereo && readsWithHeads (detune);
    const bool keepsCycle = ! headsRead && ! baseVoice && ! octaveLayer;
    if (keepsCycle && ! inlinePath)
        keepCycle (left, n, phase, n);

    StereoBlock block;
    block.captured = left;
    block.capturedSamples = n;
    float unmodulated[maxBlock];
    if (negativeFM)
    {
        knowPhase (phase, n);
        if (headsRead)
        {
            std::copy (left, left + m, unmodulated);
            block.captured = unmodulated;
            block.capturedSamples = m;
        }
        applyNegativeKnobFM (left, n, phase.start, phase.inc, plusOne, plusTwo);
    }
    releaseHeldCapture (left, n);

    // The block before the octaves, and what the octaves add to it (octaveSamples of it, 0 without them).
    if (inlinePath)
    {
        knowPhase (phase, n);
        std::copy (left, left + m, block.dry);
        synthesiseOctaves (left, n, phase.start, phase.inc, plusOne, plusTwo);
        if (stereo)
            std::copy (left, left + n, right);
        for (int i = 0; i < m; ++i)
            block.octaveAdd[i] = left[i] - block.dry[i];
        block.octaveSamples = m;
        block.captured = block.dry;
        block.capturedSamples = m;
        if (keepsCycle)
            keepCycle (block.dry, m, phase, n);
        // The inline path leaves the reference's length as it was.
        std::copy (block.dry, block.dry + m, subReference.begin());
    }
    else if (hasGroupedMagnets && stereo)
    {
        splitGroups (left, right, n, pan);
    }
    else
    {
        if (stereo)
            std::copy (left, left + n, right);
        subReferenceLength = m;
        std::copy (left, left + m, subReference.begin());
    }

    if (stereo)
        spreadStereo (left, right, n, phase, pan, detune, headsRead, block);
}

// Whether the detuned heads play this block: the position pan of a layer voice with a detune
// (the base voice keeps one pitch).
bool MagnetEngine::readsWithHeads (float detune) const noexcept
{
    return ! hasGroupedMagnets && ! octaveLayer && ! baseVoice && groupFilter != -2 && std::abs (detune) > offThreshold;
}

// The block into the heads' cycle at once, for heads that read it later.
void MagnetEngine::keepCycle (const float* buffer, int count, BlockPhase& phase, int n) noexcept
{
    knowPhase (phase, n);
    captureStereoCycle (cycleCopy, buffer, count, phase.start, phase.inc);
    cycleCopySamples = std::min (cycleCopySamples + count, maxCycleLength);
}

void MagnetEngine::knowPhase (BlockPhase& phase, int n) const noexcept
{
    if (phase.known)
        return;
    phase.inc = phaseIncrement();
    phase.start = blockStartPhase (n, phase.inc);
    phase.known = true;
}

// The two sides from the block: the groups' split as it is, or the block panned by cycle position
// ("Pan Osc"), or both sides alike; and the stereo cycles the display reads.
[[gnu::always_inline]] inline void MagnetEngine::spreadStereo (float* left, float* right, int n, BlockPhase& phase,
                                                               float pan, float detune, bool heads,
                                                               const StereoBlock& block) noexcept
{
    const int m = std::min (n, maxBlock);
    // Grouped magnets: the split with its width is the output.
    const bool panOsc = ! hasGroupedMagnets && ! octaveLayer && groupFilter != -2
                        && (std::abs (pan) > offThreshold || std::abs (detune) > offThreshold);
    // Only the display reads the stereo cycles, and it reads voice 0's engine or the display voice's own.
    const bool captures = links.isDisplay || displaySmoothing;
    if (captures || panOsc)
        knowPhase (phase, n);
    if (! panOsc && captures)
        captureStereoCycles (left, right, n, phase.start, phase.inc);
    if (hasGroupedMagnets)
        return;

    // Both sides start again from the dry block (without octaves, they already hold it).
    if (panOsc)
    {
        if (block.octaveSamples > 0)
        {
            std::copy (block.dry, block.dry + m, left);
            std::copy (block.dry, block.dry + m, right);
        }
        panOscillator (left, right, n, phase.start, phase.inc, pan, detune, heads, block);
        positionPanned = std::abs (pan) > offThreshold;
        // The same positions as a capture before the pan would have written: this one replaces it.
        if (captures)
            captureStereoCycles (left, right, n, phase.start, phase.inc);
    }
    else
    {
        for (int i = 0; i < block.octaveSamples; ++i)
            left[i] = right[i] = block.dry[i] + block.octaveAdd[i];
    }
}

[[gnu::always_inline]] inline void MagnetEngine::traceOctavePath() const noexcept
{
    if (DebugLog::masterEnabled.load (std::memory_order_relaxed) && traceDue() && DebugLog::wants ("statedbg"))
    {
        const bool octaveMode = links.octaveMode12 != nullptr && links.octaveMode12->load();
        DebugLog::log ("statedbg", "OCTPATH octMode=" + juce::String (octaveMode ? 1 : 0)
                                       + " ptrNull=" + juce::String (links.octaveMode12 == nullptr ? 1 : 0)
                                       + " isDisplay=" + juce::String (links.isDisplay ? 1 : 0));
    }
}

// The octaves' gains and the width are held within their knobs; the detune, a pitch, is not.
MagnetEngine::StereoKnobs MagnetEngine::readStereoKnobs() noexcept
{
    StereoKnobs values {};
    if (paramCache == nullptr)
        return values;
    const auto* shared = sharedPass();
    const uint32_t taken = shared != nullptr ? shared->heldKnobs : 0u;
    const auto entries = stereoKnobEntries();
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = (taken & (1u << k)) != 0 ? shared->knobs[k] : knobValue (entries[k], true);
    for (size_t k : { knobPanSplit, knobOct2Up, knobPan12 })
        if (entries[k] != nullptr)
            values[k] = entries[k]->heldToKnob (values[k]);
    return values;
}

// The caller runs it in the 1/2 mode on an engine without a group filter and with records.
bool MagnetEngine::renderForStereo (float* left, int numSamples) noexcept
{
    // A note started before the 1/2 mode was switched on: its engine renders the ungrouped
    // magnets and synthesises the groups' octave voices itself.
    bool grouped = false;
    for (int m = 0; m < numMagnets; ++m)
    {
        auto& copy = octaveRecords[(size_t) m];
        copy = links.magnets[m];
        if (copy.group >= 0)
        {
            grouped = grouped || (copy.exists && ! copy.muted);
            copy.exists = false;
        }
    }
    if (! grouped)
    {
        process (left, numSamples);
        return false;
    }

    auto* shared = links.magnets;
    setRecords (octaveRecords.data());
    process (left, numSamples);
    setRecords (shared);
    return true;
}

//==============================================================================
bool MagnetEngine::magnetDrivesKnob (ParamCacheEntry* entry) const noexcept
{
    if (entry == nullptr || router == nullptr)
        return false;
    const auto* table = router->getMappingsMutable (entry->targetSlot);
    if (table == nullptr)
        return false;
    for (int k = 0; k < ModulationRouter::mappingsPerTarget; ++k)
    {
        const auto mapping = table->get (k);
        if (mapping.active && mapping.source >= firstActionSource && mapping.source <= lastActionSource)
            return true;
    }
    return false;
}

void MagnetEngine::applyNegativeKnobFM (float* left, int numSamples, double startPhase, double inc,
                                        float plusOne, float plusTwo) noexcept
{
    // The caller runs it only while "octaveNegativeFM" is on.
    if (paramCache == nullptr || cycleLength < 2)
        return;

    const float depth = fmDepthPerKnob * ((plusOne < -offThreshold ? -plusOne : 0.0f) + (plusTwo < -offThreshold ? -plusTwo : 0.0f));
    if (depth <= offThreshold)
        return;
    // A knob that a magnet's Action source turns is the magnet's, not the FM's.
    if (! anyLayer && router != nullptr && (magnetDrivesKnob (panSplitEntry) || magnetDrivesKnob (oct2UpEntry)))
        return;

    // Octave layers follow the base voice; every other voice modulates itself.
    const float* modulator = anyLayer && baseBlockLink != nullptr ? baseBlockLink : nullptr;
    const double scale = (double) depth * fmPhasePerUnit;
    const int length = cycleLength;
    double phase = startPhase;
    // The read hears the cycle as it stands at its sample: each sample of the block goes in just
    // before, where process would have put it, so that no read hears a later sample of the block,
    // however the blocks are cut.
    const bool takes = heldCapture.held;
    heldCapture.held = false;
    double writer = heldCapture.start;
    const double writerInc = heldCapture.inc;
    for (int i = 0; i < numSamples; ++i)
    {
        const float sample = left[i];
        if (takes)
        {
            cycle[(size_t) std::min ((int) ((double) length * writer), length - 1)] = sample;
            advancePhase (writer, writerInc);
        }
        const float source = modulator != nullptr ? modulator[std::min (i, maxBlock - 1)] : sample;
        fmPhase = wrapPhase (fmPhase + scale * (double) source);
        left[i] = readCapturedCycle (cycle.data(), length, wrapPhase (phase + fmPhase));
        advancePhase (phase, inc);
    }
}

// A block that process held for the FM and the FM did not take goes in whole.
void MagnetEngine::releaseHeldCapture (const float* buffer, int numSamples) noexcept
{
    if (! heldCapture.held)
        return;
    heldCapture.held = false;
    captureCycle (buffer, numSamples, heldCapture.start, heldCapture.inc);
}

//==============================================================================
void MagnetEngine::prepareOctaveGroup (OctaveGroup& group, int g) const noexcept
{
    group.count = 0;
    group.anchors.clear();
    group.present = group.anchored = false;

    for (int m = 0; m < numMagnets; ++m)
    {
        const auto& record = links.magnets[m];
        if (! record.exists || record.muted || record.group != g)
            continue;
        group.present = true;
        // This engine rendered without the group, so the record may not hold the knobs' values yet.
        const auto& entries = magnetEntries[(size_t) m];
        const bool fromCache = paramCache != nullptr && entries[pForce] != nullptr;
        const float force = fromCache ? entries[pForce]->heldBlockValue() : record.force.load();
        const float radius = fromCache ? MagnetData::radiusForSize (entries[pSize]->readImmediate()) : record.radius.load();
        const float x = record.x, y = record.y;
        if (record.anchored)
        {
            group.anchored = true;
            group.anchors.points[(size_t) group.anchors.numPoints++] = { x, 1.0f - 2.0f * y, g };
            continue;
        }
        group.magnets[(size_t) group.count++] = { x, std::max (radius, minimumOctaveRadius), std::abs (force),
                                                  levelFor (y, record.openDU) };
        group.anchors.guards[(size_t) group.anchors.numGuards++] = { x, radius };
        group.anchors.points[(size_t) group.anchors.numPoints++] = { x - radius, 0.0f, g };
        group.anchors.points[(size_t) group.anchors.numPoints++] = { x + radius, 0.0f, g };
    }
}

float MagnetEngine::octaveVoiceValue (const OctaveGroup& group, const OctaveView& octaveView, float phase) const noexcept
{
    float p = phase;
    if (octaveView.warp)
        p = (float) wrapPhase (warpPhaseInline (p, octaveView.centerX, zoomReciprocal, warpPower, zoomOut,
                                                octaveView.repeat));

    float v = BufferOscillator::readWrapped (oscillator->table.data(), BufferOscillator::tableSize, p);
    for (int k = 0; k < group.count; ++k)
    {
        const auto& magnet = group.magnets[(size_t) k];
        float d = std::abs (p - magnet.x);
        if (d > 0.5f)
            d = 1.0f - d;
        const float w = d / magnet.radius;
        if (w < 1.0f)
            v += magnet.force * (1.0f - w) * (1.0f - w) * (magnet.level - v);
    }

    if (group.anchored && ! group.anchors.guarded (p))
    {
        int behind = -1, ahead = -1;
        v = group.anchors.interpolate (v, p, behind, ahead);
    }
    if (octaveView.centring)
        v = centreY (v, octaveView.centerY);
    if (octaveView.zooming)
        v *= octaveView.zoomGain;
    return v;
}

void MagnetEngine::synthesiseOctaves (float* left, int numSamples, double startPhase, double inc, float plusOne,
                                      float plusTwo) noexcept
{
    auto& first = octaveGroups[0];
    auto& second = octaveGroups[1];
    prepareOctaveGroup (first, 0);
    prepareOctaveGroup (second, 1);

    const bool hasCache = paramCache != nullptr;
    OctaveView octaveView;
    octaveView.centerX = knobValue (centerXEntry, hasCache);
    octaveView.centerY = knobValue (centerYEntry, hasCache);
    const float zoomY = heldKnobValue (zoomYEntry, hasCache);
    octaveView.centring = std::abs (octaveView.centerY) > offThreshold;
    octaveView.zooming = std::abs (zoomY) > offThreshold;
    octaveView.zoomGain = std::exp2 (zoomY * log2Of10);
    octaveView.warp = std::abs (octaveView.centerX) > offThreshold || std::abs (zoomReciprocal - 1.0f) > unityBand
                      || std::abs (warpPower - 1.0f) > unityBand || zoomOut > unityBand;
    octaveView.repeat = links.zoomOutRepeat == nullptr || links.zoomOutRepeat->load();

    const bool negativeFM = links.octaveNegativeFM != nullptr && links.octaveNegativeFM->load();
    const float amount1 = 2.0f * plusOne, amount2 = 2.0f * plusTwo;
    const float depth1 = std::abs (amount1), depth2 = std::abs (amount2);
    const bool up1 = first.present && depth1 > offThreshold;
    const bool up2 = second.present && depth2 > offThreshold;
    // A negative knob turns its octave into a modulator: phase (FM) or ring (AM).
    const bool fm1 = plusOne < 0.0f && negativeFM, am1 = plusOne < 0.0f && ! negativeFM;
    const bool fm2 = plusTwo < 0.0f && negativeFM, am2 = plusTwo < 0.0f && ! negativeFM;
    const float* table = oscillator->table.data();
    constexpr int tableSize = BufferOscillator::tableSize;

    double phase = startPhase;
    for (int i = 0; i < numSamples; ++i)
    {
        float offset = 0.0f, gain = 1.0f, added = 0.0f;
        bool modulated = false;
        if (up1)
        {
            const float v = octaveVoiceValue (first, octaveView, (float) octavePhase1);
            if (fm1)
            {
                offset = depth1 * v;
                modulated = true;
            }
            else if (am1)
                gain = 1.0f + depth1 * v;
            else
                added = amount1 * v;
            advancePhase (octavePhase1, 2.0 * inc);
        }
        if (up2)
        {
            const float v = octaveVoiceValue (second, octaveView, (float) octavePhase2);
            if (fm2)
            {
                offset += depth2 * v;
                modulated = true;
            }
            else if (am2)
                gain *= 1.0f + depth2 * v;
            else
                added += amount2 * v;
            advancePhase (octavePhase2, 4.0 * inc);
        }
        if (modulated)
            left[i] = BufferOscillator::readWrapped (table, tableSize, wrapPhase (phase + offset))
                      + BufferOscillator::readWrapped (table, tableSize, wrapPhase (phase - 0.5 * inc + 0.5 * offset));
        left[i] = left[i] * gain + added;
        advancePhase (phase, inc);
    }
}

//==============================================================================
void MagnetEngine::splitGroups (float* left, float* right, int numSamples, float pan) noexcept
{
    const int count = std::min (numSamples, groupBufferLength);
    const float* first = groupBuffers[0].data();
    const float* second = groupBuffers[1].data();
    for (int i = 0; i < count; ++i)
    {
        const float rest = left[i] - first[i] - second[i];
        left[i] = first[i] + rest;
        right[i] = second[i] + rest;
    }
    std::copy (left + count, left + numSamples, right + count);

    // The sub oscillator shapes the ungrouped part only.
    const int m = std::min (numSamples, maxBlock);
    subReferenceLength = m;
    const MagnetData* rendered = groupFilter != -1 ? filteredRecords.data() : links.magnets;
    bool ungrouped = false;
    for (int k = 0; k < numMagnets; ++k)
        ungrouped = ungrouped || (rendered[k].exists && ! rendered[k].muted && rendered[k].group < 0);
    if (ungrouped)
        std::copy (groupBuffers[2].begin(), groupBuffers[2].begin() + std::min (m, groupBufferLength), subReference.begin());
    else
        std::fill_n (subReference.begin(), m, 0.0f);

    // Width: 1 keeps the split, 0 folds it to mono, negative values swap the sides.
    const float width = std::abs (pan);
    const bool swap = pan < 0.0f;
    if (width <= offThreshold)
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] = right[i] = 0.5f * (left[i] + right[i]);
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        const float mid = 0.5f * (left[i] + right[i]);
        const float l = mid + width * (left[i] - mid);
        const float r = mid + width * (right[i] - mid);
        left[i] = swap ? r : l;
        right[i] = swap ? l : r;
    }
}

int MagnetEngine::stereoCaptureLength() const noexcept
{
    const double samples = sampleRate / std::max ((double) frequency, 1.0);
    if (! (samples >= 1.0))
        return 1;
    return samples >= (double) maxCycleLength ? maxCycleLength : (int) samples;
}

void MagnetEngine::captureStereoCycle (std::array<float, maxCycleLength>& target, const float* buffer,
                                       int numSamples, double startPhase, double inc) const noexcept
{
    const int length = stereoCaptureLength();
    double phase = startPhase;
    for (int i = 0; i < numSamples; ++i)
    {
        target[(size_t) std::min ((int) ((double) length * phase), length - 1)] = buffer[i];
        advancePhase (phase, inc);
    }
}

// Run for the engines whose stereo cycles the display reads.
void MagnetEngine::captureStereoCycles (const float* left, const float* right, int numSamples, double startPhase,
                                        double inc) noexcept
{
    const int length = stereoCaptureLength();
    double phase = startPhase;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto j = (size_t) std::min ((int) ((double) length * phase), length - 1);
        cycleLeft[j] = left[i];
        cycleRight[j] = right[i];
        advancePhase (phase, inc);
    }
}

// The heads read the cycle as it stands at their sample: each sample goes in at the writer's
// phase before they read, so that no head hears a later sample of the block, however the
// blocks are cut. Until one whole cycle has gone in, they play the block as it is.
void MagnetEngine::panOscillator (float* left, float* right, int numSamples, double startPhase, double inc,
                                  float pan, float detune, bool heads, const StereoBlock& block) noexcept
{
    const int length = stereoCaptureLength();
    const double ratio = std::exp2 ((double) (detune * detuneCents / centsPerOctave));
    if (headPhase1 < 0.0)
        headPhase1 = startPhase;
    if (headPhase2 < 0.0)
        headPhase2 = startPhase;
    const double inc1 = heads ? inc * ratio : inc;
    const double inc2 = heads ? inc / ratio : inc;

    const float width = std::abs (pan);
    const bool panning = width > offThreshold;
    const bool towardsRight = pan > 0.0f;
    float* copy = cycleCopy.data();
    double writer = startPhase;
    const int capturing = heads ? std::min (numSamples, block.capturedSamples) : 0;

    for (int i = 0; i < numSamples; ++i)
    {
        float a = left[i], b = right[i];
        if (i < capturing)
        {
            copy[std::min ((int) ((double) length * writer), length - 1)] = block.captured[i];
            advancePhase (writer, inc);
            if (cycleCopySamples < maxCycleLength)
                ++cycleCopySamples;
            if (cycleCopySamples >= length)
            {
                a = readCapturedCycle (copy, length, wrapPhase (headPhase1));
                b = readCapturedCycle (copy, length, wrapPhase (headPhase2));
            }
        }
        if (i < block.octaveSamples)
        {
            a += block.octaveAdd[i];
            b += block.octaveAdd[i];
        }

        if (panning)
        {
            const float pos = panPosition (headPhase1);
            float gainLeft, gainRight;
            if (towardsRight)
            {
                const float angle = pos * quarterTurn;
                gainLeft = (1.0f - width) + width * FastMath::cos (angle);
                gainRight = (1.0f - width) + width * FastMath::sin (angle);
            }
            else
            {
                // At full width the far side becomes an inverted copy.
                gainLeft = 1.0f - 2.0f * width * (1.0f - pos);
                gainRight = 1.0f - 2.0f * width * pos;
            }
            a *= gainLeft;
            b *= gainRight;
        }
        left[i] = a;
        right[i] = b;

        advancePhase (headPhase1, inc1);
        advancePhase (headPhase2, inc2);
    }
}
