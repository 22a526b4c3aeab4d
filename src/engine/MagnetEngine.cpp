#include "engine/MagnetEngine.h"
#include "engine/CpuFeatures.h"
#include "engine/EngineConstants.h"
#include "engine/MagnetEffects.h"
#include "engine/PreFilter.h"
#include "engine/magnet/MagnetCallSteps.h"
#include "engine/magnet/MagnetKernels.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <immintrin.h>
#include <utility>

//==============================================================================
MagnetEngine::MagnetEngine (bool writesMotion)
    : tracks (writesMotion)
{
    shapeTableKey.fill (noTableKey);
    harmonicGain.fill (MagnetEffects::initialHarmonicGain);
    resolveSwitches();
}

void MagnetEngine::bind (const Bindings& newBindings) noexcept
{
    links = newBindings;
    resolveSwitches();
    keptSetup.known = false;
    keptSetup.loop.plainKnown = 0;
    pitchRate = -1.0;
    // A bound engine works its view constants and echo rows out afresh, as a kept set-up's call did.
    viewConstantsKnown = echoRowsKnown = false;
    oscillator = links.oscillator;
    magnets = links.magnets;
    paramCache = links.paramCache;
    router = links.router;
    envRouter = links.router;
    for (auto& held : actionRowsHeld)
        held.forget();

    for (auto& row : magnetEntries)
        row.fill (nullptr);
    leftRightEntries.fill (nullptr);
    upDownEntries.fill (nullptr);
    speedEntries.fill (nullptr);
    absoluteEntry = magZoomEntry = magCenterEntry = zoomXEntry = warpXEntry = centerXEntry = nullptr;
    zoomYEntry = centerYEntry = phaseGlobalEntry = straightenEntry = noiseLayerEntry = nullptr;
    pan12Entry = pan12DetuneEntry = panSplitEntry = oct2UpEntry = nullptr;
    magSpEntry = allSpeedEntry = allSpeedDepthEntry = nullptr;

    if (paramCache == nullptr)
        return;

    static constexpr int slotOfProperty[numProperties] = {
        slotPropertyForce, slotPropertySize, slotPropertyPolarity, slotPropertyShape, slotPropertyResolution,
        slotPropertyPhase, slotPropertyFx, slotPropertyUnfold, slotPropertyBend, slotPropertyDelay,
        slotPropertyFeedback
    };

    for (int m = 0; m < numMagnets; ++m)
    {
        const int base = ParamCache::firstMagnetSlot + ParamCache::magnetProperties * m;
        for (int p = 0; p < numProperties; ++p)
            magnetEntries[(size_t) m][(size_t) p] = &paramCache->entryForSlot (base + slotOfProperty[p]);
        leftRightEntries[(size_t) m] = &paramCache->entryForSlot (base + slotPropertyLeftRight);
        upDownEntries[(size_t) m] = &paramCache->entryForSlot (base + slotPropertyUpDown);
        speedEntries[(size_t) m] = &paramCache->entryForSlot (base + slotPropertySpeed);
    }

    absoluteEntry = paramCache->getEntry ("magAbsolute");
    magZoomEntry = paramCache->getEntry ("magZoom");
    magCenterEntry = paramCache->getEntry ("magCenter");
    zoomXEntry = paramCache->getEntry ("zoomX");
    warpXEntry = paramCache->getEntry ("warpX");
    centerXEntry = paramCache->getEntry ("centerX");
    zoomYEntry = paramCache->getEntry ("zoomY");
    centerYEntry = paramCache->getEntry ("centerY");
    phaseGlobalEntry = paramCache->getEntry ("phaseGlobal");
    straightenEntry = paramCache->getEntry ("straighten");
    noiseLayerEntry = paramCache->getEntry ("noiseLayer");
    pan12Entry = paramCache->getEntry ("pan12");
    pan12DetuneEntry = paramCache->getEntry ("pan12Detune");
    panSplitEntry = paramCache->getEntry ("panSplit");
    oct2UpEntry = paramCache->getEntry ("oct2Up");
    magSpEntry = paramCache->getEntry ("magSp");
    allSpeedEntry = paramCache->getEntry ("allSpeed");
    allSpeedDepthEntry = paramCache->getEntry ("allSpeedDepth");
}

