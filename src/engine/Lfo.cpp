/*
 * Renders a block of a low-frequency oscillator into the bound source buffer and publishes its
 * last value. processAfresh takes a pending clear, then chooses between writing silence, moving
 * the phase on without a waveform, and rendering sample by sample. Rendering refreshes the
 * tempo-synced period before deriving the phase increment, and re-reads per sample just the
 * parameters that have modulation mapped to them. Phase carries over from block to block as a
 * fraction of one cycle.
 */
#include "engine/Lfo.h"
#include "engine/OnePole.h"
#include "engine/ScaleCurves.h"
#include "engine/WaveShapes.h"
#include "processor/CpuMeter.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"

#include <chrono>

namespace
{

using Clock = std::chrono::steady_clock;

// An unbound parameter counts as 0.
float blockValue (ParamCacheEntry* e) noexcept { return e != nullptr ? e->readImmediate() : 0.0f; }

} // namespace

bool Lfo::isModulated (const ParamCacheEntry* entry) const noexcept
{
    if (entry == nullptr || bindings.router == nullptr)
        return false;
    // Asked right after the entry's block read, whose rescan keeps its mapping count current.
    if (entry->router == bindings.router && entry->rawParameter != nullptr && entry->scannedTable != nullptr)
        return entry->mappingCount > 0;
    // The entry's own count belongs to another router or is not filled in yet, so the router is
    // asked by slot.
    return bindings.router->getMappingCount (entry->targetSlot) > 0;
}

double Lfo::rateHz (float speed) const noexcept
{
    // A positive period overrides the speed knob, and modulation of it: 500 ms gives 2 Hz.
    const double period = syncPeriodMs.load();
    return period > 0.0 ? 1000.0 / period : minRateHz + rateSpanHz * (double) speed;
}

float Lfo::speedFactor() const noexcept
{
    // A missing scale leaves the product alone. allSpeedDepth also enters depthFactor, so it moves
    // both.
    float f = 1.0f;
    for (auto* e : { scales.lfoSpeedScale, scales.allSpeed, scales.allSpeedDepth })
        if (e != nullptr)
            f *= ScaleCurves::speed (e->readImmediate());
    return f;
}

float Lfo::depthFactor() const noexcept
{
    float f = 1.0f;
    for (auto* e : { scales.lfoDepthScale, scales.allDepth, scales.allSpeedDepth })
        if (e != nullptr)
            f *= ScaleCurves::depth (e->readImmediate());
    return f;
}

void Lfo::followTempo() noexcept
{
    // Without a beat length or a host tempo the stored period stays as it is.
    const double beats = beatMultiplier.load();
    if (beats <= 0.0 || bindings.hostBpm == nullptr)
        return;

    double bpm = (double) bindings.hostBpm->load();
    // Written as a negated comparison so that a NaN tempo takes the fallback too.
    if (! (bpm >= minimumSyncBpm))
        bpm = fallbackBpm;
    // At 120 bpm and 2 beats: 60000 / 120 * 2 = 1000 ms.
    syncPeriodMs = millisecondsPerMinute / bpm * beats;
}

void Lfo::takeClearRequest (float* output) noexcept
{
    // The plain load spares the usual block an atomic exchange; the exchange then takes each
    // request once.
    if (! clearRequested.load() || ! clearRequested.atomic().exchange (false, std::memory_order_relaxed))
        return;
    std::fill_n (output, bufferSize, 0.0f);
    if (int* zeros = zerosBelow())
        *zeros = bufferSize;
    currentValue = 0.0f;
    publish (0.0f);
}

