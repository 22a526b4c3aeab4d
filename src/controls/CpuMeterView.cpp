/*
 * Draws a small CPU load box and, on a left click, opens a monitor window with detailed timings.
 * Both the box and the window's DetailPanel poll the shared CpuMeter on timers of their own. The
 * box keeps its load peak in the meter, while the panel collects separate peaks in an array with
 * one slot per measured value. The window owns the panel and detailPanel merely refers to it, so
 * closeDetailWindow clears both together. Painting goes through MonitorRows, which uses up the
 * panel's area from the top, so the order of the calls is the order on screen.
 */
#include "controls/CpuMeterView.h"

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


// Both limits are exclusive: a load of exactly 50 is still orange and exactly 25 is still teal.
juce::Colour loadColour (float load)
{
    if (load > highLoad) return juce::Colour (red);
    if (load > mediumLoad) return juce::Colour (orange);
    return juce::Colour (teal);
}

juce::String decimals (float value, int places) { return juce::String (value, places); }
// A measurement that nobody has supplied is a null pointer and shows as 0.
float statValue (const CpuMeter::Stat* p) { return p != nullptr ? p->load() : 0.0f; }
// Loads the pointer once, so the null test and the read work on the same object even if another
// thread changes it in between.
float statValue (const std::atomic<const CpuMeter::Stat*>& p) { return statValue (p.load (std::memory_order_relaxed)); }

juce::Font meterFont (float height, bool bold = false)
{
    return juce::Font ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
}

// The "CPU Monitor" window; its close button hands control back to the meter.
class CpuMonitorWindow : public juce::DocumentWindow
{
public:
    CpuMonitorWindow (std::function<void()> onCloseIn)
        : juce::DocumentWindow ("CPU Monitor", juce::Colour (windowBackground), juce::DocumentWindow::closeButton),
          onClose (std::move (onCloseIn))
    {
    }

    ~CpuMonitorWindow() override { onClose = nullptr; }

    void closeButtonPressed() override
    {
        if (onClose != nullptr)
            juce::MessageManager::callAsync ([cb = onClose] { cb(); });
    }

private:
    std::function<void()> onClose;
};

float paintTime (const CpuMeter& meter) { return meter.paintMicros != nullptr ? *meter.paintMicros : 0.0f; }

} // namespace

// The monitor's text rows, top down, until the area is full.
class CpuMeterView::MonitorRows
{
public:
    static constexpr int rowHeight = 15;
    static constexpr int gap = 4;

    MonitorRows (juce::Graphics& graphics, juce::Rectangle<int> area) : g (graphics), left (area) {}

    // A negative barFraction, the default, means no bar. Otherwise a faint bar in the text's
    // colour lies behind it, its width clamped to the row: 0.25 in a row 280 wide fills 70 pixels.
    void row (const juce::String& text, juce::Colour colour, float barFraction = -1.0f)
    {
        // A row that does not fit whole is dropped and leaves the remaining area as it was.
        if (left.getHeight() < rowHeight)
            return;
        auto r = left.removeFromTop (rowHeight);
        if (barFraction >= 0.0f)
        {
            g.setColour (colour.withAlpha (0.15f));
            g.fillRect (r.withWidth ((int) ((float) r.getWidth() * juce::jlimit (0.0f, 1.0f, barFraction))));
        }
        g.setColour (colour);
        // Leaves 4 pixels free on both sides; the width is 8 less because the trim on the left
        // already moved the start by 4.
        g.drawText (text, r.withTrimmedLeft (4).withWidth (r.getWidth() - 8), juce::Justification::centredLeft);
    }

    // Leaves the plain 11 point font set, which the rows that follow rely on, since row() sets no
    // font.
    void heading (const juce::String& text, juce::uint32 colour)
    {
        g.setFont (meterFont (11.0f, true));
        row (text, juce::Colour (colour));
        g.setFont (meterFont (11.0f));
    }

    // Takes 10 pixels in all: the line is drawn 4 down, and 6 more follow before the next row.
    void separator()
    {
        left.removeFromTop (gap);
        g.setColour (juce::Colour (grey));
        g.drawHorizontalLine (left.getY(), (float) left.getX(), (float) left.getRight());
        left.removeFromTop (6);
    }

    void space() { left.removeFromTop (gap); }

private:
    juce::Graphics& g;
    juce::Rectangle<int> left;
};

CpuMeterView::CpuMeterView (CpuMeter& m) : meter (m)
{
    startTimerHz (refreshHz);
}

CpuMeterView::~CpuMeterView()
{
    // The window goes with the view: closing it deletes the panel, whose own timer would otherwise
    // go on reading the meter.
    stopTimer();
    closeDetailWindow();
}

