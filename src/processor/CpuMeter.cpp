#include "processor/CpuMeter.h"
#include "editor/WaveformScreen.h"
#include "engine/MagnetEngine.h"
#include "processor/DebugLog.h"

#include <chrono>

namespace
{

constexpr juce::uint32 panelBackground = 0xFF0A0A1E;
constexpr juce::uint32 windowBackground = 0xFF141428;
constexpr juce::uint32 detailBackground = 0xF0141428;
constexpr juce::uint32 teal = 0xFF80CBC4;
constexpr juce::uint32 orange = 0xFFFFAB40;
constexpr juce::uint32 red = 0xFFFF5252;
constexpr juce::uint32 grey = 0xFF808080;
constexpr juce::uint32 green = 0xFF66BB6A;
constexpr juce::uint32 blue = 0xFF42A5F5;
constexpr juce::uint32 violet = 0xFFCE93D8;

constexpr float highLoad = 50.0f;
constexpr float mediumLoad = 25.0f;
constexpr double minimumBudget = 0.001;

// Peak slots of the detail panel.
constexpr int loadPeak = 0;
constexpr int firstSectionPeak = 1;
constexpr int oscillatorPeak = 13, preFilterPeak = 14, filterPeak = 15, envelopePeak = 16, outputCopyPeak = 17,
              filterParamPeak = 18, filterLoopPeak = 19, firstGuiPeak = 20, guiTotalPeak = 28, displayPeak = 29,
              paintPeak = 30, subSourcePeak = 31;

juce::Colour loadColour (float load)
{
    if (load > highLoad) return juce::Colour (red);
    if (load > mediumLoad) return juce::Colour (orange);
    return juce::Colour (teal);
}

juce::String withDecimals (float value, int decimals) { return juce::String (value, decimals); }
float valueOf (const CpuMeter::Stat* p) { return p != nullptr ? p->load() : 0.0f; }
float valueOf (const std::atomic<const CpuMeter::Stat*>& p) { return valueOf (p.load (std::memory_order_relaxed)); }

juce::Font font (float height, bool bold = false)
{
    return juce::Font ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
}

// Shared by every meter of the process, so that the log gets one line per 5 s.
int logTickCounter = 0;

// The "CPU Monitor" window; its close button hands control back to the meter.
class CloseableWindow : public juce::DocumentWindow
{
public:
    CloseableWindow (std::function<void()> onCloseIn)
        : juce::DocumentWindow ("CPU Monitor", juce::Colour (windowBackground), juce::DocumentWindow::closeButton),
          onClose (std::move (onCloseIn))
    {
    }

    ~CloseableWindow() override { onClose = nullptr; }

    void closeButtonPressed() override
    {
        if (onClose != nullptr)
            juce::MessageManager::callAsync ([cb = onClose] { cb(); });
    }

private:
    std::function<void()> onClose;
};

} // namespace

int64_t CpuMeter::steadyNanos() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

void CpuMeter::aimVoiceStatistics (const VoiceTargets& targets) noexcept
{
    for (int i = 0; i < numVoiceStats; ++i)
        voiceStats[(size_t) i].store (targets.voice[(size_t) i], std::memory_order_relaxed);
    filterParamMicros.store (targets.filterParam, std::memory_order_relaxed);
    filterLoopMicros.store (targets.filterLoop, std::memory_order_relaxed);
    filterCoefficientCount.store (targets.filterCoefficients, std::memory_order_relaxed);

    // The engine's section order is the meter's.
    static_assert (MagnetEngine::numSections == numMagnetStats);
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
    stopTimer();
    closeDetailWindow();
}

//==============================================================================
void CpuMeter::startTimedBlock (int numSamples, double rate) noexcept
{
    blockStart = lastMark = clock();
    blockBudgetMicros = rate > 0.0 ? (double) numSamples / rate * 1'000'000.0 : 0.0;
    blockSize = numSamples;
    sampleRate = rate;
    sectionIndex = 0;
    sectionMicros.fill (0.0);
}

