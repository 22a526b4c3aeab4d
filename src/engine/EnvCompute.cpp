#include "engine/EnvCompute.h"
#include "engine/ScaleCurves.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>

namespace
{
void fillFrom (float* buffer, int from, float value) noexcept
{
    if (buffer != nullptr && from < EnvCompute::voiceBufferSize)
        std::fill (buffer + std::max (from, 0), buffer + EnvCompute::voiceBufferSize, value);
}

// Whether the envelope rows (0, 1, 14..19) hold what `seen` kept of them, in envelope order:
// sixteen bytes at a time.
bool rowsStand (const HeldTail* rows, const uint64_t* seen) noexcept
{
    static_assert (sizeof (HeldTail) == sizeof (uint64_t));
    static_assert (EnvCompute::envelopeSources == std::array<int, EnvCompute::numEnvelopes> { 0, 1, 14, 15, 16, 17, 18, 19 });
    auto movedPair = [rows, seen] (int row, int k)
    {
        return _mm_xor_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (rows + row)),
                              _mm_loadu_si128 (reinterpret_cast<const __m128i*> (seen + k)));
    };
    const auto moved = _mm_or_si128 (_mm_or_si128 (movedPair (0, 0), movedPair (14, 2)),
                                     _mm_or_si128 (movedPair (16, 4), movedPair (18, 6)));
    return _mm_movemask_epi8 (_mm_cmpeq_epi8 (moved, _mm_setzero_si128())) == 0xffff;
}

// Envelope levels are rendered this many at a time into rows on the stack.
constexpr int renderChunk = 256;

// row[at + k] = gain * levels[k] for the places within the buffer.
void scaleInto (float* row, const float* levels, float gain, int at, int count) noexcept
{
    if (row == nullptr)
        return;
    const int first = std::max (0, -at), end = std::min (count, EnvCompute::voiceBufferSize - at);
    for (int k = first; k < end; ++k)
        row[at + k] = gain * levels[k];
}

// Idle, sustaining, or in a decay to a sustain of 1, which runs flat at 1 up to its end and on:
// an envelope that gives one level for the whole sub-block.
bool holdsOneLevel (const Envelope& e, const Envelope::Params& p) noexcept
{
    const auto state = e.getState();
    return state == Envelope::idle || state == Envelope::sustain
           || (state == Envelope::decay && p.sustain == 1.0f && ! p.adr);
}

// Runs an envelope that holds one level over the sub-block and returns that level. Only a
// decay moves on, so only a decay leaves the next sub-block anything to run: its bit goes into `decaying`.
float advanceHeld (Envelope& e, const Envelope::Params& p, int n, uint32_t& decaying, uint32_t bit) noexcept
{
    if (e.getState() != Envelope::decay)
        return e.advance (p);
    decaying |= bit;
    if (e.flatDecaySamplesLeft (p) >= n)
    {
        e.skipFlatDecay (n);
        return e.getLevel();
    }
    std::array<float, renderChunk> levels;
    for (int c = 0; c < n; c += renderChunk)
        e.render (p, levels.data(), std::min (renderChunk, n - c));
    return e.getLevel();
}

// A stolen voice holds its old level, fading, while the new attack rises above it.
float holdStolenLevel (float& startLevel, float e1) noexcept
{
    if (! (startLevel > EnvCompute::startLevelFloor))
        return e1;
    const float a = std::max (startLevel, e1);
    startLevel *= EnvCompute::startLevelDecay;
    if (startLevel < EnvCompute::startLevelFloor)
        startLevel = 0.0f;
    return a;
}

} // namespace

float EnvCompute::scaleCurve (float x) noexcept
{
    static constexpr float base = 0.1f;
    static constexpr float lowerSlope = 1.8f;
    static constexpr float upperSlope = 2.0f;
    // Modulation can take a scale past its knob: a factor that turned negative would invert every
    // envelope, one past 2 would let an envelope mapped onto the scale feed itself without end.
    x = std::clamp (x, 0.0f, 1.0f);
    return x <= 0.5f ? base + lowerSlope * x : upperSlope * x;
}