//==============================================================================
void MagnetEngine::resolveSwitches() noexcept
{
    static const Flag off { false };
    auto resolve = [] (const Flag* link) noexcept { return link != nullptr ? link : &off; };
    switchLinks = { resolve (links.hardWall), resolve (links.sameForm), resolve (links.autoZoom),
                    resolve (links.phaseDelayFull), resolve (links.delayFeedbackLoop) };
}

void MagnetEngine::prepare (double newSampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    sampleRate = newSampleRate;
    autoZoomSampleRate = newSampleRate;
    autoZoomCoeff = (float) (1.0 - std::exp (-1.0 / (newSampleRate * autoZoomSeconds)));

    uint32_t u = noiseSeed;
    for (auto& v : noiseCycle)
    {
        u = u * lcgMultiplier + lcgIncrement;
        v = (float) (u & noiseMask) * noiseScale * 2.0f - 1.0f;
    }
    cycle.fill (0.0f);
}

void MagnetEngine::reset() noexcept
{
    for (auto& gate : gateFlags)
        gate = false;
    keptSetup.known = false;    // a kept set-up leaves its gates as they are
    if (links.magnets != nullptr)
        for (int m = 0; m < numMagnets; ++m)
        {
            links.magnets[m].speedOfs = 0.0f;
            links.magnets[m].speedYOfs = 0.0f;
        }
    cycle.fill (0.0f);
}

void MagnetEngine::noteOn (float velocity) noexcept
{
    juce::ignoreUnused (velocity);
    cycle.fill (0.0f);
    cycleCopy.fill (0.0f);
    cycleCopySamples = 0;
    fmPhase = 0.0;
    headPhase1 = headPhase2 = -1.0;
    for (auto& c : magnetCycles)
        c.fill (0.0f);
    zeroCycleSamples.fill (maxCycleLength);

    if (paramCache != nullptr)
        for (int m = 0; m < numMagnets; ++m)
        {
            for (auto* entry : magnetEntries[(size_t) m])
                entry->activate();
            leftRightEntries[(size_t) m]->activate();
            upDownEntries[(size_t) m]->activate();
            speedEntries[(size_t) m]->activate();
        }
}

void MagnetEngine::rebuildProfileTables (uint32_t existing) noexcept
{
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        const float shape = magnets[m].shape;
        if (shape == shapeTableKey[(size_t) m])
            continue;
        auto& table = shapeTables[(size_t) m];
        for (int i = 0; i < profileTableSize; ++i)
            table[(size_t) i] = profile ((float) i / (float) (profileTableSize - 1), shape);
        shapeTableKey[(size_t) m] = shape;
    }
}

void MagnetEngine::clearInactiveMagnetCycles (uint32_t idle) noexcept
{
    // Most calls find every idle row cleared already: the eight counts compared at once.
    static_assert (numMagnets == 8);
    const __m128i length = _mm_set1_epi32 (cycleLength);
    const auto* counts = reinterpret_cast<const __m128i*> (zeroCycleSamples.data());
    const auto below = [length] (__m128i c) noexcept
    {
        return (uint32_t) _mm_movemask_ps (_mm_castsi128_ps (_mm_cmplt_epi32 (c, length)));
    };
    const uint32_t stale = below (_mm_loadu_si128 (counts)) | below (_mm_loadu_si128 (counts + 1)) << 4;
    for (uint32_t bits = idle & stale; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        std::fill_n (magnetCycles[(size_t) m].begin(), cycleLength, 0.0f);
        zeroCycleSamples[(size_t) m] = cycleLength;
    }
}

void MagnetEngine::clearDisplayMagnetCycles() noexcept
{
    if (displayClearCounter < displayClearPeriod - 1)
    {
        ++displayClearCounter;
        return;
    }
    displayClearCounter = 0;

    for (int m = 0; m < numMagnets; ++m)
    {
        const auto& record = magnets[m];
        const bool keeps = record.exists && ! record.muted && ! record.anchored
                           && (std::abs (record.phase) > offThreshold
                               || (std::abs (record.delay) > offThreshold && std::abs (record.feedback) > offThreshold));
        if (! keeps)
            std::fill_n (magnetCycles[(size_t) m].begin(), cycleLength, 0.0f);
    }
}
double MagnetEngine::phaseIncrement() const noexcept
{
    const double inc = (double) frequency / sampleRate;
    return std::isfinite (inc) ? inc : 0.0;
}

