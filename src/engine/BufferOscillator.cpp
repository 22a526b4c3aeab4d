#include "engine/BufferOscillator.h"
#include "engine/BufferOscillatorKernels.h"
#include "engine/CpuFeatures.h"
#include "engine/WaveShapes.h"
#include "processor/ParamCache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace
{
using handover::loadElement;
using handover::storeElement;

using Table = std::array<float, BufferOscillator::tableSize>;

// The deterministic shapes, computed once at start-up: a fill only copies them,
// so a host moving the shape costs every voice a copy rather than 2048 sines.
struct ShapeTables
{
    static constexpr int first = BufferOscillator::sine;
    static constexpr int last = BufferOscillator::pulse;

    ShapeTables() noexcept
    {
        for (int shape = first; shape <= last; ++shape)
            for (int i = 0; i < BufferOscillator::tableSize; ++i)
                tables[(size_t) (shape - first)][(size_t) i]
                    = WaveShapes::oscillator ((float) i / (float) BufferOscillator::tableSize, shape);
    }

    std::array<Table, last - first + 1> tables {};
};

const ShapeTables shapeTables;

// Noise that never locks: every fill takes a key of its own from a process-wide
// counter and hashes each point's index with it, so points are independent and
// uniform, and no two fills, on any thread, give the same table.
std::atomic<uint64_t> noiseFills { 0 };

inline uint64_t mix64 (uint64_t z) noexcept   // splitmix64's finaliser
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline uint32_t mix32 (uint32_t x) noexcept   // a 32-bit integer hash with full avalanche
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x ^ (x >> 16);
}

// The top 24 bits as a float in -1..1 (1 itself excluded), every value equally likely.
inline float bipolarFromBits (uint32_t bits) noexcept
{
    constexpr float step = 2.0f / 16777216.0f;   // 2 / 2^24
    return (float) (bits >> 8) * step - 1.0f;
}
} // namespace

void BufferOscillator::fillShape (Shape s) noexcept
{
    shape = s;

    if (s >= ShapeTables::first && s <= ShapeTables::last)
    {
        const auto& source = shapeTables.tables[(size_t) (s - ShapeTables::first)];
        for (int i = 0; i < tableSize; ++i)
            storeElement (table[(size_t) i], source[(size_t) i]);
        return;
    }

    if (s == noise)
    {
        // Drawn into a local table first, where the hash loop can run without atomics.
        const auto key = (uint32_t) mix64 (noiseFills.fetch_add (1, std::memory_order_relaxed));
        Table drawn;
        for (int i = 0; i < tableSize; ++i)
            drawn[(size_t) i] = bipolarFromBits (mix32 (key + (uint32_t) i));
        for (int i = 0; i < tableSize; ++i)
            storeElement (table[(size_t) i], drawn[(size_t) i]);
        return;
    }

    for (auto& point : table)
        storeElement (point, 0.0f);
}

void BufferOscillator::resetPhase() noexcept
{
    phase = 0.0;
    lastOutput = 0.0f;
}

float BufferOscillator::tableValue (int index) const noexcept
{
    return (index >= 0 && index < tableSize) ? loadElement (table[(size_t) index]) : 0.0f;
}