void EnvCompute::prepare (double sampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    env1.prepare (sampleRate);
    env2.prepare (sampleRate);
    for (auto& e : extraEnvelopes)
        e.prepare (sampleRate);
    heldBlock.kept = false;
}

void EnvCompute::reset() noexcept
{
    heldBlock.kept = false;
    env1.reset();
    env2.reset();
    for (auto& e : extraEnvelopes)
        e.reset();
}

void EnvCompute::noteOn (float velocity) noexcept
{
    juce::ignoreUnused (velocity);
    heldBlock.kept = false;
    env1.noteOn();
    env2.noteOn();
    for (auto& e : extraEnvelopes)
        e.noteOn();
}

void EnvCompute::noteOff() noexcept
{
    heldBlock.kept = false;
    env1.noteOff();
    env2.noteOff();
    for (auto& e : extraEnvelopes)
        e.noteOff();
}

const Envelope& EnvCompute::getEnvelope (int index) const noexcept
{
    if (index <= 0)
        return env1;
    if (index == 1)
        return env2;
    return extraEnvelopes[(size_t) std::min (index - 2, numExtraEnvelopes - 1)];
}

bool EnvCompute::rowsHoldOutputs (const HeldTail* rows) const noexcept
{
    // Records that match and hold from place 0 hold one value at every place of both.
    static_assert (sizeof (HeldTail) == sizeof (uint64_t) && offsetof (HeldTail, from) == 0);
    static_assert (envelopeSources == std::array<int, numEnvelopes> { 0, 1, 14, 15, 16, 17, 18, 19 });
    static_assert (firstExtraSourceBuffer == 10);
    if (! tellsHeldOutputs)
        return false;
    auto load = [] (const HeldTail* at) { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (at)); };
    const auto row01 = load (rows), row1415 = load (rows + 14), row1617 = load (rows + 16), row1819 = load (rows + 18);
    const auto* own = heldTails.data();
    const auto moved = _mm_or_si128 (_mm_or_si128 (_mm_xor_si128 (row01, load (own + 2)), _mm_xor_si128 (row1415, load (own + 10))),
                                     _mm_or_si128 (_mm_xor_si128 (row1617, load (own + 12)), _mm_xor_si128 (row1819, load (own + 14))));
    const auto starts = _mm_and_si128 (_mm_or_si128 (_mm_or_si128 (row01, row1415), _mm_or_si128 (row1617, row1819)),
                                       _mm_set_epi32 (0, -1, 0, -1));
    const auto either = _mm_or_si128 (moved, starts);
    return _mm_movemask_epi8 (_mm_cmpeq_epi8 (either, _mm_setzero_si128())) == 0xffff;
}

void EnvCompute::setParamCache (ParamCache* cache)
{
    paramCache = cache;
    envEntries = {};
    envBlocks = {};
    sharedEntries = {};
    heldBlock.kept = false;
    reads.forget();
    envSpeedScale = envDepthScale = allSpeed = allDepth = allSpeedDepth = nullptr;
    if (cache == nullptr)
        return;

    static const char* const prefixes[entriesPerEnvelope] = {
        "attack", "decay", "sustain", "release", "attackCurve", "decayCurve", "releaseCurve", "envDepth"
    };

    for (int n = 1; n <= numEnvelopes; ++n)
        for (int k = 0; k < entriesPerEnvelope; ++k)
        {
            const juce::String id = juce::String (prefixes[k]) + (n == 1 ? juce::String() : juce::String (n));
            envEntries[(size_t) n - 1].entries[(size_t) k] = cache->getEntry (id);
        }

    envSpeedScale = cache->getEntry ("envSpeedScale");
    envDepthScale = cache->getEntry ("envDepthScale");
    allSpeed = cache->getEntry ("allSpeed");
    allDepth = cache->getEntry ("allDepth");
    allSpeedDepth = cache->getEntry ("allSpeedDepth");

    for (int n = 0; n < numEnvelopes; ++n)
        std::copy_n (envEntries[(size_t) n].entries.begin(), entriesPerEnvelope,
                     sharedEntries.begin() + n * entriesPerEnvelope);
    auto* scales = sharedEntries.begin() + numEnvelopes * entriesPerEnvelope;
    for (auto* entry : { allSpeedDepth, envSpeedScale, allSpeed, envDepthScale, allDepth })
        *scales++ = entry;
}

