// The per-sample form of the magnet loop, for blocks in which something moves within the block,
// and the stages around the magnets that both forms share sample by sample.

#include "engine/MagnetEngine.h"
#include "engine/EngineConstants.h"
#include "engine/MagnetEffects.h"
#include "engine/Straighten.h"
#include "engine/Wrap.h"
#include "engine/OnePole.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"

#include <algorithm>
#include <cmath>

// Shapes a block of audio one sample at a time when something moves within the block.
// shapeEachSample works out each sample's point, brings the awake entries up to date, sums the
// displacement of the magnets whose force is on, and passes input plus sum to finishSample for the
// stages after the magnets. shapeMagnetAt places one magnet and measures its reach, shapeWithin
// shapes and applies the effect, and the mirror and echo taps come last. The magnets' block
// values, set up beforehand, are the shared state, so the refresh has to come before any magnet is
// shaped.
float MagnetEngine::globalPhaseOffset() noexcept
{
    if (paramCache == nullptr || phaseGlobalEntry == nullptr)
        return 0.0f;

    // An idle entry costs no read here: the block value is taken as it is, and the glide's count
    // stays where it was.
    if (! view.phaseGlobalActive)
    {
        phaseOffset = view.phaseGlobal;
        return phaseOffset;
    }

    const float v = phaseGlobalEntry->read();
    // A read equal to the raw value means modulation is adding nothing, so a change came from the
    // knob and is smoothed. The count advances per call, up to phaseOffsetRampLength calls.
    if (v == phaseGlobalEntry->rawValue)
    {
        // Knob moves glide for a while, then the offset follows at once.
        if (phaseOffsetRamp < BufferOscillator::phaseOffsetRampLength)
        {
            ++phaseOffsetRamp;
            phaseOffset = onePole (phaseOffset, v, BufferOscillator::phaseOffsetGlide);
        }
        else
        {
            phaseOffset = v;
        }
    }
    else
    {
        // While modulation moves the value it is followed without lag. Clearing the count lets a
        // fresh glide start from the last modulated offset once the read equals the raw value
        // again.
        phaseOffsetRamp = 0;
        phaseOffset = v;
    }
    return phaseOffset;
}

// Rereads the properties whose bits readMagnetEntries set in activeMask; the others keep their
// block value. Values go to the block and mostly to the record too, because Straighten::apply is
// handed the records and must see the same magnet as the loop. Delay and feedback go to the block
// alone, and the effect amount is read in shapeWithin.
void MagnetEngine::refreshActiveMagnetEntries (int m) noexcept
{
    auto& b = blocks[(size_t) m];
    auto& record = magnets[m];
    const auto& entries = magnetEntries[(size_t) m];
    const uint32_t mask = b.activeMask;
    // As readMagnetEntries reads them: the held properties within their knobs.
    auto read = [&entries] (int p) noexcept
    {
        auto* entry = entries[(size_t) p];
        const float v = entry->read();
        return ((heldProperties >> p) & 1u) != 0 ? entry->heldToKnob (v) : v;
    };

    if (mask & (1u << pForce))      { b.force = read (pForce); record.force = b.force; }
    if (mask & (1u << pSize))       { b.radius = MagnetData::radiusForSize (read (pSize)); record.radius = b.radius; }
    if (mask & (1u << pPolarity))   { b.shaping.polarity = MagnetData::polarityFromParameter (read (pPolarity));
                                      record.polarity = b.shaping.polarity; }
    if (mask & (1u << pShape))      { b.shaping.shape = read (pShape); record.shape = b.shaping.shape; }
    if (mask & (1u << pResolution)) { b.shaping.resolution = read (pResolution); record.resolution = b.shaping.resolution; }
    if (mask & (1u << pPhase))      { b.shaping.phase = read (pPhase); record.phase = b.shaping.phase; }
    if (mask & (1u << pUnfold))     { b.shaping.unfold = read (pUnfold); record.unfold = b.shaping.unfold; }
    if (mask & (1u << pBend))       { b.shaping.bend = read (pBend); record.bend = b.shaping.bend; }
    if (mask & (1u << pDelay))      b.delay = read (pDelay);
    if (mask & (1u << pFeedback))   b.feedback = read (pFeedback);
}

// Expects a negative amount, the sign that selects noise before the magnets. At -0.25 the result
// is 0.25 of the noise plus 0.75 of the sample.
float MagnetEngine::noiseBeforeMagnets (float sample, float phase, float amount) const noexcept
{
    // Locked to the cycle position, so the same noise returns every cycle.
    constexpr float noiseCycleSpan = (float) (noiseCycleLength - 1);
    // A phase of 1 lands on the last noise value, and the max below keeps a slightly negative
    // phase from indexing before the first.
    const int k = std::min ((int) (phase * noiseCycleSpan), noiseCycleLength - 1);
    return noiseCycle[(size_t) std::max (k, 0)] * (-amount) + (1.0f + amount) * sample;
}