namespace
{
// The records' switches, a bit per magnet: which exist, and of those which sound, which of these are
// anchored, and whether one of them is grouped.
struct RecordMasks
{
    uint32_t existing = 0, sounding = 0, anchored = 0;
    bool grouped = false;
};

RecordMasks recordMasks (const MagnetData* records) noexcept
{
    RecordMasks r;
    // Unrolled: the eight flags lie a record apart, each a load, a shift and an or.
    [&]<size_t... m> (std::index_sequence<m...>) noexcept
    { ((r.existing |= (uint32_t) records[m].exists.load() << m), ...); } (std::make_index_sequence<MagnetEngine::numMagnets>());
    for (uint32_t bits = r.existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        const auto& record = records[m];
        if (record.muted)
            continue;
        r.sounding |= 1u << m;
        r.anchored |= record.anchored ? 1u << m : 0u;
        r.grouped = r.grouped || record.group >= 0;
    }
    return r;
}

// The phase of a block's first sample, from the oscillator's phase after the block.
[[gnu::always_inline]] inline double startPhaseBefore (double end, int numSamples, double inc) noexcept
{
    double p = end - (double) (numSamples - 1) * inc;
    // p - floor (p), whose floor is known without the library on the two cycles next to the end.
    if (p >= 0.0 && p < 1.0)
        p = p + 0.0;        // as p - floor (p): -0 turns +0
    else if (p >= -1.0 && p < 0.0)
        p = p + 1.0;
    else
        p -= std::floor (p);
    return p >= 0.0 && p < 1.0 ? p : 0.0;
}
} // namespace

double MagnetEngine::blockStartPhase (int numSamples, double inc) const noexcept
{
    if (oscillator == nullptr)
        return 0.0;
    // The magnets, the cycle capture and the stereo pair each ask for the same block's start.
    const double end = oscillator->phase;
    auto& known = startPhaseKnown;
    if (std::bit_cast<uint64_t> (end) == known.endBits && std::bit_cast<uint64_t> (inc) == known.incBits
        && numSamples == known.numSamples)
        return known.start;
    known = { std::bit_cast<uint64_t> (end), std::bit_cast<uint64_t> (inc), numSamples,
              startPhaseBefore (end, numSamples, inc) };
    return known.start;
}

void MagnetEngine::captureCycle (const float* buffer, int numSamples, double start, double inc) noexcept
{
    double p = start;
    const int length = cycleLength;
    auto& sc = scratch;
    const bool known = sc.captureCount == numSamples && sc.captureStart == p && sc.captureInc == inc
                       && sc.captureLength == length;
    sc.captureCount = 0;
    if (known)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto j = (size_t) sc.captureIndex[(size_t) i];
            cycle[j] = buffer[i];
        }
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        const int j = std::min ((int) ((double) length * p), length - 1);
        cycle[(size_t) j] = buffer[i];
        advancePhase (p, inc);
    }
}

// While processStereo asks, the block waits for the negative-knob FM, which takes it in as it reads.
void MagnetEngine::captureOrHold (const float* buffer, int numSamples, double start, double inc) noexcept
{
    if (heldCapture.asked)
        heldCapture = { true, true, start, inc };
    else
        captureCycle (buffer, numSamples, start, inc);
}

void MagnetEngine::guardOutput (float* buffer, int numSamples) noexcept
{
    outputGuard::guard (buffer, numSamples, cpuHasAvx2);
}