void CpuMeterView::timerCallback()
{
    // With profiling off the timer requests no repaint, so the box keeps the last figures drawn.
    if (meter.profilingEnabled.load())
        repaint();
}

juce::String CpuMeterView::buildReport() const
{
    // The detailed peaks exist only while the monitor window is open; without it the meter gets
    // null in their place.
    return meter.buildReport (detailPanel != nullptr ? &detailPanel->getPeaks() : nullptr);
}

//==============================================================================
void CpuMeterView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float side = std::min (bounds.getWidth(), bounds.getHeight());
    g.setColour (juce::Colour (panelBackground));
    g.fillRoundedRectangle (bounds, 0.08f * side);

    const float currentLoad = meter.getLoad();
    // The peak is fed from paint, so this box adds a load to it only when it is redrawn. Noting it
    // before the text is drawn keeps the shown peak from lagging behind the shown load.
    meter.notePeak (currentLoad);

    auto area = getLocalBounds();
    g.setColour (loadColour (currentLoad));
    g.setFont (meterFont (0.22f * side));
    g.drawText ("CPU: " + decimals (currentLoad, 1) + "%",
                area.removeFromTop (std::min ((int) (0.55f * (float) getHeight()), getHeight())),
                juce::Justification::centred);

    g.setColour (juce::Colour (grey));
    g.setFont (meterFont (0.16f * side));
    g.drawText ("Pk: " + decimals (meter.getPeak(), 1) + "%", area, juce::Justification::centred);
}

void CpuMeterView::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // A right click clears the meter's peak only; the panel's own peaks are kept elsewhere and
        // it does not open the window.
        meter.resetPeak();
        return;
    }

    // One window per view: a further click brings the open one forward.
    if (detailWindow != nullptr)
    {
        detailWindow->toFront (true);
        return;
    }

    auto panel = std::make_unique<DetailPanel> (meter);
    // Taken before release() below hands the panel to the window.
    detailPanel = panel.get();
    // The window posts this call, so it may run after the view has been deleted; the SafePointer
    // then turns it into nothing.
    auto window = std::make_unique<CpuMonitorWindow> ([safe = juce::Component::SafePointer<CpuMeterView> (this)]
    {
        if (safe != nullptr)
            safe->closeDetailWindow();
    });
    window->setUsingNativeTitleBar (false);
    // The window deletes the panel from here on. The size it takes from the content is replaced by
    // centreWithSize below.
    window->setContentOwned (panel.release(), true);
    window->setResizable (true, true);
    window->centreWithSize (DetailPanel::defaultWidth, DetailPanel::defaultHeight);
    window->setVisible (true);
    window->setAlwaysOnTop (true);
    detailWindow = std::move (window);
}

void CpuMeterView::closeDetailWindow()
{
    // Cleared first, because the reset deletes the panel and buildReport tests this pointer before
    // it uses it.
    detailPanel = nullptr;
    detailWindow.reset();
}

//==============================================================================
CpuMeterView::DetailPanel::DetailPanel (CpuMeter& m) : meter (m)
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
    // The flags live in the meter and outlast the window, so each caption starts from the present
    // state and not from a default.
    profilerButton.setButtonText (meter.profilingEnabled ? "Profiler: On" : "Profiler: Off");
    profilerButton.onClick = [this]
    {
        const bool on = ! meter.profilingEnabled.load();
        meter.profilingEnabled = on;
        profilerButton.setButtonText (on ? "Profiler: On" : "Profiler: Off");
    };

    // A local table that pairs each button with its flag in the meter. It is gone when the
    // constructor returns, but the pointers in it refer to members of the panel and the meter, and
    // the names are literals.
    const std::tuple<juce::TextButton*, std::atomic<bool>*, const char*> switches[] = {
        { &lfoButton, &meter.profLfo, "Prof LFO" }, { &lfoIntButton, &meter.profLfoInt, "Prof LFO Int" },
        { &voiceButton, &meter.profVoice, "Prof Voice" }, { &magnetButton, &meter.profMagnet, "Prof Magnet" }
    };
    for (auto [button, flag, name] : switches)
    {
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (orange));
        setSwitchText (*button, name, flag->load());
        // Copies the pointers by value. The init-captures are needed because C++17 does not let a
        // lambda capture structured bindings directly.
        button->onClick = [this, button = button, flag = flag, name = name]
        {
            const bool on = ! flag->load();
            flag->store (on);
            setSwitchText (*button, name, on);
        };
    }

    // The peaks must be zero before the first tick, which only ever raises them.
    peaks.fill (0.0f);
    startTimerHz (refreshHz);
}

