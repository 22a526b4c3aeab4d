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
    if (KnobController::infoModeOn())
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
    ParameterWrites::normalised (processor.apvts, "octaveShift", octaveToNormalised (octaveButton.getValue()));
}

juce::String ZelnEditor::formatOctave (int value) const { return juce::String (value); }

void ZelnEditor::setOctaveFromNormalised (float normalised)
{
    const int value = juce::jlimit (-octaveOffset, octaveOffset,
                                    (int) std::round ((float) octaveSteps * normalised - (float) octaveOffset));
    octaveButton.setValue (value, false);
    ParameterWrites::normalised (processor.apvts, "octaveShift", octaveToNormalised (value));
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


void ZelnEditor::toggleFreeze()
{
    if (! InfoModeToggle::showHelpInstead (freezeButton, HelpTexts::freezeTitle, juce::CharPointer_UTF8 (HelpTexts::freeze)))
        processor.effectsChain.getFreeze().active = freezeButton.getToggleState();
}

// The voices take the shape and octave at once; the parameters carry them into the state.
void ZelnEditor::applyExtraOscShape (int oscillator)
{
    if (! juce::isPositiveAndBelow (oscillator, numExtraOscs))
        return;
    const auto& osc = extraOscs[(size_t) oscillator];
    const int shape = osc.shapeSelector.shape;
    const int octave = osc.octaveButton.getValue();
    for (int v = 0; v < processor.numVoices; ++v)
        if (auto* voice = processor.voices[(size_t) v])
            if (auto* node = voice->extraOsc[(size_t) oscillator])
            {
                node->shape = shape;
                node->octave = octave;
            }

    const auto index = juce::String (oscillator);
    ParameterWrites::plain (processor.apvts, "eoShape" + index, (float) shape);
    ParameterWrites::plain (processor.apvts, "eoOctave" + index, (float) octave);
}

void ZelnEditor::writeExtraOscKnob (juce::RangedAudioParameter* parameter, const KnobController& knob)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 ((float) knob.getValue())));
}

void ZelnEditor::extraOscMappingChanged (KnobController& knob)
{
    leaveAssignMode();
    knob.updateDisplay();
    knob.knob.repaint();
}

void ZelnEditor::setExtraOscGroupColour (int oscillator, juce::Colour colour)
{
    if (! juce::isPositiveAndBelow (oscillator, numExtraOscs))
        return;
    auto& osc = extraOscs[(size_t) oscillator];
    for (auto* knob : { &osc.oscVolKnob, &osc.detuneKnob, &osc.panKnob, &osc.fmKnob })
    {
        knob->knob.stripColour = colour;
        knob->knob.repaint();
    }
    osc.octaveButton.valueColour = osc.octaveButton.stripColour = colour;
    osc.octaveButton.repaint();
}

void ZelnEditor::toggleWaveFollowerAssign (int follower, bool on)
{
    if (! juce::isPositiveAndBelow (follower, numWaveFollowers))
        return;
    const int source = firstWaveFollowerSource + follower;
    auto& arrow = waveFollowerArrows[(size_t) follower];
    if (on)
    {
        leaveAssignMode();
        processor.router.enterAssignMode (source);
        arrow.setArmed (true);
        if (auto& display = waveFollowerDisplays[(size_t) follower])
            display->active = true;
        return;
    }

    // A stale display switched off leaves another armed source, and its blinking, alone.
    if (processor.router.assignSource == source)
        processor.router.exitAssignMode();
    arrow.setArmed (false);
}

void ZelnEditor::waveFollowerArrowClicked (int follower)
{
    if (juce::isPositiveAndBelow (follower, numWaveFollowers))
        toggleArmedSource (firstWaveFollowerSource + follower, &waveFollowerArrows[(size_t) follower]);
}

// The dot and the arrow of a follower show its source's colour, whichever of them was recoloured.
void ZelnEditor::setWaveFollowerColour (int follower, juce::Colour colour)
{
    if (! juce::isPositiveAndBelow (follower, numWaveFollowers))
        return;
    showArrowColour (waveFollowerArrows[(size_t) follower], colour);
    if (auto& display = waveFollowerDisplays[(size_t) follower])
    {
        display->colour = colour;
        display->repaint();
    }
    storeSourceColour (firstWaveFollowerSource + follower, colour);
}

void ZelnEditor::setWaveFollowerArrowColour (int follower, juce::Colour colour) { setWaveFollowerColour (follower, colour); }

void ZelnEditor::setSourceColour (int device, juce::Colour colour)
{
    if (! juce::isPositiveAndBelow (device, numSources))
        return;
    auto& depth = sourceDepthKnobs[(size_t) device];
    depth.knob.stripColour = colour;
    depth.knob.repaint();
    storeSourceColour (sourceDeviceSources[(size_t) device], colour);
}

void ZelnEditor::setSourceType (int device, ExtSource source)
{
    ParameterWrites::plain (processor.apvts, "sourceType" + juce::String (device + 1), (float) source);
}

// The caption names the source the parameter holds, after a load as after a menu choice.
void ZelnEditor::syncSourceCaption (int device)
{
    if (juce::isPositiveAndBelow (device, numSources))
        sourceDevices[(size_t) device].setSource (
            (ExtSource) juce::roundToInt (ParameterWrites::raw (processor.apvts, "sourceType" + juce::String (device + 1))));
}

void ZelnEditor::toggleSourceAssign (int device)
{
    if (juce::isPositiveAndBelow (device, numSources))
        toggleArmedSource (sourceDeviceSources[(size_t) device], &sourceDevices[(size_t) device].arrow);
}
