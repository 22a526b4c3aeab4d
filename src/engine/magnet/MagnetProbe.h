#pragma once

#include "processor/DebugLog.h"

#include <array>
#include <chrono>
#include <cstdint>

// The magnet engine's diagnostics in one object: section timing for the CPU meter's "Prof Magnet",
// the counts of the block's work and which log channels want lines. The sample loops see only its
// switches and its inline laps; every log line is written out of line by the engine.
struct MagnetProbe
{
    static constexpr int numSections = 8;

    // Counts of the block's per-sample work, for the diagnostics channel.
    struct Hits
    {
        int force = 0, delayEnter = 0, taps = 0, mirror = 0, bend = 0, fx = 0, warp = 0, unwarp = 0;
        double displacement = 0.0;  // summed magnitude of the magnets' displacement
        double inputSum = 0.0;
        bool summed = false;        // the two sums are kept only while the diagnostics channel is on
    };

    // Section timing: each lap charges the time since the previous lap to one section.
    struct SectionLaps
    {
        bool on = false;
        std::chrono::steady_clock::time_point last {};
        std::array<double, numSections> micros {};
        int slowestSample = -1;
        double slowestMicros = 0.0;

        void start() noexcept;
        // Inline, so that the many laps of an unprofiled block cost one test each.
        void lap (int section) noexcept
        {
            if (on)
                record (section);
        }
        // Notes the sample whose laps since `sampleStart` took longest.
        void noteSample (std::chrono::steady_clock::time_point sampleStart, int i) noexcept;

    private:
        void record (int section) noexcept;
    };

    SectionLaps laps;
    Hits hits;
    bool profiling = false;         // the CPU meter asked for section times
    bool logForce = false;          // channel "force"
    bool logEffects = false;        // channel "wf"
    bool logZoom = false;           // channel "zoomx", on this block
    int32_t zoomLogCounter = 0;
    std::chrono::steady_clock::time_point blockStart {};

    // Starts a block: reads which channels want lines and whether the meter profiles. In line while
    // neither the meter nor the log asks for anything, as on nearly every block.
    void beginBlock (bool profile) noexcept
    {
        if (profile || DebugLog::masterEnabled.load (std::memory_order_relaxed))
        {
            beginWatchedBlock (profile);
            return;
        }
        profiling = laps.on = logForce = logEffects = false;
        blockStart = {};
        hits = {};
    }
    // Whether anything of the probe needs the per-sample form of the magnet loop.
    bool needsEachSample() const noexcept { return laps.on || logForce || logEffects; }
    void lap (int section) noexcept { laps.lap (section); }

private:
    void beginWatchedBlock (bool profile) noexcept;
};
