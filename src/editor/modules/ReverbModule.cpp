/*
 * Puts the four reverb parameters on screen as one row of knobs. The constructor gives
 * KnobRowModule the enabling parameter, the reset values and a table of rows, each tying a knob
 * member to its parameter id, palette and help text; parts then lists the same knobs in the same
 * order for the rack.
 */
#include "editor/modules/ReverbModule.h"

namespace
{
namespace ReverbHelp
{
constexpr const char* size = "Size of the reverb room.";
constexpr const char* preDelay = "Time before the reverb sets in.";
constexpr const char* filter =
    "Reverb damping filter. Positive = bright reverb, negative = dark reverb.\n\n"
    "Special effect: with 'Reverb: Broken' enabled in Settings and a high Size setting, sweeping this filter across "
    "the center (from positive to negative or vice versa) produces a unique resonant transition.";
constexpr const char* dryWet = "Blends between the dry and the reverberated signal.";
} // namespace ReverbHelp

// The mix goes to 0, not to its default: a respawned reverb starts silent.
constexpr ParameterReset reverbResets[] {
    { "reverbSize", 0.5f }, { "reverbDamping", 0.0f }, { "reverbMix", 0.0f }, { "reverbPreDelay", 0.0f },
};
constexpr int reverbPalette = 5;
} // namespace

ReverbModule::ReverbModule (ZelnEditor& owner)
    : KnobRowModule (owner, kindCode, { "reverbEnabled", reverbResets, "Reverb" })
{
    // The last string of a row is not always the parameter id: the filter knob names reverbDamping
    // but carries reverbDamp, so neither can be derived from the other.
    setRows ({
        { &size, { nullptr, "Rev Size", "reverbSize", reverbPalette, false, true, ReverbHelp::size }, "reverbSize" },
        { &preDelay, { nullptr, "Pre-delay", "reverbPreDelay", reverbPalette, false, true, ReverbHelp::preDelay },
          "reverbPreDelay" },
        { &filter, { nullptr, "Filter", "reverbDamping", reverbPalette, true, true, ReverbHelp::filter },
          "reverbDamp" },
        { &dryWet, { nullptr, "Dry/Wet", "reverbMix", reverbPalette, false, true, ReverbHelp::dryWet }, "reverbMix" },
    });
}

ModuleParts ReverbModule::parts (int)
{
    return ModuleParts::row ({ &size, &preDelay, &filter, &dryWet });
}

void ZelnEditor::colourReverb (juce::Colour c) { modules.get<ReverbModule>().recolour (c); }
