#include <gtest/gtest.h>
#include "controls/CpuMeterView.h"
#include "support/MeterClock.h"
#include "support/MouseEvents.h"

namespace CpuMeterViewTests
{

using MeterView = testsupport::MeterClock;

TEST_F (MeterView, PanelSwitchesToggleAndShowTheirState)
{
    CpuMeterView::DetailPanel panel (meter);
    EXPECT_EQ (panel.voiceButton.getButtonText(), "Prof Voice: Off");
    panel.voiceButton.onClick();
    EXPECT_TRUE (meter.profVoice.load());
    EXPECT_EQ (panel.voiceButton.getButtonText(), "Prof Voice: On");

    panel.voiceButton.onClick();
    EXPECT_FALSE (meter.profVoice.load());
    EXPECT_EQ (panel.voiceButton.getButtonText(), "Prof Voice: Off");

    EXPECT_EQ (panel.profilerButton.getButtonText(), "Profiler: On");
    panel.profilerButton.onClick();
    EXPECT_FALSE (meter.profilingEnabled.load());
    EXPECT_EQ (panel.profilerButton.getButtonText(), "Profiler: Off");

    // The panel's load peak feeds the report.
    meter.profilingEnabled = true;
    runBlock ({ { "Idle", 1.0 } });
    panel.timerCallback();
    EXPECT_NEAR (panel.getPeak (0), 10.0f, 1e-4f);
    EXPECT_TRUE (juce::StringArray::fromLines (meter.buildReport (&panel.getPeaks())).contains ("Total: 10.0%  Peak: 10.0%"));
}

// The view keeps nothing of its own: the load and peak it shows are the processor's meter's,
// so a second view (a second editor) shows the same, and a right click clears the peak there.
TEST_F (MeterView, ShowsTheMetersLoadAndPeak)
{
    runBlock ({ { "Idle", 1.0 } });
    CpuMeterView first (meter);
    first.setBounds (0, 0, 60, 30);
    juce::Image image (juce::Image::ARGB, 60, 30, true);
    juce::Graphics g (image);
    first.paintEntireComponent (g, true);
    EXPECT_NEAR (meter.getPeak(), 10.0f, 1e-4f);

    CpuMeterView second (meter);
    second.setBounds (0, 0, 60, 30);
    runBlock ({ { "Idle", 0.0 } });
    second.paintEntireComponent (g, true);
    EXPECT_NEAR (meter.getPeak(), 10.0f, 1e-4f);

    second.mouseDown (testsupport::mouseEvent (second, { 10.0f, 10.0f }, { 10.0f, 10.0f }, testsupport::rightButton));
    EXPECT_EQ (meter.getPeak(), 0.0f);
    EXPECT_FALSE (second.isDetailWindowOpen());
}

} // namespace CpuMeterViewTests
