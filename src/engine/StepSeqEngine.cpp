#include "engine/StepSeqEngine.h"
#include "engine/ScaleCurves.h"
#include "engine/OnePole.h"
#include "engine/Wrap.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"

#include <bit>
#include <cstdint>
#include <limits>

StepSeqEngine::StepSeqEngine()
{
    for (auto& v : stepValues)
        v = defaultStepValue;
}

void StepSeqEngine::prepare (double rate) noexcept
{
    sampleRate = rate;
    heldTail.forget();
    restKept = {};
    glideSmoothBits = 0;
    glideCoefficient = 1.0f;
    position = 0.0;
    step = 0;
    value = 0.0f;
}

void StepSeqEngine::setSwitches (const Switches& s) noexcept
{
    switches = s;
    switches.stepCount = juce::jlimit (1, maxSteps, s.stepCount);
    restKept = {};
}

void StepSeqEngine::moveTo (int newStep) noexcept
{
    step = newStep;
    currentStep = newStep;
}

void StepSeqEngine::noteOn() noexcept
{
    restKept = {};
    if (switches.perNote)
    {
        moveTo ((step + 1) % juce::jmax (switches.stepCount, 1));
        position = step;
    }
    else if (switches.retrigger)
    {
        moveTo (0);
        position = 0.0;
    }
}

float StepSeqEngine::speedFactor() const noexcept
{
    float f = 1.0f;
    for (auto* e : { bindings.allSpeed, bindings.allSpeedDepth })
        if (e != nullptr)
            f *= ScaleCurves::speed (e->readImmediate());
    return f;
}

float StepSeqEngine::unmodulatedSpeedFactor (ParamCacheEntry* allSpeed, ParamCacheEntry* allSpeedDepth) noexcept
{
    float f = 1.0f;
    for (auto* e : { allSpeed, allSpeedDepth })
        if (e != nullptr)
        {
            const float v = e->readImmediate();
            // Asked right after the read, whose rescan keeps the mapping count current.
            if (e->scannedTable == nullptr || e->mappingCount > 0 || e->macroLink != nullptr)
                return 0.0f;
            f *= ScaleCurves::speed (v);
        }
    return f;
}

void StepSeqEngine::updateSyncPeriod (int count) noexcept
{
    const double beats = switches.noteSyncBeats;
    if (beats <= 0.0 || bindings.hostBpm == nullptr)
    {
        syncPeriodMs = 0.0;
        return;
    }

    double bpm = (double) bindings.hostBpm->load();
    if (! (bpm >= minimumSyncBpm))
        bpm = fallbackBpm;
    syncPeriodMs = millisecondsPerMinute / bpm * beats * count;
}

