/*
 * Holds the constant ARGB table and turns a palette choice plus a colour index into a
 * juce::Colour. setActivePalette stores a clamped row number, and getColour relies on that when it
 * indexes the table without a check of its own.
 */
#include "controls/ColourPalette.h"

const std::array<std::array<juce::uint32, ColourPalette::coloursPerPalette>, ColourPalette::numPalettes>
    ColourPalette::palettes {{
        { 0xFF008916, 0xFFC8A0E8, 0xFF90D890, 0xFFE8A0B8, 0xFFA0B8E0, 0xFFF0B060, 0xFF80C8C8, 0xFFF08080 },
        { 0xFFFFFFFF, 0xFFFF9800, 0xFF00E676, 0xFF448AFF, 0xFFFF5252, 0xFFE040FB, 0xFFFFFF00, 0xFF64FFDA },
        { 0xFF00FFFF, 0xFFFF6600, 0xFF00FF80, 0xFFFF0080, 0xFF8080FF, 0xFFFFFF00, 0xFFFF80C0, 0xFF80FFFF },
        { 0xFFE0F7FA, 0xFF80DEEA, 0xFF26C6DA, 0xFF0097A7, 0xFFB2EBF2, 0xFF4DD0E1, 0xFF00BCD4, 0xFF006064 },
        { 0xFFFFF0C0, 0xFFFFD898, 0xFFFFB878, 0xFFF09868, 0xFFD87858, 0xFFC06050, 0xFFA04848, 0xFF803840 },
        { 0xFFF0C880, 0xFFE08850, 0xFFA0C870, 0xFF70A8C8, 0xFFC87080, 0xFFB898C0, 0xFFD8C060, 0xFF80B8A0 },
        { 0xFFFF80AB, 0xFFEA80FC, 0xFF80D8FF, 0xFFA7FFEB, 0xFFFFF180, 0xFFFFAB40, 0xFFFF8A80, 0xFFB9F6CA },
        { 0xFFF0F4FF, 0xFFD0DAF0, 0xFFB0C0E0, 0xFF90A8D0, 0xFF7890C0, 0xFF6078A8, 0xFF486090, 0xFF384878 },
        { 0xFFFFF8E0, 0xFFFFE8B0, 0xFFFFD880, 0xFFFFC860, 0xFFF0B040, 0xFFD89828, 0xFFC08018, 0xFFA06808 },
        { 0xFFFFFFFF, 0xFFE0E0E0, 0xFFC0C0C0, 0xFFA0A0A0, 0xFF888888, 0xFF707070, 0xFF585858, 0xFF404040 },
    }};

// Entry i names row i of palettes, so both tables must keep the same order.
const std::array<const char*, ColourPalette::numPalettes> ColourPalette::paletteNames {
    "Pastel", "High Contrast", "Neon", "Ocean", "Sunset", "Earth", "Candy", "Ice", "Warm Gold", "Monochrome"
};

juce::Colour ColourPalette::getColour (int index) const noexcept
{
    // The mask wraps the index only because coloursPerPalette is a power of two: 10 & 7 gives 2,
    // and -1 & 7 gives 7, the last colour.
    return juce::Colour (palettes[(size_t) activeIndex][(size_t) (index & (coloursPerPalette - 1))]);
}

void ColourPalette::setActivePalette (int index) noexcept
{
    // An index of 12 selects palette 9, and -3 selects palette 0.
    activeIndex = juce::jlimit (0, numPalettes - 1, index);
}

const char* ColourPalette::getPaletteName (int index) noexcept
{
    return juce::isPositiveAndBelow (index, numPalettes) ? paletteNames[(size_t) index] : "";
}
