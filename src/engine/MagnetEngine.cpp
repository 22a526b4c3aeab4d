#include "engine/MagnetEngine.h"
#include "engine/CpuFeatures.h"
#include "engine/FastMath.h"
#include "engine/MagnetEffects.h"
#include "engine/PlainShaping.h"
#include "engine/Platform.h"
#include "engine/PreFilter.h"
#include "engine/Straighten.h"
#include "processor/DebugLog.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"
#include "engine/EngineConstants.h"
#include "engine/Wrap.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <type_traits>
#include <utility>

namespace
{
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
constexpr float noiseCycleSpan = (float) (MagnetEngine::noiseCycleLength - 1);

// Anchors: two anchors closer than this share a spot and one of them steps aside.
constexpr float anchorNearDistance = 0.02f;
constexpr float anchorYieldMargin = 0.01f;
constexpr float anchorStepAside = 0.002f;
constexpr int anchorLogPeriod = 30;

// Vertical view.
constexpr float centerYLimit = 0.999f;
constexpr float maxAutoZoomGain = 10.0f;
constexpr int zoomLogPeriod = 30;

// The plain shaping of one magnet over a run of samples: no unfolding, ring, blend, steps, bend or effect,
// the profile read from its table. The baseline form runs three plain passes so that each vectorises; the
// AVX2 form runs them fused. Writes each sample's displacement (0 out of reach; the reach is scratch) and
// adds it to the sum; returns how many samples are within reach. From the tracks, x and level are the raw
// track values.

// Pass 1: each sample's reach, and where it reads the profile table.
template <bool fromTracks>
[[gnu::always_inline]] inline void plainReach (const float* __restrict q, const float* __restrict x,
                                               float* __restrict reach, float* __restrict index, int n, float r,
                                               bool hardWall) noexcept
{
    constexpr int last = MagnetEngine::profileTableSize - 1;
    // The largest float below 1: t * 255 stays below 255 after rounding, so no index reaches the table's end.
    constexpr float belowOne = 0.99999994f;
    const float wrapEdge = hardWall ? std::numeric_limits<float>::infinity() : 0.5f;
    for (int i = 0; i < n; ++i)
    {
        const float xc = fromTracks ? juce::jlimit (0.0f, 1.0f, x[i]) : x[i];
        const float d = std::abs (q[i] - xc);
        const float t = (d > wrapEdge ? 1.0f - d : d) / r;
        reach[i] = t;
        // Out of reach (or NaN) reads somewhere harmless; the result is dropped below.
        const float inTable = t < belowOne ? t : belowOne;
        index[i] = (inTable > 0.0f ? inTable : 0.0f) * (float) last;
    }
}

// Pass 2: the profile at each index, in place.
[[gnu::always_inline]] inline void plainProfile (const float* __restrict table, float* __restrict moved, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float index = moved[i];
        const int j = (int) index;
        moved[i] = table[j] + (index - (float) j) * (table[j + 1] - table[j]);
    }
}

// Pass 3: the pull towards the level, added to the sum.
template <bool fromTracks>
[[gnu::always_inline]] inline int plainSum (const float* __restrict level, const float* __restrict in,
                                            const float* __restrict reach, float* __restrict moved,
                                            float* __restrict sum, int n, const float* __restrict table, float force,
                                            float absolute) noexcept
{
    const float magnitude = std::abs (force);
    const float first = table[0];
    int inReach = 0;
    for (int i = 0; i < n; ++i)
    {
        const bool near = reach[i] < 1.0f;
        const float p = reach[i] <= 0.0f ? first : moved[i];     // as profileAt reads it
        const float base = in[i];
        const float l = fromTracks ? 1.0f - 2.0f * juce::jlimit (0.0f, 1.0f, level[i]) : level[i];
        const float v = force * p;
        const float y = base + absolute * l * (2.0f * v / magnitude - 1.0f) + (1.0f - absolute) * v * (l - base);
        const float d = near ? y - base : 0.0f;
        moved[i] = d;
        sum[i] += d;
        inReach += near ? 1 : 0;
    }
    return inReach;
}

// The broadcast values of the AVX2 form.
struct PlainAvx2
{
    __m256 zero, one, two, signless, wrapEdge, radius, tableEnd, lastIndex, first, force, magnitude, absolute, relative;
    __m256i pairOrder;
    const long long* pairs;
};

__attribute__ ((target ("avx2"), always_inline)) inline PlainAvx2 plainAvx2 (float r, bool hardWall, const float* table,
                                                                             float force, float absolute) noexcept
{
    constexpr float belowOne = 0.99999994f;
    PlainAvx2 c;
    c.zero = _mm256_setzero_ps();
    c.one = _mm256_set1_ps (1.0f);
    c.two = _mm256_set1_ps (2.0f);
    c.signless = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7FFFFFFF));
    c.wrapEdge = _mm256_set1_ps (hardWall ? std::numeric_limits<float>::infinity() : 0.5f);
    c.radius = _mm256_set1_ps (r);
    c.tableEnd = _mm256_set1_ps (belowOne);
    c.lastIndex = _mm256_set1_ps ((float) (MagnetEngine::profileTableSize - 1));
    c.first = _mm256_set1_ps (table[0]);
    c.force = _mm256_set1_ps (force);
    c.magnitude = _mm256_set1_ps (std::abs (force));
    c.absolute = _mm256_set1_ps (absolute);
    c.relative = _mm256_set1_ps (1.0f - absolute);
    // The two points of each sample are one 8-byte read; the index order makes the unpacking lane-local.
    c.pairOrder = _mm256_setr_epi32 (0, 1, 4, 5, 2, 3, 6, 7);
    c.pairs = reinterpret_cast<const long long*> (table);
    return c;
}

// The three passes fused for 8 samples with the same operations per sample: their displacement, 0 out of
// reach. A group wholly out of reach (the most) skips the table reads.
template <bool fromTracks>
__attribute__ ((target ("avx2"), always_inline)) inline __m256 plainEight (const PlainAvx2& c, const float* q,
                                                                          const float* x, const float* level,
                                                                          __m256 base, int& inReach) noexcept
{
    __m256 xc = _mm256_loadu_ps (x);
    if constexpr (fromTracks)
        xc = _mm256_max_ps (c.zero, _mm256_min_ps (c.one, xc));   // jlimit, NaN kept
    const __m256 d = _mm256_and_ps (_mm256_sub_ps (_mm256_loadu_ps (q), xc), c.signless);
    const __m256 wrapped = _mm256_blendv_ps (d, _mm256_sub_ps (c.one, d), _mm256_cmp_ps (d, c.wrapEdge, _CMP_GT_OQ));
    const __m256 t = _mm256_div_ps (wrapped, c.radius);
    const __m256 near = _mm256_cmp_ps (t, c.one, _CMP_LT_OQ);
    const int nearMask = _mm256_movemask_ps (near);
    if (nearMask == 0)
        return c.zero;
    inReach += __builtin_popcount ((unsigned) nearMask);

    const __m256 inTable = _mm256_min_ps (t, c.tableEnd);   // NaN reads the end
    const __m256 index = _mm256_mul_ps (_mm256_max_ps (inTable, c.zero), c.lastIndex);
    const __m256i j = _mm256_cvttps_epi32 (index);
    const __m256i ordered = _mm256_permutevar8x32_epi32 (j, c.pairOrder);
    const __m256 low = _mm256_castsi256_ps (_mm256_i32gather_epi64 (c.pairs, _mm256_castsi256_si128 (ordered), 4));
    const __m256 high = _mm256_castsi256_ps (_mm256_i32gather_epi64 (c.pairs, _mm256_extracti128_si256 (ordered, 1), 4));
    const __m256 a = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
    const __m256 b = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
    const __m256 fraction = _mm256_sub_ps (index, _mm256_cvtepi32_ps (j));
    const __m256 profile = _mm256_add_ps (a, _mm256_mul_ps (fraction, _mm256_sub_ps (b, a)));
    const __m256 p = _mm256_blendv_ps (profile, c.first, _mm256_cmp_ps (t, c.zero, _CMP_LE_OQ));

    __m256 l = _mm256_loadu_ps (level);
    if constexpr (fromTracks)
        l = _mm256_sub_ps (c.one, _mm256_mul_ps (c.two, _mm256_max_ps (c.zero, _mm256_min_ps (c.one, l))));
    const __m256 v = _mm256_mul_ps (c.force, p);
    const __m256 pull = _mm256_mul_ps (_mm256_mul_ps (c.absolute, l),
                                       _mm256_sub_ps (_mm256_div_ps (_mm256_mul_ps (c.two, v), c.magnitude), c.one));
    const __m256 follow = _mm256_mul_ps (_mm256_mul_ps (c.relative, v), _mm256_sub_ps (l, base));
    const __m256 y = _mm256_add_ps (_mm256_add_ps (base, pull), follow);
    return _mm256_and_ps (_mm256_sub_ps (y, base), near);
}

// The three passes fused, 8 samples at a time. The reach is not kept; only the displacement is, for the
// cycle rows and groups.
template <bool fromTracks>
__attribute__ ((target ("avx2"))) int shapePlainAvx2 (const float* q, const float* x, const float* level, const float* in,
                                                     float* reach, float* moved, float* sum, int n, float r,
                                                     bool hardWall, const float* table, float force, float absolute) noexcept
{
    const PlainAvx2 c = plainAvx2 (r, hardWall, table, force, absolute);
    int inReach = 0;
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 moveBy = plainEight<fromTracks> (c, q + i, x + i, level + i, _mm256_loadu_ps (in + i), inReach);
        _mm256_storeu_ps (moved + i, moveBy);
        _mm256_storeu_ps (sum + i, _mm256_add_ps (_mm256_loadu_ps (sum + i), moveBy));
    }
    if (i < n)
    {
        plainReach<fromTracks> (q + i, x + i, reach + i, moved + i, n - i, r, hardWall);
        plainProfile (table, moved + i, n - i);
        inReach += plainSum<fromTracks> (level + i, in + i, reach + i, moved + i, sum + i, n - i, table, force, absolute);
    }
    return inReach;
}

// One plain magnet from the tracks alone on the block, n a multiple of 8: the input made finite, the
// shaping, and the sum from 0 added and limited (unless `limit` is infinite), in one pass.
__attribute__ ((target ("avx2"))) int shapeAloneAvx2 (const float* q, const float* xTrack, const float* yTrack,
                                                     float* buffer, float* moved, int n, float r, bool hardWall,
                                                     const float* table, float force, float absolute,
                                                     float limit) noexcept
{
    const PlainAvx2 c = plainAvx2 (r, hardWall, table, force, absolute);
    const __m256 largest = _mm256_set1_ps (std::numeric_limits<float>::max());
    const __m256 upper = _mm256_set1_ps (limit), lower = _mm256_set1_ps (-limit);
    const bool limited = limit < std::numeric_limits<float>::infinity();
    int inReach = 0;
    for (int i = 0; i < n; i += 8)
    {
        const __m256 raw = _mm256_loadu_ps (buffer + i);
        const __m256 in = _mm256_and_ps (raw, _mm256_cmp_ps (_mm256_and_ps (raw, c.signless), largest, _CMP_LE_OQ));
        const __m256 moveBy = plainEight<true> (c, q + i, xTrack + i, yTrack + i, in, inReach);
        _mm256_storeu_ps (moved + i, moveBy);
        __m256 out = _mm256_add_ps (in, _mm256_add_ps (c.zero, moveBy));
        if (limited)   // as jlimit
            out = _mm256_blendv_ps (_mm256_blendv_ps (out, upper, _mm256_cmp_ps (upper, out, _CMP_LT_OQ)), lower,
                                    _mm256_cmp_ps (out, lower, _CMP_LT_OQ));
        _mm256_storeu_ps (buffer + i, out);
    }
    return inReach;
}

template <bool fromTracks>
int shapePlainBaseline (const float* q, const float* x, const float* level, const float* in, float* reach, float* moved,
                        float* sum, int n, float r, bool hardWall, const float* table, float force, float absolute) noexcept
{
    plainReach<fromTracks> (q, x, reach, moved, n, r, hardWall);
    plainProfile (table, moved, n);
    return plainSum<fromTracks> (level, in, reach, moved, sum, n, table, force, absolute);
}

int shapePlain (const float* q, const float* x, const float* level, const float* in, float* reach, float* moved,
                float* sum, int n, float r, bool hardWall, const float* table, float force, float absolute) noexcept
{
    return cpuHasAvx2 ? shapePlainAvx2<false> (q, x, level, in, reach, moved, sum, n, r, hardWall, table, force, absolute)
                      : shapePlainBaseline<false> (q, x, level, in, reach, moved, sum, n, r, hardWall, table, force, absolute);
}

int shapePlainFromTracks (const float* q, const float* xTrack, const float* yTrack, const float* in, float* reach,
                          float* moved, float* sum, int n, float r, bool hardWall, const float* table, float force,
                          float absolute) noexcept
{
    return cpuHasAvx2
               ? shapePlainAvx2<true> (q, xTrack, yTrack, in, reach, moved, sum, n, r, hardWall, table, force, absolute)
               : shapePlainBaseline<true> (q, xTrack, yTrack, in, reach, moved, sum, n, r, hardWall, table, force, absolute);
}

} // namespace

