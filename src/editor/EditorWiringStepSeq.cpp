#include "editor/PluginEditor.h"
#include "editor/ParameterWrites.h"
#include "editor/ModuleCaptions.h"
#include "editor/ModuleHelpTexts.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr int scrubPalette = 0;
} // namespace

// The looper, a module and so hidden.
void ZelnEditor::wireStepSeqsAndLooper()
{
    wireLooper();
}

void ZelnEditor::wireLooper()
{
    auto& forward = looper.ctrlButtons[MagnetLooper::forwardButton];
    auto& backward = looper.ctrlButtons[MagnetLooper::backwardButton];
    auto& retrig = looper.ctrlButtons[MagnetLooper::retrigButton];
    auto& barLength = looper.ctrlButtons[MagnetLooper::barLengthButton];

    addToGrid ({ &looper.strip, &looper.cameraButton, &looper.capRecButton, &forward, &backward, &retrig, &barLength },
               false);

    // A reopened editor shows the part of the recording the last one showed.
    looper.strip.zoom = processor.looperStripZoom;
    looper.strip.viewCentre = processor.looperStripZoomCenter;

    looper.strip.infoText = ModuleHelp::looperStrip;
    looper.cameraButton.infoText = ModuleHelp::looperCamera;
    looper.capRecButton.infoText = ModuleHelp::looperCapture;
    forward.infoText = ModuleHelp::looperForward;
    backward.infoText = ModuleHelp::looperBackward;
    retrig.infoText = ModuleHelp::looperRetrig;
    barLength.infoText = ModuleHelp::looperBarLength;

    looper.cameraButton.onClick = [this] { looperResumeRecording(); };
    looper.capRecButton.onClick = [this] { looperCapture(); };
    forward.onClick = [this] { looperForward(); };
    backward.onClick = [this] { looperBackward(); };
    retrig.onClick = [this] { looperToggleRetrig(); };

    barLength.setClickingTogglesState (false);
    barLength.setButtonText ("4");
    barLength.onClick = [this] { showLooperBarMenu(); };

    forward.setToggleState (true, juce::dontSendNotification);

    bindKnobToParameter (scrubKnob, "looperScrub", scrubPalette);
    scrubKnob.knob.name = "Scrub";
    scrubKnob.infoText = ModuleHelp::looperScrub;
    scrubKnob.setVisible (false);
}

//==============================================================================
// Closing steps of the construction: the looper's buttons from their parameters.
void ZelnEditor::applyLooperAndStepSeqStates()
{
    auto raw = [this] (const char* id) -> double
    {
        const auto* value = processor.apvts.getRawParameterValue (id);
        return value != nullptr ? (double) value->load() : 0.0;
    };

    looper.ctrlButtons[MagnetLooper::retrigButton].setToggleState (ParameterWrites::isOn (processor.apvts, "looperNoteRetrig"),
                                                                    juce::dontSendNotification);
    const auto arrows = ModuleCaptions::looperArrows (raw ("looperPlayDirFwd"), raw ("looperPingPong"));
    looper.ctrlButtons[MagnetLooper::forwardButton].setToggleState (arrows.forward, juce::dontSendNotification);
    looper.ctrlButtons[MagnetLooper::backwardButton].setToggleState (arrows.backward, juce::dontSendNotification);
    looper.ctrlButtons[MagnetLooper::barLengthButton].setButtonText (ModuleCaptions::barLength (raw ("looperBarLength")));
}
