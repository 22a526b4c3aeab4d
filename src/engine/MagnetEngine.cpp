#include "engine/MagnetEngine.h"
#include "engine/FastMath.h"
#include "engine/MagnetEffects.h"
#include "engine/Platform.h"
#include "processor/DebugLog.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr float activity = 0.001f;               // below this a value counts as off
constexpr float unity = 0.0001f;                 // view factors this close to 1 count as 1
constexpr float minimumEvaluatedRadius = 0.0001f;
constexpr float zoomOctaves = 4.0f;
constexpr float warpBase = 5.0f;
constexpr float maxZoomOut = 0.999f;
constexpr float magZoomInSlope = 2.0f;
constexpr float magZoomOutSlope = 9.0f;
constexpr float viewSmoothing = 0.3f;
constexpr float resolutionSteps = 31.0f;
constexpr float resolutionEdge = 0.01f;
constexpr float boxResolution = 0.99f;
constexpr float gateMargin = 0.98f;
constexpr float minimumBendRadius = 0.0001f;
constexpr float maximumBend = 10.0f;
constexpr float minimumBendSample = 0.0001f;
constexpr float groupBalanceFloor = 1.0e-7f;
constexpr double autoZoomSeconds = 0.05;
constexpr int displayClearPeriod = 150;
constexpr int healthLogPeriod = 30;
constexpr float profileSmoothing = 0.9f;
constexpr uint32_t noiseSeed = 12345u;
constexpr uint32_t lcgMultiplier = 1664525u;
constexpr uint32_t lcgIncrement = 1013904223u;
constexpr uint32_t noiseMask = 0x7FFFFFFFu;
constexpr float noiseScale = 1.0f / 2147483648.0f;

// Slot order of the per-magnet properties in the parameter cache.
constexpr int slotPropertyForce = 0, slotPropertySize = 1, slotPropertyPolarity = 2, slotPropertyShape = 3,
              slotPropertyResolution = 4, slotPropertyUpDown = 5, slotPropertyLeftRight = 6, slotPropertyPhase = 7,
              slotPropertySpeed = 8, slotPropertyFx = 10, slotPropertyUnfold = 11, slotPropertyBend = 12,
              slotPropertyDelay = 13, slotPropertyFeedback = 14;

// Sources that run per voice: the envelopes, and LFOs whose per-voice switch is on.
constexpr int firstLfoSource = 2;
constexpr int secondLfoSource = 5, lastLfoSource = 11;
constexpr int firstVoiceEnvelope = 14, lastVoiceEnvelope = 19;

inline float wrapUnit (float v) noexcept { return v - std::floor (v); }

// One sample on in the cycle. A negative frequency runs the phase backwards, so
// it is wrapped on both sides; anything that is not a phase restarts the cycle.
inline void advancePhase (double& p, double inc) noexcept
{
    p += inc;
    if (p >= 1.0 || p < 0.0)
        p -= std::floor (p);
    if (! (p >= 0.0 && p < 1.0))
        p = 0.0;
}

inline bool finite (float v) noexcept { return std::isfinite (v); }

std::atomic<int> healthCounter { 0 };   // shared by every engine: one line per 30 processed blocks in all

} // namespace

//==============================================================================
MagnetEngine::MagnetEngine() noexcept
{
    shapeTableKey.fill (noTableKey);
    harmonicGain.fill (MagnetEffects::initialHarmonicGain);
}

void MagnetEngine::bind (const Bindings& newBindings) noexcept
{
    links = newBindings;
    oscillator = links.oscillator;
    magnets = links.magnets;
    paramCache = links.paramCache;
    router = links.router;
    envRouter = links.router;

    for (auto& row : magnetEntries)
        row.fill (nullptr);
    leftRightEntries.fill (nullptr);
    upDownEntries.fill (nullptr);
    speedEntries.fill (nullptr);
    absoluteEntry = magZoomEntry = magCenterEntry = zoomXEntry = warpXEntry = centerXEntry = nullptr;
    zoomYEntry = centerYEntry = phaseGlobalEntry = straightenEntry = noiseLayerEntry = nullptr;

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
}

//==============================================================================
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
    for (auto& c : magnetCycles)
        c.fill (0.0f);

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

void MagnetEngine::processStereo (float* left, float* right, int numSamples) noexcept
{
    // The group-aware stereo split replaces this mono copy.
    SignalNode::processStereo (left, right, numSamples);
}

//==============================================================================
float MagnetEngine::profile (float t, float shape) noexcept
{
    if (! (t < 1.0f))
        return 0.0f;
    t = std::max (t, 0.0f);
    const float base = (1.0f - t) * (1.0f - t);

    if (std::abs (shape) < activity)
        return base;

    if (shape < 0.0f)
    {
        const float e = 7.0f * std::abs (shape) + 1.0f;
        const int k = (int) e;
        float power = base;
        for (int i = 1; i < k; ++i)
            power *= base;
        return power + (e - (float) k) * (power * base - power);
    }

    const float top = std::min (shape, 0.999f);
    const float u = 1.0f - base;
    return u < top ? 1.0f : 1.0f - (u - top) / (1.0f - top);
}

