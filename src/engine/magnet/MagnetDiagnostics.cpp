// The magnet engine's diagnostics: the probe's timing, and every log line the engine writes.

#include "engine/MagnetEngine.h"
#include "engine/EngineConstants.h"
#include "engine/Platform.h"
#include "processor/DebugLog.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace
{
// Shared by every engine: one line per period in all.
std::atomic<int> magnetHealthCounter { 0 };
// The summary and the detailed view line each keep a count of their own, so the two can run at
// different periods.
std::atomic<int> lutLogCounter { 0 };
std::atomic<int> lutDetailLogCounter { 0 };
// Counts the calls of traceForce across all magnets and engines, so which magnet a line describes
// depends on whose call falls on the period.
std::atomic<int> forceLogCounter { 0 };

// The channels every call asks about, made once: a reference made from a literal is a library call each time.
const juce::StringRef freezeChannel ("freeze"), forceChannel ("force"), effectChannel ("wf");
} // namespace

// The tests run cheapest first: one relaxed load while logging is off, then the two counts, and
// the channel lookup and the strings only once a line is due.
void MagnetEngine::logViewMaps (float zoomXValue, float magnetZoom) noexcept
{
    if (! DebugLog::masterEnabled.load (std::memory_order_relaxed))
        return;
    // Both counts move before either is tested, so a due summary never holds back the detail
    // count. fetch_add returns the count before the step, which makes the very first call due.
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

// Reports on a finished block: it scans the output and the recorded cycles, then adds the hits and
// laps the probe gathered. The section times are the smoothed ones in sectionMicros, while the
// slowest sample comes straight from the probe's laps.
void MagnetEngine::logBlockDiagnostics (const float* buffer, int numSamples, int numTaking) noexcept
{
    // beginWatchedBlock settled hits.summed when the block began. The switch and the channel are
    // asked again because either may have been turned off since.
    if (! probe.hits.summed || ! DebugLog::masterEnabled.load (std::memory_order_relaxed) || ! DebugLog::wants ("freeze"))
        return;
    // The count comes before the scans, so the walk over every existing magnet's cycle is paid for
    // only when the lines will be written.
    if (magnetHealthCounter.fetch_add (1, std::memory_order_relaxed) % healthLogPeriod != 0)
        return;

    // min() is the smallest normal float, so this picks values nearer to zero than that but not
    // zero itself. NaN and infinity fail the comparison and are counted apart.
    auto isDenormal = [] (float v) { return v != 0.0f && std::abs (v) < std::numeric_limits<float>::min(); };

    int denormals = 0, nonFinite = 0;
    // Both ends start at zero, so the printed range always includes it: samples between 0.2 and
    // 0.5 give [0,0.5].
    float lo = 0.0f, hi = 0.0f;
    double outputSum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float v = buffer[i];
        // Kept out of the sum and the range, since one NaN would turn the whole average into NaN.
        // Such a sample still counts in the divisor below.
        if (! std::isfinite (v))
            ++nonFinite;
        else
        {
            denormals += isDenormal (v) ? 1 : 0;
            lo = std::min (lo, v);
            hi = std::max (hi, v);
            outputSum += v;
        }
    }

    // The same health counts for the recorded cycles that displacementAt reads, where a bad value
    // would come back as an echo.
    int cycleDenormals = 0, cycleNonFinite = 0;
    for (int m = 0; m < numMagnets; ++m)
        if (magnets[m].exists)
            for (int j = 0; j < cycleLength; ++j)
            {
                const float v = magnetCycles[(size_t) m][(size_t) j];
                cycleNonFinite += std::isfinite (v) ? 0 : 1;
                cycleDenormals += isDenormal (v) ? 1 : 0;
            }

    // At least one, so an empty block prints an average of 0 instead of dividing by zero.
    const double count = std::max (numSamples, 1);
    const bool repeat = links.zoomOutRepeat != nullptr && links.zoomOutRepeat->load();
    DebugLog::log ("freeze", "ACCUM diag: forcesUs=" + juce::String (sectionMicros[sectionForces].load(), 1)
                                 + " magDisp=" + juce::String (probe.hits.displacement, 4)
                                 + " repeatPP=" + juce::String (repeat ? 1 : 0)
                                 + " detCenter=" + juce::String (view.centerX, 4)
                                 + " buf=" + juce::String (numSamples > 0 ? buffer[0] : 0.0f, 4)
                                 + " dcX1=" + juce::String (probe.hits.inputSum / count, 5)
                                 + " dcY1=" + juce::String (outputSum / count, 5));
    DebugLog::log ("freeze", "  BREAKDOWN: params=" + juce::String (sectionMicros[sectionParams].load(), 1)
                                 + "us magForces=" + juce::String (sectionMicros[sectionMagnetForces].load(), 1)
                                 + "us delays=" + juce::String (sectionMicros[sectionDelay].load(), 1)
                                 + "us postMag=" + juce::String (sectionMicros[sectionPostMagnet].load(), 1)
                                 + "us yTransf=" + juce::String (sectionMicros[sectionTransformsY].load(), 1)
                                 + "us mags=" + juce::String (numTaking)
                                 + " nSamp=" + juce::String (numSamples) + " cycLen=" + juce::String (cycleLength));
    DebugLog::log ("freeze", "  HITS: force=" + juce::String (probe.hits.force) + " delayEnter=" + juce::String (probe.hits.delayEnter)
                                 + " taps=" + juce::String (probe.hits.taps) + " mirror=" + juce::String (probe.hits.mirror)
                                 + " bend=" + juce::String (probe.hits.bend) + " fx=" + juce::String (probe.hits.fx)
                                 + " warp=" + juce::String (probe.hits.warp) + " unwarp=" + juce::String (probe.hits.unwarp));
    DebugLog::log ("freeze", "  HEALTH: bufDenorm=" + juce::String (denormals) + " bufNanInf=" + juce::String (nonFinite)
                                 + " mdDenorm=" + juce::String (cycleDenormals)
                                 + " mdNanInf=" + juce::String (cycleNonFinite)
                                 + " range=[" + juce::String (lo) + "," + juce::String (hi) + "]"
                                 + " slowestSamp=" + juce::String (probe.laps.slowestSample)
                                 + " slowestUs=" + juce::String (probe.laps.slowestMicros, 2)
                                 + " thermal=" + juce::String (Platform::thermalLevel()));
}