float BufferOscillator::warpPhaseInline (float phase, float center, float zoomInFactor, float power,
                                         float zoomOutFactor, bool wrap) noexcept
{
    static constexpr float centreEdge = 0.0001f;
    static constexpr float minWindow = 1.0e-6f;
    static constexpr float minDistance = 1.0e-7f;
    static constexpr float maxDistance = 0.9999999f;
    static constexpr float maxZoomOut = 0.999f;

    float ph = phase;

    if (std::abs (center) > centerThreshold)
    {
        const float cc = juce::jlimit (-1.0f, 1.0f, center) * 0.5f + 0.5f;
        if (cc <= centreEdge)
            ph = 0.5f * ph + 0.5f;
        else if (cc >= 1.0f - centreEdge)
            ph = 0.5f * ph;
        else if (ph < cc)
            ph = 0.5f * ph / cc;
        else
            ph = 0.5f * (ph - cc) / (1.0f - cc) + 0.5f;
    }

    if (std::abs (zoomInFactor - 1.0f) > unityThreshold)
        ph = (ph - 0.5f) * zoomInFactor + 0.5f;

    const float lo = 0.5f - 0.5f * zoomInFactor;
    const float hi = 0.5f + 0.5f * zoomInFactor;
    if (std::abs (power - 1.0f) > unityThreshold && ph >= lo && ph <= hi && hi - lo > minWindow)
    {
        const float v = (ph - lo) / (hi - lo) - 0.5f;
        const float d = juce::jlimit (minDistance, maxDistance, 2.0f * std::abs (v));
        const float w = d / ((1.0f - d) * power + d);
        ph = ((v >= 0.0f ? w : -w) * 0.5f + 0.5f) * (hi - lo) + lo;
    }

    if (zoomOutFactor > unityThreshold && zoomOutFactor < maxZoomOut)
    {
        ph = (ph - (0.5f - 0.5f * zoomOutFactor)) / zoomOutFactor;
        if (wrap)
            ph -= std::floor (ph);
    }

    return ph;
}

float BufferOscillator::currentPhaseOffset() noexcept
{
    if (phaseOffsetEntry == nullptr)
        return phaseOffset;

    float v = phaseOffsetEntry->read();
    lastReadOffset = v;
    if (v == phaseOffsetEntry->rawValue)
    {
        // Unmodulated knob moves glide; after the ramp the offset follows at once.
        if (phaseOffsetRamp < phaseOffsetRampLength)
        {
            ++phaseOffsetRamp;
            v = smoothedPhaseOffset + (v - smoothedPhaseOffset) * phaseOffsetGlide;
        }
    }
    else
    {
        phaseOffsetRamp = 0;
    }

    smoothedPhaseOffset = v;
    return v;
}

namespace
{
bool viewMoves (float center, float zoomIn, float power, float zoomOut) noexcept
{
    return std::abs (center) > BufferOscillator::centerThreshold
           || std::abs (zoomIn - 1.0f) > BufferOscillator::unityThreshold
           || std::abs (power - 1.0f) > BufferOscillator::unityThreshold || zoomOut > BufferOscillator::unityThreshold;
}

// The table read of a block whose phase only steps forwards within the cycle, in one call: the
// phase is the one running sum, the reads of the table apart from it go four wide. Returns the
// phase after the last sample. Its callers run it only where the CPU has AVX2.
template <bool traced>
double runTable (const float* table, double ph, double inc, float* out, float* phaseTrace, int n, double shift) noexcept
{
    constexpr int run = 256;
    double phases[run];
    for (int start = 0; start < n; start += run)
    {
        const int count = std::min (run, n - start);
        for (int i = 0; i < count; ++i)
        {
            if constexpr (traced)
                phaseTrace[start + i] = (float) ph;
            // Forwards by less than a cycle from within one, as advanceCycle() steps it.
            ph += inc;
            ph = ph >= 1.0 ? ph - 1.0 : ph;
            phases[i] = ph;
        }
        const int done = tableRead::readFoursAvx2 (table, phases, out + start, count, shift);
        tableRead::readScalar (table, phases, out + start, done, count, shift);
    }
    return ph;
}
} // namespace

static_assert (tableRead::tablePoints == BufferOscillator::tableSize);