float MagnetEngine::profileAt (int magnet, float t, float shape, bool exact) const noexcept
{
    if (exact)
        return profile (t, shape);
    if (! (t < 1.0f))
        return 0.0f;

    const auto& table = shapeTables[(size_t) magnet];
    if (t <= 0.0f)
        return table[0];
    const float index = t * (float) (profileTableSize - 1);
    const int i = (int) index;
    if (i >= profileTableSize - 1)
        return table[profileTableSize - 1];
    return table[(size_t) i] + (index - (float) i) * (table[(size_t) i + 1] - table[(size_t) i]);
}

float MagnetEngine::levelFor (float y, bool openDU) noexcept
{
    if (! openDU)
        return 1.0f - 2.0f * y;
    float level = 2.0f - 4.0f * y;
    if (level > 1.0f)
        level = 2.0f - level;
    else if (level < -1.0f)
        level = -2.0f - level;
    return level;
}

float MagnetEngine::magnetZoomFactor (float zoom) noexcept
{
    if (zoom > activity)
        return 1.0f + magZoomInSlope * zoom;
    if (zoom < -activity)
        return 1.0f / (1.0f + magZoomOutSlope * std::abs (zoom));
    return 1.0f;
}

void MagnetEngine::setViewConstants (float zoomX, float warpX) noexcept
{
    if (zoomX > activity)
    {
        zoomReciprocal = 1.0f / std::exp2 (zoomOctaves * zoomX);
        zoomOut = 0.0f;
    }
    else if (zoomX < -activity)
    {
        zoomReciprocal = 1.0f;
        zoomOut = std::exp2 (zoomOctaves * zoomX);
    }
    else
    {
        zoomReciprocal = 1.0f;
        zoomOut = 0.0f;
    }
    warpPower = std::abs (warpX) > activity ? std::pow (warpBase, warpX) : 1.0f;
}

//==============================================================================
float MagnetEngine::evaluateForce (int magnet, const Shaping& s, float q, float xc, float r, float level, float force,
                                   float absolute, float base, bool hardWall, bool sameForm, bool exact,
                                   float& tOut) const noexcept
{
    float d = std::abs (q - xc);
    if (! hardWall && d > 0.5f)
        d = 1.0f - d;
    const float t = d / r;
    tOut = t;
    if (! (t < 1.0f))
        return base;

    float tp = t;
    const bool unfolded = std::abs (s.unfold) > activity;
    if (unfolded)
    {
        float offset = q - xc;
        if (offset > 0.5f)
            offset -= 1.0f;
        else if (offset < -0.5f)
            offset += 1.0f;
        offset = juce::jlimit (-1.0f, 1.0f, offset / r);
        tp = std::min (std::abs (offset - s.unfold), 1.0f);
    }

    float p;
    if (! sameForm && s.polarity >= activity)
    {
        // The peak sits on a ring at polarity / 2 of the radius.
        const float k = s.polarity * 0.5f;
        const float w = std::max (k, 1.0f - k);
        p = profileAt (magnet, std::abs (tp - k) / w, s.shape, exact);
    }
    else
    {
        p = profileAt (magnet, tp, s.shape, exact);
    }

    const float blend = std::min (2.0f * std::abs (s.phase), 1.0f) * std::min (2.0f * r, 1.0f);
    if (blend > activity)
        p = FastMath::cos (tp * MagnetEffects::halfPi) * blend + (1.0f - blend) * p;

    float v;
    if (s.resolution <= resolutionEdge)
    {
        v = force * p;
        if (s.resolution < -resolutionEdge
            && ! (std::abs (s.resolution) * std::abs (force) * std::max (s.polarity, 1.0f - s.polarity) * gateMargin
                  <= std::abs (v)))
            v = 0.0f;
    }
    else
    {
        const float steps = (1.0f - s.resolution) * resolutionSteps + 1.0f;
        p = std::max (std::floor (steps * p + 0.5f) / steps, 1.0f / steps);
        if (unfolded)
        {
            const float soft = std::abs (s.unfold) * s.resolution;
            p = (1.0f - tp) * soft + (1.0f - soft) * p;
        }
        if (s.resolution > boxResolution && s.shape < -activity && tp < std::abs (s.shape))
            p *= tp / std::abs (s.shape);
        v = force * p;
    }

    float y = base + absolute * level * (2.0f * v / std::abs (force) - 1.0f) + (1.0f - absolute) * v * (level - base);

    if (std::abs (s.bend) > activity && std::abs (y) > minimumBendSample)
    {
        // Circular bending: the sample is moved along a quarter circle.
        const float a = std::abs (y);
        const float e = std::min (a, 1.0f);
        const float h = std::sqrt (2.0f * e - e * e);
        const float amount = std::abs (s.bend);
        float r2 = amount <= 0.5f ? a + 2.0f * amount * (h - a)
                                  : h + (2.0f * amount - 1.0f) * (std::sqrt (2.0f * h - h * h) - h);
        if (s.bend <= 0.0f)
            r2 = y * y / std::max (r2, minimumBendRadius);
        r2 = std::min (r2, maximumBend);
        if (! finite (r2))
            r2 = a;
        y = y >= 0.0f ? r2 : -r2;
    }
    return y;
}