CpuMeterView::DetailPanel::~DetailPanel()
{
    stopTimer();
}

void CpuMeterView::DetailPanel::setSwitchText (juce::TextButton& button, const char* name, bool on)
{
    button.setButtonText (juce::String (name) + (on ? ": On" : ": Off"));
}

void CpuMeterView::DetailPanel::copyReport()
{
    juce::SystemClipboard::copyTextToClipboard (meter.buildReport (&peaks));
    copyButton.setButtonText ("Copied!");
}

// Samples the values once per tick and keeps the highest seen in each slot. It does not look at
// profilingEnabled, so the panel goes on sampling and repainting with the profiler off.
void CpuMeterView::DetailPanel::timerCallback()
{
    auto raise = [this] (int i, float value) { peaks[(size_t) i] = std::max (peaks[(size_t) i], value); };
    const float currentLoad = meter.getLoad();

    raise (loadPeak, currentLoad);
    for (int i = 0; i < std::min (meter.getSectionCount(), maxSections); ++i)
        raise (firstSectionPeak + i, currentLoad * meter.getSectionShare (i) / 100.0f);

    // Reads the pointer once into the table, so the null test and the load in the loop below see
    // the same object.
    auto aimed = [] (const std::atomic<const Stat*>& p) { return p.load (std::memory_order_relaxed); };
    const std::pair<int, const Stat*> stats[] = {
        { oscillatorPeak, aimed (meter.voiceStats[oscillator]) }, { preFilterPeak, aimed (meter.voiceStats[preFilter]) },
        { filterPeak, aimed (meter.voiceStats[filter]) }, { envelopePeak, aimed (meter.voiceStats[envelope]) },
        { outputCopyPeak, aimed (meter.voiceStats[outputCopy]) }, { filterParamPeak, aimed (meter.filterParamMicros) },
        { filterLoopPeak, aimed (meter.filterLoopMicros) }, { displayPeak, meter.displayThreadMicros },
        { subSourcePeak, aimed (meter.voiceStats[subSource]) }
    };
    // A value with no source leaves its slot alone, so a peak found earlier stays visible while
    // its row reads 0.
    for (auto [i, p] : stats)
        if (p != nullptr)
            raise (i, p->load());

    raise (paintPeak, paintTime (meter));
    raise (guiTotalPeak, meter.guiTotal);
    for (int i = 0; i < std::min (meter.guiSectionCount, maxGuiSections); ++i)
        raise (firstGuiPeak + i, meter.guiSections[(size_t) i].micros);

    repaint();
}

// Builds upwards from the bottom edge: copy and reset, then the four switches, then the profiler
// button.
void CpuMeterView::DetailPanel::resized()
{
    auto area = getLocalBounds().reduced (8);

    auto bottom = area.removeFromBottom (24);
    // Half the width is worked out before the strip is cut, and the reset button gets what
    // remains.
    copyButton.setBounds (bottom.removeFromLeft (bottom.getWidth() / 2).reduced (2));
    resetButton.setBounds (bottom.reduced (2));

    auto switchRow = area.removeFromBottom (22);
    const int quarter = switchRow.getWidth() / 4;
    lfoButton.setBounds (switchRow.removeFromLeft (quarter).reduced (1));
    lfoIntButton.setBounds (switchRow.removeFromLeft (quarter).reduced (1));
    voiceButton.setBounds (switchRow.removeFromLeft (quarter).reduced (1));
    // Takes the remainder of the division: in a row 303 wide the first three get 75 each and this
    // one 78, before the margins.
    magnetButton.setBounds (switchRow.reduced (1));

    profilerButton.setBounds (area.removeFromBottom (24).reduced (2));
}