//==============================================================================
void MagnetProbe::SectionLaps::start() noexcept
{
    // A slowest sample of -1 means that none has been noted. The clock is read only when the laps
    // are on, so the flag has to be set before this call.
    micros.fill (0.0);
    slowestSample = -1;
    slowestMicros = 0.0;
    if (on)
        last = std::chrono::steady_clock::now();
}

// Charges the time since the last mark to one section and moves the mark to the same clock
// reading. Neighbouring sections thus share an edge, and their times add up to the whole span with
// no gap between them.
void MagnetProbe::SectionLaps::record (int section) noexcept
{
    const auto now = std::chrono::steady_clock::now();
    micros[(size_t) section] += std::chrono::duration<double, std::micro> (now - last).count();
    last = now;
}


//==============================================================================
void MagnetProbe::beginWatchedBlock (bool profile) noexcept
{
    // Sets up the probe for one block. The order matters twice: laps.on is set before laps.start
    // reads it, and the hits are cleared before their summed flag is set, since the reset covers
    // that flag too.
    profiling = profile;
    // Without profiling this is the clock's epoch, not a time to measure from, and it spares a
    // clock read.
    blockStart = profile ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    laps.on = profile;
    const bool logs = DebugLog::masterEnabled.load (std::memory_order_relaxed);
    hits = {};
    hits.summed = logs && DebugLog::wants (freezeChannel);
    // The laps are read only while profiling or by the diagnostics.
    if (profile || hits.summed)
        laps.start();
    // The answers are kept as plain flags, so that code running per sample can test a bool instead
    // of looking up a channel.
    logForce = logs && DebugLog::wants (forceChannel);
    logEffects = logs && DebugLog::wants (effectChannel);
}

