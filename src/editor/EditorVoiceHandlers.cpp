#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The callbacks of the oscillator, voice, extra-oscillator, source, wave-follower
// and effect controls. Until their areas are wired they change nothing.

void ZelnEditor::leaveAssignMode() {}
void ZelnEditor::applyOscShape (WaveformSelector::Shape) {}
void ZelnEditor::writeOctaveShift() {}
juce::String ZelnEditor::formatOctave (int value) const { return juce::String (value); }
void ZelnEditor::setOctaveFromNormalised (float) {}
void ZelnEditor::octaveMappingChanged() {}
void ZelnEditor::applyUnisonVoices() {}
void ZelnEditor::applyUnisonDetune() {}
void ZelnEditor::applyUnisonSpread() {}
void ZelnEditor::toggleAutoZoom() {}
void ZelnEditor::applyFlipPan() {}
void ZelnEditor::toggleMono() {}
void ZelnEditor::toggleGlideMode() {}
void ZelnEditor::toggleMonoRetrigger() {}
void ZelnEditor::writeDelayTime() {}
juce::String ZelnEditor::formatDelayTime (int value) const { return juce::String (value); }
void ZelnEditor::setDelayTimeFromNormalised (float) {}
void ZelnEditor::delayTimeMappingChanged() {}
void ZelnEditor::toggleFreeze() {}
void ZelnEditor::toggleHardWall() {}
void ZelnEditor::toggleNormalize() {}
void ZelnEditor::applyExtraOscShape (int) {}
void ZelnEditor::writeExtraOscKnob (int, KnobController&, const char*) {}
void ZelnEditor::extraOscMappingChanged() {}
void ZelnEditor::colourExtraOsc (int, juce::Colour) {}
void ZelnEditor::toggleWaveFollowerAssign (int, bool) {}
void ZelnEditor::toggleWaveFollowerArrow (int) {}
void ZelnEditor::setWaveFollowerColour (int, juce::Colour) {}
void ZelnEditor::setWaveFollowerArrowColour (int, juce::Colour) {}
void ZelnEditor::setSourceDeviceColour (int device, juce::Colour colour)
{
    auto& depth = sourceDepthKnobs[(size_t) device];
    depth.knob.stripColour = colour;
    depth.knob.repaint();
    storeSourceColour (sourceDeviceSources[(size_t) device], colour);
}

void ZelnEditor::writeSourceType (int device, ExtSource source)
{
    const auto id = "sourceType" + juce::String (device + 1);
    if (auto* p = processor.apvts.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 ((float) source));
}

void ZelnEditor::toggleSourceAssign (int device)
{
    toggleArrowAssign (sourceDevices[(size_t) device].arrow, sourceDeviceSources[(size_t) device]);
}