void Lfo::processAfresh (int numSamples, bool render) noexcept
{
    // Dropped before any early return, so that just the silent branch below can set it again.
    silentHeld = false;
    auto* speedEntry = bindings.speed;
    auto* depthEntry = bindings.depth;
    float* output = bindings.sourceBuffer;
    if (speedEntry == nullptr || depthEntry == nullptr || output == nullptr)
        return;
    takeClearRequest (output);

    const bool timed = profiling != nullptr && profiling->load (std::memory_order_relaxed);
    const auto setupStart = timed ? Clock::now() : Clock::time_point {};

    const int offset = juce::jlimit (0, bufferSize, blockOffset);
    // The count is cut to the room after the offset: in a buffer of 1024, offset 1000 and 64
    // samples leave 24.
    const int n = juce::jlimit (0, bufferSize - offset, numSamples);
    float* out = output + offset;

    float depth = ScaleCurves::heldDepth (depthEntry->readImmediate());
    const bool depthModulated = isModulated (depthEntry);
    // Modulation could raise a depth that rests at zero, so a modulated depth is rendered even
    // then.
    if (std::abs (depth) < silentDepth && ! depthModulated)
    {
        writeSilence (numSamples);
        // Settled on this router, the entry has no mapping while it holds its value.
        silentHeld = depthEntry->router == bindings.router;
        silentRowZeros = zerosBelow();
        return;
    }

    if (! render)
    {
        advanceWithoutRendering (numSamples);
        return;
    }

    for (auto* e : { speedEntry, depthEntry, bindings.phase, bindings.exp })
        if (e != nullptr)
            e->activate();

    float speed = speedEntry->readImmediate();
    float phaseOffset = blockValue (bindings.phase);
    // The shape bends the phase within its cycle only while it stays within its knob.
    float shape = bindings.exp != nullptr ? bindings.exp->heldBlockValue() : 0.0f;

    Followed followed;
    followed.speed = isModulated (speedEntry);
    followed.depth = depthModulated;
    followed.phase = isModulated (bindings.phase);
    followed.exp = isModulated (bindings.exp);

    const int wave = waveform != nullptr ? juce::jlimit (0, numWaveforms - 1, (int) waveform->load (std::memory_order_relaxed)) : 0;
    // Both factors hold for the whole block; the loops below do not read the scales again.
    const double sf = (double) speedFactor();
    const float df = depthFactor();

    // Must come before rateHz, which reads the period stored here.
    followTempo();
    double inc = rateHz (speed) * sf / sampleRate;
    float gain = depth * df;

    const auto samplesStart = timed ? Clock::now() : Clock::time_point {};
    writtenFrom (offset);

    double p = phase;
    if (! followed.any())
    {
        for (int i = 0; i < n; ++i)
        {
            // The phase moves before the sample is taken. One subtraction wraps it while the
            // increment stays at or below 1: 0.98 + 0.05 becomes 0.03.
            p += inc;
            if (p >= 1.0)
                p -= 1.0;
            out[i] = gain * WaveShapes::lfo (phaseOffset + (float) p, wave, shape);
        }
    }
    else
    {
        // Valid here because isModulated returns false without a router, so a set flag implies
        // one.
        auto& router = *bindings.router;
        for (int i = 0; i < n; ++i)
        {
            // Set before the reads below, and counted from the buffer's start rather than the
            // block's.
            router.currentSample = offset + i;
            if (followed.speed)
            {
                speed = speedEntry->read();
                inc = rateHz (speed) * sf / sampleRate;
            }
            if (followed.depth)
                gain = ScaleCurves::heldDepth (depthEntry->read()) * df;
            if (followed.phase)
                phaseOffset = bindings.phase->read();
            if (followed.exp)
                shape = bindings.exp->heldToKnob (bindings.exp->read());

            p += inc;
            if (p >= 1.0)
                p -= 1.0;
            out[i] = gain * WaveShapes::lfo (phaseOffset + (float) p, wave, shape);
        }
    }
    // A rate that modulation pushed below zero runs backwards; keep the phase in one cycle.
    phase = p - std::floor (p);

    const auto fillStart = timed ? Clock::now() : Clock::time_point {};

    // The rest of the buffer holds the last sample, or 0 when the block has none.
    const float last = n > 0 ? out[n - 1] : 0.0f;
    std::fill (out + n, output + bufferSize, last);

    const auto publishStart = timed ? Clock::now() : Clock::time_point {};

    currentPhase = (float) phase;
    publish (last);

    if (timed)
    {
        // Five marks bound four sections; the loop reads one mark past its index, so
        // numProfileSections must not exceed four.
        const Clock::time_point marks[] = { setupStart, samplesStart, fillStart, publishStart, Clock::now() };
        for (int s = 0; s < numProfileSections; ++s)
        {
            auto& cell = profileMicros[(size_t) s];
            cell = onePole (cell.load(), microsBetween (marks[s], marks[s + 1]), 1.0f - profileKeep);
        }
    }
}

void Lfo::advanceWithoutRendering (int numSamples) noexcept
{
    followTempo();
    const double inc = rateHz (bindings.speed->readImmediate()) * (double) speedFactor() / sampleRate;
    // The whole block in one step: phase 0.9 with 64 samples at 0.01 reaches 1.54, which the floor
    // brings to 0.54.
    phase += inc * (double) juce::jmax (0, numSamples);
    phase -= std::floor (phase);

    const float gain = ScaleCurves::heldDepth (bindings.depth->readImmediate()) * depthFactor();
    // A gain this small gives zero; otherwise the last published value is held across the whole
    // buffer, whatever the block's offset.
    const float value = std::abs (gain) <= frozenDepth ? 0.0f : currentValue.load();
    std::fill_n (bindings.sourceBuffer, bufferSize, value);
    if (int* zeros = zerosBelow())
        *zeros = std::bit_cast<uint32_t> (value) == 0 ? bufferSize : 0;
    publish (value);
}