int plainShaping::shape (const Run& run, bool fromTracks, bool avx2) noexcept
{
    const auto& u = run;
    if (fromTracks)
        return avx2 ? shapePlainAvx2<true> (u.q, u.x, u.level, u.in, u.reach, u.moved, u.sum, u.n, u.radius, u.hardWall,
                                            u.table, u.force, u.absolute)
                    : shapePlainBaseline<true> (u.q, u.x, u.level, u.in, u.reach, u.moved, u.sum, u.n, u.radius,
                                                u.hardWall, u.table, u.force, u.absolute);
    return avx2 ? shapePlainAvx2<false> (u.q, u.x, u.level, u.in, u.reach, u.moved, u.sum, u.n, u.radius, u.hardWall,
                                         u.table, u.force, u.absolute)
                : shapePlainBaseline<false> (u.q, u.x, u.level, u.in, u.reach, u.moved, u.sum, u.n, u.radius,
                                             u.hardWall, u.table, u.force, u.absolute);
}

int plainShaping::shapeAlone (const Run& run, float* block, float limit) noexcept
{
    return shapeAloneAvx2 (run.q, run.x, run.level, block, run.moved, run.n, run.radius, run.hardWall, run.table,
                           run.force, run.absolute, limit);
}

namespace
{
// Diagnostics of the view maps and the forces (channels "lut", "force" and "wf").
constexpr int lutLogPeriod = 300;
constexpr int lutDetailLogPeriod = 200;
constexpr float lutZoomThreshold = 5.0f / 3.0f;
constexpr int forceLogPeriod = 120;
constexpr float forceLogReach = 0.05f;          // of the radius, around magnet 0's centre
constexpr float effectLogReach = 0.01f;         // of the radius, around any magnet's centre

// Echo taps.
constexpr float echoSpacing = 2.5f;              // tap spacing per unit of delay
constexpr float minimumEchoDepthRadius = 0.01f;
constexpr float loopGainFloor = 0.01f;           // loop-mode taps stop below this gain
constexpr float echoContributionFloor = 1.0e-5f;

// Slot order of the per-magnet properties in the parameter cache.
constexpr int slotPropertyForce = 0, slotPropertySize = 1, slotPropertyPolarity = 2, slotPropertyShape = 3,
              slotPropertyResolution = 4, slotPropertyUpDown = 5, slotPropertyLeftRight = 6, slotPropertyPhase = 7,
              slotPropertySpeed = 8, slotPropertyFx = 10, slotPropertyUnfold = 11, slotPropertyBend = 12,
              slotPropertyDelay = 13, slotPropertyFeedback = 14;

// Sources that run per voice: the envelopes, and LFOs whose per-voice switch is on.
constexpr int firstLfoSource = 2;
constexpr int secondLfoSource = 5, lastLfoSource = 11;
constexpr int firstVoiceEnvelope = 14, lastVoiceEnvelope = 19;


// wrapUnit without its library call, for the echo taps' many lookups. Values beyond the
// float's whole-number range (and NaN) read position 0.
inline float wrapTap (float v) noexcept
{
    constexpr float wholeNumbers = 8388608.0f;   // 2^23
    if (! (std::abs (v) < wholeNumbers))
        return 0.0f;
    float w = v - (float) (int) v;
    if (w < 0.0f)
        w += 1.0f;
    return w < 1.0f ? w : 0.0f;
}

inline bool finite (float v) noexcept { return std::isfinite (v); }

// An awake entry that no mapping or macro moves holds its raw value through the block.
bool carriesModulation (const ParamCacheEntry& e) noexcept
{
    return e.mappingCount >= 1 || e.macroLink != nullptr;
}

// Shared by every engine: one line per period in all.
std::atomic<int> healthCounter { 0 };
std::atomic<int> anchorLogCounter { 0 };
std::atomic<int> lutLogCounter { 0 };
std::atomic<int> lutDetailLogCounter { 0 };
std::atomic<int> forceLogCounter { 0 };

// The channels every call asks about, made once: a reference made from a literal is a library call each time.
const juce::StringRef freezeChannel ("freeze"), forceChannel ("force"), effectChannel ("wf");


} // namespace

//==============================================================================
MagnetEngine::MagnetEngine() noexcept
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

//==============================================================================
float MagnetEngine::profile (float t, float shape) noexcept
{
    if (! (t < 1.0f))
        return 0.0f;
    t = std::max (t, 0.0f);
    const float base = (1.0f - t) * (1.0f - t);

    if (std::abs (shape) < offThreshold)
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
    if (zoom > offThreshold)
        return 1.0f + magZoomInSlope * zoom;
    if (zoom < -offThreshold)
        return 1.0f / (1.0f + magZoomOutSlope * std::abs (zoom));
    return 1.0f;
}

void MagnetEngine::setViewConstants (float zoomX, float warpX) noexcept
{
    // The constants depend on these two values only: most calls find them as they were.
    const uint64_t key = (uint64_t) std::bit_cast<uint32_t> (zoomX) << 32 | std::bit_cast<uint32_t> (warpX);
    if (viewConstantsKnown && key == viewConstantsKey)
        return;
    viewConstantsKnown = true;
    viewConstantsKey = key;

    if (zoomX > offThreshold)
    {
        zoomReciprocal = 1.0f / std::exp2 (zoomOctaves * zoomX);
        zoomOut = 0.0f;
    }
    else if (zoomX < -offThreshold)
    {
        zoomReciprocal = 1.0f;
        zoomOut = std::exp2 (zoomOctaves * zoomX);
    }
    else
    {
        zoomReciprocal = 1.0f;
        zoomOut = 0.0f;
    }
    warpPower = std::abs (warpX) > offThreshold ? std::pow (warpBase, warpX) : 1.0f;
}

//==============================================================================
float MagnetEngine::evaluateForce (int magnet, const Shaping& s, float q, float xc, float r, float level, float force,
                                   float absolute, float base, bool hardWall, bool sameForm, bool exact,
                                   float& tOut) const noexcept
{
    const float t = reachOf (q, xc, r, hardWall);
    tOut = t;
    if (! (t < 1.0f))
        return base;
    return shapedSample (magnet, s, q, xc, r, t, level, force, absolute, base, sameForm, exact);
}

// Inlined into the sample loops, so that the block constants among its tests leave the loops.
[[gnu::always_inline]] inline float MagnetEngine::shapedSample (int magnet, const Shaping& s, float q, float xc, float r, float t,
                                         float level, float force, float absolute, float base, bool sameForm,
                                         bool exact) const noexcept
{
    float tp = t;
    const bool unfolded = std::abs (s.unfold) > offThreshold;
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
    if (! sameForm && s.polarity >= offThreshold)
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
    if (blend > offThreshold)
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
        if (s.resolution > boxResolution && s.shape < -offThreshold && tp < std::abs (s.shape))
            p *= tp / std::abs (s.shape);
        v = force * p;
    }

    float y = base + absolute * level * (2.0f * v / std::abs (force) - 1.0f) + (1.0f - absolute) * v * (level - base);

    if (std::abs (s.bend) > offThreshold && std::abs (y) > minimumBendSample)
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

bool MagnetEngine::isPlain (const Shaping& s, float r, bool sameForm) noexcept
{
    // The negations keep a NaN setting on the same side as in shapedSample.
    const float blend = std::min (2.0f * std::abs (s.phase), 1.0f) * std::min (2.0f * r, 1.0f);
    return ! (std::abs (s.unfold) > offThreshold) && (sameForm || ! (s.polarity >= offThreshold)) && ! (blend > offThreshold)
           && s.resolution <= resolutionEdge && ! (s.resolution < -resolutionEdge) && ! (std::abs (s.bend) > offThreshold);
}

float MagnetEngine::computeMagnetDisp (int magnet, float phase, float base, float x, float radius, float level,
                                       float force, float absolute, bool hardWall, bool sameForm,
                                       bool exactShape) const noexcept
{
    if (magnets == nullptr || magnet < 0 || magnet >= numMagnets || ! magnets[magnet].exists
        || ! (radius > minimumEvaluatedRadius) || ! (std::abs (force) >= offThreshold))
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
        if (! record.exists || record.muted || ! (std::abs (force) >= offThreshold))
            continue;

        float x = record.x;
        const float radius = record.radius;
        float r = radius;
        if (paramCache != nullptr)
        {
            if (std::abs (c) > offThreshold)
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
        if (s.polarity >= offThreshold)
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
            if (s.resolution > boxResolution && s.shape < -offThreshold && t < std::abs (s.shape))
                p *= t / std::abs (s.shape);
            v = force * p;
        }

        const float level = levelFor (record.y, record.openDU);
        y = y + v * (level - y);

        const float amount = (paramCache != nullptr && magnetEntries[(size_t) m][pFx] != nullptr)
                                 ? magnetEntries[(size_t) m][pFx]->value.load()
                                 : fxFallback[(size_t) m];
        y = MagnetEffects::applyReduced (record.fxType, effectInput (amount, t, radius, y, phase));
    }
    return y;
}

//==============================================================================
// In line: every voice reads eleven of these per magnet per block.
[[gnu::always_inline]] inline float MagnetEngine::readBlockValue (ParamCacheEntry* entry, float fallback,
                                                                  bool& isActive) noexcept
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

std::array<const ParamCacheEntry*, 11> MagnetEngine::setupGlobals() const noexcept
{
    return { absoluteEntry, magZoomEntry, magCenterEntry, straightenEntry, noiseLayerEntry,
             phaseGlobalEntry, centerXEntry, zoomXEntry, warpXEntry, centerYEntry, zoomYEntry };
}

bool MagnetEngine::setupStands (uint32_t existing, uint32_t sounding, uint32_t anchored) const noexcept
{
    const auto& k = keptSetup;
    return k.known && paramCache != nullptr && k.cache == paramCache && ! displaySmoothing && k.existing == existing
           && k.sounding == sounding && k.anchored == anchored && k.generation == paramCache->mappingGeneration();
}

bool MagnetEngine::setupHeld (uint32_t existing, uint32_t sounding, uint32_t anchored) const noexcept
{
    const auto& k = keptSetup;
    if (! setupStands (existing, sounding, anchored))
        return false;

    // No mapping edit since those reads, each of which held its value or worked it out afresh.
    auto holds = [] (const ParamCacheEntry* e, uint32_t count, bool wasActive) noexcept
    {
        return e == nullptr
               || (e->blockValueCount == count && e->active == wasActive && e->holdsBlockValueWithTablesUnedited());
    };
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        const uint32_t awake = blocks[(size_t) m].activeMask;
        for (int p = 0; p < numProperties; ++p)
            if (! holds (magnetEntries[(size_t) m][(size_t) p], k.counts[(size_t) m][(size_t) p], (awake >> p) & 1u))
                return false;
    }
    for (size_t i = 0; i < k.globals.size(); ++i)
        if (! holds (k.globals[i], k.globalCounts[i], (k.globalsAwake >> i) & 1u))
            return false;
    return true;
}

void MagnetEngine::keepSetup (uint32_t existing, uint32_t sounding, uint32_t anchored, bool viewHeld) noexcept
{
    auto& k = keptSetup;
    // A view read that was not the held value may move per sample; so may a smoothed view.
    k.known = paramCache != nullptr && viewHeld && ! displaySmoothing;
    k.cache = paramCache;
    k.existing = existing;
    k.sounding = sounding;
    k.anchored = anchored;
    k.globals = setupGlobals();
    for (size_t i = 0; i < k.globals.size(); ++i)
        k.globalCounts[i] = k.globals[i] != nullptr ? k.globals[i]->blockValueCount : 0;
    const bool awake[] = { k.absoluteActive, k.magZoomActive, k.magCenterActive, k.straightenActive, k.noiseActive };
    k.globalsAwake = 0;
    for (size_t i = 0; i < std::size (awake); ++i)
        k.globalsAwake |= awake[i] ? 1u << i : 0u;
    k.numAwake = 0;
    auto noteAwake = [&k] (const ParamCacheEntry* e, uint32_t count) noexcept
    {
        k.awakeEntries[(size_t) k.numAwake] = e;
        k.awakeCounts[(size_t) k.numAwake] = count;
        ++k.numAwake;
    };
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        for (uint32_t awake = blocks[(size_t) m].activeMask; awake != 0; awake &= awake - 1)
        {
            const int p = std::countr_zero (awake);
            noteAwake (magnetEntries[(size_t) m][(size_t) p], k.counts[(size_t) m][(size_t) p]);
        }
    }
    for (uint32_t awake = k.globalsAwake; awake != 0; awake &= awake - 1)
    {
        const int i = std::countr_zero (awake);
        noteAwake (k.globals[(size_t) i], k.globalCounts[(size_t) i]);
    }
}

MagnetEngine::SetupSwitches MagnetEngine::workOutSwitches (float straighten, float noise) const noexcept
{
    SetupSwitches w;
    w.centerYOn = view.centerYActive || std::abs (view.centerY) > offThreshold;
    w.zoomYOn = view.zoomYActive || std::abs (view.zoomY) > offThreshold;
    w.viewActive = view.centerXActive || std::abs (view.centerX) > offThreshold || view.zoomXActive
                   || std::abs (zoomReciprocal - 1.0f) > unityBand || zoomOut > unityBand || view.warpXActive
                   || std::abs (warpPower - 1.0f) > unityBand;
    w.viewMoves = view.centerXActive || view.zoomXActive || view.warpXActive;
    w.zoomingOut = zoomOut > unityBand && zoomOut < maxZoomOut;
    w.straightening = std::abs (straighten) > offThreshold;
    w.noiseBefore = noise < -offThreshold;
    w.noiseAfter = noise > offThreshold;
    const bool hasPhaseEntry = paramCache != nullptr && phaseGlobalEntry != nullptr;
    w.phaseGlobalMoves = hasPhaseEntry && view.phaseGlobalActive;
    w.steadyPhaseOffset = hasPhaseEntry ? view.phaseGlobal : 0.0f;
    return w;
}