void EnvCompute::setVoiceBuffers (float* const* buffers) noexcept
{
    auto at = [buffers] (int i) { return buffers != nullptr ? buffers[i] : nullptr; };
    ampCurve = at (0);
    filterCurve = at (1);
    env1Values = at (2);
    env2Values = at (3);
    for (int n = 0; n < numExtraEnvelopes; ++n)
    {
        extraRawBuffers[(size_t) n] = at (firstExtraRawBuffer + n);
        extraSourceBuffers[(size_t) n] = at (firstExtraSourceBuffer + n);
    }
    heldTails = {};
    heldBlock.kept = false;
}

float* EnvCompute::linkedBuffer (int index) const noexcept
{
    switch (index)
    {
        case 2: return env1Values;
        case 3: return env2Values;
        default: break;
    }
    if (index >= firstExtraSourceBuffer && index < firstExtraSourceBuffer + numExtraEnvelopes)
        return extraSourceBuffers[(size_t) (index - firstExtraSourceBuffer)];
    if (index >= firstExtraRawBuffer && index < firstExtraRawBuffer + numExtraEnvelopes)
        return extraRawBuffers[(size_t) (index - firstExtraRawBuffer)];
    return nullptr;
}

bool EnvCompute::switchOn (const std::atomic<float>* raw) const noexcept
{
    return raw != nullptr && raw->load (std::memory_order_relaxed) > switchThreshold;
}

void EnvCompute::setCurrentSample (int position) noexcept
{
    if (router != nullptr)
        router->currentSample = position;
}

void EnvCompute::apply (Envelope::Params& p, float& depth, int index, float value, float speed) noexcept
{
    // A time that modulation drove below zero (or to NaN) counts as zero; the envelope floors it.
    auto time = [speed] (float seconds) { return seconds >= 0.0f ? seconds / speed : 0.0f; };
    switch (index)
    {
        case attackEntry:       p.attack = time (value); break;
        case decayEntry:        p.decay = time (value); break;
        case sustainEntry:      p.sustain = juce::jlimit (0.0f, 1.0f, value); break;
        case releaseEntry:      p.release = time (value); break;
        case attackCurveEntry:  p.attackCurve = value; break;
        case decayCurveEntry:   p.decayCurve = value; break;
        case releaseCurveEntry: p.releaseCurve = value; break;
        case depthEntry:        depth = ScaleCurves::heldDepth (value); break;
        default: break;
    }
}

// A block value, noting whether the entry held it, idle.
float EnvCompute::blockValue (ParamCacheEntry* entry, float fallback) noexcept
{
    if (entry == nullptr)
        return fallback;
    const bool held = entry->holdsBlockValue() && ! entry->active;
    const float v = entry->readImmediate();
    readsQuiet = readsQuiet && held;
    return v;
}

void EnvCompute::loadBlock (int envelope, float speed, bool adr) noexcept
{
    auto& block = envBlocks[(size_t) envelope];
    if (paramCache == nullptr)
    {
        block = {};
        block.params.adr = adr;
        return;
    }
    block.params.adr = adr;
    if (reuseReads)
        return;

    // The block is worked out again only when a value, the speed or the set of
    // per-sample entries differs from what it was worked out from.
    const auto& e = envEntries[(size_t) envelope];
    std::array<float, entriesPerEnvelope> values {};
    bool same = block.loaded && block.speedBits == std::bit_cast<uint32_t> (speed);
    for (int k = 0; k < entriesPerEnvelope; ++k)
    {
        auto* entry = e.entries[(size_t) k];
        if (entry == nullptr)
            continue;
        values[(size_t) k] = blockValue (entry, 0.0f);
        same = same && std::bit_cast<uint32_t> (values[(size_t) k]) == block.valueBits[(size_t) k] && ! entry->active;
    }
    if (same)
        return;

    block = {};
    block.params.adr = adr;
    for (int k = 0; k < entriesPerEnvelope; ++k)
    {
        auto* entry = e.entries[(size_t) k];
        if (entry == nullptr)
            continue;
        apply (block.params, block.depth, k, values[(size_t) k], speed);
        block.valueBits[(size_t) k] = std::bit_cast<uint32_t> (values[(size_t) k]);
        if (entry->active)
        {
            block.liveEntries[(size_t) block.numLive] = entry;
            block.liveIndex[(size_t) block.numLive] = k;
            ++block.numLive;
        }
    }
    // Per-sample reads change the live values: such a block is loaded afresh every time.
    block.loaded = block.numLive == 0;
    block.speedBits = std::bit_cast<uint32_t> (speed);
}