void CpuMeter::markTimed (const char* sectionName) noexcept
{
    const auto now = clock();
    const auto elapsed = now - lastMark;
    lastMark = now;

    const int i = sectionIndex;
    if (i >= maxSections)
        return;

    sectionMicros[(size_t) i] = (double) elapsed / 1000.0;

    // A position keeps the first name it was given.
    if (i >= sectionNameCount.load (std::memory_order_relaxed))
    {
        sections[(size_t) i].name.store (sectionName, std::memory_order_relaxed);
        sectionNameCount.store (i + 1, std::memory_order_release);
    }
    sectionIndex = i + 1;
}

void CpuMeter::endTimedBlock() noexcept
{
    const double total = (double) (clock() - blockStart) / 1000.0;
    const float x = blockBudgetMicros > minimumBudget ? (float) (total / blockBudgetMicros * 100.0) : 0.0f;
    load = smoothing * load.load() + (1.0f - smoothing) * x;

    const int n = sectionIndex;
    if (n < 1)
        return;

    for (int i = 0; i < n; ++i)
    {
        auto& share = sections[(size_t) i].share;
        if (total > minimumBudget)
            share = smoothing * share.load() + (1.0f - smoothing) * (float) (sectionMicros[(size_t) i] / total * 100.0);
        else
            share = smoothing * share.load();
    }
}

//==============================================================================
void CpuMeter::timerCallback()
{
    if (! profilingEnabled.load())
        return;

    repaint();

    if (logTickCounter++ < ticksPerLogLine - 1)
        return;
    logTickCounter = 0;

    peak = std::max (peak, load.load());

    juce::String line = "Total: " + withDecimals (load, 1) + "% Peak: " + withDecimals (peak, 1) + "%";
    for (int i = 0; i < getSectionCount(); ++i)
        line << "  " << getSectionName (i) << ": " << withDecimals (load * getSectionShare (i) / 100.0f, 2) << "%";
    const auto* oscillatorMicros = voiceStats[oscillator].load (std::memory_order_relaxed);
    const auto* preFilterMicros = voiceStats[preFilter].load (std::memory_order_relaxed);
    const auto* filterMicros = voiceStats[filter].load (std::memory_order_relaxed);
    const auto* paramMicros = filterParamMicros.load (std::memory_order_relaxed);
    const auto* loopMicros = filterLoopMicros.load (std::memory_order_relaxed);
    const auto* coefficients = filterCoefficientCount.load (std::memory_order_relaxed);
    if (oscillatorMicros != nullptr) line << "  OscUs: " << withDecimals (oscillatorMicros->load(), 1);
    if (preFilterMicros != nullptr)  line << "  PreFiltUs: " << withDecimals (preFilterMicros->load(), 1);
    if (filterMicros != nullptr)     line << "  FilterUs: " << withDecimals (filterMicros->load(), 1);
    if (paramMicros != nullptr && loopMicros != nullptr && coefficients != nullptr)
        line << "  (param: " << withDecimals (paramMicros->load(), 1) << " loop: " << withDecimals (loopMicros->load(), 1)
             << " coefs: " << coefficients->load() << ")";

    if (DebugLog::masterEnabled.load())
        DebugLog::log ("filtcpu", line);
}

void CpuMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float side = std::min (bounds.getWidth(), bounds.getHeight());
    g.setColour (juce::Colour (panelBackground));
    g.fillRoundedRectangle (bounds, 0.08f * side);

    const float currentLoad = load;
    peak = std::max (peak, currentLoad);

    auto area = getLocalBounds();
    g.setColour (loadColour (currentLoad));
    g.setFont (font (0.22f * side));
    g.drawText ("CPU: " + withDecimals (currentLoad, 1) + "%",
                area.removeFromTop (std::min ((int) (0.55f * (float) getHeight()), getHeight())),
                juce::Justification::centred);

    g.setColour (juce::Colour (grey));
    g.setFont (font (0.16f * side));
    g.drawText ("Pk: " + withDecimals (peak, 1) + "%", area, juce::Justification::centred);
}