bool MagnetEngine::sharedSetupHeld (const SharedSetup& shared, uint32_t existing) noexcept
{
    static_assert (numMagnets * numProperties + std::tuple_size_v<decltype (keptSetup.globals)> <= SharedSetup::maxEntries);
    if (! shared.known || shared.magnets != existing || shared.generation != paramCache->mappingGeneration())
        return false;
    auto holds = [&shared] (const ParamCacheEntry* e, int index) noexcept
    {
        return e == nullptr
               || (e->blockValueCount == shared.counts[(size_t) index] && e->active == shared.awake[(size_t) index]
                   && e->holdsBlockValueWithTablesUnedited());
    };
    // Most passes find the idle entries as they were noted: one look at their raw values and the cache's
    // counts, then the few others one by one.
    const bool grouped = sharedHeldCache == paramCache && sharedHeldChanges == shared.changes;
    if (grouped && paramCache->holds (sharedHeld))
    {
        for (int k = 0; k < sharedUngrouped.count; ++k)
            if (const int index = sharedUngrouped.indices[(size_t) k];
                ! holds (sharedUngrouped.entries[(size_t) k], index))
                return false;
        return true;
    }
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        for (int p = 0; p < numProperties; ++p)
            if (! holds (magnetEntries[(size_t) m][(size_t) p], m * numProperties + p))
                return false;
    }
    const auto globals = setupGlobals();
    for (size_t i = 0; i < globals.size(); ++i)
        if (! holds (globals[i], sharedGlobalIndex (i)))
            return false;
    // Edits elsewhere in the cache break the group too: while they keep coming, note it again only now and then.
    if (! grouped || ++sharedHeldMisses >= sharedRenoteInterval)
        noteSharedHeld (shared, existing);
    return true;
}

void MagnetEngine::noteSharedHeld (const SharedSetup& shared, uint32_t existing) noexcept
{
    static_assert (maxSharedEntries <= ParamCache::HeldGroup::maxEntries);
    ParamCacheEntry* group[maxSharedEntries];
    int count = 0;
    sharedUngrouped.count = 0;
    // An awake entry may fall idle without an edit: it is looked at on its own, as is one that does not hold.
    auto sort = [&] (ParamCacheEntry* e, int index) noexcept
    {
        if (e == nullptr)
            return;
        if (e->rawParameter != nullptr && ! e->active && e->holdsBlockValueWithTablesUnedited())
        {
            group[count++] = e;
            return;
        }
        auto& rest = sharedUngrouped;
        rest.entries[(size_t) rest.count] = e;
        rest.indices[(size_t) rest.count] = index;
        ++rest.count;
    };
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        for (int p = 0; p < numProperties; ++p)
            sort (magnetEntries[(size_t) m][(size_t) p], m * numProperties + p);
    }
    const auto globals = setupGlobals();
    for (size_t i = 0; i < globals.size(); ++i)
        sort (const_cast<ParamCacheEntry*> (globals[i]), sharedGlobalIndex (i));
    paramCache->noteHeld (sharedHeld, group, count, shared.generation);
    sharedHeldCache = paramCache;
    sharedHeldChanges = shared.changes;
    sharedHeldMisses = 0;
}

void MagnetEngine::noteSharedSetup (SharedSetup& shared, uint32_t existing) noexcept
{
    auto note = [&shared] (const ParamCacheEntry* e, int index) noexcept
    {
        shared.counts[(size_t) index] = e != nullptr ? e->blockValueCount : 0;
        shared.awake[(size_t) index] = e != nullptr && e->active;
    };
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        for (int p = 0; p < numProperties; ++p)
            note (magnetEntries[(size_t) m][(size_t) p], m * numProperties + p);
    }
    const auto globals = setupGlobals();
    for (size_t i = 0; i < globals.size(); ++i)
        note (globals[i], sharedGlobalIndex (i));
    shared.magnets = existing;
    shared.generation = paramCache->mappingGeneration();
    shared.known = paramCache->hasRouter();
    ++shared.changes;
    noteSharedHeld (shared, existing);
}

bool MagnetEngine::matchesSharedSetup (const SharedSetup& shared) const noexcept
{
    const auto& k = keptSetup;
    if (! k.known || ! shared.known || k.generation != shared.generation || (k.existing & ~shared.magnets) != 0)
        return false;
    auto matches = [&shared] (const ParamCacheEntry* e, uint32_t count, bool wasActive, int index) noexcept
    {
        return e == nullptr || (count == shared.counts[(size_t) index] && wasActive == shared.awake[(size_t) index]);
    };
    for (uint32_t bits = k.existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        const uint32_t awake = blocks[(size_t) m].activeMask;
        for (int p = 0; p < numProperties; ++p)
            if (! matches (magnetEntries[(size_t) m][(size_t) p], k.counts[(size_t) m][(size_t) p], (awake >> p) & 1u,
                           m * numProperties + p))
                return false;
    }
    for (size_t i = 0; i < k.globals.size(); ++i)
        if (! matches (k.globals[i], k.globalCounts[i], (k.globalsAwake >> i) & 1u, sharedGlobalIndex (i)))
            return false;
    return true;
}

// Idle entries that hold their value stay as they are through a pass; awake ones may fall idle under
// any engine's reads, so a later engine checks those of its own set-up itself.
[[gnu::always_inline]] inline bool MagnetEngine::awakeSetupHeld() const noexcept
{
    const auto& k = keptSetup;
    for (int i = 0; i < k.numAwake; ++i)
        if (const auto* e = k.awakeEntries[(size_t) i];
            ! (e->active && e->blockValueCount == k.awakeCounts[(size_t) i] && e->holdsBlockValueWithTablesUnedited()))
            return false;
    return true;
}

void MagnetEngine::collectVoiceSlots (uint32_t existing, SharedSetup* shared) noexcept
{
    // The counts are known clear when the last collection found no slot.
    if (slotsCollected)
        for (auto& b : blocks)
            b.numSlots = 0;
    slotsCollected = false;

    if (links.isDisplay || links.posMods == nullptr || router == nullptr)
        return;

    const bool leads = shared != nullptr && passRole == PassRole::leads;
    if (slotlessInPass (existing, shared))
        return;

    // Only an existing magnet's slots are ever summed.
    int used = 0;
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        auto& b = blocks[(size_t) m];
        b.firstSlot = used;
        if (magnets[m].heldByMouse)
            continue;

        for (const auto& slot : links.posMods[m].slots)
        {
            int32_t source = -1;
            float dx = 0.0f, dy = 0.0f;
            if (! slot.readStep (source, dx, dy) || source < 0)
                continue;
            if (! sourceRunsPerVoice (source))
                continue;

            voiceSlots[(size_t) used++] = { source, dx, dy };
            ++b.numSlots;
        }
    }
    slotsCollected = used > 0;
    if (leads && used == 0)
    {
        shared->slotlessRecords = magnets;
        shared->slotlessPosMods = links.posMods;
        shared->slotlessMagnets = existing;
    }
}

bool MagnetEngine::sourceRunsPerVoice (int source) const noexcept
{
    if (source == 0 || source == 1 || (source >= firstVoiceEnvelope && source <= lastVoiceEnvelope))
        return true;
    int lfo = -1;
    if (source == firstLfoSource)
        lfo = 0;
    else if (source >= secondLfoSource && source <= lastLfoSource)
        lfo = source - secondLfoSource + 1;
    return lfo >= 0 && router != nullptr && router->lfoPerVoice[(size_t) lfo];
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

[[gnu::always_inline]] inline void MagnetEngine::linkOscillatorView() noexcept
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

RecordMasks recordMasksPlain (const MagnetData* records) noexcept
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

[[gnu::target ("avx2")]] inline uint32_t recordSigns (__m256i v) noexcept
{
    return (uint32_t) _mm256_movemask_ps (_mm256_castsi256_ps (v));
}

// The same, each switch of the eight records in one gather of the four bytes from it on: a flag is 0 or 1,
// so its lowest bit is the switch, shifted into the sign for the mask.
[[gnu::target ("avx2")]] RecordMasks recordMasksAvx2 (const MagnetData* records) noexcept
{
    static_assert (MagnetEngine::numMagnets == 8 && std::is_standard_layout_v<MagnetData>);
    constexpr int stride = (int) sizeof (MagnetData);
    constexpr int anchoredBit = 8 * (int) (offsetof (MagnetData, anchored) - offsetof (MagnetData, muted));
    static_assert (anchoredBit > 0 && anchoredBit < 32 && offsetof (MagnetData, group) + 4 <= sizeof (MagnetData));
    const __m256i index = _mm256_setr_epi32 (0, stride, 2 * stride, 3 * stride, 4 * stride, 5 * stride, 6 * stride,
                                             7 * stride);
    const auto* first = reinterpret_cast<const char*> (records);
    const __m256i existing = _mm256_i32gather_epi32 (reinterpret_cast<const int*> (first + offsetof (MagnetData, exists)),
                                                     index, 1);
    const __m256i muting = _mm256_i32gather_epi32 (reinterpret_cast<const int*> (first + offsetof (MagnetData, muted)),
                                                   index, 1);
    const __m256i groups = _mm256_i32gather_epi32 (reinterpret_cast<const int*> (first + offsetof (MagnetData, group)),
                                                   index, 1);
    RecordMasks r;
    r.existing = recordSigns (_mm256_slli_epi32 (existing, 31));
    r.sounding = r.existing & ~recordSigns (_mm256_slli_epi32 (muting, 31));
    r.anchored = r.sounding & recordSigns (_mm256_slli_epi32 (muting, 31 - anchoredBit));
    // A group below 0 has its sign set: none.
    r.grouped = (r.sounding & ~recordSigns (groups)) != 0;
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
            cycle[j] = cycleCopy[j] = buffer[i];
        }
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        const int j = std::min ((int) ((double) length * p), length - 1);
        cycle[(size_t) j] = cycleCopy[(size_t) j] = buffer[i];
        advancePhase (p, inc);
    }
}

namespace
{
// guardOutput's eight samples at a time: the sample within +-1, else its sign's 1 where finite, else +0.
__attribute__ ((target ("avx2"))) int guardEightsAvx2 (float* buffer, int numSamples) noexcept
{
    const __m256 signless = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7FFFFFFF));
    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256 infinity = _mm256_set1_ps (std::numeric_limits<float>::infinity());
    int i = 0;
    for (; i + 8 <= numSamples; i += 8)
    {
        const __m256 v = _mm256_loadu_ps (buffer + i);
        const __m256 a = _mm256_and_ps (v, signless);
        const __m256 within = _mm256_cmp_ps (a, one, _CMP_LE_OQ);          // false for NaN
        const __m256 finite = _mm256_cmp_ps (a, infinity, _CMP_LT_OQ);
        const __m256 unit = _mm256_and_ps (_mm256_or_ps (_mm256_andnot_ps (signless, v), one), finite);
        _mm256_storeu_ps (buffer + i, _mm256_blendv_ps (unit, v, within));
    }
    return i;
}
} // namespace

void MagnetEngine::guardOutput (float* buffer, int numSamples) noexcept
{
    // A finite sample limited to +-1, anything else 0.
    constexpr float infinity = std::numeric_limits<float>::infinity();
    for (int i = cpuHasAvx2 ? guardEightsAvx2 (buffer, numSamples) : 0; i < numSamples; ++i)
    {
        const float v = buffer[i];
        const float a = std::abs (v);
        buffer[i] = a <= 1.0f ? v : (a < infinity ? std::copysign (1.0f, v) : 0.0f);
    }
}

void MagnetEngine::logViewMaps (float zoomXValue, float magnetZoom) noexcept
{
    if (! DebugLog::masterEnabled.load (std::memory_order_relaxed))
        return;
    const bool summary = lutLogCounter.fetch_add (1, std::memory_order_relaxed) % lutLogPeriod == 0;
    const bool detail = lutDetailLogCounter.fetch_add (1, std::memory_order_relaxed) % lutDetailLogPeriod == 0;
    if (! (summary || detail) || ! DebugLog::wants ("lut"))
        return;

    const juce::String who (links.isDisplay ? "DISP" : "AUDIO");
    if (summary)
        DebugLog::log ("lut", who + " zxVal=" + juce::String (zoomXValue, 4) + " zxForCalc=" + juce::String (view.zoomX, 4)
                                  + " zoomXRecip=" + juce::String (zoomReciprocal, 4));
    if (detail)
        DebugLog::log ("lut", who + " zxVal=" + juce::String (zoomXValue, 4) + " zf=" + juce::String (magnetZoom, 4)
                                  + " thresh=" + juce::String (lutZoomThreshold, 4)
                                  + " zoomXRecip=" + juce::String (zoomReciprocal, 4)
                                  + " zxActive=" + juce::String (view.zoomXActive ? 1 : 0));
}