namespace
{

// Inside [2^e, 2^(e+1)) every double is a whole number of units u = 2^(e-52), so pos + d
// rounds to pos plus d rounded to units, the same for every pos, unless d lies exactly
// half-way between two units (then the rounding depends on pos). The sums are then whole
// numbers of units, and how many stay below upper is a division.
struct UnitsForm
{
    bool holds = false;
    uint64_t biased = 0;    // e + bias
    double toUnits = 0.0;   // 2^(52-e), exact scaling
    double unit = 0.0;
    int64_t step = 0;
    int64_t end = 0;
};

constexpr int mantissaBits = 52;
constexpr double binadeUnits = 9007199254740992.0;   // 2^53: the top of a binade, in units

// The form for pos's binade, given 1 <= pos < upper and 0 < d < 1. withinBinade: for any normal
// pos > 0, with the end at the binade's top where upper lies above it (the sums that stay inside
// both), for an increment below the binade's width.
UnitsForm unitsFormOf (double pos, double d, double upper, bool withinBinade = false) noexcept
{
    constexpr int exponentBias = 1023;
    constexpr auto exponentMask = (uint64_t) 0x7ff;
    const auto powerOfTwo = [] (uint64_t biased) { return std::bit_cast<double> (biased << mantissaBits); };

    UnitsForm f;
    f.biased = (std::bit_cast<uint64_t> (pos) >> mantissaBits) & exponentMask;
    if (f.biased <= (uint64_t) mantissaBits)
        return f;
    f.toUnits = powerOfTwo (2 * exponentBias + mantissaBits - f.biased);
    f.unit = powerOfTwo (f.biased - mantissaBits);
    const double upperUnits = upper * f.toUnits;
    const double units = d * f.toUnits;
    if (withinBinade && ! (units < binadeUnits))
        return f;
    const auto whole = (int64_t) units;
    const double fraction = units - (double) whole;
    f.holds = (withinBinade || upperUnits <= binadeUnits) && fraction != 0.5;
    f.step = whole + (fraction > 0.5 ? 1 : 0);
    f.end = (int64_t) std::min (upperUnits, binadeUnits);
    return f;
}

bool formApplies (double pos, double d, double upper, int limit) noexcept
{
    return pos >= 1.0 && pos < upper && d > 0.0 && d < 1.0 && limit > 0;
}

// Where a kept form may serve: below 1 too, each binade of the step in turn.
bool keptFormApplies (double pos, double d, double upper, int limit) noexcept
{
    return pos > 0.0 && pos < upper && d > 0.0 && d < 1.0 && limit > 0;
}

// The sums of d that stay inside, at most limit, and the position they reach.
int advanceByUnits (double& pos, int64_t step, int64_t end, double toUnits, double unit, int limit) noexcept
{
    const auto start = (int64_t) (pos * toUnits);
    const int64_t inside = step == 0 ? limit : std::min<int64_t> (limit, (end - start - 1) / step);
    pos = (double) (start + inside * step) * unit;
    return (int) inside;
}

} // namespace

int StepSeqEngine::advanceInside (double& pos, double d, double upper, int limit) noexcept
{
    if (formApplies (pos, d, upper, limit))
        if (const auto f = unitsFormOf (pos, d, upper); f.holds)
            return advanceByUnits (pos, f.step, f.end, f.toUnits, f.unit, limit);

    // Moving forwards from inside the step, the position cannot fall below it, and two steps
    // that end inside it passed the first inside it too.
    int taken = 0;
    for (; taken + 1 < limit; taken += 2)
    {
        const double second = (pos + d) + d;
        if (! (second < upper))
            break;
        pos = second;
    }
    for (; taken < limit; ++taken)
    {
        const double next = pos + d;
        if (! (next < upper))
            break;
        pos = next;
    }
    return taken;
}

bool StepSeqEngine::InsideUnits::advance (double& pos, double dd, double up, int limit, int& taken) const noexcept
{
    if (biased == 0 || dd != d || up != upper || (std::bit_cast<uint64_t> (pos) >> mantissaBits) != biased
        || ! keptFormApplies (pos, dd, up, limit))
        return false;
    double moved = pos;
    const int inside = advanceByUnits (moved, step, end, toUnits, unit, limit);
    // Stopped by the binade's top below the step's end, the adds might go on in the next binade.
    if (inside < limit && endsBelowUpper)
        return false;
    pos = moved;
    taken = inside;
    return true;
}

void StepSeqEngine::InsideUnits::keep (double pos, double dd, double up) noexcept
{
    biased = 0;
    if (! keptFormApplies (pos, dd, up, 1))
        return;
    const auto f = unitsFormOf (pos, dd, up, true);
    if (! f.holds)
        return;
    const bool below = (double) f.end < up * f.toUnits;
    *this = { dd, up, f.biased, f.toUnits, f.unit, f.step, f.end, below };
}

int64_t StepSeqEngine::InsideUnits::sumsInside (double pos) const noexcept
{
    if (biased == 0 || (std::bit_cast<uint64_t> (pos) >> mantissaBits) != biased || ! keptFormApplies (pos, d, upper, 1))
        return -1;
    return step == 0 ? std::numeric_limits<int64_t>::max() : (end - unitsOf (pos) - 1) / step;
}

// The last block rested inside its step on the same reads: the glide stays at rest and the row
// stays held, so the block moves the position alone, where the kept closed form takes it all the way.
bool StepSeqEngine::restsAgain (const RestKey& key, int n) noexcept
{
    return restKept == key && moveAtRest (n);
}