float MagnetEngine::computeMagnetDisp (int magnet, float phase, float base, float x, float radius, float level,
                                       float force, float absolute, bool hardWall, bool sameForm,
                                       bool exactShape) const noexcept
{
    if (magnets == nullptr || magnet < 0 || magnet >= numMagnets || ! magnets[magnet].exists
        || ! (radius > minimumEvaluatedRadius) || ! (std::abs (force) >= activity))
        return 0.0f;

    const auto& record = magnets[magnet];
    Shaping s;
    s.polarity = record.polarity;
    s.shape = record.shape;
    s.resolution = record.resolution;
    s.phase = record.phase;
    s.unfold = record.unfold;
    s.bend = record.bend;

    float t = 0.0f;
    return evaluateForce (magnet, s, phase, x, radius, level, force, absolute, base, hardWall, sameForm, exactShape, t)
           - base;
}

float MagnetEngine::applySampleForce (float sample, float phase, bool wrap) const noexcept
{
    if (magnets == nullptr)
        return sample;

    float zf = 1.0f, c = 0.0f;
    if (paramCache != nullptr)
    {
        if (magCenterEntry != nullptr)
            c = magCenterEntry->value;
        if (magZoomEntry != nullptr)
            zf = magnetZoomFactor (magZoomEntry->value);
    }

    float y = sample;
    for (int m = 0; m < numMagnets; ++m)
    {
        const auto& record = magnets[m];
        const float force = record.force;
        if (! record.exists || record.muted || ! (std::abs (force) >= activity))
            continue;

        float x = record.x;
        const float radius = record.radius;
        float r = radius;
        if (paramCache != nullptr)
        {
            if (std::abs (c) > activity)
                x = c > 0.0f ? x + (0.5f - x) * c : juce::jlimit (0.0f, 1.0f, x + (x - 0.5f) * (-c) * 2.0f);
            x = zf * (x - 0.5f) + 0.5f;
            r = std::max (zf * radius, minimumEvaluatedRadius);
        }

        float d = std::abs (phase - x);
        if (wrap && d > 0.5f)
            d = 1.0f - d;
        const float t = r > minimumEvaluatedRadius ? d / r : 999.0f;
        if (! (t < 1.0f))
            continue;

        Shaping s;
        s.polarity = record.polarity;
        s.shape = record.shape;
        s.resolution = record.resolution;

        float p;
        if (s.polarity >= activity)
        {
            const float k = s.polarity * 0.5f;
            p = profile (std::abs (t - k) / std::max (k, 1.0f - k), s.shape);
        }
        else
        {
            p = profile (t, s.shape);
        }

        float v;
        if (s.resolution <= resolutionEdge)
        {
            v = force * p;
            if (s.resolution < -resolutionEdge
                && ! (std::abs (s.resolution) * std::abs (force) * std::max (s.polarity, 1.0f - s.polarity)
                          * gateMargin <= std::abs (v)))
                v = 0.0f;
        }
        else
        {
            const float steps = (1.0f - s.resolution) * resolutionSteps + 1.0f;
            p = std::max (std::floor (steps * p + 0.5f) / steps, 1.0f / steps);
            if (s.resolution > boxResolution && s.shape < -activity && t < std::abs (s.shape))
                p *= t / std::abs (s.shape);
            v = force * p;
        }

        const float level = levelFor (record.y, record.openDU);
        y = y + v * (level - y);

        MagnetEffects::Input in;
        in.amount = (paramCache != nullptr && magnetEntries[(size_t) m][pFx] != nullptr)
                        ? magnetEntries[(size_t) m][pFx]->value
                        : fxFallback[(size_t) m];
        in.t = t;
        in.driveRadius = radius;
        in.sample = y;
        in.phase = phase;
        in.frequency = frequency;
        in.sampleRate = (float) sampleRate;
        y = MagnetEffects::applyReduced (record.fxType, in);
    }
    return y;
}

//==============================================================================
float MagnetEngine::readBlockValue (ParamCacheEntry* entry, float fallback, bool& isActive) noexcept
{
    if (paramCache == nullptr || entry == nullptr)
    {
        isActive = false;
        return fallback;
    }
    const float v = entry->readImmediate();
    isActive = entry->active;
    return v;
}

float MagnetEngine::globalPhaseOffset() noexcept
{
    if (paramCache == nullptr || phaseGlobalEntry == nullptr)
        return 0.0f;

    if (! view.phaseGlobalActive)
    {
        phaseOffset = view.phaseGlobal;
        return phaseOffset;
    }

    const float v = phaseGlobalEntry->read();
    if (v == phaseGlobalEntry->rawValue)
    {
        // Knob moves glide for a while, then the offset follows at once.
        if (phaseOffsetRamp < BufferOscillator::phaseOffsetRampLength)
        {
            ++phaseOffsetRamp;
            phaseOffset += (v - phaseOffset) * BufferOscillator::phaseOffsetGlide;
        }
        else
        {
            phaseOffset = v;
        }
    }
    else
    {
        phaseOffsetRamp = 0;
        phaseOffset = v;
    }
    return phaseOffset;
}

