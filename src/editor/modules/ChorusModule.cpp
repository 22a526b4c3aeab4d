/*
 * Describes four chorus knobs to KnobRowModule: the base receives the enable parameter, the reset
 * values and the name, then one row per knob.
 */
#include "editor/modules/ChorusModule.h"

namespace
{
namespace ChorusHelp
{
constexpr const char* amount = "Amount of chorus mixed into the signal.";
constexpr const char* detune = "Detune depth of the chorus voices.";
constexpr const char* rate = "Speed of the chorus modulation.";
constexpr const char* filter = "Filters the chorus signal: negative values darken it, positive values brighten it.";
} // namespace ChorusHelp

// Amount returns to 0, so no chorus is mixed in, and Filter to 0, between its darkening and
// brightening sides.
constexpr ParameterReset chorusResets[] {
    { "chorusAmt", 0.0f }, { "chorusDetune", 0.3f }, { "chorusRate", 0.3f }, { "chorusFilter", 0.0f },
};
} // namespace

ChorusModule::ChorusModule (ZelnEditor& owner)
    : KnobRowModule (owner, kindCode, { "chorusEnabled", chorusResets, "Chorus" })
{
    setRows ({
        { &amount, { nullptr, "Chorus", "chorusAmt", 0, false, true, ChorusHelp::amount }, "chorusAmt" },
        { &detune, { nullptr, "Detune", "chorusDetune", 1, false, true, ChorusHelp::detune }, "chorusDetune" },
        { &rate, { nullptr, "Rate", "chorusRate", 2, false, true, ChorusHelp::rate }, "chorusRate" },
        { &filter, { nullptr, "Filter", "chorusFilter", 3, true, true, ChorusHelp::filter }, "chorusFilter" },
    });
}

ModuleParts ChorusModule::parts (int)
{
    // A knob added to setRows() has to be listed here too, or it is not among the module's parts.
    return ModuleParts::row ({ &amount, &detune, &rate, &filter });
}

void ZelnEditor::colourChorus (juce::Colour c) { modules.get<ChorusModule>().recolour (c); }