// Expects a positive amount: 0.25 gives 0.25 noise plus 0.75 sample. The generator's state carries
// over from call to call, so unlike the noise before the magnets it is not tied to the cycle
// position.
float MagnetEngine::noiseAfterMagnets (float sample, float amount) noexcept
{
    noiseState = noiseState * lcgMultiplier + lcgIncrement;
    const float white = (float) (noiseState & noiseMask) * noiseScale * 2.0f - 1.0f;
    return amount * white + (1.0f - amount) * sample;
}

// Adds up a magnet's own run of voiceSlots, from firstSlot for numSlots entries, as laid out by
// collectVoiceSlots. Each source's sample is scaled by the slot's dy or dx; without slots the sum
// is 0.
float MagnetEngine::slotSum (const MagnetBlock& b, int position, bool vertical) const noexcept
{
    float sum = 0.0f;
    // Positions outside the router's buffer read its first or last sample.
    const int index = juce::jlimit (0, ModulationRouter::sourceBufferSize - 1, position);
    for (int k = 0; k < b.numSlots; ++k)
    {
        const auto& slot = voiceSlots[(size_t) (b.firstSlot + k)];
        sum += (vertical ? slot.dy : slot.dx) * router->sourceSample (slot.source, index);
    }
    return sum;
}

// Positive values pull x towards 0.5, negative ones push it away. With x = 0.2 and 0.5 the result
// is 0.2 + 0.3 * 0.5 = 0.35; with x = 0.4 and -0.5 it is 0.4 - 0.1 * 0.5 * 2 = 0.3. The push can
// overshoot the cycle, hence the clamp on that side.
float MagnetEngine::centredPosition (float x, float magCenter) noexcept
{
    return magCenter > 0.0f ? x + (0.5f - x) * magCenter
                            : juce::jlimit (0.0f, 1.0f, x + (x - 0.5f) * (-magCenter) * 2.0f);
}

MagnetEffects::Input MagnetEngine::effectInput (float amount, float t, float radius, float sample,
                                                float phase) const noexcept
{
    MagnetEffects::Input fx;
    // The amount sets both the effect's drive and its wet share; past +-1 the share passes 1 and the
    // mix no longer blends but extrapolates.
    fx.amount = std::clamp (amount, -MagnetEffects::maximumAmount, MagnetEffects::maximumAmount);
    fx.t = t;
    fx.driveRadius = radius;
    fx.sample = sample;
    fx.phase = phase;
    fx.frequency = frequency;
    fx.sampleRate = (float) sampleRate;
    return fx;
}

// Runs for each magnet within reach, even at an amount near 0; the threshold decides just what is
// counted. The harmonic gain handed over belongs to magnet m, so magnets do not share it.
float MagnetEngine::applyEffect (int m, float amount, float t, float r, float sample, float p) noexcept
{
    probe.hits.bend += std::abs (blocks[(size_t) m].shaping.bend) > offThreshold ? 1 : 0;
    probe.hits.fx += std::abs (amount) > offThreshold ? 1 : 0;
    return MagnetEffects::apply (blocks[(size_t) m].fxType, effectInput (amount, t, r, sample, p),
                                 harmonicGain[(size_t) m]);
}

float MagnetEngine::takeInput (float sample, float p, const LoopSettings& loop) noexcept
{
    // A non-finite input would poison the harmonic gains; it leaves the block as 0 anyway.
    float in = std::isfinite (sample) ? sample : 0.0f;
    probe.hits.inputSum += in;
    if (loop.noiseBefore)
    {
        in = noiseBeforeMagnets (in, p, loop.noise);
        // Charged to the same section as the stages after the magnets, so noise on either side
        // shows up under one heading.
        probe.laps.lap (sectionPostMagnet);
    }
    return in;
}