//==============================================================================
void MagnetEngine::followDisplayEngine (const MagnetEngine& display) noexcept
{
    // Links and looked-up entries as the display engine has them; no search by ID here.
    links = display.links;
    links.isDisplay = true;
    resolveSwitches();
    oscillator = display.oscillator;
    magnets = links.magnets;
    paramCache = display.paramCache;
    router = display.router;
    envRouter = display.envRouter;
    magnetEntries = display.magnetEntries;
    leftRightEntries = display.leftRightEntries;
    upDownEntries = display.upDownEntries;
    speedEntries = display.speedEntries;
    absoluteEntry = display.absoluteEntry;
    magZoomEntry = display.magZoomEntry;
    magCenterEntry = display.magCenterEntry;
    zoomXEntry = display.zoomXEntry;
    warpXEntry = display.warpXEntry;
    centerXEntry = display.centerXEntry;
    zoomYEntry = display.zoomYEntry;
    centerYEntry = display.centerYEntry;
    phaseGlobalEntry = display.phaseGlobalEntry;
    straightenEntry = display.straightenEntry;
    noiseLayerEntry = display.noiseLayerEntry;
    pan12Entry = display.pan12Entry;
    pan12DetuneEntry = display.pan12DetuneEntry;
    panSplitEntry = display.panSplitEntry;
    oct2UpEntry = display.oct2UpEntry;
    magSpEntry = display.magSpEntry;
    allSpeedEntry = display.allSpeedEntry;
    allSpeedDepthEntry = display.allSpeedDepthEntry;

    // The block's settings.
    displaySmoothing = true;
    paused = display.paused;
    subBlockOffset = 0;
    groupFilter = -1;
    fxFallback = display.fxFallback;
    smoothedView = display.smoothedView;
    phaseOffset = display.phaseOffset;
    phaseOffsetRamp = display.phaseOffsetRamp;
    autoZoomGain = display.autoZoomGain;
    autoZoomOffset = display.autoZoomOffset;
    smoothedGain = display.smoothedGain;
    smoothedOffset = display.smoothedOffset;

    // Running state: a frame starts a fresh cycle, and its range is never published.
    cycle.fill (0.0f);
    cycleCopy.fill (0.0f);
    cycleCopySamples = 0;
    rangeMin = rangeMax = 0.0f;
    lastPhase = 0.0;
}

//==============================================================================
// The block's steps: the records and the pitch, the set-up (kept or worked out afresh), the stages'
// block values, then one of the two forms of the magnet loop and the stages after it.
void MagnetEngine::process (float* buffer, int numSamples) noexcept
{
    if (oscillator == nullptr || links.magnets == nullptr)
    {
        clearSectionTimes();
        return;
    }
    if (numSamples <= 0)
        return;
    const int n = numSamples;

    CallState c;
    beginCall (c, n);
    checkKeptSetup (c);
    if (c.quiet)
        reuseMagnetValues (c.existing);
    else
        readMagnetValues (c);
    readViewValues (c);

    c.inc = pitchIncrement;
    // blockStartPhase in line: a call seldom finds the start known.
    startPhaseKnown = { std::bit_cast<uint64_t> (oscillator->phase), std::bit_cast<uint64_t> (c.inc), n,
                        startPhaseBefore (oscillator->phase, n, c.inc) };
    c.startPhase = startPhaseKnown.start;
    linkOscillatorView();

    chooseTakingMagnets (c);
    readShapingValues (c);
    if (! c.quiet && nothingShapes())
    {
        passThrough (buffer, n, c);
        return;
    }

    probe.beginBlock (links.profileSwitch != nullptr && links.profileSwitch->load());
    prepareStages (c);
    const LoopSettings& loop = planLoop (c);
    if (! probe.needsEachSample() && n <= scratchLength && keptSetup.steady && ! c.magZoomActive && ! c.magCenterActive
        && ! c.zoomOutWindow)
        shapeSteadyBlock (buffer, n, loop);
    else
        shapeEachSample (buffer, n, loop, c);
    finishBlock (buffer, n, c);
}

void MagnetEngine::clearSectionTimes() noexcept
{
    sectionMicros[sectionForces] = sectionMicros[sectionPreFilter] = sectionMicros[sectionTransformsX] = 0.0f;
}

