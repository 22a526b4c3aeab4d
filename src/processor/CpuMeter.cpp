/*
 * Measures how much of a block's real-time budget its processing takes, and how that time splits
 * between sections. startTimedBlock, one markTimed after each section and endTimedBlock run in
 * that order for a block, and the last folds the raw times into smoothed percentages.
 * timerCallback and buildReport read those percentages from outside the timed path and turn them
 * into a log line or a longer text. The voice, filter and magnet times are not measured here: they
 * are read through pointers that aimVoiceStatistics sets.
 */
#include "processor/CpuMeter.h"
#include "engine/OnePole.h"
#include "engine/MagnetEngine.h"
#include "processor/DebugLog.h"

#include <chrono>

namespace
{
// In microseconds. Guards both divisions in endTimedBlock, by the block's budget and by its
// measured total.
constexpr double minimumBudget = 0.001;

juce::String withDecimals (float value, int decimals) { return juce::String (value, decimals); }
float valueOf (const CpuMeter::Stat* p) { return p != nullptr ? p->load() : 0.0f; }
// Loads the pointer once, so the null test and the read use the same target even if
// aimVoiceStatistics changes it in between.
float valueOf (const std::atomic<const CpuMeter::Stat*>& p) { return valueOf (p.load (std::memory_order_relaxed)); }

// Shared by every meter of the process, so that the log gets one line per 5 s.
int logTickCounter = 0;
} // namespace

// The steady clock never steps back when the system time is changed, so differences between two
// readings cannot be negative.
int64_t CpuMeter::steadyNanos() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Stores addresses, not values, so the targets must outlive their use by readers. Each pointer is
// stored separately: a reader running meanwhile can see some old targets and some new ones, and a
// null target is skipped or reads as 0.
void CpuMeter::aimVoiceStatistics (const VoiceTargets& targets) noexcept
{
    for (int i = 0; i < numVoiceStats; ++i)
        voiceStats[(size_t) i].store (targets.voice[(size_t) i], std::memory_order_relaxed);
    filterParamMicros.store (targets.filterParam, std::memory_order_relaxed);
    filterLoopMicros.store (targets.filterLoop, std::memory_order_relaxed);
    filterCoefficientCount.store (targets.filterCoefficients, std::memory_order_relaxed);

    // The engine's section order is the meter's.
    static_assert (MagnetEngine::numSections == numMagnetStats);
    // Without an engine every slot is cleared, so no pointer into the previous engine stays
    // behind.
    for (int i = 0; i < numMagnetStats; ++i)
        magnetStats[(size_t) i].store (targets.engine != nullptr ? &targets.engine->sectionMicros[(size_t) i] : nullptr,
                                       std::memory_order_relaxed);
    magnetEngine.store (targets.engine, std::memory_order_relaxed);
}

CpuMeter::CpuMeter()
{
    startTimerHz (refreshHz);
}

CpuMeter::~CpuMeter()
{
    // Stops the callback before the members it reads are destroyed.
    stopTimer();
}

//==============================================================================
void CpuMeter::startTimedBlock (int numSamples, double rate) noexcept
{
    // One clock reading serves both marks, so the first section starts exactly where the block
    // does.
    blockStart = lastMark = clock();
    // The time the block lasts when played: 480 samples at 48000 Hz give 10000 us. A rate of 0
    // gives a budget of 0, which endTimedBlock turns into a load of 0.
    blockBudgetMicros = rate > 0.0 ? (double) numSamples / rate * 1'000'000.0 : 0.0;
    blockSize = numSamples;
    sampleRate = rate;
    sectionIndex = 0;
    sectionMicros.fill (0.0);
}

// Charges the time since the previous mark to the next position. Sections are told apart by call
// order alone, so the marks must come in the same order in every block: a skipped one would put
// later times under earlier names.
void CpuMeter::markTimed (const char* sectionName) noexcept
{
    const auto now = clock();
    const auto elapsed = now - lastMark;
    // Moved on before the capacity check. A mark past maxSections is dropped, though its time
    // still counts in the block's total.
    lastMark = now;

    const int i = sectionIndex;
    if (i >= maxSections)
        return;

    sectionMicros[(size_t) i] = (double) elapsed / 1000.0;

    // A position keeps the first name it was given.
    if (i >= sectionNameCount.load (std::memory_order_relaxed))
    {
        sections[(size_t) i].name.store (sectionName, std::memory_order_relaxed);
        // The release store comes after the name, so a reader that acquires the new count also
        // sees the name at that position.
        sectionNameCount.store (i + 1, std::memory_order_release);
    }
    sectionIndex = i + 1;
}