void CpuMeter::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        peak = 0.0f;
        return;
    }

    if (detailWindow != nullptr)
    {
        detailWindow->toFront (true);
        return;
    }

    auto panel = std::make_unique<DetailPanel> (*this);
    detailPanel = panel.get();
    auto window = std::make_unique<CloseableWindow> ([safe = juce::Component::SafePointer<CpuMeter> (this)]
    {
        if (safe != nullptr)
            safe->closeDetailWindow();
    });
    window->setUsingNativeTitleBar (false);
    window->setContentOwned (panel.release(), true);
    window->setResizable (true, true);
    window->centreWithSize (DetailPanel::defaultWidth, DetailPanel::defaultHeight);
    window->setVisible (true);
    window->setAlwaysOnTop (true);
    detailWindow = std::move (window);
}

void CpuMeter::closeDetailWindow()
{
    detailPanel = nullptr;
    detailWindow.reset();
}

//==============================================================================
juce::String CpuMeter::buildReport() const
{
    const float currentLoad = load;
    const float keptLoadPeak = detailPanel != nullptr ? detailPanel->getPeak (loadPeak) : 0.0f;
    auto keptPeak = [this] (int i) { return detailPanel != nullptr ? detailPanel->getPeak (i) : 0.0f; };
    const int size = blockSize;
    const double rate = sampleRate;

    juce::String r;
    r << "=== ZELN CPU Report ===\n";
    r << "Block: " << size << " samples @ " << withDecimals ((float) (rate / 1000.0), 1) << " kHz"
      << " (" << withDecimals (rate > 0.0 ? (float) (size / rate * 1000.0) : 0.0f, 2) << " ms)\n";
    r << "Total: " << withDecimals (currentLoad, 1) << "%  Peak: " << withDecimals (keptLoadPeak, 1) << "%\n";
    r << "Macro notifies/tick: " << macroNotifiesPerTick << "\n\n";

    r << "-- Sections --\n";
    for (int i = 0; i < getSectionCount(); ++i)
        r << getSectionName (i) << ": " << withDecimals (currentLoad * getSectionShare (i) / 100.0f, 2) << "%"
          << "  (peak " << withDecimals (keptPeak (firstSectionPeak + i), 2) << "%)\n";

    r << "\n-- LFO breakdown (per block, us) --\n";
    for (int n = 0; n < numLfos; ++n)
    {
        const float time = valueOf (lfoTimes[(size_t) n]);
        if (lfoTimes[(size_t) n] == nullptr || time <= 0.01f)
            continue;
        r << "LFO" << (n + 1) << ": " << withDecimals (time, 1) << " us";
        const auto& parts = lfoBreakdown[(size_t) n];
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
        r << "Gates: warp=" << gate (0) << " cY=" << gate (1) << " zY=" << gate (2) << " aZ=" << gate (3)
          << " str=" << gate (4) << " nPre=" << gate (6) << " nPost=" << gate (5) << " split=" << gate (7) << "\n";
    }

    const float displayMicros = valueOf (displayThreadMicros);
    const float paintMicros = WaveformScreen::paintTimeUs;
    r << "\n-- Other threads --\n";
    r << "Display thread: " << juce::String (displayMicros, 0) << " us (" << withDecimals (displayMicros / 1000.0f, 1) << " ms)\n";
    r << "WF paint: " << juce::String (paintMicros, 0) << " us (" << withDecimals (paintMicros / 1000.0f, 1) << " ms)\n";

    if (guiSectionCount >= 1)
    {
        r << "\n-- GUI timer (message thread, us) --\n";
        r << "Total: " << juce::String (guiTotal, 0) << " us (" << withDecimals (guiTotal / 1000.0f, 1) << " ms)\n";
        for (int i = 0; i < std::min (guiSectionCount, maxGuiSections); ++i)
            r << guiSections[(size_t) i].name << ": " << juce::String (guiSections[(size_t) i].micros, 0) << " us\n";
    }
    return r;
}