// restsAgain on reads that hold since the last block: of the key, only what the engine does not
// read from its entries can have moved.
bool StepSeqEngine::restsOnHeldReads (int n) noexcept
{
    // Free running, the sync period stays 0 and the host's transport plays no part.
    if (restKept.kept && restFree)
        return std::bit_cast<uint32_t> (commonSpeedFactor) == restKept.factor && commonSpeedFactor > 0.0f
               && std::bit_cast<uint32_t> (stepValues[(size_t) restKept.step].load()) == restKept.stepValue
               && moveAtRest (n);
    if (! restKept.kept || switches.perNote || ! (commonSpeedFactor > 0.0f)
        || std::bit_cast<uint32_t> (commonSpeedFactor) != restKept.factor
        || std::bit_cast<uint32_t> (stepValues[(size_t) restKept.step].load()) != restKept.stepValue
        || (switches.noteSyncBeats > 0.0 && transport.playing && transport.beatsPerSample > 0.0))
        return false;
    updateSyncPeriod (restKept.count);
    return syncPeriodMs == restKept.syncPeriodMs && moveAtRest (n);
}

uint32_t StepSeqEngine::restFreeBank (StepSeqEngine* engines, int count, int numSamples) noexcept
{
    const uint32_t all = count >= 32 ? ~0u : (1u << count) - 1u;
    if (numSamples < 1 || numSamples > bufferSize)
        return all;
    // restsOnHeldReads' free branch, the factor known to stand.
    uint32_t left = 0;
    for (int k = 0; k < count; ++k)
    {
        auto& e = engines[k];
        if (! (e.restKept.kept && e.restFree) || e.restSamplesLeft < numSamples
            || std::bit_cast<uint32_t> (e.stepValues[(size_t) e.restKept.step].load()) != e.restKept.stepValue)
        {
            left |= 1u << k;
            continue;
        }
        e.restSamplesLeft -= numSamples;
        e.restPositionUnits += numSamples * e.restUnits.step;
        e.position = (double) e.restPositionUnits * e.restUnits.unit;
        e.bindings.sourceBuffer[0] = e.value;
        if (e.bindings.router != nullptr)
            e.bindings.router->setSourcePosition (e.bindings.sourceIndex, e.value);
    }
    return left;
}

void StepSeqEngine::keepRest (const RestKey& key) noexcept
{
    restKept = key;
    // As the switches stand until the next setSwitches, which forgets the key.
    restFree = ! switches.perNote && switches.noteSyncBeats <= 0.0;
    restSamplesLeft = restUnits.sumsInside (position);
    // Moved on into the next binade of the step: the form of that binade serves from here.
    if (restSamplesLeft < 0 && restUnits.biased != 0)
    {
        restUnits.keep (position, restUnits.d, restUnits.upper);
        restSamplesLeft = restUnits.sumsInside (position);
    }
    restPositionUnits = restSamplesLeft >= 0 ? restUnits.unitsOf (position) : 0;
}

// Each block of n samples inside the step adds n steps of units, as advanceInside's closed form
// would from the position it left; the count of samples left in the step falls by n.
bool StepSeqEngine::moveAtRest (int n) noexcept
{
    if (n < 1 || n > bufferSize || restSamplesLeft < n)
        return false;
    restSamplesLeft -= n;
    restPositionUnits += n * restUnits.step;
    position = (double) restPositionUnits * restUnits.unit;
    bindings.sourceBuffer[0] = value;
    if (bindings.router != nullptr && ModulationRouter::isSource (bindings.sourceIndex))
        bindings.router->setSourcePosition (bindings.sourceIndex, value);
    return true;
}

