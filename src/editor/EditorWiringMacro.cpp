/*
 * Connects the magnet macro knobs, the Action and Pause buttons, the voice layer knobs and the
 * global travel toggles, and holds writes and colour helpers for their handlers.
 * wireMacrosAndSources binds the controls and ends with wireGlobalTravelGroup; from then on
 * control arrives through the callbacks. writeTravelOfAllMagnets carries one global toggle to the
 * parameters of every magnet slot and then to the selected magnet's own toggles.
 * remapMagnetForOpenDU moves a magnet's stored place and its travel knobs together, so that both
 * describe the same spot.
 */
#include "editor/PluginEditor.h"
#include "editor/InfoModeToggle.h"
#include "editor/MagnetRecords.h"
#include "editor/ModuleCaptions.h"
#include "editor/ModuleHelpTexts.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr int magnetGlobalPalette = 6;
constexpr int voiceLayerPalette = 0;
constexpr float sourceHueStep = 0.07f;

struct MagnetMacroRow
{
    const char* parameterId;
    // The ID without its magnet number: "magForce" here is "magForce0" for magnet 0.
    const char* magnetBaseId;
    int palette;
};

// Indexed by ZelnEditor::MagnetProperty.
constexpr std::array<MagnetMacroRow, ZelnEditor::numMagnetProperties> magnetMacroRows { {
    { "magMacroForce", "magForce", 0 },           { "magMacroSpeed", "magSpeed", 4 },
    { "magMacroUpDown", "magUpDown", 4 },         { "magMacroLeftRight", "magLeftRight", 4 },
    { "magMacroSize", "magSize", 0 },             { "magMacroPolarity", "magPolarity", 0 },
    { "magMacroShape", "magShape", 0 },           { "magMacroResolution", "magResolution", 0 },
    { "magMacroPhase", "magPhase", 0 },           { "magMacroUnfold", "magUnfold", 0 },
    { "magMacroBend", "magBend", 0 },             { "magMacroDelay", "magDelay", 4 },
    { "magMacroFeedback", "magFeedback", 4 },     { "magMacroFx", "magFx", 0 },
} };
} // namespace

void ZelnEditor::makeBipolar (KnobController& knob)
{
    // This changes how the knob is shown, not the parameter behind it; the repaint makes the new
    // look appear.
    knob.knob.bipolar = true;
    knob.knob.repaint();
}

juce::Colour ZelnEditor::sourceDeviceColour (int device)
{
    // Device 0 keeps the base colour; device 3 is turned by 3 * 0.07 = 0.21 of the hue circle.
    return juce::Colour (SourceDevice::deviceColour).withRotatedHue (sourceHueStep * (float) device);
}

void ZelnEditor::showArrowColour (ModArrowButton& arrow, juce::Colour colour)
{
    arrow.sourceColour = colour;
    // JUCE keeps separate text colours for the toggled and untoggled states. Both are set, so the
    // arrow keeps its source's colour when it is switched on.
    arrow.setColour (juce::TextButton::textColourOffId, colour);
    arrow.setColour (juce::TextButton::textColourOnId, colour);
    arrow.repaint();
}

// The magnet macros, the global magnet controls, the voice layers and the global travel
// toggles.
void ZelnEditor::wireMacrosAndSources()
{
    for (int i = 0; i < numMagnetProperties; ++i)
    {
        auto& macro = magnetMacros[(size_t) i];
        // The same index picks the macro, its row and the magnet knob below, so the three must
        // stay in MagnetProperty order.
        const auto& row = magnetMacroRows[(size_t) i];
        macro.index = i;
        macro.parameterId = row.parameterId;
        macro.baseId = row.magnetBaseId;
        bindKnobToParameter (macro.knob, row.parameterId, row.palette);
        makeBipolar (macro.knob);
        // The reset gets the address of selectedMagnet, not its value, so it can follow a
        // selection made after this call.
        macro.installDoubleClickReset (processor, &magnetKnobs[(size_t) i], &selectedMagnet);
    }

    macroFxTypeButton.infoText = ModuleHelp::macroFxType;
    macroFxTypeButton.onClick = [this] { showMacroFxTypeMenu(); };
    addToGrid ({ &macroFxTypeButton }, true);

    bindKnobToParameter (magCenterKnob, "magCenter", magnetGlobalPalette);
    makeBipolar (magCenterKnob);

    actionButton.setClickingTogglesState (true);
    // The button starts from the stored parameter. Without dontSendNotification this would count
    // as a click and run toggleAction during construction.
    actionButton.setToggleState (ParameterWrites::isOn (processor.apvts, "actionEnabled"), juce::dontSendNotification);
    actionButton.onClick = [this] { toggleAction(); };
    addToGrid ({ &actionButton }, true);

    // Its state is read with the other toggles at the end of the construction.
    pauseButton.setClickingTogglesState (true);
    pauseButton.onClick = [this] { togglePause(); };
    addToGrid ({ &pauseButton }, true);

    const std::initializer_list<std::pair<KnobController*, const char*>> voiceLayers {
        { &pan12Knob, "pan12" },         { &pan12DetuneKnob, "pan12Detune" }, { &panSplitKnob, "panSplit" },
        { &splitDetuneKnob, "splitDetune" }, { &oct2UpKnob, "oct2Up" },       { &oct2DetuneKnob, "oct2Detune" }
    };
    for (auto [knob, id] : voiceLayers)
    {
        bindKnobToParameter (*knob, id, voiceLayerPalette);
        makeBipolar (*knob);
    }

    wireGlobalTravelGroup();
}