// The definition of the table read; its AVX2 form is in BufferOscillatorAvx2.cpp.
void tableRead::readScalar (const float* table, const double* phases, float* out, int from, int n,
                            double shift) noexcept
{
    constexpr int lastPoint = tablePoints - 1;
    const bool shifted = shift != 0.0;
    for (int i = from; i < n; ++i)
    {
        double p = phases[i];
        if (shifted)
        {
            p += shift;
            if (! (p > 0.0 && p < 1.0))
            {
                p -= std::floor (p);
                if (! (p >= 0.0 && p < 1.0))
                    p = 0.0;
            }
        }
        const double x = p * tablePoints;
        const int k = (int) x;
        const float a = loadElement (table[k]);
        out[i] = k == lastPoint ? a : a + (float) (x - k) * (loadElement (table[k + 1]) - a);
    }
}

double BufferOscillator::warpedPhase (double p) noexcept
{
    if (warpCenterEntry == nullptr)
        return p;

    const float center = (centerFromEntry == 1) ? warpCenterEntry->read() : warpCenter;

    float zin = zoomIn, zout = zoomOut;
    if (zoomFromEntry == 1 && warpZoomEntry != nullptr)
    {
        const float z = warpZoomEntry->read();
        if (z > zoomEntryThreshold)
        {
            zin = 1.0f / std::exp2 (zoomOctaves * z);
            zout = 0.0f;
        }
        else
        {
            zin = 1.0f;
            zout = z < -zoomEntryThreshold ? std::exp2 (zoomOctaves * z) : 0.0f;
        }
    }

    float power = warpPower;
    if (warpFromEntry == 1 && warpShapeEntry != nullptr)
    {
        const float w = warpShapeEntry->read();
        power = std::abs (w) > warpEntryThreshold ? std::pow (warpPowerBase, w) : 1.0f;
    }

    if (viewMoves (center, zin, power, zout))
    {
        const bool wrap = wrapEnabled == nullptr || *wrapEnabled != 0;
        return (double) warpPhaseInline ((float) p, center, zin, power, zout, wrap);
    }
    return p;
}

float BufferOscillator::readCustomBuffer (double p, int count) const noexcept
{
    const float x = (float) p * (float) (count - 1);
    int k = (int) x;
    float fraction;
    if (k < count - 1)
    {
        fraction = x - (float) k;
    }
    else
    {
        k = count - 2;
        fraction = 1.0f;
    }
    if (k < 0)
        k = 0;
    return customBuffer[k] * (1.0f - fraction) + fraction * customBuffer[k + 1];
}

float BufferOscillator::readTable (double p) const noexcept
{
    // p is within 0..1 (exclusive), so the point is always inside the table.
    const double x = p * tableSize;
    const int k = (int) x;

    const float a = loadElement (table[(size_t) k]);
    // No interpolation across the end of the table.
    if (k == tableSize - 1)
        return a;
    const float b = loadElement (table[(size_t) k + 1]);
    return a + (float) (x - k) * (b - a);
}

void BufferOscillator::advancePhase() noexcept
{
    advanceCycle (phase, increment);
}

float BufferOscillator::sampleAt (double warped, float offset) noexcept
{
    if (wrapEnabled != nullptr && *wrapEnabled == 0 && (warped < 0.0 || warped > 1.0))
        return 0.0f;

    double p = warped + (double) offset;
    p -= std::floor (p);
    if (! (p >= 0.0 && p < 1.0)) // a tiny negative sum rounds to 1; a non-finite one is no phase
        p = 0.0;

    float out;
    if (shape.load() == buffer && customBuffer != nullptr && customBufferSize != nullptr && *customBufferSize >= 2)
        out = readCustomBuffer (p, *customBufferSize);
    else
        out = readTable (p);

    lastOutput = out;
    return out;
}

float BufferOscillator::nextSample() noexcept
{
    advancePhase();
    const float offset = currentPhaseOffset();
    return sampleAt (warpedPhase (phase), offset);
}

bool BufferOscillator::offsetSteady (float& offset) const noexcept
{
    if (phaseOffsetEntry == nullptr)
    {
        offset = phaseOffset;
        return true;
    }
    // An idle entry returns its last value to every read of the block; an unmodulated one
    // still gliding changes per sample.
    if (phaseOffsetEntry->active || (lastReadOffset == phaseOffsetEntry->rawValue && phaseOffsetRamp < phaseOffsetRampLength))
        return false;
    offset = lastReadOffset;
    return true;
}

