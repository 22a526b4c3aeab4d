#include "EditorFixture.h"
#include "support/Render.h"

namespace MacroRowRenderTests
{

// The editor at its default size: the magnet macros' name strips in row 9 and Center M's
// in the top row show their palette colours.

using testsupport::describe;
using testsupport::sameColour;

namespace
{
// A pixel inside a knob's name strip, left of its centred label.
juce::Point<int> stripPixel (ZelnEditor& e, KnobController& knob)
{
    const auto bounds = e.getLocalArea (knob.getParentComponent(), knob.getBounds());
    return { bounds.getX() + 3, bounds.getBottom() - 2 };
}
} // namespace

class MacroRowRender : public EditorFixture {};

TEST_F (MacroRowRender, MacroAndCenterMStripsShowTheirPaletteColours)
{
    auto& e = openShown();
    e.timerCallback();
    ASSERT_EQ (e.getWidth(), 800);
    ASSERT_EQ (e.getHeight(), 700);
    const auto image = testsupport::renderAndSave (e, "editor_800x700_macro_row", {}, 2.0f);

    const auto& palette = processor->colourPalette;
    const std::tuple<const char*, KnobController*, int> strips[] = {
        { "Force macro", &e.magnetMacros[ZelnEditor::force].knob, 0 },
        { "Speed macro", &e.magnetMacros[ZelnEditor::speed].knob, 4 },
        { "Center M", &e.magCenterKnob, 6 },
    };
    for (auto [name, knob, index] : strips)
    {
        ASSERT_TRUE (knob->isVisible()) << name;
        const auto p = stripPixel (e, *knob);
        EXPECT_TRUE (sameColour (image.getPixelAt (p.x, p.y), palette.getColour (index), 0))
            << name << " at " << p.toString() << ": " << describe (image.getPixelAt (p.x, p.y)) << " not "
            << describe (palette.getColour (index));
    }

    // Row 9 holds the macros from column 1, Speed in column 13; Center M sits in row 0, column 11.
    const auto cell = [&e] (int column, int row) { return e.grid.getSlotBounds (column, row, 1); };
    EXPECT_EQ (e.magnetMacros[ZelnEditor::force].knob.getBounds(), cell (1, 9));
    EXPECT_EQ (e.magnetMacros[ZelnEditor::speed].knob.getBounds(), cell (13, 9));
    EXPECT_EQ (e.magCenterKnob.getBounds(), cell (11, 0));
}

} // namespace MacroRowRenderTests
