#pragma once

#include <JuceHeader.h>
#include <array>
#include <memory>
#include "processor/CpuMeter.h"

// The rack's CPU meter: shows the processor's meter as "CPU" and "Pk" and opens the
// "CPU Monitor" window on a click; a right click clears the peak. Message thread.
class CpuMeterView : public juce::Component,
                     private juce::Timer
{
public:
    static constexpr int refreshHz = CpuMeter::refreshHz;

    explicit CpuMeterView (CpuMeter&);
    ~CpuMeterView() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    void closeDetailWindow();
    bool isDetailWindowOpen() const noexcept { return detailWindow != nullptr; }
    // The meter's report, with the open window's kept peaks.
    juce::String buildReport() const;

    class DetailPanel;

private:
    // The meter's names, for the window's content.
    using Stat = CpuMeter::Stat;
    using enum CpuMeter::VoiceStat;
    using enum CpuMeter::MagnetStat;
    using enum CpuMeter::PeakSlot;
    static constexpr int maxSections = CpuMeter::maxSections;
    static constexpr int maxGuiSections = CpuMeter::maxGuiSections;
    static constexpr int numLfos = CpuMeter::numLfos;
    class MonitorRows;

    void timerCallback() override;

    CpuMeter& meter;
    std::unique_ptr<juce::DocumentWindow> detailWindow;
    DetailPanel* detailPanel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CpuMeterView)
};

// The "CPU Monitor" window's content: live breakdown, kept peaks and the switches.
class CpuMeterView::DetailPanel : public juce::Component,
                                  private juce::Timer
{
public:
    static constexpr int numPeaks = CpuMeter::numPeaks;
    static constexpr int defaultWidth = 340;
    static constexpr int defaultHeight = 1000;

    explicit DetailPanel (CpuMeter&);
    ~DetailPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void copyReport();
    void resetPeaks() noexcept { peaks.fill (0.0f); }
    float getPeak (int i) const noexcept { return peaks[(size_t) i]; }
    const CpuMeter::KeptPeaks& getPeaks() const noexcept { return peaks; }

    juce::TextButton copyButton { "Copy Report" }, resetButton { "Reset Peaks" }, profilerButton,
                     lfoButton, lfoIntButton, voiceButton, magnetButton;

private:
    void setSwitchText (juce::TextButton&, const char* name, bool on);
    void paintVoiceAndMagnetRows (MonitorRows& rows) const;
    void paintOtherThreadRows (MonitorRows& rows) const;

    CpuMeter& meter;
    CpuMeter::KeptPeaks peaks {};
};
