#pragma once

#include <JuceHeader.h>

// How a magnet macro moves a value: the one formula that the audio thread's macros
// and the editor tick's macros share, so both halves move a magnet the same way.
namespace MacroMotion
{
inline constexpr float deadZone = 0.001f;        // a macro this close to 0 moves nothing
inline constexpr float minimumRoom = 0.001f;     // less travel left than this moves nothing
inline constexpr float writeThreshold = 1e-6f;   // smaller changes are not written
inline constexpr float setTolerance = 1e-5f;     // what a parameter's round trip through its range may lose

// A grab taking hold: the value now is the base, the macro now the anchor.
template <typename Slot>
void capture (Slot& slot, float current, float v) noexcept
{
    slot.base = current;
    slot.reference = v;
    slot.started = true;
}

// Whether a grabbed parameter's own value was set by someone else (the host, a drag, a restore)
// since its mover last left it at seen: then the move goes on from the value set.
inline bool setElsewhere (float own, float seen) noexcept
{
    return std::abs (own - seen) > setTolerance;
}

// The macro's travel since the anchor, mapped onto the remaining range in the same
// direction: v = -1 reaches 0, v = +1 reaches 1, v back at the anchor gives the base.
inline float moved (float base, float anchor, float v, bool reversed) noexcept
{
    const float d = v - anchor;
    const float room = d >= 0.0f ? 1.0f - anchor : 1.0f + anchor;
    float t = room > minimumRoom ? d / room : 0.0f;
    if (reversed)
        t = -t;
    const float result = t >= 0.0f ? base + t * (1.0f - base) : base + t * base;
    return juce::jlimit (0.0f, 1.0f, result);
}

// The Macro-Macro pull of a moved value towards the magnets' mean.
inline float blend (float value, bool blending, float macroMacro, float average) noexcept
{
    return blending ? value * (1.0f - macroMacro) + macroMacro * average : value;
}
} // namespace MacroMotion
