/*
 * Describes the extra filter's eight knobs as data: their resets, captions, parameter ids and help
 * texts go to KnobRowModule, which does the shared work. The only behaviour added here is the
 * order of the knobs in the rack.
 */
#include "editor/modules/ExtraFilterModule.h"

namespace
{
namespace ExtraFilterHelp
{
constexpr const char* cutoff = "Cutoff frequency of the extra filter.";
constexpr const char* resonance = "Boosts the frequencies around the extra filter's cutoff.";
constexpr const char* drive = "Drives the signal into the extra filter.";
constexpr const char* morph = "Morphs the extra filter from lowpass through bandpass to highpass.";
constexpr const char* slope =
    "Filter slope. Controls the steepness of the filter curve from gentle (low values) to steep 24dB/oct "
    "(high values).";
constexpr const char* dryWet = "Blends between the signal before and after the extra filter.";
constexpr const char* vowel = "Blends between vowel formant shapes in the extra filter.";
constexpr const char* formant = "Shifts the extra filter's vowel formants up or down.";
} // namespace ExtraFilterHelp

// Not all resets are zero: a morph of 0 is the lowpass end, and the cutoff goes to 1. With a
// single extra filter, the names need no "#" for an instance.
constexpr ParameterReset extraFilterResets[] {
    { "efCutoff", 1.0f }, { "efReso", 0.0f },   { "efDrive", 0.0f }, { "efMorph", 0.0f },
    { "efSlope", 0.5f },  { "efDryWet", 1.0f }, { "efVowel", 0.0f }, { "efFormantShift", 0.5f },
};
} // namespace

ExtraFilterModule::ExtraFilterModule (ZelnEditor& owner)
    : KnobRowModule (owner, kindCode, { "efEnabled", extraFilterResets, "ExtraFilter", true, false })
{
    namespace H = ExtraFilterHelp;
    // A row ties a knob to its parameter id, so a knob missing here would still be placed by
    // parts() but have no parameter from this table.
    setRows ({
        { &cutoff, { nullptr, "Cutoff", "efCutoff", 0, false, true, H::cutoff }, "efCutoff" },
        { &reso, { nullptr, "Resonance", "efReso", 0, false, true, H::resonance }, "efReso" },
        { &drive, { nullptr, "Drive", "efDrive", 0, false, true, H::drive }, "efDrive" },
        { &morph, { nullptr, "LP/BP/HP", "efMorph", 0, true, true, H::morph }, "efMorph" },
        { &slope, { nullptr, "Slope", "efSlope", 0, false, true, H::slope }, "efSlope" },
        { &dryWet, { nullptr, "Dry/Wet", "efDryWet", 0, false, true, H::dryWet }, "efDryWet" },
        { &vowel, { nullptr, "Vowel", "efVowel", 0, false, true, H::vowel }, "efVowel" },
        { &formant, { nullptr, "Formant", "efFormantShift", 0, true, true, H::formant }, "efFormantShift" },
    });
}

// Unlike the rows above, Dry/Wet comes last here. The instance is ignored, as there is one set of
// knobs.
ModuleParts ExtraFilterModule::parts (int)
{
    return ModuleParts::row ({ &cutoff, &reso, &drive, &morph, &slope, &vowel, &formant, &dryWet });
}

// The recolouring is inherited from KnobRowModule; this module has no stepper that would need its
// own.
void ZelnEditor::colourExtraFilter (juce::Colour c) { modules.get<ExtraFilterModule>().recolour (c); }