//==============================================================================
CpuMeter::DetailPanel::DetailPanel (CpuMeter& m) : meter (m)
{
    for (auto* b : { &copyButton, &resetButton, &profilerButton, &lfoButton, &lfoIntButton, &voiceButton, &magnetButton })
    {
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (panelBackground));
        addAndMakeVisible (b);
    }

    copyButton.setColour (juce::TextButton::textColourOffId, juce::Colour (teal));
    copyButton.onClick = [this] { copyReport(); };

    resetButton.setColour (juce::TextButton::textColourOffId, juce::Colour (red));
    resetButton.onClick = [this] { resetPeaks(); };

    profilerButton.setColour (juce::TextButton::textColourOffId, juce::Colour (teal));
    profilerButton.setButtonText (meter.profilingEnabled ? "Profiler: On" : "Profiler: Off");
    profilerButton.onClick = [this]
    {
        const bool on = ! meter.profilingEnabled.load();
        meter.profilingEnabled = on;
        profilerButton.setButtonText (on ? "Profiler: On" : "Profiler: Off");
    };

    const std::tuple<juce::TextButton*, std::atomic<bool>*, const char*> switches[] = {
        { &lfoButton, &meter.profLfo, "Prof LFO" }, { &lfoIntButton, &meter.profLfoInt, "Prof LFO Int" },
        { &voiceButton, &meter.profVoice, "Prof Voice" }, { &magnetButton, &meter.profMagnet, "Prof Magnet" }
    };
    for (auto [button, flag, name] : switches)
    {
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (orange));
        setSwitchText (*button, name, flag->load());
        button->onClick = [this, button = button, flag = flag, name = name]
        {
            const bool on = ! flag->load();
            flag->store (on);
            setSwitchText (*button, name, on);
        };
    }

    peaks.fill (0.0f);
    startTimerHz (refreshHz);
}

CpuMeter::DetailPanel::~DetailPanel()
{
    stopTimer();
}

void CpuMeter::DetailPanel::setSwitchText (juce::TextButton& button, const char* name, bool on)
{
    button.setButtonText (juce::String (name) + (on ? ": On" : ": Off"));
}

void CpuMeter::DetailPanel::copyReport()
{
    juce::SystemClipboard::copyTextToClipboard (meter.buildReport());
    copyButton.setButtonText ("Copied!");
}

void CpuMeter::DetailPanel::timerCallback()
{
    auto raise = [this] (int i, float value) { peaks[(size_t) i] = std::max (peaks[(size_t) i], value); };
    const float currentLoad = meter.load;

    raise (loadPeak, currentLoad);
    for (int i = 0; i < std::min (meter.getSectionCount(), maxSections); ++i)
        raise (firstSectionPeak + i, currentLoad * meter.getSectionShare (i) / 100.0f);

    auto aimed = [] (const std::atomic<const Stat*>& p) { return p.load (std::memory_order_relaxed); };
    const std::pair<int, const Stat*> stats[] = {
        { oscillatorPeak, aimed (meter.voiceStats[oscillator]) }, { preFilterPeak, aimed (meter.voiceStats[preFilter]) },
        { filterPeak, aimed (meter.voiceStats[filter]) }, { envelopePeak, aimed (meter.voiceStats[envelope]) },
        { outputCopyPeak, aimed (meter.voiceStats[outputCopy]) }, { filterParamPeak, aimed (meter.filterParamMicros) },
        { filterLoopPeak, aimed (meter.filterLoopMicros) }, { displayPeak, meter.displayThreadMicros },
        { subSourcePeak, aimed (meter.voiceStats[subSource]) }
    };
    for (auto [i, p] : stats)
        if (p != nullptr)
            raise (i, p->load());

    raise (paintPeak, WaveformScreen::paintTimeUs);
    raise (guiTotalPeak, meter.guiTotal);
    for (int i = 0; i < std::min (meter.guiSectionCount, maxGuiSections); ++i)
        raise (firstGuiPeak + i, meter.guiSections[(size_t) i].micros);

    repaint();
}

