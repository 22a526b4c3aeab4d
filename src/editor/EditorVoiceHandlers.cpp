#include "editor/HelpTexts.h"
#include "editor/InfoModeToggle.h"
#include "editor/PluginEditor.h"
#include "editor/ParameterWrites.h"
#include "engine/Delay.h"
#include "engine/ExtraOscNode.h"
#include "engine/PreFilter.h"
#include "processor/PluginProcessor.h"

// The callbacks of the oscillator, voice, extra-oscillator, source, wave-follower
// and effect controls. Shapes, octaves and unison settings reach the voices only
// through parameters and atomic cells, which the audio thread follows at its next block.

namespace
{
constexpr int octaveOffset = 3;                 // -3..3 stored as 0..6
constexpr int octaveSteps = 6;

float octaveToNormalised (int value) noexcept
{
    return (float) (value + octaveOffset) / (float) octaveSteps;
}

} // namespace

void ZelnEditor::leaveAssignMode()
{
    processor.router.exitAssignMode();
    clearAssignIndicators();
}

void ZelnEditor::toggleArmedSource (int source, ModArrowButton* arrow, LfoDisplay* preview)
{
    if (infoButton.infoMode)
        return;
    const bool wasArmed = processor.router.assignSource == source;
    leaveAssignMode();
    if (wasArmed)
        return;

    processor.router.enterAssignMode (source);
    if (arrow != nullptr)
        arrow->setArmed (true);
    if (preview != nullptr)
        preview->setBlinking (true);
}

void ZelnEditor::applyOscShape (WaveformSelector::Shape shape)
{
    ParameterWrites::plain (processor.apvts, "oscShape", (float) shape);
}

void ZelnEditor::writeOctaveShift()
{
    ParameterWrites::normalised (processor.apvts, "octaveShift", octaveToNormalised (octaveButton.getValue()),
                                 octaveButton.gesture);
}

juce::String ZelnEditor::formatOctave (int value) const { return juce::String (value); }

void ZelnEditor::setOctaveFromNormalised (float normalised)
{
    const int value = juce::jlimit (-octaveOffset, octaveOffset,
                                    (int) std::round ((float) octaveSteps * normalised - (float) octaveOffset));
    octaveButton.setValue (value, false);
    ParameterWrites::normalised (processor.apvts, "octaveShift", octaveToNormalised (value), octaveButton.gesture);
}

// A mapping made on a stepper ends assign mode for every indicator, as on any other control.
void ZelnEditor::octaveMappingChanged()
{
    leaveAssignMode();
    octaveButton.repaint();
}


// Switched off, the screen drops whatever gain the auto zoom had reached.
void ZelnEditor::toggleAutoZoom()
{
    if (InfoModeToggle::showHelpInstead (autoZoomButton))
        return;
    const bool on = autoZoomButton.getToggleState();
    ParameterWrites::onOff (processor.apvts, "autoZoomEnabled", on);
    if (! on)
        processor.autoZoomFactor = 1.0f;
}

void ZelnEditor::applyFlipPan()
{
    const auto amount = (float) flipPanKnob.getValue();
    for (int v = 0; v < processor.synth.getNumVoices(); ++v)
        if (auto* voice = processor.synth.getSynthVoice (v))
            if (auto* preFilter = voice->getPreFilter())
                preFilter->stereoWidth = amount;
}


// A click turns the switch itself the other way: the button's face may not show a restore's
// switch until the next tick.
void ZelnEditor::toggleFreeze()
{
    if (InfoModeToggle::showHelpInstead (freezeButton, HelpTexts::freezeTitle, juce::CharPointer_UTF8 (HelpTexts::freeze)))
        return;
    auto& active = processor.effectsChain.getFreeze().active;
    const bool on = ! active.load();
    active = on;
    freezeButton.setToggleState (on, juce::dontSendNotification);
}

