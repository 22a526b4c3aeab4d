/*
 * Drives the spawnable LFO strips, where instance i is LFO i + 3. All strips are created and wired
 * hidden at the start; a spawn only refreshes one from its parameters, and a despawn resets its
 * parameters, buttons and note sync together. The editor reaches the same strips by LFO number
 * through lfoStrip.
 */
#include "editor/modules/LfoModule.h"

#include "editor/HelpTexts.h"
#include "editor/KnobSync.h"
#include "processor/PluginProcessor.h"

namespace
{
namespace LfoConstants
{
constexpr const char* speedHelp = "LFO speed. How fast the LFO oscillates.";
constexpr const char* depthHelp =
    "Modulation depth. How much this LFO affects the assigned parameter. Negative inverts the modulation.";
constexpr const char* phaseHelp = "Phase offset. Shifts the LFO's starting position within its cycle.";
constexpr const char* expHelp = "Exponential curve. Warps the LFO shape. For Square wave, adjusts duty cycle.";
} // namespace LfoConstants

// The last value is the number instance 0 puts in place of the #. Instance 0 therefore resets
// lfo3Speed, but lfoBeatMult2, whose numbering is one lower.
constexpr ParameterReset lfoResets[] {
    { "lfo#Speed", 0.3f, 3 },  { "lfo#Depth", 0.0f, 3 },    { "lfo#Phase", 0.0f, 3 },   { "lfo#Exp", 0.0f, 3 },
    { "lfo#Retrig", 0.0f, 3 }, { "lfo#PerVoice", 0.0f, 3 }, { "lfoBeatMult#", 0.0f, 2 },
};
} // namespace

namespace LC = LfoConstants;

LfoModule::LfoModule (ZelnEditor& owner) : RackModule (owner, kindCode) {}

void LfoModule::wire()
{
    for (auto& strip : strips)
        for (auto* c : std::initializer_list<juce::Component*> { &strip.display, &strip.speedKnob, &strip.depthKnob,
                                                                &strip.phaseKnob, &strip.expKnob, &strip.buttons })
        {
            editor.grid.addChildComponent (c);
            // addChildComponent leaves the visible flag as it was, so the control is hidden
            // explicitly until its LFO is spawned.
            c->setVisible (false);
        }
    for (int i = 0; i < numStrips; ++i)
        editor.wireLfoStrip (strips[(size_t) i], firstNumber + i);
}

ModuleParts LfoModule::parts (int instance)
{
    // An instance outside the strips yields no parts. The spawn and despawn handlers index without
    // this check and need a valid instance.
    if (! juce::isPositiveAndBelow (instance, numStrips))
        return {};
    auto& strip = strips[(size_t) instance];
    return ModuleParts::row ({ &strip.display, &strip.speedKnob, &strip.depthKnob, &strip.phaseKnob, &strip.expKnob,
                               &strip.buttons });
}

void LfoModule::spawned (int instance)
{
    auto& strip = strips[(size_t) instance];
    // Parameter names carry the LFO number, not the instance: instance 2 gives "lfo5" and so
    // "lfo5Speed".
    const auto prefix = "lfo" + juce::String (instance + firstNumber);
    auto& apvts = editor.processor.apvts;
    syncKnobFromAPVTS (strip.speedKnob, apvts, prefix + "Speed");
    syncKnobFromAPVTS (strip.depthKnob, apvts, prefix + "Depth");
    syncKnobFromAPVTS (strip.phaseKnob, apvts, prefix + "Phase");
    syncKnobFromAPVTS (strip.expKnob, apvts, prefix + "Exp");

    // Decoded as UTF-8 because a juce::String made straight from a char pointer expects plain
    // ASCII.
    auto help = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    strip.speedKnob.infoText = help (LC::speedHelp);
    strip.depthKnob.infoText = help (LC::depthHelp);
    strip.phaseKnob.infoText = help (LC::phaseHelp);
    strip.expKnob.infoText = help (LC::expHelp);
    strip.display.infoText = help (HelpTexts::lfoAssign);
}

void LfoModule::despawned (int instance)
{
    writeResets (lfoResets, instance);
    // The parameters are already reset above, so the buttons only have to show it; a notification
    // would run their click handlers.
    const auto quietly = juce::dontSendNotification;
    auto& strip = strips[(size_t) instance];
    strip.buttons.retrigButton.setToggleState (false, quietly);
    strip.buttons.perVoiceButton.setToggleState (false, quietly);
    strip.buttons.noteSyncButton.setToggleState (false, quietly);
    strip.syncNoteSyncButton (0.0);
    strip.noteSyncTime = 0.0;
    strip.display.setBlinking (false);
    // Else a respawned LFO runs tempo-synced while it shows free running.
    editor.applyLfoNoteSync (instance + firstNumber, 0.0, 0.0);
}

// As the rack has always done it: the first strips, as many as are registered.
void LfoModule::setNameStripHeight (int height)
{
    for (int i = 0; i < editor.rack.lfos.count && i < numStrips; ++i)
        strips[(size_t) i].setNameStripHeight (height);
}

void LfoModule::stopAssignIndicators()
{
    for (auto& strip : strips)
        strip.display.setBlinking (false);
}

void LfoModule::showSourceColours()
{
    const auto& router = editor.processor.router;
    for (int i = 0; i < numStrips; ++i)
    {
        auto& display = strips[(size_t) i].display;
        // Sources are numbered by LFO, in step with firstSource(): strip 2 takes the colour of
        // lfoSourceOffset + 5.
        display.colour = router.getSourceColour (ZelnEditor::lfoSourceOffset + firstNumber + i);
        display.repaint();
    }
}

//==============================================================================
LfoStrip& ZelnEditor::lfoStrip (int lfo)
{
    jassert (lfo >= 1 && lfo <= numLfoStrips);
    // LFO numbers start at 1 while both arrays start at 0. LFO 2 is lfoStrips[1], and LFO 5 is
    // strips[2] of the module.
    if (lfo <= numFixedLfos)
        return lfoStrips[(size_t) lfo - 1];
    return modules.get<LfoModule>().strips[(size_t) (lfo - LfoModule::firstNumber)];
}