bool BufferOscillator::warpSteady() const noexcept
{
    return warpCenterEntry == nullptr
           || (centerFromEntry != 1 && (zoomFromEntry != 1 || warpZoomEntry == nullptr)
               && (warpFromEntry != 1 || warpShapeEntry == nullptr));
}

template <bool warping, bool custom, bool traced, bool shifted>
void BufferOscillator::renderLoop (float* out, int from, int numSamples, float* phaseTrace, float offset) noexcept
{
    const float center = warpCenter, zin = zoomIn, power = warpPower, zout = zoomOut;
    const bool wrap = wrapEnabled == nullptr || *wrapEnabled != 0;
    const int count = custom ? *customBufferSize : 0;
    const double shift = (double) offset;
    const double inc = increment;
    double ph = phase;
    float last = lastOutput;

    for (int i = from; i < numSamples; ++i)
    {
        if constexpr (traced)
            phaseTrace[i] = (float) ph;
        advanceCycle (ph, inc);

        double warped = ph;
        if constexpr (warping)
        {
            warped = (double) warpPhaseInline ((float) ph, center, zin, power, zout, wrap);
            if (! wrap && (warped < 0.0 || warped > 1.0))
            {
                out[i] = 0.0f;
                continue;
            }
        }

        // Within the cycle the floor is 0 and the wrap leaves the sum as it is. An unwarped,
        // unshifted phase is never below 0.
        double p = warped + shift;
        if (! ((shifted || warping ? p > 0.0 : true) && p < 1.0))
        {
            p -= std::floor (p);
            if (! (p >= 0.0 && p < 1.0))
                p = 0.0;
        }

        last = custom ? readCustomBuffer (p, count) : readTable (p);
        out[i] = last;
    }

    phase = ph;
    lastOutput = last;
}

template <bool traced>
void BufferOscillator::renderTableRuns (float* out, int from, int numSamples, float* phaseTrace, float offset) noexcept
{
    phase = runTable<traced> (table.data(), phase, increment, out + from, traced ? phaseTrace + from : nullptr,
                              numSamples - from, (double) offset);
    lastOutput = out[numSamples - 1];
}

template <bool warping, bool custom>
void BufferOscillator::renderSteady (float* out, int from, int numSamples, float* phaseTrace, float offset) noexcept
{
    if constexpr (! warping && ! custom)
    {
        if (cpuHasAvx2 && from < numSamples && incrementWithinCycle && phase >= 0.0 && phase < 1.0)
        {
            phaseTrace != nullptr ? renderTableRuns<true> (out, from, numSamples, phaseTrace, offset)
                                  : renderTableRuns<false> (out, from, numSamples, phaseTrace, offset);
            return;
        }
    }
    const bool shifted = offset != 0.0f;
    if (phaseTrace != nullptr)
        shifted ? renderLoop<warping, custom, true, true> (out, from, numSamples, phaseTrace, offset)
                : renderLoop<warping, custom, true, false> (out, from, numSamples, phaseTrace, offset);
    else
        shifted ? renderLoop<warping, custom, false, true> (out, from, numSamples, phaseTrace, offset)
                : renderLoop<warping, custom, false, false> (out, from, numSamples, phaseTrace, offset);
}

inline bool BufferOscillator::offsetHeldForBlock (float& offset, int numSamples) noexcept
{
    if (phaseOffsetEntry == nullptr)
    {
        offset = phaseOffset;
        return true;
    }
    // An idle entry returns its kept value to every read; the first read of the block then does
    // what currentPhaseOffset would, unless a knob move still glides.
    auto& entry = *phaseOffsetEntry;
    if (entry.active)
        return false;
    const float v = entry.value;
    const bool unmodulated = v == entry.rawValue;
    if ((unmodulated && phaseOffsetRamp < phaseOffsetRampLength) || ! entry.countHeldReads (numSamples))
        return false;
    lastReadOffset = v;
    if (! unmodulated)
        phaseOffsetRamp = 0;
    smoothedPhaseOffset = v;
    offset = v;
    return true;
}