void MagnetEngine::refreshActiveMagnetEntries (int m) noexcept
{
    auto& b = blocks[(size_t) m];
    auto& record = magnets[m];
    const auto& entries = magnetEntries[(size_t) m];
    const uint32_t mask = b.activeMask;

    if (mask & (1u << pForce))      { b.force = entries[pForce]->read(); record.force = b.force; }
    if (mask & (1u << pSize))       { b.radius = MagnetData::radiusForSize (entries[pSize]->read()); record.radius = b.radius; }
    if (mask & (1u << pPolarity))   { b.shaping.polarity = MagnetData::polarityFromParameter (entries[pPolarity]->read());
                                      record.polarity = b.shaping.polarity; }
    if (mask & (1u << pShape))      { b.shaping.shape = entries[pShape]->read(); record.shape = b.shaping.shape; }
    if (mask & (1u << pResolution)) { b.shaping.resolution = entries[pResolution]->read(); record.resolution = b.shaping.resolution; }
    if (mask & (1u << pPhase))      { b.shaping.phase = entries[pPhase]->read(); record.phase = b.shaping.phase; }
    if (mask & (1u << pUnfold))     { b.shaping.unfold = entries[pUnfold]->read(); record.unfold = b.shaping.unfold; }
    if (mask & (1u << pBend))       { b.shaping.bend = entries[pBend]->read(); record.bend = b.shaping.bend; }
    if (mask & (1u << pDelay))      b.delay = entries[pDelay]->read();
    if (mask & (1u << pFeedback))   b.feedback = entries[pFeedback]->read();
}

void MagnetEngine::collectVoiceSlots() noexcept
{
    for (auto& b : blocks)
        b.numSlots = 0;

    if (links.isDisplay || links.posMods == nullptr || router == nullptr)
        return;

    int used = 0;
    for (int m = 0; m < numMagnets; ++m)
    {
        const auto& record = magnets[m];
        auto& b = blocks[(size_t) m];
        b.firstSlot = used;
        if (! record.exists || record.heldByMouse)
            continue;

        for (const auto& slot : links.posMods[m].slots)
        {
            const int source = slot.source;
            if (! slot.active || source < 0)
                continue;
            const bool envelope = source == 0 || source == 1 || (source >= firstVoiceEnvelope && source <= lastVoiceEnvelope);
            int lfo = -1;
            if (source == firstLfoSource)
                lfo = 0;
            else if (source >= secondLfoSource && source <= lastLfoSource)
                lfo = source - secondLfoSource + 1;
            const bool perVoiceLfo = lfo >= 0 && router->lfoPerVoice[(size_t) lfo];
            if (! envelope && ! perVoiceLfo)
                continue;

            voiceSlots[(size_t) used++] = { source, slot.endX - slot.startX, slot.endY - slot.startY };
            ++b.numSlots;
        }
    }
}

void MagnetEngine::rebuildProfileTables() noexcept
{
    for (int m = 0; m < numMagnets; ++m)
    {
        if (! magnets[m].exists)
            continue;
        const float shape = magnets[m].shape;
        if (shape == shapeTableKey[(size_t) m])
            continue;
        auto& table = shapeTables[(size_t) m];
        for (int i = 0; i < profileTableSize; ++i)
            table[(size_t) i] = profile ((float) i / (float) (profileTableSize - 1), shape);
        shapeTableKey[(size_t) m] = shape;
    }
}

void MagnetEngine::clearInactiveMagnetCycles() noexcept
{
    for (int m = 0; m < numMagnets; ++m)
    {
        const auto& record = magnets[m];
        if (! record.exists || record.muted || record.anchored)
            std::fill_n (magnetCycles[(size_t) m].begin(), cycleLength, 0.0f);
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
                           && (std::abs (record.phase) > activity
                               || (std::abs (record.delay) > activity && std::abs (record.feedback) > activity));
        if (! keeps)
            std::fill_n (magnetCycles[(size_t) m].begin(), cycleLength, 0.0f);
    }
}

void MagnetEngine::linkOscillatorView() noexcept
{
    zoomOutRepeatByte = links.zoomOutRepeat != nullptr && links.zoomOutRepeat->load() ? 1 : 0;
    oscillator->wrapEnabled = links.zoomOutRepeat != nullptr ? &zoomOutRepeatByte : nullptr;
    oscillator->zoomIn = zoomReciprocal;
    oscillator->zoomOut = zoomOut;
    oscillator->warpPower = warpPower;
    oscillator->warpCenter = view.centerX;

    if (paramCache != nullptr)
    {
        oscillator->warpCenterEntry = centerXEntry;
        oscillator->warpZoomEntry = zoomXEntry;
        oscillator->warpShapeEntry = warpXEntry;
        oscillator->centerFromEntry = view.centerXActive ? 1 : 0;
        oscillator->zoomFromEntry = view.zoomXActive ? 1 : 0;
        oscillator->warpFromEntry = view.warpXActive ? 1 : 0;
    }
    else
    {
        oscillator->warpCenterEntry = oscillator->warpZoomEntry = oscillator->warpShapeEntry = nullptr;
        oscillator->centerFromEntry = oscillator->zoomFromEntry = oscillator->warpFromEntry = 0;
    }
}