// Measures up to the last recorded lap, not up to now, so the sample's final section must be
// recorded first. With equal times the earlier sample stays.
void MagnetProbe::SectionLaps::noteSample (std::chrono::steady_clock::time_point sampleStart, int i) noexcept
{
    const double micros = std::chrono::duration<double, std::micro> (last - sampleStart).count();
    if (micros > slowestMicros)
    {
        slowestMicros = micros;
        slowestSample = i;
    }
}

// This count belongs to the engine's own probe, unlike the shared ones above. It moves only while
// logging is on, and a due tick is used up even if the channel then turns out to be unwanted.
bool MagnetEngine::zoomLineDue() noexcept
{
    return DebugLog::masterEnabled.load (std::memory_order_relaxed) && probe.zoomLogCounter++ % zoomLogPeriod == 0
           && DebugLog::wants ("zoomx");
}

// Asks about no channel itself; beginWatchedBlock leaves that answer in logForce. The profile is
// worked out again for the line, so that cost falls only on the calls that write one.
void MagnetEngine::traceForce (int m, float q, float xc, float t, float base, float sample, float level,
                               bool exact) noexcept
{
    if (forceLogCounter.fetch_add (1, std::memory_order_relaxed) % forceLogPeriod != 0)
        return;
    DebugLog::log ("force", "MAIN posNorm=" + juce::String (q, 4) + " effX=" + juce::String (xc, 4)
                                + " dN=" + juce::String (t, 4) + " bufPre=" + juce::String (base, 4)
                                + " bufPost=" + juce::String (sample, 4)
                                + " disp=" + juce::String (sample - base, 4)
                                + " infl=" + juce::String (profileAt (m, t, blocks[(size_t) m].shaping.shape, exact), 4)
                                + " yAmp=" + juce::String (level, 4)
                                + " cx=" + juce::String (view.centerX, 4)
                                + " zxR=" + juce::String (zoomReciprocal, 4));
}

// Has no count of its own, so every call hands a line to logAudio.
void MagnetEngine::traceEffect (int m, float before, float after, float level, float t) noexcept
{
    DebugLog::logAudio ("wf", "ENGINE m=" + juce::String (m) + " before=" + juce::String (before, 4)
                                  + " after=" + juce::String (after, 4)
                                  + " magYAmp=" + juce::String (level, 4)
                                  + " distNorm=" + juce::String (t, 4));
}

// Writes on every call; zoomLineDue is what keeps the period.
void MagnetEngine::traceZoom (float out, const LoopSettings& loop) noexcept
{
    DebugLog::log ("zoomx", "ME display: buf[0]=" + juce::String (out, 4)
                                + " ownerDisp=" + juce::String (links.isDisplay ? 1 : 0)
                                + " isDispEng=" + juce::String (displaySmoothing ? 1 : 0)
                                + " hasZoomY=" + juce::String (loop.zoomYOn ? 1 : 0));
}

// The section times for the CPU meter, smoothed, with the post stage timed on its own.
void MagnetEngine::publishSectionTimes (float* buffer, int numSamples) noexcept
{
    // Moves a section's stored time part of the way to the new one. With a smoothing of 0.9, a
    // stored 100 and a new 200 give 0.9 * 100 + 0.1 * 200 = 110.
    auto keep = [this] (int section, double micros)
    {
        auto& cell = sectionMicros[(size_t) section];
        cell = profileSmoothing * cell.load() + (1.0f - profileSmoothing) * (float) micros;
    };
    const auto since = [] (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
    };
    // The whole span since the block began, so it also holds time that no lap claimed. It is read
    // before the post stage runs and leaves that out. It needs a block begun with profiling on, or
    // blockStart is no real start.
    keep (sectionForces, since (probe.blockStart));
    for (int section : { sectionTransformsX, sectionParams, sectionMagnetForces, sectionDelay, sectionPostMagnet,
                         sectionTransformsY })
        keep (section, probe.laps.micros[(size_t) section]);

    // The post stage itself runs here, on the caller's buffer, so this call changes the sound as
    // well as the meter. Running the stage again for the same block would apply it twice.
    const auto before = std::chrono::steady_clock::now();
    runPostStage (buffer, numSamples);
    keep (sectionPreFilter, since (before));
}
