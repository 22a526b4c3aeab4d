#pragma once

#include <JuceHeader.h>
#include <array>
#include "controls/DisplayButton.h"
#include "controls/MiniKnob.h"

class ModulationRouter;

// What the editor tick shows of modulation on knobs and steppers, as pure functions:
// positions and amounts in, live values and rows out.
namespace LiveRefresh
{
inline constexpr int maxStepperRows = 4;
inline constexpr float liveRepaintStep = 0.0005f;     // a knob's live value must move this much to repaint
inline constexpr float stepperSumDeadZone = 0.001f;

// The external sources swing around their centre; every other source is taken as it stands.
bool isExternalSource (int source) noexcept;
float sourceSwing (int source, float position) noexcept;

// A knob's live value from its own value and the summed modulation; wrapping faces are not clamped.
float knobLiveValue (float displayValue, float total, bool wraps) noexcept;

// The sum over a slot's active mappings, apart from the Macro source, which is only noted.
struct KnobModulation
{
    float total = 0.0f;
    bool other = false;      // a source other than the Macro
    bool macro = false;      // the Macro source
};
KnobModulation sumModulation (const ModulationRouter&, int slot) noexcept;

// One active mapping of a stepper, with its source's position and colour.
struct StepperMapping
{
    float amount = 0.0f;
    float position = 0.0f;
    juce::Colour colour;
};

struct StepperLive
{
    std::array<DisplayButton::ModRange, maxStepperRows> rows {};
    int liveValue = DisplayButton::noLiveValue;
};

// The first four mappings' reach as rows, and the modulated value; no mapping gives no live value.
StepperLive stepperLive (int value, int minimum, int maximum, const StepperMapping* mappings, int count) noexcept;

// The delay's "Time" stepper index for a raw "delayTime" value.
int delayTimeIndex (float raw) noexcept;

// The reach of one mapping on a knob at n, as Source1 and Macro arcs draw it: hi = start, lo = end.
struct ArcReach
{
    float hi = 0.0f;
    float lo = 0.0f;
};
ArcReach reach (float n, float amount) noexcept;

// The first of the face's arcs 2, 3, 0, 1 that is active in a colour, or -1.
int arcOfColour (const std::array<MiniKnob::ModArc, MiniKnob::numModArcs>& arcs, juce::Colour colour) noexcept;
} // namespace LiveRefresh