void CpuMeter::DetailPanel::resized()
{
    auto area = getLocalBounds().reduced (8);

    auto bottom = area.removeFromBottom (24);
    copyButton.setBounds (bottom.removeFromLeft (bottom.getWidth() / 2).reduced (2));
    resetButton.setBounds (bottom.reduced (2));

    auto switchRow = area.removeFromBottom (22);
    const int quarter = switchRow.getWidth() / 4;
    lfoButton.setBounds (switchRow.removeFromLeft (quarter).reduced (1));
    lfoIntButton.setBounds (switchRow.removeFromLeft (quarter).reduced (1));
    voiceButton.setBounds (switchRow.removeFromLeft (quarter).reduced (1));
    magnetButton.setBounds (switchRow.reduced (1));

    profilerButton.setBounds (area.removeFromBottom (24).reduced (2));
}

void CpuMeter::DetailPanel::paint (juce::Graphics& g)
{
    constexpr int rowHeight = 15;
    constexpr int gap = 4;

    g.fillAll (juce::Colour (detailBackground));
    auto area = getLocalBounds().reduced (8);
    area.removeFromBottom (28);

    auto row = [&] (const juce::String& text, juce::Colour colour, float barFraction = -1.0f)
    {
        if (area.getHeight() < rowHeight)
            return;
        auto r = area.removeFromTop (rowHeight);
        if (barFraction >= 0.0f)
        {
            g.setColour (colour.withAlpha (0.15f));
            g.fillRect (r.withWidth ((int) ((float) r.getWidth() * juce::jlimit (0.0f, 1.0f, barFraction))));
        }
        g.setColour (colour);
        g.drawText (text, r.withTrimmedLeft (4).withWidth (r.getWidth() - 8), juce::Justification::centredLeft);
    };
    auto heading = [&] (const juce::String& text, juce::uint32 colour)
    {
        g.setFont (font (11.0f, true));
        row (text, juce::Colour (colour));
        g.setFont (font (11.0f));
    };
    auto separator = [&]
    {
        area.removeFromTop (gap);
        g.setColour (juce::Colour (grey));
        g.drawHorizontalLine (area.getY(), (float) area.getX(), (float) area.getRight());
        area.removeFromTop (6);
    };

    const float currentLoad = meter.load;
    g.setFont (font (12.0f, true));
    row ("CPU: " + withDecimals (currentLoad, 1) + "%  Peak: " + withDecimals (peaks[loadPeak], 1) + "%", loadColour (currentLoad));
    area.removeFromTop (gap);
    g.setFont (font (11.0f));

    for (int i = 0; i < meter.getSectionCount(); ++i)
    {
        const float share = meter.getSectionShare (i);
        row (juce::String (meter.getSectionName (i)) + ": " + withDecimals (currentLoad * share / 100.0f, 2) + "%  (pk "
                 + withDecimals (peaks[(size_t) (firstSectionPeak + i)], 2) + "%)",
             juce::Colour (teal), share / 100.0f);
    }

    area.removeFromTop (gap);
    heading ("LFO breakdown:", orange);
    for (int n = 0; n < numLfos; ++n)
    {
        const auto* time = meter.lfoTimes[(size_t) n];
        if (time == nullptr || time->load() <= 0.01f)
            continue;
        row ("LFO" + juce::String (n + 1) + ": " + withDecimals (time->load(), 1) + " us", juce::Colour (orange));
        const auto& parts = meter.lfoBreakdown[(size_t) n];
        if (parts[0] != nullptr)
            row ("params:" + withDecimals (valueOf (parts[0]), 1) + " loop:" + withDecimals (valueOf (parts[1]), 1)
                     + " ext:" + withDecimals (valueOf (parts[2]), 1) + " disp:" + withDecimals (valueOf (parts[3]), 1),
                 juce::Colour (orange).withAlpha (0.7f));
    }

    separator();
    heading ("Voice breakdown (per block):", orange);
    const std::tuple<const char*, const std::atomic<const Stat*>&, float> voiceRows[] = {
        { "Oscillator", meter.voiceStats[oscillator], peaks[oscillatorPeak] },
        { "  osc only", meter.voiceStats[oscillatorOnly], 0.0f },
        { "  magnet", meter.voiceStats[magnet], 0.0f },
        { "PreFilter", meter.voiceStats[preFilter], peaks[preFilterPeak] },
        { "Filter", meter.voiceStats[filter], peaks[filterPeak] },
        { "  param", meter.filterParamMicros, peaks[filterParamPeak] },
        { "  loop", meter.filterLoopMicros, peaks[filterLoopPeak] },
        { "Envelope", meter.voiceStats[envelope], peaks[envelopePeak] },
        { "Output copy", meter.voiceStats[outputCopy], peaks[outputCopyPeak] },
    };
    for (auto [name, value, rowPeak] : voiceRows)
        row (juce::String (name) + ": " + withDecimals (valueOf (value), 1) + " us  (pk " + withDecimals (rowPeak, 1) + " us)",
             juce::Colour (teal));

    area.removeFromTop (gap);
    heading ("MagnetEngine breakdown:", green);
    const std::pair<const char*, MagnetStat> magnetRows[] = {
        { "Forces loop", forcesLoop }, { "  params", params }, { "  forces", forces }, { "  delay", delay },
        { "  postMag", postMagnet }, { "  Y-xforms", yTransforms }, { "PreFilter", magnetPreFilter },
        { "X-transforms", xTransforms }
    };
    for (auto [name, stat] : magnetRows)
        row (juce::String (name) + ": " + withDecimals (valueOf (meter.magnetStats[(size_t) stat]), 1) + " us  (pk 0.0 us)",
             juce::Colour (teal));
    if (const auto* coefficients = meter.filterCoefficientCount.load (std::memory_order_relaxed))
    {
        const int count = coefficients->load();
        row ("calcCoeffs/blk: " + juce::String (count), juce::Colour (count >= 2 ? red : teal));
    }

    separator();
    heading ("Other threads:", blue);
    const float displayMicros = valueOf (meter.displayThreadMicros);
    row ("Display: " + withDecimals (displayMicros / 1000.0f, 1) + " ms  (pk " + withDecimals (peaks[displayPeak] / 1000.0f, 1) + " ms)",
         juce::Colour (blue));
    row ("WF paint: " + withDecimals (WaveformScreen::paintTimeUs / 1000.0f, 1) + " ms  (pk "
             + withDecimals (peaks[paintPeak] / 1000.0f, 1) + " ms)",
         juce::Colour (blue));

    if (meter.guiSectionCount >= 1)
    {
        separator();
        heading ("GUI timer: " + withDecimals (meter.guiTotal / 1000.0f, 1) + " ms  (pk "
                     + withDecimals (peaks[guiTotalPeak] / 1000.0f, 1) + " ms)",
                 violet);
        for (int i = 0; i < std::min (meter.guiSectionCount, maxGuiSections); ++i)
        {
            const auto& s = meter.guiSections[(size_t) i];
            row (juce::String (s.name) + ": " + juce::String (s.micros, 0) + " us  (pk "
                     + juce::String (peaks[(size_t) (firstGuiPeak + i)], 0) + ")",
                 juce::Colour (violet), std::min (s.micros / std::max (meter.guiTotal, 1.0f), 1.0f));
        }
    }
}