void ZelnEditor::wireGlobalTravelGroup()
{
    // The texts are in button order, left/right before down/up and speed before open. The four
    // handlers below use the same indexes 0 to 3, so a reordered group needs both changed.
    const std::array<const char*, numTravelToggles> help { ModuleHelp::speedLR, ModuleHelp::speedDU,
                                                           ModuleHelp::openLR, ModuleHelp::openDU };
    for (int i = 0; i < numTravelToggles; ++i)
    {
        auto* button = globalTravelGroup.getButton (i);
        button->setClickingTogglesState (true);
        button->infoText = help[(size_t) i];
    }
    globalTravelGroup.getButton (0)->onClick = [this] { toggleAllSpeedLR(); };
    globalTravelGroup.getButton (1)->onClick = [this] { toggleAllSpeedDU(); };
    globalTravelGroup.getButton (2)->onClick = [this] { toggleAllOpenLR(); };
    globalTravelGroup.getButton (3)->onClick = [this] { toggleAllOpenDU(); };
    addToGrid ({ &globalTravelGroup }, true);
}

//==============================================================================
// The writes that the handlers of these controls share.
// Magnets that do not exist keep their switches; the selected magnet's group shows the new state.
bool ZelnEditor::writeTravelOfAllMagnets (int toggle, const char* suffix)
{
    auto& button = *globalTravelGroup.getButton (toggle);
    // In this case the click has served to show help: no parameter is written, and false tells the
    // caller so.
    if (InfoModeToggle::showHelpInstead (button))
        return false;
    // Every slot takes the switch, so a magnet made later travels as the toggle says.
    const bool on = button.getToggleState();
    for (int m = 0; m < numMagnets; ++m)
        ParameterWrites::onOff (processor.apvts, "mag" + juce::String (m) + suffix, on);
    // Without notification, so the selected magnet's own toggle handler does not run and write a
    // second time.
    travelGroup.getButton (toggle)->setToggleState (on, juce::dontSendNotification);
    return true;
}

// Wrapping vertically, the magnet's travel spans half the height around the middle.
void ZelnEditor::remapMagnetForOpenDU (int magnet, bool on)
{
    constexpr float quarter = 0.25f;
    auto& record = processor.magnets[(size_t) magnet];
    const auto at = MagnetRecords::unmodulatedPlace (record, { record.x.load(), record.y.load() });
    // Switching on squeezes 0..1 into 0.25..0.75, so 0.8 becomes 0.65; switching off undoes it, 2
    // * (0.65 - 0.25) = 0.8. The clamp matters when switching off outside the middle half: 0.1
    // would give -0.3 and becomes 0.
    const float mapped = juce::jlimit (0.0f, 1.0f, on ? quarter + 0.5f * at.y : 2.0f * (at.y - quarter));
    record.y = mapped;

    // The place includes the travel offsets: the knobs take all of them, the offsets go. The
    // place goes first, so that a block amid the writes plays it.
    const TravelRequests::Place knobs { 2.0f * at.x - 1.0f, 1.0f - 2.0f * mapped };
    processor.travelRequests.settleAt (magnet, false, knobs);
    const auto n = juce::String (magnet);
    ParameterWrites::plain (processor.apvts, "magLeftRight" + n, knobs.leftRight);
    ParameterWrites::plain (processor.apvts, "magUpDown" + n, knobs.upDown);
}

void ZelnEditor::storeSourceColour (int source, juce::Colour colour)
{
    processor.router.setSourceColour (source, colour);
    // The property belongs to the saved state, under a key such as "sourceColour_3". The cast
    // keeps the ARGB bits, though an opaque colour reads as a negative int. With a null undo
    // manager the change is not undoable.
    processor.apvts.state.setProperty ("sourceColour_" + juce::String (source), (int) colour.getARGB(), nullptr);
    saveColoursToDisk();
}