void MagnetEngine::captureCycle (const float* buffer, int numSamples, double inc) noexcept
{
    double p = oscillator->phase - (double) (numSamples - 1) * inc;
    p -= std::floor (p);
    if (! (p >= 0.0 && p < 1.0))
        p = 0.0;

    const int length = cycleLength;
    for (int i = 0; i < numSamples; ++i)
    {
        const int j = std::min ((int) ((double) length * p), length - 1);
        cycle[(size_t) j] = cycleCopy[(size_t) j] = buffer[i];
        advancePhase (p, inc);
    }
}

void MagnetEngine::guardOutput (float* buffer, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float v = buffer[i];
        buffer[i] = finite (v) ? juce::jlimit (-1.0f, 1.0f, v) : 0.0f;
    }
}

void MagnetEngine::logHealth (const float* buffer, int numSamples) noexcept
{
    if (! DebugLog::masterEnabled.load (std::memory_order_relaxed) || ! DebugLog::wants ("freeze"))
        return;
    if (healthCounter.fetch_add (1, std::memory_order_relaxed) % healthLogPeriod != 0)
        return;

    int denormals = 0, nonFinite = 0;
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const float v = buffer[i];
        if (! finite (v))
            ++nonFinite;
        else
        {
            if (v != 0.0f && std::abs (v) < std::numeric_limits<float>::min())
                ++denormals;
            lo = std::min (lo, v);
            hi = std::max (hi, v);
        }
    }
    DebugLog::log ("freeze", "  HEALTH: bufDenorm=" + juce::String (denormals) + " bufNanInf=" + juce::String (nonFinite)
                                 + " range=[" + juce::String (lo) + "," + juce::String (hi) + "]"
                                 + " nSamp=" + juce::String (numSamples) + " cycLen=" + juce::String (cycleLength)
                                 + " thermal=" + juce::String (Platform::thermalLevel()));
}