void MagnetEngine::logBlockDiagnostics (const float* buffer, int numSamples, int numTaking) noexcept
{
    if (! hits.summed || ! DebugLog::masterEnabled.load (std::memory_order_relaxed) || ! DebugLog::wants ("freeze"))
        return;
    if (healthCounter.fetch_add (1, std::memory_order_relaxed) % healthLogPeriod != 0)
        return;

    auto isDenormal = [] (float v) { return v != 0.0f && std::abs (v) < std::numeric_limits<float>::min(); };

    int denormals = 0, nonFinite = 0;
    float lo = 0.0f, hi = 0.0f;
    double outputSum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float v = buffer[i];
        if (! finite (v))
            ++nonFinite;
        else
        {
            denormals += isDenormal (v) ? 1 : 0;
            lo = std::min (lo, v);
            hi = std::max (hi, v);
            outputSum += v;
        }
    }

    int cycleDenormals = 0, cycleNonFinite = 0;
    for (int m = 0; m < numMagnets; ++m)
        if (magnets[m].exists)
            for (int j = 0; j < cycleLength; ++j)
            {
                const float v = magnetCycles[(size_t) m][(size_t) j];
                cycleNonFinite += finite (v) ? 0 : 1;
                cycleDenormals += isDenormal (v) ? 1 : 0;
            }

    const double count = std::max (numSamples, 1);
    const bool repeat = links.zoomOutRepeat != nullptr && links.zoomOutRepeat->load();
    DebugLog::log ("freeze", "ACCUM diag: forcesUs=" + juce::String (sectionMicros[sectionForces].load(), 1)
                                 + " magDisp=" + juce::String (hits.displacement, 4)
                                 + " repeatPP=" + juce::String (repeat ? 1 : 0)
                                 + " detCenter=" + juce::String (view.centerX, 4)
                                 + " buf=" + juce::String (numSamples > 0 ? buffer[0] : 0.0f, 4)
                                 + " dcX1=" + juce::String (hits.inputSum / count, 5)
                                 + " dcY1=" + juce::String (outputSum / count, 5));
    DebugLog::log ("freeze", "  BREAKDOWN: params=" + juce::String (sectionMicros[sectionParams].load(), 1)
                                 + "us magForces=" + juce::String (sectionMicros[sectionMagnetForces].load(), 1)
                                 + "us delays=" + juce::String (sectionMicros[sectionDelay].load(), 1)
                                 + "us postMag=" + juce::String (sectionMicros[sectionPostMagnet].load(), 1)
                                 + "us yTransf=" + juce::String (sectionMicros[sectionTransformsY].load(), 1)
                                 + "us mags=" + juce::String (numTaking)
                                 + " nSamp=" + juce::String (numSamples) + " cycLen=" + juce::String (cycleLength));
    DebugLog::log ("freeze", "  HITS: force=" + juce::String (hits.force) + " delayEnter=" + juce::String (hits.delayEnter)
                                 + " taps=" + juce::String (hits.taps) + " mirror=" + juce::String (hits.mirror)
                                 + " bend=" + juce::String (hits.bend) + " fx=" + juce::String (hits.fx)
                                 + " warp=" + juce::String (hits.warp) + " unwarp=" + juce::String (hits.unwarp));
    DebugLog::log ("freeze", "  HEALTH: bufDenorm=" + juce::String (denormals) + " bufNanInf=" + juce::String (nonFinite)
                                 + " mdDenorm=" + juce::String (cycleDenormals)
                                 + " mdNanInf=" + juce::String (cycleNonFinite)
                                 + " range=[" + juce::String (lo) + "," + juce::String (hi) + "]"
                                 + " slowestSamp=" + juce::String (laps.slowestSample)
                                 + " slowestUs=" + juce::String (laps.slowestMicros, 2)
                                 + " thermal=" + juce::String (Platform::thermalLevel()));
}

//==============================================================================
void MagnetEngine::SectionLaps::start() noexcept
{
    micros.fill (0.0);
    slowestSample = -1;
    slowestMicros = 0.0;
    if (on)
        last = std::chrono::steady_clock::now();
}

void MagnetEngine::SectionLaps::record (int section) noexcept
{
    const auto now = std::chrono::steady_clock::now();
    micros[(size_t) section] += std::chrono::duration<double, std::micro> (now - last).count();
    last = now;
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
    rangeMin = rangeMax = 0.0f;
    lastPhase = 0.0;
}

//==============================================================================
// In line: every call asks, and most find the rows as they were.
[[gnu::always_inline]] inline void MagnetEngine::prepareEchoRows() noexcept
{
    // The rows follow two knobs that seldom move: worked out again only after one did.
    const uint64_t key = (uint64_t) std::bit_cast<uint32_t> (view.warpX) << 32 | std::bit_cast<uint32_t> (view.centerX);
    if (echoRowsKnown && key == echoRowsKey)
        return;
    echo.warpRow = WarpLUT::rowFor (view.warpX);
    echo.centerRow = WarpLUT::rowFor (view.centerX);
    echoRowsKey = key;
    echoRowsKnown = true;
}

float MagnetEngine::displacementAt (const MagnetSample& s, float u) const noexcept
{
    if (echo.phaseDelayFull)
        return freshDisplacementAt (s, u);

    // What the magnet did when the cycle last passed this position.
    const int length = cycleLength;
    float position = wrapTap (u) * (float) length;
    if (! (position < (float) length))
        position = 0.0f;
    const int j = (int) position;
    const int j1 = j + 1 < length ? j + 1 : 0;
    const float* recorded = magnetCycles[(size_t) s.magnet].data();
    return recorded[j] + (position - (float) j) * (recorded[j1] - recorded[j]);
}

float MagnetEngine::freshDisplacementAt (const MagnetSample& s, float u) const noexcept
{
    // Computed afresh from the oscillator's table at that position.
    const float w = wrapTap (u);
    double tablePosition = (double) w + (double) oscillator->phaseOffset;
    tablePosition -= std::floor (tablePosition);
    tablePosition *= (double) BufferOscillator::tableSize;
    if (! (tablePosition >= 0.0 && tablePosition < (double) BufferOscillator::tableSize))
        tablePosition = 0.0;
    const int j = (int) tablePosition;
    const int j1 = (j + 1) % BufferOscillator::tableSize;
    const float a = oscillator->tableValue (j);
    const float base = a + (float) (tablePosition - (double) j) * (oscillator->tableValue (j1) - a);
    return computeMagnetDisp (s.magnet, w, base, s.xc, s.r, s.level, s.force, echo.absolute, echo.hardWall,
                              echo.sameForm, s.exactShape);
}

void MagnetEngine::applyPhaseMirror (const MagnetSample& s, float& sample) noexcept
{
    const auto& b = blocks[(size_t) s.magnet];
    const float phase = b.shaping.phase;
    const float amount = std::abs (phase);
    if (! (amount > offThreshold) && (b.activeMask & (1u << pPhase)) == 0)
        return;

    ++hits.mirror;
    const float mix = std::min (2.0f * amount, 1.0f);
    const float spread = amount <= 0.5f ? 1.0f : 2.0f - 2.0f * amount;
    float offset = 2.0f * s.r * spread;
    if (phase <= 0.0f)
        offset = -offset;
    // p reflected about a point half the offset beside the magnet.
    const float u = wrapTap (2.0f * (s.x + offset) - (offset + s.p));
    sample -= mix * displacementAt (s, u);
}

void MagnetEngine::applyEchoTaps (const MagnetSample& s, float& sample) noexcept
{
    const auto& b = blocks[(size_t) s.magnet];
    const float dly = b.delay;
    const float fb = b.feedback;
    const bool entriesMove = (b.activeMask & ((1u << pDelay) | (1u << pFeedback))) != 0;
    if (! ((std::abs (fb) >= offThreshold && std::abs (dly) > offThreshold) || entriesMove))
        return;

    ++hits.delayEnter;
    const float a = std::min (std::abs (dly) / std::max (b.radius * 0.5f, minimumEchoDepthRadius), 1.0f);
    const float depth = a * a;
    if (depth == 0.0f || ! (std::abs (fb) >= offThreshold))
        return;

    // Taps carry the magnet's mirror and spread further while it is on.
    float spacing = echoSpacing * std::abs (dly);
    const float phase = b.shaping.phase;
    const float phaseAmount = std::abs (phase);
    float mirrorMix = 0.0f, mirrorOffset = 0.0f;
    if (phaseAmount > offThreshold)
    {
        mirrorMix = std::min (2.0f * phaseAmount, 1.0f);
        const float spread = phaseAmount <= 0.5f ? 1.0f : 2.0f - 2.0f * phaseAmount;
        mirrorOffset = 2.0f * s.r * spread;
        if (phase <= 0.0f)
            mirrorOffset = -mirrorOffset;
        spacing *= 1.0f + spread * mirrorMix;
    }

    const float ratio = -fb;
    float loopGain = echo.feedbackLoop ? ratio : 0.0f;

    const bool warping = std::abs (warpPower - 1.0f) > unityBand;
    const bool centring = std::abs (view.centerX) > offThreshold;
    const bool zooming = std::abs (zoomReciprocal - 1.0f) > unityBand;
    const auto& tables = WarpLUT::tables();

    float v = s.p;
    if (warping)
    {
        v = WarpLUT::read (tables.warpTable, echo.warpRow, v);
        ++hits.warp;
    }
    if (centring)
        v = WarpLUT::read (tables.centerTable, echo.centerRow, v);
    if (zooming)
        v = 0.5f - zoomReciprocal * 0.5f + zoomReciprocal * v;
    // A positive delay copies from earlier in the cycle.
    const float step = dly >= 0.0f ? -spacing : spacing;

    for (int h = 1; h <= maxEchoTaps; ++h)
    {
        float gain;
        if (echo.feedbackLoop)
        {
            if (! (std::abs (loopGain) >= loopGainFloor))
                break;
            gain = loopGain;
            loopGain *= ratio;
        }
        else
        {
            gain = std::min (7.0f * std::abs (fb) / (float) h, 1.0f);
            if (fb > 0.0f && (h & 1) != 0)
                gain = -gain;
        }

        float position = v + (float) h * step;
        if (echo.hardWall && (position < 0.0f || position > 1.0f))
            continue;
        position = wrapTap (position);

        if (zooming)
            position = (zoomReciprocal * 0.5f + position - 0.5f) / zoomReciprocal;
        if (centring)
            position = WarpLUT::read (tables.uncenterTable, echo.centerRow, position);
        if (warping)
        {
            position = WarpLUT::read (tables.unwarpTable, echo.warpRow, position);
            ++hits.unwarp;
        }

        ++hits.taps;
        float tap = displacementAt (s, position);
        if (mirrorMix > offThreshold && phaseAmount >= offThreshold)
            tap -= mirrorMix * displacementAt (s, position + mirrorOffset);

        // Echoes fill only the headroom left below full scale.
        const float contribution = depth * gain * tap;
        if (std::abs (contribution) > echoContributionFloor)
            sample += contribution * std::max (1.0f - std::abs (sample), 0.0f);
    }
}

//==============================================================================
float MagnetEngine::noiseBeforeMagnets (float sample, float phase, float amount) const noexcept
{
    // Locked to the cycle position, so the same noise returns every cycle.
    const int k = std::min ((int) (phase * noiseCycleSpan), noiseCycleLength - 1);
    return noiseCycle[(size_t) std::max (k, 0)] * (-amount) + (1.0f + amount) * sample;
}

float MagnetEngine::noiseAfterMagnets (float sample, float amount) noexcept
{
    noiseState = noiseState * lcgMultiplier + lcgIncrement;
    const float white = (float) (noiseState & noiseMask) * noiseScale * 2.0f - 1.0f;
    return amount * white + (1.0f - amount) * sample;
}

void MagnetEngine::prepareAnchors (bool logNeighbours) noexcept
{
    anchors.clear();

    auto wrappedDistance = [] (float a, float b) noexcept
    {
        const float d = std::abs (a - b);
        return std::min (d, 1.0f - d);
    };
    auto isAnchor = [this] (int m) noexcept { return magnets[m].exists && ! magnets[m].muted && magnets[m].anchored; };

    for (int m = 0; m < numMagnets; ++m)
    {
        auto& record = magnets[m];
        if (! record.exists || record.muted)
            continue;

        const float x = record.x;
        if (! record.anchored)
        {
            // The waveform runs freely inside a free magnet's radius and returns to 0 at its edges.
            const float r = record.radius;
            anchors.guards[(size_t) anchors.numGuards++] = { x, r };
            anchors.points[(size_t) anchors.numPoints++] = { x - r, 0.0f, record.group };
            anchors.points[(size_t) anchors.numPoints++] = { x + r, 0.0f, record.group };
            continue;
        }

        int partner = -1;
        for (int j = 0; j < numMagnets && partner < 0; ++j)
            if (j != m && isAnchor (j) && wrappedDistance (x, magnets[j].x) < anchorNearDistance)
                partner = j;

        float xa = x;
        if (partner < 0)
        {
            record.anchorLastX = x;
            if (magnets != links.magnets)
                links.magnets[m].anchorLastX = x;
        }
        else
        {
            // Two anchors on one spot: the one last seen nearer the middle steps aside towards it.
            const float lastX = record.anchorLastX;
            const float partnerLastX = magnets[partner].anchorLastX;
            const float em = std::min (lastX, 1.0f - lastX);
            const float ej = std::min (partnerLastX, 1.0f - partnerLastX);
            const bool yields = em > ej + anchorYieldMargin
                                || (std::abs (em - ej) <= anchorYieldMargin && record.heldByMouse
                                    && ! magnets[partner].heldByMouse);
            const bool atLeft = x < 0.5f;
            if (yields)
                xa = atLeft ? x + anchorStepAside : x - anchorStepAside;

            if (logNeighbours && DebugLog::masterEnabled.load (std::memory_order_relaxed) && DebugLog::wants ("wf")
                && anchorLogCounter.fetch_add (1, std::memory_order_relaxed) % anchorLogPeriod == 0)
                DebugLog::log ("wf", "ANC m=" + juce::String (m) + " x=" + juce::String (x, 4)
                                         + " lastX=" + juce::String (lastX, 4)
                                         + " partLastX=" + juce::String (partnerLastX, 4)
                                         + " atLeft=" + juce::String (atLeft ? 1 : 0)
                                         + " fromInside=" + juce::String (yields ? 1 : 0)
                                         + " ptX=" + juce::String (xa, 4)
                                         + " amp=" + juce::String (1.0f - 2.0f * record.y, 4));
        }
        anchors.points[(size_t) anchors.numPoints++] = { xa, 1.0f - 2.0f * record.y, record.group };
    }
}