void EnvCompute::readLive (EnvBlock& block, float speed) noexcept
{
    for (int k = 0; k < block.numLive; ++k)
        apply (block.params, block.depth, block.liveIndex[(size_t) k], block.liveEntries[(size_t) k]->read(), speed);
}

// Per-sample writes end at `from`; past it a held envelope leaves the same value block
// after block, so a buffer that already holds it there is not filled again.
void EnvCompute::publishTail (int source, int buffer, int rawBuffer, int from, float value, float rawValue,
                              bool idle) noexcept
{
    auto hold = [this, from] (int index, float v)
    {
        heldTails[(size_t) index].fill (linkedBuffer (index), from, voiceBufferSize, v);
    };
    hold (buffer, value);
    if (rawBuffer >= 0)
        hold (rawBuffer, rawValue);
    if (router != nullptr)
    {
        // This call's per-sample writes to the shared row all lie below `from`.
        auto& shared = router->heldRows[(size_t) source];
        shared.writtenBelow (from);
        if (fillSharedTails)
            shared.fill (router->sourceBuffers[(size_t) source].data(), from, voiceBufferSize, value);
        router->setSourcePosition (source, idle ? 0.0f : value);
    }
}

// A held envelope's shared row: its value over the sub-block, and past it too for the pass's
// last voice. A row that holds the value there already is not written again.
void EnvCompute::holdSharedRow (int source, int first, int end, float value, bool idle) noexcept
{
    if (router == nullptr)
        return;
    auto& held = router->heldRows[(size_t) source];
    float* row = router->sourceBuffers[(size_t) source].data();
    const bool same = held.bits == std::bit_cast<uint32_t> (value);
    if (! (same && held.from <= first))
    {
        std::fill (row + first, row + end, value);
        if (same && held.from <= end)
            held.from = first;
        else
            held.writtenBelow (end);
    }
    if (fillSharedTails)
        held.fill (row, end, voiceBufferSize, value);
    router->setSourcePosition (source, idle ? 0.0f : value);
}

// The sub-block after a steady one on the same reads and places: the levels, the curves and
// the voice's buffers stay as they are; only the shared rows, which other voices write, may need them again.
// The reads it reuses leave nothing for keepReads to note.
bool EnvCompute::republishSteady (int n) noexcept
{
    if (! (reuseReads && heldBlock.kept && heldBlock.offset == blockOffset && heldBlock.samples == n)
        || startLevel > startLevelFloor)
        return false;
    if (heldBlock.decaying != 0 && ! skipFlatDecays (n))
        return false;
    if (router == nullptr)
        return true;
    // Otherwise each row is looked at, out of the way of the common case: true when every one
    // was untouched, false once those that were not are held again.
    auto lookAtRows = [this, n] () __attribute__ ((noinline))
    {
        auto& r = *router;
        const int first = std::max (blockOffset, 0), end = std::max (first, std::min (blockOffset + n, voiceBufferSize));
        // Most rows hold the value from the sub-block on already (the voices of a held chord
        // sustain at one level). ENV3..ENV8 write no sub-block: before the pass's last voice,
        // a row known only from the sub-block's start or later stays as it is.
        auto untouched = [&r, first, this] (int k)
        {
            const auto& held = r.heldRows[(size_t) envelopeSources[(size_t) k]];
            return (held.bits == std::bit_cast<uint32_t> (heldBlock.values[(size_t) k]) && held.from <= first)
                   || (k >= 2 && ! fillSharedTails && held.from >= first);
        };
        auto rowWord = [&r] (int k)
        {
            uint64_t word;
            std::memcpy (&word, &r.heldRows[(size_t) envelopeSources[(size_t) k]], sizeof word);
            return word;
        };
        auto& look = heldBlock;
        bool allUntouched = true;
#pragma GCC unroll 8
        for (int k = 0; k < numEnvelopes; ++k)
            allUntouched = allUntouched & untouched (k);
        look.rowsSeen = allUntouched;
        look.seenFirst = first;
        look.seenFill = fillSharedTails;
#pragma GCC unroll 8
        for (int k = 0; k < numEnvelopes; ++k)
            look.seenRows[(size_t) k] = rowWord (k);
        if (allUntouched)
            return true;
        for (int k = 0; k < numEnvelopes; ++k)
        {
            const int source = envelopeSources[(size_t) k];
            if (untouched (k))
                r.setSourcePosition (source, heldBlock.positions[(size_t) k]);
            else
                holdSharedRow (source, first, k < 2 ? end : first, heldBlock.values[(size_t) k], heldBlock.idle[(size_t) k]);
        }
        return false;
    };

    // The envelope rows as a look found every one of them untouched, for this sub-block start
    // and tail filling, are untouched again.
    const auto& seen = heldBlock;
    if (! (seen.rowsSeen && seen.seenFirst == std::max (blockOffset, 0) && seen.seenFill == fillSharedTails
           && rowsStand (router->heldRows.data(), seen.seenRows.data()))
        && ! lookAtRows())
        return true;
    auto& r = *router;
#pragma GCC unroll 8
    for (int k = 0; k < numEnvelopes; ++k)
        r.setSourcePosition (envelopeSources[(size_t) k], heldBlock.positions[(size_t) k]);
    return true;
}

