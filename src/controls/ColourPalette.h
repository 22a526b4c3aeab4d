#pragma once

#include <JuceHeader.h>
#include <array>

// Ten named palettes of eight colours; the editor's knobs take their first
// colours from the active one. The table is constant; the choice belongs to
// the instance and is never saved.
class ColourPalette
{
public:
    static constexpr int numPalettes = 10;
    static constexpr int coloursPerPalette = 8;

    static const std::array<std::array<juce::uint32, coloursPerPalette>, numPalettes> palettes;
    static const std::array<const char*, numPalettes> paletteNames;

    ColourPalette() = default;

    // Every index yields a colour: only its three low bits count.
    juce::Colour getColour (int index) const noexcept;

    // Clamped to the ten palettes.
    void setActivePalette (int index) noexcept;
    int getActivePalette() const noexcept { return activeIndex; }

    // Empty for an index outside 0..9.
    static const char* getPaletteName (int index) noexcept;

private:
    int activeIndex = 0;
};