bool MagnetEngine::AnchorSet::guarded (float q) const noexcept
{
    for (int k = 0; k < numGuards; ++k)
    {
        const float d = std::abs (q - guards[(size_t) k].x);
        if (std::min (d, 1.0f - d) < guards[(size_t) k].radius)
            return true;
    }
    return false;
}

float MagnetEngine::AnchorSet::interpolate (float sample, float q, int& behind, int& ahead) const noexcept
{
    behind = ahead = -1;
    if (numPoints == 1)
    {
        behind = ahead = 0;
        return points[0].value;
    }
    if (numPoints < 2)
        return sample;

    float bestBehind = std::numeric_limits<float>::max(), bestAhead = bestBehind;
    for (int k = 0; k < numPoints; ++k)
    {
        float db = q - points[(size_t) k].x;
        if (db < 0.0f)
            db += 1.0f;
        if (db < bestBehind)
        {
            bestBehind = db;
            behind = k;
        }
        float da = points[(size_t) k].x - q;
        if (da < 0.0f)
            da += 1.0f;
        if (da < bestAhead)
        {
            bestAhead = da;
            ahead = k;
        }
    }
    const float span = bestBehind + bestAhead;
    const float t = span <= offThreshold ? 0.5f : bestBehind / span;
    const float from = points[(size_t) behind].value;
    return from + (points[(size_t) ahead].value - from) * t;
}

float MagnetEngine::applyAnchors (float sample, float q, int i) noexcept
{
    if (anchors.guarded (q))
        return sample;

    int left = -1, right = -1;
    sample = anchors.interpolate (sample, q, left, right);

    if (hasGroupedMagnets && i < groupBufferLength)
    {
        const int gl = left >= 0 ? anchors.points[(size_t) left].group : -1;
        const int gr = right >= 0 ? anchors.points[(size_t) right].group : -1;
        const int target = (gl == 0 && gr == 0) ? 0 : ((gl == 1 && gr == 1) ? 1 : 2);
        for (auto& g : groupBuffers)
            g[(size_t) i] = 0.0f;
        groupBuffers[(size_t) target][(size_t) i] = sample;
    }
    return sample;
}

void MagnetEngine::prepareVerticalTransforms (bool centerYOn, bool autoZoomOn, bool zoomYOn) noexcept
{
    vertical.centerOn = centerYOn;
    vertical.autoZoomOn = autoZoomOn;
    vertical.zoomOn = zoomYOn && ! displaySmoothing;
    // The gain follows a knob that seldom moves: worked out again only after it did.
    if (const uint32_t key = std::bit_cast<uint32_t> (view.zoomY); ! zoomGainKnown || key != zoomGainKey)
    {
        zoomGain = std::exp2 (view.zoomY * log2Of10);
        zoomGainKey = key;
        zoomGainKnown = true;
    }
    vertical.zoomGain = zoomGain;

    if (autoZoomOn && ! displaySmoothing)
    {
        // The display engine measures; every other engine follows what it published.
        autoZoomGain = links.autoZoomGainOut != nullptr ? links.autoZoomGainOut->load() : 1.0f;
        autoZoomOffset = links.autoZoomOffsetOut != nullptr ? links.autoZoomOffsetOut->load() : 0.0f;
    }
}

float MagnetEngine::autoZoomed (float rest, float p) noexcept
{
    if (displaySmoothing)
    {
        if ((double) p < lastPhase)
        {
            // A new cycle: publish the range of the one that ended.
            const float range = rangeMax - rangeMin;
            if (range > offThreshold)
            {
                autoZoomGain = std::min (2.0f / range, maxAutoZoomGain);
                autoZoomOffset = -(rangeMax + rangeMin) / range;
            }
            else
            {
                autoZoomGain = 1.0f;
                autoZoomOffset = 0.0f;
            }
            if (links.autoZoomGainOut != nullptr)
                links.autoZoomGainOut->store (autoZoomGain);
            if (links.autoZoomOffsetOut != nullptr)
                links.autoZoomOffsetOut->store (autoZoomOffset);
            rangeMin = rangeMax = rest;
        }
        lastPhase = (double) p;

        // Only the part of the cycle that the zoomed view shows is measured.
        const float lo = 0.5f - 0.5f * zoomReciprocal;
        const float hi = 0.5f + 0.5f * zoomReciprocal;
        if (lo >= hi || (lo <= p && p <= hi))
        {
            rangeMin = std::min (rangeMin, rest);
            rangeMax = std::max (rangeMax, rest);
        }
    }

    smoothedGain += (autoZoomGain - smoothedGain) * autoZoomCoeff;
    smoothedOffset += (autoZoomOffset - smoothedOffset) * autoZoomCoeff;
    return smoothedOffset + smoothedGain * rest;
}

float MagnetEngine::centreY (float v, float centerY) noexcept
{
    const float cy = juce::jlimit (-centerYLimit, centerYLimit, centerY);
    return v >= 0.0f ? cy + (1.0f - cy) * v : cy + (1.0f + cy) * v;
}

float MagnetEngine::applyVerticalTransforms (float s, float p, int i) noexcept
{
    const bool split = hasGroupedMagnets && i < groupBufferLength;
    float g0 = 0.0f, g1 = 0.0f;
    if (split)
    {
        g0 = groupBuffers[0][(size_t) i];
        g1 = groupBuffers[1][(size_t) i];
    }
    float rest = s - g0 - g1;

    if (vertical.centerOn)
    {
        if (view.centerYActive)
            view.centerY = centerYEntry->read();
        if (std::abs (view.centerY) > offThreshold)
        {
            rest = centreY (rest, view.centerY);
            if (split)
            {
                g0 = centreY (g0, view.centerY);
                g1 = centreY (g1, view.centerY);
            }
        }
    }

    if (vertical.autoZoomOn)
        rest = autoZoomed (rest, p);

    if (vertical.zoomOn)
    {
        if (view.zoomYActive)
        {
            view.zoomY = zoomYEntry->read();
            vertical.zoomGain = std::exp2 (view.zoomY * log2Of10);
        }
        if (std::abs (view.zoomY) > offThreshold)
        {
            rest *= vertical.zoomGain;
            g0 *= vertical.zoomGain;
            g1 *= vertical.zoomGain;
        }
    }

    if (split)
    {
        groupBuffers[0][(size_t) i] = g0;
        groupBuffers[1][(size_t) i] = g1;
        groupBuffers[2][(size_t) i] = rest;
    }
    s = rest + g0 + g1;

    if (! displaySmoothing)
        s = juce::jlimit (-yLimit, yLimit, s);
    return s;
}

//==============================================================================
float MagnetEngine::slotSum (const MagnetBlock& b, int position, bool vertical) const noexcept
{
    float sum = 0.0f;
    const int index = juce::jlimit (0, ModulationRouter::sourceBufferSize - 1, position);
    for (int k = 0; k < b.numSlots; ++k)
    {
        const auto& slot = voiceSlots[(size_t) (b.firstSlot + k)];
        sum += (vertical ? slot.dy : slot.dx) * router->sourceSample (slot.source, index);
    }
    return sum;
}

float MagnetEngine::centredPosition (float x, float magCenter) noexcept
{
    return magCenter > 0.0f ? x + (0.5f - x) * magCenter
                            : juce::jlimit (0.0f, 1.0f, x + (x - 0.5f) * (-magCenter) * 2.0f);
}

MagnetEffects::Input MagnetEngine::effectInput (float amount, float t, float radius, float sample,
                                                float phase) const noexcept
{
    MagnetEffects::Input fx;
    fx.amount = amount;
    fx.t = t;
    fx.driveRadius = radius;
    fx.sample = sample;
    fx.phase = phase;
    fx.frequency = frequency;
    fx.sampleRate = (float) sampleRate;
    return fx;
}

float MagnetEngine::applyEffect (int m, float amount, float t, float r, float sample, float p) noexcept
{
    hits.bend += std::abs (blocks[(size_t) m].shaping.bend) > offThreshold ? 1 : 0;
    hits.fx += std::abs (amount) > offThreshold ? 1 : 0;
    return MagnetEffects::apply (blocks[(size_t) m].fxType, effectInput (amount, t, r, sample, p),
                                 harmonicGain[(size_t) m]);
}

float MagnetEngine::takeInput (float sample, float p, const LoopSettings& loop) noexcept
{
    // A non-finite input would poison the harmonic gains; it leaves the block as 0 anyway.
    float in = finite (sample) ? sample : 0.0f;
    hits.inputSum += in;
    if (loop.noiseBefore)
    {
        in = noiseBeforeMagnets (in, p, loop.noise);
        laps.lap (sectionPostMagnet);
    }
    return in;
}

float MagnetEngine::finishSample (float in, float displacement, float p, float q, int i,
                                  const LoopSettings& loop) noexcept
{
    hits.displacement += std::abs (displacement);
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

    laps.lap (sectionMagnetForces);

    if (loop.straightening)
        out = Straighten::apply (out, p, loop.straighten, magnets, numMagnets);
    if (loop.anchorMode)
        out = applyAnchors (out, q, i);
    if (loop.noiseAfter)
        out = noiseAfterMagnets (out, loop.noise);
    if (! displaySmoothing)
        out = juce::jlimit (-outputLimit, outputLimit, out);
    laps.lap (sectionPostMagnet);

    if (loop.verticalOn)
    {
        out = applyVerticalTransforms (out, p, i);
        laps.lap (sectionTransformsY);
    }

    if (loop.logZoom && i == 0)
        DebugLog::log ("zoomx", "ME display: buf[0]=" + juce::String (out, 4)
                                    + " ownerDisp=" + juce::String (links.isDisplay ? 1 : 0)
                                    + " isDispEng=" + juce::String (displaySmoothing ? 1 : 0)
                                    + " hasZoomY=" + juce::String (loop.zoomYOn ? 1 : 0));
    return out;
}

namespace
{
// The passes around the magnets, on rows that never overlap: the scratch rows and the block.

// The input as the magnets take it, a non-finite sample as 0, and a sum of displacements at 0.
inline void takeFiniteInput (const float* __restrict source, float* __restrict input, float* __restrict sum,
                             int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        input[i] = finite (source[i]) ? source[i] : 0.0f;
        sum[i] = 0.0f;
    }
}

inline void addLimited (const float* __restrict input, const float* __restrict displacement, float* __restrict out,
                        int n, float limit) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = juce::jlimit (-limit, limit, input[i] + displacement[i]);
}
} // namespace