void StepSeqEngine::processAfresh (int numSamples) noexcept
{
    float* output = bindings.sourceBuffer;
    if (output == nullptr || bindings.speed == nullptr)
        return;

    const int n = juce::jlimit (0, bufferSize, numSamples);
    const BlockReads reads = readBlock();
    const int count = juce::jlimit (1, maxSteps, switches.stepCount);
    const int st = juce::jlimit (0, maxSteps - 1, step);
    Glide glide { this, output, n, glideCoefficient, reads.depth, value, st, targetOf (st, reads.depth), n };

    if (switches.perNote)
        glide.emitRun (0, n);
    else
    {
        const float factor = commonSpeedFactor > 0.0f ? commonSpeedFactor : speedFactor();
        updateSyncPeriod (count);
        const double beats = switches.noteSyncBeats;
        if (beats > 0.0 && transport.playing && transport.beatsPerSample > 0.0)
            runSongLocked (glide, count, beats / (double) factor);
        else if (runFree (glide, reads, factor, count))
            return;
    }

    step = glide.st;
    value = glide.v;
    restKept = {};

    const float last = n > 0 ? output[n - 1] : 0.0f;
    heldTail.writtenBelow (n);
    heldTail.fill (output, n, bufferSize, last);
    if (glide.steadyFrom < n && heldTail.from == n && heldTail.bits == std::bit_cast<uint32_t> (last))
        heldTail.from = glide.steadyFrom;
    publishValue();
}

// The block values, each read whether or not this mode uses it: the block loop notes every
// entry as the block left it. A new smooth value works out the glide coefficient again.
StepSeqEngine::BlockReads StepSeqEngine::readBlock() noexcept
{
    BlockReads r;
    r.depth = bindings.depth != nullptr ? ScaleCurves::heldDepth (bindings.depth->readImmediate()) : 1.0f;
    r.smooth = bindings.smooth != nullptr ? bindings.smooth->readImmediate() : 0.0f;
    r.speed = bindings.speed->readImmediate();
    r.swing = bindings.swing != nullptr ? bindings.swing->readImmediate() : 0.0f;
    if (std::bit_cast<uint32_t> (r.smooth) != glideSmoothBits)
    {
        glideSmoothBits = std::bit_cast<uint32_t> (r.smooth);
        glideCoefficient = r.smooth > smoothThreshold
                               ? (float) (1.0 - std::exp (-1.0 / ((double) r.smooth * maxGlideMs * sampleRate * 0.001)))
                               : 1.0f;
    }
    return r;
}

void StepSeqEngine::publishValue() noexcept
{
    if (bindings.router != nullptr && ModulationRouter::isSource (bindings.sourceIndex))
        bindings.router->setSourcePosition (bindings.sourceIndex, value);
}

// Locked to the host's position: the step follows the song, not a counter.
void StepSeqEngine::runSongLocked (Glide& glide, int count, double beatsPerStep) noexcept
{
    for (int i = 0; i < glide.n; ++i)
    {
        const double p = positiveModulo ((transport.ppq + i * transport.beatsPerSample) / beatsPerStep, (double) count);
        // A position the double cannot place within the steps (NaN from an infinite one) reads step 0.
        glide.follow (p >= 0.0 && p < (double) count ? (int) p : 0);
        glide.emit (i);
    }
}

// Free running on the step rate or the synced period. True when the block rested inside its
// step and is done.
bool StepSeqEngine::runFree (Glide& glide, const BlockReads& reads, float factor, int count) noexcept
{
    const int st = glide.st;
    const float speed = syncPeriodMs > 0.0 ? 0.0f : reads.speed;
    const RestKey key { true, st, count, std::bit_cast<uint32_t> (reads.depth), std::bit_cast<uint32_t> (reads.smooth),
                        std::bit_cast<uint32_t> (factor), std::bit_cast<uint32_t> (speed),
                        std::bit_cast<uint32_t> (reads.swing), std::bit_cast<uint32_t> (stepValues[(size_t) st].load()),
                        syncPeriodMs };
    if (restsAgain (key, glide.n))
        return true;

    const double sf = (double) factor;
    FreeSteps steps;
    steps.count = count;
    steps.inc = syncPeriodMs > 0.0 ? count * sf / (syncPeriodMs * 0.001 * sampleRate)
                                   : sf * (minStepsPerSecondShare + stepsPerSecondSpan * (double) speed)
                                         * fullStepsPerSecond / sampleRate;
    steps.swung = std::abs (reads.swing) > swingThreshold;
    steps.evenFactor = 1.0 - 0.5 * reads.swing;
    steps.oddFactor = 1.0 + 0.5 * reads.swing;

    if (restInsideStep (glide, key, steps))
        return true;
    position = runSteps (glide, steps, position);
    return false;
}