void CpuMeter::endTimedBlock() noexcept
{
    const double total = (double) (clock() - blockStart) / 1000.0;
    // Percent of the budget: 2500 us spent out of 10000 us is 25.
    const float x = blockBudgetMicros > minimumBudget ? (float) (total / blockBudgetMicros * 100.0) : 0.0f;
    load = onePole (load.load(), x, 1.0f - smoothing);

    const int n = sectionIndex;
    // Without any marks the shares keep their last values; only the load has moved.
    if (n < 1)
        return;

    for (int i = 0; i < n; ++i)
    {
        // A share is a percentage of the block's measured time, not of its budget. Time after the
        // last mark belongs to no section, so the shares can add up to less than 100.
        auto& share = sections[(size_t) i].share;
        if (total > minimumBudget)
            share = onePole (share.load(), (float) (sectionMicros[(size_t) i] / total * 100.0), 1.0f - smoothing);
        else
            share = onePole (share.load(), 0.0f, 1.0f - smoothing);
    }
}

//==============================================================================
void CpuMeter::timerCallback()
{
    if (! profilingEnabled.load())
        return;

    // The old value is compared, so with a limit of 3 the ticks that find 0 and 1 return and the
    // one that finds 2 goes on.
    if (logTickCounter++ < ticksPerLogLine - 1)
        return;
    logTickCounter = 0;

    notePeak (load.load());

    juce::String line = "Total: " + withDecimals (load, 1) + "% Peak: " + withDecimals (peak, 1) + "%";
    // Share times load gives percent of the budget: a section with a share of 50 at a load of 20
    // prints 10.00%.
    for (int i = 0; i < getSectionCount(); ++i)
        line << "  " << getSectionName (i) << ": " << withDecimals (load * getSectionShare (i) / 100.0f, 2) << "%";
    // Each pointer is copied to a local first, so that it cannot change between its null test and
    // its use.
    const auto* oscillatorMicros = voiceStats[oscillator].load (std::memory_order_relaxed);
    const auto* preFilterMicros = voiceStats[preFilter].load (std::memory_order_relaxed);
    const auto* filterMicros = voiceStats[filter].load (std::memory_order_relaxed);
    const auto* paramMicros = filterParamMicros.load (std::memory_order_relaxed);
    const auto* loopMicros = filterLoopMicros.load (std::memory_order_relaxed);
    const auto* coefficients = filterCoefficientCount.load (std::memory_order_relaxed);
    if (oscillatorMicros != nullptr) line << "  OscUs: " << withDecimals (oscillatorMicros->load(), 1);
    if (preFilterMicros != nullptr)  line << "  PreFiltUs: " << withDecimals (preFilterMicros->load(), 1);
    if (filterMicros != nullptr)     line << "  FilterUs: " << withDecimals (filterMicros->load(), 1);
    // The three filter details print together or not at all.
    if (paramMicros != nullptr && loopMicros != nullptr && coefficients != nullptr)
        line << "  (param: " << withDecimals (paramMicros->load(), 1) << " loop: " << withDecimals (loopMicros->load(), 1)
             << " coefs: " << coefficients->load() << ")";

    if (DebugLog::masterEnabled.load())
        DebugLog::log ("filtcpu", line);
}