// The general form of one magnet over the call: its positions and levels as rows, then the shaping.
// Kept out of shapeByMagnet so that the common magnet there runs without this form's set-up.
[[gnu::noinline]] int MagnetEngine::shapeMagnetRows (int m, int n, const LoopSettings& loop, const MagnetPass& pass,
                                                     float r, bool plain) noexcept
{
    auto& sc = scratch;
    auto& b = blocks[(size_t) m];
    const float force = b.force;
    const bool exact = (b.activeMask & (1u << pShape)) != 0;
    const bool effect = std::abs (b.fx) > MagnetEffects::minimumAmount;
    const float* table = shapeTables[(size_t) m].data();
    const int firstTracked = pass.firstTracked, endTracked = pass.endTracked;
    const bool shifted = pass.shifted, centring = pass.centring, zooming = pass.zooming;
    const float g = pass.g, zf = loop.zoomFactor;
    const float* q = pass.q;
    const float* in = pass.in;
    float* sum = sc.displacement.data();
    float* x = sc.position.data();
    float* level = sc.level.data();
    float* t = sc.reach.data();
    float* moved = sc.moved.data();
    int inReach = 0;

    // Positions, each step a pass of its own so that every pass stays a plain vector loop.
    if (b.numSlots > 0)
    {
        std::fill_n (x, n, b.x);
        if (loop.xTrack != nullptr)
            std::copy (loop.xTrack + (size_t) m * trackLength + (size_t) (subBlockOffset + firstTracked),
                       loop.xTrack + (size_t) m * trackLength + (size_t) (subBlockOffset + endTracked),
                       x + firstTracked);
        for (int i = 0; i < n; ++i)
            x[i] = juce::jlimit (0.0f, 1.0f, x[i] + slotSum (b, subBlockOffset + i, false));
    }
    else
    {
        const float steady = juce::jlimit (0.0f, 1.0f, b.x);
        if (loop.xTrack != nullptr)
        {
            const float* track = loop.xTrack + (size_t) m * trackLength + (size_t) subBlockOffset;
            std::fill_n (x, firstTracked, steady);
            for (int i = firstTracked; i < endTracked; ++i)
                x[i] = juce::jlimit (0.0f, 1.0f, track[i]);
            std::fill (x + endTracked, x + n, steady);
        }
        else
        {
            std::fill_n (x, n, steady);
        }
    }
    if (shifted)
        for (int i = 0; i < n; ++i)
            x[i] = wrapUnit (x[i] - g);

    if (loop.yTrack != nullptr)
    {
        // Without slots the track is read as it is: a zero's sign is all that adding 0 could change.
        const float* track = loop.yTrack + (size_t) m * trackLength + (size_t) subBlockOffset;
        std::fill_n (level, firstTracked, b.level);
        std::copy (track + firstTracked, track + endTracked, level + firstTracked);
        std::fill (level + endTracked, level + n, b.level);
        if (b.numSlots > 0)
            for (int i = firstTracked; i < endTracked; ++i)
                level[i] += slotSum (b, subBlockOffset + i, true);
        if (b.openDU)
            for (int i = firstTracked; i < endTracked; ++i)
                level[i] = levelFor (juce::jlimit (0.0f, 1.0f, level[i]), true);
        else
            for (int i = firstTracked; i < endTracked; ++i)
                level[i] = levelFor (juce::jlimit (0.0f, 1.0f, level[i]), false);
    }
    else
    {
        std::fill_n (level, n, b.level);
    }

    if (centring)
        for (int i = 0; i < n; ++i)
            x[i] = centredPosition (x[i], loop.magCenter);
    if (zooming)
        for (int i = 0; i < n; ++i)
            x[i] = zf * (x[i] - 0.5f) + 0.5f;

    if (r > minimumEvaluatedRadius)
    {
        hits.force += n;
        if (plain)
        {
            return shapePlain (q, x, level, in, t, moved, sum, n, r, loop.hardWall, table, force, loop.absolute);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                t[i] = reachOf (q[i], x[i], r, loop.hardWall);

            // Only the samples within reach are shaped; elsewhere the magnet leaves the sample alone.
            for (int i = 0; i < n; ++i)
            {
                float d = 0.0f;
                if (t[i] < 1.0f)
                {
                    ++inReach;
                    float sample = shapedSample (m, b.shaping, q[i], x[i], r, t[i], level[i], force,
                                                 loop.absolute, in[i], loop.sameForm, exact);
                    if (effect)
                        sample = applyEffect (m, b.fx, t[i], r, sample, sc.phase[(size_t) i]);
                    d = sample - in[i];
                }
                moved[i] = d;
            }
        }
    }
    else
    {
        std::fill_n (moved, n, 0.0f);
    }

    for (int i = 0; i < n; ++i)
        sum[i] += moved[i];
    return inReach;
}

void MagnetEngine::shapeByMagnet (float* buffer, int n, const LoopSettings& loop) noexcept
{
    auto& sc = scratch;
    const int length = loop.length;

    // The phase of every sample, its place in the view and in the cycle, and the input.
    double phase = loop.startPhase;
    if (loop.inc > 0.0 && loop.inc < 1.0 && phase >= 0.0 && phase < 1.0)
    {
        // Forwards by less than a cycle from within one: the sum stays below 2, so wrapping is one subtraction.
        // The running sum alone, then the conversions in a pass that vectorises.
        double exact[scratchLength];
        for (int i = 0; i < n; ++i)
        {
            exact[i] = phase;
            phase += loop.inc;
            phase = phase >= 1.0 ? phase - 1.0 : phase;
        }
        for (int i = 0; i < n; ++i)
        {
            sc.phase[(size_t) i] = (float) exact[i];
            sc.captureIndex[(size_t) i] = std::min ((int) ((double) length * exact[i]), length - 1);
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            sc.phase[(size_t) i] = (float) phase;
            sc.captureIndex[(size_t) i] = std::min ((int) ((double) length * phase), length - 1);
            advancePhase (phase, loop.inc);
        }
    }
    sc.captureStart = loop.startPhase;
    sc.captureInc = loop.inc;
    sc.captureCount = n;
    sc.captureLength = length;
    if (loop.viewActive)
        for (int i = 0; i < n; ++i)
            sc.viewPhase[(size_t) i] = warpPhaseInline (sc.phase[(size_t) i], view.centerX, zoomReciprocal, warpPower,
                                                        zoomOut, true);
    if (! echo.phaseDelayFull)
        for (int i = 0; i < n; ++i)
            sc.cycleIndex[(size_t) i] = cycleIndex (sc.phase[(size_t) i], length);
    if (loop.hasCache && loop.numTaking > 0)
        phaseOffset = loop.steadyPhaseOffset;
    float* moved = sc.moved.data();

    // Whether a magnet shapes plainly at its own radius, worked out once per set-up and same form.
    if (loop.plainSameForm != loop.sameForm)
    {
        loop.plainKnown = 0;
        loop.plainSameForm = loop.sameForm;
    }
    auto plainAtItsRadius = [&] (int m, const MagnetBlock& b) noexcept
    {
        const uint32_t bit = 1u << m;
        if ((loop.plainKnown & bit) == 0)
        {
            const bool exact = (b.activeMask & (1u << pShape)) != 0;
            const bool effect = std::abs (b.fx) > MagnetEffects::minimumAmount;
            const bool plain = ! exact && ! effect && isPlain (b.shaping, b.radius, loop.sameForm)
                               && b.radius > minimumEvaluatedRadius;
            loop.plainMagnets = plain ? loop.plainMagnets | bit : loop.plainMagnets & ~bit;
            loop.plainKnown |= bit;
        }
        return (loop.plainMagnets & bit) != 0;
    };
    auto markLastSample = [&] (int i) noexcept
    {
        if (links.currentSampleOut != nullptr)
            *links.currentSampleOut = juce::jlimit (0, ModulationRouter::sourceBufferSize - 1, subBlockOffset + i);
    };

    // What follows a magnet's shaping: the counts, its cycle row and its group's row.
    // A plain magnet leaves the bend and effect counts as they are: its settings hold both within offThreshold.
    static_assert (MagnetEffects::minimumAmount <= offThreshold);
    auto recordMagnet = [&] (int m, float r, bool countsHits, int inReach) noexcept
    {
        const auto& b = blocks[(size_t) m];
        if (r > minimumEvaluatedRadius)
        {
            if (countsHits)
            {
                hits.bend += std::abs (b.shaping.bend) > offThreshold ? inReach : 0;
                hits.fx += std::abs (b.fx) > offThreshold ? inReach : 0;
            }
            // An awake effect amount is read once per sample within reach.
            if ((b.activeMask & (1u << pFx)) != 0 && magnetEntries[(size_t) m][pFx] != nullptr)
                magnetEntries[(size_t) m][pFx]->countHeldReads (inReach);
        }

        // The cycle row is read only by echoes and mirrors that look back instead of afresh.
        if (! echo.phaseDelayFull)
        {
            float* row = magnetCycles[(size_t) m].data();
            zeroCycleSamples[(size_t) m] = 0;
            for (int i = 0; i < n; ++i)
                row[sc.cycleIndex[(size_t) i]] = moved[i];
        }
        if (hasGroupedMagnets)
        {
            float* groupRowData = groupBuffers[(size_t) groupRow (b.group)].data();
            for (int i = 0, end = std::min (n, groupBufferLength); i < end; ++i)
                groupRowData[i] += moved[i];
        }
    };

    // One plain magnet from the whole tracks alone and nothing after it: the input, the shaping and the
    // limit in one pass. What of that the set-up decides is worked out once per set-up, in the bits above
    // the magnets' of the plain finding (cleared with it).
    static_assert (numMagnets <= 30);
    constexpr uint32_t loneKnownBit = 1u << 31, loneSetupBit = 1u << 30;
    if ((loop.plainKnown & loneKnownBit) == 0)
    {
        const float g = loop.hasCache ? loop.steadyPhaseOffset : 0.0f;
        const bool setupAllows = loop.numTaking == 1 && ! loop.noiseBefore && ! loop.straightening
                                 && ! loop.anchorMode && ! loop.noiseAfter && ! (std::abs (g) > unityBand);
        loop.plainMagnets = setupAllows ? loop.plainMagnets | loneSetupBit : loop.plainMagnets & ~loneSetupBit;
        loop.plainKnown |= loneKnownBit;
    }
    if ((loop.plainMagnets & loneSetupBit) != 0 && ! hasGroupedMagnets && ! loop.verticalOn && ! loop.logZoom
        && ! laps.on && ! hits.summed && n % 8 == 0 && cpuHasAvx2 && loop.xTrack != nullptr
        && loop.yTrack != nullptr && subBlockOffset >= 0 && trackLength - subBlockOffset >= n
        && ! (std::abs (loop.magCenter) > offThreshold) && ! (std::abs (loop.zoomFactor - 1.0f) > offThreshold))
    {
        const int m = loop.order[0];
        const auto& b = blocks[(size_t) m];
        if (b.numSlots == 0 && ! b.openDU && plainAtItsRadius (m, b) && std::abs (b.force) >= offThreshold
            && b.radius > 0.0f)
        {
            const float r = b.radius;
            hits.force += n;
            const size_t offset = (size_t) m * trackLength + (size_t) subBlockOffset;
            const float limit = displaySmoothing ? std::numeric_limits<float>::infinity() : outputLimit;
            const float* q = loop.viewActive ? sc.viewPhase.data() : sc.phase.data();
            const int inReach = shapeAloneAvx2 (q, loop.xTrack + offset, loop.yTrack + offset, buffer, moved, n, r,
                                                loop.hardWall, shapeTables[(size_t) m].data(), b.force, loop.absolute,
                                                limit);
            recordMagnet (m, r, false, inReach);
            markLastSample (n - 1);
            return;
        }
    }

    MagnetPass pass;
    pass.q = loop.viewActive ? sc.viewPhase.data() : sc.phase.data();
    pass.in = sc.input.data();
    pass.g = loop.hasCache ? loop.steadyPhaseOffset : 0.0f;
    pass.shifted = std::abs (pass.g) > unityBand;
    pass.centring = std::abs (loop.magCenter) > offThreshold;
    pass.zooming = std::abs (loop.zoomFactor - 1.0f) > offThreshold;
    // The common magnet reads the whole tracks as they are and adds to the sum in the same passes: the
    // call lies within them (n > 0).
    const bool tracksWhole = loop.xTrack != nullptr && loop.yTrack != nullptr && subBlockOffset >= 0
                             && trackLength - subBlockOffset >= n && ! pass.shifted && ! pass.centring
                             && ! pass.zooming;
    const float* q = pass.q;
    const float* in = pass.in;
    float* sum = sc.displacement.data();
    // Without any stage after the magnets nothing reads the sample position on the way.
    const bool nothingAfter = ! hasGroupedMagnets && ! loop.straightening && ! loop.anchorMode && ! loop.noiseAfter
                              && ! loop.verticalOn && ! loop.logZoom && ! laps.on;

    // The common magnet from the tracks, at the radius it shapes with, or -1 where it takes another form.
    auto plainFromTracks = [&] (int m, const MagnetBlock& b) noexcept
    {
        // The tracks are read whole only without the zoom.
        return tracksWhole && b.numSlots == 0 && ! b.openDU && plainAtItsRadius (m, b) ? b.radius : -1.0f;
    };

    // The positions that follow the display engine's tracks.
    pass.firstTracked = juce::jlimit (0, n, -subBlockOffset);
    pass.endTracked = juce::jlimit (pass.firstTracked, n, trackLength - subBlockOffset);

    if (loop.noiseBefore)
    {
        for (int i = 0; i < n; ++i)
            sc.input[(size_t) i] = takeInput (buffer[i], sc.phase[(size_t) i], loop);
        std::fill_n (sc.displacement.begin(), n, 0.0f);
    }
    else
    {
        // takeInput without the noise, kept in line.
        takeFiniteInput (buffer, sc.input.data(), sc.displacement.data(), n);
        if (hits.summed)
            for (int i = 0; i < n; ++i)
                hits.inputSum += sc.input[(size_t) i];
    }

    for (int k = 0; k < loop.numTaking; ++k)
    {
        const int m = loop.order[k];
        auto& b = blocks[(size_t) m];
        const float force = b.force;
        if (! (std::abs (force) >= offThreshold))
            continue;

        const bool exact = (b.activeMask & (1u << pShape)) != 0;
        const bool effect = std::abs (b.fx) > MagnetEffects::minimumAmount;
        const float r = pass.zooming ? loop.zoomFactor * b.radius : b.radius;
        int inReach = 0;
        bool plain = true;
        if (plainFromTracks (m, b) > 0.0f)
        {
            hits.force += n;
            const size_t offset = (size_t) m * trackLength + (size_t) subBlockOffset;
            inReach = shapePlainFromTracks (q, loop.xTrack + offset, loop.yTrack + offset, in, sc.reach.data(), moved,
                                            sum, n, r, loop.hardWall, shapeTables[(size_t) m].data(), force,
                                            loop.absolute);
        }
        else
        {
            plain = pass.zooming ? ! exact && ! effect && isPlain (b.shaping, r, loop.sameForm)
                                 : plainAtItsRadius (m, b);
            inReach = shapeMagnetRows (m, n, loop, pass, r, plain);
        }
        recordMagnet (m, r, ! effect && ! plain, inReach);
    }

    if (nothingAfter)
    {
        const float* displacement = sc.displacement.data();
        if (hits.summed)
            for (int i = 0; i < n; ++i)
                hits.displacement += std::abs (displacement[i]);
        if (displaySmoothing)
            for (int i = 0; i < n; ++i)
                buffer[i] = in[i] + displacement[i];
        else
            addLimited (in, displacement, buffer, n, outputLimit);
        markLastSample (n - 1);
        return;
    }

    finishSamples (buffer, n, q, loop);
}

