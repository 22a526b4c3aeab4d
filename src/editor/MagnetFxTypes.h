#pragma once

#include <JuceHeader.h>
#include <array>

// The magnets' FX types, as "mag" i "_distortType" and the magnet records hold them.
namespace MagnetFxTypes
{
inline constexpr int numTypes = 12;
inline constexpr std::array<const char*, numTypes> names { "Clip", "Wavefold", "Bitcrush", "Random", "FM", "Ring Mod",
                                                            "Sync", "FM/Size", "RingM/Size", "Vowel", "Harm Filter",
                                                            "Odd/Even" };

// A stored type out of range shows its nearest end.
inline juce::String caption (int type)
{
    return names[(size_t) juce::jlimit (0, numTypes - 1, type)];
}
} // namespace MagnetFxTypes
