/*
 * Ties the Drive and Mix knobs to tanhDrive and tanhMix through KnobRowModule's row table and
 * lists them for the rack; colourCompressor is the editor's way in to recolour them.
 */
#include "editor/modules/SaturatorModule.h"

namespace
{
namespace SaturatorHelp
{
constexpr const char* drive = "Drives the signal into a soft saturator.";
constexpr const char* mix = "Blends between the dry and the saturated signal.";
} // namespace SaturatorHelp
} // namespace

SaturatorModule::SaturatorModule (ZelnEditor& owner)
    : KnobRowModule (owner, kindCode, { "tanhCompEnabled", {}, "Compressor", false, false })
{
    // Drive and Mix take different palette entries, 0 and 1.
    setRows ({
        { &drive, { nullptr, "Drive", "tanhDrive", 0, false, true, SaturatorHelp::drive }, "tanhDrive" },
        { &mix, { nullptr, "Mix", "tanhMix", 1, false, true, SaturatorHelp::mix }, "tanhMix" },
    });
}

ModuleParts SaturatorModule::parts (int)
{
    return ModuleParts::row ({ &drive, &mix });
}

void ZelnEditor::colourCompressor (juce::Colour c) { modules.get<SaturatorModule>().recolour (c); }
