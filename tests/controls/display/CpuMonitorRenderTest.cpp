#include <gtest/gtest.h>
#include "controls/CpuMeterView.h"
#include "support/Render.h"

namespace CpuMonitorRenderTests
{

namespace
{
const juce::Colour sectionTeal { 0xFF80CBC4 };
const juce::Colour guiViolet { 0xFFCE93D8 };

// The first row, from the top, that holds a pixel of the colour; -1 when none does.
int firstRowOf (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (testsupport::sameColour (image.getPixelAt (x, y), colour, 8))
                return y;
    return -1;
}
} // namespace

// The monitor draws its parts top down, the sections first and the GUI timer last, all within
// the window's default height.
TEST (CpuMonitorRender, DrawsEveryPartTopDown)
{
    CpuMeter meter;
    const char* names[] = { "Params", "Macro" };
    for (int i = 0; i < 2; ++i)
        meter.guiSections[(size_t) i] = { names[i], 400.0f * (float) (i + 1) };
    meter.guiSectionCount = 2;
    meter.guiTotal = 1200.0f;

    CpuMeterView::DetailPanel panel (meter);
    panel.setBounds (0, 0, CpuMeterView::DetailPanel::defaultWidth, CpuMeterView::DetailPanel::defaultHeight);
    const auto image = testsupport::renderAndSave (panel, "cpu_monitor", {}, 1.0f);

    const int load = firstRowOf (image, sectionTeal);
    const int gui = firstRowOf (image, guiViolet);
    EXPECT_GE (load, 0);
    EXPECT_GT (gui, load);
    EXPECT_LT (gui, CpuMeterView::DetailPanel::defaultHeight - 60);
}

} // namespace CpuMonitorRenderTests