// In the middle of a step with the glide at rest and the row held at the value past its first
// sample, the block moves the position alone, as runSteps would.
bool StepSeqEngine::restInsideStep (Glide glide, const RestKey& key, const FreeSteps& steps) noexcept
{
    const int n = glide.n, st = glide.st;
    const double pos = position;
    if (! (n > 0 && st < steps.count && pos >= st && pos < st + 1 && heldTail.from <= 1
           && heldTail.bits == std::bit_cast<uint32_t> (glide.v) && glide.settled()))
        return false;

    const double d = steps.swung ? steps.inc * (st % 2 == 0 ? steps.evenFactor : steps.oddFactor) : steps.inc;
    const double upper = st + 1;
    double moved = pos;
    int taken = 0;
    if (! restUnits.advance (moved, d, upper, n, taken))
    {
        restUnits.keep (pos, d, upper);
        taken = d > 0.0 ? advanceInside (moved, d, upper, n) : 0;
    }
    if (taken != n)
        return false;
    glide.output[0] = glide.v;
    position = moved;
    step = st;
    heldTail.from = 1;
    keepRest (key);
    publishValue();
    return true;
}

// The per-sample kernel of a free-running block; returns the position it leaves.
double StepSeqEngine::runSteps (Glide& glide, const FreeSteps& steps, double pos) noexcept
{
    const int n = glide.n, count = steps.count;
    for (int i = 0; i < n; ++i)
    {
        // While the position stays inside the current step, nothing but the position
        // moves: advance it alone, then write the run's values in one go.
        const int st = glide.st;
        if (st < count && pos >= st && pos < st + 1)
        {
            const double lower = st;
            const double upper = st + 1;
            double d = steps.inc;
            if (steps.swung)
                d *= st % 2 == 0 ? steps.evenFactor : steps.oddFactor;
            int end = i;
            if (d > 0.0)
            {
                end += advanceInside (pos, d, upper, n - i);
            }
            else
            {
                for (double next = pos + d; end < n && next >= lower && next < upper; next = pos + d)
                {
                    pos = next;
                    ++end;
                }
            }
            glide.emitRun (i, end);
            i = end;
            if (i >= n)
                break;
        }

        double d = steps.inc;
        if (steps.swung)
        {
            const int whole = (int) pos;
            d *= (whole >= count || whole % 2 == 0) ? steps.evenFactor : steps.oddFactor;
        }
        pos += d;
        // At or past the end: a shorter step count or a faster rate can never stall it;
        // a rate that modulation turned negative runs backwards.
        if (pos >= count || pos < 0.0)
            pos = positiveModulo (pos, (double) count);
        if (! (pos >= 0.0 && pos < count))
            pos = 0.0;

        const int s = (int) pos;
        glide.follow (s < count ? s : 0);
        glide.emit (i);
    }
    return pos;
}

float StepSeqEngine::targetOf (int k, float depth) const noexcept
{
    // A block visits few steps: each step's target is worked out when it plays.
    return depth * (2.0f * stepValues[(size_t) k].load() - 1.0f);
}

void StepSeqEngine::Glide::follow (int newStep) noexcept
{
    if (newStep != st)
    {
        st = newStep;
        engine->currentStep = newStep;
        target = engine->targetOf (st, depth);
    }
}

void StepSeqEngine::Glide::emit (int i) noexcept
{
    v = onePole (v, target, a);
    output[i] = v;
}

// Samples [from, to) on the current step. Once the glide stops moving the value (bit for
// bit) it stays put, so the rest of the run is a fill, which a row held at that value
// to its end already holds.
void StepSeqEngine::Glide::emitRun (int from, int to) noexcept
{
    const auto& heldTail = engine->heldTail;
    for (int i = from; i < to; ++i)
    {
        const float next = onePole (v, target, a);
        output[i] = next;
        if (std::bit_cast<uint32_t> (next) == std::bit_cast<uint32_t> (v))
        {
            const bool held = to == n && heldTail.from <= i + 1 && heldTail.bits == std::bit_cast<uint32_t> (v);
            if (! held)
                std::fill (output + i + 1, output + to, v);
            if (to == n)
                steadyFrom = i + 1;
            return;
        }
        v = next;
    }
}