// Envelopes held in a flat decay count the sub-block as render would, when none of them reaches
// its end in it and ADR stayed off; otherwise none moves and the envelopes run.
bool EnvCompute::skipFlatDecays (int n) noexcept
{
    const uint32_t decaying = heldBlock.decaying;
    if (heldBlock.flatLeft < n || ((decaying & 1u) != 0 && switchOn (env1Adr))
        || ((decaying & 2u) != 0 && switchOn (env2Adr)))
        return false;
    heldBlock.flatLeft -= n;
    for (uint32_t bits = decaying; bits != 0; bits &= bits - 1)
    {
        const int k = std::countr_zero (bits);
        (k == 0 ? env1 : k == 1 ? env2 : extraEnvelopes[(size_t) k - 2]).skipFlatDecay (n);
    }
    return true;
}

void EnvCompute::process (float* buffer, int numSamples) noexcept
{
    juce::ignoreUnused (buffer);
    // Places in the sub-block index buffers 0 and 1, places in the host block the rest.
    const int n = std::min (numSamples, voiceBufferSize);
    if (n < 1)
        return;

    // The voice keeps its last reads while the envelope group holds at the revision they were made at.
    heldAt = paramCache != nullptr ? reads.heldAt (*paramCache, pass, VoiceGroup::envelopes) : 0;
    reuseReads = sharesReads && readsKept && reads.stands (heldAt);
    readsQuiet = true;
    if (! republishSteady (n))
        runEnvelopes (n);
}

// A sub-block that republishSteady could not serve: the envelopes run on their reads.
void EnvCompute::runEnvelopes (int n) noexcept
{
    // The held values the rows were seen against may change.
    heldBlock.rowsSeen = false;
    if (! reuseReads && paramCache != nullptr)
        readGeneration = paramCache->mappingGeneration();

    const Scales scales = blockScales();
    uint32_t decaying = 0;   // held levels from a flat decay, which moves on: a bit per envelope
    bool allSteady = runFirstPair (n, scales, decaying);
    if (paramCache == nullptr)
        return;
    for (int k = 0; k < numExtraEnvelopes; ++k)
        allSteady = runExtraEnvelope (k, n, scales, decaying) && allSteady;

    keepReads (scales.speed, scales.depth);
    noteSteadyBlock (n, allSteady, decaying);
}

