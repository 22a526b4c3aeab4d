/*
 * Turns modulation amounts and source positions into what knobs and steppers show live.
 * sumModulation walks a slot's mapping table and adds each swung source position times its amount;
 * knobLiveValue then applies such a sum to a knob's own value. stepperLive does the same in whole
 * steps and also works out the reach of its rows. The functions keep no state between calls, so
 * they need no order.
 */
#include "editor/LiveRefresh.h"
#include "engine/Delay.h"
#include "processor/ModulationRouter.h"

namespace LiveRefresh
{
namespace
{
constexpr std::array<int, 4> externalSources { 13, 40, 41, 42 };
constexpr std::array<int, MiniKnob::numModArcs> arcSearchOrder { 2, 3, 0, 1 };

int roundHalfAway (float x) noexcept { return (int) std::round (x); }
} // namespace

bool isExternalSource (int source) noexcept
{
    return std::find (externalSources.begin(), externalSources.end(), source) != externalSources.end();
}

float sourceSwing (int source, float position) noexcept
{
    // Maps 0..1 to -1..1 for an external source: position 0.25 swings to -0.5, and 0.5 adds
    // nothing.
    return isExternalSource (source) ? 2.0f * position - 1.0f : position;
}

float knobLiveValue (float displayValue, float total, bool wraps) noexcept
{
    const float live = displayValue + total;
    return wraps ? live : juce::jlimit (0.0f, 1.0f, live);
}

KnobModulation sumModulation (const ModulationRouter& router, int slot) noexcept
{
    KnobModulation result;
    const auto* table = router.getMappings (slot);
    if (table == nullptr)
        return result;
    for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
    {
        const auto m = table->get (i);
        if (! m.active)
            continue;
        if (m.source == ModulationRouter::macroSource)
        {
            result.macro = true;
            continue;
        }
        result.total += sourceSwing (m.source, router.getSourcePosition (m.source)) * m.amount;
        result.other = true;
    }
    return result;
}

StepperLive stepperLive (int value, int minimum, int maximum, const StepperMapping* mappings, int count) noexcept
{
    StepperLive result;
    // At least 1, so that a stepper with a single value does not divide by zero.
    const int span = std::max (maximum - minimum, 1);
    const float n = (float) (value - minimum) / (float) span;
    auto at = [&] (float x) { return minimum + roundHalfAway (juce::jlimit (0.0f, 1.0f, x) * (float) span); };

    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const auto& m = mappings[i];
        sum += m.position * m.amount;
        // Rows stop at maxStepperRows, but the sum takes in every mapping. With value 1 in 0..4
        // and amount 0.5, n is 0.25 and the row runs from step 0 (clamped) to step 3.
        if (i < maxStepperRows)
            result.rows[(size_t) i] = { true, m.colour, at (n - std::abs (m.amount)), at (n + std::abs (m.amount)) };
    }

    if (count == 0)
        return result;
    if (std::abs (sum) > stepperSumDeadZone)
    {
        const int k = roundHalfAway (juce::jlimit (0.0f, 1.0f, n + sum) * (float) span);
        result.liveValue = k < 0 ? minimum : std::min (minimum + k, maximum);
    }
    else
    {
        result.liveValue = value;
    }
    return result;
}

int delayTimeIndex (float raw) noexcept
{
    return juce::jlimit (0, Delay::numNotes - 1, roundHalfAway (raw));
}

ArcReach reach (float n, float amount) noexcept
{
    // A negative amount puts hi below lo; the two are not swapped.
    return { juce::jlimit (0.0f, 1.0f, n + amount), juce::jlimit (0.0f, 1.0f, n - amount) };
}

int arcOfColour (const std::array<MiniKnob::ModArc, MiniKnob::numModArcs>& arcs, juce::Colour colour) noexcept
{
    for (const int i : arcSearchOrder)
        if (arcs[(size_t) i].active && arcs[(size_t) i].colour == colour)
            return i;
    return -1;
}
} // namespace LiveRefresh