// Turns the summed displacement into the output. The order matters: straightening and anchors work
// on the shaped wave, noise is added on top of them, and the limit comes before the vertical
// transforms, whose result is not limited here.
float MagnetEngine::finishSample (float in, float displacement, float p, float q, int i,
                                  const LoopSettings& loop) noexcept
{
    probe.hits.displacement += std::abs (displacement);
    float out = in + displacement;

    if (hasGroupedMagnets && i < groupBufferLength)
    {
        // The two groups meet at their mean magnitude so neither side dominates.
        float& g0 = groupBuffers[0][(size_t) i];
        float& g1 = groupBuffers[1][(size_t) i];
        const float a0 = std::abs (g0), a1 = std::abs (g1);
        // Both groups must be above the floor, which keeps the divisions below away from zero and
        // leaves a lone group at its own level. With 0.6 and -0.2 the mean is 0.4, giving 0.4 and
        // -0.4: signs stay. This rewrites the group buffers alone, since out was already formed.
        if (a0 > groupBalanceFloor && a1 > groupBalanceFloor)
        {
            const float mean = 0.5f * (a0 + a1);
            g0 *= mean / a0;
            g1 *= mean / a1;
        }
    }

    probe.laps.lap (sectionMagnetForces);

    if (loop.straightening)
        out = Straighten::apply (out, p, loop.straighten, magnets, numMagnets);
    // Anchors take the position after the view, q, while the other stages here use the plain cycle
    // position p.
    if (loop.anchorMode)
        out = applyAnchors (out, q, i);
    if (loop.noiseAfter)
        out = noiseAfterMagnets (out, loop.noise);
    if (! displaySmoothing)
        out = juce::jlimit (-outputLimit, outputLimit, out);
    probe.laps.lap (sectionPostMagnet);

    if (loop.verticalOn)
    {
        out = applyVerticalTransforms (out, p, i);
        probe.laps.lap (sectionTransformsY);
    }

    if (loop.logZoom && i == 0)
        traceZoom (out, loop);
    return out;
}
//==============================================================================
// The per-sample form: the view and the moving entries read at each sample, then each magnet.
void MagnetEngine::shapeEachSample (float* buffer, int n, const LoopSettings& loop, const CallState& c) noexcept
{
    const auto& kept = keptSetup;
    // Zoom and centring start from the block values and are overwritten below just when their
    // entries are awake.
    SamplePoint s;
    s.zoomFactor = c.zoomFactor;
    s.magCenter = c.magCenter;
    double phase = loop.startPhase;
    // The phase advances in the loop header so that a sample skipped with continue still moves it
    // on.
    for (int i = 0; i < n; ++i, advancePhase (phase, loop.inc))
    {
        const auto sampleStart = probe.laps.last;
        s.i = i;
        s.p = (float) phase;
        // The buffer is indexed by i, but tracks and router buffers by the position in the whole
        // block: with an offset of 64, sample 3 reads place 67.
        s.position = subBlockOffset + i;
        // Published ahead of this sample's entry reads, and clamped to the router's buffer.
        if (links.currentSampleOut != nullptr)
            *links.currentSampleOut = juce::jlimit (0, ModulationRouter::sourceBufferSize - 1, s.position);

        s.q = loop.viewActive ? viewPhase (s.p) : s.p;
        // A sample outside the window is silent and skips everything after this, so it records no
        // magnet cycle and does not advance the noise generator.
        if (c.zoomOutWindow && outsideZoomWindow (s.p))
        {
            buffer[i] = 0.0f;
            continue;
        }
        probe.lap (sectionTransformsX);

        s.in = takeInput (buffer[i], s.p, loop);
        if (c.magZoomActive)
            s.zoomFactor = magnetZoomFactor (magZoomEntry->read());
        if (c.magCenterActive)
            s.magCenter = magCenterEntry->heldToKnob (magCenterEntry->read());
        // Must precede the magnets and finishSample, as both use the force, radius and shaping
        // values written here.
        for (int k = 0; k < kept.numRefresh; ++k)
            refreshActiveMagnetEntries (kept.refreshOrder[(size_t) k]);
        probe.lap (sectionParams);

        // An awake entry keeps the stage on even while its value passes through neutral, where the
        // formulas leave the position as it was.
        s.centring = std::abs (s.magCenter) > offThreshold || c.magCenterActive;
        s.zooming = std::abs (s.zoomFactor - 1.0f) > offThreshold || c.magZoomActive;
        // Guards the track reads; outside this range a magnet falls back on its block position and
        // level.
        s.tracked = s.position >= 0 && s.position < trackLength;
        s.j = cycleIndex (s.p, loop.length);

        float displacement = 0.0f;
        // Each magnet is given the same input and adds just its difference from it. With input 0.1
        // and magnets giving 0.3 and 0.0, the displacement is 0.2 - 0.1 = 0.1 and the sum 0.2.
        for (int k = 0; k < loop.numTaking; ++k)
            if (float sample = 0.0f; shapeMagnetAt (k, s, loop, sample))
                displacement += sample - s.in;

        buffer[i] = finishSample (s.in, displacement, s.p, s.q, i, loop);
        if (probe.laps.on)
            probe.laps.noteSample (sampleStart, i);
    }
}

