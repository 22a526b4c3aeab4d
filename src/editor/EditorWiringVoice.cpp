#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The oscillator, voice and filter controls: the preset strip, the shape selector,
// the output, transform, sub-oscillator, pre-filter, filter and global speed and
// depth knobs, Octave, Voices and unison, Auto Zoom, Flip Pan and the mono group.
void ZelnEditor::wireOscillatorVoiceAndFilter()
{
    addToGrid ({ &compactPresets, &oscShapeSelector, &pitchKnob, &volumeKnob, &octaveButton, &zoomYKnob, &zoomXKnob,
                 &warpXKnob, &centerXKnob, &straightMKnob, &phaseKnob, &noiseKnob, &centerYKnob, &autoZoomButton,
                 &subKnob, &subBlendKnob, &subSourceKnob, &pfCycleSkipKnob, &pfCurvatureKnob, &pfCutoffKnob,
                 &pfResoKnob, &pfDryWetKnob, &filterCutoffKnob, &filterResoKnob, &filterDriveKnob, &filterMorphKnob,
                 &filterSlopeKnob, &filterVowelKnob, &filterFormantKnob, &filterDryWetKnob, &magSpeedKnob,
                 &lfoSpeedKnob, &lfoDepthKnob, &envSpeedKnob, &envDepthKnob, &allSpeedKnob, &allDepthKnob, &allKnob },
               true);

    // The display voice renders its full frames while an editor exists.
    processor.fullDisplayMode = true;

    // Modules: the voices and unison, Flip Pan and the mono group with Glide.
    for (auto* button : { &monoButton, &monoLeftButton, &monoRightButton })
        monoGroup.addAndMakeVisible (button);
    addToGrid ({ &voicesButton, &unisonDetuneKnob, &unisonSpreadKnob, &flipPanKnob, &monoGroup, &glideKnob }, false);
}