// The stages after the magnets, sample by sample.
[[gnu::noinline]] void MagnetEngine::finishSamples (float* buffer, int n, const float* q, const LoopSettings& loop) noexcept
{
    const auto& sc = scratch;
    for (int i = 0; i < n; ++i)
    {
        if (links.currentSampleOut != nullptr)
            *links.currentSampleOut = juce::jlimit (0, ModulationRouter::sourceBufferSize - 1, subBlockOffset + i);
        buffer[i] = finishSample (sc.input[(size_t) i], sc.displacement[(size_t) i], sc.phase[(size_t) i], q[i], i, loop);
    }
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
    uint32_t unfilteredExisting = 0;
    if (groupFilter != -1)
    {
        for (int m = 0; m < numMagnets; ++m)
        {
            filteredRecords[(size_t) m] = links.magnets[m];
            unfilteredExisting |= filteredRecords[(size_t) m].exists ? 1u << m : 0u;
            const int group = filteredRecords[(size_t) m].group;
            const bool belongs = groupFilter == -2 ? group < 0 : group == groupFilter;
            if (! belongs)
                filteredRecords[(size_t) m].exists = false;
        }
        magnets = filteredRecords.data();
    }

    // Each record's switches read once, a bit per magnet, for the loops below.
    const RecordMasks masks = cpuHasAvx2 ? recordMasksAvx2 (magnets) : recordMasksPlain (magnets);
    const uint32_t existing = masks.existing, sounding = masks.sounding, anchoredMask = masks.anchored;
    hasGroupedMagnets = masks.grouped;
    if (groupFilter == -1)
        unfilteredExisting = existing;
    const int groupSamples = std::min (n, groupBufferLength);
    if (hasGroupedMagnets)
        for (auto& g : groupBuffers)
            std::fill_n (g.begin(), groupSamples, 0.0f);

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

    clearInactiveMagnetCycles ((~sounding | anchoredMask) & ((1u << numMagnets) - 1u));
    if (links.isDisplay)
        clearDisplayMagnetCycles();

    const bool hardWall = switchLinks.hardWall->load();
    const bool sameForm = switchLinks.sameForm->load();

    // The macro links move only the magnet entries, so the held check below sees them as read. The
    // links are the same for every engine of a render pass: the first one's forwarding stands for all.
    if (envRouter != nullptr && paramCache != nullptr && passRole != PassRole::follows)
    {
        bool reversed[numMagnets];
        for (int m = 0; m < numMagnets; ++m)
            reversed[m] = magnets[m].reversed;
        paramCache->forwardMacroModulation (*envRouter, reversed);
    }

    // While every entry still holds what the last call read, that call's set-up stands. In a render
    // pass the first engine checks the entries for all of them; a later one keeps its set-up while
    // nothing changed since the set-up matched the first engine's record.
    auto& kept = keptSetup;
    SharedSetup* shared = paramCache != nullptr && passRole != PassRole::alone ? &paramCache->magnetSetupReads : nullptr;
    // The first engine's findings of the last pass stand for no later engine of this one.
    if (shared != nullptr && passRole == PassRole::leads)
        shared->slotlessRecords = nullptr;
    const bool sharedChanged = shared != nullptr && passRole == PassRole::leads
                               && ! sharedSetupHeld (*shared, unfilteredExisting);
    const bool followsShared = shared != nullptr && ! sharedChanged && setupShared
                               && seenSetupChanges == shared->changes;
    const bool quiet = followsShared ? setupStands (existing, sounding, anchoredMask)
                                           && awakeSetupHeld()
                                     : setupHeld (existing, sounding, anchoredMask);
    if (! quiet)
    {
        kept.known = false;
        setupShared = false;
        kept.generation = paramCache != nullptr ? paramCache->mappingGeneration() : 0;
        kept.absolute = readBlockValue (absoluteEntry, 0.0f, kept.absoluteActive);
        kept.magZoom = readBlockValue (magZoomEntry, 0.0f, kept.magZoomActive);
        kept.magCenter = readBlockValue (magCenterEntry, 0.0f, kept.magCenterActive);
        kept.zoomFactor = magnetZoomFactor (kept.magZoom);
    }
    const float absolute = kept.absolute;
    float magZoom = kept.magZoom;
    float magCenter = kept.magCenter;
    bool magZoomActive = kept.magZoomActive, magCenterActive = kept.magCenterActive;
    float zf = kept.zoomFactor;
    if (paused)
    {
        magZoom = magCenter = 0.0f;
        magZoomActive = magCenterActive = false;
        zf = magnetZoomFactor (magZoom);
    }

    // Block values of every existing magnet's entries, copied into the records. Entries awake
    // without modulation keep their block value; only moving ones need a read per sample.
    uint32_t movingMask[numMagnets] {};
    if (quiet)
    {
        for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
        {
            const int m = std::countr_zero (bits);
            auto& record = magnets[m];
            auto& b = blocks[(size_t) m];
            record.force = b.force;
            record.radius = b.radius;
            record.polarity = b.shaping.polarity;
            record.shape = b.shaping.shape;
            record.resolution = b.shaping.resolution;
            record.phase = b.shaping.phase;
            record.unfold = b.shaping.unfold;
            record.bend = b.shaping.bend;
            record.delay = b.delay;
            record.feedback = b.feedback;
            b.x = record.x;
            b.fxType = record.fxType;
            b.group = record.group;
            b.openDU = record.openDU;
        }
    }
    else
    {
        for (auto& b : blocks)
            b.activeMask = 0;
    }
    for (uint32_t bits = quiet ? 0u : existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        auto& record = magnets[m];
        auto& b = blocks[(size_t) m];

        if (paramCache != nullptr)
        {
            float values[numProperties];
            for (int p = 0; p < numProperties; ++p)
            {
                bool isActive = false;
                values[p] = readBlockValue (magnetEntries[(size_t) m][(size_t) p], 0.0f, isActive);
                if (const auto* entry = magnetEntries[(size_t) m][(size_t) p])
                    kept.counts[(size_t) m][(size_t) p] = entry->blockValueCount;
                b.activeMask |= isActive ? (1u << p) : 0u;
                if (isActive && carriesModulation (*magnetEntries[(size_t) m][(size_t) p]))
                    movingMask[m] |= 1u << p;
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

    // Globals; one read each. An idle entry that holds its block value, table unedited, would
    // return that value: only the read's count is left out.
    bool viewHeld = true;
    auto readGlobal = [this, &viewHeld] (ParamCacheEntry* entry, bool& isActive) noexcept
    {
        if (paramCache == nullptr || entry == nullptr)
        {
            isActive = false;
            return 0.0f;
        }
        if (! entry->active && entry->holdsBlockValue())
        {
            isActive = false;
            return entry->value.load();
        }
        viewHeld = false;
        const float v = entry->read();
        isActive = entry->active;
        return v;
    };
    if (! quiet)
    {
        view.phaseGlobal = readGlobal (phaseGlobalEntry, view.phaseGlobalActive);
        view.centerX = readGlobal (centerXEntry, view.centerXActive);
        view.zoomX = readGlobal (zoomXEntry, view.zoomXActive);
        view.warpX = readGlobal (warpXEntry, view.warpXActive);
        view.centerY = readGlobal (centerYEntry, view.centerYActive);
        view.zoomY = readGlobal (zoomYEntry, view.zoomYActive);
    }
    const float zoomXValue = view.zoomX;
    if (displaySmoothing)
    {
        float* values[5] = { &view.centerX, &view.zoomX, &view.warpX, &view.centerY, &view.zoomY };
        for (size_t k = 0; k < smoothedView.size(); ++k)
        {
            smoothedView[k] += (*values[k] - smoothedView[k]) * viewSmoothing;
            *values[k] = smoothedView[k];
        }
    }

    // A kept set-up's view is the one its call worked the constants and the echo rows out from.
    if (! quiet)
        setViewConstants (view.zoomX, view.warpX);
    if (std::abs (view.zoomX) > offThreshold)
        logViewMaps (zoomXValue, zf);

    const double inc = pitchIncrement;
    // blockStartPhase in line: a call seldom finds the start known.
    startPhaseKnown = { std::bit_cast<uint64_t> (oscillator->phase), std::bit_cast<uint64_t> (inc), n,
                        startPhaseBefore (oscillator->phase, n, inc) };
    const double p0 = startPhaseKnown.start;

    linkOscillatorView();

    // Activity: an entry that moves counts, so a modulated value near 0 at block start cannot skip the block.
    constexpr uint32_t activityMask = (1u << pForce) | (1u << pFx) | (1u << pBend) | (1u << pPhase) | (1u << pUnfold)
                                      | (1u << pDelay) | (1u << pFeedback);
    bool& anyMagnetActive = kept.anyMagnetActive;
    bool& anchorMode = kept.anchorMode;
    int* order = kept.order.data();
    int& numTaking = kept.numTaking;
    if (! quiet)
        anyMagnetActive = anchorMode = false, numTaking = 0;
    for (uint32_t bits = quiet ? 0u : sounding; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        const bool anchored = (anchoredMask & (1u << m)) != 0;
        const auto& b = blocks[(size_t) m];
        const bool active = std::abs (b.force) > offThreshold
                            || (std::abs (b.delay) > offThreshold && std::abs (b.feedback) > offThreshold)
                            || std::abs (b.shaping.bend) > offThreshold
                            || std::max ({ std::abs (b.fx), std::abs (b.shaping.phase), std::abs (b.shaping.unfold) }) > offThreshold
                            || (b.activeMask & activityMask) != 0;
        anyMagnetActive = anyMagnetActive || active || anchored;
        anchorMode = anchorMode || anchored;
        if (! anchored)
            order[numTaking++] = m;
    }

    if (! quiet)
    {
        kept.straighten = readBlockValue (straightenEntry, 0.0f, kept.straightenActive);
        kept.noise = readBlockValue (noiseLayerEntry, 0.0f, kept.noiseActive);
    }
    const float straighten = kept.straighten;
    const float noise = kept.noise;
    // Every entry of the set-up is read by now.
    if (sharedChanged)
        noteSharedSetup (*shared, unfilteredExisting);

    // A kept set-up was made by a call that went past this test with the same values.
    auto within = [] (float v) noexcept { return std::abs (v) <= offThreshold; };
    const bool viewEntriesActive = view.phaseGlobalActive || view.centerXActive || view.zoomXActive
                                   || view.warpXActive || view.centerYActive || view.zoomYActive;
    if (! quiet && ! anyMagnetActive && ! viewEntriesActive && within (view.phaseGlobal) && within (view.centerX)
        && within (view.zoomX) && within (view.warpX) && within (view.centerY) && within (view.zoomY)
        && within (straighten) && within (noise))
    {
        sectionMicros[sectionForces] = sectionMicros[sectionPreFilter] = sectionMicros[sectionTransformsX] = 0.0f;
        // Finite in-range input passes bit for bit; what would poison the later stages does not.
        guardOutput (buffer, n);
        runPostStage (buffer, n);
        captureCycle (buffer, n, p0, inc);
        magnets = links.magnets;
        return;
    }

    const bool profiling = links.profileSwitch != nullptr && links.profileSwitch->load();
    const auto startTime = profiling ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    laps.on = profiling;
    const bool logs = DebugLog::masterEnabled.load (std::memory_order_relaxed);
    hits = {};
    hits.summed = logs && DebugLog::wants (freezeChannel);
    // The laps are read only while profiling or by the diagnostics.
    if (profiling || hits.summed)
        laps.start();

    // The switches that follow from the set-up's values alone stand while it does.
    auto& switches = kept.switches;
    if (! quiet)
        switches = workOutSwitches (straighten, noise);
    const bool autoZoomOn = switchLinks.autoZoom->load();
    const bool centerYOn = switches.centerYOn;
    const bool zoomYOn = switches.zoomYOn;
    const bool viewActive = switches.viewActive;
    // The set-up's gates stand with it: the call that worked it out wrote them, and only this writes them.
    if (! quiet)
    {
        gateFlags[gateWarp] = viewActive;
        gateFlags[gateCenterY] = centerYOn;
        gateFlags[gateZoomY] = zoomYOn;
        gateFlags[gateStraighten] = switches.straightening;
        gateFlags[gateNoisePost] = switches.noiseAfter;
        gateFlags[gateNoisePre] = switches.noiseBefore;
    }
    gateFlags[gateAutoZoom] = autoZoomOn;
    gateFlags[gateSplit] = hasGroupedMagnets;

    if (! quiet)
        rebuildProfileTables (existing);
    if (slotsCollected || ! slotlessInPass (existing, shared))
        collectVoiceSlots (existing, shared);

    // Block levels, from the display engine's y track at the sub-block's start when it is followed.
    const bool followTracks = ! links.isDisplay;
    const float* xTrack = followTracks ? links.positionXTrack : nullptr;
    const float* yTrack = followTracks ? links.positionYTrack : nullptr;
    const int firstPosition = subBlockOffset;
    const float* yFirst = yTrack != nullptr && firstPosition >= 0 && firstPosition < trackLength ? yTrack + firstPosition
                                                                                                : nullptr;
    if (slotsCollected)
    {
        for (int k = 0; k < numTaking; ++k)
        {
            const int m = order[k];
            auto& b = blocks[(size_t) m];
            const float y = yFirst != nullptr
                                ? juce::jlimit (0.0f, 1.0f, yFirst[(size_t) m * trackLength]
                                                                + (b.numSlots > 0 ? slotSum (b, firstPosition, true) : 0.0f))
                                : magnets[m].y.load();
            b.level = levelFor (y, b.openDU);
        }
    }
    else
    {
        // No magnet has a slot: the same without the slot sums' set-up.
        for (int k = 0; k < numTaking; ++k)
        {
            const int m = order[k];
            auto& b = blocks[(size_t) m];
            const float y = yFirst != nullptr ? juce::jlimit (0.0f, 1.0f, yFirst[(size_t) m * trackLength] + 0.0f)
                                              : magnets[m].y.load();
            b.level = levelFor (y, b.openDU);
        }
    }

    if (! quiet)
        prepareEchoRows();
    echo.hardWall = hardWall;
    echo.sameForm = sameForm;
    echo.phaseDelayFull = switchLinks.phaseDelayFull->load();
    echo.feedbackLoop = switchLinks.delayFeedbackLoop->load();
    echo.absolute = absolute;

    if (anchorMode)
        prepareAnchors (true);
    // Without auto zoom the vertical settings follow from the kept set-up alone.
    if (! quiet || autoZoomOn || vertical.autoZoomOn)
        prepareVerticalTransforms (centerYOn, autoZoomOn, zoomYOn);
    const bool verticalOn = centerYOn || zoomYOn || autoZoomOn;
    const bool logZoom = zoomYOn && DebugLog::masterEnabled.load (std::memory_order_relaxed)
                         && zoomLogCounter++ % zoomLogPeriod == 0 && DebugLog::wants ("zoomx");
    const bool logForce = logs && DebugLog::wants (forceChannel);
    const bool logEffects = logs && DebugLog::wants (effectChannel);
    laps.lap (sectionParams);

    const bool zoomOutWindow = switches.zoomingOut && links.zoomOutRepeat != nullptr && ! links.zoomOutRepeat->load();
    const bool hasCache = paramCache != nullptr;

    // Magnets whose entries move: their values are re-read every sample.
    int* refreshOrder = kept.refreshOrder.data();
    int& numRefresh = kept.numRefresh;
    if (! quiet)
        numRefresh = 0;
    for (uint32_t bits = quiet ? 0u : existing; bits != 0; bits &= bits - 1)
        if (const int m = std::countr_zero (bits); (blocks[(size_t) m].activeMask & ~(1u << pFx)) != 0)
            refreshOrder[numRefresh++] = m;

    // Block-constant switches of the sample loop, read once.
    const bool phaseGlobalMoves = switches.phaseGlobalMoves;
    const float steadyPhaseOffset = switches.steadyPhaseOffset;
    constexpr uint32_t copyMask = (1u << pPhase) | (1u << pDelay) | (1u << pFeedback);
    bool* copiesMayRun = kept.copiesMayRun.data();
    bool& copiesMove = kept.copiesMove;
    bool& fxMoves = kept.fxMoves;
    bool& entriesMove = kept.entriesMove;
    if (! quiet)
        copiesMove = fxMoves = entriesMove = false;
    for (int k = 0; k < (quiet ? 0 : numTaking); ++k)
    {
        const int m = order[k];
        const auto& b = blocks[(size_t) m];
        copiesMayRun[k] = (b.activeMask & copyMask) != 0
                          || std::abs (b.shaping.phase) > offThreshold
                          || (std::abs (b.feedback) >= offThreshold && std::abs (b.delay) > offThreshold);
        // Held at 0, an awake mirror or echo entry copies nothing; awake, a held small value still copies.
        const bool echoAwake = (b.activeMask & ((1u << pDelay) | (1u << pFeedback))) != 0;
        copiesMove = copiesMove || (movingMask[m] & copyMask) != 0 || std::abs (b.shaping.phase) > offThreshold
                     || ((b.activeMask & (1u << pPhase)) != 0 && b.shaping.phase != 0.0f)
                     || (std::abs (b.feedback) >= offThreshold && (std::abs (b.delay) > offThreshold
                                                               || (echoAwake && b.delay != 0.0f)));
        fxMoves = fxMoves || (movingMask[m] & (1u << pFx)) != 0;
    }
    for (int k = 0; k < (quiet ? 0 : numRefresh); ++k)
        entriesMove = entriesMove || (movingMask[refreshOrder[k]] & ~(1u << pFx)) != 0;
    if (! quiet)
        keepSetup (existing, sounding, anchoredMask, viewHeld);
    if (! (quiet && followsShared))
    {
        setupShared = shared != nullptr && matchesSharedSetup (*shared);
        seenSetupChanges = shared != nullptr ? shared->changes : 0;
    }

    // The loop settings that follow from the set-up's values stand while it does.
    auto& loop = kept.loop;
    if (! quiet)
    {
        loop.viewActive = viewActive;
        loop.absolute = absolute;
        loop.noise = noise;
        loop.straighten = straighten;
        loop.noiseBefore = switches.noiseBefore;
        loop.noiseAfter = switches.noiseAfter;
        loop.straightening = switches.straightening;
        loop.anchorMode = anchorMode;
        loop.zoomYOn = zoomYOn;
        loop.hasCache = hasCache;
        loop.steadyPhaseOffset = steadyPhaseOffset;
        loop.numTaking = numTaking;
        loop.plainKnown = 0;
        // Where nothing moves within the block the magnets run one at a time over the whole block.
        kept.steady = ! entriesMove && ! fxMoves && ! copiesMove && ! phaseGlobalMoves && ! switches.viewMoves;
    }
    loop.startPhase = p0;
    loop.inc = inc;
    loop.length = length;
    loop.hardWall = hardWall;
    loop.sameForm = sameForm;
    loop.zoomFactor = zf;
    loop.magCenter = magCenter;
    loop.xTrack = xTrack;
    loop.yTrack = yTrack;
    loop.verticalOn = verticalOn;
    loop.logZoom = logZoom;
    loop.order = order;

    // The force and effect diagnostics are written by the per-sample form only.
    if (! laps.on && ! logForce && ! logEffects && n <= scratchLength && kept.steady && ! magZoomActive
        && ! magCenterActive && ! zoomOutWindow)
    {
        shapeByMagnet (buffer, n, loop);
        // The reads the per-sample form would have made of the awake entries.
        for (int k = 0; k < numRefresh; ++k)
        {
            const int m = refreshOrder[k];
            for (int p = 0; p < numProperties; ++p)
                if (p != pFx && (blocks[(size_t) m].activeMask & (1u << p)) != 0)
                    magnetEntries[(size_t) m][(size_t) p]->countHeldReads (n);
        }
    }
    else
    {
        // Out of line, so that the block-wide form keeps its values in registers; what the loop changes
        // of zf and magCenter is not read after it.
        [=, this, &loop] () mutable __attribute__ ((noinline))
        {
            double phase = p0;
            for (int i = 0; i < n; ++i)
            {
                const auto sampleStart = laps.last;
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

                laps.lap (sectionTransformsX);

                const float in = takeInput (buffer[i], p, loop);

                if (magZoomActive)
                    zf = magnetZoomFactor (magZoomEntry->read());
                if (magCenterActive)
                    magCenter = magCenterEntry->read();
                for (int k = 0; k < numRefresh; ++k)
                    refreshActiveMagnetEntries (refreshOrder[k]);
                laps.lap (sectionParams);

                const bool centring = std::abs (magCenter) > offThreshold || magCenterActive;
                const bool zooming = std::abs (zf - 1.0f) > offThreshold || magZoomActive;
                const bool tracked = position >= 0 && position < trackLength;
                const int j = cycleIndex (p, length);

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
                        const float g = phaseGlobalMoves ? globalPhaseOffset() : (phaseOffset = steadyPhaseOffset);
                        if (std::abs (g) > unityBand)
                            x = wrapUnit (x - g);
                    }

                    float level = b.level;
                    if (yTrack != nullptr && tracked)
                        level = levelFor (juce::jlimit (0.0f, 1.0f, yTrack[(size_t) m * trackLength + (size_t) position]
                                                                        + (b.numSlots > 0 ? slotSum (b, position, true) : 0.0f)),
                                          b.openDU);

                    const float force = b.force;
                    if (! (std::abs (force) >= offThreshold))
                        continue;

                    float xc = x;
                    if (centring)
                        xc = centredPosition (x, magCenter);
                    float r = b.radius;
                    if (zooming)
                    {
                        xc = zf * (xc - 0.5f) + 0.5f;
                        r = zf * b.radius;
                    }

                    const float base = in;
                    float sample = base;
                    const bool exact = (b.activeMask & (1u << pShape)) != 0;
                    if (r > minimumEvaluatedRadius)
                    {
                        ++hits.force;
                        // Outside its reach a magnet leaves the sample as it is.
                        float t = reachOf (q, xc, r, hardWall);
                        if (t < 1.0f)
                        {
                            sample = shapedSample (m, b.shaping, q, xc, r, t, level, force, absolute, base, sameForm, exact);
                            if (logForce && m == 0 && t < forceLogReach
                                && forceLogCounter.fetch_add (1, std::memory_order_relaxed) % forceLogPeriod == 0)
                                DebugLog::log ("force", "MAIN posNorm=" + juce::String (q, 4) + " effX=" + juce::String (xc, 4)
                                                            + " dN=" + juce::String (t, 4) + " bufPre=" + juce::String (base, 4)
                                                            + " bufPost=" + juce::String (sample, 4)
                                                            + " disp=" + juce::String (sample - base, 4)
                                                            + " infl=" + juce::String (profileAt (m, t, b.shaping.shape, exact), 4)
                                                            + " yAmp=" + juce::String (level, 4)
                                                            + " cx=" + juce::String (view.centerX, 4)
                                                            + " zxR=" + juce::String (zoomReciprocal, 4));
                            const float amount = (b.activeMask & (1u << pFx)) != 0 ? magnetEntries[(size_t) m][pFx]->read() : b.fx;
                            const float beforeEffect = sample;
                            sample = applyEffect (m, amount, t, r, sample, p);
                            if (logEffects && t < effectLogReach && std::abs (amount) > offThreshold)
                                DebugLog::logAudio ("wf", "ENGINE m=" + juce::String (m) + " before=" + juce::String (beforeEffect, 4)
                                                              + " after=" + juce::String (sample, 4)
                                                              + " magYAmp=" + juce::String (level, 4)
                                                              + " distNorm=" + juce::String (t, 4));
                        }
                    }
                    else
                    {
                        r = minimumEvaluatedRadius;
                    }
                    laps.lap (sectionMagnetForces);

                    // The record comes before the copies, so a tap never copies another tap or the mirror.
                    magnetCycles[(size_t) m][(size_t) j] = sample - base;
                    zeroCycleSamples[(size_t) m] = 0;
                    if (copiesMayRun[k])
                    {
                        const MagnetSample at { m, p, x, xc, r, level, force, exact };
                        applyPhaseMirror (at, sample);
                        applyEchoTaps (at, sample);
                    }
                    laps.lap (sectionDelay);

                    if (hasGroupedMagnets && i < groupBufferLength)
                        groupBuffers[(size_t) groupRow (b.group)][(size_t) i] += sample - base;

                    displacement += sample - in;
                }

                buffer[i] = finishSample (in, displacement, p, q, i, loop);

                if (laps.on)
                {
                    const double micros = std::chrono::duration<double, std::micro> (laps.last - sampleStart).count();
                    if (micros > laps.slowestMicros)
                    {
                        laps.slowestMicros = micros;
                        laps.slowestSample = i;
                    }
                }

                advancePhase (phase, inc);
            }
        }();
    }

    guardOutput (buffer, n);

    if (profiling)
    {
        auto keep = [this] (int section, double micros)
        {
            auto& cell = sectionMicros[(size_t) section];
            cell = profileSmoothing * cell.load() + (1.0f - profileSmoothing) * (float) micros;
        };
        keep (sectionForces, std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - startTime).count());
        for (int section : { sectionTransformsX, sectionParams, sectionMagnetForces, sectionDelay, sectionPostMagnet,
                             sectionTransformsY })
            keep (section, laps.micros[(size_t) section]);

        const auto before = std::chrono::steady_clock::now();
        runPostStage (buffer, n);
        keep (sectionPreFilter, std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - before).count());
    }
    else
    {
        runPostStage (buffer, n);
    }

    if (hits.summed)
        logBlockDiagnostics (buffer, n, numTaking);
    captureCycle (buffer, n, p0, inc);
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