[[gnu::always_inline]] inline void MagnetEngine::beginCall (CallState& c, int n) noexcept
{
    // Group filter: a private copy of the records for this call, never written back.
    magnets = links.magnets;
    if (groupFilter != -1)
    {
        for (int m = 0; m < numMagnets; ++m)
        {
            filteredRecords[(size_t) m] = links.magnets[m];
            const int group = filteredRecords[(size_t) m].group;
            const bool belongs = groupFilter == -2 ? group < 0 : group == groupFilter;
            if (! belongs)
                filteredRecords[(size_t) m].exists = false;
        }
        magnets = filteredRecords.data();
    }

    // Each record's switches read once, a bit per magnet, for the loops below.
    const RecordMasks masks = recordMasks (magnets);
    c.existing = masks.existing;
    c.sounding = masks.sounding;
    c.anchored = masks.anchored;
    hasGroupedMagnets = masks.grouped;
    if (hasGroupedMagnets)
        for (auto& g : groupBuffers)
            std::fill_n (g.begin(), std::min (n, groupBufferLength), 0.0f);

    // The cycle length and the phase step follow the pitch, which seldom moves between calls.
    if (const uint32_t bits = std::bit_cast<uint32_t> (frequency); bits != pitchKey || sampleRate != pitchRate)
    {
        const double cycleRatio = sampleRate / (double) frequency;
        pitchCycleLength = cycleRatio >= (double) maxCycleLength ? maxCycleLength
                                                                 : (cycleRatio >= 2.0 ? (int) cycleRatio : 1);
        pitchIncrement = phaseIncrement();
        pitchKey = bits;
        pitchRate = sampleRate;
    }
    cycleLength = pitchCycleLength;

    if (paramCache != nullptr)
    {
        oscillator->phaseOffsetEntry = phaseGlobalEntry;
    }
    else
    {
        oscillator->phaseOffsetEntry = nullptr;
        oscillator->phaseOffset = 0.0f;
    }

    clearInactiveMagnetCycles ((~c.sounding | c.anchored) & ((1u << numMagnets) - 1u));
    if (links.isDisplay)
        clearDisplayMagnetCycles();
}

// Activity: an entry that moves counts, so a modulated value near 0 at block start cannot skip the block.
[[gnu::always_inline]] inline void MagnetEngine::chooseTakingMagnets (const CallState& c) noexcept
{
    if (c.quiet)
        return;
    constexpr uint32_t activityMask = (1u << pForce) | (1u << pFx) | (1u << pBend) | (1u << pPhase) | (1u << pUnfold)
                                      | (1u << pDelay) | (1u << pFeedback);
    auto& kept = keptSetup;
    kept.anyMagnetActive = kept.anchorMode = false;
    kept.numTaking = 0;
    for (uint32_t bits = c.sounding; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        const bool anchored = (c.anchored & (1u << m)) != 0;
        const auto& b = blocks[(size_t) m];
        const bool active = std::abs (b.force) > offThreshold
                            || (std::abs (b.delay) > offThreshold && std::abs (b.feedback) > offThreshold)
                            || std::abs (b.shaping.bend) > offThreshold
                            || std::max ({ std::abs (b.fx), std::abs (b.shaping.phase), std::abs (b.shaping.unfold) }) > offThreshold
                            || (b.activeMask & activityMask) != 0;
        kept.anyMagnetActive = kept.anyMagnetActive || active || anchored;
        kept.anchorMode = kept.anchorMode || anchored;
        if (! anchored)
            kept.order[(size_t) kept.numTaking++] = m;
    }
}

// A kept set-up was made by a call that went past this test with the same values.
bool MagnetEngine::nothingShapes() const noexcept
{
    auto within = [] (float v) noexcept { return std::abs (v) <= offThreshold; };
    const auto& k = keptSetup;
    const bool viewEntriesActive = view.phaseGlobalActive || view.centerXActive || view.zoomXActive
                                   || view.warpXActive || view.centerYActive || view.zoomYActive;
    return ! k.anyMagnetActive && ! viewEntriesActive && within (view.phaseGlobal) && within (view.centerX)
           && within (view.zoomX) && within (view.warpX) && within (view.centerY) && within (view.zoomY)
           && within (k.straighten) && within (k.noise);
}

void MagnetEngine::passThrough (float* buffer, int n, const CallState& c) noexcept
{
    clearSectionTimes();
    // Finite in-range input passes bit for bit; what would poison the later stages does not.
    guardOutput (buffer, n);
    runPostStage (buffer, n);
    captureOrHold (buffer, n, c.startPhase, c.inc);
    magnets = links.magnets;
}