bool BufferOscillator::renderHeldTable (float* out, int numSamples, float* phaseTrace, int32_t* sampleIndex,
                                        int firstIndex) noexcept
{
    // renderAnyBlock's way through a block that holds for its whole length and reads the table
    // straight, its checks in an order that leaves the offset's bookkeeping for last.
    if (numSamples <= 0 || ! cpuHasAvx2 || ! incrementWithinCycle || ! (phase >= 0.0 && phase < 1.0))
        return false;
    if (warpCenterEntry != nullptr && (! warpSteady() || viewMoves (warpCenter, zoomIn, warpPower, zoomOut)))
        return false;
    if (shape.load() == buffer && customBuffer != nullptr && customBufferSize != nullptr && *customBufferSize >= 2)
        return false;
    float offset;
    if (! offsetHeldForBlock (offset, numSamples))
        return false;

    if (sampleIndex != nullptr)
        *sampleIndex = firstIndex + numSamples - 1;
    phase = phaseTrace != nullptr
                ? runTable<true> (table.data(), phase, increment, out, phaseTrace, numSamples, (double) offset)
                : runTable<false> (table.data(), phase, increment, out, nullptr, numSamples, (double) offset);
    lastOutput = out[numSamples - 1];
    return true;
}

void BufferOscillator::render (float* out, int numSamples, float* phaseTrace, int32_t* sampleIndex,
                               int firstIndex) noexcept
{
    if (! renderHeldTable (out, numSamples, phaseTrace, sampleIndex, firstIndex))
        renderAnyBlock (out, numSamples, phaseTrace, sampleIndex, firstIndex);
}

[[gnu::noinline]] void BufferOscillator::renderAnyBlock (float* out, int numSamples, float* phaseTrace,
                                                         int32_t* sampleIndex, int firstIndex) noexcept
{
    // Sample by sample while anything is read per sample. An idle offset and an unlinked warp
    // hold for the whole block; otherwise the first sample reads, and after it they may hold
    // for the rest of the block.
    int i = 0;
    float offset = 0.0f;
    if (! (numSamples > 0 && warpSteady() && offsetHeldForBlock (offset, numSamples)))
    {
        bool mayHold = true;
        for (; i < numSamples; ++i)
        {
            if (i > 0 && mayHold && offsetSteady (offset) && warpSteady())
            {
                if (phaseOffsetEntry == nullptr || phaseOffsetEntry->countHeldReads (numSamples - i))
                    break;
                mayHold = false;
            }
            if (sampleIndex != nullptr)
                *sampleIndex = firstIndex + i;
            if (phaseTrace != nullptr)
                phaseTrace[i] = (float) phase;
            out[i] = nextSample();
        }
        if (i == numSamples)
            return;
    }

    if (sampleIndex != nullptr)
        *sampleIndex = firstIndex + numSamples - 1;

    const bool custom = shape.load() == buffer && customBuffer != nullptr && customBufferSize != nullptr
                        && *customBufferSize >= 2;
    const bool warping = warpCenterEntry != nullptr && viewMoves (warpCenter, zoomIn, warpPower, zoomOut);
    if (warping)
        custom ? renderSteady<true, true> (out, i, numSamples, phaseTrace, offset)
               : renderSteady<true, false> (out, i, numSamples, phaseTrace, offset);
    else
        custom ? renderSteady<false, true> (out, i, numSamples, phaseTrace, offset)
               : renderSteady<false, false> (out, i, numSamples, phaseTrace, offset);
}
