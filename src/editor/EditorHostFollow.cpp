#include "editor/KnobSync.h"
#include "editor/ParameterWrites.h"
#include "editor/PluginEditor.h"
#include "editor/modules/RackModule.h"
#include "processor/PluginProcessor.h"

#include <cmath>

// What the host changed while the editor is open shows at the next tick: an effect module
// switched on or off through its presence parameter, and every bound knob's value. Nothing
// here writes a parameter or starts a gesture.

namespace
{
// Below this a knob already shows its parameter: a value's round trip through a range loses less.
constexpr double knobTolerance = 1.0e-5;
} // namespace

void ZelnEditor::followPresenceParameters()
{
    for (int i = 0; i < RackSound::numEffects; ++i)
    {
        const char code = RackSound::effectLetters[(size_t) i];
        const bool on = ParameterWrites::isOn (processor.apvts, RackSound::presenceIds[(size_t) i]);
        if (on == rack.isSpawned (code))
            continue;
        // The processor already plays the change; the rack only catches up with it.
        if (on)
            spawnModule (code, 0);
        else
            removeModuleView (code, 0);
    }
}

void ZelnEditor::followBoundControls()
{
    auto& apvts = processor.apvts;
    for (const auto& b : boundKnobs)
    {
        auto& knob = *b.knob;
        if (knob.isDragging() || (b.otherWriter != nullptr && b.otherWriter->isHeld()))
            continue;
        // What the blocks play, on the knob's own range.
        const double value = KnobSync::knobValueFor (b.parameter->getNormalisableRange(), b.raw->load(), b.scale,
                                                     knob.getMinimum(), knob.getMaximum());
        if (std::abs (knob.getValue() - value) > knobTolerance)
            knob.setValue (value, false);
    }

    auto show = [] (juce::Button& button, bool on)
    {
        if (button.getToggleState() != on)
            button.setToggleState (on, juce::dontSendNotification);
    };
    for (const auto& [button, id] : { std::pair<juce::Button*, const char*> { &autoZoomButton, "autoZoomEnabled" },
                                      { &pauseButton, "magnetsPaused" }, { &actionButton, "actionEnabled" } })
        show (*button, ParameterWrites::isOn (apvts, id));
    followLfoSwitches();
    followMagnetPanel();
    for (const auto& record : modules)
        record->followHostChanges();

    const int octave = juce::roundToInt (ParameterWrites::raw (apvts, "octaveShift"));
    if (octaveButton.getValue() != octave)
        octaveButton.setValue (octave, false);
    if (const int shape = (int) ParameterWrites::raw (apvts, "oscShape"); oscShapeSelector.shape != shape)
    {
        oscShapeSelector.shape = shape;
        oscShapeSelector.repaint();
    }
}