// The block values of every stage the magnets feed: switches, gates, profile tables, the voice's
// slots, the levels, echo rows, anchors and the vertical view.
[[gnu::always_inline]] inline void MagnetEngine::prepareStages (CallState& c) noexcept
{
    auto& kept = keptSetup;
    // The switches that follow from the set-up's values alone stand while it does.
    auto& switches = kept.switches;
    if (! c.quiet)
        switches = workOutSwitches (kept.straighten, kept.noise);
    const bool autoZoomOn = switchLinks.autoZoom->load();
    // The set-up's gates stand with it: the call that worked it out wrote them, and only this writes them.
    if (! c.quiet)
    {
        gateFlags[gateWarp] = switches.viewActive;
        gateFlags[gateCenterY] = switches.centerYOn;
        gateFlags[gateZoomY] = switches.zoomYOn;
        gateFlags[gateStraighten] = switches.straightening;
        gateFlags[gateNoisePost] = switches.noiseAfter;
        gateFlags[gateNoisePre] = switches.noiseBefore;
    }
    gateFlags[gateAutoZoom] = autoZoomOn;
    gateFlags[gateSplit] = hasGroupedMagnets;

    if (! c.quiet)
        rebuildProfileTables (c.existing);
    if (slotsCollected || ! slotlessInPass (c.existing))
        collectVoiceSlots (c.existing);
    setBlockLevels();

    if (! c.quiet)
        prepareEchoRows();
    c.hardWall = switchLinks.hardWall->load();
    c.sameForm = switchLinks.sameForm->load();
    echo.hardWall = c.hardWall;
    echo.sameForm = c.sameForm;
    echo.phaseDelayFull = switchLinks.phaseDelayFull->load();
    echo.feedbackLoop = switchLinks.delayFeedbackLoop->load();
    echo.absolute = kept.absolute;

    if (kept.anchorMode)
        prepareAnchors (true);
    // Without auto zoom the vertical settings follow from the kept set-up alone.
    if (! c.quiet || autoZoomOn || vertical.autoZoomOn)
        prepareVerticalTransforms (switches.centerYOn, autoZoomOn, switches.zoomYOn);
    c.verticalOn = switches.centerYOn || switches.zoomYOn || autoZoomOn;
    probe.logZoom = switches.zoomYOn && zoomLineDue();
    probe.lap (sectionParams);
}

// Block levels, from the display engine's y track at the sub-block's start when it is followed.
[[gnu::always_inline]] inline void MagnetEngine::setBlockLevels() noexcept
{
    const auto& kept = keptSetup;
    const float* yTrack = links.isDisplay ? nullptr : links.positionYTrack;
    const int firstPosition = subBlockOffset;
    const float* yFirst = yTrack != nullptr && firstPosition >= 0 && firstPosition < trackLength ? yTrack + firstPosition
                                                                                                : nullptr;
    for (int k = 0; k < kept.numTaking; ++k)
    {
        const int m = kept.order[(size_t) k];
        auto& b = blocks[(size_t) m];
        // Without a slot the track is read plus 0, as the per-sample form reads it.
        const float y = yFirst != nullptr
                            ? juce::jlimit (0.0f, 1.0f, yFirst[(size_t) m * trackLength]
                                                            + (slotsCollected && b.numSlots > 0 ? slotSum (b, firstPosition, true) : 0.0f))
                            : magnets[m].y.load();
        b.level = levelFor (y, b.openDU);
    }
}

// Magnets whose entries move: their values are re-read every sample. And whether anything of the
// set-up moves within a call: the copies (mirror and echoes), the effect amounts or the entries.
void MagnetEngine::noteMovingEntries (const CallState& c) noexcept
{
    auto& kept = keptSetup;
    kept.numRefresh = 0;
    for (uint32_t bits = c.existing; bits != 0; bits &= bits - 1)
        if (const int m = std::countr_zero (bits); (blocks[(size_t) m].activeMask & ~(1u << pFx)) != 0)
            kept.refreshOrder[(size_t) kept.numRefresh++] = m;

    constexpr uint32_t copyMask = (1u << pPhase) | (1u << pDelay) | (1u << pFeedback);
    kept.copiesMove = kept.fxMoves = kept.entriesMove = false;
    for (int k = 0; k < kept.numTaking; ++k)
    {
        const int m = kept.order[(size_t) k];
        const auto& b = blocks[(size_t) m];
        const uint32_t moving = c.movingMask[(size_t) m];
        kept.copiesMayRun[(size_t) k] = (b.activeMask & copyMask) != 0
                                        || std::abs (b.shaping.phase) > offThreshold
                                        || (std::abs (b.feedback) >= offThreshold && std::abs (b.delay) > offThreshold);
        // Held at 0, an awake mirror or echo entry copies nothing; awake, a held small value still copies.
        const bool echoAwake = (b.activeMask & ((1u << pDelay) | (1u << pFeedback))) != 0;
        kept.copiesMove = kept.copiesMove || (moving & copyMask) != 0 || std::abs (b.shaping.phase) > offThreshold
                          || ((b.activeMask & (1u << pPhase)) != 0 && b.shaping.phase != 0.0f)
                          || (std::abs (b.feedback) >= offThreshold && (std::abs (b.delay) > offThreshold
                                                                    || (echoAwake && b.delay != 0.0f)));
        kept.fxMoves = kept.fxMoves || (moving & (1u << pFx)) != 0;
    }
    for (int k = 0; k < kept.numRefresh; ++k)
        kept.entriesMove = kept.entriesMove || (c.movingMask[(size_t) kept.refreshOrder[(size_t) k]] & ~(1u << pFx)) != 0;
}