EnvCompute::Scales EnvCompute::blockScales() noexcept
{
    if (reuseReads)
        return { keptSpeed, keptDepthScale };
    if (paramCache == nullptr)
        return {};
    Scales s;
    const float speedDepth = scaleCurve (blockValue (allSpeedDepth, 0.5f));
    s.speed = scaleCurve (blockValue (envSpeedScale, 0.5f))
              * std::max (scaleCurve (blockValue (allSpeed, 0.5f)), minSpeedFactor)
              * std::max (speedDepth, minSpeedFactor);
    s.speed = std::max (s.speed, minSpeed);
    s.depth = speedDepth * scaleCurve (blockValue (envDepthScale, 0.5f))
              * scaleCurve (blockValue (allDepth, 0.5f));
    return s;
}

// ENV1 and ENV2: the amplitude and filter curves, the voice's outputs and rows 0 and 1. True
// when both held one level over the sub-block.
bool EnvCompute::runFirstPair (int n, Scales scales, uint32_t& decaying) noexcept
{
    const EnvBlock& b1 = envBlocks[0];
    const EnvBlock& b2 = envBlocks[1];
    loadBlock (0, scales.speed, switchOn (env1Adr));
    loadBlock (1, scales.speed, switchOn (env2Adr));

    // Holding one level on unmoving parameters with no stolen level to fade, both envelopes give
    // it for the whole block.
    const bool unmoving = b1.numLive + b2.numLive == 0;
    if (unmoving && ! (startLevel > startLevelFloor) && holdsOneLevel (env1, b1.params)
        && holdsOneLevel (env2, b2.params))
    {
        holdFirstPair (n, scales.depth, decaying);
        return true;
    }

    float m1 = 0.0f, m2 = 0.0f;   // the last values after their depth
    if (unmoving)
        renderFirstPair (n, scales.depth, m1, m2);
    else
        stepFirstPair (n, scales, m1, m2);

    const int tail = blockOffset + n;
    env1.publish();
    env2.publish();
    forgetHeldBelow (tail, 2, 4);
    publishTail (env1Source, 2, -1, tail, m1, 0.0f, env1.isIdle());
    publishTail (env2Source, 3, -1, tail, m2, 0.0f, env2.isIdle());
    return false;
}

// Both hold one level: the sub-block and the tail past it hold one value each.
void EnvCompute::holdFirstPair (int n, float depthScale, uint32_t& decaying) noexcept
{
    const EnvBlock& b1 = envBlocks[0];
    const EnvBlock& b2 = envBlocks[1];
    const float e1 = advanceHeld (env1, b1.params, n, decaying, 1u);
    const float e2 = advanceHeld (env2, b2.params, n, decaying, 2u);
    const float m1 = depthScale * b1.depth * e1;
    const float m2 = depthScale * b2.depth * e2;
    if (ampCurve != nullptr)
        std::fill_n (ampCurve, n, e1);
    if (filterCurve != nullptr)
        std::fill_n (filterCurve, n, depthScale * e2);
    const int first = std::max (blockOffset, 0), end = std::max (first, std::min (blockOffset + n, voiceBufferSize));
    heldTails[2].fill (env1Values, first, voiceBufferSize, m1);
    heldTails[3].fill (env2Values, first, voiceBufferSize, m2);
    env1.publish();
    env2.publish();
    holdSharedRow (env1Source, first, end, m1, env1.isIdle());
    holdSharedRow (env2Source, first, end, m2, env2.isIdle());
    heldBlock.hold (0, m1, env1.isIdle());
    heldBlock.hold (1, m2, env2.isIdle());
}

// Unmoving parameters: the envelopes run a stage at a time into scratch rows.
void EnvCompute::renderFirstPair (int n, float depthScale, float& m1, float& m2) noexcept
{
    const EnvBlock& b1 = envBlocks[0];
    const EnvBlock& b2 = envBlocks[1];
    float* row1 = router != nullptr ? router->sourceBuffers[env1Source].data() : nullptr;
    float* row2 = router != nullptr ? router->sourceBuffers[env2Source].data() : nullptr;
    std::array<float, renderChunk> levels1, levels2;
    for (int c = 0; c < n; c += renderChunk)
    {
        const int count = std::min (renderChunk, n - c);
        env1.render (b1.params, levels1.data(), count);
        env2.render (b2.params, levels2.data(), count);
        for (int k = 0; k < count; ++k)
        {
            const float a = holdStolenLevel (startLevel, levels1[(size_t) k]);
            if (ampCurve != nullptr)
                ampCurve[c + k] = a;
        }
        if (filterCurve != nullptr)
            for (int k = 0; k < count; ++k)
                filterCurve[c + k] = depthScale * levels2[(size_t) k];
        const float gain1 = depthScale * b1.depth, gain2 = depthScale * b2.depth;
        for (float* row : { env1Values, row1 })
            scaleInto (row, levels1.data(), gain1, blockOffset + c, count);
        for (float* row : { env2Values, row2 })
            scaleInto (row, levels2.data(), gain2, blockOffset + c, count);
        m1 = gain1 * levels1[(size_t) count - 1];
        m2 = gain2 * levels2[(size_t) count - 1];
    }
}