//==============================================================================
juce::String CpuMeter::buildReport (const KeptPeaks* keptPeaks) const
{
    const float currentLoad = load;
    // Without kept peaks every peak in the report prints as 0.
    auto keptPeak = [keptPeaks] (int i) { return keptPeaks != nullptr ? (*keptPeaks)[(size_t) i] : 0.0f; };
    const float keptLoadPeak = keptPeak (loadPeak);
    const int size = blockSize;
    const double rate = sampleRate;

    juce::String r;
    r << "=== ZELN CPU Report ===\n";
    r << "Block: " << size << " samples @ " << withDecimals ((float) (rate / 1000.0), 1) << " kHz"
      << " (" << withDecimals (rate > 0.0 ? (float) (size / rate * 1000.0) : 0.0f, 2) << " ms)\n";
    r << "Total: " << withDecimals (currentLoad, 1) << "%  Peak: " << withDecimals (keptLoadPeak, 1) << "%\n";
    r << "Macro notifies/tick: " << macroNotifiesPerTick << "\n\n";

    r << "-- Sections --\n";
    // Section peaks lie one after another from firstSectionPeak, in the same order as the
    // sections.
    for (int i = 0; i < getSectionCount(); ++i)
        r << getSectionName (i) << ": " << withDecimals (currentLoad * getSectionShare (i) / 100.0f, 2) << "%"
          << "  (peak " << withDecimals (keptPeak (firstSectionPeak + i), 2) << "%)\n";

    r << "\n-- LFO breakdown (per block, us) --\n";
    for (int n = 0; n < numLfos; ++n)
    {
        const float time = valueOf (lfoTimes[(size_t) n]);
        // LFOs without a target, or at 0.01 us or less, get no line.
        if (lfoTimes[(size_t) n] == nullptr || time <= 0.01f)
            continue;
        r << "LFO" << (n + 1) << ": " << withDecimals (time, 1) << " us";
        const auto& parts = lfoBreakdown[(size_t) n];
        // The first pointer decides for all four parts; a null among the others prints as 0.0.
        if (parts[0] != nullptr)
            r << "  params:" << withDecimals (valueOf (parts[0]), 1) << " loop:" << withDecimals (valueOf (parts[1]), 1)
              << " ext:" << withDecimals (valueOf (parts[2]), 1) << " disp:" << withDecimals (valueOf (parts[3]), 1);
        r << "\n";
    }

    auto voiceLine = [&r] (const char* name, float value, float linePeak)
    {
        r << name << ": " << withDecimals (value, 1) << " us" << "  (peak " << withDecimals (linePeak, 1) << " us)\n";
    };
    r << "\n-- Voice breakdown (per block, us) --\n";
    voiceLine ("Oscillator", valueOf (voiceStats[oscillator]), keptPeak (oscillatorPeak));
    // No kept peak is passed for this line and the next, so their 0.0 is not a measurement.
    voiceLine ("  osc only", valueOf (voiceStats[oscillatorOnly]), 0.0f);
    voiceLine ("  magnet", valueOf (voiceStats[magnet]), 0.0f);
    r << "Sub Source: " << withDecimals (valueOf (voiceStats[subSource]), 1) << " us\n";
    voiceLine ("PreFilter", valueOf (voiceStats[preFilter]), keptPeak (preFilterPeak));
    voiceLine ("Filter", valueOf (voiceStats[filter]), keptPeak (filterPeak));
    voiceLine ("  param", valueOf (filterParamMicros), keptPeak (filterParamPeak));
    voiceLine ("  loop", valueOf (filterLoopMicros), keptPeak (filterLoopPeak));
    voiceLine ("Envelope", valueOf (voiceStats[envelope]), keptPeak (envelopePeak));
    voiceLine ("Output copy", valueOf (voiceStats[outputCopy]), keptPeak (outputCopyPeak));

    r << "\n-- MagnetEngine breakdown (per block, us) --\n";
    // Pairs each label with its statistic, so the printed order does not depend on the enum's.
    // Indented labels are shown as parts of the line above them.
    const std::pair<const char*, MagnetStat> magnetLines[] = {
        { "Forces loop", forcesLoop }, { "  params", params }, { "  forces", forces }, { "  delay", delay },
        { "  postMag", postMagnet }, { "  Y-xforms", yTransforms }, { "PreFilter", magnetPreFilter },
        { "X-transforms", xTransforms }
    };
    for (auto [name, stat] : magnetLines)
        r << name << ": " << withDecimals (valueOf (magnetStats[(size_t) stat]), 1) << " us\n";
    if (const auto* coefficients = filterCoefficientCount.load (std::memory_order_relaxed))
        r << "calcCoeffs/blk: " << coefficients->load() << "\n";
    if (const auto* engine = getMagnetEngine())
    {
        auto gate = [engine] (int i) { return engine->gateFlags[(size_t) i].load() ? 1 : 0; };
        // The labels do not follow index order: nPre reads flag 6 and nPost flag 5.
        r << "Gates: warp=" << gate (0) << " cY=" << gate (1) << " zY=" << gate (2) << " aZ=" << gate (3)
          << " str=" << gate (4) << " nPre=" << gate (6) << " nPost=" << gate (5) << " split=" << gate (7) << "\n";
    }

    const float displayMicros = valueOf (displayThreadMicros);
    const float paintTime = paintMicros != nullptr ? *paintMicros : 0.0f;
    r << "\n-- Other threads --\n";
    r << "Display thread: " << juce::String (displayMicros, 0) << " us (" << withDecimals (displayMicros / 1000.0f, 1) << " ms)\n";
    r << "WF paint: " << juce::String (paintTime, 0) << " us (" << withDecimals (paintTime / 1000.0f, 1) << " ms)\n";

    if (guiSectionCount >= 1)
    {
        r << "\n-- GUI timer (message thread, us) --\n";
        r << "Total: " << juce::String (guiTotal, 0) << " us (" << withDecimals (guiTotal / 1000.0f, 1) << " ms)\n";
        // The count may exceed the array's size, so the loop is capped at maxGuiSections.
        for (int i = 0; i < std::min (guiSectionCount, maxGuiSections); ++i)
            r << guiSections[(size_t) i].name << ": " << juce::String (guiSections[(size_t) i].micros, 0) << " us\n";
    }
    return r;
}
