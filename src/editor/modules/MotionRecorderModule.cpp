/*
 * Keeps a Rec button, a Speed knob and a Depth knob for each recorder track, all found by the same
 * index that the processor's magnetRecorder uses. A click goes through the editor to
 * toggleRecording(), which arms or disarms the track according to the button's new state. The
 * caption reads "..." once armed; after that refreshRecButton() shows "Play" if the recorder holds
 * a path and "Rec" if not.
 */
#include "editor/modules/MotionRecorderModule.h"

#include "editor/ModuleHelpTexts.h"
#include "editor/StepSeqParameters.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr int motionRecorderPalette = 7;
} // namespace

// The knobs are synced whether shown or not, show no live modulation and keep no theme colour.
MotionRecorderModule::MotionRecorderModule (ZelnEditor& owner) : RackModule (owner, kindCode)
{
    for (size_t k = 0; k < (size_t) numRecorders; ++k)
    {
        // The stored pointers stay good because the knob arrays are members of fixed size.
        moduleKnobs.push_back ({ &speedKnobs[k], StepSeqParameters::mrSpeedIds[k], {}, false, false });
        moduleKnobs.push_back ({ &depthKnobs[k], StepSeqParameters::mrDepthIds[k], {}, false, false });
    }
}

void MotionRecorderModule::wire()
{
    for (int i = 0; i < numRecorders; ++i)
    {
        const auto k = (size_t) i;
        auto& rec = recButtons[k];
        rec.setButtonText ("Rec");
        rec.setClickingTogglesState (true);
        // The index is captured by value, so each button keeps its own track number after the loop
        // has moved on.
        rec.onClick = [this, i] { editor.toggleMotionRecord (i); };
        rec.infoText = ModuleHelp::motionRec;
        editor.grid.addChildComponent (rec);

        auto& speed = speedKnobs[k];
        auto& depth = depthKnobs[k];
        editor.bindKnobToParameter (speed, StepSeqParameters::mrSpeedIds[k], motionRecorderPalette);
        speed.knob.name = "Speed";
        editor.bindKnobToParameter (depth, StepSeqParameters::mrDepthIds[k], motionRecorderPalette);
        depth.knob.name = "Depth";
        ZelnEditor::makeBipolar (depth);
        speed.infoText = ModuleHelp::motionRecSpeed;
        depth.infoText = ModuleHelp::motionRecDepth;
        // The knobs start hidden like the Rec button, which addChildComponent() leaves invisible.
        speed.setVisible (false);
        depth.setVisible (false);
    }
}

ModuleParts MotionRecorderModule::parts (int instance)
{
    // Accepts 0 to numRecorders - 1. Testing before the cast matters, as -1 would turn into a huge
    // index.
    if (! juce::isPositiveAndBelow (instance, numRecorders))
        return {};
    const auto k = (size_t) instance;
    return ModuleParts::row ({ &recButtons[k], &speedKnobs[k], &depthKnobs[k] });
}

void MotionRecorderModule::despawned (int recorder)
{
    // The recorder lets go of the track before the button is reset. The caption is set outright,
    // without asking hasPath(). The track number must be in range, as it is used directly as an
    // index.
    editor.processor.magnetRecorder.abandonTrack (recorder);
    auto& rec = recButtons[(size_t) recorder];
    rec.setToggleState (false, juce::dontSendNotification);
    rec.setButtonText ("Rec");
}

void MotionRecorderModule::toggleRecording (int track)
{
    if (! juce::isPositiveAndBelow (track, numRecorders))
        return;
    auto& button = recButtons[(size_t) track];
    if (button.getToggleState())
    {
        editor.processor.magnetRecorder.armTrack (track);
        button.setButtonText ("...");
        // Returning here keeps the "..." caption; going on would disarm the track just armed.
        return;
    }
    // Disarming comes before the refresh, so that hasPath() is asked about the finished track.
    editor.processor.magnetRecorder.disarmTrack (track);
    refreshRecButton (track);
}

void MotionRecorderModule::refreshRecButton (int track)
{
    if (! juce::isPositiveAndBelow (track, numRecorders))
        return;
    auto& button = recButtons[(size_t) track];
    // Already off when reached from toggleRecording(), but a call through the editor may find the
    // toggle still on.
    button.setToggleState (false, juce::dontSendNotification);
    button.setButtonText (editor.processor.magnetRecorder.hasPath (track) ? "Play" : "Rec");
}

//==============================================================================
void ZelnEditor::toggleMotionRecord (int track)  { modules.get<MotionRecorderModule>().toggleRecording (track); }
void ZelnEditor::refreshRecButton (int track)    { modules.get<MotionRecorderModule>().refreshRecButton (track); }