//==============================================================================
void MagnetEngine::process (float* buffer, int numSamples) noexcept
{
    if (oscillator == nullptr || links.magnets == nullptr)
    {
        sectionMicros[sectionForces] = sectionMicros[sectionPreFilter] = sectionMicros[sectionTransformsX] = 0.0f;
        return;
    }
    if (numSamples <= 0)
        return;

    const int n = numSamples;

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

    hasGroupedMagnets = false;
    for (int m = 0; m < numMagnets; ++m)
        hasGroupedMagnets = hasGroupedMagnets || (magnets[m].exists && ! magnets[m].muted && magnets[m].group >= 0);
    const int groupSamples = std::min (n, groupBufferLength);
    if (hasGroupedMagnets)
        for (auto& g : groupBuffers)
            std::fill_n (g.begin(), groupSamples, 0.0f);

    const double cycleRatio = sampleRate / (double) frequency;
    cycleLength = cycleRatio >= (double) maxCycleLength ? maxCycleLength : (cycleRatio >= 2.0 ? (int) cycleRatio : 1);
    const int length = cycleLength;

    if (paramCache != nullptr)
    {
        oscillator->phaseOffsetEntry = phaseGlobalEntry;
    }
    else
    {
        oscillator->phaseOffsetEntry = nullptr;
        oscillator->phaseOffset = 0.0f;
    }

    clearInactiveMagnetCycles();
    if (links.isDisplay)
        clearDisplayMagnetCycles();

    const bool hardWall = links.hardWall != nullptr && links.hardWall->load();
    const bool sameForm = links.sameForm != nullptr && links.sameForm->load();

    bool absoluteActive = false, magZoomActive = false, magCenterActive = false;
    const float absolute = readBlockValue (absoluteEntry, 0.0f, absoluteActive);
    float magZoom = readBlockValue (magZoomEntry, 0.0f, magZoomActive);
    float magCenter = readBlockValue (magCenterEntry, 0.0f, magCenterActive);
    if (paused)
    {
        magZoom = magCenter = 0.0f;
        magZoomActive = magCenterActive = false;
    }
    float zf = magnetZoomFactor (magZoom);

    if (envRouter != nullptr && paramCache != nullptr)
    {
        bool reversed[numMagnets];
        for (int m = 0; m < numMagnets; ++m)
            reversed[m] = magnets[m].reversed;
        paramCache->forwardMacroModulation (*envRouter, reversed);
    }

    // Block values of every existing magnet's entries, copied into the records.
    for (int m = 0; m < numMagnets; ++m)
    {
        auto& record = magnets[m];
        auto& b = blocks[(size_t) m];
        b.activeMask = 0;
        if (! record.exists)
            continue;

        if (paramCache != nullptr)
        {
            float values[numProperties];
            for (int p = 0; p < numProperties; ++p)
            {
                bool isActive = false;
                values[p] = readBlockValue (magnetEntries[(size_t) m][(size_t) p], 0.0f, isActive);
                b.activeMask |= isActive ? (1u << p) : 0u;
            }
            record.force = values[pForce];
            record.radius = MagnetData::radiusForSize (values[pSize]);
            record.polarity = MagnetData::polarityFromParameter (values[pPolarity]);
            record.shape = values[pShape];
            record.resolution = values[pResolution];
            record.phase = values[pPhase];
            record.unfold = values[pUnfold];
            record.bend = values[pBend];
            record.delay = values[pDelay];
            record.feedback = values[pFeedback];
            b.fx = values[pFx];
        }
        else
        {
            b.fx = fxFallback[(size_t) m];
        }

        b.force = record.force;
        b.radius = record.radius;
        b.shaping = { record.polarity, record.shape, record.resolution, record.phase, record.unfold, record.bend };
        b.delay = record.delay;
        b.feedback = record.feedback;
        b.x = record.x;
        b.fxType = record.fxType;
        b.group = record.group;
        b.openDU = record.openDU;
    }

    // Globals; one read each.
    auto readGlobal = [this] (ParamCacheEntry* entry, bool& isActive) noexcept
    {
        if (paramCache == nullptr || entry == nullptr)
        {
            isActive = false;
            return 0.0f;
        }
        const float v = entry->read();
        isActive = entry->active;
        return v;
    };
    view.phaseGlobal = readGlobal (phaseGlobalEntry, view.phaseGlobalActive);
    view.centerX = readGlobal (centerXEntry, view.centerXActive);
    view.zoomX = readGlobal (zoomXEntry, view.zoomXActive);
    view.warpX = readGlobal (warpXEntry, view.warpXActive);
    view.centerY = readGlobal (centerYEntry, view.centerYActive);
    view.zoomY = readGlobal (zoomYEntry, view.zoomYActive);
    if (displaySmoothing)
    {
        float* values[5] = { &view.centerX, &view.zoomX, &view.warpX, &view.centerY, &view.zoomY };
        for (size_t k = 0; k < smoothedView.size(); ++k)
        {
            smoothedView[k] += (*values[k] - smoothedView[k]) * viewSmoothing;
            *values[k] = smoothedView[k];
        }
    }

    setViewConstants (view.zoomX, view.warpX);

    double inc = (double) frequency / sampleRate;
    if (! std::isfinite (inc))
        inc = 0.0;
    double p0 = oscillator->phase - (double) (n - 1) * inc;
    p0 -= std::floor (p0);
    if (! (p0 >= 0.0 && p0 < 1.0))
        p0 = 0.0;

    linkOscillatorView();

    // Activity: an entry that moves counts, so a modulated value near 0 at block start cannot skip the block.
    constexpr uint32_t activityMask = (1u << pForce) | (1u << pFx) | (1u << pBend) | (1u << pPhase) | (1u << pUnfold)
                                      | (1u << pDelay) | (1u << pFeedback);
    bool anyMagnetActive = false, anchorMode = false;
    int order[numMagnets];
    int numTaking = 0;
    for (int m = 0; m < numMagnets; ++m)
    {
        const auto& record = magnets[m];
        if (! record.exists || record.muted)
            continue;
        const auto& b = blocks[(size_t) m];
        const bool active = std::abs (b.force) > activity
                            || (std::abs (b.delay) > activity && std::abs (b.feedback) > activity)
                            || std::abs (b.shaping.bend) > activity
                            || std::max ({ std::abs (b.fx), std::abs (b.shaping.phase), std::abs (b.shaping.unfold) }) > activity
                            || (b.activeMask & activityMask) != 0;
        anyMagnetActive = anyMagnetActive || active || record.anchored;
        anchorMode = anchorMode || record.anchored;
        if (! record.anchored)
            order[numTaking++] = m;
    }

    bool straightenActive = false, noiseActive = false;
    const float straighten = readBlockValue (straightenEntry, 0.0f, straightenActive);
    const float noise = readBlockValue (noiseLayerEntry, 0.0f, noiseActive);

    auto within = [] (float v) noexcept { return std::abs (v) <= activity; };
    const bool viewEntriesActive = view.phaseGlobalActive || view.centerXActive || view.zoomXActive
                                   || view.warpXActive || view.centerYActive || view.zoomYActive;
    if (! anyMagnetActive && ! viewEntriesActive && within (view.phaseGlobal) && within (view.centerX)
        && within (view.zoomX) && within (view.warpX) && within (view.centerY) && within (view.zoomY)
        && within (straighten) && within (noise))
    {
        sectionMicros[sectionForces] = sectionMicros[sectionPreFilter] = sectionMicros[sectionTransformsX] = 0.0f;
        // Finite in-range input passes bit for bit; what would poison the later stages does not.
        guardOutput (buffer, n);
        if (postStage != nullptr)
            postStage->process (buffer, n);
        captureCycle (buffer, n, inc);
        magnets = links.magnets;
        return;
    }

    const bool profiling = links.profileSwitch != nullptr && links.profileSwitch->load();
    const auto startTime = profiling ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();

    const bool autoZoomOn = links.autoZoom != nullptr && links.autoZoom->load();
    const bool centerYOn = view.centerYActive || std::abs (view.centerY) > activity;
    const bool zoomYOn = view.zoomYActive || std::abs (view.zoomY) > activity;
    const bool viewActive = view.centerXActive || std::abs (view.centerX) > activity || view.zoomXActive
                            || std::abs (zoomReciprocal - 1.0f) > unity || zoomOut > unity || view.warpXActive
                            || std::abs (warpPower - 1.0f) > unity;
    gateFlags[gateWarp] = viewActive;
    gateFlags[gateCenterY] = centerYOn;
    gateFlags[gateZoomY] = zoomYOn;
    gateFlags[gateAutoZoom] = autoZoomOn;
    gateFlags[gateStraighten] = std::abs (straighten) > activity;
    gateFlags[gateNoisePost] = noise > activity;
    gateFlags[gateNoisePre] = noise < -activity;
    gateFlags[gateSplit] = hasGroupedMagnets;

    rebuildProfileTables();
    collectVoiceSlots();

    // Block levels, from the display engine's y track at the sub-block's start when it is followed.
    const bool followTracks = ! links.isDisplay;
    const float* xTrack = followTracks ? links.positionXTrack : nullptr;
    const float* yTrack = followTracks ? links.positionYTrack : nullptr;
    const int firstPosition = subBlockOffset;
    auto slotSum = [this] (const MagnetBlock& b, int position, bool vertical) noexcept
    {
        float sum = 0.0f;
        const int index = juce::jlimit (0, ModulationRouter::sourceBufferSize - 1, position);
        for (int k = 0; k < b.numSlots; ++k)
        {
            const auto& slot = voiceSlots[(size_t) (b.firstSlot + k)];
            sum += (vertical ? slot.dy : slot.dx) * router->sourceSample (slot.source, index);
        }
        return sum;
    };
    for (int k = 0; k < numTaking; ++k)
    {
        const int m = order[k];
        auto& b = blocks[(size_t) m];
        float y = magnets[m].y;
        if (yTrack != nullptr && firstPosition >= 0 && firstPosition < trackLength)
            y = juce::jlimit (0.0f, 1.0f, yTrack[(size_t) m * trackLength + (size_t) firstPosition] + slotSum (b, firstPosition, true));
        b.level = levelFor (y, b.openDU);
    }

    prepareEchoRows();

    const bool zoomOutWindow = zoomOut > unity && zoomOut < maxZoomOut && links.zoomOutRepeat != nullptr
                               && ! links.zoomOutRepeat->load();
    const bool noiseBefore = noise < -activity;
    const bool noiseAfter = noise > activity;
    const bool straightening = std::abs (straighten) > activity;
    const float sr = (float) sampleRate;
    const bool hasCache = paramCache != nullptr;

    // Magnets whose entries move: their values are re-read every sample.
    int refreshOrder[numMagnets];
    int numRefresh = 0;
    for (int m = 0; m < numMagnets; ++m)
        if (magnets[m].exists && (blocks[(size_t) m].activeMask & ~(1u << pFx)) != 0)
            refreshOrder[numRefresh++] = m;

    double phase = p0;
    for (int i = 0; i < n; ++i)
    {
        const float p = (float) phase;
        const int position = subBlockOffset + i;
        if (links.currentSampleOut != nullptr)
            *links.currentSampleOut = juce::jlimit (0, ModulationRouter::sourceBufferSize - 1, position);

        float q = p;
        if (viewActive)
        {
            if (view.centerXActive)
                view.centerX = centerXEntry->read();
            if (view.zoomXActive || view.warpXActive)
            {
                if (view.zoomXActive)
                    view.zoomX = zoomXEntry->read();
                if (view.warpXActive)
                    view.warpX = warpXEntry->read();
                setViewConstants (view.zoomX, view.warpX);
            }
            q = warpPhaseInline (p, view.centerX, zoomReciprocal, warpPower, zoomOut, true);
        }

        if (zoomOutWindow)
        {
            const float u = warpPhaseInline (p, view.centerX, 1.0f, 1.0f, 0.0f, false);
            const float w = (u - (0.5f - 0.5f * zoomOut)) / zoomOut;
            if (w < 0.0f || w > 1.0f)
            {
                buffer[i] = 0.0f;
                advancePhase (phase, inc);
                continue;
            }
        }

        // A non-finite input would poison the harmonic gains; it leaves the block as 0 anyway.
        float in = buffer[i];
        if (! finite (in))
            in = 0.0f;

        if (noiseBefore)
            applyNoiseBeforeMagnets (in, p);

        if (magZoomActive)
            zf = magnetZoomFactor (magZoomEntry->read());
        if (magCenterActive)
            magCenter = magCenterEntry->read();
        for (int k = 0; k < numRefresh; ++k)
            refreshActiveMagnetEntries (refreshOrder[k]);

        const bool centring = std::abs (magCenter) > activity || magCenterActive;
        const bool zooming = std::abs (zf - 1.0f) > activity || magZoomActive;
        const bool tracked = position >= 0 && position < trackLength;
        int j = (int) ((float) length * p);  // p < 1, so at most one length over after rounding
        if (j >= length)
            j -= length;

        float displacement = 0.0f;
        for (int k = 0; k < numTaking; ++k)
        {
            const int m = order[k];
            auto& b = blocks[(size_t) m];

            float x = (xTrack != nullptr && tracked) ? xTrack[(size_t) m * trackLength + (size_t) position] : b.x;
            if (b.numSlots > 0)
                x += slotSum (b, position, false);
            x = juce::jlimit (0.0f, 1.0f, x);

            if (hasCache)
            {
                const float g = globalPhaseOffset();
                if (std::abs (g) > unity)
                    x = wrapUnit (x - g);
            }

            float level = b.level;
            if (yTrack != nullptr && tracked)
                level = levelFor (juce::jlimit (0.0f, 1.0f, yTrack[(size_t) m * trackLength + (size_t) position]
                                                                + (b.numSlots > 0 ? slotSum (b, position, true) : 0.0f)),
                                  b.openDU);

            const float force = b.force;
            if (! (std::abs (force) >= activity))
                continue;

            float xc = x;
            if (centring)
                xc = magCenter > 0.0f ? x + (0.5f - x) * magCenter
                                      : juce::jlimit (0.0f, 1.0f, x + (x - 0.5f) * (-magCenter) * 2.0f);
            float r = b.radius;
            if (zooming)
            {
                xc = zf * (xc - 0.5f) + 0.5f;
                r = zf * b.radius;
            }

            const float base = in;
            float sample = base;
            if (r > minimumEvaluatedRadius)
            {
                float t = 1.0f;
                const bool exact = (b.activeMask & (1u << pShape)) != 0;
                sample = evaluateForce (m, b.shaping, q, xc, r, level, force, absolute, base, hardWall, sameForm, exact, t);

                if (t < 1.0f)
                {
                    MagnetEffects::Input fx;
                    fx.amount = (b.activeMask & (1u << pFx)) != 0 ? magnetEntries[(size_t) m][pFx]->read() : b.fx;
                    fx.t = t;
                    fx.driveRadius = r;
                    fx.sample = sample;
                    fx.phase = p;
                    fx.frequency = frequency;
                    fx.sampleRate = sr;
                    sample = MagnetEffects::apply (b.fxType, fx, harmonicGain[(size_t) m]);
                }
            }
            else
            {
                r = minimumEvaluatedRadius;
            }

            magnetCycles[(size_t) m][(size_t) j] = sample - base;
            applyPhaseMirror (m, sample, p, x, r);
            applyEchoTaps (m, sample, p, x, r);

            if (hasGroupedMagnets && i < groupBufferLength)
                groupBuffers[(size_t) (b.group == 0 ? 0 : (b.group == 1 ? 1 : 2))][(size_t) i] += sample - base;

            displacement += sample - in;
        }

        float out = in + displacement;

        if (hasGroupedMagnets && i < groupBufferLength)
        {
            // The two groups meet at their mean magnitude so neither side dominates.
            float& g0 = groupBuffers[0][(size_t) i];
            float& g1 = groupBuffers[1][(size_t) i];
            const float a0 = std::abs (g0), a1 = std::abs (g1);
            if (a0 > groupBalanceFloor && a1 > groupBalanceFloor)
            {
                const float mean = 0.5f * (a0 + a1);
                g0 *= mean / a0;
                g1 *= mean / a1;
            }
        }

        if (straightening)
            applyStraighten (out, p);
        if (anchorMode)
            applyAnchors (out, p);
        if (noiseAfter)
            applyNoiseAfterMagnets (out, p);
        if (! displaySmoothing)
            out = juce::jlimit (-outputLimit, outputLimit, out);
        if (centerYOn || zoomYOn || autoZoomOn)
            applyVerticalTransforms (out, i);

        buffer[i] = out;

        advancePhase (phase, inc);
    }

    applyPostMagnetShaping();
    logHealth (buffer, n);
    guardOutput (buffer, n);

    if (profiling)
    {
        const auto micros = std::chrono::duration<float, std::micro> (std::chrono::steady_clock::now() - startTime).count();
        sectionMicros[sectionForces] = profileSmoothing * sectionMicros[sectionForces] + (1.0f - profileSmoothing) * micros;
    }

    if (postStage != nullptr)
        postStage->process (buffer, n);
    captureCycle (buffer, n, inc);
    magnets = links.magnets;
}

void MagnetEngine::updatePosition (int numSamples, bool actionOn) noexcept
{
    juce::ignoreUnused (actionOn);
    if (links.magnets == nullptr)
        return;

    const int n = juce::jlimit (0, trackLength, numSamples);
    for (int m = 0; m < numMagnets; ++m)
    {
        const auto& magnet = links.magnets[m];
        const float x = magnet.x, y = magnet.y;
        std::fill_n (positionX.data() + (size_t) m * trackLength, n, x);
        std::fill_n (positionY.data() + (size_t) m * trackLength, n, y);
    }
}
