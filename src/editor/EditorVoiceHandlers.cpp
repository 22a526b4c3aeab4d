#include "editor/HelpTexts.h"
#include "editor/InfoModeToggle.h"
#include "editor/PluginEditor.h"
#include "editor/ParameterWrites.h"
#include "engine/Delay.h"
#include "engine/PreFilter.h"
#include "processor/PluginProcessor.h"

// The callbacks of the oscillator, voice, extra-oscillator, source, wave-follower
// and effect controls. Shapes, octaves and unison settings reach the voices only
// through parameters and atomic cells, which the audio thread follows at its next block.

namespace
{
constexpr int octaveOffset = 3;                 // -3..3 stored as 0..6
constexpr int octaveSteps = 6;
constexpr int unisonVoicesToSpread = 2;

int clampedDelayTime (int value) noexcept
{
    return juce::jlimit (0, Delay::numNotes - 1, value);
}

float octaveToNormalised (int value) noexcept
{
    return (float) (value + octaveOffset) / (float) octaveSteps;
}

float delayTimeToNormalised (int value) noexcept
{
    return (float) value / (float) (Delay::numNotes - 1);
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

void ZelnEditor::applyUnisonVoices()
{
    const int voices = voicesButton.getValue();
    processor.synth.unisonCount = voices;
    ParameterWrites::plain (processor.apvts, "unisonVoices", (float) voices);
    for (auto* knob : { &unisonDetuneKnob, &unisonSpreadKnob })
    {
        knob->knob.stripDimmed = voices < unisonVoicesToSpread;
        knob->knob.repaint();
    }
}

void ZelnEditor::applyUnisonDetune() { processor.synth.unisonDetune = (float) unisonDetuneKnob.getValue(); }
void ZelnEditor::applyUnisonSpread() { processor.synth.unisonSpread = (float) unisonSpreadKnob.getValue(); }

void ZelnEditor::toggleAutoZoom()
{
    if (! InfoModeToggle::showHelpInstead (autoZoomButton))
        ParameterWrites::onOff (processor.apvts, "autoZoomEnabled", autoZoomButton.getToggleState());
}

void ZelnEditor::applyFlipPan()
{
    const auto amount = (float) flipPanKnob.getValue();
    for (int v = 0; v < processor.synth.getNumVoices(); ++v)
        if (auto* voice = processor.synth.getSynthVoice (v))
            if (auto* preFilter = voice->getPreFilter())
                preFilter->stereoWidth = amount;
}

void ZelnEditor::toggleMono()
{
    monoMirror.mono = monoButton.getToggleState();
    ParameterWrites::onOff (processor.apvts, "monoEnabled", monoMirror.mono);
}

// "glideMode" 0 is the legato glide that L shows lit.
void ZelnEditor::toggleGlideMode()
{
    monoMirror.left = monoLeftButton.getToggleState();
    ParameterWrites::onOff (processor.apvts, "glideMode", ! monoMirror.left);
}

void ZelnEditor::toggleMonoRetrigger()
{
    monoMirror.right = monoRightButton.getToggleState();
    ParameterWrites::onOff (processor.apvts, "monoRetrigger", monoMirror.right);
}

void ZelnEditor::writeDelayTime()
{
    const int value = delayTimeButton.getValue();
    ParameterWrites::normalised (processor.apvts, "delayTime", delayTimeToNormalised (value));
    delayTimeButton.displayText = formatDelayTime (value);
    delayTimeButton.repaint();
}

juce::String ZelnEditor::formatDelayTime (int value) const
{
    return Delay::noteNames[(size_t) clampedDelayTime (value)];
}

void ZelnEditor::setDelayTimeFromNormalised (float normalised)
{
    const int value = clampedDelayTime ((int) std::round ((float) (Delay::numNotes - 1) * normalised));
    delayTimeButton.setValue (value, false);
    ParameterWrites::normalised (processor.apvts, "delayTime", delayTimeToNormalised (value));
    delayTimeButton.displayText = formatDelayTime (value);
    delayTimeButton.repaint();
}

void ZelnEditor::delayTimeMappingChanged()
{
    leaveAssignMode();
    delayTimeButton.repaint();
}

void ZelnEditor::toggleFreeze()
{
    if (! InfoModeToggle::showHelpInstead (freezeButton, HelpTexts::freezeTitle, juce::CharPointer_UTF8 (HelpTexts::freeze)))
        processor.effectsChain.getFreeze().active = freezeButton.getToggleState();
}

void ZelnEditor::toggleHardWall()
{
    if (! InfoModeToggle::showHelpInstead (hardWallButton))
        ParameterWrites::onOff (processor.apvts, "hardWallEnabled", hardWallButton.getToggleState());
}

void ZelnEditor::toggleNormalize()
{
    if (! InfoModeToggle::showHelpInstead (normButton))
        ParameterWrites::onOff (processor.apvts, "normalizeEnabled", normButton.getToggleState());
}

void ZelnEditor::applyExtraOscShape (int oscillator)
{
    if (! juce::isPositiveAndBelow (oscillator, numExtraOscs))
        return;
    const auto& osc = extraOscs[(size_t) oscillator];
    const auto index = juce::String (oscillator);
    ParameterWrites::plain (processor.apvts, "eoShape" + index, (float) osc.shapeSelector.shape);
    ParameterWrites::plain (processor.apvts, "eoOctave" + index, (float) osc.octaveButton.getValue());
}

void ZelnEditor::writeExtraOscKnob (int oscillator, KnobController& knob, const char* parameterSuffix)
{
    ParameterWrites::plain (processor.apvts, "extraOsc" + juce::String (oscillator + 1) + parameterSuffix,
                            (float) knob.getValue());
}

void ZelnEditor::extraOscMappingChanged()
{
    leaveAssignMode();
}

void ZelnEditor::colourExtraOsc (int oscillator, juce::Colour colour)
{
    if (! juce::isPositiveAndBelow (oscillator, numExtraOscs))
        return;
    auto& osc = extraOscs[(size_t) oscillator];
    for (auto* knob : { &osc.oscVolKnob, &osc.detuneKnob, &osc.panKnob, &osc.fmKnob })
    {
        knob->knob.stripColour = colour;
        knob->knob.repaint();
    }
    osc.octaveButton.stripColour = colour;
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
        if (processor.router.assignSource != source)
            toggleArmedSource (source, &arrow);
        if (auto& display = waveFollowerDisplays[(size_t) follower])
            display->active = true;
        return;
    }

    // A display switched off while another source is armed leaves that source alone.
    if (processor.router.assignSource == source)
        processor.router.exitAssignMode();
    arrow.setArmed (false);
}

void ZelnEditor::toggleWaveFollowerArrow (int follower)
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

void ZelnEditor::setSourceDeviceColour (int device, juce::Colour colour)
{
    auto& depth = sourceDepthKnobs[(size_t) device];
    depth.knob.stripColour = colour;
    depth.knob.repaint();
    storeSourceColour (sourceDeviceSources[(size_t) device], colour);
}

void ZelnEditor::writeSourceType (int device, ExtSource source)
{
    ParameterWrites::plain (processor.apvts, "sourceType" + juce::String (device + 1), (float) source);
}

void ZelnEditor::toggleSourceAssign (int device)
{
    toggleArmedSource (sourceDeviceSources[(size_t) device], &sourceDevices[(size_t) device].arrow);
}
