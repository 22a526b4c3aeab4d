#pragma once

#include <cstdint>
#include <cstring>

// Which layer of a note a voice plays; all zeros is the base voice or a unison copy.
struct VoiceLayer
{
    static constexpr int32_t left = -1;
    static constexpr int32_t right = 1;
    static constexpr int32_t centre = 2;   // the centred voice of an octave layer

    int32_t panSide = 0;    // -1, 0, +1
    int32_t octave1 = 0;    // -1, 0, +1, 2
    int32_t octave2 = 0;    // -1, 0, +1, 2
    int32_t subLayer = 0;   // 1 for the voice one octave down

    // All four fields zero, read as two words: the render pass asks this of every voice.
    bool isBase() const noexcept
    {
        uint64_t words[2];
        std::memcpy (words, this, sizeof (words));
        return (words[0] | words[1]) == 0;
    }

    // Base voices, unison copies and the -1 octave voice: the voices that octave layers grow from.
    bool isUnpaired() const noexcept { return panSide == 0 && octave1 == 0 && octave2 == 0; }

    bool samePlacement (const VoiceLayer& other) const noexcept
    {
        return panSide == other.panSide && octave1 == other.octave1 && octave2 == other.octave2;
    }
};

static_assert (sizeof (VoiceLayer) == 2 * sizeof (uint64_t), "isBase reads the layer as two words");
