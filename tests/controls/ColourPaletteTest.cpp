/*
 * Checks how a colour palette turns out-of-range input into a valid answer: colour indices wrap,
 * palette selections clamp, and names fall back to an empty string. The first three tests work
 * through a palette object, while the last walks the raw table of ARGB values.
 */
#include <gtest/gtest.h>
#include "controls/ColourPalette.h"

namespace ColourPaletteTests
{

TEST (ColourPalette, IndexKeepsItsThreeLowBitsInTheActivePalette)
{
    ColourPalette palette;
    struct Case { int index; juce::uint32 argb; };
    // Palette 0 is active on a new object. Keeping three bits wraps negative indices as well: 11
    // gives 3, -8 gives 0 and -1 gives 7.
    for (const auto& c : { Case { 0, 0xFF008916 }, Case { 7, 0xFFF08080 }, Case { 11, 0xFFE8A0B8 },
                           Case { -8, 0xFF008916 }, Case { 8, 0xFF008916 }, Case { -1, 0xFFF08080 } })
        EXPECT_EQ (palette.getColour (c.index).getARGB(), c.argb) << c.index;
}

TEST (ColourPalette, SelectionClampsToTheTenPalettes)
{
    ColourPalette palette;
    palette.setActivePalette (42);
    EXPECT_EQ (palette.getActivePalette(), 9);
    EXPECT_EQ (palette.getColour (0).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (palette.getColour (7).getARGB(), 0xFF404040u);

    palette.setActivePalette (4);
    EXPECT_EQ (palette.getColour (3).getARGB(), 0xFFF09868u);

    palette.setActivePalette (-1);
    EXPECT_EQ (palette.getActivePalette(), 0);
    EXPECT_EQ (palette.getColour (1).getARGB(), 0xFFC8A0E8u);
}

TEST (ColourPalette, NamesExistOnlyForTheTenPalettes)
{
    ColourPalette palette;
    EXPECT_STREQ (palette.getPaletteName (0), "Pastel");
    EXPECT_STREQ (palette.getPaletteName (8), "Warm Gold");
    EXPECT_STREQ (palette.getPaletteName (9), "Monochrome");
    EXPECT_STREQ (palette.getPaletteName (10), "");
    EXPECT_STREQ (palette.getPaletteName (-1), "");
}

TEST (ColourPalette, EveryColourIsOpaque)
{
    // The top byte of an ARGB value is its alpha, so shifting right by 24 must leave 0xFF for an
    // opaque colour.
    for (const auto& p : ColourPalette::palettes)
        for (auto argb : p)
            EXPECT_EQ (argb >> 24, 0xFFu) << std::hex << argb;
}

} // namespace ColourPaletteTests