// Modulated parameters move every sample.
void EnvCompute::stepFirstPair (int n, Scales scales, float& m1, float& m2) noexcept
{
    EnvBlock& b1 = envBlocks[0];
    EnvBlock& b2 = envBlocks[1];
    const float depthScale = scales.depth;
    float* row1 = router != nullptr ? router->sourceBuffers[env1Source].data() : nullptr;
    float* row2 = router != nullptr ? router->sourceBuffers[env2Source].data() : nullptr;
    for (int i = 0; i < n; ++i)
    {
        const int j = blockOffset + i;
        setCurrentSample (j);
        readLive (b1, scales.speed);
        readLive (b2, scales.speed);

        const float e1 = env1.advance (b1.params);
        const float e2 = env2.advance (b2.params);

        const float a = holdStolenLevel (startLevel, e1);
        if (ampCurve != nullptr)
            ampCurve[i] = a;

        m1 = depthScale * b1.depth * e1;
        m2 = depthScale * b2.depth * e2;
        // The voice filter applies "envDepth2" itself; the curve it reads carries only the
        // global depth scale, or the depth would count twice and a negative one would open it.
        if (filterCurve != nullptr)
            filterCurve[i] = depthScale * e2;

        if (j >= 0 && j < voiceBufferSize)
        {
            if (env1Values != nullptr) env1Values[j] = m1;
            if (env2Values != nullptr) env2Values[j] = m2;
            if (row1 != nullptr) row1[j] = m1;
            if (row2 != nullptr) row2[j] = m2;
        }
    }
}

// ENV3..ENV8 (k = 0 for ENV3): its raw levels, its values after depth and its shared row. True
// when it held one level over the sub-block.
bool EnvCompute::runExtraEnvelope (int k, int n, Scales scales, uint32_t& decaying) noexcept
{
    auto& env = extraEnvelopes[(size_t) k];
    const EnvBlock& block = envBlocks[(size_t) k + 2];
    loadBlock (k + 2, scales.speed, false);

    const int source = firstExtraSource + k;
    const int rawIndex = firstExtraRawBuffer + k, valuesIndex = firstExtraSourceBuffer + k;

    // Holding one level on unmoving parameters, the block is one value from its start to
    // the end of the buffers.
    if (block.numLive == 0 && holdsOneLevel (env, block.params))
    {
        const float e = advanceHeld (env, block.params, n, decaying, 1u << (k + 2));
        const float m = scales.depth * block.depth * e;
        env.publish();
        publishTail (source, valuesIndex, rawIndex, blockOffset, m, e, env.isIdle());
        heldBlock.hold (k + 2, m, env.isIdle());
        return true;
    }

    const ExtraRows rows { extraRawBuffers[(size_t) k], extraSourceBuffers[(size_t) k],
                           router != nullptr ? router->sourceBuffers[(size_t) source].data() : nullptr };
    float e = 0.0f, m = 0.0f;   // the last level, before and after its depth
    if (block.numLive == 0)
        renderExtra (k, n, scales.depth, rows, e, m);
    else
        stepExtra (k, n, scales, rows, e, m);

    const int tail = blockOffset + n;
    env.publish();
    forgetHeldBelow (tail, rawIndex, rawIndex + 1);
    forgetHeldBelow (tail, valuesIndex, valuesIndex + 1);
    publishTail (source, valuesIndex, rawIndex, tail, m, e, env.isIdle());
    return false;
}