// The loop's k-th magnet at one sample: false where its force is off. `out` receives the sample
// after the magnet and its copies, from the sample's input.
bool MagnetEngine::shapeMagnetAt (int k, const SamplePoint& s, const LoopSettings& loop, float& out) noexcept
{
    const int m = loop.order[k];
    auto& b = blocks[(size_t) m];
    // Tracks hold trackLength values per magnet, one magnet after another, so magnet 2 starts at 2
    // * trackLength.
    const size_t track = (size_t) m * trackLength;

    float x = (loop.xTrack != nullptr && s.tracked) ? loop.xTrack[track + (size_t) s.position] : b.x;
    if (b.numSlots > 0)
        x += slotSum (b, s.position, false);
    // Clamped after the slots are added, so the limit applies to the final position and not to its
    // parts.
    x = juce::jlimit (0.0f, 1.0f, x);
    if (loop.hasCache)
    {
        // Either way the phaseOffset member ends up holding the offset in use, so a later glide
        // starts from it.
        const float g = keptSetup.switches.phaseGlobalMoves ? globalPhaseOffset() : (phaseOffset = loop.steadyPhaseOffset);
        if (std::abs (g) > unityBand)
            x = wrapUnit (x - g);
    }

    float level = b.level;
    // A vertical track replaces the block's level: the height plus this voice's vertical slots is
    // clamped and converted again at each sample.
    if (loop.yTrack != nullptr && s.tracked)
        level = levelFor (juce::jlimit (0.0f, 1.0f, loop.yTrack[track + (size_t) s.position]
                                                        + (b.numSlots > 0 ? slotSum (b, s.position, true) : 0.0f)),
                          b.openDU);

    const float force = b.force;
    // Written as a negated comparison so that a NaN force also counts as off. The caller then adds
    // nothing, and out is left untouched.
    if (! (std::abs (force) >= offThreshold))
        return false;

    float xc = x;
    if (s.centring)
        xc = centredPosition (x, s.magCenter);
    float r = b.radius;
    if (s.zooming)
    {
        // Scales about the middle of the cycle, position and radius alike: factor 2 takes position
        // 0.6 to 0.7 and radius 0.1 to 0.2.
        xc = s.zoomFactor * (xc - 0.5f) + 0.5f;
        r = s.zoomFactor * b.radius;
    }

    const float base = s.in;
    float sample = base;
    const bool exact = (b.activeMask & (1u << pShape)) != 0;
    if (r > minimumEvaluatedRadius)
    {
        ++probe.hits.force;
        // Outside its reach a magnet leaves the sample as it is.
        if (const float t = reachOf (s.q, xc, r, loop.hardWall); t < 1.0f)
            sample = shapeWithin (m, s, xc, r, t, level, exact, loop);
    }
    else
    {
        // A radius too small to evaluate leaves the sample alone, but the copies below still run
        // and receive this floor instead of a smaller or NaN radius.
        r = minimumEvaluatedRadius;
    }
    probe.lap (sectionMagnetForces);

    // The record comes before the copies, so a tap never copies another tap or the mirror.
    magnetCycles[(size_t) m][(size_t) s.j] = sample - base;
    // The cycle has just been written, so this magnet's count starts over, even if the stored
    // difference was 0.
    zeroCycleSamples[(size_t) m] = 0;
    // Indexed by the place k in the loop's order, not by the magnet number m as the arrays around
    // it are.
    if (keptSetup.copiesMayRun[(size_t) k])
    {
        // Carries both x, before centring and zoom, and xc, after them, so the copies can start
        // from either.
        const MagnetSample at { m, s.p, x, xc, r, level, force, exact };
        applyPhaseMirror (at, sample);
        applyEchoTaps (at, sample);
    }
    probe.lap (sectionDelay);

    // Collects each group's differences; finishSample balances them once all magnets of this
    // sample are in.
    if (hasGroupedMagnets && s.i < groupBufferLength)
        groupBuffers[(size_t) groupRow (b.group)][(size_t) s.i] += sample - base;
    out = sample;
    return true;
}

// A magnet within reach t of the sample: its shaping, then its effect.
float MagnetEngine::shapeWithin (int m, const SamplePoint& s, float xc, float r, float t, float level, bool exact,
                                 const LoopSettings& loop) noexcept
{
    const auto& b = blocks[(size_t) m];
    float sample = shapedSample (m, b.shaping, s.q, xc, r, t, level, b.force, loop.absolute, s.in, loop.sameForm, exact);
    // Tracing follows magnet 0 alone, and close to its centre, to keep the log short.
    if (probe.logForce && m == 0 && t < forceLogReach)
        traceForce (m, s.q, xc, t, s.in, sample, level, exact);
    // An awake effect amount is read here and not in the refresh, so magnets out of reach skip the
    // read.
    const float amount = (b.activeMask & (1u << pFx)) != 0 ? magnetEntries[(size_t) m][pFx]->read() : b.fx;
    const float beforeEffect = sample;
    sample = applyEffect (m, amount, t, r, sample, s.p);
    if (probe.logEffects && t < effectLogReach && std::abs (amount) > offThreshold)
        traceEffect (m, beforeEffect, sample, level, t);
    return sample;
}