// The loop settings: those that follow from the set-up's values stand while it does.
[[gnu::always_inline]] inline const MagnetEngine::LoopSettings& MagnetEngine::planLoop (CallState& c) noexcept
{
    auto& kept = keptSetup;
    const auto& switches = kept.switches;
    c.zoomOutWindow = switches.zoomingOut && links.zoomOutRepeat != nullptr && ! links.zoomOutRepeat->load();
    if (! c.quiet)
    {
        noteMovingEntries (c);
        keepSetup (c.existing, c.sounding, c.anchored, c.viewHeld);
    }

    auto& loop = kept.loop;
    if (! c.quiet)
    {
        loop.viewActive = switches.viewActive;
        loop.absolute = kept.absolute;
        loop.noise = kept.noise;
        loop.straighten = kept.straighten;
        loop.noiseBefore = switches.noiseBefore;
        loop.noiseAfter = switches.noiseAfter;
        loop.straightening = switches.straightening;
        loop.anchorMode = kept.anchorMode;
        loop.zoomYOn = switches.zoomYOn;
        loop.hasCache = paramCache != nullptr;
        loop.steadyPhaseOffset = switches.steadyPhaseOffset;
        loop.numTaking = kept.numTaking;
        loop.plainKnown = 0;
        // Where nothing moves within the block the magnets run one at a time over the whole block.
        kept.steady = ! kept.entriesMove && ! kept.fxMoves && ! kept.copiesMove && ! switches.phaseGlobalMoves
                      && ! switches.viewMoves;
    }
    const bool followTracks = ! links.isDisplay;
    loop.startPhase = c.startPhase;
    loop.inc = c.inc;
    loop.length = cycleLength;
    loop.hardWall = c.hardWall;
    loop.sameForm = c.sameForm;
    loop.zoomFactor = c.zoomFactor;
    loop.magCenter = c.magCenter;
    loop.xTrack = followTracks ? links.positionXTrack : nullptr;
    loop.yTrack = followTracks ? links.positionYTrack : nullptr;
    loop.verticalOn = c.verticalOn;
    loop.logZoom = probe.logZoom;
    loop.order = kept.order.data();
    return loop;
}

[[gnu::always_inline]] inline void MagnetEngine::shapeSteadyBlock (float* buffer, int n, const LoopSettings& loop) noexcept
{
    shapeByMagnet (buffer, n, loop);
    // The reads the per-sample form would have made of the awake entries.
    const auto& kept = keptSetup;
    for (int k = 0; k < kept.numRefresh; ++k)
    {
        const int m = kept.refreshOrder[(size_t) k];
        for (int p = 0; p < numProperties; ++p)
            if (p != pFx && (blocks[(size_t) m].activeMask & (1u << p)) != 0)
                magnetEntries[(size_t) m][(size_t) p]->countHeldReads (n);
    }
}

[[gnu::always_inline]] inline void MagnetEngine::finishBlock (float* buffer, int n, const CallState& c) noexcept
{
    guardOutput (buffer, n);
    if (probe.profiling)
        publishSectionTimes (buffer, n);
    else
        runPostStage (buffer, n);
    if (probe.hits.summed)
        logBlockDiagnostics (buffer, n, keptSetup.numTaking);
    captureOrHold (buffer, n, c.startPhase, c.inc);
    magnets = links.magnets;
}

void MagnetEngine::runPostStage (float* buffer, int numSamples) noexcept
{
    if (postStage == nullptr)
        return;
    // The stage runs on the values it was given, not on the live parameters.
    auto* cache = postStage->paramCache;
    postStage->paramCache = nullptr;
    postStage->process (buffer, numSamples);
    postStage->paramCache = cache;
}