void EnvCompute::renderExtra (int k, int n, float depthScale, const ExtraRows& rows, float& e, float& m) noexcept
{
    auto& env = extraEnvelopes[(size_t) k];
    const EnvBlock& block = envBlocks[(size_t) k + 2];
    std::array<float, renderChunk> levels;
    const float gain = depthScale * block.depth;
    for (int c = 0; c < n; c += renderChunk)
    {
        const int count = std::min (renderChunk, n - c);
        env.render (block.params, levels.data(), count);
        scaleInto (rows.raw, levels.data(), 1.0f, blockOffset + c, count);
        scaleInto (rows.values, levels.data(), gain, blockOffset + c, count);
        scaleInto (rows.row, levels.data(), gain, blockOffset + c, count);
        e = levels[(size_t) count - 1];
        m = gain * e;
    }
}

void EnvCompute::stepExtra (int k, int n, Scales scales, const ExtraRows& rows, float& e, float& m) noexcept
{
    auto& env = extraEnvelopes[(size_t) k];
    EnvBlock& block = envBlocks[(size_t) k + 2];
    for (int i = 0; i < n; ++i)
    {
        const int j = blockOffset + i;
        setCurrentSample (j);
        readLive (block, scales.speed);
        e = env.advance (block.params);
        m = scales.depth * block.depth * e;
        if (j >= 0 && j < voiceBufferSize)
        {
            if (rows.raw != nullptr) rows.raw[j] = e;
            if (rows.values != nullptr) rows.values[j] = m;
            if (rows.row != nullptr) rows.row[j] = m;
        }
    }
}

// What the next sub-block may republish: steady only while every envelope held one level.
void EnvCompute::noteSteadyBlock (int n, bool allSteady, uint32_t decaying) noexcept
{
    heldBlock.kept = allSteady && readsKept;
    heldBlock.decaying = decaying;
    // The samples every flat decay still holds on these reads.
    heldBlock.flatLeft = Envelope::flatDecayLimit;
    for (uint32_t bits = decaying; bits != 0; bits &= bits - 1)
    {
        const int k = std::countr_zero (bits);
        heldBlock.flatLeft = std::min (heldBlock.flatLeft,
                                       getEnvelope (k).flatDecaySamplesLeft (envBlocks[(size_t) k].params));
    }
    heldBlock.offset = blockOffset;
    heldBlock.samples = n;
}

void EnvCompute::keepReads (float speed, float depthScale) noexcept
{
    if (reuseReads)
        return;
    reads.noteReads (*paramCache, pass, VoiceGroup::envelopes, heldAt, sharedEntries.data(), (int) sharedEntries.size(),
                     readGeneration);
    readsKept = readsQuiet && std::all_of (envBlocks.begin(), envBlocks.end(), [] (const EnvBlock& b) { return b.loaded; });
    keptSpeed = speed;
    keptDepthScale = depthScale;
}

// Per-sample writes went below `tail`: what the buffers hold is known from there on only.
void EnvCompute::forgetHeldBelow (int tail, int first, int end) noexcept
{
    for (int index = first; index < end; ++index)
        heldTails[(size_t) index].writtenBelow (tail);
}

void EnvCompute::forceAllOff() noexcept
{
    reset();

    if (router != nullptr)
    {
        for (int source : { env1Source, env2Source })
        {
            router->setSourcePosition (source, 0.0f);
            router->sourceBuffers[(size_t) source].fill (0.0f);
            router->heldRows[(size_t) source].heldEverywhere (0.0f);
        }
        for (int k = 0; k < numExtraEnvelopes; ++k)
        {
            router->setSourcePosition (firstExtraSource + k, 0.0f);
            router->sourceBuffers[(size_t) (firstExtraSource + k)].fill (0.0f);
            router->heldRows[(size_t) (firstExtraSource + k)].heldEverywhere (0.0f);
        }
    }

    for (float* b : { ampCurve, filterCurve, env1Values, env2Values })
        fillFrom (b, 0, 0.0f);
    for (int k = 0; k < numExtraEnvelopes; ++k)
    {
        fillFrom (extraRawBuffers[(size_t) k], 0, 0.0f);
        fillFrom (extraSourceBuffers[(size_t) k], 0, 0.0f);
    }
    for (auto& held : heldTails)
        held.heldEverywhere (0.0f);
}