void CpuMeterView::DetailPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (detailBackground));
    auto area = getLocalBounds().reduced (8);
    area.removeFromBottom (28);
    MonitorRows rows (g, area);

    // The load is read again here while the peaks date from the last tick, so a fresh load can
    // briefly exceed the peak beside it.
    const float currentLoad = meter.getLoad();
    g.setFont (meterFont (12.0f, true));
    rows.row ("CPU: " + decimals (currentLoad, 1) + "%  Peak: " + decimals (peaks[loadPeak], 1) + "%", loadColour (currentLoad));
    rows.space();
    g.setFont (meterFont (11.0f));

    for (int i = 0; i < meter.getSectionCount(); ++i)
    {
        const float share = meter.getSectionShare (i);
        // The text gives the section's part of the CPU and the bar its part of the load: load 40
        // and share 25 print 10.00% with a quarter of the row filled.
        rows.row (juce::String (meter.getSectionName (i)) + ": " + decimals (currentLoad * share / 100.0f, 2) + "%  (pk "
                      + decimals (peaks[(size_t) (firstSectionPeak + i)], 2) + "%)",
                  juce::Colour (teal), share / 100.0f);
    }

    rows.space();
    rows.heading ("LFO breakdown:", orange);
    for (int n = 0; n < numLfos; ++n)
    {
        const auto* time = meter.lfoTimes[(size_t) n];
        // An LFO with no timing or one of at most 0.01 us gets no row, which keeps idle ones from
        // filling the panel.
        if (time == nullptr || time->load() <= 0.01f)
            continue;
        rows.row ("LFO" + juce::String (n + 1) + ": " + decimals (time->load(), 1) + " us", juce::Colour (orange));
        const auto& parts = meter.lfoBreakdown[(size_t) n];
        // The first part decides whether the detail row appears at all; any other part without a
        // source shows as 0.0.
        if (parts[0] != nullptr)
            rows.row ("params:" + decimals (statValue (parts[0]), 1) + " loop:" + decimals (statValue (parts[1]), 1)
                          + " ext:" + decimals (statValue (parts[2]), 1) + " disp:" + decimals (statValue (parts[3]), 1),
                      juce::Colour (orange).withAlpha (0.7f));
    }

    paintVoiceAndMagnetRows (rows);
    paintOtherThreadRows (rows);
}

void CpuMeterView::DetailPanel::paintVoiceAndMagnetRows (MonitorRows& rows) const
{
    rows.separator();
    rows.heading ("Voice breakdown (per block):", orange);
    // The table holds references because atomics cannot be copied; each pointer is loaded only
    // when its row is drawn.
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
        rows.row (juce::String (name) + ": " + decimals (statValue (value), 1) + " us  (pk " + decimals (rowPeak, 1) + " us)",
                  juce::Colour (teal));

    rows.space();
    rows.heading ("MagnetEngine breakdown:", green);
    const std::pair<const char*, CpuMeter::MagnetStat> magnetRows[] = {
        { "Forces loop", forcesLoop }, { "  params", params }, { "  forces", forces }, { "  delay", delay },
        { "  postMag", postMagnet }, { "  Y-xforms", yTransforms }, { "PreFilter", magnetPreFilter },
        { "X-transforms", xTransforms }
    };
    for (auto [name, stat] : magnetRows)
        rows.row (juce::String (name) + ": " + decimals (statValue (meter.magnetStats[(size_t) stat]), 1) + " us  (pk 0.0 us)",
                  juce::Colour (teal));
    // Unlike the timings, which fall back to 0.0, this row is left out when there is no counter. A
    // count of 2 or more turns it red.
    if (const auto* coefficients = meter.filterCoefficientCount.load (std::memory_order_relaxed))
    {
        const int count = coefficients->load();
        rows.row ("calcCoeffs/blk: " + juce::String (count), juce::Colour (count >= 2 ? red : teal));
    }
}

void CpuMeterView::DetailPanel::paintOtherThreadRows (MonitorRows& rows) const
{
    rows.separator();
    rows.heading ("Other threads:", blue);
    // The stored times are in microseconds and the rows show milliseconds: 2500 prints as 2.5 ms.
    const float displayMicros = statValue (meter.displayThreadMicros);
    rows.row ("Display: " + decimals (displayMicros / 1000.0f, 1) + " ms  (pk " + decimals (peaks[displayPeak] / 1000.0f, 1) + " ms)",
              juce::Colour (blue));
    rows.row ("WF paint: " + decimals (paintTime (meter) / 1000.0f, 1) + " ms  (pk "
                  + decimals (peaks[paintPeak] / 1000.0f, 1) + " ms)",
              juce::Colour (blue));

    // With no GUI sections the heading and its separator are left out as well.
    if (meter.guiSectionCount < 1)
        return;
    rows.separator();
    rows.heading ("GUI timer: " + decimals (meter.guiTotal / 1000.0f, 1) + " ms  (pk "
                      + decimals (peaks[guiTotalPeak] / 1000.0f, 1) + " ms)",
                  violet);
    for (int i = 0; i < std::min (meter.guiSectionCount, maxGuiSections); ++i)
    {
        const auto& s = meter.guiSections[(size_t) i];
        rows.row (juce::String (s.name) + ": " + juce::String (s.micros, 0) + " us  (pk "
                      + juce::String (peaks[(size_t) (firstGuiPeak + i)], 0) + ")",
                  juce::Colour (violet), std::min (s.micros / std::max (meter.guiTotal, 1.0f), 1.0f));
    }
}
