#pragma once

#include <JuceHeader.h>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include "processor/Handover.h"

class MagnetEngine;

// Microseconds from a to b, for the diagnostic section times.
inline float microsBetween (std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) noexcept
{
    return std::chrono::duration<float, std::micro> (b - a).count();
}

// The block profiler. The audio block loop marks its sections; the meter keeps a
// smoothed load (block time over its real-time budget) and a smoothed share per
// section, and writes the report. The editor's CpuMeterView shows it. Nothing is
// measured while profiling is off.
class CpuMeter : private juce::Timer
{
public:
    static constexpr int maxSections = 12;
    static constexpr int maxGuiSections = 8;
    static constexpr int numLfos = 8;
    static constexpr int lfoParts = 4;
    static constexpr int numVoiceStats = 8;
    static constexpr int numMagnetStats = 8;
    static constexpr int refreshHz = 10;
    static constexpr int ticksPerLogLine = 50;
    static constexpr float smoothing = 0.9f;

    // Steady-clock nanoseconds; replaceable so that tests can drive time.
    using Clock = int64_t (*)() noexcept;
    static int64_t steadyNanos() noexcept;

    struct GuiSection
    {
        const char* name = nullptr;
        float micros = 0.0f;
    };

    enum VoiceStat { oscillator, oscillatorOnly, magnet, subSource, preFilter, filter, envelope, outputCopy };
    enum MagnetStat { forcesLoop, magnetPreFilter, xTransforms, params, forces, delay, postMagnet, yTransforms };

    // The peaks the "CPU Monitor" window keeps, by slot.
    enum PeakSlot : int
    {
        loadPeak = 0, firstSectionPeak = 1, oscillatorPeak = 13, preFilterPeak = 14, filterPeak = 15,
        envelopePeak = 16, outputCopyPeak = 17, filterParamPeak = 18, filterLoopPeak = 19, firstGuiPeak = 20,
        guiTotalPeak = 28, displayPeak = 29, paintPeak = 30, subSourcePeak = 31, numPeaks = 32
    };
    using KeptPeaks = std::array<float, numPeaks>;

    CpuMeter();
    ~CpuMeter() override;

    // Audio thread: each returns at once while profiling is off.
    // The switch is looked at in the block loop itself: with the meter off, a mark costs no call.
    void startBlock (int numSamples, double sampleRate) noexcept
    {
        if (profilingEnabled.load (std::memory_order_relaxed))
            startTimedBlock (numSamples, sampleRate);
    }
    void mark (const char* sectionName) noexcept
    {
        if (profilingEnabled.load (std::memory_order_relaxed))
            markTimed (sectionName);
    }
    void endBlock() noexcept
    {
        if (profilingEnabled.load (std::memory_order_relaxed))
            endTimedBlock();
    }

    // Message thread: the text the "Copy Report" button copies, with the window's kept peaks
    // when it is open.
    juce::String buildReport (const KeptPeaks* keptPeaks = nullptr) const;

    float getLoad() const noexcept { return load.load(); }
    // Message thread: the highest load seen by the meter's view or its log line.
    float getPeak() const noexcept { return peak; }
    void notePeak (float value) noexcept { peak = std::max (peak, value); }
    int getSectionCount() const noexcept { return sectionNameCount.load(); }
    const char* getSectionName (int i) const noexcept { return sections[(size_t) i].name.load(); }
    float getSectionShare (int i) const noexcept { return sections[(size_t) i].share.load(); }
    void resetPeak() noexcept { peak = 0.0f; }

    void setClock (Clock newClock) noexcept { clock = newClock; }

    std::atomic<bool> profilingEnabled { false };              // editor writes, audio thread reads
    std::atomic<bool> profLfo { false }, profLfoInt { false }, profVoice { false }, profMagnet { false };

    // Written by the editor's tick on the message thread.
    std::array<GuiSection, maxGuiSections> guiSections {};
    int guiSectionCount = 0;
    float guiTotal = 0.0f;
    int macroNotifiesPerTick = 0;

    // What the statistic pointers aim at: the owners' timing cells, which they write on
    // the audio thread while the meter reads them here.
    using Stat = handover::Relaxed<float>;
    using Count = handover::Relaxed<int32_t>;

    // Aimed on the message thread (editor, processor preparation); read by the timers and the report.
    std::array<const Stat*, numLfos> lfoTimes {};
    std::array<std::array<const Stat*, lfoParts>, numLfos> lfoBreakdown {};
    const Stat* displayThreadMicros = nullptr;
    const float* paintMicros = nullptr;        // the waveform screen's paint time, aimed by the editor

    // One voice's statistics. The block loop re-aims them at the first active voice while
    // "Prof Voice" is on, so each pointer is atomic: the message thread reads them meanwhile.
    struct VoiceTargets
    {
        std::array<const Stat*, numVoiceStats> voice {};
        const Stat* filterParam = nullptr;
        const Stat* filterLoop = nullptr;
        const Count* filterCoefficients = nullptr;
        const MagnetEngine* engine = nullptr;       // its gates and its eight section timings
    };

    // Any thread, allocation-free. A reader may meet pointers of two voices for one refresh.
    void aimVoiceStatistics (const VoiceTargets&) noexcept;
    const MagnetEngine* getMagnetEngine() const noexcept { return magnetEngine.load (std::memory_order_relaxed); }

    std::array<std::atomic<const Stat*>, numVoiceStats> voiceStats {};
    std::atomic<const Stat*> filterParamMicros { nullptr };
    std::atomic<const Stat*> filterLoopMicros { nullptr };
    std::atomic<const Count*> filterCoefficientCount { nullptr };
    std::array<std::atomic<const Stat*>, numMagnetStats> magnetStats {};

private:
    void timerCallback() override;
    void startTimedBlock (int numSamples, double sampleRate) noexcept;
    void markTimed (const char* sectionName) noexcept;
    void endTimedBlock() noexcept;

    struct Section
    {
        std::atomic<const char*> name { nullptr };
        handover::Relaxed<float> share { 0.0f };
    };

    Clock clock = &steadyNanos;
    handover::Relaxed<float> load { 0.0f };                   // audio thread writes, timers read
    std::array<Section, maxSections> sections;
    std::atomic<int> sectionNameCount { 0 };

    // Audio thread only.
    int64_t blockStart = 0, lastMark = 0;
    double blockBudgetMicros = 0.0;
    std::array<double, maxSections> sectionMicros {};
    int sectionIndex = 0;
    handover::Relaxed<int> blockSize { 0 };
    handover::Relaxed<double> sampleRate { 0.0 };

    std::atomic<const MagnetEngine*> magnetEngine { nullptr };  // aimed with the voice statistics

    float peak = 0.0f;                                         // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CpuMeter)
};
